// The invoker in a process that has no application object (yet, or any more): the main thread's
// calls run at once, and other threads' calls are dropped rather than run on their own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/MainThreadInvoker.h"

namespace {

TEST(MainThreadInvokerWithoutApplication, OtherThreadsCallsAreDroppedAndTheMainThreadsRunAtOnce) {
  std::atomic<int> ranElsewhere{0};
  std::atomic<bool> workerWasMain{true};
  std::thread worker([&] {
    workerWasMain = MainThread::IsMainThread();
    MainThread::Invoke([&] { ++ranElsewhere; });
    MainThread::Post([&] { ++ranElsewhere; });
  });
  worker.join();
  EXPECT_FALSE(workerWasMain.load());
  EXPECT_EQ(ranElsewhere.load(), 0);

  EXPECT_TRUE(MainThread::IsMainThread());
  int ranHere = 0;
  MainThread::Invoke([&] { ++ranHere; });
  EXPECT_EQ(ranHere, 1);
}

}  // namespace
