// The local album database: a folder holding one sub-folder per freedb category with entries
// in xmcd form. Standard mode keeps one file per disc, named by the disc id; Windows mode keeps
// files named "XXtoYY" (two hexadecimal first bytes of disc ids) that hold several entries,
// each after a line "#FILENAME=<disc id>".
//
// Paths are built only from a known category name and a disc id of hexadecimal digits, so
// that entries from servers or files never reach outside the database folder. Writes replace
// a file only once its new content is complete, and writers of the database take one lock,
// so that two source objects over the same folder never lose or mix each other's entries.
#pragma once

#include <cstddef>
#include <string>

#include "freedb/AlbumSource.h"

class CLocalDatabase : public CAlbumSource {
public:
  // Reads "LocalDBPath" and "LocalDBMode" of section "FreeDB".
  CLocalDatabase();
  ~CLocalDatabase() override;

  // Adds the entry of the album's disc id, as stored, from every category folder that has it
  // (the album's own texts are not merged in); true when the list is not empty afterwards.
  bool Query(CAlbumInfo& album, CAlbumList& results) override;
  // The entry of the album's category and disc id.
  bool ReadAlbum(CAlbumInfo& album) override;
  // Stores the album under its category and disc id, replacing its earlier entry.
  bool WriteAlbum(CAlbumInfo& album) override;
  bool DeleteAlbum(CAlbumInfo& album) override;
  // The working folder followed by "database/": where the database is unless set otherwise.
  static std::string GetDefaultFolder();
  void LoadSettings() override;
  // Marks the album's origin as the local database; in Windows mode first skips to the
  // album's entry.
  bool ParseXmcd(CAlbumInfo& album) override;
  // The next line of the open file without its line end.
  bool ReadLine(std::string& out) override;
  // Hands every entry of the known category folders to the sink; true when the sink holds an
  // album afterwards (or a stop ended the walk).
  bool EnumerateAlbums(CAlbumList& sink) override;
  // Adds the counts and sizes to the record (passed zeroed): [0] albums, [1]-[11] albums per
  // category, [12] bytes of the entry files, [13] bytes they take on disk.
  virtual bool GetStatistics(AlbumStatistics& record);

  // Windows mode: the name of the file of the album's category folder that covers its disc id;
  // empty when there is none.
  std::string FindFileForDiscId(const CAlbumInfo& album);

  // The database folder, ending with '/'.
  const std::string& GetFolder() const { return m_folder; }
  bool IsWindowsMode() const { return m_mode != 0; }

  // The first byte of a disc id as the Windows-mode file names cover it: the top byte of its
  // value; -1 when it is no disc id.
  static int FirstByte(const std::string& discId);
  // Standard mode: the name of the disc's entry file in the category folder, eight digits or,
  // for files written so, without leading zeros; empty when there is none.
  static std::string EntryFileName(const std::string& categoryFolder, const std::string& discId);
  // The first byte older versions filed an id under: written by the first two characters of
  // the id without leading zeros; -1 when it is no disc id.
  static int LegacyFirstByte(const std::string& discId);
  // Whether a file name is "XXtoYY"; the two numbers when it is.
  static bool ParseRangeName(const std::string& name, int& first, int& last);

private:
  struct TextFile {
    bool open = false;
    std::string data;
    size_t pos = 0;
    size_t lastLineStart = 0;  // where the line ReadLine gave last began
  };

  // The folder of a known category (an existing one whose name differs only in letter case,
  // else one named by the category), ending with '/'; empty for an unknown category.
  std::string CategoryFolder(const std::string& category) const;
  bool OpenText(const std::string& path);
  void CloseText();
  // The file of the category folder whose range covers the first byte; empty when none does.
  std::string FindFileIn(const std::string& categoryFolder, int byte) const;
  // Windows mode: the file older versions filed the album's id in, where that differs from
  // FindFileForDiscId's; empty otherwise or when there is none.
  std::string LegacyFile(const CAlbumInfo& album) const;
  // Removes every entry of the disc from the file: 1 removed, 0 none there, -1 failure.
  static int DropEntries(const std::string& path, const std::string& discId);

  TextFile m_file;
  std::string m_cachedDiscId;
  std::string m_cachedCategory;
  std::string m_cachedFile;
  std::string m_folder;
  int m_mode = 1;
};
