// System utilities: free space, files opened with their folders created, help topic URLs and
// the Help-menu actions through the interfaces the user interface installs.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/SystemUtils.h"
#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Checks the system helpers against the real file system and the Help-menu functions against a
// recording fake. The free-space tests compare GetFreeDiskSpace with a direct statvfs reading,
// where -1 marks a failed call and stops the test before any comparison. The file tests work in a
// temporary folder of their own. The menu tests share a fixture whose setters hand back the object
// installed before; it is kept and put back after each test, because the installed pointers are
// global and outlive the fixture.
double FreeBytes(const std::string& path) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return -1;
  return static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
}

TEST(FreeDiskSpace, MissingPathsAreZero) {
  TempDir dir;
  WriteFile(dir.File("file"), "x");
  // None of these starts with a slash, so on POSIX even the drive-letter forms are relative names.
  // The answer must be 0, not the free space of the current folder.
  for (const char* path : {"", "relative/folder", "D:/Music/", "D:\\Music\\"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(GetFreeDiskSpace(path), 0.0);
  }
  // Below a file nothing can ever be created.
  EXPECT_EQ(GetFreeDiskSpace(dir.File("file/sub/").c_str()), 0.0);
}

TEST(FreeDiskSpace, ExistingAndNotYetCreatedFolders) {
  TempDir dir;
  const double expected = FreeBytes(dir.Str());
  ASSERT_GT(expected, 0.0);
  // Others may write to the same file system meanwhile.
  const double slack = 256.0 * 1024 * 1024;
  EXPECT_NEAR(GetFreeDiskSpace(dir.Folder().c_str()), expected, slack);
  WriteFile(dir.File("a.wav"), "x");
  EXPECT_NEAR(GetFreeDiskSpace(dir.File("a.wav").c_str()), expected, slack);
  // The output folder the worker is about to create: its nearest existing ancestor.
  EXPECT_NEAR(GetFreeDiskSpace(dir.File("new/deeper/").c_str()), expected, slack);
  EXPECT_NEAR(GetFreeDiskSpace(dir.File("new/deeper/x.mp3").c_str()), expected, slack);
  // The queries above only look upwards from the missing path; asking for the space must not
  // create any part of it.
  EXPECT_FALSE(std::filesystem::exists(dir.File("new")));
}

TEST(OpenFileCreatingFolders, WritingModesCreateFoldersLevelByLevel) {
  TempDir dir;
  const std::string path = dir.File("a/b/c/x.txt");
  FILE* f = OpenFileCreatingFolders(path.c_str(), "a");
  ASSERT_NE(f, nullptr);
  std::fputs("one", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile(path), "one");
  // The folders exist by now, and append mode has to keep the first text: "one" plus "two" gives
  // "onetwo", while a truncating open would leave "two".
  f = OpenFileCreatingFolders(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("two", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile(path), "onetwo");

  // A level that no medium can hold stops the creation there: the levels above it stay.
  EXPECT_EQ(OpenFileCreatingFolders(dir.File("p/ q/r/x.txt").c_str(), "wb"), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("p")));
  // The refused level is " q", with a leading space. Linux itself would accept that name, so the
  // refusal comes from the function's own check.
  EXPECT_FALSE(std::filesystem::exists(dir.File("p/ q")));
}

TEST(OpenFileCreatingFolders, ReadingModesCreateNothing) {
  TempDir dir;
  for (const char* mode : {"r", "rb"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(OpenFileCreatingFolders(dir.File("new/x.txt").c_str(), mode), nullptr);
    // A missing file gives null in any case, so only this check shows that a reading mode leaves
    // the folders uncreated.
    EXPECT_FALSE(std::filesystem::exists(dir.File("new")));
  }
  WriteFile(dir.File("x.txt"), "data");
  FILE* f = OpenFileCreatingFolders(dir.File("x.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(OpenFileCreatingFolders("", "wb"), nullptr);
}

// ---- help and the Help menu ----

class RecordingOpener : public IUrlOpener, public IHelpViewer, public IAboutDialogService {
public:
  bool OpenUrl(const std::string& url) override {
    // The URL is recorded before the answer is given, so refused calls are listed too.
    opened.push_back(url);
    return answer;
  }
  bool ShowHelpUrl(const std::string& url) override {
    shown.push_back(url);
    return answer;
  }
  void ShowAboutDialog() override { ++aboutBoxes; }
  std::vector<std::string> opened, shown;
  int aboutBoxes = 0;
  // Result of both OpenUrl and ShowHelpUrl; a test sets it to false to play a failing desktop or
  // viewer.
  bool answer = true;
};

class HelpMenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousOpener = SetUrlOpener(&fake);
    // Tests start without a viewer, so topics go to the opener until a test installs one.
    previousViewer = SetHelpViewer(nullptr);
    previousAbout = SetAboutDialogService(&fake);
  }
  void TearDown() override {
    // Must run before the fixture is destroyed, else the global pointers would still refer to its
    // member fake.
    SetUrlOpener(previousOpener);
    SetHelpViewer(previousViewer);
    SetAboutDialogService(previousAbout);
    // Removed here rather than in the test that writes it, so that a failed ASSERT there cannot
    // leave the setting for later tests.
    Profile::DeleteValue("Settings", "WebSite");
  }
  RecordingOpener fake;
  IUrlOpener* previousOpener = nullptr;
  IHelpViewer* previousViewer = nullptr;
  IAboutDialogService* previousAbout = nullptr;
};

TEST_F(HelpMenuTest, HelpTopicUrls) {
  const std::string folder = GetHelpFolder().ToStdString();
  // Next to the program: the test program's own folder.
  EXPECT_EQ(folder,
            std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/help/");
  const std::string a = GetHelpTopicUrl("01_introduction.htm").ToStdString();
  const std::string b = GetHelpTopicUrl("04_tab_filename.htm#playlist").ToStdString();
  EXPECT_EQ(a, "file://" + folder + "01_introduction.htm");
  EXPECT_EQ(b, "file://" + folder + "04_tab_filename.htm#playlist");
}

TEST_F(HelpMenuTest, OpenHelpTopicPrefersTheViewer) {
  const std::string url = GetHelpTopicUrl("05_cd-rom_drive.htm").ToStdString();
  // No viewer: the desktop opens the page.
  EXPECT_TRUE(OpenHelpTopic("05_cd-rom_drive.htm"));
  EXPECT_EQ(fake.opened, std::vector<std::string>{url});
  SetHelpViewer(&fake);
  EXPECT_TRUE(OpenHelpTopic("05_cd-rom_drive.htm"));
  EXPECT_EQ(fake.shown, std::vector<std::string>{url});
  // Still the one entry from the call without a viewer: a viewer that succeeds keeps the opener
  // out of it.
  EXPECT_EQ(fake.opened.size(), 1u);
  fake.answer = false;
  // Both interfaces lead to the same fake, so the result is false whether or not the opener is
  // tried after the viewer.
  EXPECT_FALSE(OpenHelpTopic("05_cd-rom_drive.htm"));
  SetHelpViewer(nullptr);
  SetUrlOpener(nullptr);
  EXPECT_FALSE(OpenHelpTopic("05_cd-rom_drive.htm"));
}

TEST_F(HelpMenuTest, WebSiteAndNewVersions) {
  EXPECT_EQ(GetMakerWebSite(), "https://www.quillware.example/trackwright");
  ASSERT_TRUE(VisitWebSite());
  ASSERT_TRUE(CheckForNewVersions());
  // The test program carries no version block: the product name stands in, the version is empty.
  EXPECT_EQ(fake.opened, (std::vector<std::string>{
                             "https://www.quillware.example/trackwright",
                             "https://www.quillware.example/trackwright/checknew.php"
                             "?app=trackwright&version=",
                         }));
  // This address ends in a slash and the default does not, yet both give exactly one slash before
  // checknew.php. The new value also takes effect without a reload.
  Profile::WriteString("Settings", "WebSite", "https://quillware.example/");
  ASSERT_TRUE(CheckForNewVersions());
  EXPECT_EQ(fake.opened.back(), "https://quillware.example/checknew.php?app=trackwright&version=");
  SetUrlOpener(nullptr);
  EXPECT_FALSE(VisitWebSite());
}

TEST_F(HelpMenuTest, AboutDialogThroughTheService) {
  ShowAboutDialog();
  EXPECT_EQ(fake.aboutBoxes, 1);
  SetAboutDialogService(nullptr);
  ShowAboutDialog();  // nothing installed: nothing happens
  EXPECT_EQ(fake.aboutBoxes, 1);
}

}  // namespace
