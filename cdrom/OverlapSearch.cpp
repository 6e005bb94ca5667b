/*
 * Tests candidate positions in pairs at growing distance from the expected one, comparing the
 * complete overlap at each.
 */
#include "cdrom/OverlapSearch.h"

#include <algorithm>
#include <cstring>

int64_t FindOverlap(const uint8_t* data, size_t dataBytes, const uint8_t* overlap,
                    size_t overlapBytes, int64_t expected) {
  if (!data || !overlap || overlapBytes == 0 || overlapBytes > dataBytes) return -1;
  // The last whole-sample position at which the overlap still fits.
  const int64_t last = static_cast<int64_t>((dataBytes - overlapBytes) & ~size_t{3});
  // Rounded down to a sample, then clamped: an expected 4706 starts at 4704.
  const int64_t start = std::clamp<int64_t>(expected & ~int64_t{3}, 0, last);
  auto matches = [&](int64_t p) {
    // The first byte rules out most positions cheaply.
    return data[p] == overlap[0] && std::memcmp(data + p, overlap, overlapBytes) == 0;
  };
  for (int64_t d = 0; start + d <= last || start - d >= 0; d += 4) {
    if (start + d <= last && matches(start + d)) return start + d;
    if (d > 0 && start - d >= 0 && matches(start - d)) return start - d;
  }
  return -1;
}
