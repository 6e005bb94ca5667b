// The CD-Text of the emulated drive's disc as READ TOC format 5 packs.
#include <algorithm>
#include <cstring>

#include "platform/VirtualCdDisc.h"

namespace {

uint16_t CdTextCrc(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint16_t(p[i]) << 8;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
  }
  return uint16_t(~crc);
}

}  // namespace

bool VirtualCdDisc::HasCdText() const {
  if (!m_title.empty() || !m_performer.empty()) return true;
  return std::any_of(m_tracks.begin(), m_tracks.end(),
                     [](const Track& t) { return !t.title.empty() || !t.performer.empty(); });
}

std::vector<uint8_t> VirtualCdDisc::CdTextPacks() const {
  std::vector<uint8_t> packs;
  if (!HasCdText()) return packs;
  unsigned sequence = 0;
  unsigned counts[16] = {};
  auto pack = [&](uint8_t type, uint8_t track, uint8_t position, const uint8_t* text12) {
    uint8_t p[18] = {};
    p[0] = type;
    p[1] = track;
    p[2] = uint8_t(sequence++);
    p[3] = position;  // block 0, single-byte characters
    std::memcpy(p + 4, text12, 12);
    const uint16_t crc = CdTextCrc(p, 16);
    p[16] = uint8_t(crc >> 8);
    p[17] = uint8_t(crc);
    packs.insert(packs.end(), p, p + 18);
    ++counts[type & 0x0F];
  };
  auto textPacks = [&](uint8_t type, const std::string& disc, auto member) {
    bool any = !disc.empty();
    for (const Track& t : m_tracks) any = any || !(t.*member).empty();
    if (!any) return;
    // All strings one after the other, each ended by a zero; each pack names the track and the
    // character position of its first byte.
    std::vector<uint8_t> text, owner, position;
    auto add = [&](const std::string& s, uint8_t trackNo) {
      for (size_t i = 0; i <= s.size(); ++i) {
        text.push_back(i < s.size() ? uint8_t(s[i]) : 0);
        owner.push_back(trackNo);
        position.push_back(uint8_t(std::min<size_t>(i, 15)));
      }
    };
    add(disc, 0);
    for (const Track& t : m_tracks) add(t.*member, uint8_t(t.number));
    for (size_t off = 0; off < text.size(); off += 12) {
      uint8_t chunk[12] = {};
      std::memcpy(chunk, text.data() + off, std::min<size_t>(12, text.size() - off));
      pack(type, owner[off], position[off], chunk);
    }
  };
  textPacks(0x80, m_title, &Track::title);
  textPacks(0x81, m_performer, &Track::performer);

  // Size information: three packs of 0x8F.
  uint8_t info[36] = {};
  info[0] = 0x00;  // ISO 8859-1
  info[1] = uint8_t(m_tracks.front().number);
  info[2] = uint8_t(m_tracks.back().number);
  counts[0x0F] = 3;
  for (int i = 0; i < 16; ++i) info[4 + i] = uint8_t(counts[i]);
  info[20] = uint8_t(sequence + 2);  // last sequence number of block 0
  info[28] = 0x09;                   // English
  for (int i = 0; i < 3; ++i) pack(0x8F, uint8_t(i), 0, info + 12 * i);
  return packs;
}
