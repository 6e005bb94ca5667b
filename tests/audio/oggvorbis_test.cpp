// The Ogg Vorbis engine on its own: the bitrate-mode setters of the OGG record, the encoder's
// set-up in each mode as the written stream declares it, the memory source, and the stream
// information of OGG input files.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "audio/OggVorbis.h"
#include "core/TrackFormatInfo.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/audio/OggWmaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

TEST(OggSettings, TheSettersFillTheRecordOfEachBitrateMode) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*set)(OggEncoderSettings&);
    int mode, nominal, min, max, quality;
  };
  // Modes 0 to 3 are constant, average, average within a range, and quality; a field the mode does
  // not use holds -1. The range setter takes its ends in either order: 160 and 112 give least 112,
  // most 160 and the midpoint (160 + 112) / 2 = 136 as nominal. The default range has the same
  // ends but a nominal of 128, so it is not the midpoint.
  const Case cases[] = {
      {"CBR 192", [](OggEncoderSettings& s) { s.SetCbr(192); }, 0, -1, 192, 192, -1},
      {"CBR default", [](OggEncoderSettings& s) { s.SetCbr(-1); }, 0, -1, 128, 128, -1},
      {"ABR 96", [](OggEncoderSettings& s) { s.SetAbr(96); }, 1, 96, 96, 96, -1},
      {"ABR 160-112", [](OggEncoderSettings& s) { s.SetAbrRange(160, 112); }, 2, 136, 112, 160, -1},
      {"ABR default", [](OggEncoderSettings& s) { s.SetAbrRange(-1, -1); }, 2, 128, 112, 160, -1},
      {"VBR q", [](OggEncoderSettings& s) { s.SetVbrQuality(0x3FFFFFFF); }, 3, -1, -1, -1,
       0x3FFFFFFF},
      {"VBR default", [](OggEncoderSettings& s) { s.SetVbrQuality(-1); }, 3, -1, -1, -1,
       0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record per case, so a field that a setter fails to write cannot pass with the value
    // left by the case before.
    OggEncoderSettings s;
    c.set(s);
    EXPECT_EQ(s.bitrateMode, c.mode);
    EXPECT_EQ(s.nominalBitrate, c.nominal);
    EXPECT_EQ(s.minBitrate, c.min);
    EXPECT_EQ(s.maxBitrate, c.max);
    EXPECT_EQ(s.quality, c.quality);
  }
}

// Encodes a second of stereo tone with the record into a file.
bool EncodeTone(const std::string& path, const OggEncoderSettings& settings, int rate,
                std::string& error) {
  // Tone makes one channel per frequency, and rate frames at that rate last one second. The buffer
  // is declared before the engine and so outlives it, whichever way the engine holds on to the
  // samples.
  const std::string pcm = mp3test::PcmBytes(mp3test::Tone(rate, rate, {440.0, 660.0}));
  COggVorbisEngine engine;
  std::atomic<uint8_t> percent{0};
  std::atomic<int> stop{0};
  // The order is source, encoder, comments, then the encoding itself. The chain stops at the first
  // step that fails, so LastError below speaks of that step. TITLE and TITLES are both written
  // because one name is the start of the other, which the comment look-up test needs.
  const bool ok =
      engine.OpenOggMemorySource(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size(), 2, 16,
                                 rate) &&
      engine.OpenOggEncoder(CStr(path.c_str()), settings) &&
      engine.AddVorbisComment("TITLE", "Song") && engine.AddVorbisComment("TITLES", "Other") &&
      engine.EncodeOggStream(percent, stop, false);
  error = engine.LastError();
  // Success also requires that the progress reached its end, not just that the call returned true.
  return ok && percent == 100;
}

TEST(OggEncoder, EachBitrateModeSetsUpTheEncoderAsTheStreamDeclares) {
  TempDir dir;
  struct Case {
    const char* name;
    void (*set)(OggEncoderSettings&);
    // These are bits per second, while the setters take kilobits: 128 becomes 128000.
    long upper, nominal, lower;  // as the stream's identification header says
  };
  const Case cases[] = {
      // Constant bitrate: least, nominal and most all the same.
      {"CBR 128", [](OggEncoderSettings& s) { s.SetCbr(128); }, 128000, 128000, 128000},
      // No most: the encoder is given 0, and the header says 0.
      {"ABR 128", [](OggEncoderSettings& s) { s.SetAbr(128); }, 0, 128000, 128000},
      {"ABR 112-160", [](OggEncoderSettings& s) { s.SetAbrRange(112, 160); }, 160000, 136000,
       112000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OggEncoderSettings s;
    c.set(s);
    const std::string path = dir.File(std::string(c.name) + ".ogg");
    std::string error;
    ASSERT_TRUE(EncodeTone(path, s, 44100, error)) << error;
    vorbis_info info;
    ASSERT_TRUE(oggwmatest::OggInfo(path, info));
    EXPECT_EQ(info.rate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitrate_upper, c.upper);
    EXPECT_EQ(info.bitrate_nominal, c.nominal);
    EXPECT_EQ(info.bitrate_lower, c.lower);
  }
  // SetAbr fills least, nominal and most alike, so this record holds 128 as its most. The set-up
  // made from it must still have 0 there, which is what the header of the "ABR 128" file shows as
  // well.
  const VorbisEncoderSetup abr = GetVorbisEncoderSetup([] {
    OggEncoderSettings s;
    s.SetAbr(128);
    return s;
  }());
  EXPECT_FALSE(abr.quality);
  EXPECT_EQ(abr.maxBitrate, 0);

  // Quality mode keeps the rate of the source.
  OggEncoderSettings q;
  // 0x3FFFFFFF is 1073741823, a quarter of 2^32 less one, and comes out as the quality value 0.25
  // within float precision.
  q.SetVbrQuality(0x3FFFFFFF);
  const VorbisEncoderSetup setup = GetVorbisEncoderSetup(q);
  EXPECT_TRUE(setup.quality);
  EXPECT_FLOAT_EQ(setup.qualityValue, 0.25f);
  std::string error;
  // A source rate other than the 44100 of the cases above, so a rate fixed in the encoder set-up
  // would show.
  ASSERT_TRUE(EncodeTone(dir.File("q.ogg"), q, 32000, error)) << error;
  vorbis_info info;
  ASSERT_TRUE(oggwmatest::OggInfo(dir.File("q.ogg"), info));
  EXPECT_EQ(info.rate, 32000);
}

TEST(OggEncoder, SourcesAndOutputsThatCannotBeUsedFailWithTheirTexts) {
  TempDir dir;
  COggVorbisEngine engine;
  // Sixteen bytes are four frames of 16-bit stereo, which is enough for a valid source. The
  // refusals below come from the size of 0 and from the three channels, not from the buffer.
  const uint8_t pcm[16] = {};
  EXPECT_FALSE(engine.OpenOggMemorySource(pcm, 0, 2, 16, 44100));
  EXPECT_EQ(engine.LastError(), "Unsupported format of the input audio stream.");
  EXPECT_FALSE(engine.OpenOggMemorySource(pcm, sizeof pcm, 3, 16, 44100));
  EXPECT_EQ(engine.LastError(), "Unsupported format of the input audio stream.");
  EXPECT_FALSE(engine.OpenWavSource(dir.File("missing.wav").c_str()));
  EXPECT_EQ(engine.LastError(), "Unable to open source file.");

  // The same engine goes on after three refused sources. A good source is opened first, so the
  // failure that follows belongs to the output path alone.
  ASSERT_TRUE(engine.OpenOggMemorySource(pcm, sizeof pcm, 2, 16, 44100));
  // A plain file stands where the path needs a folder, so the folders below it cannot be made.
  testsupport::WriteFile(dir.File("file"), "x");
  EXPECT_FALSE(engine.OpenOggEncoder(CStr(dir.File("file/under/a/file.ogg").c_str()),
                                     OggEncoderSettings{}));
  EXPECT_EQ(engine.LastError(),
            "Unable to create destination audio file.\n\nPlease, check destination directory "
            "access rights.");
}

TEST(OggStreamInfo, ReadsTheStreamAndFindsCommentsByTheirExactName) {
  TempDir dir;
  OggEncoderSettings s;
  s.SetAbrRange(112, 160);
  std::string error;
  ASSERT_TRUE(EncodeTone(dir.File("a.ogg"), s, 44100, error)) << error;

  COggInfo part;
  COggStreamInfo info;
  EXPECT_EQ(info.Read(dir.File("a.ogg").c_str(), part), 1);
  // Counted in frames, not in single samples: one second of stereo is 44100 here, not 88200.
  EXPECT_EQ(part.pcmTotal, 44100u);
  EXPECT_EQ(part.settings.sampleRate, 44100);
  EXPECT_EQ(part.settings.channels, 2);
  // Back in kilobits: the 136000 of the stream header is reported as 136.
  EXPECT_EQ(part.settings.nominalBitrate, 136);
  EXPECT_EQ(part.settings.minBitrate, 112);
  EXPECT_EQ(part.settings.maxBitrate, 160);
  EXPECT_GT(part.size.load(), 0u);
  std::string text;
  // The case of the name does not matter, but its whole length does. TITLE must not be answered
  // with the text of TITLES, and TITL, the start of both, must find nothing.
  EXPECT_TRUE(info.FindComment("title", 5, text));
  EXPECT_EQ(text, "Song");
  EXPECT_TRUE(info.FindComment("TITLES", 6, text));
  EXPECT_EQ(text, "Other");
  EXPECT_FALSE(info.FindComment("TITL", 4, text));
  info.Close();
  // Closing drops the comments, so a name that was found a moment ago is no longer there.
  EXPECT_FALSE(info.FindComment("TITLE", 5, text));

  // A run of one letter cannot contain the "OggS" mark that opens an Ogg page, so the read gives 0
  // where a good file gives 1.
  testsupport::WriteFile(dir.File("not.ogg"), std::string(5000, 'z'));
  EXPECT_EQ(info.Read(dir.File("not.ogg").c_str(), part), 0);
}

}  // namespace
