// Finds the first MPEG audio frame of a file and answers what the MP3 probe asks: version, sample
// rate, bitrate (the average one of a VBR file), duration, size and the header's flag bits. An
// ID3v2 tag in front is skipped by its stated size, then a bounded window is searched for two
// frames in a row. A Xing or VBRI header in the first frame gives the frame count; without one
// the frames are walked (at most kMaxWalkedFrames, the rest estimated) for count and average.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/Str.h"

class CMp3HeaderReader {
public:
  // Bytes after an ID3v2 tag searched for the first frame.
  static constexpr uint32_t kScanWindow = 256 * 1024;
  // Frames walked without a Xing or VBRI header: over seven hours at 44.1 kHz.
  static constexpr int64_t kMaxWalkedFrames = 1 << 20;

  // Everything is reset first, so a file without a frame keeps nothing of the previous one.
  // True when a first frame was found.
  bool Open(const CStr& path);

  // Takes the 4 bytes (big-endian) as the current header and tells whether they can start a
  // frame. The getters answer 0 (or false) while the current header is not a valid one.
  bool IsValidHeader(const unsigned char bytes[4]);

  double GetMpegVersion() const;  // 1.0, 2.0, 2.5; 0.0 for the reserved version
  int GetSampleRate() const;      // Hz, 0 for reserved values
  int GetBitrate() const;         // kbit/s; the average over the stream of a VBR file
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
  // The frame count of a Xing or VBRI header in the first frame.
  void ReadVbrHeader(const unsigned char* frame, size_t available);
  // Counts the frames of the stream from the first one and whether their bitrates differ.
  void WalkFrames(std::FILE* f);
  uint64_t StreamBytes() const;

  CStr m_path;
  uint32_t m_header = 0;
  bool m_valid = false;  // m_header is a valid frame header
  int64_t m_firstFrame = -1;
  uint64_t m_fileSize = 0;
  int64_t m_xingFrames = -1;  // frames named by the Xing or VBRI header; -1 without one
  int64_t m_walkedFrames = -1;  // frames counted (or estimated) by the walk; -1 without one
  uint64_t m_walkedBytes = 0;   // their bytes
  bool m_vbr = false;
};
