// Reading back what the OGG and WMA converters wrote, with the real libraries: libvorbisfile for
// Ogg Vorbis, FFmpeg for ASF/WMA; and reading a WAV's samples.
#pragma once

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/AudioFiles.h"
#include "tests/support/TestSupport.h"

namespace oggwmatest {

// Reads converted audio files back into one common record, so that tests can compare channels,
// rate, samples and tags whatever the format. Each reader starts from an empty record, fills it as
// it goes and sets ok as its last step. A failed read can therefore still carry a channel count, a
// rate or part of the samples, and callers must check ok first. The decoder handles stay inside
// the functions and are released on the failure paths too.
struct Decoded {
  bool ok = false;
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved
  std::map<std::string, std::string> tags;  // Vorbis comments (names upper-cased) or metadata
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// The whole stream through ov_read: 16-bit little-endian signed.
inline Decoded DecodeOgg(const std::string& path, long* serial = nullptr) {
  Decoded d;
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return d;
  const vorbis_info* vi = ov_info(&vf, -1);
  d.channels = vi->channels;
  d.rate = static_cast<int>(vi->rate);
  if (serial) *serial = ov_serialnumber(&vf, -1);
  const vorbis_comment* vc = ov_comment(&vf, -1);
  for (int i = 0; vc && i < vc->comments; ++i) {
    const std::string entry(vc->user_comments[i], vc->comment_lengths[i]);
    const size_t eq = entry.find('=');
    // A comment without '=' has no name to file it under and is skipped. The split is at the first
    // '=', so "a=b=c" is stored as A with the value "b=c"; a repeated name keeps its last value.
    if (eq == std::string::npos) continue;
    std::string key = entry.substr(0, eq);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    d.tags[key] = entry.substr(eq + 1);
  }
  char buffer[8192];
  int section = 0;
  for (;;) {
    const long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    // A negative result also covers a gap in the data, so a damaged stream leaves ok false even
    // though the samples read so far stay in the record.
    if (n < 0) {
      ov_clear(&vf);
      return d;
    }
    if (n == 0) break;
    const size_t old = d.samples.size();
    // ov_read counts bytes, not samples: 4096 bytes add 2048 entries.
    d.samples.resize(old + static_cast<size_t>(n) / 2);
    std::memcpy(d.samples.data() + old, buffer, static_cast<size_t>(n));
  }
  ov_clear(&vf);
  d.ok = true;
  return d;
}

// The vorbis_info of the file's first stream.
inline bool OggInfo(const std::string& path, vorbis_info& out) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return false;
  // The structure is copied because ov_clear releases the original. Only its plain numbers may be
  // used afterwards, since its codec_setup pointer refers to freed memory.
  out = *ov_info(&vf, -1);
  ov_clear(&vf);
  return true;
}

// The first audio stream through FFmpeg, as 16-bit interleaved PCM at its own rate and channels.
inline Decoded DecodeWithFfmpeg(const std::string& path, std::string* codecName = nullptr) {
  Decoded d;
  AVFormatContext* ic = nullptr;
  av_log_set_level(AV_LOG_QUIET);
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return d;
  const AVCodec* codec = nullptr;
  // A failed probe and a file without audio both give a negative index, which leaves dec null and
  // leads to the shared failure exit below.
  const int index = avformat_find_stream_info(ic, nullptr) >= 0
                        ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0)
                        : -1;
  AVCodecContext* dec = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  if (!dec || avcodec_parameters_to_context(dec, ic->streams[index]->codecpar) < 0 ||
      avcodec_open2(dec, codec, nullptr) < 0) {
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return d;
  }
  if (codecName) *codecName = codec->name;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
  // continues after it. Names keep their case here, unlike in DecodeOgg.
  for (const AVDictionaryEntry* e = nullptr;
       (e = av_dict_get(ic->metadata, "", e, AV_DICT_IGNORE_SUFFIX));)
    d.tags[e->key] = e->value;
  d.channels = dec->ch_layout.nb_channels;
  d.rate = dec->sample_rate;
  SwrContext* swr = nullptr;
  AVChannelLayout layout;
  av_channel_layout_default(&layout, d.channels);
  swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, d.rate, &dec->ch_layout, dec->sample_fmt,
                      dec->sample_rate, 0, nullptr);
  swr_init(swr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // One packet can yield no frame or several, so the decoder is emptied after each packet.
  auto drain = [&] {
    while (avcodec_receive_frame(dec, frame) == 0) {
      const size_t old = d.samples.size();
      // Room for 64 extra frames is reserved and then trimmed to what was converted: 2048 stereo
      // frames grow the vector by 4224 samples, and 4096 remain.
      d.samples.resize(old + static_cast<size_t>(frame->nb_samples + 64) * d.channels);
      uint8_t* out[1] = {reinterpret_cast<uint8_t*>(d.samples.data() + old)};
      const int got = swr_convert(swr, out, frame->nb_samples + 64,
                                  const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
      d.samples.resize(old + static_cast<size_t>(got > 0 ? got : 0) * d.channels);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(ic, pkt) >= 0) {
    if (pkt->stream_index == index) avcodec_send_packet(dec, pkt);
    av_packet_unref(pkt);
    drain();
  }
  // The null packet tells the decoder that the input has ended, so it releases the frames it still
  // holds; without it the end of the audio could be missing.
  avcodec_send_packet(dec, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  swr_free(&swr);
  avcodec_free_context(&dec);
  avformat_close_input(&ic);
  d.ok = true;
  return d;
}

// An Ogg Vorbis file of interleaved 16-bit samples made with libvorbis directly (quality 0.4).
inline bool WriteOgg(const std::string& path, int channels, int rate,
                     const std::vector<int16_t>& samples) {
  return audiofiles::WriteVorbisSamples(path, channels, rate, 0.4f, 7, {}, samples);
}

// A WAV written by the program: its 44-byte header and samples.
inline Decoded ReadWav(const std::string& path) {
  Decoded d;
  const std::string bytes = testsupport::ReadFile(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return d;
  // Each byte is made unsigned before shifting, as a negative char would spoil the upper bits. The
  // bytes 80 BB (hex) give 0xBB80, or 48000.
  auto le16 = [&](size_t o) { return static_cast<unsigned>(static_cast<uint8_t>(bytes[o]) | (static_cast<uint8_t>(bytes[o + 1]) << 8)); };
  auto le32 = [&](size_t o) { return le16(o) | (le16(o + 2) << 16); };
  d.channels = static_cast<int>(le16(22));
  d.rate = static_cast<int>(le32(24));
  const size_t dataSize = le32(40);
  // Both sizes must match the file exactly: with 100 data bytes the file has 144, the RIFF size is
  // 136 and the data size 100. A header not updated at the end, or a chunk after the data, leaves
  // ok false.
  if (le32(4) != bytes.size() - 8 || dataSize != bytes.size() - 44) return d;
  d.samples.resize(dataSize / 2);
  std::memcpy(d.samples.data(), bytes.data() + 44, d.samples.size() * 2);
  d.ok = true;
  return d;
}

}  // namespace oggwmatest
