#include "freedb/CdPlayerIni.h"

#include <sys/stat.h>

#include <cstdlib>

#include "freedb/AlbumList.h"
#include "platform/ConfigFolder.h"
#include "platform/Utf8.h"

namespace {

constexpr const char kNoTitle[] = "***";
constexpr const char kNotAvailable[] = "N/A";

std::string TrackKey(int i) { return std::to_string(static_cast<unsigned>(i)); }

// Album sections are named by disc ids; "CDDB" (hexadecimal digits too) holds the options.
bool IsAlbumSection(const std::string& name) {
  return IsValidDiscId(name) && !Utf8::EqualsNoCase(name, "CDDB");
}

// The section of a disc: named without leading zeros, as CD players wrote it, unless that
// would be the options section.
std::string SectionName(const std::string& discId) {
  const std::string name = ShortDiscId(discId);
  return Utf8::EqualsNoCase(name, "CDDB") ? FullDiscId(discId) : name;
}

// A section holds an album when its "title" is there (read with the default "***").
bool HasTitle(const CIniFile& ini, int header) {
  std::string value;
  return ini.FindKey(header + 1, "title", value) >= 0 && value != kNoTitle;
}

}  // namespace

std::string GetCdPlayerIniPath() {
  std::string folder = GetConfigFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "CDPLAYER.INI";
}

CCdPlayerIni::CCdPlayerIni() : m_path(GetCdPlayerIniPath()) {}

CCdPlayerIni::CCdPlayerIni(std::string path) : m_path(std::move(path)) {}

CCdPlayerIni::~CCdPlayerIni() { m_ini.Clear(); }

bool CCdPlayerIni::Open(bool wait) {
  CAlbumSource::Open(wait);
  return m_ini.Load(m_path);
}

bool CCdPlayerIni::Query(CAlbumInfo& album, CAlbumList& results) {
  // A record of its own: the section decides the tracks, only the disc's timing is taken over.
  CAlbumInfo copy;
  copy.SetDiscId(album.GetDiscId());
  copy.SetDiscLength(album.GetDiscLength());
  if (!ReadAlbum(copy)) return false;
  for (int i = 0; i < copy.GetTrackCount() && i < album.GetTrackCount(); ++i)
    copy.GetTrack(i).SetStartFrame(album.TrackAt(i).GetStartFrame());
  results.AddAlbum(copy);
  return true;
}

bool CCdPlayerIni::ReadSection(int header, CAlbumInfo& album) {
  std::string value;
  const auto get = [&](const std::string& key, const char* defaultValue) {
    return m_ini.FindKey(header + 1, key, value) >= 0 ? value : std::string(defaultValue);
  };
  int count = m_ini.FindKey(header + 1, "numTracks", value) >= 0 ? std::atoi(value.c_str()) : -1;
  if (count < 1) return false;
  // A damaged count must not make thousands of tracks; a disc holds at most 99.
  if (count > kXmcdMaxTracks) count = kXmcdMaxTracks;

  album.SetYear(get("year", ""));
  album.SetTitle(get("title", kNotAvailable));
  album.SetArtist(get("artist", kNotAvailable));
  album.SetCategory("-----");
  album.SetOrigin(kOriginCdPlayerIni);
  bool allTitled = true;
  for (int i = 0; i < count; ++i) {
    if (IsStopped()) return true;
    const bool titled = m_ini.FindKey(header + 1, TrackKey(i), value) >= 0;
    allTitled = allTitled && titled;
    album.GetTrack(i).SetTitle(titled ? value : std::string(kNotAvailable));
  }
  // A missing title reads as "N/A", which is no artist and title around a "/": an album with
  // missing titles is not split.
  if (!allTitled) return true;
  static const char* const kDelimiters[] = {" / ", "/", "-", "=", "_"};
  for (const char* delimiter : kDelimiters)
    if (SplitCompilation(album, delimiter)) break;
  return true;
}

bool CCdPlayerIni::ReadAlbum(CAlbumInfo& album) {
  const std::string discId = album.GetDiscId();
  if (!IsAlbumSection(discId)) return false;
  // Sections are named without leading zeros; files written elsewhere may have all eight.
  int header = m_ini.FindSectionCached(SectionName(discId));
  if (header < 0) header = m_ini.FindSectionCached(FullDiscId(discId));
  if (header < 0) return false;
  return ReadSection(header, album);
}

bool CCdPlayerIni::WriteAlbum(CAlbumInfo& album) {
  if (!album.IsValid() || album.GetTrackCount() == 0) return false;
  if (!IsAlbumSection(album.GetDiscId())) return false;
  const std::string discId = SectionName(album.GetDiscId());
  return m_ini.Update(m_path, [&](CIniFile& ini) {
    bool ok = ini.SetString(discId, "artist", album.GetArtist());
    ok = ini.SetString(discId, "title", album.GetTitle()) && ok;
    ok = ini.SetString(discId, "year", album.GetYear()) && ok;
    ok = ini.SetInt(discId, "numTracks", album.GetTrackCount()) && ok;
    ok = ini.SetInt(discId, "numplay", album.GetTrackCount()) && ok;
    ok = ini.SetInt(discId, "entryType", 1) && ok;
    ok = ini.SetInt(discId, "category", 254) && ok;
    for (int i = 0; i < album.GetTrackCount(); ++i) {
      const CAlbumTrack& track = album.TrackAt(i);
      const std::string text = album.IsCompilation()
                                   ? track.GetArtist() + " / " + track.GetTitle()
                                   : track.GetTitle();
      ok = ini.SetString(discId, TrackKey(i), text) && ok;
    }
    return ok;
  });
}

bool CCdPlayerIni::DeleteAlbum(CAlbumInfo& album) {
  const std::string discId = album.GetDiscId();
  if (!IsAlbumSection(discId)) return false;
  return m_ini.Update(m_path, [&](CIniFile& ini) {
    if (ini.GetLineCount() == 0) return false;
    for (int i = 0; i < ini.GetLineCount(); ++i) {
      if (IsStopped()) return false;
      if (!ini.IsSectionLine(i) || !IsAlbumSection(ini.SectionNameAt(i)) ||
          FullDiscId(ini.SectionNameAt(i)) != FullDiscId(discId))
        continue;
      int end = i + 1;
      while (end < ini.GetLineCount() && !ini.IsSectionLine(end)) ++end;
      ini.RemoveLines(i, end - i);
      return true;
    }
    return false;
  });
}

bool CCdPlayerIni::EnumerateAlbums(CAlbumList& sink) {
  for (int i = 0; i < m_ini.GetLineCount(); ++i) {
    if (IsStopped()) break;
    if (!m_ini.IsSectionLine(i)) continue;
    const std::string name = m_ini.SectionNameAt(i);
    // Only disc sections are albums ("CDDB" and the like are not).
    if (!IsAlbumSection(name) || !HasTitle(m_ini, i)) continue;
    CAlbumInfo album;
    album.SetDiscId(FullDiscId(name));
    ReadSection(i, album);
    sink.AddAlbum(album);
  }
  return true;
}

int CCdPlayerIni::CountAlbums() {
  int count = 0;
  for (int i = 0; i < m_ini.GetLineCount(); ++i) {
    if (IsStopped()) return -1;
    if (m_ini.IsSectionLine(i) && IsAlbumSection(m_ini.SectionNameAt(i)) && HasTitle(m_ini, i))
      ++count;
  }
  return count;
}

uint64_t CCdPlayerIni::GetFileSize() const {
  struct stat st {};
  if (::stat(m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}
