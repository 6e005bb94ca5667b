// Trackwright: one instance per user, the desktop services the windows use, then the application
// object's start-up, the event loop and its exit routine.
#include <QApplication>

#include "app/AutoPlay.h"
#include "app/TerminationSignals.h"
#include "app/TrackwrightApp.h"
#include "app/help/HelpViewer.h"
#include "app/player/AudioOutput.h"
#include "controls/QtMessageBox.h"
#include "core/ui/WindowHelpers.h"
#include "platform/ConfigFolder.h"
#include "platform/MessageBox.h"
#include "platform/SingleInstance.h"

#include <cstdio>
#include <cstdlib>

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
  InstallDesktopAudioOutput();

  int result = 1;
  if (theApp.InitInstance() && !IsTerminationRequested()) result = app.exec();
  if (IsTerminationRequested()) result = 0;
  result = theApp.ExitInstance(result);
  SetHelpViewer(nullptr);
  SetMediaHandling(nullptr);
  MsgBox::Install(nullptr);
  // A worker still running uses the globals: they are left as they are.
  if (theApp.WorkersLeftAtExit()) {
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return result;
}
