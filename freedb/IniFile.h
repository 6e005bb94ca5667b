// CIniFile: a whole INI file held in memory as its non-empty lines, with case-insensitive
// sections and keys and a one-entry section cache. The disc sections of CDPLAYER.INI are
// read and written through it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Held by every writer of a file that CIniFile objects save (and by the connection options,
// which change CDPLAYER.INI's "CDDB" section), so that a save that reloads, changes and writes
// the file never undoes another writer's change.
std::mutex& IniFileWriteMutex();

class CIniFile {
public:
  CIniFile() = default;
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // Replaces the lines by the file's non-empty lines (line ends removed, lines of any length;
  // text that is not UTF-8 read as Latin-1). False when the file cannot be read.
  bool Load(const std::string& path);
  // Writes every line followed by CR LF, through a temporary file and a rename.
  bool Save(const std::string& path) const;
  // Under IniFileWriteMutex: loads the file afresh (a missing file is empty), applies the
  // change and saves. False when loading, the change or the save fails; nothing is written
  // unless the change succeeded.
  bool Update(const std::string& path, const std::function<bool(CIniFile&)>& change);
  void Clear();

  // Index of the first header "[name]" (trimmed, letter case ignored), or -1; cached.
  int FindSection(const std::string& name);
  // The cached index when it still holds that header, else FindSection.
  int FindSectionCached(const std::string& name);
  // FindSectionCached; a missing section is appended at the end. -1 for a name that cannot be
  // a section name (empty, or holding a line break or ']').
  int FindOrAddSection(const std::string& name);
  bool IsSectionLine(int index) const;
  // The name of the section whose header is line index ("" when it is no header).
  std::string SectionNameAt(int index) const;
  // From firstLine up to the next header, the first line "key=..." (letter case ignored);
  // its index and the value after "=", or -1.
  int FindKey(int firstLine, const std::string& key, std::string& value) const;

  // Under the object's lock.
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& defaultValue);
  int GetInt(const std::string& section, const std::string& key, int defaultValue);
  // The line "key=value" replaces the key's line or goes directly after the header. CR and LF
  // in the value become spaces, so a value never adds lines or sections.
  bool SetString(const std::string& section, const std::string& key, const std::string& value);
  bool SetInt(const std::string& section, const std::string& key, int value);

  int GetLineCount() const { return static_cast<int>(m_lines.size()); }
  const std::string& GetLine(int index) const { return m_lines[static_cast<size_t>(index)]; }
  // Removes count lines from first (within the lines).
  void RemoveLines(int first, int count);

private:
  std::vector<std::string> m_lines;
  int m_cachedIndex = -1;
  std::string m_cachedName;
  std::mutex m_lock;
};
