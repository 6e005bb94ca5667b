// The whole window as a user drives it: Refresh CD with the automatic lookup from the test
// freedb server, Start, the progress, Stop and the end of a run; a folder of WAV files to OGG;
// a CD to WAV.
#include "resources/CommandIds.h"
#include "tests/app/run/RunWindowFixture.h"

#include <sndfile.h>

#include <QLineEdit>

#include <algorithm>
#include <filesystem>

#include "app/StatusBar.h"
#include "app/View.h"
#include "app/tabs/FileFormatPage.h"
#include "app/tabs/Id3TagPage.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "app/templates/MaskCombo.h"
#include "app/tracklist/TrackListCtrl.h"
#include "app/tracklist/TrackListPanel.h"
#include "audio/ConversionWorker.h"
#include "core/TrackItem.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "tests/app/tracklist/WavFolder.h"
#include "tests/support/VirtualCdFaults.h"

namespace fs = std::filesystem;
using namespace runtest;

namespace {

// Frames of a sound file read back with libsndfile; -1 when it cannot be read.
long long FramesOf(const std::string& path, int* format = nullptr) {
  // The format is left untouched when the file cannot be opened, so a caller should preset it.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return -1;
  // A frame holds one sample for each channel, so 4096 frames need 4096 times the channel count.
  std::vector<short> buffer(4096 * static_cast<size_t>(info.channels));
  long long frames = 0;
  // Counts the frames that really decode instead of taking the number from the header, so a
  // damaged or cut file shows up as too short.
  for (sf_count_t n; (n = sf_readf_short(file, buffer.data(), 4096)) > 0;) frames += n;
  sf_close(file);
  // The mask drops the encoding and keeps the container, so an Ogg Vorbis file compares equal to
  // SF_FORMAT_OGG.
  if (format) *format = info.format & SF_FORMAT_TYPEMASK;
  return frames;
}

class EndToEndTest : public RunWindowFixture {
protected:
  CTrackwrightMainFrame& Open() { return OpenFrame(); }
  // Needs the window, so Open must come first.
  CTrackListCtrl* List() const { return frame->GetView()->GetTrackListPanel()->GetList(); }
  QString Cell(int row, int key) const {
    const int column = List()->FindColumn(key);
    // A column that is not in the list gives an empty text, so a comparison fails instead of
    // reading column -1.
    return column < 0 ? QString() : QString::fromUtf8(List()->GetItemText(row, column).GetText());
  }
};

TEST_F(EndToEndTest, RefreshLooksTheDiscUpThenStartStopAndTheFinishedRunToMp3) {
  ASSERT_NO_FATAL_FAILURE(InsertDisc({2400, 2700, 2100}, ModeCdToMp3));
  // The server knows the disc under the id of its table of contents.
  workertest::FillTrackListFromDisc(GetCdDrive());
  // The record is built from a list filled for this purpose only. Clearing it afterwards makes
  // sure that the titles seen later were read and looked up by the window.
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
  // No lookup may be under way when Refresh CD is clicked, or its answer could pass for the one
  // the click asked for.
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
  // The same number that FreedbCategoryToGenre gives for "rock".
  EXPECT_EQ(tags.genre, 101);
  EXPECT_EQ(GetFirstTrackItem()->tags.artist, "Test Artist");
  guitest::SaveScreenshot(&f, "endtoend_cd_to_mp3_before");

  // Start, progress, Stop.
  testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(30);
  // The slowed drive keeps the run going long enough to see progress and to stop it halfway.
  Click(kStartButton);
  ASSERT_TRUE(theApp.IsBusy());
  CTrackItem* first = GetFirstTrackItem();
  // The item's own progress and the window's total are separate values, and both must have moved.
  ASSERT_TRUE(guitest::WaitUntil([&] { return first->GetProgressPercent() > 0 && f.GetRunPercent() > 0; }, 120000));
  // The cell may lag behind the item's counter, so its percent sign is awaited on its own.
  ASSERT_TRUE(guitest::WaitUntil([&] { return Cell(0, CTrackListCtrl::KeyStatus).contains('%'); }, 60000));
  EXPECT_TRUE(f.GetMainBar()->GetProgressLine1().startsWith("Track 1 of 3"));
  EXPECT_EQ(f.windowTitle(), f.GetModeTitle(ModeCdToMp3));
  guitest::SaveScreenshot(&f, "endtoend_cd_to_mp3_during");
  // The button that started the run now stops it. The checks after it do not wait, so the worker
  // must have ended by the time the click returns.
  Click(kStartButton);
  EXPECT_FALSE(theApp.IsBusy());
  EXPECT_FALSE(IsConversionThreadRunning());
  // The interrupted track stays checked, in the item and in the list, so the next Start takes it
  // up again.
  EXPECT_TRUE(first->checked.load());
  EXPECT_TRUE(List()->GetCheck(0));
  EXPECT_TRUE(Enabled(kCmdStartCdToMp3));
  EXPECT_TRUE(Enabled(kCmdRefreshCd));

  // Started again, the run goes to its end and the commands come back.
  testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(0);
  Click(kStartButton);
  ASSERT_TRUE(theApp.IsBusy());
  // This time the run must end by itself, without a click.
  ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.IsBusy(); }, 300000));
  EXPECT_TRUE(Enabled(kCmdRefreshCd));
  EXPECT_TRUE(Enabled(kCmdFreedbInfo));
  EXPECT_TRUE(Enabled(kCmdOutputDirectory));
  EXPECT_FALSE(Enabled(kCmdStop));
  for (const CTrackItem* item : workertest::Items()) {
    const std::string path = item->GetMp3Path().GetText();
    // Named after the titles the lookup found.
    EXPECT_TRUE(path.find("First") != std::string::npos || path.find("Second") != std::string::npos ||
                path.find("Third") != std::string::npos)
        << path;
    // More than 0 rules out both a file that cannot be read (-1) and one without sound (0).
    EXPECT_GT(FramesOf(path), 0) << path;
  }
  guitest::SaveScreenshot(&f, "endtoend_cd_to_mp3_after");
  server.Stop();
}

TEST_F(EndToEndTest, TheLookupEndsAtItsTimeOutWhenTheServerNeverAnswers) {
  ASSERT_NO_FATAL_FAILURE(InsertDisc({900, 1200}, ModeCdToMp3));
  // The server takes the connection and never says a word.
  testsupport::FreedbTestServer server;
  ASSERT_TRUE(server.Start("rule cddbp greeting\nsilence\n"));
  // The last argument is the time out, here 10 seconds.
  env.SaveOptions(server, false, 10);
  const uint8_t serverOnly[12] = {2, 0, 1, 0};
  Profile::WriteBinary("FreeDB", "RetrievingOrder", serverOnly, sizeof serverOnly);

  CTrackwrightMainFrame& f = Open();
  // A lookup begun by opening the window meets the same silence, so it gets time to run out before
  // the click.
  ASSERT_TRUE(guitest::WaitUntil([] { return CFreedbManager::GetRunningLookupCount() == 0; }, 120000));
  ASSERT_TRUE(guitest::WaitUntil([&] { return !f.IsLookupTimerActive(); }, 5000));
  Click(kFirstButton);
  ASSERT_TRUE(guitest::WaitUntil([&] { return List()->GetItemCount() == 2; }));
  // Taken while the lookup is still waiting, to compare with the title after the time out.
  const QString title = Cell(0, CTrackListCtrl::KeyTitle);
  EXPECT_TRUE(f.IsLookupTimerActive());
  ASSERT_TRUE(guitest::WaitUntil([&] { return f.GetStatusBar()->GetMessageText().startsWith("Searching"); }, 5000));
  // Ten seconds of silence end it; the deadline only guards against a lookup that never ends.
  ASSERT_TRUE(guitest::WaitUntil([&] { return !f.IsLookupTimerActive(); }, 120000));
  // The timer and the lookup must both be over; a lookup still counted here would have outlived
  // its time out.
  EXPECT_EQ(CFreedbManager::GetRunningLookupCount(), 0);
  const QString message = f.GetStatusBar()->GetMessageText();
  EXPECT_FALSE(message.startsWith("Searching")) << message.toStdString();
  EXPECT_TRUE(message.contains("Waiting for welcome timeout")) << message.toStdString();
  // No album came: the list keeps its titles.
  EXPECT_EQ(Cell(0, CTrackListCtrl::KeyTitle), title);
  guitest::SaveScreenshot(&f, "endtoend_lookup_timed_out");
  // A second of ticks changes nothing any more.
  QTest::qWait(1200);
  EXPECT_EQ(f.GetStatusBar()->GetMessageText(), message);
}

TEST_F(EndToEndTest, AFolderOfWavFilesBecomesOggFiles) {
  testsupport::TempDir in;
  // 66150 frames at 44100 a second are 1.5 seconds of stereo.
  for (const char* name : {"a.wav", "b.wav"}) ASSERT_TRUE(testsupport::WriteSmallWav(in.File(name), 44100, 2, 66150));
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
    // The encoder may add or drop a little at the ends: 64150 to 68150 frames pass, about 45 ms
    // either way.
    EXPECT_NEAR(static_cast<double>(FramesOf(item->GetOggPath().GetText(), &format)), 1.5 * 44100, 2000)
        << item->GetOggPath().GetText();
    EXPECT_EQ(format, SF_FORMAT_OGG);
  }
  EXPECT_FALSE(Enabled(kCmdStartWavToOgg));  // nothing left to convert
  EXPECT_TRUE(Enabled(kCmdOpenDirectory));
  guitest::SaveScreenshot(&f, "endtoend_wav_to_ogg_after");
}

// The lines under the File-name tab's templates say which files the run writes.
TEST_F(EndToEndTest, TheFileNamePreviewsAreTheNamesTheRunWrites) {
  testsupport::TempDir in;
  ASSERT_TRUE(testsupport::WriteSmallWav(in.File("a.wav"), 44100, 2, 22050));
  theSettings.SetMode(ModeWavToOgg);
  theSettings.SetInputDir(in.Folder().c_str());
  CPlaylistOptions playlist = theSettings.GetPlaylistOptions();
  // Playlists are switched on, so the run writes a list besides the sound file and both previews
  // can be checked.
  playlist.disabled = 0;
  playlist.type = 2;
  // The options were changed in a local object and take effect only when set back.
  theSettings.SetPlaylistOptions(playlist);
  CTrackwrightMainFrame& f = Open();
  ASSERT_TRUE(guitest::WaitUntil([&] { return List()->GetItemCount() == 1; }));
  CSettingsTabCtrl* tabs = f.GetView()->GetTabCtrl();
  // Clicks the tab itself, as a user would, and lets the page come up before anything is typed
  // into it.
  auto clickTab = [&](int tab) {
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tab).center());
    QApplication::processEvents();
  };
  // The album's title and year, typed on the ID3 tab.
  clickTab(1);
  // The cast relies on the page order: 1 is the ID3 tab and 2 the File-name tab.
  auto* id3 = static_cast<CTABID3Tag*>(tabs->GetPage(1));
  QTest::keyClicks(id3->GetEdit(kIdcId3TagAlbum), "Synthetic Skies");
  QTest::keyClicks(id3->GetEdit(kIdcId3TagYear), "2021");
  // The templates, typed on the File-name tab.
  clickTab(2);
  auto* names = static_cast<CTABFileFormat*>(tabs->GetPage(2));
  auto type = [](CMaskCombo* combo, const char* mask) {
    QLineEdit* edit = combo->GetComboBox()->lineEdit();
    edit->setFocus();
    // Selecting everything first makes the typed mask replace the old one instead of being added
    // to it.
    edit->selectAll();
    QTest::keyClicks(edit, mask);
  };
  // The doubled backslash is a single one in the mask. It separates folders, and appears as "/" in
  // the preview and on disk.
  type(names->GetFileMaskCombo(), "<album>\\<number> <title>");
  type(names->GetPlaylistMaskCombo(), "<year> - <album>");
  // The typed text may reach the settings with a delay. The playlist mask is typed last, so it is
  // the one to wait for before the run starts.
  ASSERT_TRUE(guitest::WaitUntil([] { return theSettings.GetPlaylistOptions().nameTemplate == CStr("<year> - <album>"); }));
  QApplication::processEvents();
  // Both previews are read before the run, so they are predictions and not a report of what was
  // written.
  const std::string file = names->GetFileMaskCombo()->GetExample()->GetText().toStdString();
  const std::string list = names->GetPlaylistMaskCombo()->GetExample()->GetText().toStdString();
  EXPECT_EQ(list, "2021 - Synthetic Skies.m3u");
  // rfind from position 0 can only match at the start, so this tests the folder in front of the
  // name.
  EXPECT_EQ(file.rfind("Synthetic Skies/", 0), 0u) << file;

  Click(kStartButton);
  ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.IsBusy(); }, 300000));
  std::vector<std::string> written;
  // The search goes into subfolders because the album in the mask makes one. Paths are taken
  // relative to the output folder, to match the previews.
  for (const auto& entry : fs::recursive_directory_iterator(out.Folder()))
    if (entry.is_regular_file()) written.push_back(fs::relative(entry.path(), out.Folder()).string());
  // The sound file's preview includes its folder but the playlist's is a bare name. The list is
  // written beside the tracks, so the folder is put in front here.
  std::vector<std::string> previewed{"Synthetic Skies/" + list, file};
  // Directory entries come in no fixed order, so both lists are sorted before they are compared.
  std::sort(written.begin(), written.end());
  std::sort(previewed.begin(), previewed.end());
  // Equality also fails on an extra file, such as a leftover of the conversion.
  EXPECT_EQ(written, previewed);
}

TEST_F(EndToEndTest, ACdBecomesWavFiles) {
  ASSERT_NO_FATAL_FAILURE(InsertDisc({900, 1200}, ModeCdToWav));
  CTrackwrightMainFrame& f = Open();
  Click(kFirstButton);
  ASSERT_TRUE(guitest::WaitUntil([&] { return List()->GetItemCount() == 2; }));
  // A lookup still running could change titles, so it is over before the run starts.
  ASSERT_TRUE(guitest::WaitUntil([] { return CFreedbManager::GetRunningLookupCount() == 0; }, 60000));
  QApplication::processEvents();
  Click(kStartButton);
  ASSERT_TRUE(theApp.IsBusy());
  ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.IsBusy(); }, 300000));
  const std::vector<CTrackItem*> items = workertest::Items();
  ASSERT_EQ(items.size(), 2u);
  // A CD sector holds 2352 bytes, which is 588 stereo frames of 16 bits. 900 sectors therefore
  // give 529200 frames, or 12 seconds, with nothing lost or added.
  EXPECT_EQ(FramesOf(items[0]->GetWavPath().GetText()), 900 * 588);
  EXPECT_EQ(FramesOf(items[1]->GetWavPath().GetText()), 1200 * 588);
  // The disc image counts tracks from 1, so its track 1 belongs to items[0].
  const std::vector<uint8_t> expected = disc->image.ExpectedBytes(disc->image.TrackStart(1), disc->image.TrackEnd(1));
  // The first 44 bytes are the WAV header; after them the file must match the disc byte for byte.
  // Comparing inside EXPECT_TRUE keeps a failure from printing about 2 MB of samples.
  EXPECT_TRUE(testsupport::ReadFile(items[0]->GetWavPath().GetText()).substr(44) ==
              std::string(expected.begin(), expected.end()));
  guitest::SaveScreenshot(&f, "endtoend_cd_to_wav_after");
}

}  // namespace
