// Running a conversion from the main window: Start and Stop from the Main Bar, the progress in
// the title, the Main Bar and the tray, the end of the run; the background lookup and its answer;
// the bars' View commands.
#include "resources/CommandIds.h"
#include "tests/app/run/RunWindowFixture.h"

#include <filesystem>

#include "app/StatusBar.h"
#include "app/bars/InfoBar.h"
#include "audio/ConversionWorker.h"
#include "core/TrackItem.h"
#include "platform/Profile.h"
#include "tests/support/VirtualCdFaults.h"

namespace fs = std::filesystem;
using namespace runtest;

namespace {

class RunWindowTest : public RunWindowFixture {
protected:
  // A disc in the drive and its tracks in the list, then the window over them.
  CTrackwrightMainFrame& Open(int mode, const std::vector<uint32_t>& sectors) {
    // ASSERT macros leave the enclosing function with a plain return, which a function returning a
    // reference cannot have, so the lambda gives them a void function to leave. A failure is
    // recorded, but Open itself goes on.
    [&] { ASSERT_NO_FATAL_FAILURE(workertest::InsertDisc(disc, sectors, mode)); }();
    CTrackwrightMainFrame& f = OpenFrame();
    f.RefreshAll();
    return f;
  }
};

TEST_F(RunWindowTest, StartFromTheMainBarRipsWithProgressAndTheEndReenablesTheCommands) {
  CTrackwrightMainFrame& f = Open(ModeCdToWav, {1500, 1800, 1200});
  CMainBar* bar = f.GetMainBar();
  ASSERT_TRUE(bar);
  // Each drive command is slowed down so that the run lasts long enough to be watched halfway. The
  // delay is taken away again once the tray icon has been seen to change.
  testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(15);
  guitest::SaveScreenshot(&f, "run_cd_to_wav_before");
  EXPECT_TRUE(Enabled(kCmdStartCdToWav));
  EXPECT_EQ(bar->HitTest(kStartButton), CMainBar::AreaStart);
  Click(kStartButton);
  ASSERT_TRUE(theApp.IsBusy());
  EXPECT_TRUE(f.IsProgressTimerActive());
  // Start and Stop swap while the run lasts, and the output folder is locked with them; the checks
  // after the run expect the reverse.
  EXPECT_FALSE(Enabled(kCmdStartCdToWav));
  EXPECT_FALSE(Enabled(kCmdOutputDirectory));
  EXPECT_TRUE(Enabled(kCmdStop));
  // Progress: the Main Bar's lines and the tray's icon follow the run.
  ASSERT_TRUE(guitest::WaitUntil([&] { return f.GetRunPercent() > 0; }, 120000));
  // Only the fixed beginnings are compared, as the track number and the time left depend on how
  // far the run has got.
  EXPECT_EQ(bar->GetProgressLine1().left(6), "Track ");
  EXPECT_TRUE(bar->GetProgressLine2().startsWith("Time left : "));
  guitest::SaveScreenshot(&f, "run_cd_to_wav_during");
  // In the tray the icon shows the percent; the end of the run brings the window back.
  f.MinimizeToTray();
  ASSERT_TRUE(tray.shown);
  // At least one icon change has to be seen while the delay still holds; at full speed the run
  // could end first and take the icon away.
  ASSERT_TRUE(guitest::WaitUntil([&] { return tray.changes > 0; }, 120000));
  testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(0);

  // Nothing in the test shows the window again. Once the busy flag is down, the end of the run
  // must already have removed the tray icon, stopped the timer and emptied the progress lines.
  ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.IsBusy(); }, 180000));
  EXPECT_FALSE(tray.shown);
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(f.IsProgressTimerActive());
  EXPECT_EQ(bar->GetProgressPercent(), 0);
  EXPECT_TRUE(bar->GetProgressLine1().isEmpty());
  EXPECT_TRUE(Enabled(kCmdOutputDirectory));
  EXPECT_FALSE(Enabled(kCmdStop));
  for (const CTrackItem* item : workertest::Items()) {
    EXPECT_TRUE(item->wav.present) << item->tags.title.GetText();
    EXPECT_TRUE(fs::exists(item->GetWavPath().GetText()));
  }
  EXPECT_EQ(f.windowTitle(), f.GetModeTitle(ModeCdToWav));
  guitest::SaveScreenshot(&f, "run_cd_to_wav_after");
}

TEST_F(RunWindowTest, StopEndsTheRunAtOnceWithTheItemStillChecked) {
  CTrackwrightMainFrame& f = Open(ModeCdToMp3, {3000, 3000});
  ASSERT_TRUE(f.GetMainBar());
  // The delay keeps the first track unfinished between the wait and the second click; a finished
  // track would no longer be a case of an interrupted one.
  testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(40);
  Click(kStartButton);
  ASSERT_TRUE(theApp.IsBusy());
  CTrackItem* first = GetFirstTrackItem();
  // Progress above zero shows that the worker is inside the track, so Stop interrupts real work
  // and not a run that has yet to begin.
  ASSERT_TRUE(guitest::WaitUntil([&] { return first->GetProgressPercent() > 0; }, 120000));
  // The same button is Stop now.
  EXPECT_EQ(CMainBar::CommandOf(CMainBar::AreaStart), kCmdStop);
  // No wait follows this click: the command must have ended the conversion thread and cleared the
  // busy flag by the time it returns.
  Click(kStartButton);
  EXPECT_FALSE(theApp.IsBusy());
  EXPECT_FALSE(IsConversionThreadRunning());
  EXPECT_FALSE(f.IsProgressTimerActive());
  EXPECT_TRUE(first->checked.load());
  EXPECT_TRUE(Enabled(kCmdStartCdToMp3));
  // No late end of the stopped run arrives.
  ASSERT_TRUE(guitest::HandlePostedEvents());
  EXPECT_FALSE(theApp.IsBusy());
}

TEST_F(RunWindowTest, StopLeavesNoTemporaryWavOfTheRunBehind) {
  // Ripped all first, then encoded; or each track ripped and encoded in turn.
  for (const bool extractAllFirst : {true, false}) {
    SCOPED_TRACE(extractAllFirst ? "extract all first" : "track by track");
    theSettings.SetDeleteTempWav(true);
    theSettings.SetExtractAllFirst(extractAllFirst);
    Open(ModeCdToMp3, {1500, 1500, 1500});
    testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(25);
    Click(kStartButton);
    ASSERT_TRUE(theApp.IsBusy());
    // These pointers are good for one pass only, as the list is cleared at the end of the loop
    // body and filled again by the next Open.
    const std::vector<CTrackItem*> items = workertest::Items();
    // Stopped while the second track is being worked on.
    ASSERT_TRUE(guitest::WaitUntil([&] { return items[1]->busy.load() && items[1]->GetProgressPercent() > 0; }, 180000));
    // What may lie on the disk differs by pass. With all tracks extracted first, the first track's
    // WAV can be complete and waiting for its encoding; track by track, it has been encoded
    // already. In both, the second track's own WAV can be half written.
    Click(kStartButton);
    ASSERT_FALSE(theApp.IsBusy());
    for (const auto& entry : fs::directory_iterator(out.Folder()))
      EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
    // The first item may have its MP3 by now and may then be unchecked, so the check mark is
    // demanded only of items without one.
    for (const CTrackItem* item : items) {
      EXPECT_FALSE(item->wav.present.load()) << item->tags.title.GetText();
      if (!item->mp3.present.load()) {
        EXPECT_TRUE(item->checked.load()) << item->tags.title.GetText();
      }
    }
    EXPECT_FALSE(items[1]->mp3.present.load());
    // The next pass needs a fresh start: full drive speed, no window over the items before they
    // are cleared, and an empty output folder, so that no MP3 of this pass is met as an existing
    // file.
    testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(0);
    frame.reset();
    workertest::StopWorkerAndClearList();
    for (const auto& entry : fs::directory_iterator(out.Folder())) fs::remove_all(entry.path());
  }
}

TEST_F(RunWindowTest, StartInACdModeWithoutADiscMarksTheTracksAndStaysIdle) {
  CTrackwrightMainFrame& f = Open(ModeCdToWav, {600, 600});
  // The disc goes after the list was filled, so the list still shows tracks that the drive can no
  // longer deliver. Start has to find that out by itself.
  disc->drive->SetMediumPresent(false);
  f.Commands().Execute(kCmdStartCdToWav);
  EXPECT_FALSE(theApp.IsBusy());
  for (const CTrackItem* item : workertest::Items()) EXPECT_FALSE(item->cd.present);
  EXPECT_EQ(theCdState.load(), CdStateNoDisc);
}

TEST_F(RunWindowTest, TheBackgroundLookupFillsTheAlbumAndAnAnswerForAnotherDiscIsDropped) {
  CTrackwrightMainFrame& f = Open(ModeCdToMp3, {18751, 21362, 20000});
  testsupport::FreedbTestServer server;
  ASSERT_NO_FATAL_FAILURE(ServeTheDiscsAlbum(server, "Night Drive"));

  ASSERT_TRUE(theApp.QueryDiscInfo(true));
  EXPECT_TRUE(f.IsLookupTimerActive());
  // The lookup runs in the background, so the first title is the sign that its answer has reached
  // the list. The timer must be stopped by then, without another wait.
  ASSERT_TRUE(guitest::WaitUntil([] { return GetFirstTrackItem()->tags.title == "First"; }, 60000));
  EXPECT_FALSE(f.IsLookupTimerActive());
  const std::vector<CTrackItem*> items = workertest::Items();
  EXPECT_EQ(items[1]->tags.title, "Second");
  EXPECT_EQ(items[2]->tags.title, "Third");
  EXPECT_EQ(items[0]->tags.artist, "Test Artist");
  EXPECT_EQ(items[0]->tags.album, "Night Drive");
  EXPECT_EQ(items[0]->tags.year, "1999");
  EXPECT_EQ(items[0]->tags.genre, 101);
  // The answer goes into the stored album defaults as well as into the items.
  EXPECT_EQ(theSettings.GetAlbumTags().album, "Night Drive");

  // The answer of a lookup started last, but for a disc that has gone since: dropped.
  items[0]->tags.title = "mine";
  ASSERT_TRUE(theApp.QueryDiscInfo(true));
  // Taken while this lookup is the latest one, so the answers made by hand below can carry the
  // current number or, less one, an outdated one.
  const unsigned lookup = theApp.GetLookupManager().GetLookupId();
  // The pointers in items are not used after this; the checks below fetch the first item anew.
  ClearTrackList();
  ASSERT_NO_FATAL_FAILURE(workertest::InsertDisc(this->disc, {900, 900}, ModeCdToMp3));
  // Both waits are needed: first the lookup has to end, then its posted answer has to be handled.
  // Otherwise the title could be unchanged merely because the answer had not arrived.
  ASSERT_TRUE(guitest::WaitUntil([] { return CFreedbManager::GetRunningLookupCount() == 0; }, 60000));
  ASSERT_TRUE(guitest::HandlePostedEvents());
  EXPECT_EQ(GetFirstTrackItem()->tags.title, "Track 1");
  auto late = std::make_unique<CAlbumInfo>();
  late->GetTrack(0).SetTitle("Late");
  // The number is the current one, so only the change of disc can cause this answer to be dropped.
  theApp.OnLookupAnswer(lookup, std::move(late));
  EXPECT_EQ(GetFirstTrackItem()->tags.title, "Track 1");
  // An answer to an older lookup: dropped whatever it says.
  late = std::make_unique<CAlbumInfo>();
  late->GetTrack(0).SetTitle("Older");
  theApp.OnLookupAnswer(lookup - 1, std::move(late));
  EXPECT_EQ(GetFirstTrackItem()->tags.title, "Track 1");
  server.Stop();
}

TEST_F(RunWindowTest, TheViewCommandsShowAndHideTheBarsAndRememberIt) {
  CTrackwrightMainFrame& f = Open(ModeCdToMp3, {600});
  ASSERT_TRUE(f.GetInfoBar());
  // The state is optional, so a command that reports no check state at all fails here too.
  EXPECT_EQ(f.Commands().Query(kCmdMainBar).checked, std::optional<bool>(true));
  f.Commands().Execute(kCmdMainBar);
  EXPECT_FALSE(f.GetMainBar());
  // The default passed is the opposite of the value expected, here and in the later reads, so a
  // missing entry cannot pass for a stored one.
  EXPECT_EQ(Profile::GetInt("Settings", "MainBar", 1), 0);
  EXPECT_EQ(f.Commands().Query(kCmdMainBar).checked, std::optional<bool>(false));
  f.Commands().Execute(kCmdInfoBar);
  EXPECT_FALSE(f.GetInfoBar());
  EXPECT_EQ(Profile::GetInt("Settings", "InfoBar", 1), 0);
  f.Commands().Execute(kCmdMainBar);
  f.Commands().Execute(kCmdInfoBar);
  // A hidden bar is null in the frame, so the bars are fetched again here and no pointer is kept
  // across the commands.
  ASSERT_TRUE(f.GetMainBar() && f.GetInfoBar());
  EXPECT_EQ(Profile::GetInt("Settings", "MainBar", 0), 1);
  EXPECT_EQ(Profile::GetInt("Settings", "InfoBar", 0), 1);
  QApplication::processEvents();
  EXPECT_TRUE(f.GetMainBar()->isVisible());
  guitest::SaveScreenshot(&f, "run_bars_cd_mode");
}

TEST_F(RunWindowTest, BarAreasLightUpWithTheirHints) {
  CTrackwrightMainFrame& f = Open(ModeCdToMp3, {600});
  CMainBar* main = f.GetMainBar();
  CInfoBar* info = f.GetInfoBar();
  const int w = main->width();
  struct Case {
    QPoint point;
    int area;
  };
  // The value -1 means no area: x = 60 falls between Refresh and Output, and y = 2 lies above the
  // buttons. Settings, Help and Exit are measured from the right edge, so their points follow the
  // width of the bar.
  for (const Case& c : {Case{{20, 20}, CMainBar::AreaRefresh}, Case{{60, 20}, -1}, Case{{80, 20}, CMainBar::AreaOutput},
                        Case{{140, 30}, CMainBar::AreaFreedb}, Case{{190, 10}, CMainBar::AreaStart},
                        Case{{w - 150, 20}, CMainBar::AreaSettings}, Case{{w - 100, 20}, CMainBar::AreaHelp},
                        Case{{w - 40, 20}, CMainBar::AreaExit}, Case{{20, 2}, -1}})
    EXPECT_EQ(main->HitTest(c.point), c.area) << c.point.x() << "," << c.point.y();
  QTest::mouseMove(main, {80, 20});
  EXPECT_EQ(main->GetHotItem(), CMainBar::AreaOutput);
  EXPECT_EQ(f.GetStatusBar()->GetMessageText(), CTrackwrightMainFrame::GetMessageString(kCmdOutputDirectory));
  guitest::SaveScreenshot(main, "mainbar_hot_output");

  // Source and destination lie one above the other at the left, at y = 10 and y = 30; the mode is
  // found from the right edge.
  EXPECT_EQ(info->HitTest({30, 10}), CInfoBar::AreaSource);
  EXPECT_EQ(info->HitTest({30, 30}), CInfoBar::AreaDestination);
  EXPECT_EQ(info->HitTest({info->width() - 40, 20}), CInfoBar::AreaMode);
  QTest::mouseMove(info, {30, 10});
  EXPECT_EQ(f.GetStatusBar()->GetMessageText(), "Select the input CD-ROM drive");
  EXPECT_EQ(CInfoBar::DestinationText().toStdString(), theSettings.GetOutputFolder().ToStdString());
  guitest::SaveScreenshot(info, "infobar_hot_source");

  // File mode: the first button is Open.
  theSettings.SetMode(ModeWavToMp3);
  // The same point was Refresh in the CD mode above, so the area depends on the current mode as
  // well as on the position.
  EXPECT_EQ(main->HitTest({20, 20}), CMainBar::AreaOpen);
}

}  // namespace
