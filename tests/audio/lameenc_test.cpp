// The encoder library "lame_enc.so" through its BladeEnc entry points: every field of the record
// that the program fills shows in the frames it writes, settings the encoder would change or
// refuses make beInitStream fail, and the VBR header written after close counts the frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "audio/lame_enc/BladeEnc.h"
#include "platform/SharedLibrary.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/support/TestSupport.h"

using namespace mp3test;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The library is loaded once for the whole suite and its entry points are kept in static pointers,
// while dir is a new folder for each test. A test takes a valid record from Config(), changes the
// fields it is about, and either calls init itself or lets EncodeToFile run the whole init,
// encode, deinit, close sequence.
class LameEncTest : public ::testing::Test {
protected:
  // ASSERT_TRUE returns from this function when the load fails, so the lookups below are not
  // reached and the pointers stay null.
  static void SetUpTestSuite() {
    library = new SharedLibrary;
    ASSERT_TRUE(library->Load(std::string(TW_PROGRAM_DIR) + "/lame_enc.so")) << library->LastError();
    init = library->Function<BEINITSTREAM>("beInitStream");
    encode = library->Function<BEENCODECHUNK>("beEncodeChunk");
    deinit = library->Function<BEDEINITSTREAM>("beDeinitStream");
    close = library->Function<BECLOSESTREAM>("beCloseStream");
    writeVbr = library->Function<BEWRITEVBRHEADER>("beWriteVBRHeader");
    version = library->Function<BEVERSION>("beVersion");
  }
  static void TearDownTestSuite() {
    delete library;
    library = nullptr;
  }

  // The braces zero the record, so every field not set here starts as 0: constant bitrate, no
  // header flags, no VBR header. Input and output rates are equal, so nothing is resampled. It is
  // returned by value, so a test can change its copy without touching another test's settings.
  static BladeEncConfig Config() {
    BladeEncConfig c{};
    c.dwConfig = BE_CONFIG_LAME;
    c.dwStructVersion = 1;
    // The size and the version are part of the contract with the library:
    // RefusesWhatTheEncoderWouldNotHonour expects a record with size 200 or version 2 to be turned
    // down.
    c.dwStructSize = sizeof(BladeEncConfig);
    c.dwSampleRate = 44100;
    c.dwReSampleRate = 44100;
    c.nMode = BE_MP3_MODE_JSTEREO;
    c.dwBitrate = 128;
    c.dwMpegVersion = MPEG1;
    return c;
  }

  // Encodes the interleaved samples into a file; the file's bytes, or empty on any failure.
  std::string EncodeToFile(BladeEncConfig c, const std::vector<int16_t>& samples,
                           const std::string& path) {
    // dwSamples counts single 16-bit values over all channels, not sample frames: for MPEG-1
    // stereo it is 2304, which is 1152 per channel.
    uint32_t dwSamples = 0, bufferSize = 0;
    HBE_STREAM stream = 0;
    // A refused record leaves no stream to close and the file has not been opened yet, so
    // returning here leaks nothing.
    if (init(&c, &dwSamples, &bufferSize, &stream) != BE_ERR_SUCCESSFUL) return {};
    std::vector<uint8_t> out(bufferSize);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // From here on ok carries the first failure forward. If the file cannot be opened, the loop
    // and the deinit call are skipped, but the stream is still closed.
    bool ok = f != nullptr;
    // Steps by whole chunks, and the last one may be short. The 352800 values of the VBR test make
    // 153 chunks of 2304 and a last one of 288.
    for (size_t at = 0; ok && at < samples.size(); at += dwSamples) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(dwSamples, samples.size() - at));
      uint32_t produced = 0;
      // An encode call may give no bytes while the encoder is still collecting input. That is no
      // error: fwrite of 0 bytes returns 0, which equals produced.
      ok = encode(stream, n, samples.data() + at, out.data(), &produced) == BE_ERR_SUCCESSFUL &&
           std::fwrite(out.data(), 1, produced, f) == produced;
    }
    uint32_t produced = 0;
    // deinit hands out the frames the encoder still holds, so it has to come after the last chunk
    // and before close; without its bytes the end of the sound would be missing from the file.
    ok = ok && deinit(stream, out.data(), &produced) == BE_ERR_SUCCESSFUL &&
         std::fwrite(out.data(), 1, produced, f) == produced;
    // close stands before "&& ok" so that it runs even after an earlier failure; the other way
    // round, a failed encode would leave the stream open. The fclose below is ordered the same
    // way.
    ok = close(stream) == BE_ERR_SUCCESSFUL && ok;
    if (f) ok = std::fclose(f) == 0 && ok;
    // Read only after fclose has flushed the buffered bytes. The file stays on disk, so a test can
    // then pass the same path to writeVbr.
    return ok ? ReadFile(path) : std::string();
  }

  static SharedLibrary* library;
  static BEINITSTREAM init;
  static BEENCODECHUNK encode;
  static BEDEINITSTREAM deinit;
  static BECLOSESTREAM close;
  static BEWRITEVBRHEADER writeVbr;
  static BEVERSION version;
  TempDir dir;
};

// Null until SetUpTestSuite fills them, which is what the first assertion of
// ExportsTheEntryPointsAndVersion relies on.
SharedLibrary* LameEncTest::library = nullptr;
BEINITSTREAM LameEncTest::init = nullptr;
BEENCODECHUNK LameEncTest::encode = nullptr;
BEDEINITSTREAM LameEncTest::deinit = nullptr;
BECLOSESTREAM LameEncTest::close = nullptr;
BEWRITEVBRHEADER LameEncTest::writeVbr = nullptr;
BEVERSION LameEncTest::version = nullptr;

TEST_F(LameEncTest, ExportsTheEntryPointsAndVersion) {
  ASSERT_TRUE(init && encode && deinit && close && writeVbr && version);
  BladeEncVersion v;
  // Filled with a pattern that is not zero, so fields that beVersion leaves unwritten show up: an
  // untouched month would read 171, and an untouched homepage would have no terminating zero.
  std::memset(&v, 0xAB, sizeof v);
  version(&v);
  EXPECT_EQ(v.byDLLMajorVersion, 1);
  EXPECT_EQ(v.byMajorVersion, 3);  // the engine
  EXPECT_GE(v.wYear, 2024);
  EXPECT_TRUE(v.byMonth >= 1 && v.byMonth <= 12);
  EXPECT_NE(std::memchr(v.zHomepage, 0, sizeof v.zHomepage), nullptr);
}

// The chunk and buffer sizes follow the channel count and the MPEG version's frame length.
TEST_F(LameEncTest, ChunkSizesFollowModeAndVersion) {
  // The expected samples are the frame length, 1152 for MPEG-1 and 576 for MPEG-2, times the
  // channels. The output side decides: 44100 Hz stereo going in but 22050 Hz MPEG-2 coming out
  // gives 576 * 2 = 1152.
  const struct {
    int mode;
    uint32_t inRate, outRate, version;
    uint32_t samples;
  } cases[] = {
      {BE_MP3_MODE_JSTEREO, 44100, 44100, MPEG1, 2304},
      {BE_MP3_MODE_STEREO, 48000, 48000, MPEG1, 2304},
      {BE_MP3_MODE_MONO, 44100, 44100, MPEG1, 1152},
      {BE_MP3_MODE_JSTEREO, 44100, 22050, MPEG2, 1152},
      {BE_MP3_MODE_MONO, 22050, 22050, MPEG2, 576},
  };
  for (const auto& t : cases) {
    BladeEncConfig c = Config();
    c.nMode = t.mode;
    c.dwSampleRate = t.inRate;
    c.dwReSampleRate = t.outRate;
    c.dwMpegVersion = t.version;
    // 64 is a valid bitrate in both MPEG-1 and MPEG-2 Layer III, so one value serves all the rows.
    c.dwBitrate = 64;
    uint32_t samples = 0, bufferSize = 0;
    HBE_STREAM stream = 0;
    ASSERT_EQ(init(&c, &samples, &bufferSize, &stream), BE_ERR_SUCCESSFUL) << t.mode << " " << t.outRate;
    EXPECT_NE(stream, 0u);
    EXPECT_EQ(samples, t.samples);
    // LAME's worst case for one call: 7200 bytes plus 1.25 times the samples per channel. For 2304
    // stereo values that is 7200 + 1152 * 5 / 4 = 8640 bytes.
    EXPECT_GE(bufferSize, 7200u + samples / (t.mode == BE_MP3_MODE_MONO ? 1 : 2) * 5 / 4);
    // More than one chunk's worth does not fit the output buffer the caller was told about.
    std::vector<int16_t> pcm(samples + 2);
    std::vector<uint8_t> out(bufferSize);
    uint32_t produced = 0;
    // Two values too many are still a whole stereo pair, so the refusal is about the size and not
    // about an odd count. The pcm vector really holds that many, so the call never names memory
    // outside it.
    EXPECT_EQ(encode(stream, samples + 2, pcm.data(), out.data(), &produced), BE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(close(stream), BE_ERR_SUCCESSFUL);
    // The first close ends the handle's life; using it again must be reported as an invalid
    // handle.
    EXPECT_EQ(close(stream), BE_ERR_INVALID_HANDLE);
  }
}

// Settings that the encoder cannot honour as asked are refused, not changed.
TEST_F(LameEncTest, RefusesWhatTheEncoderWouldNotHonour) {
  // Each row spoils a record that is otherwise valid, so the refusal can be put down to that one
  // setting. Lambdas without captures convert to plain function pointers, which lets the table be
  // a simple array.
  const struct {
    const char* name;
    void (*change)(BladeEncConfig&);
    BE_ERR expected;
  } cases[] = {
      {"not the LAME record", [](BladeEncConfig& c) { c.dwConfig = BE_CONFIG_MP3; }, BE_ERR_INVALID_FORMAT},
      {"record size", [](BladeEncConfig& c) { c.dwStructSize = 200; }, BE_ERR_INVALID_FORMAT},
      {"record version", [](BladeEncConfig& c) { c.dwStructVersion = 2; }, BE_ERR_INVALID_FORMAT},
      {"no such MPEG-1 bitrate", [](BladeEncConfig& c) { c.dwBitrate = 150; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"MPEG-2 bitrate above 160", [](BladeEncConfig& c) {
         // The version and the rate are changed together to make a valid MPEG-2 record, which
         // leaves 192 as the only thing wrong.
         c.dwMpegVersion = MPEG2; c.dwReSampleRate = 22050; c.dwBitrate = 192; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"no CBR bitrate", [](BladeEncConfig& c) { c.dwBitrate = 0; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"MPEG-1 at an MPEG-2 rate", [](BladeEncConfig& c) { c.dwReSampleRate = 22050; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"MPEG-2 at an MPEG-1 rate", [](BladeEncConfig& c) { c.dwMpegVersion = MPEG2; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"not an MP3 rate", [](BladeEncConfig& c) { c.dwReSampleRate = 44000; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"no input rate", [](BladeEncConfig& c) { c.dwSampleRate = 0; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"channel mode", [](BladeEncConfig& c) { c.nMode = 4; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"MPEG version", [](BladeEncConfig& c) { c.dwMpegVersion = 2; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"VBR quality", [](BladeEncConfig& c) { c.bEnableVBR = 1; c.nVBRQuality = 10; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"VBR minimum above maximum", [](BladeEncConfig& c) {
         // With VBR on, dwBitrate is the lower limit and dwMaxBitrate the upper one, so 256 to 128
         // is an empty range.
         c.bEnableVBR = 1; c.dwBitrate = 256; c.dwMaxBitrate = 128; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"emphasis", [](BladeEncConfig& c) { c.dwEmphasis = 2; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"preset", [](BladeEncConfig& c) { c.nPreset = 15; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
  };
  for (const auto& t : cases) {
    BladeEncConfig c = Config();
    t.change(c);
    // The handle starts as 99 so that the check for 0 proves that a failed init clears it, rather
    // than leaving the caller's old value to be taken for a stream.
    uint32_t samples = 7, bufferSize = 7;
    HBE_STREAM stream = 99;
    EXPECT_EQ(init(&c, &samples, &bufferSize, &stream), t.expected) << t.name;
    EXPECT_EQ(stream, 0u) << t.name;
  }
  EXPECT_EQ(close(12345), BE_ERR_INVALID_HANDLE);
}

// Mode, version, rate, bitrate and the four header flags appear in every frame written.
TEST_F(LameEncTest, FramesCarryTheRecordsFields) {
  // One frequency per channel. A mono stream needs its own samples, because interleaved stereo
  // data would be read as one channel of twice the length.
  const auto stereo = Tone(44100, 44100, {440, 660});
  const auto mono = Tone(44100, 44100, {440});
  const struct {
    const char* name;
    int mode;
    uint32_t inRate, outRate, version, bitrate;
    bool crc, priv, copyright, original;
    // headerMode is the channel mode as the MPEG frame header codes it: 0 stereo, 1 joint stereo,
    // 2 dual channel, 3 mono. headerVersion is ten times the MPEG version. The 11025 Hz row asks
    // for MPEG2 but expects 25, since that rate exists only in MPEG-2.5.
    int headerMode, headerVersion;
  } cases[] = {
      {"joint stereo", BE_MP3_MODE_JSTEREO, 44100, 44100, MPEG1, 128, false, false, false, false, 1, 10},
      {"stereo, all flags", BE_MP3_MODE_STEREO, 44100, 44100, MPEG1, 192, true, true, true, true, 0, 10},
      {"dual channel, CRC", BE_MP3_MODE_DUALCHANNEL, 44100, 48000, MPEG1, 256, true, false, false, true, 2, 10},
      {"mono, copyright", BE_MP3_MODE_MONO, 44100, 32000, MPEG1, 64, false, false, true, false, 3, 10},
      {"MPEG-2 resampled", BE_MP3_MODE_JSTEREO, 44100, 22050, MPEG2, 80, false, true, false, false, 1, 20},
      {"MPEG-2.5", BE_MP3_MODE_MONO, 44100, 11025, MPEG2, 32, false, false, false, true, 3, 25},
  };
  for (const auto& t : cases) {
    BladeEncConfig c = Config();
    c.nMode = t.mode;
    c.dwSampleRate = t.inRate;
    c.dwReSampleRate = t.outRate;
    c.dwMpegVersion = t.version;
    c.dwBitrate = t.bitrate;
    c.bCRC = t.crc;
    c.bPrivate = t.priv;
    c.bCopyright = t.copyright;
    c.bOriginal = t.original;
    const std::string bytes = EncodeToFile(c, t.mode == BE_MP3_MODE_MONO ? mono : stereo, dir.File("f.mp3"));
    ASSERT_FALSE(bytes.empty()) << t.name;
    const Mp3Scan scan = ScanMp3(bytes);
    EXPECT_TRUE(scan.gapFree) << t.name;
    EXPECT_FALSE(scan.xing.present) << t.name << ": no VBR header was asked for";
    // Keeps the loop below from passing on a nearly empty scan. One second gives about 38 frames
    // at 44100 Hz (44100 / 1152) and about 19 at 11025 Hz (11025 / 576).
    ASSERT_GT(scan.frames.size(), 10u) << t.name;
    for (const FrameHeader& h : scan.frames) {
      ASSERT_EQ(h.mode, t.headerMode) << t.name;
      ASSERT_EQ(h.version, t.headerVersion) << t.name;
      ASSERT_EQ(h.sampleRate, static_cast<int>(t.outRate)) << t.name;
      ASSERT_EQ(h.bitrate, static_cast<int>(t.bitrate)) << t.name;
      ASSERT_EQ(h.crc, t.crc) << t.name;
      ASSERT_EQ(h.privateBit, t.priv) << t.name;
      ASSERT_EQ(h.copyright, t.copyright) << t.name;
      ASSERT_EQ(h.original, t.original) << t.name;
    }
  }
}

// Without a resampling rate the output keeps the input's rate, moved into the MPEG version's range.
TEST_F(LameEncTest, NoResampleRateFollowsTheMpegVersion) {
  const auto stereo = Tone(22050, 44100, {440, 660});
  BladeEncConfig c = Config();
  // 0 asks for no particular output rate. 44100 Hz is not an MPEG-2 rate, so the first run must
  // come out at half of it, 22050 Hz; the second run keeps the 0 but asks for MPEG1, where 44100
  // Hz can stay.
  c.dwReSampleRate = 0;
  c.dwMpegVersion = MPEG2;
  c.dwBitrate = 64;
  const Mp3Scan scan = ScanMp3(EncodeToFile(c, stereo, dir.File("a.mp3")));
  ASSERT_FALSE(scan.frames.empty());
  EXPECT_EQ(scan.frames[0].sampleRate, 22050);
  c.dwMpegVersion = MPEG1;
  c.dwBitrate = 128;
  const Mp3Scan same = ScanMp3(EncodeToFile(c, stereo, dir.File("b.mp3")));
  ASSERT_FALSE(same.frames.empty());
  EXPECT_EQ(same.frames[0].sampleRate, 44100);
}

// VBR: bitrates vary inside the limits, the quality changes the size (9 the best, so the
// biggest), and the header written after close counts the audio frames.
TEST_F(LameEncTest, VbrLimitsQualityAndHeader) {
  // A tone sweep with noise, so that the frames need different bitrates.
  std::vector<int16_t> pcm(2 * 44100 * 4);
  // A fixed seed and unsigned arithmetic that wraps give the same noise in every run, so the size
  // comparison at the end is repeatable.
  uint32_t seed = 1;
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / 44100;
    // The noise lies between -1000 and 999 and is eight times as loud in the first and third
    // second as in the second and fourth. At its loudest it adds 8000 to a tone of 8000, so the
    // sum stays within 16 bits.
    const double noise = (static_cast<int>(seed >> 16) % 2000 - 1000) * (i % 88200 < 44100 ? 8 : 1);
    // The left tone climbs from 200 Hz to about 3400 Hz over the four seconds. The noise is added
    // on the left and subtracted on the right, so the channels differ and joint stereo cannot
    // simply merge them.
    pcm[2 * i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * (200 + 400 * t) * t) + noise);
    pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 330 * t) - noise);
  }
  size_t sizes[2] = {0, 0};
  for (int q : {0, 9}) {
    BladeEncConfig c = Config();
    c.bEnableVBR = 1;
    c.bWriteVBRHeader = 1;
    c.nVBRQuality = q;
    c.dwBitrate = 96;
    c.dwMaxBitrate = 256;
    const std::string path = dir.File("vbr.mp3");
    const std::string before = EncodeToFile(c, pcm, path);
    ASSERT_FALSE(before.empty());
    const Mp3Scan empty = ScanMp3(before);
    EXPECT_FALSE(empty.xing.present) << "the encoder leaves an empty frame for the header";
    // The header is written into the file by its path, so this must come after EncodeToFile has
    // closed both the stream and the file.
    ASSERT_EQ(writeVbr(path.c_str()), BE_ERR_SUCCESSFUL);
    const std::string after = ReadFile(path);
    ASSERT_EQ(after.size(), before.size()) << "the header replaces the empty frame in place";
    const Mp3Scan scan = ScanMp3(after);
    ASSERT_TRUE(scan.xing.present);
    // LAME marks the header of a constant bitrate file "Info" and that of a VBR file "Xing"; here
    // it has to be the VBR kind.
    EXPECT_FALSE(scan.xing.info);
    ASSERT_TRUE(scan.xing.hasFrames && scan.xing.hasBytes);
    EXPECT_EQ(scan.xing.frames, scan.frames.size() - 1) << "audio frames after the header frame";
    EXPECT_EQ(scan.xing.bytes, scan.streamBytes);
    std::set<int> rates;
    // Starts at 1 because frame 0 is the header frame, whose bitrate says nothing about the sound.
    for (size_t i = 1; i < scan.frames.size(); ++i) {
      rates.insert(scan.frames[i].bitrate);
      EXPECT_LE(scan.frames[i].bitrate, 256);
    }
    EXPECT_GT(rates.size(), 2u) << "VBR";
    // The floor tested is 32, the lowest bitrate in the MPEG-1 Layer III table, and not the 96 of
    // the record, so frames below dwBitrate are accepted here.
    EXPECT_GE(*rates.begin(), 32);
    // The comparison serves as the index: quality 0 goes to sizes[0], quality 9 to sizes[1].
    sizes[q == 9] = after.size();
  }
  // Quality 9 must be more than a tenth bigger: against 100000 bytes it needs over 110000. The
  // scale runs opposite to LAME's own V setting, where 0 is the best.
  EXPECT_GT(sizes[1], sizes[0] * 11 / 10) << "quality 9 is the best";
}

// The header goes after an ID3v2 tag put in front of the stream, and only onto the frame the
// encoder left for it.
TEST_F(LameEncTest, VbrHeaderPlacement) {
  BladeEncConfig c = Config();
  c.bEnableVBR = 1;
  c.bWriteVBRHeader = 1;
  c.nVBRQuality = 5;
  const auto pcm = Tone(44100 * 2, 44100, {440, 550});
  const std::string path = dir.File("tagged.mp3");
  const std::string stream = EncodeToFile(c, pcm, path);
  ASSERT_FALSE(stream.empty());

  // An ID3v2 tag of 100 bytes in front.
  std::string tag = "ID3\x03" + std::string(2, '\0');
  // The length is given because a literal with zero bytes would otherwise end at the first one.
  // 0x5A is 90, the size without the 10 header bytes: 6 bytes above, these 4 and the 90 below make
  // the 100 expected. ID3v2 sizes use 7 bits per byte, and 90 fits in the last.
  tag += std::string("\x00\x00\x00\x5A", 4);
  tag += std::string(90, '\0');
  WriteFile(path, tag + stream);
  ASSERT_EQ(writeVbr(path.c_str()), BE_ERR_SUCCESSFUL);
  const Mp3Scan scan = ScanMp3(ReadFile(path));
  EXPECT_EQ(scan.id3v2Bytes, 100u);
  ASSERT_TRUE(scan.xing.present);
  EXPECT_EQ(scan.xing.frames, scan.frames.size() - 1);

  // A file that does not start with the stream's empty frame is left alone.
  const std::string other = dir.File("other.mp3");
  // Begins with an MPEG frame sync, so a check for the sync alone would accept it; what follows is
  // not the empty frame the encoder leaves.
  const std::string foreign = "\xFF\xFB\x50\xC4" + std::string(1000, 'x');
  WriteFile(other, foreign);
  EXPECT_NE(writeVbr(other.c_str()), BE_ERR_SUCCESSFUL);
  // A refusal must also leave the bytes as they were, so the whole content is compared and not
  // just the return value.
  EXPECT_EQ(ReadFile(other), foreign);
  EXPECT_NE(writeVbr(dir.File("missing.mp3").c_str()), BE_ERR_SUCCESSFUL);

  // A stream without a VBR header leaves nothing to write.
  BladeEncConfig cbr = Config();
  ASSERT_FALSE(EncodeToFile(cbr, pcm, dir.File("cbr.mp3")).empty());
  const std::string cbrBytes = ReadFile(dir.File("cbr.mp3"));
  EXPECT_NE(writeVbr(dir.File("cbr.mp3").c_str()), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(ReadFile(dir.File("cbr.mp3")), cbrBytes);
}

// The quality presets keep the record's bitrate; the named ones bring their own settings.
TEST_F(LameEncTest, Presets) {
  const auto pcm = Tone(44100, 44100, {440, 660});
  for (int preset : {LQP_NORMAL_QUALITY, LQP_LOW_QUALITY, LQP_HIGH_QUALITY, LQP_VERYHIGH_QUALITY, LQP_CBR}) {
    BladeEncConfig c = Config();
    c.nPreset = preset;
    // Different from the 128 that Config() sets, so a preset that fell back to that value would be
    // noticed.
    c.dwBitrate = 160;
    const Mp3Scan scan = ScanMp3(EncodeToFile(c, pcm, dir.File("p.mp3")));
    ASSERT_GT(scan.frames.size(), 10u) << preset;
    for (const FrameHeader& h : scan.frames) ASSERT_EQ(h.bitrate, 160) << preset;
  }
  BladeEncConfig c = Config();
  // bEnableVBR stays 0, so the differing bitrates expected below can only come from the preset.
  c.nPreset = LQP_STANDARD;  // VBR
  const Mp3Scan scan = ScanMp3(EncodeToFile(c, pcm, dir.File("s.mp3")));
  ASSERT_GT(scan.frames.size(), 10u);
  std::set<int> rates;
  for (const FrameHeader& h : scan.frames) rates.insert(h.bitrate);
  EXPECT_GT(rates.size(), 1u);
}

}  // namespace
