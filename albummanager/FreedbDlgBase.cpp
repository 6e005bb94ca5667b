/*
 * Lays out the frame shared by the freedb windows and serves the calls that album sources make
 * from other threads. Log lines are stamped on the calling thread and then queued to the window,
 * while the two questions run a dialog on the main thread and hold the caller until the user
 * answers. A derived window adds its controls to the content layout and passes on the commands it
 * does not handle.
 */
#include "albummanager/FreedbDlgBase.h"

#include <QInputDialog>
#include <QLineEdit>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "albummanager/AlbumIcons.h"
#include "albummanager/ProxyPasswordDlg.h"
#include "core/Lng.h"
#include "platform/MainThreadInvoker.h"
#include "platform/QueuedCall.h"
#include "resources/StringIds.h"

CFreedbDlgBase::CFreedbDlgBase(QWidget* parent) : QDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_content = new QVBoxLayout;
  m_content->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(m_content, 1);

  m_statusBar = new QStatusBar(this);
  m_statusBar->setSizeGripEnabled(true);
  auto* online = new QWidget(m_statusBar);
  auto* onlineLayout = new QHBoxLayout(online);
  onlineLayout->setContentsMargins(2, 0, 2, 0);
  onlineLayout->setSpacing(4);
  m_onlineIcon = new QLabel(online);
  m_onlineText = new QLabel(online);
  onlineLayout->addWidget(m_onlineIcon);
  onlineLayout->addWidget(m_onlineText, 1);
  online->setMinimumWidth(80);
  m_progress = new QProgressBar(m_statusBar);
  m_progress->setTextVisible(false);
  m_progress->setFixedWidth(100);
  m_progress->setFixedHeight(14);  // a slim bar without text
  m_statusText = new QLabel(m_statusBar);
  m_statusBar->addWidget(online);
  m_statusBar->addWidget(m_progress);
  m_statusBar->addWidget(m_statusText, 1);
  layout->addWidget(m_statusBar);

  m_logView = new CLogView(this);
  CFreedbDlgBase::SetOnline(false);
}

CFreedbDlgBase::~CFreedbDlgBase() = default;

int CFreedbDlgBase::SetOnline(bool online) {
  m_busy = online;
  m_onlineIcon->setPixmap(OnlineIcon(online));
  m_onlineText->setText(QString::fromStdString(CFreedbLngString(online ? kStrOnline : kStrOffline).GetText()));
  return 1;
}

void CFreedbDlgBase::SetStatusText(const std::string& text) {
  m_statusText->setText(QString::fromStdString(text));
}

std::string CFreedbDlgBase::GetStatusText() const { return m_statusText->text().toStdString(); }

std::string CFreedbDlgBase::FormatLogLine(const std::string& text, const std::tm& time,
                                          int& level) {
  level = 0;
  size_t pos = 0;
  // Each prefix is tested once, at the place where the last match ended. "[INF][DBG]x" loses both
  // and gets level 3; "[DBG][INF]x" loses just "[DBG]", also level 3, because "[INF]" was tested
  // before it.
  const char* prefixes[] = {"[INF]", "[ERR]", "[DBG]"};
  for (int i = 0; i < 3; ++i) {
    if (text.compare(pos, 5, prefixes[i]) == 0) {
      level = i + 1;
      pos += 5;
    }
  }
  // tm_mon counts from 0 and tm_year from 1900: the values 2 and 104 are shown as 03 and 2004.
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "(%.02u.%.02u.%u, %.02u:%.02u:%.02u) ",
                static_cast<unsigned>(time.tm_mday), static_cast<unsigned>(time.tm_mon + 1),
                static_cast<unsigned>(time.tm_year + 1900), static_cast<unsigned>(time.tm_hour),
                static_cast<unsigned>(time.tm_min), static_cast<unsigned>(time.tm_sec));
  return stamp + text.substr(pos);
}

// The time is taken on the calling thread, so the stamp tells when the line was logged and not
// when the window got round to showing it. localtime_r fills a local structure, since several
// threads can be in here at once.
void CFreedbDlgBase::AddLogLine(const std::string& line) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int level = 0;
  std::string shown = FormatLogLine(line, local, level);
  // Queued with the window as context: when the window is destroyed first, the call is dropped
  // together with its copy of the text.
  PostQueuedCall(this, [this, shown = std::move(shown), level] { OnLogLine(shown, level); });
}

void CFreedbDlgBase::OnLogLine(const std::string& line, int level) {
  if (m_logView != nullptr) m_logView->AddLine(line, level);
}

// The lambda captures by reference, which works because Invoke returns after it has run. user and
// password change on OK and stay untouched on Cancel, when the result is false.
bool CFreedbDlgBase::AskProxyPassword(std::string& user, std::string& password) {
  bool answer = false;
  MainThread::Invoke([&] {
    CProxyPasswordDlg prompt(this);
    prompt.SetCredentials(&user, &password);
    if (prompt.exec() == QDialog::Accepted) {
      user = prompt.GetUserName();
      password = prompt.GetPassword();
      answer = true;
    }
  });
  return answer;
}

bool CFreedbDlgBase::AskEmailAddress(std::string& address) {
  bool answer = false;
  MainThread::Invoke([&] {
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QString::fromUtf8(CFreedbLngString(kStrSubmitToFreedb).GetText().c_str()),
        QString::fromUtf8(CFreedbLngString(kStrAskEmailAddress).GetText().c_str()),
        QLineEdit::Normal, QString::fromStdString(address), &ok);
    // A blank answer counts as none: the result is false and address keeps what it had.
    if (ok && !text.trimmed().isEmpty()) {
      address = text.trimmed().toStdString();
      answer = true;
    }
  });
  return answer;
}

// Goes through the virtual reject, so a derived window that has to wind up its work first gets the
// chance; the editor does so.
bool CFreedbDlgBase::OnCancelCommand() {
  reject();
  return true;
}

bool CFreedbDlgBase::OnCommand(unsigned id) {
  if (id == IDCANCEL || id == ID_APP_EXIT) return OnCancelCommand();
  if (m_logView != nullptr && m_logView->OnCommand(id)) return true;
  return false;
}
