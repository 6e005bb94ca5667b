// The WAV header layout and the format parts of a track item.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/AppSettings.h"
#include "core/TrackFormatInfo.h"
#include "core/WavHeader.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks the 44-byte WAV header byte by byte and the per-format parts of a track item: paths, file
// sizes, delete flags, descriptions and size estimates. The header tests read fields back at their
// byte offsets through the little-endian helpers, so they do not depend on the struct's own
// reading code. The format part tests share the global theSettings, whose mode and delete options
// are read when a part is constructed and, for MP3 descriptions, also when the text is made. A
// test therefore sets the options first and builds the parts afterwards.
uint32_t LE32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

TEST(WavHeader, BytesOfTheSixFormats) {
  struct Row {
    int index;
    uint32_t rate;
    uint16_t channels;
    uint32_t byteRate;
    uint16_t blockAlign;
  };
  // The samples have 16 bits, so blockAlign is channels * 2 and byteRate is rate * blockAlign, as
  // in 44100 * 4 = 176400. Indexes outside 0 to 5, here 6 and -1, give the same format as index 3.
  const Row rows[] = {{0, 22050, 1, 44100, 2},  {1, 22050, 2, 88200, 4},
                      {2, 44100, 1, 88200, 2},  {3, 44100, 2, 176400, 4},
                      {4, 48000, 1, 96000, 2},  {5, 48000, 2, 192000, 4},
                      {6, 44100, 2, 176400, 4}, {-1, 44100, 2, 176400, 4}};
  for (const Row& r : rows) {
    WavHeader h;
    FillWavHeaderForFormat(h, 1000, r.index);
    const auto b = h.ToBytes();
    EXPECT_EQ(std::memcmp(&b[0], "RIFF", 4), 0);
    // The RIFF size counts everything after its own first 8 bytes: 1000 of data plus 44 - 8 = 36
    // of header.
    EXPECT_EQ(LE32(&b[4]), 1036u) << r.index;
    EXPECT_EQ(std::memcmp(&b[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(LE32(&b[16]), 16u);
    EXPECT_EQ(LE16(&b[20]), 1u);
    EXPECT_EQ(LE16(&b[22]), r.channels) << r.index;
    EXPECT_EQ(LE32(&b[24]), r.rate) << r.index;
    EXPECT_EQ(LE32(&b[28]), r.byteRate) << r.index;
    EXPECT_EQ(LE16(&b[32]), r.blockAlign) << r.index;
    EXPECT_EQ(LE16(&b[34]), 16u);
    EXPECT_EQ(std::memcmp(&b[36], "data", 4), 0);
    EXPECT_EQ(LE32(&b[40]), 1000u);

    WavHeader back;
    ASSERT_TRUE(back.FromBytes(b.data(), b.size()));
    EXPECT_EQ(back, h);
  }
  WavHeader h;
  const auto zero = h.ToBytes();
  // One byte short of a whole header is refused.
  EXPECT_FALSE(h.FromBytes(zero.data(), 43));
}

TEST(WavHeader, GivenLayoutAndWriterRewritesTheStart) {
  WavHeader h;
  FillWavHeader(h, 0x01020304u, 6, 96000, 24);
  // Six channels of 24 bits take 6 * 3 = 18 bytes for each sample frame.
  EXPECT_EQ(h.blockAlign, 18);
  EXPECT_EQ(h.byteRate, 96000u * 18);
  EXPECT_EQ(h.riffSize, 0x01020304u + 36);

  testsupport::TempDir dir;
  const std::string path = dir.File("a.wav");
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(WriteWavHeader(f, 0, false, 44100), 44u);
  std::fwrite("abcd", 1, 4, f);
  // The second call goes back to the start of the file and overwrites the header in place. The
  // total of 48 bytes and the intact "abcd" show that nothing was appended and no data was lost.
  EXPECT_EQ(WriteWavHeader(f, 4, true, 22050), 44u);
  std::fclose(f);
  const std::string bytes = testsupport::ReadFile(path);
  ASSERT_EQ(bytes.size(), 48u);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(LE32(b + 4), 40u);
  EXPECT_EQ(LE16(b + 22), 1u);
  EXPECT_EQ(LE32(b + 24), 22050u);
  EXPECT_EQ(LE32(b + 40), 4u);
  EXPECT_EQ(bytes.substr(44), "abcd");
}

// theSettings is global, so it is loaded anew before and after each test, and a mode set by one
// test does not reach the next. The profile member is constructed before SetUp and destroyed after
// TearDown, so both loads happen while it is in place.
class FormatPartTest : public ::testing::Test {
protected:
  void SetUp() override { theSettings.Load(); }
  void TearDown() override { theSettings.Load(); }
  testsupport::ScopedProfile profile;
};

TEST_F(FormatPartTest, Paths) {
  CWavInfo part;
  part.SetPath("/music/a.wav");
  EXPECT_EQ(part.folder, "/music/");
  EXPECT_EQ(part.fileName, "a.wav");
  // A bare file name keeps the folder set before, while a path ending in a slash sets the folder
  // and clears the name.
  part.SetPath("b.wav");
  EXPECT_EQ(part.folder, "/music/");
  EXPECT_EQ(part.fileName, "b.wav");
  part.SetPath("/other/");
  EXPECT_EQ(part.folder, "/other/");
  EXPECT_EQ(part.fileName, "");
  part.SetPathParts("/x/y/", "c d.wav");
  EXPECT_EQ(part.GetFullPath(), "/x/y/c d.wav");
}

TEST_F(FormatPartTest, FileExistsAndRefreshSize) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("a.wav"), std::string(1234, 'x'));
  CWavInfo part;
  part.SetPath(dir.File("a.wav").c_str());
  EXPECT_TRUE(part.FileExists());
  part.size = 7;
  part.RefreshSize();  // not present: nothing changes
  EXPECT_EQ(part.size, 7u);
  part.present = true;
  part.RefreshSize();
  EXPECT_EQ(part.size, 1234u);

  part.SetPath(dir.File("missing.wav").c_str());
  EXPECT_FALSE(part.FileExists());
  part.RefreshSize();
  // A file that cannot be found leaves the last known size, it does not reset it to 0.
  EXPECT_EQ(part.size, 1234u);
  part.SetPath(dir.Folder().c_str());  // a folder is no file
  EXPECT_FALSE(part.FileExists());
}

TEST_F(FormatPartTest, DeleteFlagsByMode) {
  struct Row {
    int mode;
    bool wavWithDae, wavWithTemp, mp3, ogg;
  };
  // The columns give the expected deleteAfter flags. The first, third and fourth apply when only
  // the input is to be deleted, the second when only the temporary WAV is. In mode 1 the WAV
  // follows the temporary option, in mode 2 the input option, and in mode 9 the MP3 follows the
  // input option.
  const Row rows[] = {{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {2, 1, 0, 0, 0}, {3, 1, 0, 0, 0},
                      {4, 1, 0, 0, 1}, {5, 0, 0, 0, 0}, {6, 0, 0, 0, 0}, {7, 1, 0, 0, 0},
                      {8, 1, 0, 0, 0}, {9, 1, 0, 1, 0}};
  for (const Row& r : rows) {
    theSettings.SetMode(r.mode);
    theSettings.SetDeleteInput(true);
    theSettings.SetDeleteTempWav(false);
    {
      CWavInfo wav;
      CMp3Info mp3;
      COggInfo ogg;
      CWmaInfo wma;
      EXPECT_EQ(wav.deleteAfter, r.wavWithDae) << r.mode;
      EXPECT_EQ(mp3.deleteAfter, r.mp3) << r.mode;
      EXPECT_EQ(ogg.deleteAfter, r.ogg) << r.mode;
      EXPECT_FALSE(wma.deleteAfter) << r.mode;
    }
    theSettings.SetDeleteInput(false);
    theSettings.SetDeleteTempWav(true);
    // New parts are needed here, because those built above took their flags from the earlier
    // options.
    CWavInfo wav;
    CMp3Info mp3;
    COggInfo ogg;
    EXPECT_EQ(wav.deleteAfter, r.wavWithTemp) << r.mode;
    EXPECT_FALSE(mp3.deleteAfter);
    EXPECT_FALSE(ogg.deleteAfter);
  }
}

TEST_F(FormatPartTest, ConstructedSettings) {
  CMp3Info mp3;
  EXPECT_EQ(mp3.settings.SampleRate, 0);
  EXPECT_EQ(mp3.settings.Bitrate, 0);
  EXPECT_EQ(mp3.settings.VBRQuality, 0);
  COggInfo ogg;
  EXPECT_EQ(ogg.settings, OggEncoderSettings{});
  EXPECT_EQ(ogg.settings.quality, 0x7FFFFFFF);
  EXPECT_EQ(ogg.settings.bitrateMode, 2);
  CWmaInfo wma;
  EXPECT_EQ(wma.settings.channels, 0);
  EXPECT_TRUE(wma.settings.texts[WmaTextTitle].IsEmpty());
  CWavInfo wav;
  EXPECT_EQ(wav.header, WavHeader{});
  EXPECT_FALSE(wav.present);
  EXPECT_EQ(wav.size, 0u);
}

TEST_F(FormatPartTest, Descriptions) {
  theSettings.SetMode(2);
  CWavInfo wav;
  // This overload takes a mono flag and a rate, unlike the one with channels, rate and bits used
  // above.
  FillWavHeader(wav.header, 0, true, 22050);
  EXPECT_EQ(wav.GetDescription(), "22050 Hz Mono, 16 bits");
  FillWavHeader(wav.header, 0, false, 44100);
  EXPECT_EQ(wav.GetDescription(), "44100 Hz Stereo, 16 bits");
  EXPECT_EQ(wav.GetBitrateText(), "");
  EXPECT_EQ(wav.GetFileFilter(), "WAV Files (*.wav)|*.wav||");

  CMp3Info mp3;
  mp3.settings.Bitrate = 128;
  mp3.settings.ChannelMode = 1;
  EXPECT_EQ(mp3.GetDescription(), "CBR, 128 kbps, Joint Stereo");
  EXPECT_EQ(mp3.GetBitrateText(), "128");
  mp3.settings.VBR = 1;
  mp3.settings.VBRMinBitrate = 96;
  mp3.settings.VBRMaxBitrate = 256;
  mp3.settings.VBRQuality = 4;
  mp3.settings.ChannelMode = 3;
  EXPECT_EQ(mp3.GetDescription(), "VBR, 96 - 256 kbps. (4), Dual Channel");
  EXPECT_EQ(mp3.GetBitrateText(), "VBR");
  mp3.settings.ChannelMode = 7;
  // An unknown channel mode gives an empty name, and the separator before it stays.
  EXPECT_EQ(mp3.GetDescription(), "VBR, 96 - 256 kbps. (4), ");
  // In this mode the text shows the single Bitrate field, still 128, in place of the range from 96
  // to 256, and leaves the quality out.
  theSettings.SetMode(9);  // an MP3 input file: its average bitrate
  mp3.settings.ChannelMode = 0;
  EXPECT_EQ(mp3.GetDescription(), "VBR, 128 kbps, Mono");
  EXPECT_EQ(mp3.GetFileFilter(), "MP3 Files (*.mp3)|*.mp3||");

  COggInfo ogg;
  struct OggRow {
    uint8_t mode;
    int32_t channels;
    int32_t quality;
    const char* description;
    const char* bitrate;
  };
  // The bitrates 128, 160 and 192 are never set here and come from the default settings. Qualities
  // run from 0 as the purest upwards: 4 * 0x3FFFFFFF is 0xFFFFFFFC, which is -4 in the signed
  // field but still reads as the highest. An unknown mode gives empty texts.
  const OggRow rows[] = {
      {0, 2, -1, "CBR 128 kbps, Stereo", "128"},
      {1, 1, -1, "ABR 160 kbps, Mono", "160"},
      {2, 2, -1, "ABR 128 - 192 kbps, Stereo", "ABR"},
      {3, 2, 0x7FFFFFFF, "VBR, Stereo\r\nQuality\t\t: Normal", "VBR"},
      {3, 2, 0, "VBR, Stereo\r\nQuality\t\t: Pure", "VBR"},
      {3, 2, static_cast<int32_t>(4u * 0x3FFFFFFFu), "VBR, Stereo\r\nQuality\t\t: Highest", "VBR"},
      {3, 1, 0x3FFFFFFF, "VBR, Mono\r\nQuality\t\t: Below Normal", "VBR"},
      {9, 2, -1, "", ""},
  };
  for (const OggRow& r : rows) {
    ogg.settings.bitrateMode = r.mode;
    ogg.settings.channels = r.channels;
    ogg.settings.quality = r.quality;
    EXPECT_EQ(ogg.GetDescription(), r.description) << int(r.mode);
    EXPECT_EQ(ogg.GetBitrateText(), r.bitrate) << int(r.mode);
  }
  EXPECT_EQ(ogg.GetFileFilter(), "OGG Files (*.ogg)|*.ogg||");

  CWmaInfo wma;
  wma.settings.bitrate = 128;
  wma.settings.sampleRate = 44100;
  const std::pair<int, const char*> channels[] = {{1, "CBR 128 kbps, Mono, 44100 Hz"},
                                                  {2, "CBR 128 kbps, Stereo, 44100 Hz"},
                                                  {4, "CBR 128 kbps, , 44100 Hz"},
                                                  {6, "CBR 128 kbps, 5.1, 44100 Hz"},
                                                  {8, "CBR 128 kbps, 7, 44100 Hz"}};
  for (const auto& [n, text] : channels) {
    wma.settings.channels = n;
    EXPECT_EQ(wma.GetDescription(), text) << n;
  }
  EXPECT_EQ(wma.GetBitrateText(), "128");
  wma.settings.vbr = 1;
  wma.settings.vbrQuality = 90;
  wma.settings.channels = 2;
  EXPECT_EQ(wma.GetDescription(), "VBR, Quality 90, Stereo, 44100 Hz");
  EXPECT_EQ(wma.GetBitrateText(), "VBR");
  EXPECT_EQ(wma.GetFileFilter(), "WMA Files (*.wma)|*.wma||");

  CCDTrackInfo cd;
  EXPECT_EQ(cd.GetDescription(), "");
  EXPECT_EQ(cd.GetBitrateText(), "");
  EXPECT_EQ(cd.GetFileFilter(), "");
}

TEST_F(FormatPartTest, SampleCountsAndEstimatesDoNotOverflow) {
  CWavInfo wav;
  FillWavHeader(wav.header, 0, false, 44100);
  wav.size = 734003200ull + 44;  // 700 MB of data: size * 8 exceeds 32 bits
  wav.ComputeSampleCounts();
  // 734003200 bytes of 2 each give 367001600, so the samples of both channels are counted and the
  // 44 header bytes are not. The product 734003200 * 8 is 5872025600, which needs 64-bit
  // arithmetic.
  EXPECT_EQ(wav.sampleCount, 367001600u);
  EXPECT_EQ(wav.sampleCount75, 367001600u / 75);
  wav.header.bitsPerSample = 0;  // no sample size: no samples, no division fault
  wav.ComputeSampleCounts();
  EXPECT_EQ(wav.sampleCount, 0u);
  wav.header.bitsPerSample = 16;
  wav.size = 10;  // shorter than its header
  wav.ComputeSampleCounts();
  // Subtracting the 44 header bytes from an unsigned 10 would wrap to a huge count, so the result
  // has to be 0.
  EXPECT_EQ(wav.sampleCount, 0u);

  CWmaInfo wma;
  wma.EstimateFromWavSize(5000000000ull);
  // The estimate is a ninth of the WAV size, rounded down, and the input itself is beyond 32 bits.
  EXPECT_EQ(wma.size, 555555555u);

  struct OggRow {
    uint8_t mode;
    int32_t channels;
    uint64_t wav;
    uint64_t expected;
  };
  // The factor for the mode is multiplied by the WAV size and rounded down at the end: 0.1134146 *
  // 1000003 gives 113414, and doubled before rounding 226829, not 226828. The lower limit of 4096
  // is applied before the upper one, so a WAV of 1000 bytes gives 1000 and not 4096.
  const OggRow rows[] = {
      {0, 2, 1000003, 81080},     // 128 * 0.00064 - 0.00084
      {0, 1, 1000003, 154052},    // the same x 1.9
      {1, 2, 1000003, 113414},    // 160 * 0.0007059 + 0.0004706
      {2, 1, 1000003, 226829},    // the same x 2
      {1, 2, 10000, 4096},        // at least 4096
      {1, 2, 1000, 1000},         // at most the WAV size
      {1, 2, 5000000007ull, 567073000},  // beyond 32 bits
  };
  COggInfo ogg;
  for (const OggRow& r : rows) {
    ogg.settings.bitrateMode = r.mode;
    ogg.settings.channels = r.channels;
    ogg.EstimateOutputSize(r.wav);
    EXPECT_EQ(ogg.size, r.expected) << int(r.mode) << " " << r.wav;
  }
  ogg.settings.bitrateMode = 3;
  ogg.settings.quality = 0;
  ogg.EstimateOutputSize(1000003);
  EXPECT_EQ(ogg.size, 50000u);  // 0.05
  ogg.size = 77;
  ogg.settings.bitrateMode = 8;  // unknown mode: left alone
  ogg.EstimateOutputSize(1000003);
  EXPECT_EQ(ogg.size, 77u);
}

}  // namespace
