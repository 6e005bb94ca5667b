// PCM converters of the rip output, checked against an independent per-frame computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <cstring>
#include <sstream>
#include <vector>

#include "cdrom/RipOutput.h"

namespace {

// Builds little-endian 16-bit stereo input, runs it through the PCM converters and checks the
// bytes that come out. At 44100 Hz the result must equal a simple recomputation over the whole
// input; at 22050 and 48000 Hz the tests measure pitch, leftover signal and length instead. The
// converter object holds state between calls, namely an incomplete frame and, when resampling,
// samples not yet given out. Blocks of one output therefore go through the same object in order, a
// resampled output ends with a finishing call, and a new output needs a reset or a new object.
std::vector<uint8_t> Frames(const std::vector<std::pair<int, int>>& lr) {
  std::vector<uint8_t> b;
  for (auto [l, r] : lr) {
    for (int v : {l, r}) {
      const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
      b.push_back(static_cast<uint8_t>(u));
      b.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
  return b;
}

// A sector's worth of frames whose values differ everywhere, negative ones included.
std::vector<uint8_t> TestSector(int seed) {
  // 588 frames of 4 bytes make the 2352 bytes of one sector. The seed shifts both sequences, so
  // two sectors with different seeds can be told apart when they are joined.
  std::vector<std::pair<int, int>> f;
  for (int i = 0; i < 588; ++i) f.emplace_back((i * 37 + seed) % 65536 - 32768, -((i * 91 + seed) % 32768));
  return Frames(f);
}

// The index counts 16-bit samples, not frames: in stereo data, frame f has its left sample at 2 *
// f and its right one at 2 * f + 1. The low byte comes first, and the cast restores the sign.
int16_t S(const std::vector<uint8_t>& b, size_t sampleIndex) {
  return static_cast<int16_t>(b[2 * sampleIndex] | (b[2 * sampleIndex + 1] << 8));
}

// The expected output at the CD rate, written the plain way: frame by frame from the whole input.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& in, bool mono, bool swap) {
  std::vector<int> out;
  // A trailing incomplete frame is dropped by the division, so callers compare only outputs whose
  // total input is whole frames.
  const size_t frames = in.size() / 4;
  auto L = [&](size_t f) { return int(S(in, 2 * f)); };
  auto R = [&](size_t f) { return int(S(in, 2 * f + 1)); };
  for (size_t f = 0; f < frames; ++f) {
    if (mono) {
      // The sum is formed in int, so 32767 + 32767 does not overflow, and the division drops the
      // fraction toward zero. The swap flag has no influence here, because exchanging the channels
      // leaves their sum unchanged.
      out.push_back((L(f) + R(f)) / 2);
    } else {
      out.push_back(swap ? R(f) : L(f));
      out.push_back(swap ? L(f) : R(f));
    }
  }
  std::vector<uint8_t> b;
  for (int v : out) {
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    b.push_back(static_cast<uint8_t>(u));
    b.push_back(static_cast<uint8_t>(u >> 8));
  }
  return b;
}

// What was written to a temporary file; the file is closed.
std::vector<uint8_t> ReadAndClose(FILE* f) {
  // The file position serves as the length, so the file must still stand at the end of what was
  // written when it arrives here.
  std::vector<uint8_t> out(static_cast<size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  return out;
}

// Runs one block through the caller's converter into a new temporary file. The converter comes by
// reference, so bytes it carries over are still there for the next call, although that call writes
// to another file. No finishing call is made, which suits the 44100 Hz cases: they expect complete
// output from the blocks alone.
std::vector<uint8_t> ConvertToFile(CPcmConverter& c, std::vector<uint8_t> block, bool mono,
                                   int rate, bool swap, long* result = nullptr) {
  FILE* f = std::tmpfile();
  const long n = ConvertPcmBlockToFile(c, block.data(), block.size(), f, mono, rate, swap);
  if (result) *result = n;
  return ReadAndClose(f);
}

struct FormatCase {
  bool mono;
  int rate;
  bool swap;
  // Expected bytes for one sector: 588 frames * 2 = 1176 in mono and 588 * 4 = 2352 in stereo.
  size_t sectorOutput;
};
// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so each field that varies is part of the name.
std::string FormatName(const ::testing::TestParamInfo<FormatCase>& info) {
  const FormatCase& c = info.param;
  return std::string(c.mono ? "Mono" : "Stereo") + std::to_string(c.rate) + (c.swap ? "Swapped" : "");
}

class EveryFileFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EveryFileFormat, OneSectorMatchesTheReferenceAndSize) {
  const FormatCase fc = GetParam();
  const auto sector = TestSector(5);
  CPcmConverter c;
  long n = 0;
  const auto out = ConvertToFile(c, sector, fc.mono, fc.rate, fc.swap, &n);
  EXPECT_EQ(static_cast<size_t>(n), fc.sectorOutput);
  EXPECT_EQ(out, Reference(sector, fc.mono, fc.swap));
  // 2352 is a multiple of 4, so a whole sector leaves no incomplete frame behind.
  EXPECT_EQ(c.CarriedBytes(), 0u);
}

// Blocks cut at awkward places give the same bytes as one block, for every kind with a carry.
TEST_P(EveryFileFormat, BlocksSplitAnywhereGiveTheSameBytes) {
  const FormatCase fc = GetParam();
  std::vector<uint8_t> all = TestSector(1);
  const auto second = TestSector(2);
  all.insert(all.end(), second.begin(), second.end());
  const auto expected = Reference(all, fc.mono, fc.swap);
  // None of these cuts is a multiple of 4, so the first block always ends inside a frame. With a
  // cut at 5, one frame is complete and one byte is carried, and the second block begins with the
  // other three bytes. 2351 and 2353 do the same on either side of the sector boundary.
  for (size_t cut : {1, 2, 3, 5, 6, 7, 2351, 2353}) {
    CPcmConverter c;
    std::vector<uint8_t> a(all.begin(), all.begin() + cut), b(all.begin() + cut, all.end());
    auto out = ConvertToFile(c, a, fc.mono, fc.rate, fc.swap);
    const auto rest = ConvertToFile(c, b, fc.mono, fc.rate, fc.swap);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, expected) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(
    RipOutput, EveryFileFormat,
    ::testing::Values(FormatCase{true, 44100, false, 1176}, FormatCase{true, 44100, true, 1176},
                      FormatCase{false, 44100, false, 2352}, FormatCase{false, 44100, true, 2352}),
    FormatName);

TEST(RipOutput, AveragesTruncateTowardZero) {
  CPcmConverter c;
  // The sums are -3, 65534, -65535 and 3. Halved toward zero they give -1, 32767, -32767 and 1;
  // rounding down would turn the first into -2 and the third into -32768.
  const auto out = ConvertToFile(c, Frames({{-3, 0}, {32767, 32767}, {-32768, -32767}, {3, 0}}),
                                 true, 44100, false);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(S(out, 0), -1);
  EXPECT_EQ(S(out, 1), 32767);
  EXPECT_EQ(S(out, 2), -32767);
  EXPECT_EQ(S(out, 3), 1);
}

TEST(RipOutput, PartialFrameWaitsForTheNextBlockOfTheSameOutput) {
  CPcmConverter c;
  auto block = Frames({{100, 200}, {-10, 30}});
  // Six bytes hold the first frame and the left sample of the second. The first call can therefore
  // write only (100 + 200) / 2 as two bytes and keeps the other two.
  std::vector<uint8_t> first(block.begin(), block.begin() + 6), second(block.begin() + 6, block.end());
  long n = 0;
  auto out = ConvertToFile(c, first, true, 44100, false, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(c.CarriedBytes(), 2u);
  out = ConvertToFile(c, second, true, 44100, false, &n);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(out.size(), 2u);
  // The carried -10 meets the 30 from the second block: (-10 + 30) / 2 = 10.
  EXPECT_EQ(S(out, 0), 10);
  EXPECT_EQ(c.CarriedBytes(), 0u);
}

TEST(RipOutput, ResetKeepsAnEarlierOutputsCarryOutOfTheNextOne) {
  CPcmConverter c;
  auto block = Frames({{100, 200}, {-10, 30}});
  std::vector<uint8_t> partial(block.begin(), block.begin() + 6);
  ConvertToFile(c, partial, true, 44100, false);
  // Without the reset the carried -10 would pair with the 4 of the next output and give -3. The
  // output would still be two bytes long, so it is the value 6, from (4 + 8) / 2, that proves the
  // carry is gone.
  c.Reset();
  const auto out = ConvertToFile(c, Frames({{4, 8}}), true, 44100, false);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(S(out, 0), 6);
}

TEST(RipOutput, MemoryConverterOnlyMixesAtTheThreeRatesAndCopiesOtherwise) {
  const auto sector = TestSector(9);
  struct Case {
    bool mono;
    int rate;
    bool swap;
    // Whether the mono request is expected to take effect. At rate 1 it is not, so the output
    // stays stereo, while the swap flag still counts.
    bool mixed;
  };
  for (Case k : {Case{true, 44100, true, true}, Case{false, 44100, true, false},
                 Case{false, 1, false, false}, Case{false, 1, true, false},
                 Case{true, 1, false, false}}) {
    CPcmConverter c;
    auto in = sector;
    // The caller supplies the output buffer, so it is sized by the capacity function first and cut
    // to the returned length afterwards.
    std::vector<uint8_t> out(PcmOutputCapacity(in.size(), k.rate));
    const size_t n = ConvertPcmBlock(c, in.data(), in.size(), out.data(), k.mono, k.rate, k.swap);
    out.resize(n);
    EXPECT_EQ(out, Reference(sector, k.mixed, k.swap)) << k.mono << " " << k.rate;
  }
}

TEST(RipOutput, FailedWriteIsReported) {
  FILE* f = std::fopen("/dev/full", "wb");
  if (!f) GTEST_SKIP() << "no /dev/full";
  // Unbuffered, so the failure shows up in the conversion call itself. With a buffer, the 2352
  // bytes could wait in memory and fail only when the file is closed.
  std::setvbuf(f, nullptr, _IONBF, 0);
  CPcmConverter c;
  auto sector = TestSector(3);
  EXPECT_EQ(ConvertPcmBlockToFile(c, sector.data(), sector.size(), f, false, 44100, false), -1);
  std::fclose(f);
}

TEST(RipOutput, HeaderToCFileRewritesTheStart) {
  std::stringstream s;
  // After this fill the write position is at 100. The size must still be 100 afterwards, which
  // shows that the header replaces the first bytes and is not appended.
  s << std::string(100, 'x');
  ASSERT_TRUE(WriteWavHeaderToCFile(s, 1000, true, 22050));
  const std::string bytes = s.str();
  ASSERT_EQ(bytes.size(), 100u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  uint32_t riff, rate, byteRate, data;
  std::memcpy(&riff, bytes.data() + 4, 4);
  std::memcpy(&rate, bytes.data() + 24, 4);
  std::memcpy(&byteRate, bytes.data() + 28, 4);
  std::memcpy(&data, bytes.data() + 40, 4);
  // The RIFF size is the data size plus the 36 header bytes that follow that field: 1000 + 36. The
  // byte rate below is 22050 * 1 channel * 2 bytes = 44100.
  EXPECT_EQ(riff, 1036u);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(byteRate, 44100u);
  EXPECT_EQ(data, 1000u);
  EXPECT_EQ(bytes[22], 1);
  EXPECT_EQ(bytes[32], 2);
  EXPECT_EQ(bytes[34], 16);
  // The header takes up bytes 0 to 43, so the first byte of the data area must be untouched.
  EXPECT_EQ(bytes[44], 'x');
}

// ---- sample rates: measured in the output, not compared with a second implementation ----

constexpr double kPi = 3.14159265358979323846;

// CD frames holding a sum of sines (the same on both channels, the right one at half the level).
std::vector<uint8_t> Tones(size_t frames, const std::vector<double>& hz, double amplitude) {
  std::vector<std::pair<int, int>> f;
  for (size_t n = 0; n < frames; ++n) {
    double v = 0;
    // The amplitudes add up, and their sum must stay within 32767 or the 16-bit packing would
    // wrap. Three tones of 9000 reach at most 27000.
    for (double h : hz) v += amplitude * std::sin(2 * kPi * h * double(n) / 44100);
    f.emplace_back(int(std::lround(v)), int(std::lround(v / 2)));
  }
  return Frames(f);
}

// One channel of 16-bit output with `channels` channels.
std::vector<double> Channel(const std::vector<uint8_t>& pcm, int channels, int channel) {
  std::vector<double> v;
  // The index steps over whole frames, and the bound asks for both bytes of a sample, so an odd
  // byte at the end is not read.
  for (size_t i = size_t(channel); 2 * i + 1 < pcm.size(); i += size_t(channels)) v.push_back(S(pcm, i));
  return v;
}

// The frequency from the rising zero crossings, placed between samples by interpolation.
double MeasuredFrequency(const std::vector<double>& x, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  // A tenth is skipped at each end, which keeps the start and end of the conversion out of the
  // measurement.
  for (size_t n = x.size() / 10; n + 1 < x.size() * 9 / 10; ++n) {
    if (x[n] < 0 && x[n + 1] >= 0) {
      // Straight-line interpolation between the two samples: for -1 followed by 3 the crossing
      // lies 1/4 of a sample after n.
      const double t = double(n) + x[n] / (x[n] - x[n + 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // N crossings enclose N - 1 whole periods, hence the subtraction. With fewer than two there is
  // no period to measure, and 0 is returned above.
  return double(crossings - 1) * rate / (last - first);
}

// What is left of the middle of the signal after the best-fitting sine of `hz` is taken away, as
// a fraction of that sine's amplitude.
double ResidualAfter(const std::vector<double>& x, double hz, int rate) {
  const size_t from = x.size() / 10, to = x.size() * 9 / 10;
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
  for (size_t n = from; n < to; ++n) {
    const double w = 2 * kPi * hz * double(n) / rate, s = std::sin(w), c = std::cos(w);
    // Sums for a least-squares fit of a * sin + b * cos. Fitting both parts finds the amplitude
    // and the phase together, so a delay in the converter does not count as an error.
    ss += s * s, sc += s * c, cc += c * c, xs += x[n] * s, xc += x[n] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  double residual = 0;
  for (size_t n = from; n < to; ++n) {
    const double w = 2 * kPi * hz * double(n) / rate;
    const double e = x[n] - a * std::sin(w) - b * std::cos(w);
    residual += e * e;
  }
  // The root mean square is multiplied by the square root of 2 to make it comparable with an
  // amplitude. A leftover sine of 16 beside a fitted one of 16000 gives 0.001.
  return std::sqrt(residual / double(to - from)) / std::hypot(a, b) * std::sqrt(2.0);
}

// Converts the input in blocks of `block` bytes through the file converter, finished.
std::vector<uint8_t> ConvertInBlocks(const std::vector<uint8_t>& in, size_t block, bool mono,
                                     int rate, bool swap = false) {
  CPcmConverter c;
  FILE* f = std::tmpfile();
  // The block size must not be 0, or the loop would never advance. It need not be a multiple of 4,
  // because the converter carries incomplete frames.
  for (size_t at = 0; at < in.size(); at += block) {
    const size_t n = std::min(block, in.size() - at);
    EXPECT_GE(ConvertPcmBlockToFile(c, in.data() + at, n, f, mono, rate, swap), 0);
  }
  // Must come after the last block and before the file is read, since the resampler still holds
  // the end of the signal.
  EXPECT_GE(FinishPcmToFile(c, f), 0);
  return ReadAndClose(f);
}

struct RateCase {
  bool mono;
  int rate;
};
std::string RateName(const ::testing::TestParamInfo<RateCase>& info) {
  return std::string(info.param.mono ? "Mono" : "Stereo") + std::to_string(info.param.rate);
}
class EveryResampledFormat : public ::testing::TestWithParam<RateCase> {};

TEST_P(EveryResampledFormat, AToneKeepsItsPitchAndTheLengthFollowsTheRate) {
  const RateCase rc = GetParam();
  const int channels = rc.mono ? 1 : 2;
  const size_t frames = 44100;  // one second
  const auto out = ConvertInBlocks(Tones(frames, {1000}, 16000), 24 * 2352, rc.mono, rc.rate);
  const size_t outFrames = out.size() / (2 * size_t(channels));
  const double expectedFrames = double(frames) * rc.rate / 44100;
  EXPECT_NEAR(double(outFrames), expectedFrames, 2);
  for (int ch = 0; ch < channels; ++ch) {
    const auto x = Channel(out, channels, ch);
    EXPECT_NEAR(MeasuredFrequency(x, rc.rate), 1000.0, 0.5) << "channel " << ch;
    // Nothing but the tone: no images, no aliases, no distortion.
    EXPECT_LT(ResidualAfter(x, 1000, rc.rate), 1e-3) << "channel " << ch;
  }
}

TEST_P(EveryResampledFormat, TheSamplesDoNotDependOnTheBlocks) {
  const RateCase rc = GetParam();
  // All three tones lie below 11025 Hz, so they fit into the lower output rate too.
  const auto in = Tones(3 * 44100 / 4, {440, 5000, 9000}, 9000);
  const auto whole = ConvertInBlocks(in, in.size(), rc.mono, rc.rate);
  // 1001 and 6 bytes end inside a frame, so the frame carry and the resampler's own history are
  // exercised together.
  for (size_t block : {size_t(2352), size_t(13 * 2352), size_t(1001), size_t(6)}) {
    EXPECT_TRUE(ConvertInBlocks(in, block, rc.mono, rc.rate) == whole) << "blocks of " << block;
  }
  // The memory converter gives the same samples.
  CPcmConverter c;
  std::vector<uint8_t> memory;
  for (size_t at = 0; at < in.size(); at += 2352) {
    const size_t n = std::min<size_t>(2352, in.size() - at);
    std::vector<uint8_t> out(PcmOutputCapacity(n, rc.rate));
    out.resize(ConvertPcmBlock(c, in.data() + at, n, out.data(), rc.mono, rc.rate, false));
    memory.insert(memory.end(), out.begin(), out.end());
  }
  std::span<const uint8_t> tail;
  ASSERT_TRUE(c.Finish(&tail));
  // The span does not own its bytes, so they are copied while the converter still exists.
  memory.insert(memory.end(), tail.begin(), tail.end());
  EXPECT_TRUE(memory == whole);
}

INSTANTIATE_TEST_SUITE_P(RipOutput, EveryResampledFormat,
                         ::testing::Values(RateCase{true, 22050}, RateCase{false, 22050},
                                           RateCase{true, 48000}, RateCase{false, 48000}),
                         RateName);

TEST(RipOutput, HalfRateLeavesNothingAboveItsNyquistFrequency) {
  // 1 kHz under a louder 15 kHz, which 22050 Hz cannot hold: only the 1 kHz may remain, and the
  // 15 kHz must not come back mirrored at 7050 Hz.
  for (bool mono : {true, false}) {
    const auto out = ConvertInBlocks(Tones(44100, {1000, 15000}, 10000), 24 * 2352, mono, 22050);
    const int channels = mono ? 1 : 2;
    for (int ch = 0; ch < channels; ++ch) {
      // The fit removes only the 1 kHz tone, so whatever survives of 15 kHz, at any frequency,
      // counts as residual.
      EXPECT_LT(ResidualAfter(Channel(out, channels, ch), 1000, 22050), 3e-3)
          << (mono ? "mono" : "stereo") << " channel " << ch;
    }
  }
}

TEST(RipOutput, ResampledChannelsStayExchanged) {
  const auto in = Tones(44100 / 2, {1000}, 16000);
  const auto straight = ConvertInBlocks(in, 2352, false, 48000, false);
  const auto swapped = ConvertInBlocks(in, 2352, false, 48000, true);
  ASSERT_EQ(straight.size(), swapped.size());
  // The right input channel has half the level of the left, so an exchange that did not happen
  // would show here.
  EXPECT_EQ(Channel(straight, 2, 0), Channel(swapped, 2, 1));
  EXPECT_EQ(Channel(straight, 2, 1), Channel(swapped, 2, 0));
}

}  // namespace
