// The MP3 converter end to end with the real encoder library: the files decode (libmpg123) to
// the source's length and content, the VBR header counts the frames, the tags read back
// (id3lib); the feeder loops pass exactly the values of each WAV layout; and every failure
// unchecks the item with its message and leaves no MP3 behind, while a stop leaves the item
// pending and shows nothing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <id3/tag.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/ConversionWorker.h"
#include "audio/Mp3Encoder.h"
#include "core/WavReader.h"
#include "core/AppSettings.h"
#include "core/Playlists.h"
#include "core/TagWriters.h"
#include "core/TrackItem.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/support/TestSupport.h"

using namespace mp3test;
using testsupport::ReadFile;
using testsupport::ScriptedMessageBox;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

constexpr uint32_t kRate = 44100;
// Between the first source sample and the same sample decoded from a file without a LAME
// header: LAME's encoder delay and the decoder's, in samples of the MP3's rate.
constexpr long kCodecDelay = 576 + 529;

Mp3EncoderSettings Cbr(int bitrate = 128, int channelMode = 1) {
  Mp3EncoderSettings s;
  s.Bitrate = bitrate;
  s.ChannelMode = channelMode;
  return s;
}

Mp3EncoderSettings Vbr(int quality = 5) {
  Mp3EncoderSettings s;
  s.VBR = 1;
  s.VBRMinBitrate = 32;
  s.VBRMaxBitrate = 320;
  s.VBRQuality = quality;
  return s;
}

std::vector<std::string> FilesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Mp3ConverterTest : public ::testing::Test {
protected:
  void SetUp() override {
    theSettings.Load();
    theSettings.SetMode(ModeWavToMp3);
    SetMp3EncoderLibraryFolder(TW_PROGRAM_DIR);
    GetConversionStopFlag() = 0;
    CPlaylistOptions playlist = theSettings.GetPlaylistOptions();
    playlist.disabled = 1;
    theSettings.SetPlaylistOptions(playlist);
  }
  void TearDown() override {
    GetConversionStopFlag() = 0;
    FreeMp3EncoderLibrary();
    SetMp3EncoderLibraryFolder({});
  }

  std::unique_ptr<CTrackItem> MakeItem(const std::string& wavBytes, const Mp3EncoderSettings& s,
                                       const std::string& mp3Name = "out.mp3") {
    const std::string wavPath = dir.File("in.wav");
    WriteFile(wavPath, wavBytes);
    auto item = std::make_unique<CTrackItem>(wavPath.c_str());
    item->mp3.SetPath(CStr(dir.File(mp3Name)));
    item->mp3.settings = s;
    item->checked = true;
    item->tags.writeId3v1 = 0;
    item->tags.writeId3v2 = 0;
    return item;
  }

  // Converted: unchecked, not busy, at 100 %, the MP3 there; no message.
  void ExpectConverted(const CTrackItem& item) {
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
    EXPECT_FALSE(item.checked);
    EXPECT_FALSE(item.busy);
    EXPECT_EQ(item.percent, 100);
    EXPECT_TRUE(item.mp3.present);
    EXPECT_TRUE(std::filesystem::exists(item.GetMp3Path().GetText()));
  }

  // Failed: one message box with the text and style, unchecked, not busy, no MP3.
  void ExpectFailed(const CTrackItem& item, const std::string& text, unsigned style) {
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(text), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].style, style);
    EXPECT_FALSE(item.checked);
    EXPECT_FALSE(item.busy);
    EXPECT_EQ(item.percent, 0);
    EXPECT_FALSE(item.mp3.present);
    EXPECT_FALSE(std::filesystem::exists(item.GetMp3Path().GetText()));
  }

  // In a child process: converts with files limited to limit bytes and exits with 0 when the
  // item failed as a full disk should make it fail, leaving nothing behind.
  [[noreturn]] void ConvertWithFileSizeLimit(const std::string& wav, rlim_t limit) {
    ScriptedMessageBox childBoxes;
    auto item = MakeItem(wav, Vbr(5), "full.mp3");
    item->tags.writeId3v1 = item->tags.writeId3v2 = 1;
    item->tags.title = CStr("Full");
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit r = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    ConvertWavToMp3(item.get());
    const auto shown = childBoxes.Boxes();
    const bool ok = shown.size() == 1 &&
                    shown[0].text == "Error occurs during encoding of the audio stream." &&
                    shown[0].style == MsgBox::IconError && !item->checked && !item->busy &&
                    !item->mp3.present && item->percent == 0;
    std::string left;
    for (const std::string& f : FilesIn(dir))
      if (f != "in.wav") left += f + " ";
    if (!ok || !left.empty())
      std::fprintf(stderr, "boxes %zu (%s), checked %d, present %d, percent %d, left: %s\n",
                   shown.size(), shown.empty() ? "" : shown[0].text.c_str(),
                   int(item->checked.load()), int(item->mp3.present.load()),
                   int(item->percent.load()), left.c_str());
    std::_Exit(ok && left.empty() ? 0 : 1);
  }

  TempDir dir;
  ScriptedMessageBox boxes;
};

// The file of the shared library that holds a symbol.
std::string LibraryFileOf(void* symbol) {
  Dl_info info{};
  return ::dladdr(symbol, &info) && info.dli_fname ? info.dli_fname : "";
}

// ---- output ----

TEST_F(Mp3ConverterTest, DecodesToTheSourcesLengthAndContent) {
  const size_t frames = kRate * 3 + 777;  // not a whole number of MP3 frames
  const auto stereo = Tone(frames, kRate, {440, 1000});
  const auto mono = Tone(frames, kRate, {440});
  const struct Case {
    const char* name;
    Mp3EncoderSettings settings;
    bool monoInput;
    long rate;
    int channels;
  } cases[] = {
      {"CBR joint stereo", Cbr(128, 1), false, 44100, 2},
      {"CBR stereo 320", Cbr(320, 2), false, 44100, 2},
      {"VBR", Vbr(5), false, 44100, 2},
      {"VBR best", Vbr(9), false, 44100, 2},
      {"mono input to joint stereo", Cbr(128, 1), true, 44100, 2},
      {"stereo input to mono", Cbr(64, 0), false, 44100, 1},
      {"MPEG-2 at 22050 Hz", [] { Mp3EncoderSettings s = Cbr(64, 1); s.MPEGVersion = 1; s.SampleRate = 22050; return s; }(), false, 22050, 2},
      {"VBR MPEG-2 at 24000 Hz", [] { Mp3EncoderSettings s = Vbr(4); s.MPEGVersion = 1; s.SampleRate = 24000; s.VBRMinBitrate = 8; s.VBRMaxBitrate = 160; return s; }(), false, 24000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = MakeItem(Wav16(c.monoInput ? 1 : 2, kRate, c.monoInput ? mono : stereo), c.settings);
    ConvertWavToMp3(item.get());
    ExpectConverted(*item);
    const Decoded d = DecodeMp3(item->GetMp3Path().GetText());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.channels, c.channels);
    const long expected = static_cast<long>(frames * c.rate / kRate);
    const long got = static_cast<long>(d.Frames());
    const Mp3Scan scan = ScanMp3(ReadFile(item->GetMp3Path().GetText()));
    if (c.settings.VBR) {
      // The LAME header tells the decoder the delay and the padding.
      ASSERT_TRUE(scan.xing.present);
      EXPECT_LE(std::labs(got - expected), 1152);
    } else {
      EXPECT_FALSE(scan.xing.present);
      const long samplesPerFrame = scan.frames.empty() ? 1152 : scan.frames[0].samples;
      EXPECT_GE(got - kCodecDelay, expected);
      EXPECT_LT(got - kCodecDelay - expected, samplesPerFrame) << "within one frame after the delay";
    }
    // The left channel carries 440 Hz; the right one 1000 Hz (both 440 Hz from a mono source).
    const size_t from = d.rate / 2, to = d.rate * 5 / 2;
    if (c.channels == 2) {
      EXPECT_GT(ToneLevel(d, 0, 440, from, to), 10000);
      EXPECT_GT(ToneLevel(d, 1, c.monoInput ? 440 : 1000, from, to), 10000);
      EXPECT_LT(ToneLevel(d, 0, 1000, from, to), 500);
    } else {
      // Mono is the average of the channels: each tone at half its level.
      EXPECT_NEAR(ToneLevel(d, 0, 440, from, to), 8000, 1500);
      EXPECT_NEAR(ToneLevel(d, 0, 1000, from, to), 8000, 1500);
    }
    std::filesystem::remove(item->GetMp3Path().GetText());
  }
}

// A stereo file whose channels cancel out is silent in mono: the frames are averaged.
TEST_F(Mp3ConverterTest, MonoAveragesTheChannels) {
  std::vector<int16_t> pcm = Tone(kRate * 2, kRate, {440, 440});
  for (size_t i = 1; i < pcm.size(); i += 2) pcm[i] = static_cast<int16_t>(-pcm[i]);
  auto item = MakeItem(Wav16(2, kRate, pcm), Cbr(128, 0));
  ConvertWavToMp3(item.get());
  ExpectConverted(*item);
  const Decoded d = DecodeMp3(item->GetMp3Path().GetText());
  ASSERT_EQ(d.channels, 1);
  EXPECT_LT(Rms(d, 0, 0, d.Frames()), 5.0);
}

// Only the data chunk is encoded: loud chunks before and after silent samples stay out.
TEST_F(Mp3ConverterTest, EncodesOnlyTheDataChunk) {
  const std::string loud = PcmBytes(Tone(kRate, kRate, {300, 300}));
  const std::string silence(kRate * 4, '\0');
  const std::string wav = Riff(Chunk("fmt ", FmtBody(1, 2, kRate, 16)) + Chunk("LIST", loud) +
                               Chunk("data", silence) + Chunk("junk", loud));
  auto item = MakeItem(wav, Vbr(5));
  ConvertWavToMp3(item.get());
  ExpectConverted(*item);
  const Decoded d = DecodeMp3(item->GetMp3Path().GetText());
  ASSERT_TRUE(d.ok);
  EXPECT_LE(std::labs(static_cast<long>(d.Frames()) - static_cast<long>(kRate)), 1152);
  EXPECT_LT(Rms(d, 0, 0, d.Frames()), 1.0);
  EXPECT_LT(Rms(d, 1, 0, d.Frames()), 1.0);
}

// With both tags: ID3v2 in front, the VBR header right after it counting the frames, the
// ID3v1 block at the end; the tags read back with the item's texts.
TEST_F(Mp3ConverterTest, VbrHeaderAndTagsReadBack) {
  auto item = MakeItem(Wav16(2, kRate, Tone(kRate * 5, kRate, {440, 660})), Vbr(6));
  item->tags.writeId3v1 = 1;
  item->tags.writeId3v2 = 1;
  item->tags.title = CStr("Grüße aus Köln");
  item->tags.artist = CStr("Ωmega Ensemble");
  item->tags.album = CStr("Live");
  item->tags.year = CStr("1999");
  item->tags.track = 7;
  item->tags.comment = CStr("first take");
  ConvertWavToMp3(item.get());
  ExpectConverted(*item);
  const std::string path = item->GetMp3Path().GetText();
  const std::string bytes = ReadFile(path);

  const Mp3Scan scan = ScanMp3(bytes);
  EXPECT_GT(scan.id3v2Bytes, 0u);
  EXPECT_TRUE(scan.id3v1);
  EXPECT_TRUE(scan.gapFree);
  ASSERT_TRUE(scan.xing.present);
  ASSERT_TRUE(scan.xing.hasFrames);
  EXPECT_EQ(scan.xing.frames, scan.frames.size() - 1);
  EXPECT_EQ(scan.xing.bytes, scan.streamBytes);
  EXPECT_EQ(item->mp3.size.load(), bytes.size());

  // ID3v1: Latin-1, fixed fields.
  const std::string v1 = bytes.substr(bytes.size() - 128);
  EXPECT_EQ(v1.substr(3, 14), "Gr\xFC\xDF" "e aus K\xF6ln");
  EXPECT_EQ(v1.substr(63, 4), "Live");
  EXPECT_EQ(v1.substr(93, 4), "1999");
  EXPECT_EQ(static_cast<unsigned char>(v1[126]), 7);

  ID3_Tag tag;
  tag.Link(path.c_str(), ID3TT_ID3V2);
  auto text = [&](ID3_FrameID id) {
    const ID3_Frame* f = tag.Find(id);
    return f ? Id3v2FieldText(f->GetField(ID3FN_TEXT)) : std::string("(none)");
  };
  EXPECT_EQ(text(ID3FID_TITLE), "Grüße aus Köln");
  EXPECT_EQ(text(ID3FID_LEADARTIST), "Ωmega Ensemble");
  EXPECT_EQ(text(ID3FID_ALBUM), "Live");
  EXPECT_EQ(text(ID3FID_YEAR), "1999");
  EXPECT_EQ(text(ID3FID_TRACKNUM), "7");

  // The decoder still finds the right length behind the tags.
  const Decoded d = DecodeMp3(path);
  EXPECT_LE(std::labs(static_cast<long>(d.Frames()) - static_cast<long>(kRate * 5)), 1152);
}

// CBR: no VBR header is asked for, none is written.
TEST_F(Mp3ConverterTest, CbrHasNoVbrHeader) {
  auto item = MakeItem(Wav16(2, kRate, Tone(kRate, kRate, {440, 660})), Cbr(192, 2));
  ConvertWavToMp3(item.get());
  ExpectConverted(*item);
  const Mp3Scan scan = ScanMp3(ReadFile(item->GetMp3Path().GetText()));
  EXPECT_FALSE(scan.xing.present);
  ASSERT_FALSE(scan.frames.empty());
  for (const FrameHeader& h : scan.frames) ASSERT_EQ(h.bitrate, 192);
}

// The record as the item's settings fill it.
TEST_F(Mp3ConverterTest, FillsTheRecordFromTheSettings) {
  Mp3EncoderSettings s = testsupport::Mp3SettingsWithEveryField();  // CRC on, preset 3
  BladeEncConfig c;
  std::memset(&c, 0x55, sizeof c);
  FillBladeEncConfig(c, s, 48000);
  EXPECT_EQ(c.dwConfig, 256u);
  EXPECT_EQ(c.dwStructVersion, 1u);
  EXPECT_EQ(c.dwStructSize, 331u);
  EXPECT_EQ(c.dwSampleRate, 48000u);
  EXPECT_EQ(c.dwReSampleRate, 22050u);
  EXPECT_EQ(c.nMode, BE_MP3_MODE_MONO);
  EXPECT_EQ(c.dwBitrate, 32u);
  EXPECT_EQ(c.dwMaxBitrate, 128u);
  EXPECT_EQ(c.nPreset, 3);
  EXPECT_EQ(c.dwMpegVersion, 0u);
  EXPECT_EQ(c.bPrivate, 1u);
  EXPECT_EQ(c.bCRC, 1u);
  EXPECT_EQ(c.bCopyright, 1u);
  EXPECT_EQ(c.bOriginal, 1u);
  EXPECT_EQ(c.bWriteVBRHeader, 1u);
  EXPECT_EQ(c.bEnableVBR, 1u);
  EXPECT_EQ(c.nVBRQuality, 7);
  EXPECT_EQ(c.nQuality, 0);
  for (uint8_t b : c.btReserved) ASSERT_EQ(b, 0);

  s.VBR = 0;
  s.CRC = 0;
  const struct {
    int channelMode, nMode;
  } modes[] = {{0, 3}, {1, 1}, {2, 0}, {3, 2}, {9, 0}};
  for (const auto& m : modes) {
    s.ChannelMode = m.channelMode;
    s.MPEGVersion = 0;
    FillBladeEncConfig(c, s, 44100);
    EXPECT_EQ(c.nMode, m.nMode);
    EXPECT_EQ(c.dwBitrate, 64u);
    EXPECT_EQ(c.dwMaxBitrate, 0u);
    EXPECT_EQ(c.nVBRQuality, 0);
    EXPECT_EQ(c.bWriteVBRHeader, 0u);
    EXPECT_EQ(c.dwMpegVersion, 1u);
    EXPECT_EQ(c.bCRC, 0u);
  }
}

// ---- the feeder loops, with an encoder that records what it is given ----

struct Recorder {
  std::vector<std::vector<int16_t>> chunks;
  std::vector<int> percents;
  std::atomic<uint8_t>* percent = nullptr;
  uint32_t outputPerChunk = 4;
  bool failAt3 = false;
};
Recorder* theRecorder = nullptr;

BE_ERR RecordChunk(HBE_STREAM, uint32_t n, const int16_t* samples, uint8_t* out, uint32_t* produced) {
  Recorder& r = *theRecorder;
  if (r.failAt3 && r.chunks.size() == 3) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  r.chunks.emplace_back(samples, samples + n);
  r.percents.push_back(r.percent->load());
  std::memset(out, 'm', r.outputPerChunk);
  *produced = r.outputPerChunk;
  return BE_ERR_SUCCESSFUL;
}

class FeederTest : public ::testing::Test {
protected:
  void SetUp() override {
    theRecorder = &recorder;
    recorder.percent = &percent;
    encoder.encodeChunk = RecordChunk;
    GetConversionStopFlag() = 0;
  }
  void TearDown() override {
    theRecorder = nullptr;
    GetConversionStopFlag() = 0;
  }
  FeedResult Feed(const std::string& wav, uint32_t dwSamples, bool mono, std::FILE* out = nullptr) {
    WriteFile(dir.File("f.wav"), wav);
    CWavReader reader;
    EXPECT_EQ(reader.Open(dir.File("f.wav").c_str()), CWavReader::OpenResult::Ok);
    std::FILE* f = out ? out : std::fopen(dir.File("f.mp3").c_str(), "wb");
    const FeedResult r = EncodePcmChunks(encoder, 1, dwSamples, reader, f, 8192, mono, percent);
    if (!out) std::fclose(f);
    return r;
  }
  std::vector<int16_t> All() const {
    std::vector<int16_t> all;
    for (const auto& c : recorder.chunks) all.insert(all.end(), c.begin(), c.end());
    return all;
  }

  TempDir dir;
  Recorder recorder;
  BladeEncFunctions encoder;
  std::atomic<uint8_t> percent{0};
};

TEST_F(FeederTest, EachLayoutPassesItsValues) {
  auto wav = [](unsigned channels, unsigned bits, const std::string& samples) {
    return Riff(Chunk("fmt ", FmtBody(1, channels, kRate, bits)) + Chunk("data", samples) +
                Chunk("LIST", std::string(64, '\x7F')));
  };
  const std::string s16 = PcmBytes({3, -4, 100, 200, -32768, 32767, -7, 0, 1000, -1000});
  const std::string u8 = std::string("\x80\xFF\x00\x81\x7F\x80\xC0\x40", 8);
  const struct Case {
    const char* name;
    std::string file;
    bool mono;
    std::vector<int16_t> passed;
  } cases[] = {
      {"16-bit stereo", wav(2, 16, s16), false, {3, -4, 100, 200, -32768, 32767, -7, 0, 1000, -1000}},
      {"16-bit stereo to mono", wav(2, 16, s16), true, {0, 150, 0, -3, 0}},
      {"16-bit mono to stereo", wav(1, 16, s16), false,
       {3, 3, -4, -4, 100, 100, 200, 200, -32768, -32768, 32767, 32767, -7, -7, 0, 0, 1000, 1000, -1000, -1000}},
      {"16-bit mono", wav(1, 16, s16), true, {3, -4, 100, 200, -32768, 32767, -7, 0, 1000, -1000}},
      {"8-bit stereo", wav(2, 8, u8), false, {0, 32512, -32768, 256, -256, 0, 16384, -16384}},
      {"8-bit stereo to mono", wav(2, 8, u8), true, {(0xBF - 128) * 256, (0x40 - 128) * 256, (0x7F - 128) * 256, 0}},
      {"8-bit mono to stereo", wav(1, 8, u8), false,
       {0, 0, 32512, 32512, -32768, -32768, 256, 256, -256, -256, 0, 0, 16384, 16384, -16384, -16384}},
      {"8-bit mono", wav(1, 8, u8), true, {0, 32512, -32768, 256, -256, 0, 16384, -16384}},
  };
  for (const Case& c : cases) {
    for (uint32_t dwSamples : {4u, 1152u}) {
      recorder.chunks.clear();
      EXPECT_EQ(Feed(c.file, dwSamples, c.mono), FeedResult::Done) << c.name;
      EXPECT_EQ(All(), c.passed) << c.name << ", chunk " << dwSamples;
      for (const auto& chunk : recorder.chunks) EXPECT_LE(chunk.size(), dwSamples) << c.name;
    }
  }
}

// The last read takes just the remaining bytes; the percent stays below 98 and grows.
TEST_F(FeederTest, ChunksAndProgress) {
  const std::vector<int16_t> pcm = Tone(10000, kRate, {440, 550});
  ASSERT_EQ(Feed(Wav16(2, kRate, pcm), 2304, false), FeedResult::Done);
  ASSERT_EQ(recorder.chunks.size(), (pcm.size() + 2303) / 2304);
  for (size_t i = 0; i + 1 < recorder.chunks.size(); ++i) EXPECT_EQ(recorder.chunks[i].size(), 2304u);
  EXPECT_EQ(recorder.chunks.back().size(), pcm.size() % 2304);
  EXPECT_EQ(All(), pcm);
  EXPECT_EQ(recorder.percents.front(), 0);
  for (size_t i = 1; i < recorder.percents.size(); ++i) {
    EXPECT_GE(recorder.percents[i], recorder.percents[i - 1]);
    EXPECT_LT(recorder.percents[i], 98);
  }
  EXPECT_GT(percent.load(), 85);
  EXPECT_LT(percent.load(), 98);
  EXPECT_EQ(testsupport::ReadFile(dir.File("f.mp3")), std::string(4 * recorder.chunks.size(), 'm'));
}

TEST_F(FeederTest, FailuresEndTheFeed) {
  const std::string wav = Wav16(2, kRate, Tone(20000, kRate, {440, 550}));
  recorder.failAt3 = true;
  EXPECT_EQ(Feed(wav, 2304, false), FeedResult::EncodeFailed);
  EXPECT_EQ(percent.load(), 0);
  EXPECT_EQ(recorder.chunks.size(), 3u);

  recorder = Recorder{};
  recorder.percent = &percent;
  recorder.outputPerChunk = 3000;
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(Feed(wav, 2304, false, full), FeedResult::WriteFailed);
  std::fclose(full);
  EXPECT_EQ(percent.load(), 0);

  recorder.chunks.clear();
  GetConversionStopFlag() = 1;
  EXPECT_EQ(Feed(wav, 2304, false), FeedResult::Stopped);
  EXPECT_TRUE(recorder.chunks.empty());
  EXPECT_EQ(percent.load(), 0);

  // An empty data chunk feeds nothing and is done.
  GetConversionStopFlag() = 0;
  WriteFile(dir.File("x.wav"), Riff(Chunk("fmt ", FmtBody(1, 2, kRate, 16)) + Chunk("data", "")));
  CWavReader empty;
  ASSERT_EQ(empty.Open(dir.File("x.wav").c_str()), CWavReader::OpenResult::Ok);
  std::FILE* f = std::fopen(dir.File("x.mp3").c_str(), "wb");
  EXPECT_EQ(EncodePcmChunks(encoder, 1, 2304, empty, f, 8192, false, percent), FeedResult::Done);
  std::fclose(f);
}

// ---- failures of the converter ----

TEST_F(Mp3ConverterTest, MissingLibraryIsReportedAndTriedAgain) {
  TempDir empty;
  FreeMp3EncoderLibrary();
  SetMp3EncoderLibraryFolder(empty.Str());
  auto item = MakeItem(Wav16(2, kRate, Tone(4410, kRate, {440, 550})), Cbr());
  ConvertWavToMp3(item.get());
  ExpectFailed(*item, "Error at loading <lame_enc.dll> dynamic library!", MsgBox::OkOnly);
  EXPECT_FALSE(IsMp3EncoderLibraryLoaded());

  // A library without the entry points: unloaded again, no message.
  std::filesystem::copy_file(LibraryFileOf(reinterpret_cast<void*>(&mpg123_init)), empty.File("lame_enc.so"));
  item->checked = true;
  ConvertWavToMp3(item.get());
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_FALSE(item->checked);
  EXPECT_FALSE(item->busy);
  EXPECT_FALSE(IsMp3EncoderLibraryLoaded());

  // The next item finds the library.
  SetMp3EncoderLibraryFolder(TW_PROGRAM_DIR);
  item->checked = true;
  ConvertWavToMp3(item.get());
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_TRUE(item->mp3.present);
  EXPECT_TRUE(IsMp3EncoderLibraryLoaded());
}

TEST_F(Mp3ConverterTest, UnusableInputOrOutputFailsTheItem) {
  const std::string good = Wav16(2, kRate, Tone(4410, kRate, {440, 550}));
  const struct Case {
    const char* name;
    std::string wav;
    Mp3EncoderSettings settings;
    const char* mp3;
    bool removeWav;
    const char* text;
    unsigned style;
  } cases[] = {
      {"missing WAV", good, Cbr(), "out.mp3", true, "Unable to open wav file for read.\n\nFile: ", MsgBox::IconWarning},
      {"not a WAV", "garbage, not RIFF at all", Cbr(), "out.mp3", false, "Unable to read wav file.", MsgBox::IconWarning},
      {"24-bit", Riff(Chunk("fmt ", FmtBody(1, 2, kRate, 24)) + Chunk("data", std::string(6000, '\1'))), Cbr(), "out.mp3", false, "24-bit PCM", MsgBox::IconWarning},
      {"bitrate the encoder has not", good, Cbr(150), "out.mp3", false, "Unable to initialize Lame encoder.", MsgBox::IconError},
      {"output below a file", good, Cbr(), "in.wav/out.mp3", false, "Unable to create an output file for encoded audio stream.\n\nFile: ", MsgBox::IconError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMessageBox caseBoxes;
    auto item = MakeItem(c.wav, c.settings, c.mp3);
    if (c.removeWav) std::filesystem::remove(item->GetWavPath().GetText());
    ConvertWavToMp3(item.get());
    const auto shown = caseBoxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(c.text), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].style, c.style);
    EXPECT_FALSE(item->checked);
    EXPECT_FALSE(item->busy);
    EXPECT_FALSE(item->mp3.present);
    EXPECT_EQ(FilesIn(dir), c.removeWav ? std::vector<std::string>{} : std::vector<std::string>{"in.wav"});
  }
}

// A stop in the middle deletes the partial MP3, shows nothing and leaves the item pending; the
// next run converts it completely.
TEST_F(Mp3ConverterTest, StopLeavesTheItemPending) {
  auto item = MakeItem(Wav16(2, kRate, Tone(kRate * 30, kRate, {440, 550})), Cbr());
  std::thread stopper([&] {
    testsupport::WaitFor([&] { return item->percent.load() >= 10; }, 120000);
    GetConversionStopFlag() = 1;
  });
  ConvertWavToMp3(item.get());
  stopper.join();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(item->checked);
  EXPECT_FALSE(item->busy);
  EXPECT_EQ(item->percent, 0);
  EXPECT_FALSE(item->mp3.present);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"in.wav"});

  GetConversionStopFlag() = 0;
  ConvertWavToMp3(item.get());
  ExpectConverted(*item);
  const Decoded d = DecodeMp3(item->GetMp3Path().GetText());
  EXPECT_GE(static_cast<long>(d.Frames()), static_cast<long>(kRate * 30));
}

// After the MP3: the playlist entry, and the input deleted when its part says so.
TEST_F(Mp3ConverterTest, PlaylistAndDeletedInput) {
  CPlaylistOptions playlist = theSettings.GetPlaylistOptions();
  playlist.disabled = 0;
  playlist.type = PlaylistM3u;
  theSettings.SetPlaylistOptions(playlist);
  auto item = MakeItem(Wav16(1, kRate, Tone(kRate, kRate, {440})), Cbr());
  item->wav.deleteAfter = true;
  ConvertWavToMp3(item.get());
  ExpectConverted(*item);
  EXPECT_FALSE(item->wav.present);
  EXPECT_FALSE(std::filesystem::exists(dir.File("in.wav")));
  const std::vector<std::string> files = FilesIn(dir);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1], "out.mp3");
  EXPECT_NE(ReadFile(dir.File(files[0])).find("out.mp3"), std::string::npos) << files[0];
}

// A full disk: the file system refuses the bytes at some point of the sequence (inside the
// feed, at the last frames, at the ID3v1 block or close, at the ID3v2 tag). Each run in a child
// process whose files may not grow beyond the limit.
TEST_F(Mp3ConverterTest, FullDiskFailsTheItemAndLeavesNoFile) {
  const std::string wav = Wav16(2, kRate, Tone(kRate * 4, kRate, {440, 550}));
  // The sizes of a complete run.
  auto probe = MakeItem(wav, Vbr(5));
  probe->tags.writeId3v1 = probe->tags.writeId3v2 = 1;
  probe->tags.title = CStr("Full");
  ConvertWavToMp3(probe.get());
  ExpectConverted(*probe);
  const std::string done = ReadFile(probe->GetMp3Path().GetText());
  const Mp3Scan scan = ScanMp3(done);
  const size_t withoutV2 = done.size() - scan.id3v2Bytes;
  std::filesystem::remove(probe->GetMp3Path().GetText());

  const struct {
    const char* name;
    rlim_t limit;
  } limits[] = {
      {"inside the feed", 5000},
      {"at the last frames", withoutV2 - 128 - 200},
      {"at the ID3v1 block", withoutV2 - 60},
      {"at the ID3v2 tag", withoutV2 + 10},
  };
  for (const auto& l : limits) {
    SCOPED_TRACE(l.name);
    EXPECT_EXIT(ConvertWithFileSizeLimit(wav, l.limit), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
