// CTrayIcon: one icon in the desktop's system tray (the main window shows its progress there while
// it is minimised), remembering whether the icon is shown. Tray events reach the window given to
// Create through its TrayNotifyHandler, with the mouse message as the second argument.
#pragma once

#include <QIcon>
#include <QString>

#include <memory>

class QWidget;

// The window that receives the tray's callback message.
class TrayNotifyHandler {
public:
  virtual ~TrayNotifyHandler() = default;
  virtual long OnTrayNotify(unsigned callbackMessage, unsigned iconId, unsigned mouseMessage) = 0;
};

// The notification area's data of one icon.
struct TrayIconData {
  QWidget* window = nullptr;
  unsigned id = 0;
  unsigned callbackMessage = 0;
  QIcon icon;
  QString tip;  // at most 63 characters
};

// The desktop's tray; the tests install a fake.
class TrayShell {
public:
  enum Change : unsigned { Message = 1, Icon = 2, Tip = 4 };
  virtual ~TrayShell() = default;
  virtual bool IsAvailable() const = 0;
  virtual bool Add(const TrayIconData& data) = 0;
  virtual bool Modify(const TrayIconData& data, unsigned changes) = 0;
  virtual bool Delete(const TrayIconData& data) = 0;
};
// Installs a tray (nullptr: the system tray over QSystemTrayIcon); returns the previous one.
TrayShell* SetTrayShell(TrayShell* shell);

// Mouse messages passed to the handler.
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
constexpr unsigned WM_RBUTTONUP = 0x0205;
constexpr unsigned WM_MBUTTONUP = 0x0208;

class CTrayIcon {
public:
  // The event CTrayIcon::OnTrayNotification posts to the window (WM_USER, no arguments).
  static int UserEventType();

  CTrayIcon();
  virtual ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // Fills the icon's data without showing it; false when there is no tray or no window.
  bool Create(QWidget* window, unsigned callbackMessage, const char* tip, const QIcon& icon,
              unsigned id);
  bool ShowIcon();
  bool HideIcon();
  bool SetIcon(const QIcon& icon);
  bool SetIconFromResource(unsigned iconId);
  bool SetTooltipText(const char* text);
  // Events the window does not handle itself: posts the window's user event and answers 1.
  virtual long OnTrayNotification(unsigned wParam, unsigned lParam);

  bool IsEnabled() const { return m_bEnabled; }
  bool IsHidden() const { return m_bHidden; }
  const TrayIconData& GetData() const { return m_data; }

private:
  bool m_bEnabled = false;
  bool m_bHidden = false;
  TrayIconData m_data;
};
