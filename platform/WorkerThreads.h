// Every worker thread the program starts is listed here until it ends, so that the exit routine
// can ask them all to stop and wait for them, once, within a bound, before anything they use is
// torn down.
#pragma once

#include <chrono>
#include <functional>

namespace WorkerThreads {

// Runs body on a thread of its own, listed until body returns (what body holds is released
// before that). stop asks the worker to stop; it is called on the main thread at exit and may
// be empty. Throws std::system_error when no thread can be started.
void Start(std::function<void()> body, std::function<void()> stop = {});
// Workers that have not ended yet.
int RunningCount();
// Asks every listed worker to stop and waits until all have ended or the time is up, the calls
// that workers send to the main thread going on meanwhile (user input is held off). True when
// none runs any more; the ended ones are joined. One that still runs is left to the end of the
// process, which then must not tear down what it may use.
bool StopAll(std::chrono::milliseconds timeout);

}  // namespace WorkerThreads
