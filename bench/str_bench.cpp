// CStr against std::string on the same work: copies, appending in a loop, formatting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/Str.h"

namespace {

std::string TextOfLength(size_t n) {
  std::string text;
  while (text.size() < n) text += "Artist - Title of the track (Remix) / ";
  text.resize(n);
  return text;
}

// A copy and its destruction. CStr shares the header; std::string copies the text.
template <class S>
void BM_Copy(benchmark::State& state) {
  const S source(TextOfLength(static_cast<size_t>(state.range(0))).c_str());
  for (auto _ : state) {
    S copy(source);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK_TEMPLATE(BM_Copy, CStr)->Arg(40)->Arg(200);
BENCHMARK_TEMPLATE(BM_Copy, std::string)->Arg(40)->Arg(200);
// Several threads copying at once: CStr takes the one string lock for every reference change.
BENCHMARK_TEMPLATE(BM_Copy, CStr)->Arg(40)->Threads(4);
BENCHMARK_TEMPLATE(BM_Copy, std::string)->Arg(40)->Threads(4);

// 200 characters appended one at a time to a new string.
template <class S>
void BM_AppendChars(benchmark::State& state) {
  for (auto _ : state) {
    S s;
    for (int i = 0; i < 200; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK_TEMPLATE(BM_AppendChars, CStr);
BENCHMARK_TEMPLATE(BM_AppendChars, std::string);

// The same with the final size reserved first, as callers that know it do.
void BM_AppendCharsReserved_CStr(benchmark::State& state) {
  for (auto _ : state) {
    CStr s(200);
    for (int i = 0; i < 200; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_AppendCharsReserved_CStr);

void BM_AppendCharsReserved_StdString(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    s.reserve(200);
    for (int i = 0; i < 200; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_AppendCharsReserved_StdString);

// 40 short texts appended to a new string.
template <class S>
void BM_AppendTexts(benchmark::State& state) {
  static const char* const kParts[] = {"track", " - ", "01", ".wav", "; "};
  for (auto _ : state) {
    S s;
    for (int i = 0; i < 40; ++i) s += kParts[i % 5];
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK_TEMPLATE(BM_AppendTexts, CStr);
BENCHMARK_TEMPLATE(BM_AppendTexts, std::string);

// A few numbers and texts formatted into a reused target.
void BM_Format_CStr(benchmark::State& state) {
  CStr s;
  int i = 0;
  for (auto _ : state) {
    s.Format("%02d/%d %s - %s (%d kbit/s)", i % 99, 12, "Some Artist", "Some Title", 128 + i % 7);
    benchmark::DoNotOptimize(s);
    ++i;
  }
}
BENCHMARK(BM_Format_CStr);

void BM_Format_StdString(benchmark::State& state) {
  std::string s;
  int i = 0;
  for (auto _ : state) {
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, "%02d/%d %s - %s (%d kbit/s)", i % 99, 12, "Some Artist",
                                "Some Title", 128 + i % 7);
    s.assign(buffer, static_cast<size_t>(n));
    benchmark::DoNotOptimize(s);
    ++i;
  }
}
BENCHMARK(BM_Format_StdString);

}  // namespace
