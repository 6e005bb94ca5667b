// The six OGG and WMA modes through the conversion worker: generated WAVs and virtual drive
// images in, every output read back with the real libraries (libvorbisfile, FFmpeg), progress,
// the finishing up-call, stop in the middle of an item, a full disk, and the WMA modes on a
// machine without the media-format runtime.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/ConversionWorker.h"
#include "audio/WmaCodec.h"
#include "cdrom/CdDrive.h"
#include "cdrom/CdDriveNative.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/Playlists.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "tests/audio/DiscTestSupport.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/audio/OggWmaTestSupport.h"
#include "tests/audio/WorkerTestSupport.h"
#include "tests/cdrom/CdTestSupport.h"
#include "tests/support/CdImage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualCdFaults.h"

namespace {

namespace fs = std::filesystem;
using oggwmatest::Decoded;
using testsupport::CdImage;
using testsupport::ReadFile;
using testsupport::ScriptedMessageBox;
using testsupport::TempDir;
using testsupport::WriteFile;
using namespace workertest;

// Both texts mix accented Latin letters with characters outside Latin-1, so a tag that passes
// through a one-byte code page on its way to the file comes back changed and fails the comparison.
const char* const kArtist = "Sigur Ærøskøbing – 東京 Ensemble";
const char* const kTitle = "Ünïcödé Söng №5";

// WMA encoders start a stream with a delay and end it on whole frames.
constexpr double kWmaSlackFrames = 3 * 2048;

class OggWmaWorkerTest : public ::testing::Test {
protected:
  // The order matters. The stored settings are deleted before Load, so leftovers of an earlier run
  // do not count. The runtime folder is set before SelectWmaFormat, which asks the runtime for its
  // formats. WAV format 3 is 44100 Hz stereo; some tests switch to format 0, which is 22050 Hz
  // mono.
  void SetUp() override {
    App();
    cdtest::UsePrivateKernelObjects();
    Profile::DeleteSection("Settings");
    theSettings.Load();
    theSettings.SetDeleteInput(false);
    theSettings.SetWavFormatIndex(3);
    UseWorkerTestSettings(out.Folder(), false);
    SetWmaRuntimeFolder(TW_PROGRAM_DIR);
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/wmvcore.so", false);
    SelectWmaFormat(2, 44100, 128);
  }
  // Taken down from the user to the used: the worker stops first, then the drive is released, and
  // the virtual disc goes last, so nothing reads from a disc that is already gone.
  void TearDown() override {
    StopWorkerAndClearList();
    ReleaseCdDrive();
    disc.reset();
    SetWmaRuntimeFolder("");
    RestoreSettingsAfterWorkerTest();
  }

  // The codec's format: the first of the runtime's formats with these properties.
  static void SelectWmaFormat(uint32_t channels, uint32_t rate, uint32_t kbps) {
    // Writes straight into the settings of the application's one codec, so the choice holds for
    // the following runs until it is made again. The asserts return from this helper alone; a test
    // that calls it goes on after a failure, which is still reported.
    CWmaCodec& codec = GetApplicationWmaCodec();
    std::vector<WmaFormatRecord> records;
    std::vector<CStr> names;
    std::string error;
    ASSERT_TRUE(codec.EnumerateFormats(1, false, records, names, error)) << error;
    // The newer codec when both have the format.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      const WmaFormatRecord& r = *it;
      // Channels, rate and bitrate must match exactly; a near format is not taken, and without a
      // match the helper fails below.
      if (r.channels != channels || r.sampleRate != rate || r.value != kbps) continue;
      WmaEncoderSettings& s = *codec.GetSettings();
      s.codecIndex = static_cast<int32_t>(r.codecIndex);
      s.formatIndex = static_cast<int32_t>(r.formatIndex);
      s.passes = 1;
      s.vbr = 0;
      s.bitrate = static_cast<int32_t>(r.value);
      return;
    }
    FAIL() << "no format " << channels << " ch " << rate << " Hz " << kbps << " kbps";
  }

  // Both write switches are on, so the same tags serve the OGG and the WMA modes. A test that
  // wants no tags turns its switch off after adding the item.
  static void Tag(CTrackItem* item, int number) {
    item->tags.title = CStr(kTitle);
    item->tags.artist = CStr(kArtist);
    item->tags.album = CStr("Album ß");
    item->tags.year = CStr("2026");
    item->tags.comment = CStr("a comment");
    item->tags.composer = CStr("Composer Ø");
    item->tags.track = number;
    item->tags.writeVorbis = 1;
    item->tags.writeWma = 1;
  }

  // An item of the current mode over the file, with the mode's settings.
  CTrackItem* AddItem(const std::string& path, int number) {
    // The mode and the WAV format must be set before this call, because the item takes them over
    // here. The output names are worked out last, once the settings are applied.
    CTrackItem* item = AddFileItem(path, number);
    Tag(item, number);
    item->ApplyWavSettings();
    item->ApplyOggSettings();
    item->UpdateOutputNames();
    return item;
  }

  std::string MakeWav(const std::string& name, unsigned channels, uint32_t rate, double seconds) {
    // Tone makes one interleaved channel per frequency, so the length of the list has to equal the
    // channel count. The fraction is cut off when seconds become frames: 0.2 s at 44100 Hz are
    // 8820 frames.
    const auto frames = static_cast<size_t>(seconds * rate);
    const std::vector<double> hz = channels == 1 ? std::vector<double>{440.0}
                                                 : std::vector<double>{440.0, 660.0};
    const std::string path = in.File(name);
    WriteFile(path, mp3test::Wav16(channels, rate, mp3test::Tone(frames, rate, hz)));
    return path;
  }

  std::string MakeOgg(const std::string& name, int channels, int rate, double seconds) {
    // Uses the same tones as MakeWav, so the loudness limits of the tests hold for both kinds of
    // input.
    const auto frames = static_cast<size_t>(seconds * rate);
    const std::vector<double> hz = channels == 1 ? std::vector<double>{440.0}
                                                 : std::vector<double>{440.0, 660.0};
    const std::string path = in.File(name);
    EXPECT_TRUE(oggwmatest::WriteOgg(path, channels, rate, mp3test::Tone(frames, rate, hz)));
    return path;
  }

  // A WMA made by the program itself from a WAV, in the current codec format.
  std::string MakeWma(const std::string& name, unsigned channels, uint32_t rate, double seconds) {
    // Runs a whole conversion of its own and empties the track list afterwards, so a test has to
    // make its WMA inputs before it adds the items under test. The caller's mode is put back at
    // the end.
    const int mode = theSettings.GetMode();
    theSettings.SetMode(ModeWavToWma);
    CTrackItem* item = AddItem(MakeWav(name + ".wav", channels, rate, seconds), 1);
    EXPECT_TRUE(RunConversion());
    // The path is copied out as a string first, since the item it comes from is gone once the list
    // is cleared. The file is moved to the input folder so that the output folder is free for the
    // test itself.
    const std::string made = item->GetWmaPath().ToStdString();
    const std::string path = in.File(name);
    fs::rename(made, path);
    ClearTrackList();
    theSettings.SetMode(mode);
    // The helper's own run also counted as finished; without the reset, a test that expects
    // exactly one finished run would see two or more.
    app.finished = 0;
    return path;
  }

  void InsertDisc(const std::vector<uint32_t>& sectors, int mode) {
    // The qualified name calls the shared helper; a bare InsertDisc would look up this method
    // instead. The items come from the disc with their track numbers, which Tag keeps. Lengths are
    // in sectors, 75 to a second, and a sector holds 588 stereo frames.
    workertest::InsertDisc(disc, sectors, mode);
    for (CTrackItem* item : Items()) {
      Tag(item, item->tags.track);
      item->ApplyOggSettings();
      item->UpdateOutputNames();
    }
  }

  // Runs and records the highest progress seen while an item was busy.
  ::testing::AssertionResult RunAndWatch(int& lowest, int& highest) {
    // The starting values lie outside the range that is recorded, so a run in which no progress
    // was seen leaves 101 and 0. Checks such as "lowest at most 50" then fail instead of passing
    // by accident.
    lowest = 101;
    highest = 0;
    return RunConversion([&] {
      for (CTrackItem* item : Items()) {
        const int p = item->GetProgressPercent();
        // 0 and 100 are left out, because they would be seen even if the progress jumped straight
        // from start to end.
        if (!item->busy || p <= 0 || p >= 100) continue;
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
      }
    });
  }

  // A WAV of the program: sizes in the header that match the data, the format, the length.
  static Decoded ExpectWav(const std::string& path, int channels, int rate, double frames,
                           double slack) {
    // Returns the samples even after a failed check, so the caller can go on comparing. The slack
    // is in frames and allows for what resampling and WMA coding add or drop at the ends.
    const Decoded d = oggwmatest::ReadWav(path);
    EXPECT_TRUE(d.ok) << path << ": the header's sizes must match the data";
    EXPECT_EQ(d.channels, channels);
    EXPECT_EQ(d.rate, rate);
    EXPECT_NEAR(static_cast<double>(d.Frames()), frames, slack);
    return d;
  }
  // A stereo WAV made from one channel: both the same, and sound in them.
  static void ExpectDuplicatedChannel(const std::string& path, double frames, double slack) {
    const Decoded d = ExpectWav(path, 2, 44100, frames, slack);
    // Samples are interleaved, so frame f has its left value at 2 * f and its right one at 2 * f +
    // 1. The assert stops at the first differing frame, which avoids thousands of reports for one
    // fault. Two silent channels would also be equal, hence the loudness check after the loop.
    for (size_t f = 0; f < d.Frames(); ++f) ASSERT_EQ(d.samples[2 * f], d.samples[2 * f + 1]);
    EXPECT_GT(mp3test::Rms(d, 0, 0, d.Frames()), 3000.0);
  }

  void ExpectWmaTags(const Decoded& d) {
    // A missing tag makes at() throw, which GoogleTest reports as a failure of the test. The track
    // number is not checked here, as it differs from item to item. The tool version must be the
    // one SetUp loaded into theVersionInfo.
    EXPECT_EQ(d.tags.at("title"), kTitle);
    EXPECT_EQ(d.tags.at("artist"), kArtist);
    EXPECT_EQ(d.tags.at("album"), "Album ß");
    EXPECT_EQ(d.tags.at("composer"), "Composer Ø");
    EXPECT_EQ(d.tags.at("comment"), "a comment");
    EXPECT_EQ(d.tags.at("WM/Year"), "2026");
    EXPECT_EQ(d.tags.at("WM/ToolName"), "Trackwright");
    EXPECT_EQ(d.tags.at("WM/ToolVersion"), theVersionInfo.GetFileVersion().ToStdString());
  }

  // The disc is declared last and so is destroyed first. It stays null in tests without a CD, and
  // TearDown resets it in either case.
  TempDir in;
  TempDir out;
  FakeApplication app;
  std::unique_ptr<cdtest::VirtualDisc> disc;
};

// Where two sample sequences first differ (the shorter's length when one starts the other).
size_t FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  // For {1, 2, 3} and {1, 2} the result is 2. Equal sequences give their common length, so a
  // caller compares the result with the size after checking that both sizes agree.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// ---- Ogg Vorbis ----

TEST_F(OggWmaWorkerTest, WavToOggEncodesOnlyTheDataChunkOfEveryCheckedWavWithItsComments) {
  theSettings.SetMode(ModeWavToOgg);
  struct Input {
    std::string name;
    unsigned channels;
    uint32_t rate;
    unsigned bits;
    size_t frames;
  };
  // The cases vary the channel count, the rate, the sample width and the chunks around the audio.
  // The lengths differ too, so outputs that were mixed up between items would not match their
  // frame counts.
  const std::vector<Input> inputs = {
      {"stereo.wav", 2, 44100, 16, 88200}, {"mono.wav", 1, 22050, 16, 22050},
      {"eight.wav", 2, 32000, 8, 16000},   {"chunks.wav", 2, 48000, 16, 24000}};
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Input& w = inputs[i];
    // The tone is made in stereo for a mono input as well; the loop below then takes just the
    // first of the two values of each frame.
    const std::vector<int16_t> tone = mp3test::Tone(w.frames, w.rate, {440.0, 660.0});
    std::vector<int16_t> samples;
    for (size_t f = 0; f < w.frames; ++f)
      for (unsigned c = 0; c < w.channels; ++c) samples.push_back(tone[f * 2 + c]);
    std::string data;
    // 8-bit WAV samples are unsigned with silence at 128, so the high byte is shifted up: 0
    // becomes 128, -32768 becomes 0 and 32767 becomes 255.
    if (w.bits == 8)
      for (int16_t v : samples) data += static_cast<char>((v >> 8) + 128);
    else
      data = mp3test::PcmBytes(samples);
    std::string chunks = mp3test::Chunk("fmt ", mp3test::FmtBody(1, w.channels, w.rate, w.bits));
    // Other chunks before and after the samples are not audio.
    if (w.name == "chunks.wav") chunks += mp3test::Chunk("LIST", std::string(13, 'x'));
    // The LIST chunk before the data has an odd length of 13, which RIFF follows with a pad byte
    // that a reader must step over. The chunk after the data is 300 bytes, or 75 more stereo
    // frames if it were taken for audio, and the exact frame count below would reveal them.
    chunks += mp3test::Chunk("data", data);
    if (w.name == "chunks.wav") chunks += mp3test::Chunk("id3 ", std::string(300, '\x7f'));
    WriteFile(in.File(w.name), mp3test::Riff(chunks));
    AddItem(in.File(w.name), static_cast<int>(i) + 1);
  }
  CTrackItem* unchecked = AddItem(MakeWav("skipped.wav", 2, 44100, 0.2), 9);
  // Added last, so the positions of the other items still match those of the inputs. Its output
  // must not exist after the run.
  unchecked->checked = false;
  ScriptedMessageBox boxes;

  int lowest = 0, highest = 0;
  ASSERT_TRUE(RunAndWatch(lowest, highest));
  EXPECT_EQ(app.finished.load(), 1);
  // The text after << is built when the check fails, and then there is at least one box, so the
  // index 0 is valid.
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
  EXPECT_GT(highest, 0) << "no progress while encoding";
  const std::string playlist = ReadFile(out.File("list.m3u"));
  std::vector<CTrackItem*> items = Items();
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].name);
    CTrackItem* item = items[i];
    EXPECT_FALSE(item->checked);
    EXPECT_TRUE(item->ogg.present);
    EXPECT_EQ(item->GetProgressPercent(), 100);
    long serial = 0;
    const Decoded d = oggwmatest::DecodeOgg(item->GetOggPath().ToStdString(), &serial);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(serial, 1);
    // The mono input also has to come out in stereo, while its rate of 22050 stays as it was.
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.rate, static_cast<int>(inputs[i].rate));
    // Vorbis stores the exact length in its last page, so unlike in the WMA tests no slack is
    // needed.
    EXPECT_EQ(d.Frames(), inputs[i].frames);
    EXPECT_EQ(d.tags.at("TITLE"), kTitle);
    EXPECT_EQ(d.tags.at("ARTIST"), kArtist);
    EXPECT_EQ(d.tags.at("ALBUM"), "Album ß");
    EXPECT_EQ(d.tags.at("TRACKNUMBER"), std::to_string(i + 1));
    EXPECT_NE(playlist.find(item->GetOggPath().GetText()), std::string::npos);
    // The first sample of each frame is the left channel, whatever the width.
    const double left = mp3test::Rms(d, 0, 0, d.Frames());
    // Sound at the expected level shows that the 8-bit samples were widened correctly and that the
    // left channel was not lost.
    EXPECT_GT(left, 3000.0);
  }
  EXPECT_FALSE(fs::exists(unchecked->GetOggPath().GetText()));
}

TEST_F(OggWmaWorkerTest, OggToWavEqualsAnIndependentDecodeAndIsConvertedToTheChosenFormat) {
  theSettings.SetMode(ModeOggToWav);
  const std::string stereo = MakeOgg("stereo.ogg", 2, 44100, 1.5);
  const std::string mono48 = MakeOgg("mono48.ogg", 1, 48000, 1.0);

  // 44100 Hz stereo: the stream's own format, sample for sample.
  CTrackItem* same = AddItem(stereo, 1);
  // The mono 48 kHz stream into 44100 Hz stereo: resampled, the channel duplicated.
  CTrackItem* upmixed = AddItem(mono48, 2);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_TRUE(boxes.Boxes().empty());

  // The reference is decoded by the test helper from the same input. The sizes are asserted first,
  // because FirstDifference reports equality as the common length.
  const Decoded reference = oggwmatest::DecodeOgg(stereo);
  const Decoded wav = oggwmatest::ReadWav(same->GetWavPath().ToStdString());
  ASSERT_TRUE(reference.ok);
  ASSERT_TRUE(wav.ok) << "header sizes must match the data";
  EXPECT_TRUE(same->wav.present);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.rate, 44100);
  ASSERT_EQ(wav.samples.size(), reference.samples.size());
  EXPECT_EQ(FirstDifference(wav.samples, reference.samples), wav.samples.size());

  // One second at 48000 Hz must become one second at 44100 Hz. The 64 frames allow for the edges
  // of the resampler.
  ExpectDuplicatedChannel(upmixed->GetWavPath().ToStdString(), 44100.0, 64.0);

  // 22050 Hz mono from the stereo stream: the header says what the file holds.
  ClearTrackList();
  // The format is switched before the new item is added, as the item takes it over when it is
  // made. The 1.5 s then give 1.5 * 22050 = 33075 frames in a single channel.
  theSettings.SetWavFormatIndex(0);
  CTrackItem* down = AddItem(stereo, 3);
  ASSERT_TRUE(RunConversion());
  ExpectWav(down->GetWavPath().ToStdString(), 1, 22050, 1.5 * 22050, 64.0);
}

TEST_F(OggWmaWorkerTest, AnInputWithoutOggPagesVorbisHeadersOrAudioFailsClearlyAndLeavesNoWav) {
  theSettings.SetMode(ModeOggToWav);
  const std::string good = MakeOgg("good.ogg", 2, 44100, 0.5);
  const std::string bytes = ReadFile(good);
  // An Ogg page whose packet is no Vorbis header: the first page of the good file with its
  // packet's type byte changed (the page checksum recomputed by libogg's own writer).
  std::string other;
  {
    // Builds a well-formed page around a foreign packet, so the input passes the check for Ogg
    // pages and fails at the check for Vorbis.
    ogg_stream_state os;
    ogg_stream_init(&os, 3);
    unsigned char packet[30] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'};
    // The fields after the length mark the packet as the first of its stream, not the last, at
    // position 0 and with number 0.
    ogg_packet op{packet, sizeof packet, 1, 0, 0, 0};
    ogg_stream_packetin(&os, &op);
    ogg_page page;
    // Flush hands out a page even though it is far from full. The header and the body point into
    // the memory of the stream state, so they are copied before ogg_stream_clear.
    while (ogg_stream_flush(&os, &page)) {
      other.append(reinterpret_cast<char*>(page.header), page.header_len);
      other.append(reinterpret_cast<char*>(page.body), page.body_len);
    }
    ogg_stream_clear(&os);
  }
  struct Case {
    std::string name, bytes, detail;
    std::string message = "Error: OGG file corrupted!";
  };
  // The first two inputs hold no Ogg page, the third no Vorbis packet. The fourth is cut inside
  // its headers: the first page takes 27 + 1 + 30 = 58 bytes, so 120 bytes end in the page that
  // follows it. The last one is a valid stream without samples and has its own message.
  const std::vector<Case> cases = {
      {"text.ogg", std::string(100, 'x'),
       "Specified OGG format is not supported by current program version."},
      {"empty.ogg", "", "Specified OGG format is not supported by current program version."},
      {"opus.ogg", other, "Unable to decode non-vorbis OGG files."},
      {"cut.ogg", bytes.substr(0, 120), "Unable to decode OGG files: header is truncated."},
      {"silent.ogg", "", "The OGG file holds no audio.",
       "Error: Unable to convert specified stream into WAV audio file"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The empty text in the table is not used for this case; the file is written as a real stream
    // instead.
    if (cases[i].name == "silent.ogg")  // the three headers and not one sample
      ASSERT_TRUE(oggwmatest::WriteOgg(in.File(cases[i].name), 2, 44100, {}));
    else
      WriteFile(in.File(cases[i].name), cases[i].bytes);
    AddItem(in.File(cases[i].name), static_cast<int>(i) + 1);
  }
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());
  // One box per item, in the order of the list, so box i belongs to case i. A failed item does not
  // end the run for those after it.
  ASSERT_EQ(boxes.Boxes().size(), cases.size());
  std::vector<CTrackItem*> items = Items();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(boxes.Boxes()[i].text, cases[i].message + "\n\n(" + cases[i].detail + ")");
    EXPECT_FALSE(items[i]->checked);
    EXPECT_FALSE(items[i]->wav.present);
    EXPECT_FALSE(fs::exists(items[i]->GetWavPath().GetText()));
  }
}

TEST_F(OggWmaWorkerTest, CdToOggReadsEachTrackThenEncodesItInTheSecondHalfOfTheProgress) {
  // Two and three seconds of audio, given in sectors.
  InsertDisc({75 * 2, 75 * 3}, ModeCdToOgg);
  ScriptedMessageBox boxes;
  // Reads slow enough that the reading half is seen on a loaded machine.
  testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(20);
  int lowest = 0, highest = 0;
  ASSERT_TRUE(RunAndWatch(lowest, highest));
  testsupport::VirtualCdFaults::Of(disc->drive).ClearFaults();
  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_TRUE(boxes.Boxes().empty());
  // The reading of a track fills the progress up to 50 and the encoding the rest, so one value on
  // each side shows that both halves were reported.
  EXPECT_GE(highest, 51) << "the encoding half";
  EXPECT_LE(lowest, 50) << "the reading half";
  const std::vector<CTrackItem*> items = Items();
  for (size_t t = 0; t < items.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(items[t]->ogg.present);
    EXPECT_FALSE(items[t]->checked);
    const Decoded d = oggwmatest::DecodeOgg(items[t]->GetOggPath().ToStdString());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.rate, 44100);
    // 150 * 588 = 88200 and 225 * 588 = 132300 frames. The check is exact, so a sector lost or
    // read twice between drive and encoder would show.
    EXPECT_EQ(d.Frames(), (t == 0 ? 150u : 225u) * 588);
    EXPECT_EQ(d.tags.at("TITLE"), kTitle);
  }
}

// ---- WMA ----

TEST_F(OggWmaWorkerTest, WavToWmaWritesTheAttributesAndMixesChannelsIntoTheFormat) {
  theSettings.SetMode(ModeWavToWma);
  CTrackItem* stereo = AddItem(MakeWav("stereo.wav", 2, 44100, 2.0), 1);
  CTrackItem* mono = AddItem(MakeWav("mono.wav", 1, 22050, 1.0), 2);
  CTrackItem* untagged = AddItem(MakeWav("plain.wav", 2, 44100, 0.5), 3);
  // Switched off after AddItem, which turns it on. The file still has to carry the attributes the
  // program writes about itself.
  untagged->tags.writeWma = 0;
  ScriptedMessageBox boxes;
  int lowest = 0, highest = 0;
  ASSERT_TRUE(RunAndWatch(lowest, highest));
  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
  EXPECT_GT(highest, 0);

  for (CTrackItem* item : {stereo, mono, untagged}) {
    EXPECT_TRUE(item->wma.present);
    EXPECT_FALSE(item->checked);
  }
  std::string codec;
  const Decoded s = oggwmatest::DecodeWithFfmpeg(stereo->GetWmaPath().ToStdString(), &codec);
  ASSERT_TRUE(s.ok);
  // FFmpeg's name for the second version of the WMA codec, in line with SelectWmaFormat taking the
  // last match in the list.
  EXPECT_EQ(codec, "wmav2");
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.rate, 44100);
  EXPECT_NEAR(static_cast<double>(s.Frames()), 2.0 * 44100, kWmaSlackFrames);
  ExpectWmaTags(s);
  EXPECT_EQ(s.tags.at("track"), "1");

  // The mono WAV fills both channels of the stereo format, at the format's rate.
  const Decoded m = oggwmatest::DecodeWithFfmpeg(mono->GetWmaPath().ToStdString());
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.channels, 2);
  EXPECT_EQ(m.rate, 44100);
  EXPECT_NEAR(static_cast<double>(m.Frames()), 44100.0, kWmaSlackFrames);
  // The loudness is measured over 8192 frames around the middle, away from the encoder's delay at
  // the start and the padding at the end.
  const size_t mid = m.Frames() / 2;
  const double l = mp3test::Rms(m, 0, mid - 4096, mid + 4096);
  const double r = mp3test::Rms(m, 1, mid - 4096, mid + 4096);
  EXPECT_GT(l, 3000.0);
  // WMA is lossy, so the two channels are compared by loudness within 5 percent and not sample by
  // sample.
  EXPECT_NEAR(l, r, 0.05 * l);

  // Tag switch off: only the program's own attributes.
  const Decoded u = oggwmatest::DecodeWithFfmpeg(untagged->GetWmaPath().ToStdString());
  ASSERT_TRUE(u.ok);
  EXPECT_EQ(u.tags.count("title"), 0u);
  EXPECT_EQ(u.tags.count("artist"), 0u);
  EXPECT_EQ(u.tags.at("WM/ToolName"), "Trackwright");
}

TEST_F(OggWmaWorkerTest, WmaToWavEqualsAnFfmpegDecodeAndConvertsMonoAndRate) {
  const std::string stereo = MakeWma("stereo.wma", 2, 44100, 1.5);
  // Selected after the stereo file was made, since a format holds for the runs that follow it.
  // Both inputs are made before the first item is added, because MakeWma clears the list.
  SelectWmaFormat(1, 22050, 32);
  const std::string mono = MakeWma("mono.wma", 1, 22050, 1.0);
  theSettings.SetMode(ModeWmaToWav);
  CTrackItem* same = AddItem(stereo, 1);
  // A mono WMA into a stereo WAV: the channel duplicated, the rate raised by the runtime.
  CTrackItem* fromMono = AddItem(mono, 2);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;

  const Decoded reference = oggwmatest::DecodeWithFfmpeg(stereo);
  const Decoded wav = oggwmatest::ReadWav(same->GetWavPath().ToStdString());
  ASSERT_TRUE(reference.ok);
  ASSERT_TRUE(wav.ok);
  EXPECT_TRUE(same->wav.present);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.rate, 44100);
  // No slack here: the rate and the channels stay the same, so the output must match the FFmpeg
  // decode in length as well as in content.
  EXPECT_EQ(wav.samples, reference.samples);

  EXPECT_TRUE(fromMono->wav.present);
  // The slack is doubled with the rate: 6144 frames at 22050 Hz become 12288 at 44100 Hz.
  ExpectDuplicatedChannel(fromMono->GetWavPath().ToStdString(), 44100.0, 2 * kWmaSlackFrames);

  // 22050 Hz mono from the stereo file: the channels averaged, the header rewritten.
  ClearTrackList();
  theSettings.SetWavFormatIndex(0);
  CTrackItem* down = AddItem(stereo, 3);
  ASSERT_TRUE(RunConversion());
  ExpectWav(down->GetWavPath().ToStdString(), 1, 22050, 1.5 * 22050, kWmaSlackFrames);
}

TEST_F(OggWmaWorkerTest, CdToWmaReadsThenEncodesEachTrack) {
  InsertDisc({75 * 2, 75}, ModeCdToWma);
  ScriptedMessageBox boxes;
  int lowest = 0, highest = 0;
  ASSERT_TRUE(RunAndWatch(lowest, highest));
  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_LE(lowest, 50);
  EXPECT_GE(highest, 50);
  const std::vector<CTrackItem*> items = Items();
  for (size_t t = 0; t < items.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(items[t]->wma.present);
    // No WAV is recorded for the item, although the track is read before it is encoded.
    EXPECT_FALSE(items[t]->wav.present);
    const Decoded d = oggwmatest::DecodeWithFfmpeg(items[t]->GetWmaPath().ToStdString());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.rate, 44100);
    // The tracks come to 150 * 588 = 88200 and 75 * 588 = 44100 frames, give or take the frames
    // the encoder adds.
    EXPECT_NEAR(static_cast<double>(d.Frames()), (t == 0 ? 150.0 : 75.0) * 588, kWmaSlackFrames);
    ExpectWmaTags(d);
  }
}

// ---- stop, full disk, no runtime ----

TEST_F(OggWmaWorkerTest, StopWhileACdTrackIsReadOrEncodedKeepsItPendingAndLeavesNoFile) {
  for (const int mode : {ModeCdToOgg, ModeCdToWma}) {
    SCOPED_TRACE(mode);
    ClearTrackList();
    // InsertDisc returns nothing, and a fatal failure inside it would end just the helper. The
    // macro ends the test as well, so the code below does not index an empty list.
    ASSERT_NO_FATAL_FAILURE(InsertDisc({1500, 150}, mode));
    const std::vector<CTrackItem*> items = Items();
    // The delay stretches the reading, so the stop at 10 arrives while the first track of 20
    // seconds is still being read.
    testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(15);
    ScriptedMessageBox boxes;
    ASSERT_TRUE(StopRunAt(*items[0], 10));
    // A stopped run does not count as finished. Both tracks must stay checked, the one that was
    // interrupted and the one whose turn had not come.
    EXPECT_EQ(app.finished.load(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    for (CTrackItem* item : items) {
      EXPECT_TRUE(item->checked);
      EXPECT_FALSE(item->GetTargetPart().present);
      EXPECT_FALSE(fs::exists(item->GetOutputFilePath().GetText()));
    }
    testsupport::VirtualCdFaults::Of(disc->drive).ClearFaults();
  }

  // Stopped while encoding (the second half of the progress).
  ClearTrackList();
  // 3000 sectors, or 40 seconds, give the encoding half enough length to be stopped just after its
  // start at 53.
  ASSERT_NO_FATAL_FAILURE(InsertDisc({75 * 40}, ModeCdToOgg));
  CTrackItem* item = Items()[0];
  ScriptedMessageBox boxes;
  ASSERT_TRUE(StopRunAt(*item, 53));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(item->checked);
  EXPECT_FALSE(item->ogg.present);
  EXPECT_FALSE(fs::exists(item->GetOggPath().GetText()));
  // The next run makes the whole file.
  ASSERT_TRUE(RunConversion());
  // The item was still checked after the stop, so running again is enough to pick it up. The frame
  // count shows that it starts from the beginning: 3000 * 588 = 1764000 frames.
  EXPECT_TRUE(item->ogg.present);
  EXPECT_EQ(oggwmatest::DecodeOgg(item->GetOggPath().ToStdString()).Frames(), 75u * 40 * 588);
}

struct ModeCase {
  const char* name;
  int mode;
};

// Runs the same two tests for each mode that reads a file. The CD modes have a stop test of their
// own, because they need a disc and not an input file.
class OggWmaStopTest : public OggWmaWorkerTest, public ::testing::WithParamInterface<ModeCase> {
protected:
  // A long input of the mode.
  CTrackItem* AddLongItem(double seconds) {
    const int mode = GetParam().mode;
    std::string path;
    if (mode == ModeOggToWav) path = MakeOgg("long.ogg", 2, 44100, seconds);
    else if (mode == ModeWmaToWav) path = MakeWma("long.wma", 2, 44100, seconds);
    else path = MakeWav("long.wav", 2, 44100, seconds);
    // The mode has to be set before AddItem, which works out the output name for it. MakeWma puts
    // back the mode it found, and that is not necessarily the one under test.
    theSettings.SetMode(mode);
    return AddItem(path, 1);
  }
};

TEST_P(OggWmaStopTest, StopInTheMiddleLeavesNoPartialFileAndTheItemChecked) {
  CTrackItem* item = AddLongItem(30.0);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(StopRunAt(*item, 5));
  EXPECT_EQ(app.finished.load(), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  // Unlike after a failure, the item stays checked, so the next run takes it up again. The input
  // must survive too.
  EXPECT_TRUE(item->checked);
  EXPECT_FALSE(item->GetTargetPart().present);
  EXPECT_FALSE(fs::exists(item->GetOutputFilePath().GetText()));
  EXPECT_TRUE(fs::exists(item->GetInputFilePath().GetText()));
}

TEST_P(OggWmaStopTest, AFullDiskFailsTheItemWithOneMessageAndLeavesNoPartialFile) {
  // The input is made before the limit applies, so the WMA that MakeWma encodes is complete. The
  // output has to outgrow the limit of 49152: eight seconds at 128 kbps come to 128000 bytes, and
  // as a 44100 Hz stereo WAV to 1411200.
  CTrackItem* item = AddLongItem(8.0);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversionOnAFullDisk(48 * 1024));
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_FALSE(item->checked);
  EXPECT_FALSE(item->GetTargetPart().present);
  EXPECT_FALSE(fs::exists(item->GetOutputFilePath().GetText()));
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores and requires that they differ.
INSTANTIATE_TEST_SUITE_P(Modes, OggWmaStopTest,
                         ::testing::Values(ModeCase{"WavToOgg", ModeWavToOgg},
                                           ModeCase{"OggToWav", ModeOggToWav},
                                           ModeCase{"WavToWma", ModeWavToWma},
                                           ModeCase{"WmaToWav", ModeWmaToWav}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OggWmaWorkerTest, WithoutTheRuntimeTheWmaModesFailEachItemWithTheCodecsBox) {
  TempDir empty;
  // SetUp has already chosen a format from the real runtime, so this takes the runtime away from a
  // codec that is fully set up. TearDown clears the folder again.
  SetWmaRuntimeFolder(empty.Str());
  CWmaCodec& codec = GetApplicationWmaCodec();
  EXPECT_FALSE(codec.IsAvailable());
  EXPECT_EQ(codec.GetInfoText(), CStr("WMA Codec not installed\r\n"));

  theSettings.SetMode(ModeWavToWma);
  CTrackItem* item = AddItem(MakeWav("a.wav", 2, 44100, 0.5), 1);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());
  // The codec explains itself in the first box, and the worker reports the failed item in the
  // second.
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "WMA Error");
  // The WMA page's own explanation.
  EXPECT_EQ(boxes.Boxes()[0].text, kWmaNotWritableText);
  EXPECT_EQ(boxes.Boxes()[1].text, "Encoding: ERROR: Can't initialize encoder!");
  EXPECT_FALSE(item->checked);
  EXPECT_FALSE(fs::exists(item->GetWmaPath().GetText()));
}

}  // namespace
