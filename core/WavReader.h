// Reading the samples of a WAV file for the converters that take WAV input: one RIFF chunk
// walker finds the "fmt " and "data" chunks whatever other chunks come before, between or after
// them, and the reader hands out the bytes of the data chunk only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

enum WavFormatTag : uint16_t {
  WavFormatPcm = 1,
  WavFormatFloat = 3,
  WavFormatExtensible = 0xFFFE,
};

struct WavLayout {
  // From the "fmt " chunk; for WAVE_FORMAT_EXTENSIBLE formatTag is that of the sub-format.
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  // The samples: where the data chunk's bytes start, and how many there are. The size is the
  // chunk's own, cut to what the file holds and to whole sample frames.
  uint64_t dataOffset = 0;
  uint64_t dataSize = 0;
  // The data chunk claims more bytes than the file holds.
  bool dataTruncated = false;
};

enum class WavLayoutStatus {
  Ok,
  NotWave,        // no RIFF/WAVE header
  NoFormatChunk,  // no usable "fmt " chunk
  NoDataChunk,
};

// Walks the chunks of the stream from its start. The stream position is left anywhere.
WavLayoutStatus ReadWavLayout(std::FILE* stream, WavLayout& layout);

// Whether the converters can read these samples: 8-bit or 16-bit integer PCM with one or two
// channels. Otherwise false and a sentence that says what the file holds and what is needed.
bool IsSupportedWavFormat(const WavLayout& layout, std::string& refusal);

// An open WAV file positioned at its samples, read only up to the end of its data chunk.
class CWavReader {
public:
  enum class OpenResult {
    Ok,
    CannotOpen,   // the file cannot be opened for reading
    Unreadable,   // not a WAV file the walker understands (see Error())
    Unsupported,  // a WAV file with samples the converters cannot take (see Error())
  };

  CWavReader() = default;
  ~CWavReader();
  CWavReader(const CWavReader&) = delete;
  CWavReader& operator=(const CWavReader&) = delete;

  OpenResult Open(const char* path);
  void Close();
  bool IsOpen() const { return m_file != nullptr; }

  // Up to bytes from the data chunk; 0 at its end or on a read error (Failed() tells which).
  size_t Read(void* buffer, size_t bytes);
  bool Failed() const { return m_failed; }
  uint64_t Remaining() const { return m_remaining; }

  const WavLayout& Layout() const { return m_layout; }
  // Why the file was refused.
  const std::string& Error() const { return m_error; }

private:
  std::FILE* m_file = nullptr;
  // Large reads: the converters take the samples in small chunks.
  std::unique_ptr<char[]> m_buffer;
  WavLayout m_layout;
  uint64_t m_remaining = 0;
  bool m_failed = false;
  std::string m_error;
};
