// Every test program starts with a settings file and a configuration folder of its own, so no
// test touches the user's. The folder's CDPLAYER.INI points freedb at a closed loopback port:
// a lookup that a test did not point at the test server fails at once, off the network.
// No test reaches the machine's session bus (a desktop's, or one its X display would start on
// demand): the address names a socket that is never there, and a test that needs a bus starts a
// daemon of its own. The CD layer's named mutexes and shared drive table are the test program's
// own too: test programs run side by side, each with its own virtual drives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  testsupport::ScopedProfile profile;
  testsupport::TempDir config;
  if (!std::getenv("TRACKWRIGHT_CONFIG_DIR")) {
    setenv("TRACKWRIGHT_CONFIG_DIR", config.Str().c_str(), 1);
    testsupport::WriteFile(config.File("CDPLAYER.INI"), "[CDDB]\r\nRemoteServer=127.0.0.1\r\nRemotePort=9\r\n");
  }
  if (!std::getenv("TRACKWRIGHT_KOBJ_PREFIX"))
    setenv("TRACKWRIGHT_KOBJ_PREFIX", ("t" + std::to_string(::getpid()) + "_").c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + config.File("no-session-bus")).c_str(), 1);
  const int result = RUN_ALL_TESTS();
  return result;
}
