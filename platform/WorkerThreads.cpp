#include "platform/WorkerThreads.h"

#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MainThreadInvoker.h"

namespace WorkerThreads {

namespace {

struct Worker {
  std::thread thread;
  std::function<void()> stop;
  bool ended = false;
};

struct Registry {
  std::mutex mutex;
  std::list<Worker> workers;
};

// Never destroyed: a worker left running at exit still finds it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Under the registry's mutex: joins the threads that have ended (they only return by then).
void JoinEnded(Registry& r) {
  for (auto it = r.workers.begin(); it != r.workers.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    if (it->thread.joinable()) it->thread.join();
    it = r.workers.erase(it);
  }
}

// At the end of the process the workers that have ended are joined; one still running is left
// to it.
struct JoinAtExit {
  ~JoinAtExit() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    JoinEnded(r);
    for (Worker& w : r.workers)
      if (w.thread.joinable()) w.thread.detach();
  }
} g_joinAtExit;

}  // namespace

void Start(std::function<void()> body, std::function<void()> stop) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  JoinEnded(r);
  r.workers.emplace_back();
  Worker* worker = &r.workers.back();
  worker->stop = std::move(stop);
  try {
    // The thread cannot see its entry before the lock is released, so the entry is complete.
    worker->thread = std::thread([worker, body = std::move(body)]() mutable {
      try {
        body();
      } catch (...) {
      }
      body = nullptr;
      Registry& reg = TheRegistry();
      std::lock_guard ended(reg.mutex);
      worker->ended = true;
      worker->stop = nullptr;
    });
  } catch (...) {
    r.workers.pop_back();
    throw;
  }
}

int RunningCount() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  int running = 0;
  for (const Worker& w : r.workers) running += w.ended ? 0 : 1;
  return running;
}

bool StopAll(std::chrono::milliseconds timeout) {
  Registry& r = TheRegistry();
  std::vector<std::function<void()>> stops;
  {
    std::lock_guard lock(r.mutex);
    for (const Worker& w : r.workers)
      if (!w.ended && w.stop) stops.push_back(w.stop);
  }
  for (const auto& stop : stops) stop();
  // A worker may be waiting for the main thread, which goes on answering.
  MainThread::WaitUntil([&r] {
    std::lock_guard lock(r.mutex);
    JoinEnded(r);
    return r.workers.empty();
  }, timeout);
  std::lock_guard lock(r.mutex);
  JoinEnded(r);
  return r.workers.empty();
}

}  // namespace WorkerThreads
