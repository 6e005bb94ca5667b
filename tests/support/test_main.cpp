// Every test program starts with a settings file of its own, so no test touches the user's.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  testsupport::ScopedProfile profile;
  return RUN_ALL_TESTS();
}
