// The conversion worker in the CD modes, on a virtual drive whose table of contents fills the
// Track List: CD to WAV (every WAV format), CD to MP3 with and without "ExtractAllBeforeEncode"
// and "DAETemp", stop in the middle of a rip, the WAV and MP3 checked apart by the
// existing-file policy, and failed rips.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/ConversionWorker.h"
#include "audio/ExistingFiles.h"
#include "audio/Mp3Encoder.h"
#include "audio/Ripping.h"
#include "cdrom/CdDrive.h"
#include "cdrom/CdDriveNative.h"
#include "core/AppSettings.h"
#include "core/Playlists.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "core/WavHeader.h"
#include "platform/Profile.h"
#include "tests/audio/DiscTestSupport.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/audio/WorkerTestSupport.h"
#include "tests/cdrom/CdTestSupport.h"
#include "tests/support/CdImage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualCdFaults.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CdImage;
using testsupport::ReadFile;
using testsupport::ScriptedMessageBox;
using testsupport::TempDir;
using testsupport::WriteFile;
using namespace workertest;

// Last modification of a file, to tell which of two files was finished first.
std::chrono::nanoseconds ModifiedAt(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The nanoseconds count here: files of one run can be finished within the same second, and whole
  // seconds would then make them look equally old.
  return std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
}

// Fixture for rips from a virtual disc into a private output folder. A test calls InsertDisc,
// which also fills the Track List, adjusts the items or the disc's faults, and then runs the
// worker. Tracks are numbered from 1 while the item vector starts at 0, hence the many items[t -
// 1].
class RipTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    cdtest::UsePrivateKernelObjects();
    // The stored section is emptied before Load, so the settings do not depend on what an earlier
    // test saved. The explicit choices below come after Load, so that loading cannot replace them.
    Profile::DeleteSection("Settings");
    theSettings.Load();
    theSettings.SetWavFormatIndex(3);  // 44100 Hz stereo: the CD's own samples
    UseWorkerTestSettings(out.Folder(), true);
  }
  // The order matters: the worker is stopped before the drive it reads from is released, and the
  // virtual disc goes only when neither can still use it.
  void TearDown() override {
    StopWorkerAndClearList();
    ReleaseCdDrive();
    disc.reset();
    RestoreSettingsAfterWorkerTest();
  }

  // Takes the length of each track in CD sectors, 75 to a second, so 150 is a two-second track.
  // The call is qualified because plain InsertDisc would find this member instead of the helper in
  // the namespace.
  void InsertDisc(const std::vector<uint32_t>& sectors, int mode) {
    workertest::InsertDisc(disc, sectors, mode);
  }

  // The samples a correct rip of the track must deliver, 2352 bytes for each sector, taken
  // straight from the disc image and not through the drive. The track number counts from 1, and a
  // disc must have been inserted.
  std::vector<uint8_t> Expected(int track) const {
    return disc->image.ExpectedBytes(disc->image.TrackStart(track), disc->image.TrackEnd(track));
  }

  TempDir out;
  FakeApplication app;
  // Null until InsertDisc; TearDown resets it before the other members are destroyed.
  std::unique_ptr<cdtest::VirtualDisc> disc;
};

// ---- CD to WAV ----

TEST_F(RipTest, CdToWavRipsEveryCheckedTrackInTheChosenFormat) {
  // A WAV format setting together with the channel layout and sample rate its files must show.
  struct Format {
    int index;
    bool mono;
    int rate;
  };
  for (const Format f : {Format{3, false, 44100}, Format{2, true, 44100}, Format{1, false, 22050}}) {
    SCOPED_TRACE(f.index);
    // Each format starts with an empty list and an empty folder. WAVs left by the previous round
    // would otherwise meet the existing-file handling, and the rip in the new format might not
    // take place.
    ClearTrackList();
    fs::remove_all(out.Path());
    fs::create_directories(out.Path());
    theSettings.SetWavFormatIndex(f.index);
    // A fatal assertion inside a helper only leaves that helper; this macro also ends the test, so
    // nothing below works on a disc that failed to load.
    ASSERT_NO_FATAL_FAILURE(InsertDisc({150, 225, 190}, ModeCdToWav));
    std::vector<CTrackItem*> items = Items();
    // The middle track is left out, so the run has to step over it and still reach track 3.
    items[1]->checked = false;
    ScriptedMessageBox boxes;
    // The counter goes on counting through the three rounds, so each round compares with its value
    // before the run.
    const int finishedBefore = app.finished.load();

    // Reads slow enough that the progress in the middle of a track is seen on a loaded machine.
    if (f.index == 3) testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(20);
    int highestMidPercent = 0;
    // The callback samples the items while the conversion is going on, since the middle of a track
    // cannot be seen any more once the run has ended.
    ASSERT_TRUE(RunConversion([&] {
      for (CTrackItem* item : items) {
        const int p = item->percent;
        // Both ends are excluded: 0 may be a track that has not begun and 100 one that is done, so
        // only a value between them proves that progress is reported during the rip.
        if (item->busy && p > 0 && p < 100 && p > highestMidPercent) highestMidPercent = p;
      }
    }));
    testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(0);
    EXPECT_EQ(app.finished.load(), finishedBefore + 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    if (f.index == 3) {
      EXPECT_GT(highestMidPercent, 0) << "no progress seen";
    }
    for (int t : {1, 3}) {
      SCOPED_TRACE(t);
      CTrackItem* item = items[t - 1];
      EXPECT_FALSE(item->checked);
      EXPECT_FALSE(item->busy);
      EXPECT_TRUE(item->wav.present);
      EXPECT_EQ(item->GetProgressPercent(), 100);
      const cdtest::WavFile wav = cdtest::ReadWav(item->GetWavPath().GetText());
      ASSERT_TRUE(wav.valid);
      EXPECT_EQ(wav.channels, f.mono ? 1 : 2);
      EXPECT_EQ(wav.sampleRate, uint32_t(f.rate));
      // The comparison is with the CD samples converted to the format under test; only format 3
      // keeps them as they are.
      cdtest::ExpectConvertedFrom(wav.data, Expected(t), f.mono, f.rate, false);
      // The item knows the file it made.
      EXPECT_EQ(item->wav.header.sampleRate, uint32_t(f.rate));
      EXPECT_EQ(item->wav.header.dataSize, wav.dataSize);
      // A file is its 44-byte header plus the samples: track 1 in format 3 has 150 * 2352 = 352800
      // bytes of data, so the size is 352844.
      EXPECT_EQ(item->wav.size.load(), 44 + wav.data.size());
    }
    // An unchecked track leaves nothing behind: no file, no present mark and, below, no playlist
    // entry.
    EXPECT_FALSE(items[1]->wav.present);
    EXPECT_FALSE(fs::exists(items[1]->GetWavPath().GetText()));
    const std::string playlist = ReadFile(out.File("list.m3u"));
    EXPECT_NE(playlist.find(items[0]->GetWavPath().GetText()), std::string::npos);
    EXPECT_NE(playlist.find(items[2]->GetWavPath().GetText()), std::string::npos);
    EXPECT_EQ(playlist.find(items[1]->GetWavPath().GetText()), std::string::npos);
  }
}

TEST_F(RipTest, StopInTheMiddleOfARipDeletesThePartialWavAndTheNextRunRipsItWhole) {
  // The first track lasts 20 seconds and the reads are slowed down, which gives StopRunAt time to
  // catch it in the middle.
  ASSERT_NO_FATAL_FAILURE(InsertDisc({1500, 150}, ModeCdToWav));
  std::vector<CTrackItem*> items = Items();
  testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(15);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(StopRunAt(*items[0], 10));

  // A stopped run is not reported as finished, so the count is still 0 here and reaches 1 only
  // with the second run.
  EXPECT_EQ(app.finished.load(), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  // Both tracks must look untouched: the one that was interrupted and the one whose turn had not
  // come. They stay checked, which is why the second run below needs no new setup.
  for (CTrackItem* item : items) {
    EXPECT_TRUE(item->checked);
    EXPECT_FALSE(item->busy);
    EXPECT_FALSE(item->wav.present);
    EXPECT_EQ(item->percent, 0);
    EXPECT_FALSE(fs::exists(item->GetWavPath().GetText()));
  }

  testsupport::VirtualCdFaults::Of(disc->drive).ClearFaults();
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(app.finished.load(), 1);
  for (int t : {1, 2}) {
    const cdtest::WavFile wav = cdtest::ReadWav(items[t - 1]->GetWavPath().GetText());
    // Comparing all the bytes shows that the track was ripped again from its first sector, with no
    // gap or repetition where the stop fell.
    EXPECT_EQ(wav.data, Expected(t));
    EXPECT_FALSE(items[t - 1]->checked);
  }
}

TEST_F(RipTest, AFailedReadFailsTheTrackWithAMessageAndLeavesNoFile) {
  ASSERT_NO_FATAL_FAILURE(InsertDisc({150, 150, 150}, ModeCdToWav));
  std::vector<CTrackItem*> items = Items();
  // The bad sector lies inside track 2, not at its start, and the error is permanent, so reading
  // it again does not help.
  testsupport::VirtualCdFaults::Of(disc->drive).AddPermanentReadError(disc->image.TrackStart(2) + 40);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());

  // One failure gives one box, and its text names both the file and the track title.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find(items[1]->GetWavPath().GetText()), std::string::npos);
  EXPECT_NE(boxes.Boxes()[0].text.find("\"Track 2\""), std::string::npos);
  // A failed track loses its check mark, unlike a stopped one, which keeps it.
  EXPECT_FALSE(items[1]->checked);
  EXPECT_FALSE(items[1]->wav.present);
  EXPECT_FALSE(fs::exists(items[1]->GetWavPath().GetText()));
  // Track 3 comes after the failure, so its complete WAV proves that one bad track does not end
  // the run.
  for (int t : {1, 3}) {
    EXPECT_TRUE(items[t - 1]->wav.present);
    EXPECT_EQ(cdtest::ReadWav(items[t - 1]->GetWavPath().GetText()).data, Expected(t));
  }
}

TEST_F(RipTest, AFullDiskFailsTheRipWithAMessageAndLeavesNoPartialFile) {
  ASSERT_NO_FATAL_FAILURE(InsertDisc({300}, ModeCdToWav));
  std::vector<CTrackItem*> items = Items();
  ScriptedMessageBox boxes;
  // The limit lets the file be started but not completed: 300 * 2352 = 705600 bytes are needed and
  // 102400 fit. The partial file must therefore be removed again.
  ASSERT_TRUE(RunConversionOnAFullDisk(100 * 1024));  // the track is 700 kB

  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("could not be written"), std::string::npos);
  // The style also holds bits other than the icon, so the mask picks out the icon before the
  // comparison.
  EXPECT_EQ(boxes.Boxes()[0].style & MsgBox::IconMask, unsigned(MsgBox::IconError));
  EXPECT_FALSE(items[0]->checked);
  EXPECT_FALSE(items[0]->wav.present);
  EXPECT_FALSE(fs::exists(items[0]->GetWavPath().GetText()));
}

// CD to OGG and CD to WMA read the whole track into memory.
TEST_F(RipTest, TheWholeTrackReadDeliversTheCdSamplesAndHalfTheProgress) {
  ASSERT_NO_FATAL_FAILURE(InsertDisc({150, 200}, ModeCdToOgg));
  CTrackItem* item = Items()[1];
  size_t size = 0;
  const std::unique_ptr<uint8_t[]> pcm = ReadCdTrackToMemory(item, &size);
  ASSERT_NE(pcm, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(pcm.get(), pcm.get() + size), Expected(2));
  // Reading fills the first half of the progress and leaves the rest to the encoding that follows
  // in a full conversion.
  EXPECT_EQ(item->percent, 50);

  // The same item is read again, now with a bad sector inside the track: the result is null, not a
  // shortened buffer.
  testsupport::VirtualCdFaults::Of(disc->drive).AddPermanentReadError(disc->image.TrackStart(2) + 10);
  EXPECT_EQ(ReadCdTrackToMemory(item, &size), nullptr);
}

// ---- CD to MP3 ----

struct Mp3RunCase {
  // Ends up in the test's name through the lambda at the instantiation, so it must be unique and
  // hold only characters that gtest accepts there.
  const char* name;
  bool extractAllFirst;
  bool deleteTempWav;
};

// Adds the parameter to the rip fixture, so each case gets its own settings, folder and disc.
class CdToMp3Test : public RipTest, public ::testing::WithParamInterface<Mp3RunCase> {};

// Covers three kinds of track in one run: 1 and 3 must be ripped and encoded, 2 only encoded, and
// 4 is unchecked. The modification times of the files then show in which order the worker made
// them.
TEST_P(CdToMp3Test, RipsAndEncodesEveryCheckedTrack) {
  const Mp3RunCase& c = GetParam();
  theSettings.SetExtractAllFirst(c.extractAllFirst);
  theSettings.SetDeleteTempWav(c.deleteTempWav);
  ASSERT_NO_FATAL_FAILURE(InsertDisc({190, 160, 210, 150}, ModeCdToMp3));
  std::vector<CTrackItem*> items = Items();
  items[3]->checked = false;
  // Track 2's WAV is there from an earlier run: only its encoding is left to do.
  {
    FILE* f = std::fopen(items[1]->GetWavPath().GetText(), "wb");
    ASSERT_NE(f, nullptr);
    const std::vector<uint8_t> pcm = Expected(2);
    WriteWavHeader(f, static_cast<uint32_t>(pcm.size()), false, 44100);
    std::fwrite(pcm.data(), 1, pcm.size(), f);
    std::fclose(f);
  }
  // The file was written without the item's knowledge, so the item is told here that its WAV is
  // present; otherwise the run would treat the track as not yet ripped.
  items[1]->wav.present = true;
  items[1]->EstimateWavSize();
  ScriptedMessageBox boxes;

  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_TRUE(boxes.Boxes().empty());

  // A WAV time stays zero when the WAVs are deleted, because there is no file left to ask; the
  // order is then not checked.
  std::vector<std::chrono::nanoseconds> wavDone(3), mp3Done(3);
  for (int t = 1; t <= 3; ++t) {
    SCOPED_TRACE(t);
    CTrackItem* item = items[t - 1];
    EXPECT_FALSE(item->checked);
    EXPECT_FALSE(item->busy);
    EXPECT_TRUE(item->mp3.present);
    EXPECT_EQ(item->GetProgressPercent(), 100);
    const std::string mp3 = item->GetMp3Path().GetText();
    const mp3test::Decoded d = mp3test::DecodeMp3(mp3);
    ASSERT_TRUE(d.ok);
    // A CD sample frame is 4 bytes, so track 1 has 190 * 2352 / 4 = 111720 frames. MP3 works in
    // blocks of 1152 samples and adds delay and padding, hence the tolerance of three blocks
    // below.
    const double frames = static_cast<double>(Expected(t).size() / 4);
    EXPECT_NEAR(static_cast<double>(d.Frames()), frames, 3 * 1152.0);
    const std::string wav = item->GetWavPath().GetText();
    // This holds for track 2 as well: with deletion on, a WAV that was there before the run also
    // goes once it has been encoded.
    EXPECT_EQ(fs::exists(wav), !c.deleteTempWav);
    EXPECT_EQ(item->wav.present.load(), !c.deleteTempWav);
    mp3Done[t - 1] = ModifiedAt(mp3);
    if (!c.deleteTempWav) wavDone[t - 1] = ModifiedAt(wav);
  }
  EXPECT_FALSE(items[3]->mp3.present);
  EXPECT_FALSE(items[3]->wav.present);
  EXPECT_FALSE(fs::exists(items[3]->GetWavPath().GetText()));

  // The playlist lists the MP3s, not the temporary WAVs.
  const std::string playlist = ReadFile(out.File("list.m3u"));
  for (int t = 1; t <= 3; ++t)
    EXPECT_NE(playlist.find(items[t - 1]->GetMp3Path().GetText()), std::string::npos);
  EXPECT_EQ(playlist.find(".wav"), std::string::npos);

  // Order: the ripping pass makes every missing WAV before the file pass encodes (all first),
  // or each track is ripped and encoded in turn; track 2, ripped before, is encoded in pass 0.
  if (!c.deleteTempWav) {
    if (c.extractAllFirst) {
      // Track 3 is the last one ripped and track 1 the first one encoded, so this single
      // comparison separates the two passes.
      EXPECT_LT(wavDone[2], mp3Done[0]);
    } else {
      // Track 1 is complete before track 3 is ripped, and track 2 is encoded last although it is
      // second in the list: WAV 1, MP3 1, WAV 3, MP3 3, MP3 2.
      EXPECT_LT(mp3Done[0], wavDone[2]);
      EXPECT_LT(mp3Done[2], mp3Done[1]);
    }
  }
}

// The four cases are the combinations of the two settings.
INSTANTIATE_TEST_SUITE_P(
    Runs, CdToMp3Test,
    ::testing::Values(Mp3RunCase{"ExtractAllFirstKeepWavs", true, false},
                      Mp3RunCase{"TrackByTrackKeepWavs", false, false},
                      Mp3RunCase{"ExtractAllFirstDeleteWavs", true, true},
                      Mp3RunCase{"TrackByTrackDeleteWavs", false, true}),
    [](const ::testing::TestParamInfo<Mp3RunCase>& info) { return std::string(info.param.name); });

TEST_F(RipTest, CdToMp3ChecksTheWavAndTheMp3Apart) {
  theSettings.SetExtractAllFirst(false);
  // The WAV has to outlive the run, because its new contents are compared below.
  theSettings.SetDeleteTempWav(false);
  ASSERT_NO_FATAL_FAILURE(InsertDisc({150}, ModeCdToMp3));
  CTrackItem* item = Items()[0];
  // Neither text is valid audio, so it is plain afterwards which file was replaced and which was
  // left alone.
  WriteFile(item->GetWavPath().GetText(), "old wav");
  WriteFile(item->GetMp3Path().GetText(), "old mp3");
  ScriptedOverwriteDialog dialog;
  dialog.Answer(OverwriteAnswerOverwrite);  // the WAV
  dialog.Answer(OverwriteAnswerSkip);       // the MP3
  ASSERT_TRUE(RunConversion());

  ASSERT_EQ(dialog.Questions().size(), 2u);
  EXPECT_NE(dialog.Questions()[0].find(item->GetWavPath().GetText()), std::string::npos);
  EXPECT_NE(dialog.Questions()[1].find(item->GetMp3Path().GetText()), std::string::npos);
  EXPECT_EQ(cdtest::ReadWav(item->GetWavPath().GetText()).data, Expected(1));
  EXPECT_EQ(ReadFile(item->GetMp3Path().GetText()), "old mp3");
  EXPECT_TRUE(item->wav.present);
  // Skipping keeps the old MP3 but does not mark it as made by this item. The track still loses
  // its check mark, so the next run does not ask again.
  EXPECT_FALSE(item->mp3.present);
  EXPECT_FALSE(item->checked);
}

TEST_F(RipTest, StopWhileEncodingInCdToMp3KeepsTheTrackPending) {
  theSettings.SetExtractAllFirst(false);
  theSettings.SetDeleteTempWav(true);
  ASSERT_NO_FATAL_FAILURE(InsertDisc({3000}, ModeCdToMp3));  // 40 s
  CTrackItem* item = Items()[0];
  ScriptedMessageBox boxes;
  ASSERT_TRUE(StartConversionThread());
  // A present WAV means the rip is complete, so a busy item with some progress is being encoded,
  // and the stop falls into that phase.
  ASSERT_TRUE(PumpUntil([&] { return item->busy && item->wav.present && item->percent >= 5; }));
  StopConversionAndWait();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(item->checked);
  EXPECT_FALSE(item->mp3.present);
  EXPECT_FALSE(fs::exists(item->GetMp3Path().GetText()));
  // The WAV was a temporary file of the stopped run: it went with it, and the next run rips
  // the track again, encodes it and deletes its WAV.
  EXPECT_FALSE(item->wav.present);
  EXPECT_FALSE(fs::exists(item->GetWavPath().GetText()));
  ASSERT_TRUE(RunConversion());
  EXPECT_TRUE(item->mp3.present);
  EXPECT_FALSE(fs::exists(item->GetWavPath().GetText()));
  // A sector holds 588 sample frames, so 3000 sectors give 1764000, again within three MP3 blocks.
  EXPECT_NEAR(static_cast<double>(mp3test::DecodeMp3(item->GetMp3Path().GetText()).Frames()),
              3000.0 * 588, 3 * 1152.0);
}

}  // namespace
