// The one way code on other threads reaches the user interface: a call run on the main thread,
// either waited for (questions to the user) or queued (notifications, which carry copies).
#pragma once

#include <chrono>
#include <functional>

namespace MainThread {

// The application object's thread; the process's first thread while there is none.
bool IsMainThread();
// Runs fn on the main thread and waits for it; runs it at once when already there. What fn
// throws is thrown to the caller. From another thread without an application object, fn is
// dropped (nothing runs the main thread's calls).
void Invoke(const std::function<void()>& fn);
// Waits until done() is true or the time is up; true when done. On the main thread the calls
// other threads send, timers and repaints go on meanwhile, but what the user does is dropped,
// so that no command runs inside the one that waits.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// The same for a fixed time: a pause on the main thread that leaves the window alive.
inline void Wait(std::chrono::milliseconds time) {
  WaitUntil([] { return false; }, time);
}
// Queues fn for the main thread's event loop and returns at once; dropped without an
// application object.
void Post(std::function<void()> fn);

}  // namespace MainThread
