// Where the tail of the previous read lies in a new read: the search that jitter correction uses
// to join two reads of a drive whose reads may start a little off the requested position.
#pragma once

#include <cstddef>
#include <cstdint>

// Finds `overlap` (`overlapBytes` long) in `data` (`dataBytes` long) at a whole-sample position
// (a multiple of 4 bytes), searching outward from `expected`, where the overlap lies when the
// drive did not jitter: expected, expected + 4, expected - 4, expected + 8, ... The nearest
// match wins, so steady audio (constant samples, an exact periodic tone), whose overlap matches
// at many positions, is joined where the reads really meet. `expected` outside the data is
// taken at the nearest position the overlap fits. Returns the byte position of the match, or
// -1 when there is none (or the overlap is empty or longer than the data).
int64_t FindOverlap(const uint8_t* data, size_t dataBytes, const uint8_t* overlap,
                    size_t overlapBytes, int64_t expected);
