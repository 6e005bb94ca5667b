// The whole window as a user drives it: Refresh CD with the automatic lookup from the test
// freedb server, Start, the progress, Stop and the end of a run; a folder of WAV files to OGG;
// a CD to WAV.
#include "tests/audio/DiscTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QTest>
#include <filesystem>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/bars/MainBar.h"
#include "app/tracklist/TrackListCtrl.h"
#include "app/tracklist/TrackListPanel.h"
#include "audio/ConversionWorker.h"
#include "controls/TrayIcon.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/GuiTest.h"
#include "tests/support/VirtualCdFaults.h"

namespace fs = std::filesystem;

namespace {

class FakeTray : public TrayShell {
public:
  bool IsAvailable() const override { return true; }
  bool Add(const TrayIconData&) override { return shown = true; }
  bool Modify(const TrayIconData&, unsigned) override { return ++changes, true; }
  bool Delete(const TrayIconData&) override { return !(shown = false); }
  bool shown = false;
  int changes = 0;
};

// The Main Bar's buttons: column 0 (Refresh or Open) and column 3 (Start/Stop).
const QPoint kFirstButton{36, 25};
const QPoint kStartButton{204, 25};

// Frames of a sound file read back with libsndfile; -1 when it cannot be read.
long long FramesOf(const std::string& path, int* format = nullptr) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return -1;
  std::vector<short> buffer(4096 * static_cast<size_t>(info.channels));
  long long frames = 0;
  for (sf_count_t n; (n = sf_readf_short(file, buffer.data(), 4096)) > 0;) frames += n;
  sf_close(file);
  if (format) *format = info.format & SF_FORMAT_TYPEMASK;
  return frames;
}

void WriteWav(const std::string& path, double seconds) {
  const auto frames = static_cast<size_t>(seconds * 44100);
  const std::vector<int16_t> pcm = audiofiles::Tone(frames, 44100, 2);
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(file);
  sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(frames));
  sf_close(file);
}

class EndToEndTest : public ::testing::Test, public guitest::WithApp {
protected:
  void SetUp() override {
    previousTray = SetTrayShell(&tray);
    SetApplicationServices(&theApp);
    // Until a test starts the freedb server, lookups fail at once on a closed port.
    testsupport::WriteFile(env.CdPlayerIni(), "[CDDB]\r\nRemoteServer=127.0.0.1\r\nRemotePort=9\r\n");
    SetMp3EncoderLibraryFolder(TW_PROGRAM_DIR);
    theSettings.SetOutputDir(out.Folder().c_str());
    theSettings.SetExistingFilePolicy(1);
  }
  void TearDown() override {
    if (theApp.IsBusy()) theApp.StopConversion();
    frame.reset();
    workertest::StopWorkerAndClearList();
    ReleaseCdDrive();
    disc.reset();
    SetMp3EncoderLibraryFolder("");
    SetApplicationServices(nullptr);
    SetTrayShell(previousTray);
    theSettings.Load();
  }
  // The program's drive object over a virtual disc with the tracks (in sectors).
  void InsertDisc(const std::vector<uint32_t>& sectors, int mode) {
    ASSERT_NO_FATAL_FAILURE(workertest::InsertDisc(disc, sectors, mode));
    ClearTrackList();
  }
  CTrackwrightMainFrame& Open() {
    frame = std::make_unique<CTrackwrightMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->RebuildMainMenu(true);
    frame->RebuildMainMenu(false);
    frame->resize(900, 620);
    frame->show();
    QApplication::processEvents();
    return *frame;
  }
  void Click(QPoint where) {
    QWidget* bar = frame->GetMainBar();
    QTest::mouseMove(bar, where);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, where);
  }
  CTrackListCtrl* List() const { return frame->GetView()->GetTrackListPanel()->GetList(); }
  QString Cell(int row, int key) const {
    const int column = List()->FindColumn(key);
    return column < 0 ? QString() : QString::fromUtf8(List()->GetItemText(row, column).GetText());
  }
  bool Enabled(unsigned id) { return frame->Commands().Query(id).enabled; }

  testsupport::ScopedProfile profile;
  testsupport::FreedbEnvironment env;
  testsupport::TempDir out;
  FakeTray tray;
  TrayShell* previousTray = nullptr;
  std::unique_ptr<cdtest::VirtualDisc> disc;
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

TEST_F(EndToEndTest, RefreshLooksTheDiscUpThenStartStopAndTheFinishedRunToMp3) {
  ASSERT_NO_FATAL_FAILURE(InsertDisc({2400, 2700, 2100}, ModeCdToMp3));
  // The server knows the disc under the id of its table of contents.
  workertest::FillTrackListFromDisc(GetCdDrive());
  CAlbumInfo record;
  ASSERT_TRUE(theApp.BuildDiscRecord(record));
  ClearTrackList();
  const std::string id = record.GetDiscId();
  std::string entry = "# xmcd\n#\n# Track frame offsets:\n";
  for (int i = 0; i < record.GetTrackCount(); ++i)
    entry += "#\t" + std::to_string(record.TrackAt(i).GetStartFrame()) + "\n";
  entry += "#\n# Disc length: " + std::to_string(record.GetDiscLength()) +
           " seconds\n#\nDISCID=" + id +
           "\nDTITLE=Test Artist / Night Drive\nDYEAR=1999\nDGENRE=Rock\nTTITLE0=First\n"
           "TTITLE1=Second\nTTITLE2=Third\nEXTD=\nEXTT0=\nEXTT1=\nEXTT2=\nPLAYORDER=\n";
  testsupport::FreedbTestServer server;
  server.AddEntry("rock", id, entry);
  ASSERT_TRUE(server.Start());
  env.SaveOptions(server, false);
  // Each lookup asks the server alone (CDPLAYER.INI keeps no category, so no genre).
  const uint8_t serverOnly[12] = {2, 0, 1, 0};
  Profile::WriteBinary("FreeDB", "RetrievingOrder", serverOnly, sizeof serverOnly);

  CTrackwrightMainFrame& f = Open();
  ASSERT_TRUE(guitest::WaitUntil([] { return CFreedbManager::GetRunningLookupCount() == 0; }, 60000));
  QApplication::processEvents();
  // Refresh CD from the Main Bar: the list is read again and looked up.
  Click(kFirstButton);
  ASSERT_TRUE(guitest::WaitUntil([&] { return Cell(0, CTrackListCtrl::KeyTitle) == "First"; }, 60000));
  EXPECT_FALSE(f.IsLookupTimerActive());
  EXPECT_EQ(Cell(1, CTrackListCtrl::KeyTitle), "Second");
  EXPECT_EQ(Cell(2, CTrackListCtrl::KeyTitle), "Third");
  const CAlbumTagDefaults tags = theSettings.GetAlbumTags();
  EXPECT_EQ(tags.artist, "Test Artist");
  EXPECT_EQ(tags.album, "Night Drive");
  EXPECT_EQ(tags.year, "1999");
  EXPECT_EQ(tags.genre, 101);
  EXPECT_EQ(GetFirstTrackItem()->tags.artist, "Test Artist");
  guitest::SaveScreenshot(&f, "endtoend_cd_to_mp3_before");

  // Start, progress, Stop.
  testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(30);
  Click(kStartButton);
  ASSERT_TRUE(theApp.IsBusy());
  CTrackItem* first = GetFirstTrackItem();
  ASSERT_TRUE(guitest::WaitUntil([&] { return first->GetProgressPercent() > 0 && f.GetRunPercent() > 0; }, 120000));
  ASSERT_TRUE(guitest::WaitUntil([&] { return Cell(0, CTrackListCtrl::KeyStatus).contains('%'); }, 60000));
  EXPECT_TRUE(f.GetMainBar()->GetProgressLine1().startsWith("Track 1 of 3"));
  EXPECT_EQ(f.windowTitle(), f.GetModeTitle(ModeCdToMp3));
  guitest::SaveScreenshot(&f, "endtoend_cd_to_mp3_during");
  Click(kStartButton);
  EXPECT_FALSE(theApp.IsBusy());
  EXPECT_FALSE(IsConversionThreadRunning());
  EXPECT_TRUE(first->checked.load());
  EXPECT_TRUE(List()->GetCheck(0));
  EXPECT_TRUE(Enabled(32301));
  EXPECT_TRUE(Enabled(32000));

  // Started again, the run goes to its end and the commands come back.
  testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(0);
  Click(kStartButton);
  ASSERT_TRUE(theApp.IsBusy());
  ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.IsBusy(); }, 300000));
  EXPECT_TRUE(Enabled(32000));
  EXPECT_TRUE(Enabled(32013));
  EXPECT_TRUE(Enabled(32043));
  EXPECT_FALSE(Enabled(32003));
  for (const CTrackItem* item : workertest::Items()) {
    const std::string path = item->GetMp3Path().GetText();
    // Named after the titles the lookup found.
    EXPECT_TRUE(path.find("First") != std::string::npos || path.find("Second") != std::string::npos ||
                path.find("Third") != std::string::npos)
        << path;
    EXPECT_GT(FramesOf(path), 0) << path;
  }
  guitest::SaveScreenshot(&f, "endtoend_cd_to_mp3_after");
  server.Stop();
}

TEST_F(EndToEndTest, AFolderOfWavFilesBecomesOggFiles) {
  testsupport::TempDir in;
  for (const char* name : {"a.wav", "b.wav"}) ASSERT_NO_FATAL_FAILURE(WriteWav(in.File(name), 1.5));
  theSettings.SetMode(ModeWavToOgg);
  theSettings.SetInputDir(in.Folder().c_str());
  CTrackwrightMainFrame& f = Open();
  ASSERT_TRUE(guitest::WaitUntil([&] { return List()->GetItemCount() == 2; }));
  guitest::SaveScreenshot(&f, "endtoend_wav_to_ogg_before");
  // The first button is Open in a file mode.
  EXPECT_EQ(f.GetMainBar()->HitTest(kFirstButton), CMainBar::AreaOpen);
  Click(kStartButton);
  ASSERT_TRUE(theApp.IsBusy());
  guitest::SaveScreenshot(&f, "endtoend_wav_to_ogg_during");
  ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.IsBusy(); }, 300000));
  for (const CTrackItem* item : workertest::Items()) {
    int format = 0;
    EXPECT_NEAR(static_cast<double>(FramesOf(item->GetOggPath().GetText(), &format)), 1.5 * 44100, 2000)
        << item->GetOggPath().GetText();
    EXPECT_EQ(format, SF_FORMAT_OGG);
  }
  EXPECT_FALSE(Enabled(32304));  // nothing left to convert
  EXPECT_TRUE(Enabled(32069));
  guitest::SaveScreenshot(&f, "endtoend_wav_to_ogg_after");
}

TEST_F(EndToEndTest, ACdBecomesWavFiles) {
  ASSERT_NO_FATAL_FAILURE(InsertDisc({900, 1200}, ModeCdToWav));
  CTrackwrightMainFrame& f = Open();
  Click(kFirstButton);
  ASSERT_TRUE(guitest::WaitUntil([&] { return List()->GetItemCount() == 2; }));
  ASSERT_TRUE(guitest::WaitUntil([] { return CFreedbManager::GetRunningLookupCount() == 0; }, 60000));
  QApplication::processEvents();
  Click(kStartButton);
  ASSERT_TRUE(theApp.IsBusy());
  ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.IsBusy(); }, 300000));
  const std::vector<CTrackItem*> items = workertest::Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(FramesOf(items[0]->GetWavPath().GetText()), 900 * 588);
  EXPECT_EQ(FramesOf(items[1]->GetWavPath().GetText()), 1200 * 588);
  const std::vector<uint8_t> expected = disc->image.ExpectedBytes(disc->image.TrackStart(1), disc->image.TrackEnd(1));
  EXPECT_TRUE(testsupport::ReadFile(items[0]->GetWavPath().GetText()).substr(44) ==
              std::string(expected.begin(), expected.end()));
  guitest::SaveScreenshot(&f, "endtoend_cd_to_wav_after");
}

}  // namespace
