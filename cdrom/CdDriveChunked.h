// CCdDriveChunked: what both CD drive implementations share. The four reads of the interface
// are one chunk loop of the implementation's own, whose blocks of CD audio go converted into
// a new buffer or a WAV file.
#pragma once

#include <functional>

#include "cdrom/CdDrive.h"

class CCdDriveChunked : public CCdDrive {
public:
  std::unique_ptr<uint8_t[]> ReadToMemory(int first, int end, CdProgress* progress,
                                          const CdStopFlag* stop, bool mono, int rate,
                                          size_t* size) final;
  bool ReadToWavFile(FILE* stream, int first, int end, CdProgress* progress,
                     const CdStopFlag* stop, bool mono, int rate) final;
  bool ReadToWavFileJitter(FILE* stream, int first, int end, CdProgress* progress,
                           const CdStopFlag* stop, bool mono, int rate) final;
  std::unique_ptr<uint8_t[]> ReadToMemoryJitter(int first, int end, CdProgress* progress,
                                                const CdStopFlag* stop, bool mono, int rate,
                                                size_t* size) final;

protected:
  // Takes one delivered block; false when it could not.
  using ChunkSink = std::function<bool(uint8_t* data, size_t bytes)>;
  // Reads [first, end) with progress up to progressSpan (50 or 100), handing each block to the
  // sink; jitter asks for the jitter-correcting read where the layer has a separate one. True
  // when the whole range was read.
  virtual bool ReadChunks(int first, int end, CdProgress* progress, const CdStopFlag* stop,
                          bool jitter, int progressSpan, const ChunkSink& sink) = 0;

private:
  // Into a new buffer of *size bytes (more audio than that fails); *size = the bytes delivered.
  std::unique_ptr<uint8_t[]> ReadIntoMemory(int first, int end, CdProgress* progress,
                                            const CdStopFlag* stop, bool jitter, bool mono,
                                            int rate, size_t* size);
  // Converted into the stream, then the header with the final size.
  bool ReadIntoWavFile(FILE* stream, int first, int end, CdProgress* progress,
                       const CdStopFlag* stop, bool jitter, bool mono, int rate);
};
