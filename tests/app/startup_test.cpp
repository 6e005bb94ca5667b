// The program itself, started as a user starts it, in a real window on a virtual X display.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/CdImage.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int stdoutFd = -1) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for the process to end; -1 when it did not within the time.
int WaitExit(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

class StartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Xvfb picks a free display and writes its number.
    xvfb = Spawn({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                 {}, fds[1]);
    close(fds[1]);
    ASSERT_GT(xvfb, 0);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display = ":" + number;
  }
  void TearDown() override {
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      WaitExit(xvfb, 10);
    }
  }
  pid_t xvfb = -1;
  std::string display;
};

TEST_F(StartupTest, TheProgramOpensItsWindowAndSavesItsSettingsWhenEnded) {
  testsupport::TempDir config;
  testsupport::CdImage image(testsupport::CdImage::AudioTracks({3000, 3000}));
  const std::string program = std::string(TW_PROGRAM_DIR) + "/trackwright";
  const std::vector<std::string> env = {
      "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + config.Str(),
      "TRACKWRIGHT_CONFIG_DIR=" + config.Str(), "TRACKWRIGHT_VIRTUAL_CD=" + image.CuePath(),
      "XDG_RUNTIME_DIR=" + config.Str(), "PATH=/usr/bin:/bin",
      // The X keyboard library reads past its strings in a way the strict checks report, and
      // the desktop's plug-ins unloaded at exit leave allocations no suppression can name; the
      // program's own leaks are checked by the tests that run its code in-process.
      std::string("ASAN_OPTIONS=") + (getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") +
          ":strict_string_checks=0:detect_leaks=0",
      std::string("LSAN_OPTIONS=") + (getenv("LSAN_OPTIONS") ? getenv("LSAN_OPTIONS") : ""),
      // The program starts the desktop's settings command as a child process.
      std::string("TSAN_OPTIONS=") + (getenv("TSAN_OPTIONS") ? getenv("TSAN_OPTIONS") : "") +
          ":die_after_fork=0",
  };
  // Past the warnings of the first starts, as on a machine that has been used before.
  testsupport::WriteFile(config.File("Trackwright.ini"),
                         "[Settings]\nNoRipModesAlert=4\nNoWMAModesAlert=4\n");
  const pid_t pid = Spawn({program}, env);
  ASSERT_GT(pid, 0);
  const std::string ini = config.File("Trackwright.ini");
  // The first start writes the factory templates at once.
  int early = -1;
  const bool started = WaitFor([&] {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) early = status;
    return early >= 0 || testsupport::ReadFile(ini).find("Template0") != std::string::npos;
  }, 120);
  ASSERT_LT(early, 0) << "the program ended at once, status " << early;
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the window is up
  kill(pid, SIGTERM);
  const int code = WaitExit(pid, 60);
  if (code < 0) kill(pid, SIGKILL), WaitExit(pid, 10);
  ASSERT_TRUE(started);
  EXPECT_EQ(code, 0);
  const std::string saved = testsupport::ReadFile(ini);
  EXPECT_NE(saved.find("FirstStartUp=0"), std::string::npos) << saved;
  EXPECT_NE(saved.find("PosX="), std::string::npos) << saved;
}

}  // namespace
