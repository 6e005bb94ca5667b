// Reading CD tracks for the conversion worker: CD to WAV (and the rip step of CD to MP3) into
// the item's WAV file, and the whole-track read into memory that CD to OGG and CD to WMA use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CTrackItem;

// The converter of CD to WAV and the first step of CD to MP3: extracts the item's CD track into
// its WAV file through the CD drive object. A failed or stopped rip leaves no file.
void RipCdToWav(CTrackItem* item);

// The whole CD track, 16-bit stereo 44100 Hz as on the disc, into a new buffer; null on failure
// or stop. *size receives the bytes delivered. Drives the item's percent from 0 to 50.
std::unique_ptr<uint8_t[]> ReadCdTrackToMemory(CTrackItem* item, size_t* size);
