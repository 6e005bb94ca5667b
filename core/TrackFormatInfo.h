// The format parts of a track item: one per format (CD, WAV, MP3, OGG, WMA). A part knows where
// its file is, whether it is there, its size, whether it is deleted after a successful
// conversion, and the format's settings for this item.
//
// Threads: the conversion worker writes `present` and `size` while the main thread's timer reads
// them, so both are atomic. Paths change only while the item is not being converted.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/AppSettings.h"
#include "core/Str.h"
#include "core/WavHeader.h"
#include "core/WmaSettings.h"

class CTrackFormatInfo {
public:
  CTrackFormatInfo() = default;
  virtual ~CTrackFormatInfo() = default;
  CTrackFormatInfo(const CTrackFormatInfo&) = delete;
  CTrackFormatInfo& operator=(const CTrackFormatInfo&) = delete;

  // The part's settings in words (Track List, Track Information).
  virtual CStr GetDescription() const = 0;
  // The short text of the "<bitrate>" tag.
  virtual CStr GetBitrateText() const = 0;
  // Filter of an open-file dialog ("WAV Files (*.wav)|*.wav||").
  virtual CStr GetFileFilter() const = 0;

  // Splits at the last '/': folder up to and including it, the rest the file name. A path
  // without '/' sets only the file name.
  void SetPath(const CStr& path);
  void SetPathParts(const CStr& folder, const CStr& name);
  CStr GetFullPath() const;
  // The file at the full path can be opened for reading.
  bool FileExists() const;
  // When present, size = the file's length; a file that cannot be opened leaves size alone.
  void RefreshSize();

  // File parts: the part's file exists. CD part: the disc in the drive holds the track.
  std::atomic<bool> present{false};
  // File size in bytes, or an estimate.
  std::atomic<uint64_t> size{0};
  CStr fileName;
  CStr folder;  // ends with '/'
  bool deleteAfter = false;
};

class CCDTrackInfo : public CTrackFormatInfo {
public:
  CCDTrackInfo() = default;
  CStr GetDescription() const override;
  CStr GetBitrateText() const override;
  CStr GetFileFilter() const override;

  bool isSegment = false;    // set only by the CD segment dialog
  int32_t trackIndex = 0;    // 0-based track on the disc
  bool isAudio = false;      // clear for a data track
  uint32_t startSector = 0;  // the sectors [start, end) to read
  uint32_t endSector = 0;
  CStr startText;            // "%u:%02u.%02u" minutes, seconds, frames
  CStr endText;
  uint32_t byteLength = 0;   // 2352 per sector
};

class CWavInfo : public CTrackFormatInfo {
public:
  // deleteAfter: "DAETemp" in mode 1, off in modes 0, 5, 6, "DAE" otherwise.
  CWavInfo();
  CStr GetDescription() const override;
  CStr GetBitrateText() const override;
  CStr GetFileFilter() const override;

  // sampleCount = all sample values after the 44 header bytes: (size * 8 - 352) / bits.
  void ComputeSampleCounts();

  WavHeader header;
  uint64_t sampleCount = 0;
  uint64_t sampleCount75 = 0;  // sampleCount / 75
};

class CMp3Info : public CTrackFormatInfo {
public:
  // Settings all zero; deleteAfter: "DAE" in mode 9 (MP3 input files), else off.
  CMp3Info();
  CStr GetDescription() const override;
  // "CBR, 128 kbps"; VBR: an input file's average ("VBR, 203 kbps"), else the settings' range
  // and quality ("VBR, 128 - 192 kbps. (4)").
  CStr GetBitrateSummary() const;
  // Mono, Joint Stereo, Stereo or Dual Channel in the interface language; empty for another mode.
  CStr GetChannelModeName() const;
  CStr GetBitrateText() const override;
  CStr GetFileFilter() const override;

  Mp3EncoderSettings settings;
};

class COggInfo : public CTrackFormatInfo {
public:
  // The settings' defaults; deleteAfter: "DAE" in mode 4 (OGG input files), else off.
  COggInfo();
  CStr GetDescription() const override;
  CStr GetBitrateText() const override;
  CStr GetFileFilter() const override;

  // size = an estimate of the encoded size of wavBytes of PCM by the bitrate mode, at least
  // 4096 and at most wavBytes; an unknown mode leaves size alone.
  void EstimateOutputSize(uint64_t wavBytes);

  // The quality is stored as k * 0x3FFFFFFF for the quality steps k = 0..4.
  static constexpr uint32_t kQualityStep = 0x3FFFFFFF;
  OggEncoderSettings settings;
  uint64_t pcmTotal = 0;  // decoded samples per channel of an OGG input
};

class CWmaInfo : public CTrackFormatInfo {
public:
  // Texts empty, numbers zero; WMA input files are never deleted.
  CWmaInfo();
  CStr GetDescription() const override;
  CStr GetBitrateText() const override;
  CStr GetFileFilter() const override;

  // size = wavBytes / 9.
  void EstimateFromWavSize(uint64_t wavBytes);

  WmaEncoderSettings settings;
};
