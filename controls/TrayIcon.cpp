/*
 * Manages a window's icon in the desktop tray through a replaceable TrayShell. CTrayIcon holds the
 * icon's data and passes changes to the shell that Shell() gives, by default SystemTray over
 * QSystemTrayIcon. Clicks run the other way: SystemTray turns an activation into a mouse message
 * and calls the window's OnTrayNotify. Create must succeed first; until then ShowIcon, HideIcon
 * and the setters return false.
 */
#include "controls/TrayIcon.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <map>

#include "controls/ResourceIcons.h"

namespace {

// The system tray: one QSystemTrayIcon per shown icon, whose activations become the window's
// callback messages.
class SystemTray : public TrayShell {
public:
  bool IsAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  bool Add(const TrayIconData& data) override {
    // operator[] makes an empty slot for a new key, which is filled below; a filled one means that
    // this window and id already have an icon.
    auto& slot = m_icons[Key(data)];
    if (slot) return false;
    slot = std::make_unique<QSystemTrayIcon>(data.icon);
    slot->setToolTip(data.tip);
    QPointer<QWidget> window = data.window;
    const unsigned message = data.callbackMessage, id = data.id;
    QObject::connect(slot.get(), &QSystemTrayIcon::activated,
                     [window, message, id](QSystemTrayIcon::ActivationReason reason) {
                       auto* handler = dynamic_cast<TrayNotifyHandler*>(window.data());
                       // The handler is null when the window has been destroyed, which clears the
                       // QPointer, or is no TrayNotifyHandler; the event is then dropped.
                       if (!handler) return;
                       // Stays for the reasons not named below, such as a plain click (Trigger).
                       unsigned mouse = WM_LBUTTONDOWN;
                       if (reason == QSystemTrayIcon::Context) mouse = WM_RBUTTONUP;
                       if (reason == QSystemTrayIcon::DoubleClick) mouse = WM_LBUTTONDBLCLK;
                       if (reason == QSystemTrayIcon::MiddleClick) mouse = WM_MBUTTONUP;
                       handler->OnTrayNotify(message, id, mouse);
                     });
    slot->show();
    return true;
  }

  bool Modify(const TrayIconData& data, unsigned changes) override {
    auto it = m_icons.find(Key(data));
    if (it == m_icons.end() || !it->second) return false;
    if (changes & Icon) it->second->setIcon(data.icon);
    if (changes & Tip) it->second->setToolTip(data.tip);
    return true;
  }

  bool Delete(const TrayIconData& data) override { return m_icons.erase(Key(data)) > 0; }

private:
  using KeyType = std::pair<const QWidget*, unsigned>;
  static KeyType Key(const TrayIconData& d) { return {d.window, d.id}; }
  std::map<KeyType, std::unique_ptr<QSystemTrayIcon>> m_icons;
};

SystemTray* TheSystemTray() {
  static SystemTray* tray = new SystemTray;  // lives to the end of the program
  return tray;
}

TrayShell* theTrayShell = nullptr;

// Looked up at each call, so a newly installed shell also serves CTrayIcon objects that already
// exist.
TrayShell* Shell() { return theTrayShell ? theTrayShell : TheSystemTray(); }

QString CutTip(const char* text) {
  QString tip = QString::fromUtf8(text ? text : "");
  // The limit counts UTF-16 units. A character whose two units are at indexes 62 and 63 would be
  // split by a cut at 63, so the text is then cut to 62.
  if (tip.size() > 63) tip.truncate(tip[62].isHighSurrogate() ? 62 : 63);
  return tip;
}

}  // namespace

TrayShell* SetTrayShell(TrayShell* shell) {
  TrayShell* previous = theTrayShell;
  theTrayShell = shell;
  return previous;
}

int CTrayIcon::UserEventType() { return QEvent::User; }

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() {
  if (!m_bEnabled) return;
  Shell()->Delete(m_data);
  m_bEnabled = false;
}

bool CTrayIcon::Create(QWidget* window, unsigned callbackMessage, const char* tip,
                       const QIcon& icon, unsigned id) {
  m_bEnabled = window != nullptr && Shell()->IsAvailable();
  if (!m_bEnabled) return false;
  m_data.window = window;
  m_data.id = id;
  m_data.icon = icon;
  m_data.callbackMessage = callbackMessage;
  m_data.tip = CutTip(tip);
  return true;
}

bool CTrayIcon::ShowIcon() {
  if (!m_bEnabled || !m_bHidden) return false;
  const bool result = Shell()->Add(m_data);
  m_bHidden = false;
  return result;
}

bool CTrayIcon::HideIcon() {
  if (!m_bEnabled) return false;
  if (m_bHidden) return true;
  const bool result = Shell()->Delete(m_data);
  // Counts as hidden even when the shell reports a failure.
  m_bHidden = true;
  return result;
}

bool CTrayIcon::SetIcon(const QIcon& icon) {
  if (!m_bEnabled) return false;
  // Copies of one QIcon share the cache key, so setting the same icon again leaves the tray alone.
  if (icon.cacheKey() == m_data.icon.cacheKey()) return true;
  m_data.icon = icon;
  if (m_bHidden) return true;  // the next ShowIcon adds the new icon
  return Shell()->Modify(m_data, TrayShell::Icon);
}

bool CTrayIcon::SetIconFromResource(unsigned iconId) {
  const QPixmap pixmap = LoadResourceIcon(iconId);
  // A QIcon made from a pixmap gets a key of its own, so loading the same id again still updates a
  // shown icon.
  return SetIcon(pixmap.isNull() ? QIcon() : QIcon(pixmap));
}

bool CTrayIcon::SetTooltipText(const char* text) {
  if (!m_bEnabled) return false;
  m_data.tip = CutTip(text);
  if (m_bHidden) return true;
  return Shell()->Modify(m_data, TrayShell::Tip);
}

long CTrayIcon::OnTrayNotification(unsigned, unsigned) {
  // postEvent takes ownership of the event and the event loop delivers it later, so this returns
  // before the window has handled it.
  if (m_data.window)
    QCoreApplication::postEvent(m_data.window, new QEvent(static_cast<QEvent::Type>(UserEventType())));
  return 1;
}
