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
#include <xcb/xcb.h>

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

// Reads one line the child writes to the pipe; empty when it ends first.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  close(fd);
  return line;
}

// Whether the display shows a window of the program: a mapped top-level window with its class.
bool ProgramWindowShown(const std::string& display) {
  xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
  bool shown = false;
  if (!xcb_connection_has_error(x)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr)) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree) && !shown; ++i) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!mapped) continue;
        xcb_get_property_reply_t* cls = xcb_get_property_reply(
            x, xcb_get_property(x, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        if (cls) {
          const std::string names(static_cast<const char*>(xcb_get_property_value(cls)),
                                  xcb_get_property_value_length(cls));
          shown = names.find("Trackwright") != std::string::npos;
          free(cls);
        }
      }
      free(tree);
    }
  }
  xcb_disconnect(x);
  return shown;
}

// A session bus of the test's own, with no services to start, as on a desktop; the machine's
// bus, or one its X display would start on demand, stays out of the test.
class PrivateSessionBus {
public:
  PrivateSessionBus() {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) return;
    testsupport::WriteFile(m_dir.File("session.conf"),
                           "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>unix:path=" + m_dir.File("bus") + "</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n");
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = Spawn({"/usr/bin/dbus-daemon", "--config-file=" + m_dir.File("session.conf"), "--nofork",
                   "--print-address=1"},
                  {}, fds[1]);
    close(fds[1]);
    m_address = m_pid > 0 ? ReadLine(fds[0]) : (close(fds[0]), "");
  }
  ~PrivateSessionBus() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  // Without a daemon, an address where no bus ever is: the program runs as without a desktop bus.
  std::string Address() const {
    return m_address.empty() ? "unix:path=" + m_dir.File("no-bus") : m_address;
  }

private:
  testsupport::TempDir m_dir;
  pid_t m_pid = -1;
  std::string m_address;
};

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
    const std::string number = ReadLine(fds[0]);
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
  PrivateSessionBus bus;
  const std::string program = std::string(TW_PROGRAM_DIR) + "/trackwright";
  const std::vector<std::string> env = {
      "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + config.Str(),
      "TRACKWRIGHT_CONFIG_DIR=" + config.Str(), "TRACKWRIGHT_VIRTUAL_CD=" + image.CuePath(),
      "XDG_RUNTIME_DIR=" + config.Str(), "PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + bus.Address(),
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
  const bool shown = WaitFor([&] { return ProgramWindowShown(display); }, 120);
  kill(pid, SIGTERM);
  const int code = WaitExit(pid, 60);
  if (code < 0) kill(pid, SIGKILL), WaitExit(pid, 10);
  ASSERT_TRUE(started);
  EXPECT_TRUE(shown);
  EXPECT_EQ(code, 0);
  const std::string saved = testsupport::ReadFile(ini);
  EXPECT_NE(saved.find("FirstStartUp=0"), std::string::npos) << saved;
  EXPECT_NE(saved.find("PosX="), std::string::npos) << saved;
}

}  // namespace
