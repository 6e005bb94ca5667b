#include "core/Mp3HeaderReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// kbit/s by [MPEG 1 / MPEG 2 and 2.5][layer I, II, III][index].
constexpr int kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

// Hz by version bits (0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1) and index.
constexpr int kSampleRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

constexpr size_t kId3v2HeaderBytes = 10;

// The bytes of an ID3v2 tag at the start (header, body and footer); 0 without one.
uint64_t Id3v2TagBytes(const unsigned char* p, size_t n) {
  if (n < kId3v2HeaderBytes || std::memcmp(p, "ID3", 3) != 0) return 0;
  // The size is synch-safe: 7 bits per byte.
  if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return 0;
  const uint64_t body = (uint64_t{p[6]} << 21) | (uint64_t{p[7]} << 14) | (uint64_t{p[8]} << 7) | p[9];
  const bool footer = (p[5] & 0x10) != 0;
  return kId3v2HeaderBytes + body + (footer ? kId3v2HeaderBytes : 0);
}

}  // namespace

bool CMp3HeaderReader::IsValidHeader(const unsigned char bytes[4]) {
  m_header = Be32(bytes);
  m_valid = (m_header >> 21) == 0x7FF && VersionBits() != 1 && LayerBits() != 0 &&
         ((m_header >> 12) & 0xF) != 0 && ((m_header >> 12) & 0xF) != 15 &&
         ((m_header >> 10) & 3) != 3 && (m_header & 3) != 2;
  return m_valid;
}

double CMp3HeaderReader::GetMpegVersion() const {
  static constexpr double kVersions[4] = {2.5, 0.0, 2.0, 1.0};
  if (!m_valid) return 0.0;
  return kVersions[VersionBits()];
}

int CMp3HeaderReader::GetLayer() const {
  if (!m_valid) return 0;
  static constexpr int kLayers[4] = {0, 3, 2, 1};
  return kLayers[LayerBits()];
}

int CMp3HeaderReader::GetSampleRate() const {
  if (!m_valid) return 0;
  return kSampleRates[VersionBits()][(m_header >> 10) & 3];
}

int CMp3HeaderReader::SlotFactor() const {
  // Layer I: 384 samples in 4-byte slots; Layer II and MPEG 1 Layer III: 1152 samples;
  // MPEG 2 and 2.5 Layer III: 576 samples.
  const int layer = GetLayer();
  if (layer == 1) return 12 * 4;
  if (layer == 3 && VersionBits() != 3) return 72;
  return 144;
}

int CMp3HeaderReader::GetFrameLength() const {
  const int rate = GetSampleRate();
  const int layer = GetLayer();
  if (rate == 0 || layer == 0) return 0;
  const int kbps = kBitrates[VersionBits() == 3 ? 0 : 1][layer - 1][(m_header >> 12) & 0xF];
  const bool padding = (m_header >> 9) & 1;
  const int pad = padding ? (layer == 1 ? 4 : 1) : 0;
  if (layer == 1) return kbps * 1000 * 12 / rate * 4 + pad;
  return static_cast<int>(int64_t{kbps} * 1000 * SlotFactor() / rate) + pad;
}

uint64_t CMp3HeaderReader::StreamBytes() const {
  if (m_walkedFrames > 0) return m_walkedBytes;
  return m_firstFrame >= 0 ? m_fileSize - static_cast<uint64_t>(m_firstFrame) : 0;
}

int CMp3HeaderReader::GetBitrate() const {
  const int layer = GetLayer();
  if (layer == 0) return 0;
  const int64_t frames = GetFrameCount();
  if (m_vbr && frames > 0) {
    const double average = static_cast<double>(StreamBytes()) / static_cast<double>(frames);
    return static_cast<int>(GetSampleRate() * average / (SlotFactor() * 1000.0));
  }
  return kBitrates[VersionBits() == 3 ? 0 : 1][layer - 1][(m_header >> 12) & 0xF];
}

int CMp3HeaderReader::GetFrameCount() const {
  if (m_xingFrames > 0) return static_cast<int>(m_xingFrames);
  if (m_walkedFrames >= 0) return static_cast<int>(m_walkedFrames);
  const int length = GetFrameLength();
  if (length == 0 || m_firstFrame < 0) return 0;
  return static_cast<int>(StreamBytes() / length);
}

uint64_t CMp3HeaderReader::GetFileSize() const {
  struct stat st;
  if (m_path.IsEmpty() || ::stat(m_path.GetText(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

int CMp3HeaderReader::GetDurationSeconds() const {
  const int rate = GetSampleRate();
  if (m_walkedFrames >= 0 && rate > 0)
    return static_cast<int>(m_walkedFrames * SlotFactor() * 8 / rate);
  const int kbps = GetBitrate();
  if (kbps <= 0 || m_firstFrame < 0) return 0;
  return static_cast<int>((m_fileSize - static_cast<uint64_t>(m_firstFrame)) * 8 /
                          (uint64_t{static_cast<unsigned>(kbps)} * 1000));
}

void CMp3HeaderReader::ReadVbrHeader(const unsigned char* frame, size_t available) {
  m_xingFrames = -1;
  m_vbr = false;
  if (GetLayer() != 3) return;
  uint32_t frames = 0;
  // The Xing header follows the side information (and the CRC, when there is one).
  const bool mono = GetChannelModeBits() == 3;
  const size_t side = VersionBits() == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  const size_t at = 4 + (GetProtectionBit() ? 0 : 2) + side;
  // The VBRI header sits 32 bytes after the frame header: its tag, version, delay and quality,
  // the stream's bytes, then its frames.
  constexpr size_t kVbriAt = 4 + 32;
  if (at + 12 <= available && std::memcmp(frame + at, "Xing", 4) == 0) {
    // Only a frame count that the flags announce is one.
    if ((Be32(frame + at + 4) & 1) == 0) return;
    frames = Be32(frame + at + 8);
  } else if (kVbriAt + 18 <= available && std::memcmp(frame + kVbriAt, "VBRI", 4) == 0) {
    frames = Be32(frame + kVbriAt + 14);
  } else {
    return;
  }
  // A count of 0 says nothing.
  if (frames == 0) return;
  m_xingFrames = frames;
  m_vbr = true;
}

void CMp3HeaderReader::WalkFrames(std::FILE* f) {
  const uint32_t first = m_header;
  const int firstBitrateIndex = (first >> 12) & 0xF;
  constexpr uint32_t kStreamBits = 0xFFFE0C00;
  uint64_t pos = static_cast<uint64_t>(m_firstFrame);
  int64_t frames = 0;
  uint64_t bytes = 0;
  bool varies = false;
  unsigned char head[4];
  while (frames < kMaxWalkedFrames && pos + 4 <= m_fileSize &&
         ::fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0 &&
         std::fread(head, 1, sizeof head, f) == sizeof head) {
    // The stream ends at the first bytes that are no frame of it (an ID3v1 or APE tag).
    if (!IsValidHeader(head) || (m_header & kStreamBits) != (first & kStreamBits)) break;
    const uint64_t length = static_cast<uint64_t>(GetFrameLength());
    if (length < 4 || pos + length > m_fileSize) break;
    varies = varies || static_cast<int>((m_header >> 12) & 0xF) != firstBitrateIndex;
    ++frames;
    bytes += length;
    pos += length;
  }
  m_header = first;
  m_valid = true;
  if (frames == 0) return;
  if (frames == kMaxWalkedFrames && pos < m_fileSize) {
    // The rest of the file at the average frame size of what was walked.
    const uint64_t rest = m_fileSize - pos;
    frames += static_cast<int64_t>(rest * static_cast<uint64_t>(frames) / bytes);
    bytes += rest;
  }
  m_walkedFrames = frames;
  m_walkedBytes = bytes;
  m_vbr = varies;
}

bool CMp3HeaderReader::Open(const CStr& path) {
  m_path = path;
  m_header = 0;
  m_valid = false;
  m_firstFrame = -1;
  m_xingFrames = -1;
  m_walkedFrames = -1;
  m_walkedBytes = 0;
  m_vbr = false;
  m_fileSize = GetFileSize();

  std::FILE* f = std::fopen(path.GetText(), "rb");
  if (!f) return false;
  unsigned char tagHead[kId3v2HeaderBytes];
  const size_t headBytes = std::fread(tagHead, 1, sizeof tagHead, f);
  const uint64_t start = Id3v2TagBytes(tagHead, headBytes);
  // The window grows in two steps: most files have their first frame at its start. Each step
  // reads a frame's worth beyond its end, so that the second header can be checked.
  constexpr size_t kFrameMargin = 8192;
  std::vector<unsigned char> window;
  size_t n = 0;
  size_t i = 0;
  const bool seeked = start < m_fileSize && ::fseeko(f, static_cast<off_t>(start), SEEK_SET) == 0;
  for (const size_t step : {size_t{16384}, size_t{kScanWindow}}) {
    if (!seeked) break;
    window.resize(step + kFrameMargin);
    n += std::fread(window.data() + n, 1, window.size() - n, f);
    const bool atEnd = n < window.size();
    const size_t end = std::min(atEnd ? n : step, size_t{kScanWindow});
    for (; i + 4 <= end; ++i) {
      if (window[i] != 0xFF || !IsValidHeader(&window[i])) continue;
      const uint32_t first = m_header;
      const size_t length = static_cast<size_t>(GetFrameLength());
      if (length < 4) continue;
      // A frame that ends exactly at the end of the file is the last one; one that would run
      // past the data read cannot be confirmed.
      const bool lastInFile = start + i + length == m_fileSize;
      // The next frame must be of the same stream: version, layer and sample rate.
      constexpr uint32_t kStreamBits = 0xFFFE0C00;
      if (!lastInFile) {
        if (i + length + 4 > n || !IsValidHeader(&window[i + length]) ||
            (m_header & kStreamBits) != (first & kStreamBits))
          continue;
      }
      m_header = first;
      m_valid = true;
      m_firstFrame = static_cast<int64_t>(start + i);
      ReadVbrHeader(&window[i], n - i);
      if (m_xingFrames < 0) WalkFrames(f);
      std::fclose(f);
      return true;
    }
    if (atEnd) break;
  }
  std::fclose(f);
  m_header = 0;
  m_valid = false;
  return false;
}
