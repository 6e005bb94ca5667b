#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "platform/ThreadRules.h"

namespace {

void MainThreadOnly() { TW_ON_MAIN_THREAD(); }

// Calls the function on the main thread of an application object, or on a thread of its own.
void CallWithApplication(bool fromWorker) {
  int argc = 1;
  char name[] = "threadrules_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  if (fromWorker)
    std::thread(MainThreadOnly).join();
  else
    MainThreadOnly();
}

#ifndef NDEBUG
TEST(ThreadRulesDeathTest, AMainThreadFunctionCalledFromAWorkerStopsAtTheCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(CallWithApplication(true), "MainThreadOnly runs on the main thread only");
}
#endif

TEST(ThreadRulesTest, TheMainThreadPassesTheCheck) {
  CallWithApplication(false);
  SUCCEED();
}

}  // namespace
