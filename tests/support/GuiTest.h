// What the window tests share: the application object, waiting with the event loop running,
// acting once a popup or modal dialog is up, and screenshots into the build folder.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <string>

namespace guitest {

// Kept to the end of the process: the pointing device of synthesized mouse events goes with
// the application object, which must not be destroyed before it at exit.
inline QApplication& App() {
  static int argc = 1;
  static char arg0[] = "trackwright_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// A fixture base that makes the application object before the fixture's widgets.
struct WithApp {
  WithApp() { App(); }
};

// Waits with the event loop running; generous, since the machine may be loaded.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Runs the action as soon as the condition holds (checked every 10 ms, for at most 20 s), from
// the event loop of a modal dialog or popup that the test then opens.
inline void WhenReady(std::function<bool()> ready, std::function<void()> action) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, ready, action] {
    if (!ready() && clock->elapsed() < 20000) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    action();
  });
  timer->start(10);
}

inline QString ScreenshotFolder() {
  const QString folder = QStringLiteral(TW_PROGRAM_DIR "/../screenshots");
  QDir().mkpath(folder);
  return folder;
}

// screenshots/<name>.png in the build folder.
inline bool SaveScreenshot(QWidget* widget, const std::string& name) {
  QApplication::processEvents();
  return widget->grab().save(ScreenshotFolder() + "/" + QString::fromStdString(name) + ".png");
}

// The whole screen (a window with its open popup menus).
inline bool SaveScreenScreenshot(QWidget* anyWindow, const std::string& name) {
  QApplication::processEvents();
  QScreen* screen = anyWindow->screen();
  return screen->grabWindow(0).save(ScreenshotFolder() + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace guitest
