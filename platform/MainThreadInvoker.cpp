#include "platform/MainThreadInvoker.h"

#include "platform/QueuedCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <future>
#include <memory>
#include <thread>

namespace MainThread {

namespace {
// The thread that runs the static initialisers: the process's main thread, also while no
// application object exists.
const std::thread::id g_processMainThread = std::this_thread::get_id();
}  // namespace

bool IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return std::this_thread::get_id() == g_processMainThread;
  return QThread::currentThread() == app->thread();
}

void Invoke(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object nothing runs the main thread's calls any more.
  if (!app) return;
  // Queued call plus our own hand-shake (rather than a blocking connection), so the hand-over
  // is one the thread checkers can see. An exception goes back to the caller, as from a direct
  // call: left in the event loop it would also leave the caller waiting for ever.
  // The promise lives in the call alone: a call dropped with its application object breaks it,
  // and the worker goes on instead of waiting for ever.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> answered = done->get_future();
  PostQueuedCall(app, [&fn, done] {
    try {
      fn();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  try {
    answered.get();
  } catch (const std::future_error&) {
    // Dropped: the application object went before the call ran.
  }
}

namespace {

// Eats what the user does while the main thread waits inside a command, so that no other
// command runs nested in it; the workers' calls, timers and repaints go on. A modal window that
// a worker's call opens meanwhile runs an event loop of its own, and is answered as usual.
class UserInputBlocker : public QObject {
public:
  explicit UserInputBlocker(QCoreApplication* app)
      : m_app(app), m_loopLevel(QThread::currentThread()->loopLevel()) {
    app->installEventFilter(this);
  }
  ~UserInputBlocker() override { m_app->removeEventFilter(this); }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (QThread::currentThread()->loopLevel() > m_loopLevel) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return true;
      case QEvent::Close:
        return event->spontaneous();  // the close box
      default:
        return false;
    }
  }

private:
  QCoreApplication* m_app;
  int m_loopLevel;
};

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  QCoreApplication* app = QCoreApplication::instance();
  const bool pump = app && IsMainThread();
  std::unique_ptr<UserInputBlocker> blocker;
  if (pump) blocker = std::make_unique<UserInputBlocker>(app);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (pump) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void Post(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // dropped, as the event loop that would run it is gone
  PostQueuedCall(app, std::move(fn));
}

}  // namespace MainThread
