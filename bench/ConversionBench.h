// What the conversion benchmarks share: a folder for their files with the program's settings,
// music-like generated stereo audio in a WAV file, and the side-by-side timing of a converter of
// the program against a library called directly.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/AppSettings.h"
#include "core/WavHeader.h"
#include "platform/Profile.h"

namespace convbench {

// A folder of the benchmark's own under the temporary folder, with the program's settings file
// in it, loaded; the folder goes at the end, after the settings are written.
struct BenchFolder {
  explicit BenchFolder(const std::string& name)
      : folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder);
    Profile::SetFile((folder / "Trackwright.ini").string());
    theSettings.Load();
  }
  ~BenchFolder() {
    Profile::Flush();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  const std::filesystem::path folder;
};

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

// Both runs in each iteration (each starting without its output file, which the converters
// would ask about), taking turns to go first so that neither gains from going second. Counters:
// "ratio", the median over the iterations of the program's time over the direct one's (other
// work on the machine slows both runs of a pair alike); "total_ratio" of the summed times;
// "direct_s", "program_s" per iteration; "x_realtime", the program's speed as a multiple of
// real time for audioSeconds of audio.
inline void RunSideBySide(benchmark::State& state, double audioSeconds,
                          const std::string& programOut, const std::function<bool()>& program,
                          const std::string& directOut, const std::function<bool()>& direct) {
  auto now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  double programTotal = 0, directTotal = 0;
  std::vector<double> pairRatios;
  bool programFirst = false;
  for (auto _ : state) {
    std::filesystem::remove(programOut);
    std::filesystem::remove(directOut);
    double seconds[2] = {0, 0};  // direct, program
    for (int turn = 0; turn < 2; ++turn) {
      const bool runProgram = (turn == 0) == programFirst;
      const double start = now();
      if (!(runProgram ? program() : direct()))
        state.SkipWithError(runProgram ? "the converter failed" : "the direct run failed");
      seconds[runProgram] = now() - start;
    }
    directTotal += seconds[0];
    programTotal += seconds[1];
    pairRatios.push_back(seconds[1] / seconds[0]);
    programFirst = !programFirst;
  }
  std::sort(pairRatios.begin(), pairRatios.end());
  const size_t n = pairRatios.size();
  if (n == 0) return;
  state.counters["ratio"] =
      n % 2 ? pairRatios[n / 2] : (pairRatios[n / 2 - 1] + pairRatios[n / 2]) / 2;
  state.counters["total_ratio"] = programTotal / directTotal;
  state.counters["direct_s"] = directTotal / state.iterations();
  state.counters["program_s"] = programTotal / state.iterations();
  state.counters["x_realtime"] = audioSeconds * state.iterations() / programTotal;
}

}  // namespace convbench
