// Small PCM WAV files for the loading tests and the benchmark.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/WavHeader.h"

namespace testsupport {

// A canonical 44-byte-header PCM file of `frames` 16-bit frames.
inline bool WriteSmallWav(const std::string& path, unsigned rate = 44100, unsigned channels = 2,
                          unsigned frames = 4410) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t bytes = frames * channels * 2;
  WavHeader header;
  FillWavHeader(header, bytes, static_cast<uint16_t>(channels), rate, 16);
  const auto raw = header.ToBytes();
  std::fwrite(raw.data(), 1, raw.size(), f);
  const std::vector<uint8_t> samples(bytes, 0);
  std::fwrite(samples.data(), 1, samples.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace testsupport
