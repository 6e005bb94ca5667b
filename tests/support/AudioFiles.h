// Generated audio files for the probe and decoder tests: MP3 files encoded with libmp3lame
// (MPEG 1, 2 and 2.5 Layer III, CBR or VBR, with or without a Xing header), Ogg Vorbis files
// through libvorbisenc and WMA files through FFmpeg. Header-only: the tests that use it link the
// libraries themselves.
#pragma once

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace audiofiles {

// frames of a tone per channel, interleaved.
inline std::vector<int16_t> Tone(size_t frames, int rate, int channels, double hz = 440.0) {
  std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[i * channels + c] = static_cast<int16_t>(
          12000.0 * std::sin(2.0 * M_PI * hz * (c + 1) * static_cast<double>(i) / rate));
  return pcm;
}

struct Mp3Spec {
  int rate = 44100;
  int channels = 2;
  int kbps = 128;        // CBR bitrate; 0 for VBR
  bool xing = true;      // LAME writes its Xing/Info frame
  bool crc = false;
  bool copyright = false;
  bool original = true;
  double seconds = 2.0;
};

// The MP3 stream as bytes.
inline std::string EncodeMp3(const Mp3Spec& spec) {
  lame_global_flags* g = lame_init();
  lame_set_in_samplerate(g, spec.rate);
  lame_set_out_samplerate(g, spec.rate);
  lame_set_num_channels(g, spec.channels);
  lame_set_mode(g, spec.channels == 1 ? MONO : JOINT_STEREO);
  if (spec.kbps > 0) {
    lame_set_VBR(g, vbr_off);
    lame_set_brate(g, spec.kbps);
  } else {
    lame_set_VBR(g, vbr_default);
    lame_set_VBR_quality(g, 4);
  }
  lame_set_bWriteVbrTag(g, spec.xing ? 1 : 0);
  lame_set_error_protection(g, spec.crc ? 1 : 0);
  lame_set_copyright(g, spec.copyright ? 1 : 0);
  lame_set_original(g, spec.original ? 1 : 0);
  lame_set_quality(g, 7);
  if (lame_init_params(g) < 0) {
    lame_close(g);
    return {};
  }
  const size_t frames = static_cast<size_t>(spec.seconds * spec.rate);
  const std::vector<int16_t> pcm = Tone(frames, spec.rate, spec.channels);
  std::vector<unsigned char> out(frames * 2 + 16384);
  int n = spec.channels == 1
              ? lame_encode_buffer(g, pcm.data(), pcm.data(), static_cast<int>(frames), out.data(),
                                   static_cast<int>(out.size()))
              : lame_encode_buffer_interleaved(g, const_cast<short*>(pcm.data()),
                                               static_cast<int>(frames), out.data(),
                                               static_cast<int>(out.size()));
  std::string bytes(reinterpret_cast<char*>(out.data()), n > 0 ? n : 0);
  n = lame_encode_flush(g, out.data(), static_cast<int>(out.size()));
  bytes.append(reinterpret_cast<char*>(out.data()), n > 0 ? n : 0);
  if (spec.xing) {
    // The Xing frame is the first frame of the stream, filled in at the end.
    std::vector<unsigned char> tag(8192);
    const size_t tagBytes = lame_get_lametag_frame(g, tag.data(), tag.size());
    if (tagBytes > 0 && tagBytes <= bytes.size()) bytes.replace(0, tagBytes, reinterpret_cast<char*>(tag.data()), tagBytes);
  }
  lame_close(g);
  return bytes;
}

// An ID3v2.3 tag of the given body size (a TXXX-free padding-only tag) whose body holds a stray
// MPEG sync pattern, so that a search that looks inside the tag finds a false frame.
inline std::string Id3v2Padding(size_t body) {
  std::string tag = "ID3";
  tag += '\3';
  tag += '\0';
  tag += '\0';
  for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((body >> shift) & 0x7F);
  std::string pad(body, '\0');
  // Two "frames" of a valid header at a computed distance.
  const unsigned char fake[4] = {0xFF, 0xFB, 0x90, 0x64};
  if (body > 1000) {
    pad.replace(100, 4, reinterpret_cast<const char*>(fake), 4);
    pad.replace(100 + 417, 4, reinterpret_cast<const char*>(fake), 4);
  }
  return tag + pad;
}

// ---- Ogg Vorbis ----

// An Ogg Vorbis stream through libvorbis directly. `init` sets the encoder up in the
// vorbis_info (0 when it could); `read` fills up to `max` interleaved 16-bit frames and returns
// how many it gave (0 at the end). True when the whole file was written.
template <class Init, class Read>
bool WriteVorbis(const std::string& path, int channels, int serial,
                 const std::vector<std::string>& comments, Init&& init, Read&& read) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  std::FILE* f = init(vi) == 0 ? std::fopen(path.c_str(), "wb") : nullptr;
  if (!f) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const std::string& c : comments) vorbis_comment_add(&vc, c.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  bool ok = true;
  auto put = [&](const ogg_page& og) {
    ok = std::fwrite(og.header, 1, og.header_len, f) == static_cast<size_t>(og.header_len) &&
         std::fwrite(og.body, 1, og.body_len, f) == static_cast<size_t>(og.body_len) && ok;
  };
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) put(og);
  constexpr size_t kBlock = 1024;
  std::vector<int16_t> pcm(kBlock * static_cast<size_t>(channels));
  for (bool eos = false; !eos;) {
    const size_t n = read(pcm.data(), kBlock);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = pcm[i * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (!eos && ogg_stream_pageout(&os, &og)) {
          put(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return std::fclose(f) == 0 && ok;
}

// Interleaved samples through WriteVorbis, at the VBR quality given.
inline bool WriteVorbisSamples(const std::string& path, int channels, int rate, float quality,
                               int serial, const std::vector<std::string>& comments,
                               const std::vector<int16_t>& samples) {
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  size_t done = 0;
  return WriteVorbis(
      path, channels, serial, comments,
      [&](vorbis_info& vi) { return vorbis_encode_init_vbr(&vi, channels, rate, quality); },
      [&](int16_t* out, size_t max) {
        const size_t n = std::min(max, frames - done);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(done * channels), n * channels, out);
        done += n;
        return n;
      });
}

// An Ogg Vorbis file of a tone with the comments ("NAME=value"); true when written.
inline bool WriteOgg(const std::string& path, int rate, int channels, double seconds,
                     const std::vector<std::string>& comments) {
  const std::vector<int16_t> pcm = Tone(static_cast<size_t>(seconds * rate), rate, channels);
  return WriteVorbisSamples(path, channels, rate, 0.3f, 1, comments, pcm);
}

}  // namespace audiofiles
