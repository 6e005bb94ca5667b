/*
 * Converts CD audio block by block and passes the result to a file or to memory. Convert first
 * completes the frame carried over from the previous block, runs the whole frames through the
 * frame step and keeps the leftover bytes; if the output rate differs, Resample then takes those
 * frames. The carry, the kind, the rate and the resampler live in the converter, so the blocks of
 * one output must come in order through the same object. Finish drains the resampler after the
 * last block and has to run before the final header is written with the total size.
 */
#include "cdrom/RipOutput.h"

#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kCdRate = 44100;
constexpr size_t kFrameBytes = 4;

// Samples are little-endian and signed: the bytes 0xFE, 0xFF give 0xFFFE, which is -2.
int16_t GetSample(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
void PutSample(uint8_t* p, int v) {
  const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}
// Integer division truncates toward zero, which is the rounding the format wants.
int Average(int a, int b) { return (a + b) / 2; }

size_t OutputBytesPerFrame(CPcmConverter::Kind kind) { return kind == CPcmConverter::KindMono ? 2 : 4; }

// Appends the frame step's output of whole frames.
void ConvertFrames(CPcmConverter::Kind kind, const uint8_t* in, size_t frames,
                   std::vector<uint8_t>& out) {
  // Appends, so a completed carry frame stays ahead of the block's own frames. The write pointer
  // is taken after the resize, which may move the storage.
  const size_t at = out.size();
  out.resize(at + frames * OutputBytesPerFrame(kind));
  uint8_t* o = out.data() + at;
  for (size_t f = 0; f < frames; ++f) {
    const uint8_t* p = in + f * kFrameBytes;
    switch (kind) {
      case CPcmConverter::KindCopy:
        std::memcpy(o, p, 4);
        o += 4;
        break;
      case CPcmConverter::KindSwap:
        o[0] = p[2];
        o[1] = p[3];
        o[2] = p[0];
        o[3] = p[1];
        o += 4;
        break;
      case CPcmConverter::KindMono:
        PutSample(o, Average(GetSample(p), GetSample(p + 2)));
        o += 2;
        break;
      case CPcmConverter::KindNone:
        break;
    }
  }
}

}  // namespace

bool WriteWavHeaderToCFile(std::ostream& file, uint32_t dataSize, bool mono, uint32_t sampleRate) {
  WavHeader header;
  FillWavHeader(header, dataSize, mono, sampleRate);
  const auto bytes = header.ToBytes();
  // The second call, made once the data size is known, thus overwrites the first header in place.
  file.seekp(0);
  file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Flushing brings a pending write error into the stream state before that is returned.
  file.flush();
  return static_cast<bool>(file);
}

// ---- converter ----

void CPcmConverter::SwrDeleter::operator()(SwrContext* c) const { swr_free(&c); }

CPcmConverter::CPcmConverter() = default;
CPcmConverter::~CPcmConverter() = default;

void CPcmConverter::Reset() {
  m_carryBytes = 0;
  m_kind = KindNone;
  m_rate = 0;
  m_resampler.reset();
}

// Mixes to mono at any rate, unlike MemoryKind, which is why the rate goes unused.
CPcmConverter::Kind CPcmConverter::FileKind(bool mono, int, bool swap) {
  if (mono) return KindMono;
  return swap ? KindSwap : KindCopy;
}

CPcmConverter::Kind CPcmConverter::MemoryKind(bool mono, int sampleRate, bool swap) {
  if (mono && (sampleRate == 22050 || sampleRate == 44100 || sampleRate == 48000)) return KindMono;
  return swap ? KindSwap : KindCopy;
}

int CPcmConverter::ResampledRate(int sampleRate) {
  return sampleRate == 22050 || sampleRate == 48000 ? sampleRate : 0;
}

bool CPcmConverter::Convert(Kind kind, int outputRate, const uint8_t* in, size_t length,
                            std::span<const uint8_t>* out) {
  // Also true on the first call after a reset, when the stored kind is KindNone.
  if (kind != m_kind || outputRate != m_rate) {
    // Left by a conversion of another kind: it does not belong to this output.
    Reset();
    m_kind = kind;
    m_rate = outputRate;
  }
  // The result then points into the caller's block and lives only as long as that does.
  if (kind == KindCopy && outputRate == 0 && m_carryBytes == 0 && length % kFrameBytes == 0) {
    // Nothing to change and nothing waiting: the block is its own output.
    *out = std::span<const uint8_t>(in, length);
    return true;
  }
  m_frames.clear();
  // Two blocks of 6 bytes show the carry: the first gives one frame and keeps 2 bytes, the second
  // uses 2 to complete that frame and gives one more from its remaining 4.
  if (m_carryBytes > 0) {
    const size_t take = std::min(length, kFrameBytes - m_carryBytes);
    std::memcpy(m_carry + m_carryBytes, in, take);
    m_carryBytes += take;
    in += take;
    length -= take;
    if (m_carryBytes == kFrameBytes) {
      ConvertFrames(kind, m_carry, 1, m_frames);
      m_carryBytes = 0;
    }
  }
  const size_t frames = length / kFrameBytes;
  ConvertFrames(kind, in, frames, m_frames);
  const size_t left = length - frames * kFrameBytes;
  // Bytes are left only if the old carry was empty or has just been completed, so the copy starts
  // at offset 0 and fits.
  if (left > 0) {
    std::memcpy(m_carry + m_carryBytes, in + frames * kFrameBytes, left);
    m_carryBytes += left;
  }
  if (outputRate == 0) {
    *out = m_frames;
    return true;
  }
  return Resample(m_frames.data(), m_frames.size(), out);
}

bool CPcmConverter::Finish(std::span<const uint8_t>* out) {
  m_carryBytes = 0;
  *out = {};
  if (!m_resampler) return true;
  return Resample(nullptr, 0, out);
}

bool CPcmConverter::Resample(const uint8_t* in, size_t bytes, std::span<const uint8_t>* out) {
  const int channels = m_kind == KindMono ? 1 : 2;
  const size_t frameBytes = static_cast<size_t>(channels) * 2;
  // Created with the first block that needs it, from the kind and rate Convert has just stored.
  // Layout and sample format are equal on both sides; only the rate changes.
  if (!m_resampler) {
    if (!in) {
      *out = {};
      return true;  // nothing was ever fed
    }
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* ctx = nullptr;
    const int r = swr_alloc_set_opts2(&ctx, &layout, AV_SAMPLE_FMT_S16, m_rate, &layout,
                                      AV_SAMPLE_FMT_S16, kCdRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    m_resampler.reset(ctx);
    if (r < 0 || !ctx || swr_init(ctx) < 0) {
      // Drops the half-built context so that a later call sets up a new one instead of using it.
      m_resampler.reset();
      return false;
    }
  }
  const size_t inFrames = bytes / frameBytes;
  if (inFrames > static_cast<size_t>(std::numeric_limits<int>::max() / 2)) return false;
  // An upper bound that includes the samples the resampler still holds from earlier blocks.
  const int room = swr_get_out_samples(m_resampler.get(), static_cast<int>(inFrames));
  if (room < 0) return false;
  // The extra frame matches the `room + 1` below and keeps the buffer non-empty, so its pointer is
  // valid even when `room` is 0.
  m_samples.resize(static_cast<size_t>(room) * frameBytes + frameBytes);
  uint8_t* outPlane = m_samples.data();
  const uint8_t* inPlane = in;
  // A null input tells the resampler that the stream has ended and makes it give out what it
  // holds.
  const int n = swr_convert(m_resampler.get(), &outPlane, room + 1, in ? &inPlane : nullptr,
                            static_cast<int>(inFrames));
  if (n < 0) return false;
  *out = std::span<const uint8_t>(m_samples.data(), static_cast<size_t>(n) * frameBytes);
  return true;
}

namespace {

long WriteAll(std::span<const uint8_t> data, FILE* stream) {
  // A short write counts as failure, while an empty result is a success of 0 bytes.
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stream) != data.size()) return -1;
  return static_cast<long>(data.size());
}

}  // namespace

long ConvertPcmBlockToFile(CPcmConverter& converter, const void* source, size_t length,
                           FILE* stream, bool mono, int sampleRate, bool swap) {
  std::span<const uint8_t> out;
  if (!converter.Convert(CPcmConverter::FileKind(mono, sampleRate, swap),
                         CPcmConverter::ResampledRate(sampleRate),
                         static_cast<const uint8_t*>(source), length, &out)) {
    return -1;
  }
  return WriteAll(out, stream);
}

long FinishPcmToFile(CPcmConverter& converter, FILE* stream) {
  std::span<const uint8_t> out;
  if (!converter.Finish(&out)) return -1;
  return WriteAll(out, stream);
}

size_t PcmOutputCapacity(size_t length, int sampleRate) {
  // 48000 Hz gives less than 1.1 times the frames; the filter may add what it held back.
  const size_t slack = 4096;
  // One second of CD audio, 176400 bytes, gets 176400 + 17640 + 4096 = 198136 bytes of room; at
  // 48000 Hz stereo it becomes about 192000.
  return CPcmConverter::ResampledRate(sampleRate) == 48000 ? length + length / 10 + slack
                                                           : length + slack;
}

size_t ConvertPcmBlock(CPcmConverter& converter, const void* source, size_t length,
                       void* destination, bool mono, int sampleRate, bool swap) {
  std::span<const uint8_t> out;
  if (!converter.Convert(CPcmConverter::MemoryKind(mono, sampleRate, swap),
                         CPcmConverter::ResampledRate(sampleRate),
                         static_cast<const uint8_t*>(source), length, &out)) {
    return 0;
  }
  // An unchanged block is its own output, so source and destination may be the same memory, which
  // memmove allows.
  if (!out.empty()) std::memmove(destination, out.data(), out.size());
  return out.size();
}
