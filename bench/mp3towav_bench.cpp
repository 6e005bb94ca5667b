// Two minutes of stereo MP3 (128 kbit/s, made with libmp3lame) to WAV: through the program's
// converter (ConvertMp3ToWav, decoding through our input plug-in "in_mp3.so" and its ring) and
// through libmpg123 called directly, writing the same WAV through libsndfile, both in each
// iteration, taking turns to go first. "ratio" is the median over the iterations of the
// converter's time over the direct decoder's; the other counters are those of
// bench/ConversionBench.h.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/Mp3ToWav.h"
#include "audio/WinampSource.h"
#include "bench/ConversionBench.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "platform/Profile.h"
#include "tests/support/AudioFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSeconds = 120;

struct BenchFiles : convbench::BenchFolder {
  std::string mp3;

  BenchFiles() : BenchFolder("tw-mp3wav-bench") {
    theSettings.SetMode(ModeMp3ToWav);
    theSettings.SetDeleteInput(false);
    LoadWinampPlugins(nullptr, std::string(TW_PROGRAM_DIR) + "/Plugins");
    audiofiles::Mp3Spec spec;
    spec.seconds = kSeconds;
    const std::string bytes = audiofiles::EncodeMp3(spec);
    mp3 = (folder / "in.mp3").string();
    std::FILE* f = std::fopen(mp3.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~BenchFiles() {
    UnloadWinampPlugins();
  }
};

BenchFiles& Files() {
  static BenchFiles files;
  return files;
}

bool ConvertThroughProgram(const std::string& mp3, const std::string& wav) {
  auto item = std::make_unique<CTrackItem>(mp3.c_str());
  item->wav.SetPath(CStr(wav.c_str()));
  ConvertMp3ToWav(item.get());
  return item->wav.present;
}

bool ConvertDirectly(const std::string& mp3, const std::string& wav) {
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return false;
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  long rate = 0;
  int channels = 0, encoding = 0;
  bool ok = mpg123_open(h, mp3.c_str()) == MPG123_OK &&
            mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK;
  SNDFILE* out = nullptr;
  if (ok) {
    mpg123_format_none(h);
    mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16);
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    out = sf_open(wav.c_str(), SFM_WRITE, &info);
    ok = out != nullptr;
  }
  std::vector<unsigned char> buffer(9000);
  while (ok) {
    size_t done = 0;
    const int r = mpg123_read(h, buffer.data(), buffer.size(), &done);
    if (done > 0) ok = sf_write_raw(out, buffer.data(), static_cast<sf_count_t>(done)) == sf_count_t(done);
    if (r == MPG123_DONE) break;
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) ok = false;
  }
  if (out) ok = sf_close(out) == 0 && ok;
  mpg123_close(h);
  mpg123_delete(h);
  return ok;
}

void BM_Mp3ToWav(benchmark::State& state) {
  BenchFiles& files = Files();
  const std::string programOut = (files.folder / "program.wav").string();
  const std::string directOut = (files.folder / "direct.wav").string();
  convbench::RunSideBySide(
      state, kSeconds, programOut, [&] { return ConvertThroughProgram(files.mp3, programOut); },
      directOut, [&] { return ConvertDirectly(files.mp3, directOut); });
  state.counters["size_ratio"] =
      static_cast<double>(fs::file_size(programOut)) / static_cast<double>(fs::file_size(directOut));
}
BENCHMARK(BM_Mp3ToWav)->Iterations(9)->Unit(benchmark::kSecond);

}  // namespace
