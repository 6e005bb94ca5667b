/*
 * Loads the MP3 encoder library, fills its configuration record from the settings and feeds it the
 * samples of a WAV file. The library must be loaded before its function table is used, and both
 * stay shared until the library is freed. For each file, EncodePcmChunks picks a feeder from the
 * WAV layout and the wanted channel count, then repeats reading, converting, encoding and writing
 * until the data ends, something fails or the run is ending. Opening and closing the encoder
 * stream is left to the caller.
 */
#include "audio/Mp3Encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "audio/ConversionRun.h"
#include "core/WavReader.h"
#include "platform/SharedLibrary.h"

namespace {

constexpr const char* kLibraryName = "lame_enc.dll";

// Written by the worker on its first MP3 conversion, released at exit after the last run.
std::mutex g_libraryLock;
SharedLibrary g_library;
BladeEncFunctions g_functions;
std::string g_libraryFolder;

}  // namespace

// ---- the library ----

void SetMp3EncoderLibraryFolder(const std::string& folder) {
  // The closing slash is added here so that LibraryNameLocked can simply join folder and file
  // name. A library that is already loaded is not affected; the new folder counts from the next
  // load after a free.
  std::lock_guard lock(g_libraryLock);
  g_libraryFolder = folder;
  if (!g_libraryFolder.empty() && g_libraryFolder.back() != '/') g_libraryFolder += '/';
}

namespace {
// The caller must hold g_libraryLock; taking it here again would lock a std::mutex twice on one
// thread.
std::string LibraryNameLocked() {
  return g_libraryFolder.empty() ? std::string(kLibraryName)
                                 : g_libraryFolder + SharedLibrary::FileNameFor(kLibraryName);
}
}  // namespace

std::string GetMp3EncoderLibraryName() {
  std::lock_guard lock(g_libraryLock);
  return LibraryNameLocked();
}

Mp3LibraryStatus LoadMp3EncoderLibrary() {
  std::lock_guard lock(g_libraryLock);
  if (g_library.IsLoaded()) return Mp3LibraryStatus::Loaded;
  if (!g_library.Load(LibraryNameLocked())) return Mp3LibraryStatus::NotFound;
  // The entries are gathered in a local table, so g_functions changes only when all five were
  // found. Otherwise the library is unloaded again, and a later call starts afresh instead of
  // reporting it as loaded.
  BladeEncFunctions f;
  f.initStream = g_library.Function<BEINITSTREAM>("beInitStream");
  f.encodeChunk = g_library.Function<BEENCODECHUNK>("beEncodeChunk");
  f.deinitStream = g_library.Function<BEDEINITSTREAM>("beDeinitStream");
  f.writeVbrHeader = g_library.Function<BEWRITEVBRHEADER>("beWriteVBRHeader");
  f.closeStream = g_library.Function<BECLOSESTREAM>("beCloseStream");
  if (!f.initStream || !f.encodeChunk || !f.deinitStream || !f.writeVbrHeader || !f.closeStream) {
    g_library.Unload();
    return Mp3LibraryStatus::MissingEntries;
  }
  g_functions = f;
  return Mp3LibraryStatus::Loaded;
}

// Hands out the shared table itself without taking the lock, so the library has to be loaded first
// and stay loaded for as long as the reference is used.
const BladeEncFunctions& GetMp3EncoderFunctions() { return g_functions; }

bool IsMp3EncoderLibraryLoaded() {
  std::lock_guard lock(g_libraryLock);
  return g_library.IsLoaded();
}

void FreeMp3EncoderLibrary() {
  std::lock_guard lock(g_libraryLock);
  // The table is cleared along with the library because its pointers lead into the library's code.
  g_functions = BladeEncFunctions{};
  g_library.Unload();
}

// ---- the configuration record ----

void FillBladeEncConfig(BladeEncConfig& config, const Mp3EncoderSettings& s,
                        uint32_t inputSampleRate) {
  // Clears the whole record, so that members not assigned below reach the encoder as zero.
  std::memset(&config, 0, sizeof config);
  const bool vbr = s.VBR != 0;
  config.dwConfig = BE_CONFIG_LAME;
  config.dwStructVersion = 1;
  config.dwStructSize = sizeof(BladeEncConfig);
  config.dwSampleRate = inputSampleRate;
  config.dwReSampleRate = static_cast<uint32_t>(s.SampleRate);
  switch (s.ChannelMode) {
    case 0: config.nMode = BE_MP3_MODE_MONO; break;
    case 1: config.nMode = BE_MP3_MODE_JSTEREO; break;
    case 2: config.nMode = BE_MP3_MODE_STEREO; break;
    case 3: config.nMode = BE_MP3_MODE_DUALCHANNEL; break;
    default: config.nMode = BE_MP3_MODE_STEREO; break;
  }
  // With VBR the two members carry the range, for example 128 and 256; at a constant 192 they hold
  // 192 and 0.
  config.dwBitrate = static_cast<uint32_t>(vbr ? s.VBRMinBitrate : s.Bitrate);
  config.dwMaxBitrate = vbr ? static_cast<uint32_t>(s.VBRMaxBitrate) : 0;
  // The CRC setting packs two values: bits 8 to 11 hold the preset and bit 0 the checksum flag. A
  // setting of 0x0301 gives nPreset 3 and bCRC 1.
  config.nPreset = (s.CRC >> 8) & 15;
  config.dwMpegVersion = s.MPEGVersion == 0 ? MPEG1 : MPEG2;
  config.dwPsyModel = 0;
  config.dwEmphasis = 0;
  config.bPrivate = static_cast<uint32_t>(s.Private);
  config.bCRC = static_cast<uint32_t>(s.CRC & 1);
  config.bCopyright = static_cast<uint32_t>(s.Copyright);
  config.bOriginal = static_cast<uint32_t>(s.Original);
  config.bWriteVBRHeader = vbr ? 1 : 0;
  config.bEnableVBR = static_cast<uint32_t>(s.VBR);
  config.nVBRQuality = vbr ? s.VBRQuality : 0;
  config.dwVbrAbr_bps = 0;
  config.nVbrMethod = 0;
  config.bNoRes = 0;
  config.bStrictIso = 0;
  config.nQuality = 0;
}

// ---- the feeder loops ----

namespace {

// The members of the feeder family: the WAV layout and whether the stream takes one channel.
enum class Feeder {
  Stereo16,        // as read
  Stereo16ToMono,  // each frame averaged
  Mono16ToStereo,  // each value twice
  Mono16,          // as read
  Stereo8,         // each byte to 16 bits
  Stereo8ToMono,   // each frame averaged, then to 16 bits
  Mono8ToStereo,   // each byte to 16 bits, twice
  Mono8,           // each byte to 16 bits
  None,
};

// Only one-byte and two-byte samples have a feeder: 12 bits round up to two bytes and are
// accepted, while 24 bits take three and end as None.
Feeder ChooseFeeder(unsigned channels, unsigned bits, bool monoOutput) {
  const unsigned bytes = (bits + 7) / 8;  // the container: 9-16 bits are stored in two bytes
  if (channels == 2 && bytes == 2) return monoOutput ? Feeder::Stereo16ToMono : Feeder::Stereo16;
  if (channels == 1 && bytes == 2) return monoOutput ? Feeder::Mono16 : Feeder::Mono16ToStereo;
  if (channels == 2 && bytes == 1) return monoOutput ? Feeder::Stereo8ToMono : Feeder::Stereo8;
  if (channels == 1 && bytes == 1) return monoOutput ? Feeder::Mono8 : Feeder::Mono8ToStereo;
  return Feeder::None;
}

// Bytes read per chunk.
size_t ChunkBytes(Feeder feeder, uint32_t dwSamples) {
  // Sizes follow from how many values each feeder makes of its bytes. With dwSamples 2304,
  // Stereo16ToMono reads 9216 bytes, which are 2304 frames and so 2304 values; Mono8ToStereo reads
  // 1152 bytes and doubles them to 2304.
  switch (feeder) {
    case Feeder::Stereo16: return size_t{2} * dwSamples;
    case Feeder::Stereo16ToMono: return size_t{4} * dwSamples;
    // Masking the lowest bit keeps the chunk to whole 16-bit samples: 1153 becomes 1152.
    case Feeder::Mono16ToStereo: case Feeder::Mono16: return dwSamples & ~uint32_t{1};
    case Feeder::Stereo8: case Feeder::Mono8: return dwSamples;
    case Feeder::Stereo8ToMono: return size_t{2} * dwSamples;
    case Feeder::Mono8ToStereo: return dwSamples / 2;
    case Feeder::None: break;
  }
  return 0;
}

inline int16_t Sample16(const uint8_t* p) {
  // WAV samples are stored low byte first, so building them from bytes works on either byte order:
  // 0x00, 0x80 gives -32768.
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
// An 8-bit sample is unsigned with 128 as silence.
inline int16_t Sample8(unsigned byte) { return static_cast<int16_t>((static_cast<int>(byte) - 128) * 256); }

// Turns the bytes read into the values passed; returns their number.
uint32_t Convert(Feeder feeder, const uint8_t* in, size_t bytes, int16_t* out) {
  switch (feeder) {
    case Feeder::Stereo16:
    case Feeder::Mono16: {
      const size_t n = bytes / 2;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, in, n * 2);
      } else {
        for (size_t i = 0; i < n; ++i) out[i] = Sample16(in + 2 * i);
      }
      return static_cast<uint32_t>(n);
    }
    case Feeder::Stereo16ToMono: {
      // A frame is two 16-bit samples; bytes left over after the last whole frame are dropped, so
      // 10 bytes give 2 frames.
      const size_t frames = bytes / 4;
      for (size_t i = 0; i < frames; ++i) {
        // Rounded toward zero, as integer division does.
        const int sum = Sample16(in + 4 * i) + Sample16(in + 4 * i + 2);
        out[i] = static_cast<int16_t>(sum / 2);
      }
      return static_cast<uint32_t>(frames);
    }
    case Feeder::Mono16ToStereo: {
      const size_t n = bytes / 2;
      for (size_t i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = Sample16(in + 2 * i);
      return static_cast<uint32_t>(2 * n);
    }
    case Feeder::Stereo8:
    case Feeder::Mono8:
      for (size_t i = 0; i < bytes; ++i) out[i] = Sample8(in[i]);
      return static_cast<uint32_t>(bytes);
    case Feeder::Stereo8ToMono: {
      const size_t frames = bytes / 2;
      // The average is taken on the unsigned bytes, before widening: 255 and 128 give 191, which
      // becomes (191 - 128) * 256 = 16128.
      for (size_t i = 0; i < frames; ++i) out[i] = Sample8((in[2 * i] + in[2 * i + 1]) / 2u);
      return static_cast<uint32_t>(frames);
    }
    case Feeder::Mono8ToStereo:
      for (size_t i = 0; i < bytes; ++i) out[2 * i] = out[2 * i + 1] = Sample8(in[i]);
      return static_cast<uint32_t>(2 * bytes);
    case Feeder::None: break;
  }
  return 0;
}

}  // namespace

FeedResult EncodePcmChunks(const BladeEncFunctions& encoder, HBE_STREAM stream, uint32_t dwSamples,
                           CWavReader& input, std::FILE* output, uint32_t dwBufferSize,
                           bool monoOutput, std::atomic<uint8_t>& percent) {
  const WavLayout& layout = input.Layout();
  const Feeder feeder = ChooseFeeder(layout.channels, layout.bitsPerSample, monoOutput);
  const size_t chunkBytes = ChunkBytes(feeder, dwSamples);
  // A chunk size of zero is refused as well, since a read of nothing would look like the end of
  // the data.
  if (feeder == Feeder::None || chunkBytes == 0) return FeedResult::NoFeeder;

  // Every member passes at most dwSamples values; the input is read into 16-bit storage so
  // that the members that pass it as it is need no copy.
  std::unique_ptr<int16_t[]> inBuffer(new (std::nothrow) int16_t[(chunkBytes + 1) / 2]);
  std::unique_ptr<int16_t[]> samples(new (std::nothrow) int16_t[dwSamples]);
  // encodeChunk is not told this size, so dwBufferSize must cover the most it can produce for one
  // chunk.
  std::unique_ptr<uint8_t[]> outBuffer(new (std::nothrow) uint8_t[dwBufferSize]);
  if (!inBuffer || !samples || !outBuffer) return FeedResult::NoMemory;
  const bool direct = (feeder == Feeder::Stereo16 || feeder == Feeder::Mono16) &&
                      std::endian::native == std::endian::little;

  // Progress is measured from the reader's current position. With nothing remaining the loop is
  // skipped, which also keeps the division by dataBytes from meeting zero.
  const uint64_t dataBytes = input.Remaining();
  uint64_t done = 0;
  auto fail = [&](FeedResult result) {
    percent = 0;
    return result;
  };
  while (done < dataBytes) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(chunkBytes, dataBytes - done));
    const size_t got = input.Read(inBuffer.get(), wanted);
    if (got == 0) {
      // Zero bytes without a failure means the data ended early; what was encoded so far counts as
      // done.
      if (input.Failed()) return fail(FeedResult::ReadFailed);
      break;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(inBuffer.get());
    const int16_t* values = inBuffer.get();
    uint32_t count;
    if (direct) {
      count = static_cast<uint32_t>(got / 2);
    } else {
      count = Convert(feeder, bytes, got, samples.get());
      values = samples.get();
    }
    // Tested once per chunk, before encoding, so a stop costs at most one read more.
    if (IsConversionRunEnding()) return fail(FeedResult::Stopped);
    uint32_t produced = 0;
    if (encoder.encodeChunk(stream, count, values, outBuffer.get(), &produced) != BE_ERR_SUCCESSFUL)
      return fail(FeedResult::EncodeFailed);
    // The encoder may hold samples back and produce nothing for a chunk, which is no error.
    if (produced > 0 && std::fwrite(outBuffer.get(), 1, produced, output) != produced)
      return fail(FeedResult::WriteFailed);
    // Uses done before this chunk is added, so the value stays below 98: with 1000 bytes in chunks
    // of 400 it shows 0, 39 and 78.
    percent = static_cast<uint8_t>(done * 98 / dataBytes);
    done += got;
  }
  return FeedResult::Done;
}
