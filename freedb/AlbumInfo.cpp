/*
 * Keeps an album's texts and tracks and derives lengths and the disc id from them. A track stores
 * its start only; its end comes through the owner from the next track or the disc length, so a
 * track must point at the album that holds it. Artist, title, category, year and extra info read
 * as empty until one of the first three has been set. Start frames and disc length must be in
 * place before GetDiscId is first asked, because a computed id is kept.
 */
#include "freedb/AlbumInfo.h"

#include <cstdio>
#include <cstdlib>

namespace {

const std::string kEmptyText;

std::string LengthText(uint32_t seconds) {
  char text[40];
  // Hours appear only from 3600 seconds on: 3599 gives "59:59", 3725 gives "01:02:05".
  if (seconds / 3600 != 0)
    std::snprintf(text, sizeof text, "%.02u:%.02u:%.02u", seconds / 3600, (seconds / 60) % 60,
                  seconds % 60);
  else
    std::snprintf(text, sizeof text, "%.02u:%.02u", seconds / 60, seconds % 60);
  return text;
}

// Sets a text field by the rules of the track setters: append adds, else a different non-empty
// text marks a conflict before it is replaced.
void SetWithConflict(std::string& field, const char* text, bool append, int32_t& conflict) {
  if (append) {
    field += text;
    return;
  }
  // Setting the same text again is no conflict, and nothing here resets a mark once made.
  if (!field.empty() && field != text) conflict = 1;
  field = text;
}

CAlbumInfo MakeWrongAlbum() {
  CAlbumInfo album;
  // Going through SetTitle also marks the album valid; without that GetTitle would return empty
  // text.
  album.SetTitle("WRONG ALBUM");
  return album;
}

}  // namespace

const CAlbumInfo theWrongAlbum = MakeWrongAlbum();

bool IsValidDiscId(const std::string& discId) {
  if (discId.empty() || discId.size() > 8) return false;
  for (char c : discId) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool DiscIdValue(const std::string& discId, uint32_t& value) {
  if (!IsValidDiscId(discId)) return false;
  value = static_cast<uint32_t>(std::strtoul(discId.c_str(), nullptr, 16));
  return true;
}

namespace {

std::string FormatDiscId(const std::string& discId, bool eightDigits) {
  uint32_t value = 0;
  // "0A0B" becomes "00000a0b" with eight digits and "a0b" without; a text that is no valid id
  // comes back unchanged.
  if (!DiscIdValue(discId, value)) return discId;
  char text[16];
  std::snprintf(text, sizeof text, eightDigits ? "%08x" : "%x", value);
  return text;
}

}  // namespace

std::string FullDiscId(const std::string& discId) { return FormatDiscId(discId, true); }

std::string ShortDiscId(const std::string& discId) { return FormatDiscId(discId, false); }

// ---- CAlbumTrack --------------------------------------------------------------------------------

CAlbumTrack::CAlbumTrack(CAlbumInfo* owner, int index) : m_owner(owner), m_index(index) {}

CAlbumTrack::~CAlbumTrack() = default;

void CAlbumTrack::SetTitle(const char* text, bool append) {
  if (text == nullptr) {
    m_title.clear();
    return;
  }
  SetWithConflict(m_title, text, append, m_conflict);
}

// Any text, even an empty one, makes the owning album a compilation. Null clears the artist but
// does not take that back.
void CAlbumTrack::SetArtist(const char* text) {
  if (text == nullptr) {
    m_artist.clear();
    return;
  }
  if (!m_artist.empty() && m_artist != text) m_conflict = 1;
  if (m_owner != nullptr) m_owner->SetCompilation(true);
  m_artist = text;
}

void CAlbumTrack::SetExtraInfo(const char* text, bool append) {
  if (text == nullptr) return;
  SetWithConflict(m_extraInfo, text, append, m_conflict);
}

uint32_t CAlbumTrack::GetEndFrame() const {
  if (m_owner == nullptr || m_index == -1) return 0;
  if (m_index + 1 < m_owner->GetTrackCount())
    return static_cast<uint32_t>(m_owner->TrackAt(m_index + 1).GetStartFrame());
  // The last track ends with the disc, whose length is kept in whole seconds, so its end falls on
  // a full second.
  return static_cast<uint32_t>(m_owner->GetDiscLength()) * kFramesPerSecond;
}

uint32_t CAlbumTrack::GetLengthFrames() const {
  // A start of -1 gives length 0. Otherwise the end must not lie before the start, because the
  // unsigned difference would wrap.
  if (m_startFrame == -1) return 0;
  return GetEndFrame() - static_cast<uint32_t>(m_startFrame);
}

const std::string& CAlbumTrack::GetLengthText() const {
  m_lengthText = LengthText(GetLengthSeconds());
  return m_lengthText;
}

// ---- CAlbumInfo ---------------------------------------------------------------------------------

CAlbumInfo::CAlbumInfo() = default;

CAlbumInfo::CAlbumInfo(const CAlbumInfo& other) { Assign(other); }

CAlbumInfo& CAlbumInfo::operator=(const CAlbumInfo& other) {
  Assign(other);
  return *this;
}

CAlbumInfo::~CAlbumInfo() = default;

bool CAlbumInfo::SetArtist(const char* text) {
  if (text == nullptr) return false;
  m_artist = text;
  m_valid = 1;
  return true;
}

bool CAlbumInfo::SetTitle(const char* text) {
  if (text == nullptr) return false;
  m_title = text;
  m_valid = 1;
  return true;
}

bool CAlbumInfo::SetCategory(const char* text) {
  if (text == nullptr) return false;
  m_category = text;
  m_valid = 1;
  return true;
}

// Year, extra info and disc id do not set m_valid, so a year set alone stays hidden from GetYear.
bool CAlbumInfo::SetYear(const char* text) {
  if (text == nullptr) return false;
  m_year = text;
  return true;
}

bool CAlbumInfo::SetExtraInfo(const char* text) {
  if (text == nullptr) return false;
  m_extraInfo = text;
  return true;
}

bool CAlbumInfo::SetDiscId(const char* text) {
  if (text == nullptr) return false;
  m_discId = text;
  return true;
}

const std::string& CAlbumInfo::GetArtist() const { return m_valid ? m_artist : kEmptyText; }
const std::string& CAlbumInfo::GetTitle() const { return m_valid ? m_title : kEmptyText; }
const std::string& CAlbumInfo::GetCategory() const { return m_valid ? m_category : kEmptyText; }
const std::string& CAlbumInfo::GetExtraInfo() const { return m_valid ? m_extraInfo : kEmptyText; }

const std::string& CAlbumInfo::GetYear() const {
  return m_valid && !m_tracks.empty() ? m_year : kEmptyText;
}

const std::string& CAlbumInfo::GetDiscId() const {
  // An id once stored, set or computed, is not computed again when tracks change; Clear or an
  // empty SetDiscId makes room for a new one.
  if (m_discId.empty() && !m_tracks.empty()) ComputeDiscId();
  return m_discId;
}

// At 75 frames per second, tracks starting at frames 150 and 15000 on a disc of 300 seconds start
// at 2 and 200 seconds. The digits sum to 2 + 2 + 0 + 0 = 4, the playing time to 198 + 100 = 298
// (0x12a), and with two tracks the id is 04012a02.
uint32_t CAlbumInfo::ComputeDiscIdValue() const {
  uint32_t checksum = 0;
  uint32_t total = 0;
  for (const CAlbumTrack& track : m_tracks) {
    const uint32_t start = static_cast<uint32_t>(track.GetStartFrame()) / kFramesPerSecond;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(start));
    for (const char* p = digits; *p; ++p) checksum += static_cast<uint32_t>(*p - '0');
    total += track.GetEndFrame() / kFramesPerSecond - start;
  }
  // The total is not masked to 16 bits: the published rule lets high bits reach the checksum.
  return ((checksum % 255) << 24) | (total << 8) | static_cast<uint32_t>(m_tracks.size());
}

void CAlbumInfo::ComputeDiscId() const {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", ComputeDiscIdValue());
  m_discId = text;
}

CAlbumTrack& CAlbumInfo::GetTrack(int i) {
  if (i < 0) i = 0;
  // Asking for track 4 of an empty album creates tracks 0 to 4. Each index equals its position,
  // which GetEndFrame needs to find the next track.
  while (static_cast<int>(m_tracks.size()) <= i)
    m_tracks.emplace_back(this, static_cast<int>(m_tracks.size()));
  return m_tracks[static_cast<size_t>(i)];
}

const CAlbumTrack& CAlbumInfo::TrackAt(int i) const {
  // An index out of range yields this track without an owner, whose end frame is 0, and adds
  // nothing to the list.
  static const CAlbumTrack kNoTrack(nullptr, -1);
  if (i < 0 || i >= static_cast<int>(m_tracks.size())) return kNoTrack;
  return m_tracks[static_cast<size_t>(i)];
}

std::string CAlbumInfo::GetLengthText() const {
  m_lengthText = LengthText(static_cast<uint32_t>(m_discLength));
  return m_lengthText;
}

void CAlbumInfo::Assign(const CAlbumInfo& other) {
  if (&other == this) return;
  m_valid = other.m_valid;
  m_edited = other.m_edited;
  m_second = other.m_second;
  m_compilation = other.m_compilation;
  m_origin = other.m_origin;
  m_tracks = other.m_tracks;
  // The copied tracks still name the other album as owner; left so, their ends would be read from
  // its tracks and disc length.
  for (CAlbumTrack& track : m_tracks) track.m_owner = this;
  m_discLength = other.m_discLength;
  m_discId = other.m_discId;
  m_artist = other.m_artist;
  m_title = other.m_title;
  m_category = other.m_category;
  m_year = other.m_year;
  m_extraInfo = other.m_extraInfo;
  m_seventh = other.m_seventh;
}

void CAlbumInfo::Clear() {
  // With m_valid back at 0 the old texts could not be read even before they are cleared; emptying
  // the disc id lets it be computed afresh for new tracks.
  m_valid = m_edited = m_second = m_compilation = 0;
  m_origin = kOriginUnknown;
  m_discLength = 0;
  m_delimiter.clear();
  m_discId.clear();
  m_artist.clear();
  m_title.clear();
  m_category.clear();
  m_year.clear();
  m_extraInfo.clear();
  m_seventh.clear();
  m_tracks.clear();
}
