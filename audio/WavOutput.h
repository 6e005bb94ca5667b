// A 16-bit PCM WAV file being written by a decoding converter: the 44-byte header with data size
// 0 first, the blocks counted as they go, the header written again with the real sizes at the
// end. A write that fails (a full disk) is remembered, so the converter can throw the file away
// instead of counting a cut file as done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/Str.h"

class CWavFileOutput {
public:
  CWavFileOutput() = default;
  ~CWavFileOutput();  // an output neither finished nor abandoned is abandoned
  CWavFileOutput(const CWavFileOutput&) = delete;
  CWavFileOutput& operator=(const CWavFileOutput&) = delete;

  // Creates the file (and its missing folders) and writes the header with data size 0.
  bool Create(const CStr& path, uint16_t channels, uint32_t sampleRate);
  bool IsOpen() const { return m_file != nullptr; }
  // False when not all bytes were written; the output is then failed for good.
  bool Write(const void* data, size_t bytes);
  bool Failed() const { return m_failed; }
  uint64_t DataBytes() const { return m_dataBytes; }
  // Rewrites the header with the bytes written and closes the file; false (the file deleted)
  // when anything failed.
  bool Finish();
  // Closes and deletes the file.
  void Abandon();

private:
  bool WriteHeader();
  std::FILE* m_file = nullptr;
  // Decoders hand out small blocks; the file is written in large pieces.
  std::unique_ptr<char[]> m_buffer;
  CStr m_path;
  uint16_t m_channels = 2;
  uint32_t m_sampleRate = 44100;
  uint64_t m_dataBytes = 0;
  bool m_failed = false;
};
