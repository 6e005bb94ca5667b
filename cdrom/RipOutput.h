// Rip output: the converters that turn 16-bit stereo 44100 Hz CD samples into the chosen WAV format (mono or
// stereo, 22050, 44100 or 48000 Hz, channels optionally exchanged).
//
// The 44-byte header itself (FillWavHeader, WriteWavHeader on a C stream) is core/WavHeader.h.
// A writer first writes the header with data size 0, feeds its blocks through one converter and
// adds up the results, then writes the header again with that sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>

#include "core/WavHeader.h"

// Seeks to the beginning of a C++ file stream and writes the 44 bytes; false when the seek or the
// write failed.
bool WriteWavHeaderToCFile(std::ostream& file, uint32_t dataSize, bool mono, uint32_t sampleRate);

// One converter per output: it keeps the partial unit (4 or 8 bytes) that ended the previous
// block so that the next block of the same output continues it. Reset (or a new object) for
// every new output, so that nothing of an earlier conversion reaches it.
class CPcmConverter {
public:
  void Reset() { m_carryBytes = 0; m_carryKind = KindNone; }
  size_t CarriedBytes() const { return m_carryBytes; }

  // Conversion kinds, chosen from the mono flag, the rate and the swap flag.
  enum Kind {
    KindNone,
    KindCopy,            // stereo as it is
    KindSwap,            // stereo, channels exchanged
    KindMono,            // one sample per frame
    KindMonoHalf,        // one sample per pair of frames (22050 Hz)
    KindStereoHalf,      // one frame per pair of frames (22050 Hz)
    KindStereoHalfSwap,  // the same, right channel first
  };
  static Kind FileKind(bool mono, int sampleRate, bool swap);
  static Kind MemoryKind(bool mono, int sampleRate, bool swap);

  // First step of a block: when a partial unit of the same kind waits, completes it with the
  // bytes it lacks (advancing `in` and reducing `length`) and writes its output (at most 4 bytes)
  // to `out`. Returns the bytes written.
  size_t CompleteCarry(Kind kind, const uint8_t*& in, size_t& length, uint8_t* out);
  // Second step: converts the whole units of the rest and keeps its trailing partial unit for
  // the next block. `out` may equal `in` (each unit's output is no longer than the unit).
  size_t ConvertRest(Kind kind, const uint8_t* in, size_t length, uint8_t* out);

private:
  uint8_t m_carry[8] = {};
  size_t m_carryBytes = 0;
  Kind m_carryKind = KindNone;
};

// Appends the converted block to the stream; returns the number of bytes written, or -1 when the
// stream did not take all of them (disk full). The source block may be overwritten.
long ConvertPcmBlockToFile(CPcmConverter& converter, void* source, size_t length, FILE* stream,
                           bool mono, int sampleRate, bool swap);
// Writes the converted block to memory (room for length + 8 bytes); returns the bytes written.
// Mono output is made only for 22050, 44100 and 48000 Hz; any other rate (the whole-track
// readers pass 1) copies the CD frames, exchanged when swap is set.
size_t ConvertPcmBlock(CPcmConverter& converter, void* source, size_t length, void* destination,
                       bool mono, int sampleRate, bool swap);
