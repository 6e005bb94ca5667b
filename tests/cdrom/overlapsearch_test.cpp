// The overlap search of jitter correction on small buffers: the nearest match to the position
// of an unshifted read wins, only whole samples are tried, and a missing tail is no match.
#include <gtest/gtest.h>

#include <vector>

#include "cdrom/OverlapSearch.h"

namespace {

// Frames of 4 bytes, each holding one value; a window of frames to look for.
std::vector<uint8_t> Frames(const std::vector<uint8_t>& values) {
  std::vector<uint8_t> out;
  for (uint8_t v : values) out.insert(out.end(), {v, v, v, v});
  return out;
}

TEST(FindOverlap, TheMatchNearestTheExpectedPositionWins) {
  // A steady stretch: the window "7 7" matches at frames 0 to 5 (bytes 0 to 20).
  const auto data = Frames({7, 7, 7, 7, 7, 7, 7, 1, 2, 3});
  const auto window = Frames({7, 7});
  struct Case {
    int64_t expected, found;
  } cases[] = {{0, 0}, {12, 12}, {20, 20}, {14, 12}, {32, 20}, {-400, 0}, {4000, 20}};
  for (const Case& c : cases) {
    EXPECT_EQ(FindOverlap(data.data(), data.size(), window.data(), window.size(), c.expected),
              c.found)
        << "expected at " << c.expected;
  }
  // Equally near on both sides: the later position is tried first.
  const auto two = Frames({5, 9, 5, 9, 5});
  const auto five = Frames({5});
  EXPECT_EQ(FindOverlap(two.data(), two.size(), five.data(), five.size(), 4), 8);
}

TEST(FindOverlap, OnlyWholeSamplesAndWhatFitsMatch) {
  std::vector<uint8_t> data = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0};
  const std::vector<uint8_t> window = {1, 2, 3, 4};
  EXPECT_EQ(FindOverlap(data.data(), data.size(), window.data(), window.size(), 0), -1);
  data.erase(data.begin(), data.begin() + 2);
  EXPECT_EQ(FindOverlap(data.data(), data.size(), window.data(), window.size(), 8), 0);
  const std::vector<uint8_t> tail = {7, 8, 0, 0, 9, 9, 9, 9};
  EXPECT_EQ(FindOverlap(data.data(), data.size(), tail.data(), tail.size(), 0), -1);
  EXPECT_EQ(FindOverlap(data.data(), data.size(), window.data(), 0, 0), -1);
  EXPECT_EQ(FindOverlap(window.data(), window.size(), data.data(), data.size(), 0), -1);
}

}  // namespace
