// Helpers of the MP3 tests: WAV files built from samples, MPEG audio frame headers and the
// Xing/LAME header read from the bytes of a file, and MP3 files decoded with libmpg123.
#pragma once

#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace mp3test {

inline void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::string Chunk(const char* id, const std::string& body, bool pad = true) {
  std::string s(id, 4);
  Put32(s, static_cast<uint32_t>(body.size()));
  s += body;
  if (pad && (body.size() & 1)) s += '\0';
  return s;
}
inline std::string FmtBody(unsigned tag, unsigned channels, uint32_t rate, unsigned bits) {
  std::string s;
  const unsigned align = channels * ((bits + 7) / 8);
  Put16(s, tag);
  Put16(s, channels);
  Put32(s, rate);
  Put32(s, rate * align);
  Put16(s, align);
  Put16(s, bits);
  return s;
}
// "RIFF" <size> "WAVE" followed by the chunks.
inline std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  Put32(s, static_cast<uint32_t>(4 + chunks.size()));
  return s + "WAVE" + chunks;
}
inline std::string PcmBytes(const std::vector<int16_t>& samples) {
  std::string s;
  s.reserve(samples.size() * 2);
  for (int16_t v : samples) Put16(s, static_cast<uint16_t>(v));
  return s;
}
// A plain 16-bit PCM WAV file of interleaved samples.
inline std::string Wav16(unsigned channels, uint32_t rate, const std::vector<int16_t>& samples) {
  return Riff(Chunk("fmt ", FmtBody(1, channels, rate, 16)) + Chunk("data", PcmBytes(samples)));
}

// frames frames of a sine tone per channel (channel c at frequency hz[c]); amplitude 0.5.
inline std::vector<int16_t> Tone(size_t frames, uint32_t rate, const std::vector<double>& hz) {
  std::vector<int16_t> s(frames * hz.size());
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < hz.size(); ++c)
      s[i * hz.size() + c] = static_cast<int16_t>(
          16000.0 * std::sin(2.0 * M_PI * hz[c] * static_cast<double>(i) / rate));
  return s;
}

// ---- MPEG audio frames ----

struct FrameHeader {
  int version = 0;  // 10 MPEG-1, 20 MPEG-2, 25 MPEG-2.5
  int bitrate = 0;  // kbit/s
  int sampleRate = 0;
  bool padding = false;
  bool crc = false;  // protected by a CRC
  bool privateBit = false;
  int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  bool copyright = false;
  bool original = false;
  int bytes = 0;
  int samples = 0;
};

// A layer III frame header at p (4 bytes).
inline bool ParseFrameHeader(const unsigned char* p, FrameHeader& h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int versionBits = (p[1] >> 3) & 3;
  if (versionBits == 1 || ((p[1] >> 1) & 3) != 1) return false;  // reserved, or not layer III
  static const int kRates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const int kRates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const int kFreq[] = {44100, 48000, 32000};
  const int bitrateIndex = p[2] >> 4;
  const int freqIndex = (p[2] >> 2) & 3;
  if (bitrateIndex == 0 || bitrateIndex == 15 || freqIndex == 3) return false;
  h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
  h.bitrate = h.version == 10 ? kRates1[bitrateIndex] : kRates2[bitrateIndex];
  h.sampleRate = kFreq[freqIndex] / (h.version == 10 ? 1 : h.version == 20 ? 2 : 4);
  h.crc = (p[1] & 1) == 0;
  h.padding = (p[2] >> 1) & 1;
  h.privateBit = p[2] & 1;
  h.mode = p[3] >> 6;
  h.copyright = (p[3] >> 3) & 1;
  h.original = (p[3] >> 2) & 1;
  h.samples = h.version == 10 ? 1152 : 576;
  h.bytes = (h.version == 10 ? 144 : 72) * h.bitrate * 1000 / h.sampleRate + (h.padding ? 1 : 0);
  return true;
}

struct XingHeader {
  bool present = false;
  bool info = false;  // "Info" (CBR) rather than "Xing"
  bool hasFrames = false;
  bool hasBytes = false;
  uint32_t frames = 0;
  uint32_t bytes = 0;
};

struct Mp3Scan {
  size_t id3v2Bytes = 0;  // the ID3v2 tag in front, if any
  bool id3v1 = false;     // a "TAG" block at the end
  std::vector<FrameHeader> frames;
  size_t firstFrame = 0;   // offset of the first frame
  size_t streamBytes = 0;  // from the first frame to the end of the last one
  bool gapFree = true;     // every frame follows the previous one directly
  XingHeader xing;         // in the first frame
};

inline uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline Mp3Scan ScanMp3(const std::string& file) {
  Mp3Scan scan;
  const auto* b = reinterpret_cast<const unsigned char*>(file.data());
  size_t end = file.size();
  if (end >= 128 && std::memcmp(b + end - 128, "TAG", 3) == 0) {
    scan.id3v1 = true;
    end -= 128;
  }
  size_t pos = 0;
  if (end >= 10 && std::memcmp(b, "ID3", 3) == 0) {
    pos = 10 + ((size_t{b[6]} << 21) | (size_t{b[7]} << 14) | (size_t{b[8]} << 7) | b[9]);
    scan.id3v2Bytes = pos;
  }
  scan.firstFrame = pos;
  FrameHeader h;
  while (pos + 4 <= end && ParseFrameHeader(b + pos, h) && pos + h.bytes <= end) {
    if (scan.frames.empty()) {
      // The Xing/LAME header sits after the side information of the first frame.
      const size_t side = h.version == 10 ? (h.mode == 3 ? 17 : 32) : (h.mode == 3 ? 9 : 17);
      const size_t at = pos + 4 + (h.crc ? 2 : 0) + side;
      if (at + 16 <= end && (std::memcmp(b + at, "Xing", 4) == 0 || std::memcmp(b + at, "Info", 4) == 0)) {
        scan.xing.present = true;
        scan.xing.info = std::memcmp(b + at, "Info", 4) == 0;
        const uint32_t flags = Be32(b + at + 4);
        size_t field = at + 8;
        if (flags & 1) {
          scan.xing.hasFrames = true;
          scan.xing.frames = Be32(b + field);
          field += 4;
        }
        if (flags & 2) {
          scan.xing.hasBytes = true;
          scan.xing.bytes = Be32(b + field);
        }
      }
    }
    scan.frames.push_back(h);
    pos += h.bytes;
  }
  scan.streamBytes = pos - scan.firstFrame;
  scan.gapFree = pos == end;
  return scan;
}

// ---- decoding ----

struct Decoded {
  bool ok = false;
  long rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// The whole file through libmpg123 (gapless: the encoder's delay and padding are removed when
// the LAME header says how much they are).
inline Decoded DecodeMp3(const std::string& path) {
  Decoded d;
  mpg123_init();
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return d;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
    mpg123_delete(mh);
    return d;
  }
  int encoding = 0;
  if (mpg123_getformat(mh, &d.rate, &d.channels, &encoding) != MPG123_OK) {
    mpg123_close(mh);
    mpg123_delete(mh);
    return d;
  }
  mpg123_format_none(mh);
  mpg123_format(mh, d.rate, d.channels, MPG123_ENC_SIGNED_16);
  std::vector<unsigned char> buffer(65536);
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(mh, buffer.data(), buffer.size(), &done);
    const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
    d.samples.insert(d.samples.end(), s, s + done / 2);
    if (r == MPG123_DONE) {
      d.ok = true;
      break;
    }
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return d;
}

// Root mean square of one channel over [from, to) frames (of any decoded form with channels,
// interleaved samples and Frames()).
template <class D>
inline double Rms(const D& d, int channel, size_t from, size_t to) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from; i < to && i < d.Frames(); ++i, ++n) {
    const double v = d.samples[i * d.channels + channel];
    sum += v * v;
  }
  return n ? std::sqrt(sum / n) : 0.0;
}

// The strength of one frequency in a channel (Goertzel), relative to the channel's RMS.
inline double ToneLevel(const Decoded& d, int channel, double hz, size_t from, size_t to) {
  const double w = 2.0 * M_PI * hz / d.rate;
  const double k = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  size_t n = 0;
  for (size_t i = from; i < to && i < d.Frames(); ++i, ++n) {
    const double s0 = d.samples[i * d.channels + channel] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  if (n == 0) return 0;
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  // A pure tone of amplitude A gives sqrt(power) = A * n / 2.
  return std::sqrt(std::max(power, 0.0)) * 2.0 / n;
}

}  // namespace mp3test
