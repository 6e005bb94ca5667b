#include "controls/MainThreadInvoker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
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
  // is one the thread checkers can see.
  std::promise<void> done;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&fn, &done] {
        fn();
        done.set_value();
      },
      Qt::QueuedConnection);
  done.get_future().wait();
}

void Post(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace MainThread
