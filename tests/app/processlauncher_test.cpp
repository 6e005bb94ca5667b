/*
 * Drives CProcessLauncher with real shell commands and watches them through files in a temporary
 * folder. A start adds a line to one file and the script loops until a second file appears, so
 * starts can be counted and the program ended from outside. The child works on its own time, so
 * what it writes is awaited with WaitFor, not read at once. The last test covers the mixer command
 * read from the profile.
 */
#include "app/ProcessLauncher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>
#include <thread>

#include <signal.h>

#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

namespace {

// Lines in the file are the starts of the little program the launcher runs.
int CountStarts(const std::string& file) {
  std::ifstream in(file);
  int n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

bool WaitFor(const std::function<bool()>& done) { return testsupport::WaitFor(done, 60000); }

TEST(ProcessLauncherTest, StartsOnceWhileRunningAndAgainAfterItEnded) {
  testsupport::TempDir dir;
  const std::string log = dir.File("starts");
  const std::string stop = dir.File("stop");
  CProcessLauncher launcher;
  launcher.SetCommandLine(("sh -c \"echo started >> " + log + "; while [ ! -e " + stop +
                           " ]; do sleep 0.05; done\"").c_str());
  EXPECT_FALSE(launcher.IsRunning());
  EXPECT_EQ(launcher.Run(), 1);
  EXPECT_TRUE(launcher.IsRunning());
  ASSERT_TRUE(WaitFor([&] { return CountStarts(log) == 1; }));
  launcher.Run();  // pressed again while it runs
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(CountStarts(log), 1);

  testsupport::WriteFile(stop, "");  // the user closes it
  ASSERT_TRUE(WaitFor([&] { return !launcher.IsRunning(); }));
  // Without this the second script would find the stop file and leave its loop at once.
  std::remove(stop.c_str());
  launcher.Run();
  EXPECT_TRUE(WaitFor([&] { return CountStarts(log) == 2; }));
  testsupport::WriteFile(stop, "");
}

TEST(ProcessLauncherTest, TheCopyItStartedEndsWithTheLauncher) {
  testsupport::TempDir dir;
  const std::string pidFile = dir.File("pid");
  {
    CProcessLauncher launcher;
    // exec puts sleep in the shell's place under the same pid, so the number written is that of
    // the process still running.
    launcher.SetCommandLine(("sh -c \"echo $$ > " + pidFile + "; exec sleep 60\"").c_str());
    launcher.Run();
    ASSERT_TRUE(WaitFor([&] { return !testsupport::ReadFile(pidFile).empty(); }));
  }
  const int pid = std::stoi(testsupport::ReadFile(pidFile));
  // Signal 0 delivers nothing and only asks whether the pid exists, which a zombie still does.
  EXPECT_NE(::kill(pid, 0), 0);  // gone (and reaped by the launcher)
}

TEST(ProcessLauncherTest, ACommandThatCannotStartDoesNothing) {
  CProcessLauncher launcher;
  launcher.SetCommandLine("/nonexistent/volume-control");
  // Run answers 1 here too, so only IsRunning tells whether a program was started.
  EXPECT_EQ(launcher.Run(), 1);
  EXPECT_FALSE(launcher.IsRunning());
  CProcessLauncher empty;
  EXPECT_EQ(empty.Run(), 1);
  EXPECT_FALSE(empty.IsRunning());
}

TEST(ProcessLauncherTest, TheMixerIsASettingFirst) {
  testsupport::ScopedProfile profile;
  Profile::WriteString("Settings", "MixerProgram", "my-mixer --sound");
  EXPECT_EQ(GetMixerCommandLine(), "my-mixer --sound");
}

}  // namespace
