/*
 * Reports the broken rule on stderr and aborts, so the caller never continues.
 */
#include "platform/ThreadRules.h"

#include <cstdio>
#include <cstdlib>

namespace ThreadRules {

void Broken(const char* rule, const char* function, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s %s\n", file, line, function, rule);
  std::fflush(stderr);
  std::abort();
}

}  // namespace ThreadRules
