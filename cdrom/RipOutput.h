// Rip output: the converters that turn 16-bit stereo 44100 Hz CD samples into the chosen WAV format (mono or
// stereo, 22050, 44100 or 48000 Hz, channels optionally exchanged).
//
// The 44-byte header itself (FillWavHeader, WriteWavHeader on a C stream) is core/WavHeader.h.
// A writer first writes the header with data size 0, feeds its blocks through one converter,
// finishes the converter (the resampler gives back the samples it still holds) and adds up the
// results, then writes the header again with that sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

#include "core/WavHeader.h"

struct SwrContext;

// Seeks to the beginning of a C++ file stream and writes the 44 bytes; false when the seek or the
// write failed.
bool WriteWavHeaderToCFile(std::ostream& file, uint32_t dataSize, bool mono, uint32_t sampleRate);

// One converter per output. Each block goes through two steps: the frame step (mono mix or
// channel exchange), which keeps the partial frame that ended the previous block, and, for 22050
// and 48000 Hz, a resampler, which keeps the history its filter needs. So a track converts to
// the same samples however it is cut into blocks. Reset (or a new object) for every new output,
// so that nothing of an earlier conversion reaches it.
class CPcmConverter {
public:
  CPcmConverter();
  ~CPcmConverter();
  CPcmConverter(const CPcmConverter&) = delete;
  CPcmConverter& operator=(const CPcmConverter&) = delete;

  void Reset();
  size_t CarriedBytes() const { return m_carryBytes; }

  // What the frame step does to each frame, chosen from the mono flag, the rate and the swap flag.
  enum Kind {
    KindNone,
    KindCopy,  // stereo as it is
    KindSwap,  // stereo, channels exchanged
    KindMono,  // one sample per frame: the average of left and right
  };
  static Kind FileKind(bool mono, int sampleRate, bool swap);
  static Kind MemoryKind(bool mono, int sampleRate, bool swap);
  // The rate a format is resampled to, or 0 when the CD rate is kept (44100 Hz, and the rate 1
  // of the whole-track readers).
  static int ResampledRate(int sampleRate);

  // Converts a block for an output of `kind` at `outputRate` (as ResampledRate gives). The
  // result is valid until the next call; false when the resampler could not be set up or run.
  bool Convert(Kind kind, int outputRate, const uint8_t* in, size_t length,
               std::span<const uint8_t>* out);
  // The end of the input: what the resampler still holds (nothing without one). A partial frame
  // left over cannot be converted and is dropped.
  bool Finish(std::span<const uint8_t>* out);

private:
  struct SwrDeleter {
    void operator()(SwrContext* c) const;
  };
  bool Resample(const uint8_t* in, size_t bytes, std::span<const uint8_t>* out);

  uint8_t m_carry[4] = {};
  size_t m_carryBytes = 0;
  Kind m_kind = KindNone;
  int m_rate = 0;
  std::unique_ptr<SwrContext, SwrDeleter> m_resampler;
  std::vector<uint8_t> m_frames;   // the frame step's output
  std::vector<uint8_t> m_samples;  // the resampler's output
};

// Appends the converted block to the stream; returns the number of bytes written, or -1 when the
// stream did not take all of them (disk full) or the conversion failed.
long ConvertPcmBlockToFile(CPcmConverter& converter, const void* source, size_t length,
                           FILE* stream, bool mono, int sampleRate, bool swap);
// Appends what the converter still holds at the end of the input; the same results.
long FinishPcmToFile(CPcmConverter& converter, FILE* stream);

// The most bytes a block of `length` bytes converts to (what a destination needs room for).
size_t PcmOutputCapacity(size_t length, int sampleRate);
// Writes the converted block to memory (room for PcmOutputCapacity bytes); returns the bytes
// written. Mono output is made only for 22050, 44100 and 48000 Hz; any other rate (the
// whole-track readers pass 1) copies the CD frames, exchanged when swap is set.
size_t ConvertPcmBlock(CPcmConverter& converter, const void* source, size_t length,
                       void* destination, bool mono, int sampleRate, bool swap);
