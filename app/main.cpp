// Trackwright: one instance per user, the desktop services the windows use, then the application
// object's start-up, the event loop and its exit routine.
#include <QApplication>
#include <QSocketNotifier>

#include "app/AutoPlay.h"
#include "app/TrackwrightApp.h"
#include "app/help/HelpViewer.h"
#include "audio/WinampSource.h"
#include "controls/QtMessageBox.h"
#include "core/ui/WindowHelpers.h"
#include "platform/ConfigFolder.h"
#include "platform/MessageBox.h"
#include "platform/SingleInstance.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_terminating = false;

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
    // Closing the windows ends an open message box too, and the main window keeps its place.
    g_terminating = true;
    QApplication::closeAllWindows();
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
  // Our style paints the menus everywhere, so the menu bar stays in the window.
  QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);

  QuitOnTerminationSignals(app);

  QtMessageBoxHandler messageBoxes;
  MsgBox::Install(&messageBoxes);

  // One instance per user; a second one tells the user and touches nothing else.
  const bool restarted = QApplication::arguments().contains("--restarted");
  SingleInstanceLock instance(GetConfigFolder() + "Trackwright.lock", restarted ? 15000 : 0);
  if (!instance.Acquired()) {
    MsgBox::Show("Trackwright is already running.", "Trackwright", MsgBox::IconInformation);
    return 1;
  }

  CProcessCommandRunner runner;
  CGSettingsMediaHandling media(runner);
  SetMediaHandling(&media);
  CHelpViewer help;
  SetHelpViewer(&help);
  InstallDesktopUrlOpener();

  int result = 1;
  if (theApp.InitInstance() && !g_terminating) {
    LoadWinampPlugins(theApp.GetMainWindow());
    result = app.exec();
    UnloadWinampPlugins();
  }
  if (g_terminating) result = 0;
  result = theApp.ExitInstance(result);
  SetHelpViewer(nullptr);
  SetMediaHandling(nullptr);
  MsgBox::Install(nullptr);
  return result;
}
