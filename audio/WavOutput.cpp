/*
 * Create writes a provisional header, Write appends samples behind it and counts them, and Finish
 * seeks back to put the final count in. A failed Write sets m_failed, which makes later writes
 * return false and Finish delete the file.
 */
#include "audio/WavOutput.h"

#include <unistd.h>

#include <limits>
#include <new>

#include "core/SystemUtils.h"
#include "core/WavHeader.h"

namespace {
// The 32-bit sizes of the header hold at most this much data.
constexpr uint64_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - WavHeader::kSize;
constexpr size_t kWriteBufferBytes = 256 * 1024;
}  // namespace

// Runs before the members are destroyed, so m_buffer outlives the stream using it.
CWavFileOutput::~CWavFileOutput() { Abandon(); }

bool CWavFileOutput::Create(const CStr& path, uint16_t channels, uint32_t sampleRate) {
  Abandon();
  m_path = path;
  m_channels = channels;
  m_sampleRate = sampleRate;
  m_dataBytes = 0;
  m_failed = false;
  m_file = OpenFileCreatingFolders(path, "wb");
  if (!m_file) return false;
  if (!m_buffer) m_buffer.reset(new (std::nothrow) char[kWriteBufferBytes]);
  // setvbuf must precede any other operation on the stream; without the buffer stdio keeps its
  // own.
  if (m_buffer) std::setvbuf(m_file, m_buffer.get(), _IOFBF, kWriteBufferBytes);
  if (!WriteHeader()) {
    Abandon();
    return false;
  }
  return true;
}

bool CWavFileOutput::WriteHeader() {
  WavHeader header;
  FillWavHeader(header, static_cast<uint32_t>(m_dataBytes), m_channels, m_sampleRate, 16);
  const auto bytes = header.ToBytes();
  // Leaves the position just behind the header, where the first samples go.
  return std::fseek(m_file, 0, SEEK_SET) == 0 &&
         std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
}

bool CWavFileOutput::Write(const void* data, size_t bytes) {
  if (!m_file || m_failed) return false;
  if (bytes == 0) return true;
  // Checked before writing, so the count always fits the header's 32-bit sizes.
  if (m_dataBytes + bytes > kMaxDataBytes || std::fwrite(data, 1, bytes, m_file) != bytes) {
    m_failed = true;
    return false;
  }
  m_dataBytes += bytes;
  return true;
}

bool CWavFileOutput::Finish() {
  if (!m_file) return false;
  const bool ok = !m_failed && std::fflush(m_file) == 0 && WriteHeader();
  // The rewritten header may reach the disk only here, so the close result counts too.
  const bool closed = std::fclose(m_file) == 0;
  m_file = nullptr;
  if (ok && closed) return true;
  ::unlink(m_path.GetText());
  return false;
}

void CWavFileOutput::Abandon() {
  if (!m_file) return;
  std::fclose(m_file);
  m_file = nullptr;
  ::unlink(m_path.GetText());
}
