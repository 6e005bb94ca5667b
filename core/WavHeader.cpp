/*
 * Turns the fields of a canonical PCM WAV header into file bytes and back, and derives the sizes
 * and rates in it. The shorter fill functions reduce their arguments to the full FillWavHeader,
 * where the derived values are computed. WriteWavHeader fills a header, serialises it with ToBytes
 * and writes it at the stream's start. ToBytes and FromBytes must visit the fields in the same
 * order.
 */
#include "core/WavHeader.h"

#include <cstring>

namespace {

// These helpers take the cursor by reference and move it past their field, so the sequence of
// calls alone fixes every offset.
void Put16(uint8_t*& p, uint16_t v) {
  *p++ = static_cast<uint8_t>(v);
  *p++ = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t*& p, uint32_t v) {
  for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
}
void PutId(uint8_t*& p, const char (&id)[4]) {
  std::memcpy(p, id, 4);
  p += 4;
}
uint16_t Get16(const uint8_t*& p) {
  const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
  p += 2;
  return v;
}
uint32_t Get32(const uint8_t*& p) {
  const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  p += 4;
  return v;
}
void GetId(const uint8_t*& p, char (&id)[4]) {
  std::memcpy(id, p, 4);
  p += 4;
}

}  // namespace

std::array<uint8_t, WavHeader::kSize> WavHeader::ToBytes() const {
  std::array<uint8_t, kSize> bytes{};
  uint8_t* p = bytes.data();
  PutId(p, riff);
  Put32(p, riffSize);
  PutId(p, wave);
  PutId(p, fmt);
  Put32(p, fmtSize);
  Put16(p, formatTag);
  Put16(p, channels);
  Put32(p, sampleRate);
  Put32(p, byteRate);
  Put16(p, blockAlign);
  Put16(p, bitsPerSample);
  PutId(p, data);
  Put32(p, dataSize);
  return bytes;
}

bool WavHeader::FromBytes(const uint8_t* bytes, size_t length) {
  // Only the length is checked; ids and values are taken over as they are.
  if (!bytes || length < kSize) return false;
  const uint8_t* p = bytes;
  GetId(p, riff);
  riffSize = Get32(p);
  GetId(p, wave);
  GetId(p, fmt);
  fmtSize = Get32(p);
  formatTag = Get16(p);
  channels = Get16(p);
  sampleRate = Get32(p);
  byteRate = Get32(p);
  blockAlign = Get16(p);
  bitsPerSample = Get16(p);
  GetId(p, data);
  dataSize = Get32(p);
  return true;
}

WavFormat GetWavFormatOf(int index) {
  if (index < 0 || index >= kWavFormatCount) return {44100, 2, 16};
  static const uint32_t rates[3] = {22050, 44100, 48000};
  // Index 3 gives rates[1], 44100 Hz, and stereo because it is odd.
  return {rates[index / 2], static_cast<uint16_t>(index % 2 == 0 ? 1 : 2), 16};
}

void FillWavHeader(WavHeader& h, uint32_t dataSize, uint16_t channels, uint32_t sampleRate,
                   uint16_t bitsPerSample) {
  std::memcpy(h.riff, "RIFF", 4);
  // The RIFF size leaves out its own id and size field: 44 - 8 = 36 header bytes plus the data.
  h.riffSize = dataSize + 36;
  std::memcpy(h.wave, "WAVE", 4);
  std::memcpy(h.fmt, "fmt ", 4);
  h.fmtSize = 16;
  h.formatTag = 1;
  h.channels = channels;
  h.sampleRate = sampleRate;
  // Must precede byteRate, which uses it. 16-bit stereo gives 2 * 2 = 4, at 44100 Hz 176400 bytes
  // per second.
  h.blockAlign = static_cast<uint16_t>(channels * ((bitsPerSample + 7) / 8));
  h.byteRate = sampleRate * h.blockAlign;
  h.bitsPerSample = bitsPerSample;
  std::memcpy(h.data, "data", 4);
  h.dataSize = dataSize;
}

void FillWavHeader(WavHeader& header, uint32_t dataSize, bool mono, uint32_t sampleRate) {
  FillWavHeader(header, dataSize, static_cast<uint16_t>(mono ? 1 : 2), sampleRate, 16);
}

void FillWavHeaderForFormat(WavHeader& header, uint32_t dataSize, int formatIndex) {
  const WavFormat f = GetWavFormatOf(formatIndex);
  FillWavHeader(header, dataSize, f.channels, f.sampleRate, f.bitsPerSample);
}

size_t WriteWavHeader(std::FILE* stream, uint32_t dataSize, bool mono, uint32_t sampleRate) {
  if (!stream) return 0;
  WavHeader header;
  FillWavHeader(header, dataSize, mono, sampleRate);
  const auto bytes = header.ToBytes();
  // Afterwards the stream stands just behind the header, so a caller that wants to append must
  // seek to the end first.
  if (std::fseek(stream, 0, SEEK_SET) != 0) return 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), stream);
}
