// The one way code on other threads reaches the user interface: a call run on the main thread,
// either waited for (questions to the user) or queued (notifications, which carry copies).
#pragma once

#include <functional>

namespace MainThread {

bool IsMainThread();
// Runs fn on the main thread and waits for it; runs it at once when already there. What fn
// throws is thrown to the caller.
void Invoke(const std::function<void()>& fn);
// On the main thread: handles pending events for up to ms (a wait that must not block the
// calls other threads send); elsewhere nothing.
void ProcessEvents(int ms);
// Queues fn for the main thread's event loop and returns at once.
void Post(std::function<void()> fn);

}  // namespace MainThread
