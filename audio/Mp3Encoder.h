// MP3 encoding through the encoder library "lame_enc.dll" ("lame_enc.so" next to the program,
// else on the library path), loaded at run time on the first MP3 conversion: the BladeEnc
// configuration record filled from an item's MP3 settings, the feeder loops that hand the WAV
// samples to the encoder in chunks, and the converter of WAV to MP3 and of the encode step of
// CD to MP3.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/lame_enc/BladeEnc.h"
#include "core/AppSettings.h"

class CTrackItem;
class CWavReader;

// The library's entry points the encoder uses.
struct BladeEncFunctions {
  BEINITSTREAM initStream = nullptr;
  BEENCODECHUNK encodeChunk = nullptr;
  BEDEINITSTREAM deinitStream = nullptr;
  BEWRITEVBRHEADER writeVbrHeader = nullptr;
  BECLOSESTREAM closeStream = nullptr;
};

enum class Mp3LibraryStatus {
  Loaded,
  NotFound,        // the library could not be loaded
  MissingEntries,  // loaded, but an entry point is missing: unloaded again
};

// Loads the library unless it is loaded already; a failed load is tried again on the next call.
Mp3LibraryStatus LoadMp3EncoderLibrary();
// The entry points; valid only while the library is loaded.
const BladeEncFunctions& GetMp3EncoderFunctions();
bool IsMp3EncoderLibraryLoaded();
// Frees the library (at exit, after the last run).
void FreeMp3EncoderLibrary();
// Where the library is looked for: empty (the default) means next to the program and then on
// the library path; a folder means that folder only.
void SetMp3EncoderLibraryFolder(const std::string& folder);
// The name or path the library is loaded by, as the folder setting makes it.
std::string GetMp3EncoderLibraryName();

// The record for an item's MP3 settings and the input's sample rate.
void FillBladeEncConfig(BladeEncConfig& config, const Mp3EncoderSettings& settings,
                        uint32_t inputSampleRate);

enum class FeedResult {
  Done,
  Stopped,      // the stop flag was seen
  ReadFailed,   // the WAV could not be read
  EncodeFailed,
  WriteFailed,  // the MP3 bytes could not all be written
  NoFeeder,     // no loop for this input layout
  NoMemory,
};

// Hands the reader's samples to the stream chunk by chunk and writes what the encoder produces;
// percent goes from 0 to below 98 (it is set to 0 again when the feed does not end as Done).
// monoOutput: the stream takes one channel (ChannelMode Mono), else two.
FeedResult EncodePcmChunks(const BladeEncFunctions& encoder, HBE_STREAM stream, uint32_t dwSamples,
                           CWavReader& input, std::FILE* output, uint32_t dwBufferSize,
                           bool monoOutput, std::atomic<uint8_t>& percent);

// Encodes the item's WAV into its MP3 and writes the tags; false when no MP3 was made (the item
// is then unchecked unless a stop caused it, and any partial MP3 is deleted).
bool EncodeWavToMp3(CTrackItem* item);

// The converter of WAV to MP3 and of the encode step of CD to MP3.
void ConvertWavToMp3(CTrackItem* item);
