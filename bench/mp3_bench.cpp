// Two minutes of generated stereo audio from a WAV file to MP3: through the program's converter
// (ConvertWavToMp3 with the encoder library "lame_enc.so") and through libmp3lame called
// directly with the same settings, both in each iteration, taking turns to go first. The counter
// "ratio" is the median over the iterations of the converter's time over the direct encoder's
// (target: at most 1.03), "total_ratio" the ratio of the summed times; "x_realtime" is the
// converter's speed as a multiple of real time.
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/Mp3Encoder.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/WavHeader.h"
#include "bench/ConversionBench.h"
#include "platform/Profile.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 120;

struct BenchFiles : convbench::BenchFolder {
  std::string wav;

  BenchFiles() : BenchFolder("tw-mp3-bench") {
    theSettings.SetMode(ModeWavToMp3);
    CPlaylistOptions playlist = theSettings.GetPlaylistOptions();
    playlist.disabled = 1;
    theSettings.SetPlaylistOptions(playlist);
    SetMp3EncoderLibraryFolder(TW_PROGRAM_DIR);

    wav = (folder / "in.wav").string();
    convbench::WriteStereoWav(wav, convbench::MusicPcm(kRate * kSeconds, kRate), kRate);
  }
  ~BenchFiles() {
    FreeMp3EncoderLibrary();
  }
};

BenchFiles& Files() {
  static BenchFiles files;
  return files;
}

Mp3EncoderSettings SettingsFor(bool vbr) {
  Mp3EncoderSettings s;  // 44100 Hz joint stereo, 128 kbit/s, MPEG-1
  if (vbr) {
    s.VBR = 1;
    s.VBRMinBitrate = 32;
    s.VBRMaxBitrate = 320;
    s.VBRQuality = 5;
  }
  return s;
}

// The converter, as the worker calls it.
bool ConvertThroughProgram(const std::string& wav, const std::string& mp3, bool vbr) {
  auto item = std::make_unique<CTrackItem>(wav.c_str());
  item->mp3.SetPath(CStr(mp3));
  item->mp3.settings = SettingsFor(vbr);
  item->tags.writeId3v1 = item->tags.writeId3v2 = 0;
  ConvertWavToMp3(item.get());
  return item->mp3.present;
}

// libmp3lame on its own with the same settings.
bool ConvertDirectly(const std::string& wav, const std::string& mp3, bool vbr) {
  lame_global_flags* gf = lame_init();
  lame_set_num_channels(gf, 2);
  lame_set_in_samplerate(gf, kRate);
  lame_set_out_samplerate(gf, kRate);
  lame_set_mode(gf, JOINT_STEREO);
  lame_set_copyright(gf, 0);
  lame_set_original(gf, 0);
  lame_set_error_protection(gf, 0);
  lame_set_extension(gf, 0);
  lame_set_bWriteVbrTag(gf, vbr ? 1 : 0);
  if (vbr) {
    lame_set_VBR(gf, vbr_default);
    lame_set_VBR_q(gf, 9 - 5);
    lame_set_VBR_min_bitrate_kbps(gf, 32);
    lame_set_VBR_max_bitrate_kbps(gf, 320);
  } else {
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, 128);
  }
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    return false;
  }
  std::FILE* in = std::fopen(wav.c_str(), "rb");
  std::FILE* out = std::fopen(mp3.c_str(), "wb");
  bool ok = in && out && std::fseek(in, 44, SEEK_SET) == 0;
  // 64 KiB reads, handed to the encoder a frame's worth at a time.
  constexpr int kFrames = 16384;
  constexpr int kSlice = 1152;
  std::vector<int16_t> pcm(kFrames * 2);
  std::vector<unsigned char> buffer(kSlice * 5 / 4 + 7200);
  while (ok) {
    const size_t frames = std::fread(pcm.data(), 4, kFrames, in);
    if (frames == 0) break;
    for (size_t at = 0; ok && at < frames; at += kSlice) {
      const int slice = static_cast<int>(std::min<size_t>(kSlice, frames - at));
      const int n = lame_encode_buffer_interleaved(gf, pcm.data() + 2 * at, slice, buffer.data(),
                                                   static_cast<int>(buffer.size()));
      ok = n >= 0 && std::fwrite(buffer.data(), 1, n, out) == static_cast<size_t>(n);
    }
  }
  if (ok) {
    const int n = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
    ok = n >= 0 && std::fwrite(buffer.data(), 1, n, out) == static_cast<size_t>(n);
  }
  if (ok && vbr) {
    const size_t n = lame_get_lametag_frame(gf, buffer.data(), buffer.size());
    ok = std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(buffer.data(), 1, n, out) == n;
  }
  if (in) std::fclose(in);
  if (out) ok = std::fclose(out) == 0 && ok;
  lame_close(gf);
  return ok;
}

void BM_WavToMp3(benchmark::State& state) {
  BenchFiles& files = Files();
  const bool vbr = state.range(0) != 0;
  const std::string programOut = (files.folder / "program.mp3").string();
  const std::string directOut = (files.folder / "direct.mp3").string();
  convbench::RunSideBySide(
      state, kSeconds, programOut, [&] { return ConvertThroughProgram(files.wav, programOut, vbr); },
      directOut, [&] { return ConvertDirectly(files.wav, directOut, vbr); });
  state.counters["size_ratio"] =
      static_cast<double>(fs::file_size(programOut)) / static_cast<double>(fs::file_size(directOut));
}
BENCHMARK(BM_WavToMp3)->ArgName("vbr")->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kSecond);

}  // namespace
