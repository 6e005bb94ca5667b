// Generated CUE/BIN disc images with known contents. Every 4-byte stereo sample of an audio
// track is a function of its own absolute position on the disc, so any gap, duplicate, shift or
// swap in what is read back shows exactly; ExpectedBytes gives what a drive must deliver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

struct CdImageTrack {
  uint32_t sectors = 0;        // from INDEX 01 up to the next track (or the lead-out)
  uint32_t pregapSectors = 0;  // PREGAP: silence made by the drive, not held in the file
  uint32_t index0Sectors = 0;  // INDEX 00 pregap held in the file (with the track's contents)
  bool data = false;           // a MODE1/2352 data track
  bool silent = false;         // digital silence (all zero bytes) instead of the pattern
  // Audio of its own instead of the pattern: the 4-byte stereo sample (left in the low half) of
  // each frame, counted from the track's INDEX 01 (negative in an INDEX 00 pregap).
  std::function<uint32_t(int64_t frame)> samples = {};
  std::string title = {};  // CD-Text
  std::string performer = {};
};

struct CdImageSpec {
  std::vector<CdImageTrack> tracks;
  std::string title;      // CD-Text of the disc
  std::string performer;
  std::string name = "disc";  // the files are <name>.cue and <name>.bin
};

class CdImage {
public:
  static constexpr uint32_t kSectorBytes = 2352;

  // Audio tracks of the given lengths in sectors, nothing else.
  static CdImageSpec AudioTracks(const std::vector<uint32_t>& sectors);

  // Writes the image into a temporary folder of its own (removed with the object), or into
  // `folder` when given.
  explicit CdImage(const CdImageSpec& spec, const std::string& folder = {});

  const std::string& CuePath() const { return m_cuePath; }
  const std::string& BinPath() const { return m_binPath; }
  const CdImageSpec& Spec() const { return m_spec; }

  int TrackCount() const { return static_cast<int>(m_spec.tracks.size()); }
  uint32_t TrackStart(int track) const;  // INDEX 01 of track 1..n
  uint32_t TrackFirst(int track) const;  // the track's first sector, its pregaps included
  uint32_t TrackEnd(int track) const;    // the next track's first sector, or the lead-out
  uint32_t LeadOut() const { return m_leadOut; }

  // What a raw read of [firstLba, endLba) delivers (2352 bytes per sector): the pattern for
  // audio, zeros for silence and PREGAP, whole MODE1 sectors for a data track.
  std::vector<uint8_t> ExpectedBytes(uint32_t firstLba, uint32_t endLba) const;
  // The same from any byte position (negative or past the lead-out reads as zero), for reads
  // shifted by a number of bytes.
  std::vector<uint8_t> ExpectedBytesAt(int64_t position, size_t length) const;

  // The value of the stereo sample at disc byte position 4 * index (little-endian 32 bits);
  // never 0, distinct for every index on a disc, and SampleIndexOf inverts it. Tracks without
  // audio of their own hold it.
  static uint32_t SampleValue(uint64_t index);
  static uint64_t SampleIndexOf(uint32_t value);

private:
  struct Layout {
    uint32_t first, start, end;  // first sector, INDEX 01, end
  };
  uint8_t ByteAt(int64_t position) const;
  void Sector(uint32_t lba, uint8_t* out) const;

  CdImageSpec m_spec;
  std::unique_ptr<TempDir> m_dir;
  std::string m_cuePath;
  std::string m_binPath;
  std::vector<Layout> m_layout;
  uint32_t m_leadOut = 0;
};

}  // namespace testsupport
