/*
 * Writes a CUE sheet and a BIN file for an invented disc, and computes the bytes that a raw read
 * of it should return. The constructor first lays the tracks end to end in m_layout, then writes
 * both files from that table. Sector generates the contents of one disc sector for the file writer
 * and for ExpectedBytesAt alike, so the image and the expectation agree by construction. Disc and
 * file positions differ by the PREGAP sectors, which count on the disc but are not in the file.
 */
#include "tests/support/CdImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr uint32_t kSector = CdImage::kSectorBytes;
constexpr uint32_t kMix = 0x9E3779B1u;  // odd, so multiplying by it is invertible mod 2^32

// Needs an odd a. Such a number is its own inverse modulo 8, so x starts with 3 correct bits and
// each round doubles them: 3, 6, 12, 24, 48, which covers all 32.
uint32_t InverseOf(uint32_t a) {
  uint32_t x = a;  // Newton's iteration for the inverse modulo 2^32
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}

// 75 sectors make a second and 4500 a minute: 4650 gives 01:02:00.
std::string Msf(uint32_t sectors) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", sectors / 4500, (sectors / 75) % 60, sectors % 75);
  return buf;
}

uint8_t Bcd(unsigned v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

uint32_t CdImage::SampleValue(uint64_t index) {
  // The + 1 keeps index 0 from giving 0, which would look like silence. The steps after it are
  // one-to-one on 32 bits.
  uint32_t x = static_cast<uint32_t>(index + 1);
  x *= kMix;
  x ^= x >> 16;
  return x;
}

uint64_t CdImage::SampleIndexOf(uint32_t value) {
  // Undoes SampleValue backwards. The shift-xor is its own inverse, because it leaves the upper 16
  // bits unchanged.
  uint32_t x = value ^ (value >> 16);
  x *= InverseOf(kMix);
  return static_cast<uint64_t>(x) - 1;
}

CdImageSpec CdImage::AudioTracks(const std::vector<uint32_t>& sectors) {
  CdImageSpec spec;
  for (uint32_t n : sectors) {
    CdImageTrack t;
    t.sectors = n;
    spec.tracks.push_back(t);
  }
  return spec;
}

CdImage::CdImage(const CdImageSpec& spec, const std::string& folder) : m_spec(spec) {
  if (spec.tracks.empty()) throw std::invalid_argument("an image needs a track");
  std::string dir = folder;
  if (dir.empty()) {
    m_dir = std::make_unique<TempDir>();
    dir = m_dir->Str();
  }
  m_cuePath = dir + "/" + spec.name + ".cue";
  m_binPath = dir + "/" + spec.name + ".bin";

  uint32_t lba = 0;
  for (const CdImageTrack& t : spec.tracks) {
    Layout l;
    l.first = lba;
    // A first track with a PREGAP of 150 and 300 sectors gets first 0, start 150 and end 450.
    lba += t.pregapSectors + t.index0Sectors;
    l.start = lba;
    lba += t.sectors;
    l.end = lba;
    m_layout.push_back(l);
  }
  m_leadOut = lba;

  std::string cue;
  if (!spec.performer.empty()) cue += "PERFORMER " + Quoted(spec.performer) + "\r\n";
  if (!spec.title.empty()) cue += "TITLE " + Quoted(spec.title) + "\r\n";
  cue += "FILE " + Quoted(spec.name + ".bin") + " BINARY\r\n";
  std::ofstream bin(m_binPath, std::ios::binary | std::ios::trunc);
  // Counts sectors in the BIN file, so it falls behind the disc address by every PREGAP so far. In
  // the example of 150 and 300 sectors, INDEX 01 is at 00:00:00 in the file but at sector 150 on
  // the disc.
  uint32_t filePos = 0;
  std::vector<uint8_t> chunk;
  for (size_t i = 0; i < spec.tracks.size(); ++i) {
    const CdImageTrack& t = spec.tracks[i];
    char head[64];
    std::snprintf(head, sizeof head, "  TRACK %02zu %s\r\n", i + 1, t.data ? "MODE1/2352" : "AUDIO");
    cue += head;
    if (!t.title.empty()) cue += "    TITLE " + Quoted(t.title) + "\r\n";
    if (!t.performer.empty()) cue += "    PERFORMER " + Quoted(t.performer) + "\r\n";
    if (t.pregapSectors) cue += "    PREGAP " + Msf(t.pregapSectors) + "\r\n";
    if (t.index0Sectors) cue += "    INDEX 00 " + Msf(filePos) + "\r\n";
    cue += "    INDEX 01 " + Msf(filePos + t.index0Sectors) + "\r\n";
    // The file holds the track from its INDEX 00 (the PREGAP silence is not in it).
    const uint32_t from = m_layout[i].first + t.pregapSectors;
    for (uint32_t s = from; s < m_layout[i].end;) {
      const uint32_t n = std::min<uint32_t>(256, m_layout[i].end - s);
      chunk.resize(size_t(n) * kSector);
      for (uint32_t k = 0; k < n; ++k) Sector(s + k, chunk.data() + size_t(k) * kSector);
      bin.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
      s += n;
    }
    filePos += t.index0Sectors + t.sectors;
  }
  if (!bin) throw std::runtime_error("cannot write " + m_binPath);
  WriteFile(m_cuePath, cue);
}

// Tracks count from 1; at() throws std::out_of_range for 0 or a number past the last track.
uint32_t CdImage::TrackStart(int track) const { return m_layout.at(size_t(track - 1)).start; }
uint32_t CdImage::TrackFirst(int track) const { return m_layout.at(size_t(track - 1)).first; }
uint32_t CdImage::TrackEnd(int track) const { return m_layout.at(size_t(track - 1)).end; }

uint8_t CdImage::ByteAt(int64_t position) const {
  const uint32_t v = SampleValue(static_cast<uint64_t>(position) / 4);
  return static_cast<uint8_t>(v >> (8 * (position % 4)));
}

void CdImage::Sector(uint32_t lba, uint8_t* out) const {
  std::memset(out, 0, kSector);
  // Must come before the search below, which has no bound of its own and ends only because the
  // last track's end is the lead-out.
  if (lba >= m_leadOut) return;
  size_t i = 0;
  while (m_layout[i].end <= lba) ++i;
  const CdImageTrack& t = m_spec.tracks[i];
  if (lba < m_layout[i].first + t.pregapSectors || t.silent) return;
  const int64_t base = int64_t(lba) * kSector;
  if (!t.data) {
    // Counted from INDEX 01, so frames in an INDEX 00 pregap come out negative. A sector holds 588
    // frames of 4 bytes.
    const int64_t trackFrame = int64_t(m_layout[i].start) * (kSector / 4);
    for (uint32_t k = 0; k < kSector; k += 4) {
      const uint64_t frame = static_cast<uint64_t>(base + k) / 4;
      const uint32_t v = t.samples ? t.samples(int64_t(frame) - trackFrame) : SampleValue(frame);
      out[k] = uint8_t(v), out[k + 1] = uint8_t(v >> 8), out[k + 2] = uint8_t(v >> 16), out[k + 3] = uint8_t(v >> 24);
    }
    return;
  }
  // MODE1: sync, header (BCD address, mode 1), 2048 bytes of user data; EDC/ECC left zero.
  std::memset(out + 1, 0xFF, 10);
  // Header addresses run 150 sectors, or two seconds, ahead of the LBA: sector 0 is stamped
  // 00:02:00.
  const uint32_t a = lba + 150;
  out[12] = Bcd(a / 4500);
  out[13] = Bcd((a / 75) % 60);
  out[14] = Bcd(a % 75);
  out[15] = 0x01;
  for (uint32_t k = 16; k < 2064; ++k) out[k] = ByteAt(base + k);
}

std::vector<uint8_t> CdImage::ExpectedBytes(uint32_t firstLba, uint32_t endLba) const {
  if (endLba <= firstLba) return {};
  return ExpectedBytesAt(int64_t(firstLba) * kSector, size_t(endLba - firstLba) * kSector);
}

std::vector<uint8_t> CdImage::ExpectedBytesAt(int64_t position, size_t length) const {
  std::vector<uint8_t> out(length, 0);
  uint8_t sector[kSector];
  size_t done = 0;
  while (done < length) {
    const int64_t pos = position + int64_t(done);
    // Bytes before the disc stay zero. With position -10 and length 30, the first pass skips 10
    // bytes and the next copies 20 from sector 0.
    if (pos < 0) {
      done += static_cast<size_t>(std::min<int64_t>(-pos, int64_t(length - done)));
      continue;
    }
    const uint32_t lba = static_cast<uint32_t>(pos / kSector);
    if (lba >= m_leadOut) break;
    const size_t offset = static_cast<size_t>(pos % kSector);
    // A read may start or end inside a sector: at position 2350 only 2 bytes come from sector 0
    // before the next one is generated.
    const size_t n = std::min<size_t>(kSector - offset, length - done);
    Sector(lba, sector);
    std::memcpy(out.data() + done, sector + offset, n);
    done += n;
  }
  return out;
}

}  // namespace testsupport
