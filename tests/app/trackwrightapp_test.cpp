/*
 * Runs the program's start-up and exit, first as single steps on an application object and then as
 * whole InitInstance and ExitInstance pairs. State passes from one step to the next through the
 * profile and theSettings, so a test prepares them before it creates the application and reads
 * them back afterwards. Message boxes are scripted, and the desktop's media settings are replaced
 * by an object in memory for the full starts. That replacement has to be in place before
 * InitInstance and is taken out after the application object is gone.
 */
#include "app/TrackwrightApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "core/AppSettings.h"
#include "platform/Profile.h"
#include "app/AutoPlay.h"
#include "app/MainFrame.h"
#include "app/View.h"
#include "app/tabs/WmaPage.h"
#include "audio/WmaCodec.h"
#include "cdrom/CdDrive.h"
#include "tests/app/FakeMediaHandling.h"
#include "tests/support/CdImage.h"
#include "tests/support/TestSupport.h"
#include "core/TrackList.h"
#include "core/ui/SkipFilesDlg.h"
#include "resources/ControlIds.h"
#include "tests/app/tracklist/WavFolder.h"
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace fs = std::filesystem;

namespace {

// The profile and the message box script are members, so each test gets its own: warning counters
// and templates written by one test don't reach the next.
class AppTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static. The object is created once if none exists and is left in place for later tests.
    static int argc = 1;
    static char name[] = "trackwrightapp_test";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
  }
  testsupport::ScopedProfile profile;
  testsupport::ScriptedMessageBox boxes;
};

// Runs a body with the current folder in a temporary folder.
struct InFolder {
  // The old folder is stored before the body changes to the new one, and the destructor goes back
  // to it.
  explicit InFolder(const fs::path& dir) : previous(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(previous); }
  fs::path previous;
};

TEST_F(AppTest, TheFirstStartWritesTheFactoryTemplatesOnce) {
  testsupport::TempDir dir;
  // Declared after the temporary folder and so destroyed before it: the process has left the
  // folder by the time it is removed.
  InFolder in(dir.Path());
  CTrackwrightApp app;
  app.RunFirstStartInitialisation();
  EXPECT_FALSE(fs::exists(dir.File("uninstall.url")));  // not created
  EXPECT_EQ(Profile::GetString("Templates\\MP3_Album", "Template0"), "<artist>\\<album>\\<number>.<title>");
  EXPECT_EQ(Profile::GetString("Templates\\WMA_Album", "Template10"), "<number> <artist> - <title>");
  EXPECT_EQ(Profile::GetString("Templates\\OGG_Compilation", "Template8"), "<number>.<artist> - <title>");
  EXPECT_FALSE(Profile::HasValue("Templates\\WAV_Compilation", "Template9"));
  EXPECT_EQ(Profile::GetString("Templates\\PL", "Template9"), "<artist>");
  EXPECT_EQ(Profile::GetString("Templates\\PL_Compilation", "Template3"), "<year> <album> (<bitrate> kbps)");
  // The default of -1 differs from the expected 0, so a value that was never written fails the
  // check. The next line uses a default of 1 for the same reason.
  EXPECT_EQ(Profile::GetInt("Templates\\MP3_Album", "LastSelection", -1), 0);
  EXPECT_EQ(Profile::GetInt("Settings", "FirstStartUp", 1), 0);

  // The user edits a template; the second start keeps it.
  Profile::WriteString("Templates\\MP3_Album", "Template0", "<title>");
  app.RunFirstStartInitialisation();
  EXPECT_EQ(Profile::GetString("Templates\\MP3_Album", "Template0"), "<title>");
}

TEST_F(AppTest, TheFirstStartAppendsTheDateToAnExistingUninstallUrl) {
  testsupport::TempDir dir;
  InFolder in(dir.Path());
  testsupport::WriteFile(dir.File("uninstall.url"), "https://example/uninstall?x=1");
  CTrackwrightApp app;
  app.RunFirstStartInitialisation();
  const std::string text = testsupport::ReadFile(dir.File("uninstall.url"));
  // regex_match has to cover the whole text, so anything after the six digits fails. Only the form
  // of the date is checked, not its value. The ampersand is expected because the existing text
  // already has a query.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(https://example/uninstall\?x=1&first_run=\d{6})"))) << text;
}

TEST_F(AppTest, NoDriveWarnsOnThreeStartsAndAlwaysLeavesTheCdMode) {
  // Each round makes a new application object, so the number of warnings shown must outlive it.
  // The box count over the five starts goes 1, 2, 3, 3, 3, while the mode changes each time.
  for (int start = 1; start <= 5; ++start) {
    // Set again in each round, because the fallback of the round before has left the mode at WAV
    // to MP3.
    theSettings.SetMode(ModeCdToMp3);
    CTrackwrightApp app;
    EXPECT_TRUE(app.ApplyNoDriveFallback(0));
    EXPECT_EQ(theSettings.GetMode(), ModeWavToMp3);
    EXPECT_EQ(boxes.Boxes().size(), size_t(std::min(start, 3))) << start;
  }
  EXPECT_EQ(boxes.Boxes()[0].text, "No CD audio device found!\n\n Ripping modes will not be available.");
  theSettings.SetMode(ModeCdToWav);
  CTrackwrightApp app;
  EXPECT_FALSE(app.ApplyNoDriveFallback(1));
  EXPECT_EQ(theSettings.GetMode(), ModeCdToWav);
}

TEST_F(AppTest, NoWmaLeavesTheWmaModesAndAWarningCounterOfZeroIsSilent) {
  // A counter of zero means that no warnings are left: the fallback still changes the mode but
  // shows no box.
  Profile::WriteInt("Settings", "NoWMAModesAlert", 0);
  for (int mode : {ModeCdToWma, ModeWmaToWav, ModeWavToWma}) {
    theSettings.SetMode(mode);
    CTrackwrightApp app;
    EXPECT_TRUE(app.ApplyNoWmaFallback(false));
    EXPECT_EQ(theSettings.GetMode(), ModeWavToMp3);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  // A mode without WMA isn't touched, even though the codec is reported as absent.
  theSettings.SetMode(ModeWavToOgg);
  CTrackwrightApp app;
  EXPECT_FALSE(app.ApplyNoWmaFallback(false));
  EXPECT_EQ(theSettings.GetMode(), ModeWavToOgg);
}

TEST_F(AppTest, VirtualDrivesGetLettersFromD) {
  testsupport::CdImage a(testsupport::CdImage::AudioTracks({300}));
  testsupport::CdImage b(testsupport::CdImage::AudioTracks({300, 300}));
  // Several cue sheets are given in one variable, separated by colons. It is needed only while the
  // drives are enumerated and is removed right after.
  setenv("TRACKWRIGHT_VIRTUAL_CD", (a.CuePath() + ":" + b.CuePath()).c_str(), 1);
  CTrackwrightApp app;
  app.EnumerateDriveLetters();
  unsetenv("TRACKWRIGHT_VIRTUAL_CD");
  // At least two, not exactly two, because a real drive in the machine is counted as well.
  EXPECT_GE(app.GetCdDriveCount(), 2);
  EXPECT_FALSE(app.IsCdLetter(0));
  EXPECT_FALSE(app.IsCdLetter(1));
  EXPECT_TRUE(app.IsCdLetter(app.GetFirstCdDriveIndex()));
  // Letters are counted from zero at A, so the first drive has index 3 or higher; 0 and 1 are the
  // floppy letters A and B.
  EXPECT_GE(app.GetFirstCdDriveIndex(), 'D' - 'A');
}

}  // namespace

namespace {

// The whole start-up and exit on a machine without CD drives, with the desktop's media
// settings in memory.
TEST_F(AppTest, StartUpWithoutDrivesRunsInAFileModeAndExitPutsEverythingBack) {
  FakeGSettings desktop;
  CGSettingsMediaHandling media(desktop);
  SetMediaHandling(&media);
  unsetenv("TRACKWRIGHT_VIRTUAL_CD");
  // The mode goes into the profile and not into theSettings, because InitInstance loads the
  // settings from there.
  Profile::WriteInt("Settings", "Mode", ModeCdToMp3);
  {
    CTrackwrightApp app;
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(app.GetMainWindow());
    EXPECT_TRUE(app.GetMainWindow()->isVisible());
    EXPECT_EQ(desktop.keys["autorun-never"], "true");
    if (GetCdDrive()->GetDriveCount() == 0) {  // a machine with a real drive keeps its mode
      EXPECT_EQ(theSettings.GetMode(), ModeWavToMp3);
      ASSERT_FALSE(boxes.Boxes().empty());
      EXPECT_EQ(boxes.Boxes()[0].text, "No CD audio device found!\n\n Ripping modes will not be available.");
    }
    // The exit code is passed through unchanged; 7 can't be mistaken for a default of zero.
    EXPECT_EQ(app.ExitInstance(7), 7);
  }
  EXPECT_EQ(desktop.keys["autorun-never"], "false");
  EXPECT_EQ(Profile::GetInt("Settings", "FirstStartUp", 1), 0);
  EXPECT_TRUE(Profile::HasValue("Templates\\MP3_Album", "Template0"));
  SetMediaHandling(nullptr);
}

// The WMA page is built with the window: it must already know what the codec offers.
TEST_F(AppTest, StartingInAWmaModeShowsTheFormatsTheCodecOffers) {
  FakeGSettings desktop;
  CGSettingsMediaHandling media(desktop);
  SetMediaHandling(&media);
  unsetenv("TRACKWRIGHT_VIRTUAL_CD");
  // Set before InitInstance, since the codec has to be found before the window and its WMA page
  // are built.
  SetWmaRuntimeFolder(TW_PROGRAM_DIR);
  Profile::WriteInt("Settings", "Mode", ModeWavToWma);
  {
    CTrackwrightApp app;
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(app.IsWmaAvailable());
    EXPECT_EQ(theSettings.GetMode(), ModeWavToWma);
    CTrackwrightView* view = app.GetMainWindow()->GetView();
    ASSERT_TRUE(view);
    auto* page = dynamic_cast<CTABWma*>(view->GetEncoderPage(ModeWavToWma));
    ASSERT_TRUE(page);
    ASSERT_NE(page->GetCodecPage(), nullptr);
    EXPECT_GT(page->GetCodecPage()->GetCodecCombo()->count(), 0);
    EXPECT_EQ(page->GetDlgItem(kIdcWmaNoCodec), nullptr);
    EXPECT_EQ(app.ExitInstance(0), 0);
  }
  SetWmaRuntimeFolder("");
  SetMediaHandling(nullptr);
}

}  // namespace

namespace {

// A start in a file mode over a folder with a file that cannot be read: the Skip Files window
// comes up once, and the list holds the good file.
TEST_F(AppTest, AFileModeStartShowsTheSkippedFilesOnce) {
  FakeGSettings desktop;
  CGSettingsMediaHandling media(desktop);
  SetMediaHandling(&media);
  unsetenv("TRACKWRIGHT_VIRTUAL_CD");
  testsupport::TempDir in;
  ASSERT_TRUE(testsupport::WriteSmallWav(in.File("good.wav"), 44100, 2, 4410));
  testsupport::WriteFile(in.File("broken.wav"), "RIFF, but nothing a WAV file holds");
  Profile::WriteInt("Settings", "Mode", ModeWavToMp3);
  Profile::WriteString("Settings", "DirI", in.Folder());
  int shown = 0;
  QTimer answerer;
  // The Skip Files window is modal and opens inside InitInstance, where the test can't act. A
  // timer still fires in the window's own event loop, so it finds the window there and presses OK.
  QObject::connect(&answerer, &QTimer::timeout, [&shown] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = dynamic_cast<CSkipFilesDlg*>(w); box && box->isVisible()) {
        // The click closes the window before the next tick, so each window counts once and a
        // second one would make this 2.
        ++shown;
        QTest::mouseClick(box->findChild<QPushButton*>("SkipFilesOk"), Qt::LeftButton);
      }
  });
  answerer.start(5);
  {
    CTrackwrightApp app;
    ASSERT_TRUE(app.InitInstance());
    // Gives a window that is still queued the chance to appear before the count is checked.
    QApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(GetTrackItemCount(), 1);
    app.ExitInstance(0);
  }
  SetMediaHandling(nullptr);
}

}  // namespace
