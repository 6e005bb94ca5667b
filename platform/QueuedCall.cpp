#include "platform/QueuedCall.h"

#include <QCoreApplication>
#include <QPointer>
#include <deque>
#include <mutex>

namespace {

struct Call {
  QPointer<QObject> context;
  std::function<void()> fn;
};

// Lives on the main thread with the application object. One wake-up per call, queued under the
// same lock as the call, so the calls run in the order of Qt's queue, among its other events.
class CQueuedCallRelay : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

public slots:
  void RunNext();
};

// Never destroyed: a thread still running at exit may post after static destruction began.
std::mutex& g_mutex = *new std::mutex;
std::deque<Call>& g_calls = *new std::deque<Call>;
CQueuedCallRelay* g_relay = nullptr;

void CQueuedCallRelay::RunNext() {
  Call call;
  {
    std::lock_guard lock(g_mutex);
    if (g_calls.empty()) return;
    call = std::move(g_calls.front());
    g_calls.pop_front();
  }
  if (call.context) call.fn();
}

void MakeRelay() {
  auto* relay = new CQueuedCallRelay(QCoreApplication::instance());
  QObject::connect(relay, &QObject::destroyed, [] {
    std::lock_guard lock(g_mutex);
    g_relay = nullptr;
    g_calls.clear();
  });
  std::lock_guard lock(g_mutex);
  g_relay = relay;
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(MakeRelay)

void PostQueuedCall(QObject* context, std::function<void()> fn) {
  {
    std::lock_guard lock(g_mutex);
    if (g_relay != nullptr && context->thread() == g_relay->thread()) {
      g_calls.push_back({context, std::move(fn)});
      QMetaObject::invokeMethod(g_relay, "RunNext", Qt::QueuedConnection);
      return;
    }
  }
  // A context on another thread: Qt's own queue.
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

#include "QueuedCall.moc"
