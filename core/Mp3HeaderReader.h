// Finds the first MPEG audio frame of a file and answers what the MP3 probe asks: version, sample
// rate, bitrate (the average one of a VBR file with a Xing header), duration, size and the
// header's flag bits. Only the start of the file is read: an ID3v2 tag in front is skipped by
// its stated size, then a bounded window is searched for two frames in a row.
#pragma once

#include <cstdint>

#include "core/Str.h"

class CMp3HeaderReader {
public:
  // Bytes after an ID3v2 tag searched for the first frame.
  static constexpr uint32_t kScanWindow = 256 * 1024;

  // Everything is reset first, so a file without a frame keeps nothing of the previous one.
  // True when a first frame was found.
  bool Open(const CStr& path);

  // Takes the 4 bytes (big-endian) as the current header and tells whether they can start a
  // frame. The getters answer 0 (or false) while the current header is not a valid one.
  bool IsValidHeader(const unsigned char bytes[4]);

  double GetMpegVersion() const;  // 1.0, 2.0, 2.5; 0.0 for the reserved version
  int GetSampleRate() const;      // Hz, 0 for reserved values
  int GetBitrate() const;         // kbit/s; the average over the stream with a Xing frame count
  int GetFrameLength() const;     // bytes of a frame with the current header; 0 when unknown
  int GetFrameCount() const;
  uint64_t GetFileSize() const;
  int GetDurationSeconds() const;
  int GetLayer() const;           // 1, 2, 3; 0 reserved

  // Set means no CRC follows the header.
  bool GetProtectionBit() const { return m_valid && ((m_header >> 16) & 1); }
  bool GetPrivateBit() const { return (m_header >> 8) & 1; }
  bool GetCopyrightBit() const { return (m_header >> 3) & 1; }
  bool GetOriginalBit() const { return (m_header >> 2) & 1; }
  int GetChannelModeBits() const { return (m_header >> 6) & 3; }  // 0 stereo .. 3 mono

  bool IsVbr() const { return m_vbr; }
  int64_t GetFirstFrameOffset() const { return m_firstFrame; }
  uint32_t GetHeader() const { return m_header; }

private:
  int VersionBits() const { return (m_header >> 19) & 3; }
  int LayerBits() const { return (m_header >> 17) & 3; }
  // Samples per frame / 8: the factor of the frame-length rule.
  int SlotFactor() const;
  void ReadXing(const unsigned char* frame, size_t available);

  CStr m_path;
  uint32_t m_header = 0;
  bool m_valid = false;  // m_header is a valid frame header
  int64_t m_firstFrame = -1;
  uint64_t m_fileSize = 0;
  int64_t m_xingFrames = -1;  // frames named by the Xing header; -1 without one
  bool m_vbr = false;
};
