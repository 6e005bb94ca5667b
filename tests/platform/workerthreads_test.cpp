// The registry of worker threads: every worker is asked to stop and waited for at once; one that
// does not stop in time is reported and stays listed until it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/WorkerThreads.h"

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  // Asked once more after the loop, so a condition that came true during the last sleep still
  // counts.
  return done();
}

TEST(WorkerThreads, StopAllAsksEveryWorkerToStopAndWaitsForThem) {
  std::atomic<int> stop{0};
  std::atomic<int> started{0};
  std::atomic<int> ended{0};
  for (int i = 0; i < 3; ++i) {
    // The bodies hold references to this test's locals, so they must have ended before it returns.
    // All three stop functions set the same flag.
    WorkerThreads::Start(
        [&] {
          ++started;
          while (stop.load() == 0) std::this_thread::sleep_for(1ms);
          ++ended;
        },
        [&] { stop = 1; });
  }
  // No body can leave its loop before stop is set, so once three have started the count below is
  // exactly 3.
  ASSERT_TRUE(WaitFor([&] { return started.load() == 3; }));
  EXPECT_EQ(WorkerThreads::RunningCount(), 3);
  EXPECT_TRUE(WorkerThreads::StopAll(60s));
  EXPECT_EQ(ended.load(), 3);
  EXPECT_EQ(WorkerThreads::RunningCount(), 0);
}

TEST(WorkerThreads, AWorkerThatDoesNotStopInTimeIsReportedAndJoinedOnceItEnds) {
  std::atomic<bool> release{false};
  std::atomic<bool> asked{false};
  WorkerThreads::Start(
      [&] {
        while (!release.load()) std::this_thread::sleep_for(1ms);
      },
      [&] { asked = true; });
  // The stop function only notes that it was called and the body keeps looping, so the 50 ms run
  // out and the worker stays listed.
  EXPECT_FALSE(WorkerThreads::StopAll(50ms));
  EXPECT_TRUE(asked.load());
  EXPECT_EQ(WorkerThreads::RunningCount(), 1);
  release = true;
  EXPECT_TRUE(WorkerThreads::StopAll(60s));
  EXPECT_EQ(WorkerThreads::RunningCount(), 0);
}

TEST(WorkerThreads, WhatTheBodyHoldsIsReleasedBeforeTheWorkerCountsAsEnded) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  // The body becomes the only owner of the value, so watch expires only when the body itself has
  // been destroyed.
  WorkerThreads::Start([held = std::move(held)] {});
  EXPECT_TRUE(WorkerThreads::StopAll(60s));
  EXPECT_TRUE(watch.expired());
}

}  // namespace
