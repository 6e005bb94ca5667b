// MP3 to WAV through the conversion worker, with our MP3 plug-in loaded from the Plugins folder:
// the WAV holds exactly what libmpg123 decodes; a missing plug-in, a stop, "DAE" and a full disk.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/WinampSource.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/audio/WorkerTestSupport.h"
#include "tests/support/AudioFiles.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ScriptedMessageBox;
using testsupport::TempDir;
using namespace workertest;

// The samples of a WAV file, read with libsndfile.
struct WavContents {
  // Stays false when the file cannot be opened or yields fewer samples than its header promises,
  // so a test has to assert it before comparing the rest.
  bool ok = false;
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};

WavContents ReadWav(const std::string& path) {
  WavContents w;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return w;
  w.rate = info.samplerate;
  w.channels = info.channels;
  // sf_read_short counts single samples, not frames, so the buffer is sized as frames times
  // channels: 100 stereo frames need 200 entries.
  w.samples.resize(static_cast<size_t>(info.frames * info.channels));
  w.ok = sf_read_short(f, w.samples.data(), static_cast<sf_count_t>(w.samples.size())) ==
         static_cast<sf_count_t>(w.samples.size());
  sf_close(f);
  return w;
}

class Mp3ToWavTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    theSettings.Load();
    theSettings.SetMode(ModeMp3ToWav);
    theSettings.SetDeleteInput(false);
    UseWorkerTestSettings(out.Folder(), false);
    ASSERT_EQ(LoadWinampPlugins(nullptr, std::string(TW_PROGRAM_DIR) + "/Plugins"), 1);
  }
  // The worker is stopped and the list emptied before the plug-ins go, so that a conversion still
  // running after a failed assertion does not lose the decoder it is using.
  void TearDown() override {
    StopWorkerAndClearList();
    UnloadWinampPlugins();
    RestoreSettingsAfterWorkerTest();
  }
  // Encodes the spec into the input folder and adds the result to the list. The probe reads the
  // file just written, so the write has to come first; a failed probe is reported, but the item is
  // still returned.
  CTrackItem* AddMp3(const std::string& name, audiofiles::Mp3Spec spec, int track) {
    const std::string path = in.File(name);
    testsupport::WriteFile(path, audiofiles::EncodeMp3(spec));
    CTrackItem* item = AddFileItem(path, track);
    EXPECT_TRUE(item->ProbeMp3File(path.c_str()));
    return item;
  }
  TempDir in;
  TempDir out;
  FakeApplication app;
};

TEST_F(Mp3ToWavTest, TheWavHoldsExactlyWhatLibmpg123Decodes) {
  audiofiles::Mp3Spec stereo;
  stereo.seconds = 3;
  audiofiles::Mp3Spec mono;
  mono.rate = 22050;
  mono.channels = 1;
  mono.kbps = 0;
  // The two inputs differ in rate and channel count, so a second WAV that took over the format of
  // the first would show.
  CTrackItem* a = AddMp3("a.mp3", stereo, 1);
  CTrackItem* b = AddMp3("b.mp3", mono, 2);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());
  EXPECT_TRUE(boxes.Boxes().empty());
  for (CTrackItem* item : {a, b}) {
    EXPECT_FALSE(item->checked);
    EXPECT_FALSE(item->busy);
    EXPECT_TRUE(item->wav.present);
    EXPECT_TRUE(item->mp3.present);
    EXPECT_EQ(item->percent, 100);
    const std::string wav = item->GetWavPath().GetText();
    // The size kept in the item must be that of the finished file, so a size noted before the last
    // write would fail here.
    EXPECT_EQ(item->wav.size, fs::file_size(wav));
    const mp3test::Decoded expected = mp3test::DecodeMp3(item->GetMp3Path().GetText());
    const WavContents got = ReadWav(wav);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.rate, expected.rate);
    EXPECT_EQ(got.channels, expected.channels);
    EXPECT_EQ(got.samples, expected.samples);
  }
  // Two items, one run: the counter goes up once for the run, not once per item.
  EXPECT_EQ(app.finished.load(), 1);
}

TEST_F(Mp3ToWavTest, WithoutAPluginTheItemFailsWithTheMessage) {
  CTrackItem* item = AddMp3("a.mp3", {}, 1);
  // Unloaded after the item was added, so it is the run that meets the missing plug-in. TearDown
  // unloads again, so a second call has to be harmless.
  UnloadWinampPlugins();
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Error 1395");
  EXPECT_EQ(shown[1].text, "Error 1394");
  EXPECT_EQ(shown[1].style, MsgBox::OkOnly);
  EXPECT_FALSE(item->checked);
  EXPECT_FALSE(item->wav.present);
  EXPECT_FALSE(fs::exists(item->GetWavPath().GetText()));
}

TEST_F(Mp3ToWavTest, AStopDeletesThePartialWavAndKeepsTheMp3) {
  audiofiles::Mp3Spec spec;
  spec.seconds = 120;
  CTrackItem* item = AddMp3("long.mp3", spec, 1);
  // The item was added before the setting changed, so ApplyMp3Settings has to carry it over. With
  // deletion on, the MP3 that is still there at the end shows that a stopped item keeps its input.
  theSettings.SetDeleteInput(true);
  item->ApplyMp3Settings();
  ScriptedMessageBox boxes;
  ASSERT_TRUE(StopRunAt(*item, 2));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(item->busy);
  // A stop in this mode clears the check mark, so the item is not left pending.
  EXPECT_FALSE(item->checked);
  EXPECT_FALSE(item->wav.present);
  EXPECT_FALSE(fs::exists(item->GetWavPath().GetText()));
  EXPECT_TRUE(fs::exists(item->GetMp3Path().GetText()));
  EXPECT_TRUE(item->mp3.present);
}

TEST_F(Mp3ToWavTest, DeleteAfterConversionRemovesTheMp3) {
  // Set before the item is added, which then takes the setting over by itself, as the assertion on
  // deleteAfter confirms.
  theSettings.SetDeleteInput(true);
  CTrackItem* item = AddMp3("a.mp3", {}, 1);
  ASSERT_TRUE(item->mp3.deleteAfter);
  ASSERT_TRUE(RunConversion());
  EXPECT_TRUE(item->wav.present);
  EXPECT_FALSE(item->mp3.present);
  EXPECT_FALSE(fs::exists(item->GetMp3Path().GetText()));
}

TEST_F(Mp3ToWavTest, AFullDiskFailsTheItemAndLeavesNoWav) {
  audiofiles::Mp3Spec spec;
  // Ten seconds of decoded audio outgrow the limit of 200000: even 22050 Hz mono at 16 bits comes
  // to 441000 bytes. The write fails part way, and the partial file has to go.
  spec.seconds = 10;
  CTrackItem* item = AddMp3("a.mp3", spec, 1);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversionOnAFullDisk(200000));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Unable to write the WAV file."), std::string::npos);
  EXPECT_FALSE(item->checked);
  EXPECT_FALSE(item->wav.present);
  EXPECT_FALSE(fs::exists(item->GetWavPath().GetText()));
  EXPECT_TRUE(fs::exists(item->GetMp3Path().GetText()));
}

TEST_F(Mp3ToWavTest, AnOutputThatCannotBeCreatedFailsTheItem) {
  CTrackItem* item = AddMp3("a.mp3", {}, 1);
  // A file where the output folder should be.
  const std::string blocker = out.File("blocked");
  testsupport::WriteFile(blocker, "x");
  // The item got its output name while the folder was still usable, so the name is worked out
  // again after the change. A path that runs through a plain file cannot be made into a folder,
  // hence the system's "Not a directory" at the end of the message.
  theSettings.SetOutputDir((blocker + "/").c_str());
  item->UpdateOutputNames();
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  // The folder is what cannot be made, and the box says so.
  EXPECT_EQ(boxes.Boxes()[0].text, "Unable to create the output folder:\n\n" + blocker + "/\n\nNot a directory");
  EXPECT_FALSE(item->wav.present);
  // The item stays checked here, whereas a full disk leaves it unchecked.
  EXPECT_TRUE(item->checked);
}

}  // namespace
