// Trackwright start-up: version information and program folder, interface language, settings;
// the settings are saved again at exit.
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include "audio/WinampSource.h"
#include "controls/QtMessageBox.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "freedb/CddbOptions.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ConfigFolder.h"
#include "platform/SingleInstance.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// A logout or kill ends the event loop the normal way, so the exit routine still saves.
void QuitOnTerminationSignals(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
    app.quit();
  });
  std::signal(SIGTERM, OnTerminationSignal);
  std::signal(SIGINT, OnTerminationSignal);
  std::signal(SIGHUP, OnTerminationSignal);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Trackwright");
  QApplication::setOrganizationName("Quillware");

  QuitOnTerminationSignals(app);

  QtMessageBoxHandler messageBoxes;
  MsgBox::Install(&messageBoxes);

  const bool restarted = QApplication::arguments().contains("--restarted");
  SingleInstanceLock instance(GetConfigFolder() + "Trackwright.lock", restarted ? 15000 : 0);
  if (!instance.Acquired()) {
    MsgBox::Show("Trackwright is already running.", "Trackwright", MsgBox::IconInformation);
    return 1;
  }

  theVersionInfo.Load(GetProgramFilePath().c_str(), true);
  CLngText::SetLanguage(Profile::GetString("Settings", "Language", ""));
  theSettings.Load();
  theCddbOptions.Load();

  QWidget window;
  window.setWindowTitle(QString::fromUtf8(theVersionInfo.GetProductName().GetText()) + " " +
                        QString::fromUtf8(theVersionInfo.GetFileVersion().GetText()));
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel("The main window is not built yet.\nSettings and language are loaded.");
  label->setMargin(24);
  layout->addWidget(label);
  window.show();
  LoadWinampPlugins(&window);

  const int result = app.exec();
  UnloadWinampPlugins();
  theSettings.Save();
  MsgBox::Install(nullptr);
  return result;
}
