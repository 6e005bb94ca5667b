// Where a function may run, checked in debug and test builds: a call that breaks the rule stops
// the program at once, naming the function and the rule, so a test that breaks it fails at the
// line that did. Release builds check nothing.
#pragma once

#include "platform/MainThreadInvoker.h"

namespace ThreadRules {

[[noreturn]] void Broken(const char* rule, const char* function, const char* file, int line);

}  // namespace ThreadRules

#ifdef NDEBUG
#define TW_CHECK_RULE(holds, rule) ((void)0)
#else
#define TW_CHECK_RULE(holds, rule) \
  ((holds) ? (void)0 : ThreadRules::Broken(rule, __func__, __FILE__, __LINE__))
#endif

// The function runs on the main thread only (the thread of the application object).
#define TW_ON_MAIN_THREAD() TW_CHECK_RULE(MainThread::IsMainThread(), "runs on the main thread only")
