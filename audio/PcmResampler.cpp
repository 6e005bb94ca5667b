/*
 * Open decides between two paths: equal formats leave m_swr null and Convert only rounds and
 * interleaves, while anything else sets up a libswresample context that Run drives. Convert and
 * Flush both append to the caller's vector, so earlier samples stay in place. Open must succeed
 * before Convert, and Flush comes after the last block.
 */
#include "audio/PcmResampler.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

int16_t FloatToPcm16(float x) {
  const double scaled = static_cast<double>(x * 32768.f);
  // Rounded to nearest in the current rounding mode, as libvorbisfile rounds (the library call
  // of lrint would cost a tenth of the decoding time).
#if defined(__SSE2__)
  const int v = _mm_cvtsd_si32(_mm_set_sd(scaled));
#else
  const long v = std::lrint(scaled);
#endif
  // Clipping happens before the narrowing cast: 1.0 scales to 32768 and becomes 32767, while -1.0
  // gives exactly -32768.
  return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

CPcmResampler::~CPcmResampler() { Close(); }

void CPcmResampler::Close() { swr_free(&m_swr); }

bool CPcmResampler::Open(int inChannels, int inRate, int outChannels, int outRate) {
  Close();
  if (inChannels < 1 || outChannels < 1 || inRate <= 0 || outRate <= 0) return false;
  m_inChannels = inChannels;
  m_outChannels = outChannels;
  // Success without a context: the null m_swr is what selects the rounding path later.
  if (inChannels == outChannels && inRate == outRate) return true;
  AVChannelLayout inLayout, outLayout;
  av_channel_layout_default(&inLayout, inChannels);
  av_channel_layout_default(&outLayout, outChannels);
  if (swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_S16, outRate, &inLayout,
                          AV_SAMPLE_FMT_FLTP, inRate, 0, nullptr) < 0)
    return false;
  // Plain averaging and duplication rather than the mixer's surround weights.
  std::vector<double> matrix;
  if (inChannels == 2 && outChannels == 1) matrix = {0.5, 0.5};
  if (inChannels == 1 && outChannels == 2) matrix = {1.0, 1.0};
  // The matrix has to be set before swr_init; the stride is the number of input channels, one row
  // per output channel.
  if (!matrix.empty() && swr_set_matrix(m_swr, matrix.data(), inChannels) < 0) {
    Close();
    return false;
  }
  if (swr_init(m_swr) < 0) {
    Close();
    return false;
  }
  return true;
}

bool CPcmResampler::Run(const uint8_t** in, int frames, std::vector<int16_t>& out) {
  // An upper bound in samples per channel, counting what the resampler still holds, plus 16 spare.
  const int room = swr_get_out_samples(m_swr, frames) + 16;
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(room) * m_outChannels);
  uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data() + start)};
  const int got = swr_convert(m_swr, dst, room, in, frames);
  if (got < 0) {
    out.resize(start);
    return false;
  }
  // Trimmed to what was really delivered: 100 stereo frames keep 200 values.
  out.resize(start + static_cast<size_t>(got) * m_outChannels);
  return true;
}

bool CPcmResampler::Convert(const float* const* in, int frames, std::vector<int16_t>& out) {
  if (frames <= 0) return true;
  if (!m_swr) {
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(frames) * m_outChannels);
    int16_t* dst = out.data() + start;
    for (int f = 0; f < frames; ++f)
      for (int c = 0; c < m_outChannels; ++c) *dst++ = FloatToPcm16(in[c][f]);
    return true;
  }
  return Run(reinterpret_cast<const uint8_t**>(const_cast<const float**>(in)), frames, out);
}

// Null input with zero frames makes swr_convert drain its delayed samples.
bool CPcmResampler::Flush(std::vector<int16_t>& out) { return !m_swr || Run(nullptr, 0, out); }
