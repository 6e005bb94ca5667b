// PCM converters of the rip output, checked against an independent per-frame computation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "cdrom/RipOutput.h"

namespace {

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
  std::vector<std::pair<int, int>> f;
  for (int i = 0; i < 588; ++i) f.emplace_back((i * 37 + seed) % 65536 - 32768, -((i * 91 + seed) % 32768));
  return Frames(f);
}

int16_t S(const std::vector<uint8_t>& b, size_t sampleIndex) {
  return static_cast<int16_t>(b[2 * sampleIndex] | (b[2 * sampleIndex + 1] << 8));
}

// The expected output, written the plain way: frame by frame from the whole input.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& in, bool mono, int rate, bool swap) {
  std::vector<int> out;
  const size_t frames = in.size() / 4;
  auto L = [&](size_t f) { return int(S(in, 2 * f)); };
  auto R = [&](size_t f) { return int(S(in, 2 * f + 1)); };
  if (rate == 22050) {
    for (size_t f = 0; f + 1 < frames; f += 2) {
      if (mono) {
        out.push_back((L(f) + R(f)) / 2);
      } else {
        const int l = (L(f) + L(f + 1)) / 2, r = (R(f) + R(f + 1)) / 2;
        out.push_back(swap ? r : l);
        out.push_back(swap ? l : r);
      }
    }
  } else {
    for (size_t f = 0; f < frames; ++f) {
      if (mono) {
        out.push_back((L(f) + R(f)) / 2);
      } else {
        out.push_back(swap ? R(f) : L(f));
        out.push_back(swap ? L(f) : R(f));
      }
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

std::vector<uint8_t> ConvertToFile(CPcmConverter& c, std::vector<uint8_t> block, bool mono,
                                   int rate, bool swap, long* result = nullptr) {
  FILE* f = std::tmpfile();
  const long n = ConvertPcmBlockToFile(c, block.data(), block.size(), f, mono, rate, swap);
  if (result) *result = n;
  std::vector<uint8_t> out(static_cast<size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  return out;
}

struct FormatCase {
  bool mono;
  int rate;
  bool swap;
  size_t sectorOutput;
};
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
  EXPECT_EQ(out, Reference(sector, fc.mono, fc.rate, fc.swap));
  EXPECT_EQ(c.CarriedBytes(), 0u);
}

// Blocks cut at awkward places give the same bytes as one block, for every kind with a carry.
TEST_P(EveryFileFormat, BlocksSplitAnywhereGiveTheSameBytes) {
  const FormatCase fc = GetParam();
  // Mono at 22050 Hz keeps no carry: only cuts between pairs of frames leave the output alone.
  const bool noCarry = fc.mono && fc.rate == 22050;
  std::vector<uint8_t> all = TestSector(1);
  const auto second = TestSector(2);
  all.insert(all.end(), second.begin(), second.end());
  const auto expected = Reference(all, fc.mono, fc.rate, fc.swap);
  const std::vector<size_t> anywhere = {1, 2, 3, 5, 6, 7, 2351, 2353};
  const std::vector<size_t> pairs = {8, 2352, 2360};
  for (size_t cut : noCarry ? pairs : anywhere) {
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
    ::testing::Values(FormatCase{true, 22050, false, 588}, FormatCase{false, 22050, false, 1176},
                      FormatCase{false, 22050, true, 1176}, FormatCase{true, 44100, false, 1176},
                      FormatCase{true, 44100, true, 1176}, FormatCase{false, 44100, false, 2352},
                      FormatCase{false, 44100, true, 2352}, FormatCase{true, 48000, false, 1176},
                      FormatCase{false, 48000, true, 2352}),
    FormatName);

TEST(RipOutput, AveragesTruncateTowardZero) {
  CPcmConverter c;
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
  std::vector<uint8_t> first(block.begin(), block.begin() + 6), second(block.begin() + 6, block.end());
  long n = 0;
  auto out = ConvertToFile(c, first, true, 44100, false, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(c.CarriedBytes(), 2u);
  out = ConvertToFile(c, second, true, 44100, false, &n);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(S(out, 0), 10);
  EXPECT_EQ(c.CarriedBytes(), 0u);
}

TEST(RipOutput, ResetKeepsAnEarlierOutputsCarryOutOfTheNextOne) {
  CPcmConverter c;
  auto block = Frames({{100, 200}, {-10, 30}});
  std::vector<uint8_t> partial(block.begin(), block.begin() + 6);
  ConvertToFile(c, partial, true, 44100, false);
  c.Reset();
  const auto out = ConvertToFile(c, Frames({{4, 8}}), true, 44100, false);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(S(out, 0), 6);
}

TEST(RipOutput, MonoHalfRateUsesATrailingSingleFrameAndDropsLess) {
  CPcmConverter c;
  auto block = Frames({{10, 20}, {1000, 1000}, {-4, -6}});
  long n = 0;
  auto out = ConvertToFile(c, block, true, 22050, false, &n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(S(out, 0), 15);
  EXPECT_EQ(S(out, 1), -5);
  block.resize(10);
  out = ConvertToFile(c, block, true, 22050, false, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(c.CarriedBytes(), 0u);
}

TEST(RipOutput, MemoryConverterOnlyMixesAtTheThreeRatesAndCopiesOtherwise) {
  const auto sector = TestSector(9);
  struct Case {
    bool mono;
    int rate;
    bool swap;
  };
  for (Case k : {Case{true, 22050, false}, Case{true, 44100, true}, Case{true, 48000, false},
                 Case{false, 22050, true}, Case{false, 44100, true}, Case{false, 1, false},
                 Case{false, 1, true}}) {
    CPcmConverter c;
    auto in = sector;
    std::vector<uint8_t> out(in.size() + 8);
    const size_t n = ConvertPcmBlock(c, in.data(), in.size(), out.data(), k.mono, k.rate, k.swap);
    out.resize(n);
    EXPECT_EQ(out, Reference(sector, k.mono, k.rate, k.swap)) << k.mono << " " << k.rate;
  }
  // A mono flag at a rate other than the three copies the frames as they are.
  CPcmConverter c;
  auto in = sector;
  std::vector<uint8_t> out(in.size() + 8);
  EXPECT_EQ(ConvertPcmBlock(c, in.data(), in.size(), out.data(), true, 1, false), sector.size());
  out.resize(sector.size());
  EXPECT_EQ(out, sector);
}

TEST(RipOutput, FailedWriteIsReported) {
  FILE* f = std::fopen("/dev/full", "wb");
  if (!f) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(f, nullptr, _IONBF, 0);
  CPcmConverter c;
  auto sector = TestSector(3);
  EXPECT_EQ(ConvertPcmBlockToFile(c, sector.data(), sector.size(), f, false, 44100, false), -1);
  std::fclose(f);
}

TEST(RipOutput, HeaderToCFileRewritesTheStart) {
  std::stringstream s;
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
  EXPECT_EQ(riff, 1036u);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(byteRate, 44100u);
  EXPECT_EQ(data, 1000u);
  EXPECT_EQ(bytes[22], 1);
  EXPECT_EQ(bytes[32], 2);
  EXPECT_EQ(bytes[34], 16);
  EXPECT_EQ(bytes[44], 'x');
}

}  // namespace
