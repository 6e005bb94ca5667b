/*
 * Reads audio files as blocks of 16-bit samples and writes sample blocks to WAV files, both
 * through a libsndfile handle that each object owns. Opening a source fills in the format, which
 * CopyFormatFrom can hand to a writer before that is opened, since the writer's Open builds the
 * file header from those fields. Read and Seek share one byte counter, from which Read derives the
 * percentage. Closing twice is harmless.
 */
#include "audio/AudioSource.h"

#include <algorithm>
#include <cstring>

void CAudioReader::CopyFormatFrom(const CAudioReader& source) {
  channels = source.channels;
  sampleRate = source.sampleRate;
  bitsPerSample = source.bitsPerSample;
}

// ---- libsndfile source ----

CSndFileSource::~CSndFileSource() { Close(); }

bool CSndFileSource::Open(const CStr& path) {
  Close();
  bufferSize = 12000;
  fileName = path;
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  m_file = sf_open(path.GetText(), SFM_READ, &info);
  if (!m_file) {
    // There is no handle to ask after a failed open, so the library's global error text is taken.
    m_error = sf_strerror(nullptr);
    return false;
  }
  channels = info.channels;
  sampleRate = info.samplerate;
  bitsPerSample = 16;
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: m_fileBits = 8; break;
    case SF_FORMAT_PCM_24: m_fileBits = 24; break;
    case SF_FORMAT_PCM_32: m_fileBits = 32; break;
    default: m_fileBits = 16; break;
  }
  SetBitrate(sampleRate * m_fileBits * channels);
  m_frames = info.frames;
  const sf_count_t end = sf_seek(m_file, 0, SEEK_END);
  // Size in the file's own bit depth: 441000 stereo frames of 16 bits give 441000 * 16 / 8 * 2 =
  // 1764000 bytes.
  m_totalBytes = end > 0 ? static_cast<uint64_t>(end) * m_fileBits / 8 * channels : 0;
  m_bytesRead = 0;
  // Measuring the length moved the position to the end; without this the first Read would deliver
  // nothing.
  sf_seek(m_file, 0, SEEK_SET);
  return true;
}

int CSndFileSource::Close() {
  if (!m_file) return 1;
  // libsndfile frees the handle even when closing fails.
  const int result = sf_close(m_file);
  m_file = nullptr;
  return result == 0 ? 1 : 0;
}

long CSndFileSource::Read(void* buffer, int bytes) {
  if (!m_file || bytes < 2) return 0;
  m_bytesRead += static_cast<uint64_t>(bytes);
  percent = m_totalBytes ? static_cast<int>(std::min<uint64_t>(m_bytesRead * 100 / m_totalBytes, 100))
                         : 0;
  // Whole frames only, so that the channels stay in step.
  const sf_count_t frameSamples = channels > 0 ? channels : 1;
  // With stereo, 4095 bytes hold 2047 samples, which are cut to 2046.
  const sf_count_t samples = bytes / 2 / frameSamples * frameSamples;
  const sf_count_t got = sf_read_short(m_file, static_cast<short*>(buffer), samples);
  // Zero samples mean the end of the stream only when the library reports no error.
  if (got < 0 || (got == 0 && sf_error(m_file) != SF_ERR_NO_ERROR)) {
    m_error = sf_strerror(m_file);
    return -1;
  }
  return static_cast<long>(got * 2);
}

int CSndFileSource::GetDurationMs() {
  if (sampleRate <= 0) return 0;
  return static_cast<int>(m_frames / sampleRate * 1000);
}

int CSndFileSource::GetPositionMs() {
  if (!m_file || sampleRate <= 0) return 0;
  // A zero offset from the current position reports it without moving.
  const sf_count_t frame = sf_seek(m_file, 0, SEEK_CUR);
  return frame > 0 ? static_cast<int>(frame / sampleRate * 1000) : 0;
}

int64_t CSndFileSource::Seek(int64_t value, char unit) {
  if (!m_file || sampleRate <= 0) return 0;
  int64_t ms = 0;
  if (unit == 'e')
    ms = static_cast<int64_t>(static_cast<double>(value) * GetDurationMs() * 0.01);
  else if (unit == 'f')
    ms = value;
  // For a ten-second file at 44100 Hz, 50 with 'e' gives 5000 ms and frame 220500. A target past
  // the end stops at the last frame count.
  const sf_count_t frame = std::min<sf_count_t>(ms * sampleRate / 1000, m_frames);
  if (sf_seek(m_file, frame, SEEK_SET) < 0) return 0;
  // Keeps the percentage in step with the new position.
  m_bytesRead = static_cast<uint64_t>(frame) * m_fileBits / 8 * channels;
  return ms;
}

// ---- libsndfile writer ----

CSndFileWriter::CSndFileWriter() {
  channels = 2;
  sampleRate = 44100;
  bitsPerSample = 16;
}

CSndFileWriter::~CSndFileWriter() { Close(); }

bool CSndFileWriter::Open(const CStr& path) {
  Close();
  int subtype = 0;
  switch (bitsPerSample) {
    case 8: subtype = SF_FORMAT_PCM_U8; break;
    case 16: subtype = SF_FORMAT_PCM_16; break;
    case 24: subtype = SF_FORMAT_PCM_24; break;
    case 32: subtype = SF_FORMAT_PCM_32; break;
    // An unsupported depth fails here, after any earlier file has been closed.
    default: return false;
  }
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.frames = -1;
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  info.sections = 1;
  fileName = path;
  m_file = sf_open(path.GetText(), SFM_WRITE, &info);
  return m_file != nullptr;
}

bool CSndFileWriter::Write(const void* data, size_t bytes) {
  if (!m_file) return false;
  if (bytes == 0) return true;
  // The samples are in the file's own layout (little-endian PCM, unsigned 8-bit).
  return sf_write_raw(m_file, data, static_cast<sf_count_t>(bytes)) ==
         static_cast<sf_count_t>(bytes);
}

int CSndFileWriter::Close() {
  if (!m_file) return 1;
  // libsndfile frees the handle even when closing fails.
  const int result = sf_close(m_file);
  m_file = nullptr;
  // The library's 0 for success becomes 1 here.
  return result == 0 ? 1 : 0;
}
