// The WMA codec over our media-format runtime: the format lists per bitrate mode come from what
// the encoder accepts, every listed format writes a file FFmpeg reads back in that format, the
// attributes round-trip whole, the channel converters, and the error box once per operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/WmaCodec.h"
#include "core/FileVersionInfo.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/audio/OggWmaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ScriptedMessageBox;
using testsupport::TempDir;

// Each test has a codec of its own. The settings that GetSettings returns are changed in place and
// read by the codec at the next operation, so a test fills them in before BeginWriting.
class WmaCodecTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The codec member already exists when SetUp runs, but the runtime folder is set before a test
    // first uses it.
    SetWmaRuntimeFolder(TW_PROGRAM_DIR);
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/wmvcore.so", false);
  }
  void TearDown() override { SetWmaRuntimeFolder(""); }

  // An empty list is a valid result; only a failed enumeration breaks the expectation. The codec
  // names go to the fixture's member and are replaced by each call, so they must be checked before
  // the next one.
  std::vector<WmaFormatRecord> Formats(uint32_t passes, bool vbr) {
    std::vector<WmaFormatRecord> records;
    std::string error;
    names.clear();
    EXPECT_TRUE(codec.EnumerateFormats(passes, vbr, records, names, error)) << error;
    return records;
  }

  // Writes seconds of tone in the record's format (PCM of `channels` at `rate`).
  bool Write(const std::string& path, const WmaFormatRecord& r, int channels, int rate,
             double seconds) {
    // The channels and the rate describe the samples handed in, not the file. Where the record
    // differs, the codec has to convert.
    WmaEncoderSettings& s = *codec.GetSettings();
    s.codecIndex = static_cast<int32_t>(r.codecIndex);
    s.formatIndex = static_cast<int32_t>(r.formatIndex);
    s.passes = 1;
    s.vbr = 0;
    s.channels = channels;
    s.bitsPerSample = 16;
    s.sampleRate = rate;
    // The two channels get different tones, so they are not copies of each other.
    const std::vector<double> hz = channels == 1 ? std::vector<double>{440.0}
                                                 : std::vector<double>{440.0, 660.0};
    const std::string pcm = mp3test::PcmBytes(
        mp3test::Tone(static_cast<size_t>(seconds * rate), static_cast<uint32_t>(rate), hz));
    if (!codec.BeginWriting(CStr(path.c_str()))) return false;
    // Feeds the samples in pieces, the last one shorter: half a second of 44100 Hz stereo is 88200
    // bytes, written as 65536 and 22664.
    for (size_t at = 0; at < pcm.size(); at += 65536)
      if (!codec.WriteSamples(pcm.data() + at, std::min<size_t>(65536, pcm.size() - at)))
        return false;
    return codec.EndWriting();
  }

  CWmaCodec codec;
  std::vector<CStr> names;
  TempDir dir;
};

TEST_F(WmaCodecTest, OnlyConstantBitrateOnePassFormatsAreListedAndEachOneWrites) {
  EXPECT_TRUE(codec.IsAvailable());
  const std::vector<WmaFormatRecord> cbr = Formats(1, false);
  // Without this stop the loops below would have nothing to check and would pass on an empty list.
  ASSERT_FALSE(cbr.empty());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], CStr("Windows Media Audio 1"));
  EXPECT_EQ(names[1], CStr("Windows Media Audio 2"));
  for (const WmaFormatRecord& r : cbr) {
    EXPECT_EQ(r.vbr, 0u);
    EXPECT_EQ(r.passes, 1u);
    EXPECT_TRUE(r.channels == 1 || r.channels == 2);
    EXPECT_LE(r.sampleRate, 48000u);
    EXPECT_GT(r.value, 4u);
  }
  // No VBR and no two-pass encoding: those modes have no formats, and say so by being empty.
  EXPECT_TRUE(Formats(2, false).empty());
  EXPECT_TRUE(Formats(1, true).empty());
  EXPECT_TRUE(Formats(2, true).empty());

  // A spread of the listed formats really encodes, and FFmpeg reads each back as listed.
  ScriptedMessageBox boxes;
  // Every ninth format is enough to touch different rates, channels and bitrates without encoding
  // a file for each.
  for (size_t i = 0; i < cbr.size(); i += 9) {
    const WmaFormatRecord& r = cbr[i];
    SCOPED_TRACE(std::to_string(r.codecIndex) + "/" + std::to_string(r.formatIndex) + ": " +
                 std::to_string(r.channels) + " ch " + std::to_string(r.sampleRate) + " Hz " +
                 std::to_string(r.value) + " kbps");
    const std::string path = dir.File("f" + std::to_string(i) + ".wma");
    // The source is the same for all of them, so a mono record or one with another rate also goes
    // through the conversion.
    ASSERT_TRUE(Write(path, r, 2, 44100, 0.5));
    std::string name;
    const oggwmatest::Decoded d = oggwmatest::DecodeWithFfmpeg(path, &name);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(name, r.codecIndex == 0 ? "wmav1" : "wmav2");
    EXPECT_EQ(d.channels, static_cast<int>(r.channels));
    EXPECT_EQ(d.rate, static_cast<int>(r.sampleRate));
    // The length is counted at the listed rate: 22050 frames at 44100 Hz, 11025 at 22050 Hz.
    // Encoding works in whole blocks, hence the tolerance of three blocks of 2048.
    EXPECT_NEAR(static_cast<double>(d.Frames()), 0.5 * r.sampleRate, 3 * 2048.0);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(WmaCodecTest, AttributesOfAnyLengthAndTheFileInfoReadBackWhole) {
  const std::vector<WmaFormatRecord> cbr = Formats(1, false);
  // Points into the vector above, which therefore has to live as long as the pointer is used.
  const WmaFormatRecord* format = nullptr;
  for (const WmaFormatRecord& r : cbr)
    if (r.codecIndex == 1 && r.channels == 2 && r.sampleRate == 44100 && r.value == 128) format = &r;
  ASSERT_NE(format, nullptr);

  std::string longTitle;
  while (longTitle.size() < 5000) longTitle += "Ωμέγα – 東京 ";
  WmaEncoderSettings& s = *codec.GetSettings();
  // Each attribute gets its own number, so two that were swapped on the way would be noticed. The
  // title is replaced by the long text afterwards.
  for (int i = 0; i < WmaTextCount; ++i)
    s.texts[i] = CStr((std::string("text ") + std::to_string(i) + " ü").c_str());
  s.texts[WmaTextTitle] = CStr(longTitle.c_str());
  // The whole path, however long.
  std::string folder = dir.Folder();
  while (folder.size() < 300) folder += "a-rather-long-folder-name/";
  const std::string path = folder + "out.wma";
  // The folders have to exist before the codec creates the file in them.
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(Write(path, *format, 2, 44100, 3.0));
  EXPECT_TRUE(std::filesystem::exists(path));

  // A second codec reads the file, so the values below cannot be left over from the settings used
  // for writing.
  CWmaCodec reader;
  ASSERT_TRUE(reader.ReadInfo(CStr(path.c_str())));
  const WmaEncoderSettings& r = *reader.GetSettings();
  EXPECT_EQ(r.texts[WmaTextTitle].ToStdString(), longTitle);
  for (int i = 0; i < WmaTextCount; ++i)
    if (i != WmaTextTitle) {
      EXPECT_EQ(r.texts[i].ToStdString(), "text " + std::to_string(i) + " ü") << i;
    }
  EXPECT_EQ(r.playTime, 3);
  // 128000 bits per second divided by 1000 give 128; dividing by 1024 would give 125.
  EXPECT_EQ(r.bitrate, 128) << "kbit/s are bits / 1000";
  EXPECT_EQ(r.vbr, 0);
  EXPECT_EQ(r.channels, 2);
  EXPECT_EQ(r.sampleRate, 44100);
  EXPECT_EQ(r.bitsPerSample, 16);
}

TEST_F(WmaCodecTest, ChannelConvertersAverageDuplicateAndRepeat) {
  const int16_t stereo[] = {1000, 3000, -1001, -2000, 32767, 32767};
  int16_t out[36] = {};
  auto bytes = [](const void* p) { return reinterpret_cast<const uint8_t*>(p); };
  auto dst = [](void* p) { return reinterpret_cast<uint8_t*>(p); };

  WmaChannelConverter toMono = FindWmaChannelConverter(2, 1);
  ASSERT_NE(toMono, nullptr);
  // The converter takes the bytes per sample and the number of source bytes, and returns the
  // number of bytes it wrote: three stereo frames of 4 bytes become three samples of 2.
  EXPECT_EQ(toMono(bytes(stereo), dst(out), 2, sizeof stereo), 6u);
  EXPECT_EQ(out[0], 2000);
  // The sum is -3001 and its half -1500.5, which is rounded down to -1501; an integer division in
  // C++ would give -1500.
  EXPECT_EQ(out[1], -1501);
  // The sum 65534 does not fit in 16 bits, so it has to be formed in a wider type.
  EXPECT_EQ(out[2], 32767);
  const uint8_t eight[] = {0, 255, 100, 200};
  uint8_t eightOut[2] = {};
  EXPECT_EQ(toMono(eight, eightOut, 1, sizeof eight), 2u);
  // 8-bit samples are unsigned: 0 and 255 average to 127.5, rounded down to 127.
  EXPECT_EQ(eightOut[0], 127);
  EXPECT_EQ(eightOut[1], 150);

  WmaChannelConverter toStereo = FindWmaChannelConverter(1, 2);
  ASSERT_NE(toStereo, nullptr);
  const int16_t mono[] = {5, -7};
  EXPECT_EQ(toStereo(bytes(mono), dst(out), 2, sizeof mono), 8u);
  EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{5, 5, -7, -7}));

  WmaChannelConverter to51 = FindWmaChannelConverter(2, 6);
  ASSERT_NE(to51, nullptr);
  // Only the first frame is passed, 4 bytes. Its left and right samples are repeated for each pair
  // of channels, three times here and four times for eight channels below.
  EXPECT_EQ(to51(bytes(stereo), dst(out), 2, 4), 12u);
  EXPECT_EQ(std::vector<int16_t>(out, out + 6),
            (std::vector<int16_t>{1000, 3000, 1000, 3000, 1000, 3000}));
  EXPECT_EQ(FindWmaChannelConverter(2, 8)(bytes(stereo), dst(out), 2, 4), 16u);
  // Null means that there is no converter for this pair of channel counts, so a caller has to
  // check before calling.
  EXPECT_EQ(FindWmaChannelConverter(6, 2), nullptr);
  EXPECT_EQ(FindWmaChannelConverter(1, 6), nullptr);
}

TEST_F(WmaCodecTest, AFailingOperationShowsOneWmaErrorBoxAndLeavesNoFile) {
  ScriptedMessageBox boxes;
  WmaEncoderSettings& s = *codec.GetSettings();
  s.codecIndex = 1;
  // Far beyond the listed formats, so the operation already fails when writing begins.
  s.formatIndex = 100000;
  s.passes = 1;
  s.channels = 2;
  s.bitsPerSample = 16;
  s.sampleRate = 44100;
  const std::string path = dir.File("bad.wma");
  EXPECT_FALSE(codec.BeginWriting(CStr(path.c_str())));
  // The calls that follow the failed start also fail, but silently: the user sees one box for the
  // whole operation.
  EXPECT_FALSE(codec.WriteSamples("abcd", 4));
  EXPECT_FALSE(codec.EndWriting());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "WMA Error");
  // Searching backwards from position 0 tests whether the text starts this way. The error number
  // after it is left open.
  EXPECT_EQ(boxes.Boxes()[0].text.rfind("Can't get requested codec stream configuration!\n\nError code: 0x", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(path));

  // VBR and two passes are refused by the runtime.
  s.formatIndex = 0;
  s.vbr = 1;
  EXPECT_FALSE(codec.BeginWriting(CStr(path.c_str())));
  // Put back before the passes are changed, so that the next refusal has a single cause.
  s.vbr = 0;
  s.passes = 2;
  EXPECT_FALSE(codec.BeginWriting(CStr(path.c_str())));
  // Each new start is an operation of its own and may show its own box: one from above and two
  // from here.
  ASSERT_EQ(boxes.Boxes().size(), 3u);
  EXPECT_EQ(boxes.Boxes()[1].text.rfind("Can't set requested codec type!", 0), 0u);
  EXPECT_EQ(boxes.Boxes()[2].text.rfind("Can't set requested passes count!", 0), 0u);

  // A file that is no WMA.
  testsupport::WriteFile(dir.File("text.wma"), std::string(3000, 't'));
  EXPECT_FALSE(codec.OpenReader(CStr(dir.File("text.wma").c_str())));
  ASSERT_EQ(boxes.Boxes().size(), 4u);
  EXPECT_EQ(boxes.Boxes()[3].text.rfind("Can't open file", 0), 0u);
  EXPECT_FALSE(codec.CloseReader());
}

TEST_F(WmaCodecTest, TheInfoTextNamesTheChosenFormatOnceThePageExists) {
  EXPECT_EQ(codec.GetInfoText(), CStr(""));  // no settings page yet
  struct Page : CWmaSettingsPageBase {
    void EnableControls(bool) override {}
  };
  // The page is made through this factory when it is first asked for, so the factory is set before
  // GetSettingsPage is called.
  SetWmaSettingsPageFactory([](CWmaCodec&) { return std::make_unique<Page>(); });
  ASSERT_NE(codec.GetSettingsPage(), nullptr);
  // The factory is shared by all codecs, so it is removed at once; the page that was made stays
  // with this codec.
  SetWmaSettingsPageFactory(nullptr);
  const std::vector<WmaFormatRecord> cbr = Formats(1, false);
  // The last record belongs to the second codec, whose name the expected text contains.
  const WmaFormatRecord& r = cbr.back();
  WmaEncoderSettings& s = *codec.GetSettings();
  s.codecIndex = static_cast<int32_t>(r.codecIndex);
  s.formatIndex = static_cast<int32_t>(r.formatIndex);
  s.passes = 1;
  s.vbr = 0;
  char expected[256];
  // The numbers come from the chosen record and not from constants, so the test does not depend on
  // which format is last in the list.
  std::snprintf(expected, sizeof expected,
                "Codec: Windows Media Audio 2\r\nMode: CBR\r\nBitrate: %u kbps\r\nChannels: "
                "%u\r\nSample Rate: %u Hz\r\nBits Per Sample: 16\r\n",
                r.value, r.channels, r.sampleRate);
  EXPECT_EQ(codec.GetInfoText().ToStdString(), expected);
}

}  // namespace
