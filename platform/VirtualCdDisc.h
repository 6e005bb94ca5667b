// The disc of the emulated CD drive: a CUE sheet and its files (VirtualCdCue.cpp), and the
// CD-Text packs made from its texts (VirtualCdText.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The disc of a CUE sheet: FILE "x.bin" BINARY (raw 2352-byte sectors), TRACK nn AUDIO or
// MODE1/2352, INDEX 00/01 mm:ss:ff, PREGAP/POSTGAP (silence not held in the file), FLAGS, and
// TITLE/PERFORMER for the disc and each track (the CD-Text).
class VirtualCdDisc {
public:
  static constexpr uint32_t kSectorBytes = 2352;

  struct Track {
    int number = 0;
    bool audio = true;
    uint8_t control = 0;    // TOC control nibble: 0x04 data, 0x01 pre-emphasis, 0x02 copy, 0x08 4ch
    uint32_t firstLba = 0;  // first sector of the track, its pregap included
    uint32_t startLba = 0;  // INDEX 01
    std::string title;
    std::string performer;
  };

  // nullptr with a reason in *error when the sheet or a file cannot be read or is not valid.
  static std::unique_ptr<VirtualCdDisc> Load(const std::string& cuePath, std::string* error = nullptr);
  ~VirtualCdDisc();
  VirtualCdDisc(const VirtualCdDisc&) = delete;
  VirtualCdDisc& operator=(const VirtualCdDisc&) = delete;

  const std::vector<Track>& Tracks() const { return m_tracks; }
  uint32_t LeadOutLba() const { return m_leadOut; }
  const std::string& Title() const { return m_title; }
  const std::string& Performer() const { return m_performer; }
  bool HasCdText() const;

  // The track a sector belongs to (sectors before the first track's pregap count as track 1).
  const Track& TrackOfSector(uint32_t lba) const;

  // Raw disc bytes from byte position `position` (sector = position / 2352); zeros outside the
  // disc and in generated silence. False when a file read failed.
  bool ReadBytes(int64_t position, uint8_t* out, size_t length) const;

  // The CD-Text as READ TOC format 5 packs (18 bytes each: type, track, sequence, block/char
  // position, 12 text bytes, CRC): titles (0x80), performers (0x81) and the size information
  // (0x8F). Empty when the sheet has no texts.
  std::vector<uint8_t> CdTextPacks() const;

private:
  VirtualCdDisc() = default;
  struct Extent {
    uint32_t lba = 0;
    uint32_t count = 0;
    int file = -1;  // index in m_files; -1 = silence
    uint64_t fileOffset = 0;
  };
  struct File {
    int fd = -1;
    uint64_t size = 0;
  };
  std::vector<Track> m_tracks;
  std::vector<Extent> m_extents;
  std::vector<File> m_files;
  uint32_t m_leadOut = 0;
  std::string m_title;
  std::string m_performer;
};
