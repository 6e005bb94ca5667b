// Ripping a 74-minute disc from a virtual drive to WAV files through the native CD drive, without
// and with jitter correction. The counter "x_realtime" is the speed as a multiple of real time
// (audio seconds ripped per second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cdrom/CdDriveNative.h"
#include "platform/Profile.h"
#include "platform/ScsiDevice.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTracks = 20;
constexpr uint32_t kDiscSectors = 74u * 60u * 75u;
constexpr uint32_t kTrackSectors = kDiscSectors / kTracks;

// A disc of 20 tracks that all play one generated file: audio-like samples that never repeat
// within a track, so the overlap search has real work.
struct BenchDisc {
  fs::path folder;
  std::string cue;
  std::unique_ptr<CCdDriveNative> drive;

  BenchDisc() {
    folder = fs::temp_directory_path() / ("tw-rip-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    Profile::SetFile((folder / "Trackwright.ini").string());
    const std::string prefix = "ripbench" + std::to_string(::getpid()) + "_";
    ::setenv("TRACKWRIGHT_KOBJ_PREFIX", prefix.c_str(), 1);

    {
      std::ofstream bin(folder / "track.bin", std::ios::binary);
      std::vector<uint8_t> sector(2352);
      uint32_t x = 0x12345678u;
      for (uint32_t s = 0; s < kTrackSectors; ++s) {
        for (size_t i = 0; i < sector.size(); i += 4) {
          x = x * 1664525u + 1013904223u;  // a new left/right pair per frame
          sector[i] = static_cast<uint8_t>(x >> 8);
          sector[i + 1] = static_cast<uint8_t>(x >> 16);
          sector[i + 2] = static_cast<uint8_t>(x >> 20);
          sector[i + 3] = static_cast<uint8_t>(x >> 28);
        }
        bin.write(reinterpret_cast<const char*>(sector.data()), sector.size());
      }
    }
    std::string sheet;
    for (int t = 1; t <= kTracks; ++t) {
      char line[128];
      std::snprintf(line, sizeof line, "FILE \"track.bin\" BINARY\r\n  TRACK %02d AUDIO\r\n    INDEX 01 00:00:00\r\n", t);
      sheet += line;
    }
    cue = (folder / "disc.cue").string();
    std::ofstream(cue, std::ios::binary) << sheet;
    ::setenv("TRACKWRIGHT_VIRTUAL_CD", cue.c_str(), 1);

    drive = std::make_unique<CCdDriveNative>();
    drive->Init();
    for (int i = 0; i < drive->GetDriveCount(); ++i) {
      if (std::string(drive->DriveTable().entries[i].product).find("VIRTUAL") == 0) {
        drive->SelectDrive(i);
        break;
      }
    }
  }
  ~BenchDisc() {
    drive->Shutdown();
    Profile::Flush();  // nothing left to write into the folder after it is gone
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

BenchDisc& Disc() {
  static BenchDisc disc;
  return disc;
}

// Rips every track of the disc in each iteration with `rip` (drive, first sector, end sector ->
// success), jitter correction as the argument says, and reports the speed.
template <class Rip>
void RipEveryTrack(benchmark::State& state, Rip&& rip) {
  CCdDriveNative& drive = *Disc().drive;
  drive.SetUseJitter(static_cast<int>(state.range(0)));
  if (!drive.m_discPresent.load() || drive.GetTrackCount() != kTracks) {
    state.SkipWithError("the virtual disc is not there");
    return;
  }
  uint64_t sectors = 0;
  for (auto _ : state) {
    for (int t = 1; t <= drive.GetTrackCount(); ++t) {
      const int first = drive.GetTrackStart(t), end = drive.GetTrackEnd(t);
      if (!rip(drive, first, end)) {
        state.SkipWithError("a rip failed");
        return;
      }
      sectors += static_cast<uint64_t>(end - first);
    }
  }
  const double audioSeconds = static_cast<double>(sectors) / 75.0;
  state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(sectors) * 2352);
}

void BM_RipDisc(benchmark::State& state) {
  CdProgress progress{0};
  CdStopFlag stop{0};
  const std::string out = (Disc().folder / "track.wav").string();
  RipEveryTrack(state, [&](CCdDriveNative& drive, int first, int end) {
    return drive.ExtractToWavFile(CStr(out.c_str()), first, end, &progress, &stop, false, 44100);
  });
  std::remove(out.c_str());
}
BENCHMARK(BM_RipDisc)->Arg(0)->Arg(1)->ArgName("jitter")->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

// The same reads into memory, as the OGG and WMA modes rip: the cost of reading and jitter
// correction without the file system.
void BM_RipDiscToMemory(benchmark::State& state) {
  CdProgress progress{0};
  CdStopFlag stop{0};
  RipEveryTrack(state, [&](CCdDriveNative& drive, int first, int end) {
    size_t size = static_cast<size_t>(end - first) * 2352 + 20000;
    auto pcm = drive.ExtractToMemory(first, end, &progress, &stop, false, 1, &size);
    benchmark::DoNotOptimize(pcm.get());
    return pcm != nullptr;
  });
}
BENCHMARK(BM_RipDiscToMemory)->Arg(0)->Arg(1)->ArgName("jitter")->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
