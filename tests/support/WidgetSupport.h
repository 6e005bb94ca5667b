// Fixtures of the window tests: the application object, and answering a window that a call is
// about to show modally (a message box, a dialog) the way a user would.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace testsupport {

// The process's application object, made on first use and kept to the end of the process: the
// pointing device of synthesized mouse events goes with it and must outlive the test's widgets.
inline QApplication& GuiApp() {
  static int argc = 1;
  static char arg0[] = "trackwright_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Hands the first visible top-level window of type W that shows up to `answer` (which clicks
// its button, say), polling from the main thread's event loop; once only.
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

}  // namespace testsupport
