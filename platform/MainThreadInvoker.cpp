#include "platform/MainThreadInvoker.h"

#include "platform/QueuedCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <future>

namespace MainThread {

bool IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void Invoke(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  // Queued call plus our own hand-shake (rather than a blocking connection), so the hand-over
  // is one the thread checkers can see. An exception goes back to the caller, as from a direct
  // call: left in the event loop it would also leave the caller waiting for ever.
  std::promise<void> done;
  PostQueuedCall(
      QCoreApplication::instance(),
      [&fn, &done] {
        try {
          fn();
          done.set_value();
        } catch (...) {
          done.set_exception(std::current_exception());
        }
      });
  done.get_future().get();
}

void ProcessEvents(int ms) {
  if (QCoreApplication::instance() && IsMainThread())
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

void Post(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    fn();
    return;
  }
  PostQueuedCall(app, std::move(fn));
}

}  // namespace MainThread
