// The album source over CDPLAYER.INI: one section per disc, named by the disc id, holding the
// album's artist, title, year and track titles. The file lives in the configuration folder.
#pragma once

#include <cstdint>
#include <string>

#include "freedb/AlbumSource.h"
#include "freedb/IniFile.h"

// The configuration folder's CDPLAYER.INI.
std::string GetCdPlayerIniPath();

class CCdPlayerIni : public CAlbumSource {
public:
  CCdPlayerIni();
  explicit CCdPlayerIni(std::string path);
  ~CCdPlayerIni() override;

  // The base Open, then the file is loaded; false when it cannot be read (a missing file
  // leaves the object usable: a write creates it).
  bool Open(bool wait) override;
  // Adds the album read from its disc section (its tracks exactly the section's, their start
  // frames and the disc length taken from the album given); false when the disc is not there.
  bool Query(CAlbumInfo& album, CAlbumList& results) override;
  bool ReadAlbum(CAlbumInfo& album) override;
  // Writes the album's section into the file as it is on disk now, and saves it.
  bool WriteAlbum(CAlbumInfo& album) override;
  // Removes the album's section from the file as it is on disk now, and saves it.
  bool DeleteAlbum(CAlbumInfo& album) override;
  // Every disc section that has a title, read from the loaded copy.
  bool EnumerateAlbums(CAlbumList& sink) override;
  // Disc sections with a title; -1 when a stop was requested while counting.
  int CountAlbums();
  // Length of the file in bytes; 0 when it cannot be read.
  uint64_t GetFileSize() const;
  static constexpr uint32_t GetMaxFileSize() { return 0xFFFF; }
  const std::string& GetPath() const { return m_path; }
  CIniFile& GetIniFile() { return m_ini; }

private:
  // Reads the section whose header is line header into the album.
  bool ReadSection(int header, CAlbumInfo& album);

  CIniFile m_ini;
  std::string m_path;
};
