// A minute of generated stereo audio through the OGG and WMA converters of the program and
// through the libraries called directly with the same settings, both in each iteration, taking
// turns to go first:
//   WavToOgg: ConvertWavToOgg against libvorbis (target: at most 1.03),
//   WavToWma: ConvertWavToWma (our media-format runtime) against FFmpeg's wmav2 encoder,
//   OggToWav: ConvertOggToWav against libvorbisfile.
// "ratio" is the median over the iterations of the converter's time over the direct one's,
// "total_ratio" the ratio of the summed times.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/OggVorbis.h"
#include "audio/WmaCodec.h"
#include "audio/WmaConversion.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/WavHeader.h"
#include "bench/ConversionBench.h"
#include "platform/Profile.h"
#include "tests/support/AudioFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 60;

// Holds the inputs for the benchmarks. The constructor's order matters: the settings are in place
// before any conversion, and the WAV must exist before VorbisDirect reads it to make the OGG
// input.
struct BenchFiles : convbench::BenchFolder {
  std::string wav, ogg;

  BenchFiles() : BenchFolder("tw-oggwma-bench") {
    theSettings.SetWavFormatIndex(3);
    // The options are read, changed and written back as a whole, so the other playlist options
    // keep their values.
    CPlaylistOptions playlist = theSettings.GetPlaylistOptions();
    playlist.disabled = 1;
    theSettings.SetPlaylistOptions(playlist);
    SetWmaRuntimeFolder(TW_PROGRAM_DIR);

    wav = (folder / "in.wav").string();
    convbench::WriteStereoWav(wav, convbench::MusicPcm(kRate * kSeconds, kRate), kRate);
    ogg = (folder / "in.ogg").string();
    VorbisDirect(wav, ogg);
  }

  // libvorbis on its own with the record's settings, reading the WAV in 1024-frame blocks.
  static bool VorbisDirect(const std::string& wavPath, const std::string& oggPath) {
    // Default settings here match the ones ConvertThroughProgram puts on its item, so both sides
    // encode with the same bitrates.
    const VorbisEncoderSetup setup = GetVorbisEncoderSetup(OggEncoderSettings{});
    std::FILE* in = std::fopen(wavPath.c_str(), "rb");
    // The samples start after the 44-byte WAV header. Without the seek the header would be encoded
    // as 11 frames of noise.
    if (!in || std::fseek(in, 44, SEEK_SET) != 0) {
      if (in) std::fclose(in);
      return false;
    }
    const bool ok = audiofiles::WriteVorbis(
        oggPath, 2, 1, {},
        [&](vorbis_info& vi) {
          return vorbis_encode_init(&vi, 2, kRate, setup.maxBitrate, setup.nominalBitrate,
                                    setup.minBitrate);
        },
        [&](int16_t* pcm, size_t max) { return std::fread(pcm, 4, max, in); });
    std::fclose(in);
    return ok;
  }
};

BenchFiles& Files() {
  // Built at the first call and shared from then on, so the minute of audio is generated and
  // encoded only once per process.
  static BenchFiles files;
  return files;
}

// libvorbisfile into a WAV file.
bool VorbisfileDirect(const std::string& oggPath, const std::string& wavPath) {
  OggVorbis_File vf;
  if (ov_fopen(oggPath.c_str(), &vf) != 0) return false;
  std::FILE* out = std::fopen(wavPath.c_str(), "wb");
  bool ok = out != nullptr;
  WavHeader header;
  // The data length is not known yet, so a header with length 0 holds the place and is overwritten
  // after decoding.
  FillWavHeader(header, 0, 2, kRate, 16);
  auto bytes = header.ToBytes();
  ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  char buffer[16384];
  uint32_t total = 0;
  int section = 0;
  // The arguments ask for little-endian (0), 2-byte (2), signed (1) samples, which is what a
  // 16-bit WAV holds. The result counts bytes, not frames, so it can be added to the data length
  // directly.
  for (long n; ok && (n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) {
    ok = std::fwrite(buffer, 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
    total += static_cast<uint32_t>(n);
  }
  FillWavHeader(header, total, 2, kRate, 16);
  bytes = header.ToBytes();
  // Goes back to the start and replaces the placeholder. Both headers have the same size, so the
  // samples after it stay untouched.
  ok = ok && std::fseek(out, 0, SEEK_SET) == 0 &&
       std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose stands first in the expression so that the file is closed even after an earlier
  // failure. Its result counts because buffered data may only reach the disk here.
  if (out) ok = std::fclose(out) == 0 && ok;
  ov_clear(&vf);
  return ok;
}

// FFmpeg's wmav2 encoder into ASF, 44100 Hz stereo 128 kbit/s.
bool FfmpegWmaDirect(const std::string& wavPath, const std::string& wmaPath) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  AVFormatContext* oc = nullptr;
  if (!codec || avformat_alloc_output_context2(&oc, nullptr, "asf", wmaPath.c_str()) < 0) return false;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->sample_fmt = codec->sample_fmts[0];
  enc->sample_rate = kRate;
  av_channel_layout_default(&enc->ch_layout, 2);
  enc->bit_rate = 128000;
  enc->time_base = AVRational{1, static_cast<int>(kRate)};
  // Must be set before avcodec_open2: the encoder then places its global headers in the extradata,
  // from where they are copied to the stream.
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVStream* st = avformat_new_stream(oc, nullptr);
  // The parameters are copied after the open because opening is what fills in the extradata and
  // the frame size.
  bool ok = avcodec_open2(enc, codec, nullptr) == 0 &&
            avcodec_parameters_from_context(st->codecpar, enc) >= 0 &&
            avio_open(&oc->pb, wmaPath.c_str(), AVIO_FLAG_WRITE) >= 0;
  // Only a wish: avformat_write_header may choose another time base for the stream, which is why
  // the packets are rescaled later.
  st->time_base = enc->time_base;
  ok = ok && avformat_write_header(oc, nullptr) >= 0;
  SwrContext* swr = nullptr;
  // Layout and rate are equal on both sides, so only the sample format changes, from interleaved
  // 16-bit to the one the encoder takes.
  swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, kRate, &enc->ch_layout,
                      AV_SAMPLE_FMT_S16, kRate, 0, nullptr);
  swr_init(swr);
  AVAudioFifo* fifo = av_audio_fifo_alloc(enc->sample_fmt, 2, enc->frame_size);
  AVFrame* frame = av_frame_alloc();
  // av_frame_get_buffer works out the allocation from the sample count, format and layout, so all
  // three have to be set before it.
  frame->nb_samples = enc->frame_size;
  frame->format = enc->sample_fmt;
  av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  int64_t pts = 0;
  // A frame may yield no packet or several, hence the loop. A null frame starts the flush, after
  // which the encoder accepts no more frames.
  auto encode = [&](AVFrame* f) {
    avcodec_send_frame(enc, f);
    while (avcodec_receive_packet(enc, pkt) == 0) {
      // Converts from samples to the muxer's unit: with a stream time base of 1/1000, a pts of
      // 44100 becomes 1000.
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = 0;
      // The write comes before "&& ok", so packets are still written after a failure, and the
      // failure is not forgotten.
      ok = av_interleaved_write_frame(oc, pkt) >= 0 && ok;
    }
  };
  std::FILE* in = std::fopen(wavPath.c_str(), "rb");
  ok = ok && in && std::fseek(in, 44, SEEK_SET) == 0;
  std::vector<int16_t> pcm(16384 * 2);
  uint8_t* planes[2] = {nullptr, nullptr};
  av_samples_alloc(planes, nullptr, 2, 16384 + 64, enc->sample_fmt, 0);
  // With all false only full frames are taken and the rest waits for the next block. With all true
  // a shorter remainder is taken too. At a frame size of 2048, the 2,646,000 frames of a minute
  // give 1291 full ones and a last one of 2032.
  auto drain = [&](bool all) {
    while (av_audio_fifo_size(fifo) >= enc->frame_size || (all && av_audio_fifo_size(fifo) > 0)) {
      // The encoder may still hold a reference to the previous contents. This gives the frame a
      // buffer of its own before it is overwritten.
      av_frame_make_writable(frame);
      const int n = av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), enc->frame_size);
      // Fills a short last frame up to the full size with silence; for 2032 samples of 2048 that
      // is 16.
      if (n < enc->frame_size)
        av_samples_set_silence(frame->data, n, enc->frame_size - n, 2, enc->sample_fmt);
      // Counted in samples, which matches the encoder's time base of 1/44100.
      frame->pts = pts;
      pts += enc->frame_size;
      encode(frame);
    }
  };
  for (size_t n; ok && (n = std::fread(pcm.data(), 4, 16384, in)) > 0;) {
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(pcm.data())};
    const int got = swr_convert(swr, planes, 16384 + 64, src, static_cast<int>(n));
    av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), got);
    drain(false);
  }
  // The order is fixed: first the remainder in the FIFO, then the flush of the encoder, then the
  // trailer, since no packet may follow the trailer.
  drain(true);
  encode(nullptr);
  ok = ok && av_write_trailer(oc) >= 0;
  if (in) std::fclose(in);
  // av_samples_alloc makes one block for both channels and planes[0] points to its start, so this
  // frees everything.
  av_freep(&planes[0]);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  av_audio_fifo_free(fifo);
  swr_free(&swr);
  avcodec_free_context(&enc);
  // The file has to be closed while oc still exists, because its pb is reached through it.
  avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

// The application codec's format: wmav2, 44100 Hz stereo, 128 kbit/s.
bool SelectWmaFormat() {
  // Looks the format up by its properties instead of a fixed index, then writes it into the
  // settings of the shared codec. Call it before a WMA conversion, since ConvertThroughProgram
  // sets no WMA format itself.
  CWmaCodec& codec = GetApplicationWmaCodec();
  std::vector<WmaFormatRecord> records;
  std::vector<CStr> names;
  std::string error;
  if (!codec.EnumerateFormats(1, false, records, names, error)) return false;
  for (const WmaFormatRecord& r : records)
    if (r.codecIndex == 1 && r.channels == 2 && r.sampleRate == kRate && r.value == 128) {
      WmaEncoderSettings& s = *codec.GetSettings();
      s.codecIndex = 1;
      s.formatIndex = static_cast<int32_t>(r.formatIndex);
      s.passes = 1;
      s.vbr = 0;
      return true;
    }
  return false;
}

// The converter of the mode, as the worker calls it, on a fresh item.
bool ConvertThroughProgram(int mode, const std::string& input, const std::string& output) {
  theSettings.SetMode(mode);
  // A new item for each call keeps the results of an earlier iteration from being taken for this
  // one's.
  auto item = std::make_unique<CTrackItem>(input.c_str());
  item->tags.writeVorbis = item->tags.writeWma = 0;
  item->ApplyWavSettings();
  switch (mode) {
    case ModeWavToOgg:
      item->ogg.SetPath(CStr(output.c_str()));
      item->ogg.settings = OggEncoderSettings{};
      ConvertWavToOgg(item.get());
      // Success is read from the output's present flag on the item, here and in the other two
      // cases.
      return item->ogg.present;
    case ModeWavToWma:
      item->wma.SetPath(CStr(output.c_str()));
      ConvertWavToWma(item.get());
      return item->wma.present;
    default:
      item->wav.SetPath(CStr(output.c_str()));
      ConvertOggToWav(item.get());
      return item->wav.present;
  }
}

// Both sides read the same input but write to separate files, such as program.ogg and direct.ogg,
// so neither overwrites the other's result.
void RunPairs(benchmark::State& state, int mode, const std::string& input,
              bool (*direct)(const std::string&, const std::string&), const char* extension) {
  BenchFiles& files = Files();
  const std::string programOut = (files.folder / (std::string("program") + extension)).string();
  const std::string directOut = (files.folder / (std::string("direct") + extension)).string();
  convbench::RunSideBySide(
      state, kSeconds, programOut, [&] { return ConvertThroughProgram(mode, input, programOut); },
      directOut, [&] { return direct(input, directOut); });
}

void BM_WavToOgg(benchmark::State& state) {
  RunPairs(state, ModeWavToOgg, Files().wav, &BenchFiles::VorbisDirect, ".ogg");
}
BENCHMARK(BM_WavToOgg)->Iterations(5)->Unit(benchmark::kSecond);

void BM_WavToWma(benchmark::State& state) {
  // The format must be selected before the pairs run; without it the benchmark is skipped with a
  // message instead of measuring some other format.
  if (!SelectWmaFormat()) {
    state.SkipWithError("no 44100 Hz stereo 128 kbit/s format");
    return;
  }
  RunPairs(state, ModeWavToWma, Files().wav, &FfmpegWmaDirect, ".wma");
}
BENCHMARK(BM_WavToWma)->Iterations(5)->Unit(benchmark::kSecond);

void BM_OggToWav(benchmark::State& state) {
  RunPairs(state, ModeOggToWav, Files().ogg, &VorbisfileDirect, ".wav");
}
BENCHMARK(BM_OggToWav)->Iterations(7)->Unit(benchmark::kSecond);

}  // namespace
