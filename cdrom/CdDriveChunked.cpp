/*
 * Turns blocks of raw CD audio into converted PCM, in memory or in a WAV stream. The four public
 * reads differ only in destination and in the jitter flag, and end in two private methods. Each of
 * these hands ReadChunks a sink that converts a block and stores it at once, and after the last
 * block asks the converter for what it still holds. A sink that answers false ends the read as a
 * failure.
 */
#include "cdrom/CdDriveChunked.h"

#include <cstring>
#include <new>
#include <span>

#include "cdrom/RipOutput.h"
#include "core/WavHeader.h"

std::unique_ptr<uint8_t[]> CCdDriveChunked::ReadToMemory(int first, int end, CdProgress* progress,
                                                         const CdStopFlag* stop, bool mono,
                                                         int rate, size_t* size) {
  return ReadIntoMemory(first, end, progress, stop, false, mono, rate, size);
}

std::unique_ptr<uint8_t[]> CCdDriveChunked::ReadToMemoryJitter(int first, int end,
                                                               CdProgress* progress,
                                                               const CdStopFlag* stop, bool mono,
                                                               int rate, size_t* size) {
  return ReadIntoMemory(first, end, progress, stop, true, mono, rate, size);
}

bool CCdDriveChunked::ReadToWavFile(FILE* stream, int first, int end, CdProgress* progress,
                                    const CdStopFlag* stop, bool mono, int rate) {
  return ReadIntoWavFile(stream, first, end, progress, stop, false, mono, rate);
}

bool CCdDriveChunked::ReadToWavFileJitter(FILE* stream, int first, int end, CdProgress* progress,
                                          const CdStopFlag* stop, bool mono, int rate) {
  return ReadIntoWavFile(stream, first, end, progress, stop, true, mono, rate);
}

std::unique_ptr<uint8_t[]> CCdDriveChunked::ReadIntoMemory(int first, int end, CdProgress* progress,
                                                           const CdStopFlag* stop, bool jitter,
                                                           bool mono, int rate, size_t* size) {
  if (!size) return nullptr;
  // The capacity is saved before *size is cleared, so each failure from here on reports 0 bytes.
  const size_t capacity = *size;
  *size = 0;
  // A capacity of 0 still allocates one byte, so an empty result is a valid pointer and not
  // mistaken for a failure.
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[capacity > 0 ? capacity : 1]);
  if (!out) return nullptr;
  const CPcmConverter::Kind kind = CPcmConverter::MemoryKind(mono, rate, GetSwapChannels() != 0);
  const int outputRate = CPcmConverter::ResampledRate(rate);
  // One converter serves the whole range, since audio can be held back between blocks until
  // Finish. A new one per block would lose it.
  CPcmConverter converter;
  size_t filled = 0;
  // The caller's capacity is the limit; more audio than that is an error, not an overrun.
  auto append = [&](std::span<const uint8_t> converted) {
    if (converted.empty()) return true;
    // filled never exceeds capacity, so the subtraction cannot wrap. With 1000 bytes of room and
    // 900 filled, a block of 101 is refused and the read fails.
    if (converted.size() > capacity - filled) return false;
    std::memcpy(out.get() + filled, converted.data(), converted.size());
    filled += converted.size();
    return true;
  };
  std::span<const uint8_t> converted;
  const bool ok = ReadChunks(first, end, progress, stop, jitter, 50, [&](uint8_t* data, size_t bytes) {
    return converter.Convert(kind, outputRate, data, bytes, &converted) && append(converted);
  });
  // The order matters: the converter is finished only after a complete read, and its tail must fit
  // the same capacity. On failure the buffer is freed with the scope.
  if (!ok || !converter.Finish(&converted) || !append(converted)) return nullptr;
  *size = filled;
  return out;
}

bool CCdDriveChunked::ReadIntoWavFile(FILE* stream, int first, int end, CdProgress* progress,
                                      const CdStopFlag* stop, bool jitter, bool mono, int rate) {
  if (!stream) return false;
  const bool swap = GetSwapChannels() != 0;
  CPcmConverter converter;
  uint64_t written = 0;
  const bool ok = ReadChunks(first, end, progress, stop, jitter, 100, [&](uint8_t* data, size_t bytes) {
    // A negative count means the block failed; otherwise it is the number of bytes to add to the
    // total for the header.
    const long n = ConvertPcmBlockToFile(converter, data, bytes, stream, mono, rate, swap);
    if (n < 0) return false;
    written += static_cast<uint64_t>(n);
    return true;
  });
  if (!ok) return false;
  const long tail = FinishPcmToFile(converter, stream);
  if (tail < 0) return false;
  written += static_cast<uint64_t>(tail);
  // The RIFF size field is 32 bits wide and counts the data plus 36 header bytes, so the data may
  // be at most 4,294,967,259 bytes.
  if (written > 0xFFFFFFFFull - 36) return false;
  // The final header comes last because the size is known only after the tail is written. A read
  // that failed earlier leaves the provisional header in place.
  if (WriteWavHeader(stream, static_cast<uint32_t>(written), mono, static_cast<uint32_t>(rate)) !=
      WavHeader::kSize) {
    return false;
  }
  // Flushing here brings out write errors still hidden in the stream's buffer while the result can
  // report them.
  return std::fflush(stream) == 0 && !std::ferror(stream);
}

