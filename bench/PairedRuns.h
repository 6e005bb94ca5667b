// The timing of the benchmarks that compare the program's converter with the library it wraps,
// called directly: both run in each iteration, taking turns to go first, and the counters give
// the median of the per-iteration ratios ("ratio", other work on the machine slows both runs of a
// pair alike), the ratio of the summed times ("total_ratio"), both mean times and the
// converter's speed as a multiple of real time ("x_realtime").
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace benchpairs {

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Each iteration removes both outputs first (the converter asks before it overwrites).
inline void RunPairs(benchmark::State& state, double audioSeconds, const std::string& programOut,
                     const std::string& directOut, const std::function<bool()>& program,
                     const std::function<bool()>& direct, const char* programError,
                     const char* directError) {
  double programTotal = 0, directTotal = 0;
  std::vector<double> pairRatios;
  bool programFirst = false;
  for (auto _ : state) {
    std::filesystem::remove(programOut);
    std::filesystem::remove(directOut);
    double seconds[2] = {0, 0};  // direct, program
    for (int turn = 0; turn < 2; ++turn) {
      const bool runProgram = (turn == 0) == programFirst;
      const double start = WallSeconds();
      if (!(runProgram ? program() : direct()))
        state.SkipWithError(runProgram ? programError : directError);
      seconds[runProgram] = WallSeconds() - start;
    }
    directTotal += seconds[0];
    programTotal += seconds[1];
    pairRatios.push_back(seconds[1] / seconds[0]);
    programFirst = !programFirst;
  }
  std::sort(pairRatios.begin(), pairRatios.end());
  const size_t n = pairRatios.size();
  if (n == 0) return;
  state.counters["ratio"] = n % 2 ? pairRatios[n / 2] : (pairRatios[n / 2 - 1] + pairRatios[n / 2]) / 2;
  state.counters["total_ratio"] = programTotal / directTotal;
  state.counters["direct_s"] = directTotal / state.iterations();
  state.counters["program_s"] = programTotal / state.iterations();
  state.counters["x_realtime"] = audioSeconds * state.iterations() / programTotal;
  state.counters["size_ratio"] = static_cast<double>(std::filesystem::file_size(programOut)) /
                                 static_cast<double>(std::filesystem::file_size(directOut));
}

}  // namespace benchpairs
