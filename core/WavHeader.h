// The 44-byte RIFF/WAVE header written in front of every WAV file the program produces: one
// "fmt " chunk of 16 bytes (PCM) followed directly by the "data" chunk, no other chunks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct WavHeader {
  char riff[4] = {0, 0, 0, 0};        // "RIFF"
  uint32_t riffSize = 0;              // data size + 36
  char wave[4] = {0, 0, 0, 0};        // "WAVE"
  char fmt[4] = {0, 0, 0, 0};         // "fmt "
  uint32_t fmtSize = 0;               // 16
  uint16_t formatTag = 0;             // 1: PCM
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;              // sampleRate * blockAlign
  uint16_t blockAlign = 0;            // channels * bytes per sample
  uint16_t bitsPerSample = 0;
  char data[4] = {0, 0, 0, 0};        // "data"
  uint32_t dataSize = 0;

  static constexpr size_t kSize = 44;

  // Little-endian, field by field, whatever the host's byte order.
  std::array<uint8_t, kSize> ToBytes() const;
  // Reads the 44 bytes back; false (header unchanged) when fewer bytes are given.
  bool FromBytes(const uint8_t* bytes, size_t length);

  bool operator==(const WavHeader&) const = default;
};
static_assert(sizeof(WavHeader) == WavHeader::kSize);

// Rate and channel count of the "WAVFormat" choices: 0/1 22050 Hz, 2/3 44100 Hz, 4/5 48000 Hz,
// even indexes mono, odd ones stereo; any other index 44100 Hz stereo. Always 16 bits.
struct WavFormat {
  uint32_t sampleRate;
  uint16_t channels;
  uint16_t bitsPerSample;
};
constexpr int kWavFormatCount = 6;
WavFormat GetWavFormatOf(int index);

// Fills all 44 bytes for PCM with the given layout.
void FillWavHeader(WavHeader& header, uint32_t dataSize, uint16_t channels, uint32_t sampleRate,
                   uint16_t bitsPerSample);
// The rip form: 16 bits, mono or stereo.
void FillWavHeader(WavHeader& header, uint32_t dataSize, bool mono, uint32_t sampleRate);
// One of the six "WAVFormat" choices.
void FillWavHeaderForFormat(WavHeader& header, uint32_t dataSize, int formatIndex);

// Seeks to offset 0 and writes the 44 bytes; returns the number of bytes written.
size_t WriteWavHeader(std::FILE* stream, uint32_t dataSize, bool mono, uint32_t sampleRate);
