// The input of the conversion benchmarks: music-like generated stereo audio in a WAV file.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/WavHeader.h"

namespace benchaudio {

// A few drifting tones with some noise, different in each channel; 16-bit interleaved.
inline std::vector<int16_t> MusicPcm(uint32_t frames, uint32_t rate) {
  std::vector<int16_t> pcm(size_t{frames} * 2);
  uint32_t x = 0x2545F491u;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    x = x * 1664525u + 1013904223u;
    const double noise = static_cast<int>(x >> 20) - 2048;
    const double melody = 6000 * std::sin(2 * M_PI * (220 + 30 * std::sin(t / 3)) * t) +
                          3000 * std::sin(2 * M_PI * 1320 * t) * std::sin(t);
    pcm[2 * i] = static_cast<int16_t>(melody + noise);
    pcm[2 * i + 1] = static_cast<int16_t>(0.8 * melody - noise + 2000 * std::sin(2 * M_PI * 90 * t));
  }
  return pcm;
}

// The samples behind the program's own 44-byte header.
inline void WriteStereoWav(const std::string& path, const std::vector<int16_t>& pcm, uint32_t rate) {
  WavHeader header;
  FillWavHeader(header, static_cast<uint32_t>(pcm.size() * 2), 2, rate, 16);
  const auto bytes = header.ToBytes();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
}

}  // namespace benchaudio
