/*
 * Locates the format and the sample data of a WAV file by walking its chunks, then hands the data
 * out as a stream of bytes. ReadWavLayout does the walk on any open stream; CWavReader::Open adds
 * the check of IsSupportedWavFormat and positions the file at the data. Open also sets
 * m_remaining, which Read counts down so that chunks behind the data are not returned as samples.
 * A failed Open leaves the reader closed with the reason in m_error.
 */
#include "core/WavReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr size_t kReadBufferBytes = 256 * 1024;

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A short read counts as failure, so a caller has either all the bytes or false.
bool ReadAt(std::FILE* f, uint64_t offset, void* buffer, size_t bytes) {
  return ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(buffer, 1, bytes, f) == bytes;
}

// A regular file is measured without moving its position; other streams are measured by seeking to
// the end, which fails where seeking is impossible. The position may therefore change, which
// ReadAt tolerates because it seeks itself.
bool FileSize(std::FILE* f, uint64_t& size) {
  struct stat st;
  if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
    size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  if (::fseeko(f, 0, SEEK_END) != 0) return false;
  const off_t end = ::ftello(f);
  if (end < 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

// Reads the "fmt " chunk's fields; false when the chunk is too short to hold them.
bool ParseFormat(std::FILE* f, uint64_t offset, uint32_t size, WavLayout& layout) {
  if (size < 16) return false;
  // 40 bytes reach to the end of the extensible form's sub-format GUID; a plain 16-byte chunk
  // leaves the rest zero.
  unsigned char fmt[40] = {};
  const size_t wanted = std::min<size_t>(size, sizeof fmt);
  if (!ReadAt(f, offset, fmt, wanted)) return false;
  layout.formatTag = Le16(fmt);
  layout.channels = Le16(fmt + 2);
  layout.sampleRate = Le32(fmt + 4);
  layout.byteRate = Le32(fmt + 8);
  layout.blockAlign = Le16(fmt + 12);
  layout.bitsPerSample = Le16(fmt + 14);
  // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID starts with the format tag it stands for.
  if (layout.formatTag == WavFormatExtensible && wanted >= 40 && Le16(fmt + 16) >= 22)
    layout.formatTag = Le16(fmt + 24);
  return true;
}

}  // namespace

// The format and data chunks may come in either order, and the first usable one of each counts. A
// format chunk that cannot be parsed leaves haveFormat false, so a later one can still serve.
WavLayoutStatus ReadWavLayout(std::FILE* stream, WavLayout& layout) {
  layout = WavLayout{};
  uint64_t fileSize = 0;
  unsigned char head[12];
  if (!stream || !FileSize(stream, fileSize) || !ReadAt(stream, 0, head, sizeof head) ||
      std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return WavLayoutStatus::NotWave;

  bool haveFormat = false;
  bool haveData = false;
  uint64_t pos = 12;
  // The chunks are walked by the file's length: the RIFF size is often wrong.
  while (pos + 8 <= fileSize && !(haveFormat && haveData)) {
    unsigned char chunk[8];
    if (!ReadAt(stream, pos, chunk, sizeof chunk)) break;
    const uint32_t size = Le32(chunk + 4);
    // Kept in 64 bits: adding a chunk size near 4 GB must not wrap and send the walk backwards.
    const uint64_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      haveFormat = ParseFormat(stream, body, size, layout);
    } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
      haveData = true;
      layout.dataOffset = body;
      // Cannot wrap, since the loop condition ensures body <= fileSize. A stated size of 1000 with
      // 600 bytes left gives dataSize 600 and sets dataTruncated.
      const uint64_t available = fileSize - body;
      layout.dataTruncated = size > available;
      layout.dataSize = std::min<uint64_t>(size, available);
    }
    // A chunk of odd size is followed by a pad byte.
    pos = body + size + (size & 1u);
  }
  if (!haveFormat) return WavLayoutStatus::NoFormatChunk;
  if (!haveData) return WavLayoutStatus::NoDataChunk;
  // Drops an incomplete last frame: 1002 bytes with a blockAlign of 4 become 1000. The test avoids
  // a division by zero.
  if (layout.blockAlign > 0) layout.dataSize -= layout.dataSize % layout.blockAlign;
  return WavLayoutStatus::Ok;
}

// Sample sizes are rounded up to whole bytes, so 12-bit stereo needs a blockAlign of 2 * 2 = 4.
bool IsSupportedWavFormat(const WavLayout& layout, std::string& refusal) {
  const unsigned bits = layout.bitsPerSample;
  const unsigned containerBytes = (bits + 7) / 8;
  const bool pcm = layout.formatTag == WavFormatPcm;
  if (pcm && bits >= 1 && bits <= 16 && (layout.channels == 1 || layout.channels == 2) &&
      layout.blockAlign == layout.channels * containerBytes && layout.sampleRate > 0) {
    refusal.clear();
    return true;
  }
  char kind[64];
  if (pcm)
    std::snprintf(kind, sizeof kind, "%u-bit PCM", bits);
  else if (layout.formatTag == WavFormatFloat)
    std::snprintf(kind, sizeof kind, "%u-bit floating-point", bits);
  else
    std::snprintf(kind, sizeof kind, "encoded (format 0x%04X)", layout.formatTag);
  char text[256];
  // The accepting test has failed although everything but blockAlign is in order here, so
  // blockAlign is what does not match.
  if (pcm && bits >= 1 && bits <= 16 && (layout.channels == 1 || layout.channels == 2) &&
      layout.sampleRate > 0) {
    std::snprintf(text, sizeof text,
                  "The file's format block is inconsistent (%u bytes per sample frame for %s "
                  "with %u channel%s).",
                  static_cast<unsigned>(layout.blockAlign), kind,
                  static_cast<unsigned>(layout.channels), layout.channels == 1 ? "" : "s");
  } else if (layout.sampleRate == 0) {
    std::snprintf(text, sizeof text, "The file's format block gives no sample rate.");
  } else {
    std::snprintf(text, sizeof text,
                  "The file holds %s audio with %u channel%s; only 8-bit or 16-bit PCM audio "
                  "with one or two channels can be read.",
                  kind, static_cast<unsigned>(layout.channels), layout.channels == 1 ? "" : "s");
  }
  refusal = text;
  return false;
}

// Closes the stream while m_buffer still exists, because stdio uses that buffer until fclose.
CWavReader::~CWavReader() { Close(); }

void CWavReader::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_remaining = 0;
}

CWavReader::OpenResult CWavReader::Open(const char* path) {
  Close();
  m_failed = false;
  m_error.clear();
  m_layout = WavLayout{};
  m_file = path ? std::fopen(path, "rb") : nullptr;
  if (!m_file) {
    m_error = std::strerror(path ? errno : EINVAL);
    return OpenResult::CannotOpen;
  }
  // Allocated once and kept for later files. If there is no memory for it, the stream simply keeps
  // its default buffering.
  if (!m_buffer) m_buffer.reset(new (std::nothrow) char[kReadBufferBytes]);
  if (m_buffer) std::setvbuf(m_file, m_buffer.get(), _IOFBF, kReadBufferBytes);
  switch (ReadWavLayout(m_file, m_layout)) {
    case WavLayoutStatus::Ok: break;
    case WavLayoutStatus::NotWave: m_error = "The file is not a RIFF WAVE file."; break;
    case WavLayoutStatus::NoFormatChunk: m_error = "The file has no format chunk."; break;
    case WavLayoutStatus::NoDataChunk: m_error = "The file has no data chunk."; break;
  }
  // m_error was cleared at the start, so any text in it comes from the switch above.
  if (!m_error.empty()) {
    Close();
    return OpenResult::Unreadable;
  }
  if (!IsSupportedWavFormat(m_layout, m_error)) {
    Close();
    return OpenResult::Unsupported;
  }
  // The walk does not always end at the data: when the format chunk comes second, the position is
  // behind that one.
  if (::fseeko(m_file, static_cast<off_t>(m_layout.dataOffset), SEEK_SET) != 0) {
    m_error = std::strerror(errno);
    Close();
    return OpenResult::Unreadable;
  }
  m_remaining = m_layout.dataSize;
  return OpenResult::Ok;
}

// Returns 0 at the end of the data, after an error or without an open file; m_failed marks the
// read error.
size_t CWavReader::Read(void* buffer, size_t bytes) {
  if (!m_file || m_remaining == 0 || bytes == 0) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(bytes, m_remaining));
  const size_t got = std::fread(buffer, 1, wanted, m_file);
  if (got < wanted && std::ferror(m_file)) m_failed = true;
  // A short read ends the data for good, so the next call returns 0 instead of trying again.
  m_remaining = got < wanted ? 0 : m_remaining - got;
  return got;
}
