// Decoded audio (planar floats) into 16-bit interleaved PCM of the format an output needs. When
// the formats agree the samples are only rounded (as libvorbisfile rounds them); otherwise a real
// resampler and channel mixer (libswresample) converts them: two channels to one are averaged,
// one to two duplicated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwrContext;

class CPcmResampler {
public:
  CPcmResampler() = default;
  ~CPcmResampler();
  CPcmResampler(const CPcmResampler&) = delete;
  CPcmResampler& operator=(const CPcmResampler&) = delete;

  bool Open(int inChannels, int inRate, int outChannels, int outRate);
  void Close();
  bool IsPassThrough() const { return m_swr == nullptr; }

  // Converts frames of in (one array per input channel) and appends to out; false on failure.
  bool Convert(const float* const* in, int frames, std::vector<int16_t>& out);
  // The samples the resampler still holds, at the end of the stream.
  bool Flush(std::vector<int16_t>& out);

private:
  bool Run(const uint8_t** in, int frames, std::vector<int16_t>& out);
  SwrContext* m_swr = nullptr;
  int m_inChannels = 0;
  int m_outChannels = 0;
};

// Float to 16 bits as libvorbisfile does it: x * 32768 rounded to nearest, clipped.
int16_t FloatToPcm16(float x);
