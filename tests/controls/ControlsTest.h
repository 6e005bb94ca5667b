// What the control tests share: the application object, grabbing a widget's pixels, running code
// once a popup or modal dialog is up, and writing screenshots into the build folder.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

namespace controlstest {

// Kept to the end of the process: the pointing device of the synthesized mouse events goes with
// the application object, which must not be destroyed before it at exit.
inline QApplication& App() {
  static int argc = 1;
  static char arg0[] = "controls_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A fixture base that makes the application object before the fixture's widgets.
struct WithApp {
  WithApp() { App(); }
};

inline QImage Grab(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// A colour as a screen pixel holds it.
inline QColor Px(const QColor& c) { return QColor(c.rgb()); }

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

// Writes the widget as screenshots/<name>.png in the build folder.
inline void SaveScreenshot(QWidget* widget, const std::string& name) {
  const QString folder = QStringLiteral(TW_PROGRAM_DIR "/../screenshots");
  QDir().mkpath(folder);
  widget->grab().save(folder + "/" + QString::fromStdString(name) + ".png");
}

inline void SaveScreenshot(const QImage& image, const std::string& name) {
  const QString folder = QStringLiteral(TW_PROGRAM_DIR "/../screenshots");
  QDir().mkpath(folder);
  image.save(folder + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace controlstest
