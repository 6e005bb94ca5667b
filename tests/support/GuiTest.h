// What the window tests share: the application object (with the desktop's icon theme, as the
// program sets it up), mouse and key input as a user's, waiting with the event loop running,
// acting once a popup or modal dialog is up, grabbing pixels, and screenshots into the build
// folder.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "controls/MenuImages.h"
#include "platform/QueuedCall.h"

namespace guitest {

// Kept to the end of the process: the pointing device of synthesized mouse events goes with
// the application object, which must not be destroyed before it at exit.
inline QApplication& App() {
  static int argc = 1;
  static char arg0[] = "trackwright_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    auto* a = new QApplication(argc, argv);
    ThemeIcon("");  // the icon theme and its folders, as at the program's start
    return a;
  }();
  return *app;
}

// A fixture base that makes the application object before the fixture's widgets.
struct WithApp {
  WithApp() { App(); }
};

// ---- input ----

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

// Every item text of a combo box, one a line (a log combo's lines, say).
inline std::string ItemTexts(const QComboBox& combo) {
  std::string text;
  for (int i = 0; i < combo.count(); ++i) text += combo.itemText(i).toStdString() + "\n";
  return text;
}

// ---- waiting ----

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

// Handles every event and call posted to the main thread so far: once a thread has ended,
// whatever it sent has arrived, so a test can tell that nothing more will.
inline bool HandlePostedEvents() {
  auto reached = std::make_shared<bool>(false);
  PostQueuedCall(&App(), [reached] { *reached = true; });
  return WaitUntil([reached] { return *reached; });
}

inline void ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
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

// Hands the first visible top-level window of type W that shows up to `answer` (which clicks
// its button, say); once only.
template <typename W>
void WhenShown(std::function<void(W&)> answer) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* window = dynamic_cast<W*>(w);
      if (!window || !window->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      answer(*window);
      return;
    }
  });
  timer->start(5);
}

// ---- pixels and screenshots ----

inline QImage Grab(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
inline QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }
// A colour as a screen pixel holds it.
inline QColor Px(const QColor& c) { return QColor(c.rgb()); }

inline QString ScreenshotFolder() {
  const QString folder = QStringLiteral(TW_PROGRAM_DIR "/../screenshots");
  QDir().mkpath(folder);
  return folder;
}

// screenshots/<name>.png in the build folder.
inline bool SaveScreenshot(const QImage& image, const std::string& name) {
  return image.save(ScreenshotFolder() + "/" + QString::fromStdString(name) + ".png");
}
inline bool SaveScreenshot(QWidget* widget, const std::string& name) {
  QApplication::processEvents();
  return SaveScreenshot(widget->grab().toImage(), name);
}
inline bool SaveScreenshot(QWidget& widget, const std::string& name) { return SaveScreenshot(&widget, name); }

// The whole screen (a window with its open popup menus).
inline bool SaveScreenScreenshot(QWidget* anyWindow, const std::string& name) {
  QApplication::processEvents();
  return SaveScreenshot(anyWindow->screen()->grabWindow(0).toImage(), name);
}

}  // namespace guitest
