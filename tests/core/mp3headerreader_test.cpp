// The MPEG frame and Xing header reader: generated MP3 files of every MPEG version, CBR and VBR,
// with and without a Xing frame and with an ID3v2 tag in front, against what libmpg123 reads;
// hand-made headers for the arithmetic and the damaged cases.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <string>

#include "core/Mp3HeaderReader.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TestSupport.h"

namespace {

using audiofiles::Mp3Spec;

// What libmpg123 reads from a file.
struct Reference {
  bool ok = false;
  long rate = 0;
  int channels = 0;
  mpg123_frameinfo info{};
  double seconds = 0;
  off_t frames = 0;  // as its own scan counts them
};

Reference ReadWithMpg123(const std::string& path) {
  Reference r;
  mpg123_init();
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  int encoding = 0;
  if (mpg123_open(h, path.c_str()) == MPG123_OK &&
      mpg123_getformat(h, &r.rate, &r.channels, &encoding) == MPG123_OK &&
      mpg123_info(h, &r.info) == MPG123_OK && mpg123_scan(h) == MPG123_OK) {
    r.seconds = static_cast<double>(mpg123_length(h)) / r.rate;
    r.frames = mpg123_framelength(h);
    r.ok = true;
  }
  mpg123_close(h);
  mpg123_delete(h);
  return r;
}

struct Case {
  const char* name;
  Mp3Spec spec;
  double version;
  size_t tagBytes;
};

class Mp3HeaderReaderFiles : public ::testing::TestWithParam<Case> {};

TEST_P(Mp3HeaderReaderFiles, AgreesWithLibmpg123) {
  const Case& c = GetParam();
  testsupport::TempDir dir;
  const std::string path = dir.File("a.mp3");
  const std::string stream = audiofiles::EncodeMp3(c.spec);
  ASSERT_FALSE(stream.empty());
  const std::string tag = c.tagBytes ? audiofiles::Id3v2Padding(c.tagBytes) : std::string();
  testsupport::WriteFile(path, tag + stream);
  const Reference ref = ReadWithMpg123(path);
  ASSERT_TRUE(ref.ok);

  CMp3HeaderReader reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  EXPECT_EQ(reader.GetFirstFrameOffset(), static_cast<int64_t>(tag.size()));
  EXPECT_EQ(reader.GetSampleRate(), ref.rate);
  EXPECT_DOUBLE_EQ(reader.GetMpegVersion(), c.version);
  EXPECT_EQ(reader.GetLayer(), 3);
  EXPECT_EQ(reader.GetChannelModeBits(), static_cast<int>(ref.info.mode));
  EXPECT_EQ(reader.GetProtectionBit(), (ref.info.flags & MPG123_CRC) == 0);
  EXPECT_EQ(reader.GetCopyrightBit(), (ref.info.flags & MPG123_COPYRIGHT) != 0);
  EXPECT_EQ(reader.GetOriginalBit(), (ref.info.flags & MPG123_ORIGINAL) != 0);
  EXPECT_EQ(reader.GetFileSize(), tag.size() + stream.size());
  // A VBR stream is one with or without its Xing header: without one the frames tell.
  const bool vbr = c.spec.kbps == 0;
  EXPECT_EQ(reader.IsVbr(), vbr);
  // The average of a VBR file and the duration agree with the decoded length within a frame
  // or two (a Xing header's count leaves out its own frame and the encoder's delay).
  const double expectedKbps = vbr ? (stream.size() * 8.0 / ref.seconds / 1000.0) : c.spec.kbps;
  // Truncated to whole kbit/s.
  EXPECT_NEAR(reader.GetBitrate(), expectedKbps, 1.5 + expectedKbps * 0.06);
  EXPECT_NEAR(reader.GetDurationSeconds(), ref.seconds, 1.0);
  // Without a Xing header every frame is counted, as the decoder's own scan counts them.
  if (!c.spec.xing) {
    EXPECT_EQ(reader.GetFrameCount(), ref.frames);
  }
  if (c.spec.kbps > 0) {
    EXPECT_EQ(reader.GetBitrate(), ref.info.bitrate);
  }
}

constexpr double kMpeg1 = 1.0, kMpeg2 = 2.0, kMpeg25 = 2.5;

INSTANTIATE_TEST_SUITE_P(
    Streams, Mp3HeaderReaderFiles,
    ::testing::Values(
        Case{"Mpeg1Cbr", {44100, 2, 128, true}, kMpeg1, 0},
        Case{"Mpeg1MonoCbrCrc", {48000, 1, 64, false, true, true, false}, kMpeg1, 0},
        Case{"Mpeg1VbrXing", {32000, 2, 0, true}, kMpeg1, 0},
        Case{"Mpeg1VbrNoXing", {44100, 2, 0, false}, kMpeg1, 0},
        Case{"Mpeg2Cbr", {22050, 2, 64, true}, kMpeg2, 0},
        Case{"Mpeg2MonoVbrXing", {24000, 1, 0, true}, kMpeg2, 0},
        Case{"Mpeg2VbrNoXing", {16000, 2, 0, false}, kMpeg2, 0},
        Case{"Mpeg25Cbr", {11025, 2, 32, false}, kMpeg25, 0},
        Case{"Mpeg25MonoVbrXing", {8000, 1, 0, true, false, false, true, 4.0}, kMpeg25, 0},
        Case{"Id3v2InFront", {44100, 2, 128, true}, kMpeg1, 4096},
        Case{"Id3v2VbrInFront", {22050, 1, 0, true}, kMpeg2, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- hand-made headers ----

void Put32(std::string& s, uint32_t v) {
  for (int shift : {24, 16, 8, 0}) s += static_cast<char>((v >> shift) & 0xFF);
}

// frames frames of one header, each of its computed length, the first with a Xing header at
// the side-information offset when xingFlags is given.
std::string Frames(uint32_t header, int length, int frames, int64_t xingFlags = -1,
                   uint32_t xingFrames = 0, size_t sideInfo = 32) {
  std::string s;
  for (int i = 0; i < frames; ++i) {
    std::string frame;
    Put32(frame, header);
    frame.resize(static_cast<size_t>(length), '\0');
    if (i == 0 && xingFlags >= 0) {
      std::string xing = "Xing";
      Put32(xing, static_cast<uint32_t>(xingFlags));
      Put32(xing, xingFrames);
      frame.replace(4 + sideInfo, xing.size(), xing);
    }
    s += frame;
  }
  return s;
}

// MPEG 1 Layer III, 128 kbit/s, 44100 Hz, stereo, no CRC: 417 bytes.
constexpr uint32_t kMpeg1Header = 0xFFFB9004;
// MPEG 2 Layer III, 64 kbit/s, 22050 Hz, stereo, no CRC: 208 bytes.
constexpr uint32_t kMpeg2Header = 0xFFF38004;

class Mp3HeaderReaderTest : public ::testing::Test {
protected:
  CMp3HeaderReader reader;
  testsupport::TempDir dir;
  std::string Write(const std::string& bytes) {
    const std::string path = dir.File("h.mp3");
    testsupport::WriteFile(path, bytes);
    return path;
  }
};

TEST_F(Mp3HeaderReaderTest, XingAverageFollowsTheFrameLengthRule) {
  // 1000 frames over 480 000 bytes: 480 bytes a frame, 44100 x 480 / 144000 = 147 kbit/s.
  std::string file = Frames(kMpeg1Header, 417, 2, 1, 1000);
  file.resize(480000, '\0');
  ASSERT_TRUE(reader.Open(Write(file).c_str()));
  EXPECT_TRUE(reader.IsVbr());
  EXPECT_EQ(reader.GetFrameCount(), 1000);
  EXPECT_EQ(reader.GetBitrate(), 147);
  EXPECT_EQ(reader.GetDurationSeconds(), 480000 * 8 / 147000);

  // MPEG 2 at 22050 Hz with 240 bytes a frame: 22050 x 240 / 72000 = 73 kbit/s.
  std::string file2 = Frames(kMpeg2Header, 208, 2, 1, 1000, 17);
  file2.resize(240000, '\0');
  ASSERT_TRUE(reader.Open(Write(file2).c_str()));
  EXPECT_EQ(reader.GetFrameLength(), 208);
  EXPECT_EQ(reader.GetBitrate(), 73);
}

TEST_F(Mp3HeaderReaderTest, WithoutAXingHeaderTheFramesAreWalked) {
  // 100 frames of 128 kbit/s and 100 of 320 (1044 bytes): 730.5 bytes a frame on average,
  // 44100 x 730.5 / 144000 = 223 kbit/s over 200 x 1152 / 44100 = 5.2 s, whatever follows the
  // stream (a cut frame, an ID3v1 tag). The first frame alone would say 128 kbit/s and 9 s.
  constexpr uint32_t k320 = 0xFFFBE004;
  const std::string stream = Frames(kMpeg1Header, 417, 100) + Frames(k320, 1044, 100);
  const std::string id3v1 = "TAG" + std::string(125, ' ');
  for (const std::string& tail : {std::string(), id3v1, Frames(k320, 1044, 1).substr(0, 600)}) {
    SCOPED_TRACE(tail.size());
    ASSERT_TRUE(reader.Open(Write(stream + tail).c_str()));
    EXPECT_TRUE(reader.IsVbr());
    EXPECT_EQ(reader.GetFrameCount(), 200);
    EXPECT_EQ(reader.GetBitrate(), 223);
    EXPECT_EQ(reader.GetDurationSeconds(), 5);
  }
  // Frames of one bitrate are CBR, counted the same way.
  ASSERT_TRUE(reader.Open(Write(Frames(k320, 1044, 50) + id3v1).c_str()));
  EXPECT_FALSE(reader.IsVbr());
  EXPECT_EQ(reader.GetFrameCount(), 50);
  EXPECT_EQ(reader.GetBitrate(), 320);
}

TEST_F(Mp3HeaderReaderTest, AVbriHeaderGivesTheFrameCount) {
  // The VBRI header 32 bytes after the frame header: tag, version, delay, quality, bytes,
  // frames. 1000 frames over 480 000 bytes: 147 kbit/s, as with a Xing header.
  std::string file = Frames(kMpeg1Header, 417, 2);
  std::string vbri = "VBRI";
  vbri += std::string("\0\1\0\0\0\x4b", 6);
  Put32(vbri, 480000);
  Put32(vbri, 1000);
  file.replace(36, vbri.size(), vbri);
  file.resize(480000, '\0');
  ASSERT_TRUE(reader.Open(Write(file).c_str()));
  EXPECT_TRUE(reader.IsVbr());
  EXPECT_EQ(reader.GetFrameCount(), 1000);
  EXPECT_EQ(reader.GetBitrate(), 147);
}

TEST_F(Mp3HeaderReaderTest, XingFlagsAndAZeroCountAreHonoured) {
  // Flags without the frame-count bit, and a count of 0: no average, the header's bitrate.
  for (const auto& [flags, count] : {std::pair<uint32_t, uint32_t>{0x6, 1000}, {0x1, 0}}) {
    std::string file = Frames(kMpeg1Header, 417, 3, flags, count);
    ASSERT_TRUE(reader.Open(Write(file).c_str()));
    EXPECT_FALSE(reader.IsVbr());
    EXPECT_EQ(reader.GetBitrate(), 128);
    EXPECT_EQ(reader.GetFrameCount(), 3);
  }
}

TEST_F(Mp3HeaderReaderTest, OnlyTwoFramesInARowStartTheStream) {
  // A stray sync byte pair and a lone header before the real frames.
  std::string file = "\xFF\xFB junk";
  Put32(file, kMpeg1Header);
  file += std::string(50, '\x11');
  const size_t start = file.size();
  file += Frames(kMpeg1Header, 417, 3);
  ASSERT_TRUE(reader.Open(Write(file).c_str()));
  EXPECT_EQ(reader.GetFirstFrameOffset(), static_cast<int64_t>(start));
  EXPECT_EQ(reader.GetFrameCount(), 3);

  // One frame that ends exactly at the end of the file is a stream of one frame.
  ASSERT_TRUE(reader.Open(Write(Frames(kMpeg1Header, 417, 1)).c_str()));
  EXPECT_EQ(reader.GetFirstFrameOffset(), 0);
}

TEST_F(Mp3HeaderReaderTest, TheSearchAfterTheTagIsBounded) {
  // Junk before the stream, within the window and beyond it.
  for (const size_t junk : {size_t{20000}, size_t{CMp3HeaderReader::kScanWindow + 1000}}) {
    SCOPED_TRACE(junk);
    const bool found = junk < CMp3HeaderReader::kScanWindow;
    EXPECT_EQ(reader.Open(Write(std::string(junk, '\x01') + Frames(kMpeg1Header, 417, 3)).c_str()),
              found);
    EXPECT_EQ(reader.GetFirstFrameOffset(), found ? static_cast<int64_t>(junk) : -1);
  }
}

TEST_F(Mp3HeaderReaderTest, FilesWithoutAFrameAreRefusedAndForgetTheLastFile) {
  ASSERT_TRUE(reader.Open(Write(Frames(kMpeg1Header, 417, 3, 1, 500)).c_str()));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"three bytes", "\xFF\xFB\x90"},
      {"bitrate index 15", Frames(0xFFFBF004, 417, 3)},
      {"sample-rate index 3", Frames(0xFFFB9C04, 417, 3)},
      {"reserved version", Frames(0xFFEB9004, 417, 3)},
      {"emphasis 2", Frames(0xFFFB9006, 417, 3)},
      {"text", std::string(5000, 'a')},
      {"a frame and a cut header", Frames(kMpeg1Header, 417, 2).substr(0, 419)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(reader.Open(Write(c.bytes).c_str()));
    EXPECT_EQ(reader.GetFirstFrameOffset(), -1);
    EXPECT_FALSE(reader.IsVbr());
    EXPECT_EQ(reader.GetBitrate(), 0);
    EXPECT_EQ(reader.GetSampleRate(), 0);
    EXPECT_EQ(reader.GetDurationSeconds(), 0);
  }
  EXPECT_FALSE(reader.Open(dir.File("missing.mp3").c_str()));
  EXPECT_EQ(reader.GetFileSize(), 0u);
}

TEST_F(Mp3HeaderReaderTest, LayerOneAndTwoKeepTheirSampleCountsInMpeg2) {
  // MPEG 2 Layer II, 64 kbit/s, 22050 Hz: 1152 samples, 144 x 64000 / 22050 = 417 bytes.
  ASSERT_TRUE(reader.Open(Write(Frames(0xFFF58004, 417, 3)).c_str()));
  EXPECT_EQ(reader.GetLayer(), 2);
  EXPECT_EQ(reader.GetFrameLength(), 417);
  // MPEG 1 Layer I, 128 kbit/s, 44100 Hz: 12 x 128000 / 44100 = 34 slots of 4 bytes.
  ASSERT_TRUE(reader.Open(Write(Frames(0xFFFF4004, 136, 3)).c_str()));
  EXPECT_EQ(reader.GetLayer(), 1);
  EXPECT_EQ(reader.GetFrameLength(), 136);
}

}  // namespace
