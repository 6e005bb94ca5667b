// Audio streams: the sources that deliver the PCM samples of an input file block by block, and
// the writer that stores them as WAV. CreateAudioSource picks the source by the file's extension:
// libsndfile for WAV files, an input plug-in (audio/WinampSource.h) for everything else.
//
// Threads: a stream is used by one thread at a time.
#pragma once

#include <sndfile.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Str.h"

class CAudioReader {
public:
  virtual ~CAudioReader() = default;
  virtual bool Open(const CStr& path) { return false; }
  // 1 when closed (or nothing was open), 0 when closing failed.
  virtual int Close() { return 0; }

  // The writer takes the format of the samples the source delivers.
  void CopyFormatFrom(const CAudioReader& source);

  int bufferSize = 4096;   // bytes to read per call
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 16;  // of the samples Read delivers (or Write takes)
  std::atomic<int> percent{0};
  CStr fileName;
};

class CAudioSource : public CAudioReader {
public:
  // Bytes delivered into the buffer: 0 at the end of the stream, -1 when decoding failed (Error
  // says why).
  virtual long Read(void* buffer, int bytes) { return 0; }
  virtual int GetDurationMs() { return 0; }
  virtual int GetPositionMs() { return 0; }
  virtual void Flush() {}
  virtual void Pause() {}
  virtual void ShowInfoBox(void* parent) {}
  virtual int GetBitrate() const { return m_bitrate; }
  virtual void SetBitrate(int bitsPerSecond) { m_bitrate = bitsPerSecond; }
  // unit 'e': a percent 0-99 of the stream; 'f': milliseconds. Answers the milliseconds.
  virtual int64_t Seek(int64_t value, char unit) { return 0; }

  const std::string& Error() const { return m_error; }

protected:
  int m_bitrate = 0;
  std::string m_error;
};

// WAV files through libsndfile, delivered as 16-bit samples whatever the file holds.
class CSndFileSource : public CAudioSource {
public:
  ~CSndFileSource() override;
  bool Open(const CStr& path) override;
  int Close() override;
  long Read(void* buffer, int bytes) override;
  int GetDurationMs() override;
  int GetPositionMs() override;
  int64_t Seek(int64_t value, char unit) override;

  // Bits per sample of the file itself.
  int GetFileBits() const { return m_fileBits; }

private:
  SNDFILE* m_file = nullptr;
  sf_count_t m_frames = 0;
  uint64_t m_bytesRead = 0;
  uint64_t m_totalBytes = 0;
  int m_fileBits = 0;
};

// By the last three characters of the path: "wav" the libsndfile source, anything else the
// plug-in source.
std::unique_ptr<CAudioSource> CreateAudioSource(const CStr& path);

class CAudioWriter : public CAudioReader {
public:
  virtual bool Write(const void* data, size_t bytes) { return true; }
};

// PCM WAV through libsndfile, in the bit depth the samples have (8, 16, 24 or 32).
class CSndFileWriter : public CAudioWriter {
public:
  CSndFileWriter();
  ~CSndFileWriter() override;
  bool Open(const CStr& path) override;
  // All bytes written; false on a write error (a full disk) or without an open file.
  bool Write(const void* data, size_t bytes) override;
  int Close() override;

private:
  SNDFILE* m_file = nullptr;
};
