// Shared by the list and folder tree tests: the application object, mouse and key events as a
// user's, waiting for a condition, and screenshots.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <functional>
#include <string>

namespace listtest {

// Kept to the end of the process: the pointing device of the synthesized mouse events goes with
// the application object, which must not be destroyed before it at exit.
inline QApplication& App() {
  static int argc = 1;
  static char arg0[] = "controls_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    // The desktop icon theme, as the program sets it at start-up (the offscreen platform knows
    // no theme and searches only the resources).
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("breeze"));
    return a;
  }();
  return *app;
}

// A base of the fixtures, so that the application exists before their widgets.
struct WithApp {
  WithApp() { App(); }
};

inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                  Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, modifiers);
  QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint at) {
  Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
inline void Move(QWidget* w, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
  Mouse(w, QEvent::MouseMove, at, Qt::NoButton, buttons);
}
inline void Release(QWidget* w, QPoint at) {
  Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
inline void Click(QWidget* w, QPoint at) {
  Press(w, at);
  Release(w, at);
}
// What the window system delivers for a double click: press, release, press, double click,
// release.
inline void DoubleClick(QWidget* w, QPoint at) {
  Click(w, at);
  Press(w, at);
  Mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  Release(w, at);
}
// A press, moves in steps to the target and a release there.
inline void DragTo(QWidget* w, QPoint from, QPoint to) {
  Press(w, from);
  const int steps = 8;
  for (int i = 1; i <= steps; ++i) Move(w, from + (to - from) * i / steps);
  Release(w, to);
}

inline void Key(QWidget* w, int key, const QString& text = {},
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &release);
}

// Waits with the event loop running; generous, since the machine may be loaded.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

inline void ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
}

// screenshots/<name>.png in the build folder.
inline bool SaveScreenshot(QWidget& window, const std::string& name) {
  const QString dir = QStringLiteral(TW_PROGRAM_DIR "/../screenshots");
  QDir().mkpath(dir);
  QApplication::processEvents();
  return window.grab().save(dir + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace listtest
