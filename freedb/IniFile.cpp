/*
 * Keeps an INI file as a list of text lines and answers section and key queries by scanning that
 * list. A lookup finds the header line first, then searches the lines below it up to the next
 * header; changes replace, insert or erase lines, so the other lines keep their order. A
 * remembered header index shortens repeated lookups and is checked against its line before it is
 * used. Changes stay in memory until Save, and Update joins load, change and save under the
 * process-wide write mutex.
 */
#include "freedb/IniFile.h"

#include <algorithm>
#include <cstdlib>

#include "freedb/FileUtil.h"
#include "platform/Utf8.h"

namespace {

std::string TrimSpaces(const std::string& s) {
  size_t first = 0, last = s.size();
  while (first < last && s[first] == ' ') ++first;
  while (last > first && s[last - 1] == ' ') --last;
  return s.substr(first, last - first);
}

bool IsHeader(const std::string& line) {
  const std::string t = TrimSpaces(line);
  return t.size() > 2 && t.front() == '[' && t.back() == ']';
}

bool ValidSectionName(const std::string& name) {
  return !name.empty() && name.find_first_of("\r\n]") == std::string::npos;
}

bool ValidKey(const std::string& key) {
  const std::string t = TrimSpaces(key);
  return !t.empty() && key.find_first_of("\r\n=") == std::string::npos && t.front() != '[';
}

std::string HeaderOf(const std::string& name) {
  std::string header(1, '[');
  header += TrimSpaces(name);
  header += ']';
  return header;
}

std::string OneLine(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  return value;
}

}  // namespace

std::mutex& IniFileWriteMutex() {
  static std::mutex mutex;
  return mutex;
}

bool CIniFile::Load(const std::string& path) {
  m_lines.clear();
  m_cachedIndex = -1;
  m_cachedName.clear();
  std::string bytes;
  if (freedbfile::ReadWhole(path, bytes) != freedbfile::ReadResult::Ok) return false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    size_t stop = end;
    while (stop > pos && bytes[stop - 1] == '\r') --stop;
    // An empty line is dropped here, so a later Save does not bring it back: "a=1", a blank line
    // and "b=2" load as two lines.
    if (stop > pos) m_lines.push_back(Utf8::FromExternal(std::string_view(bytes).substr(pos, stop - pos)));
    pos = end + 1;
  }
  return true;
}

bool CIniFile::Save(const std::string& path) const {
  std::string bytes;
  for (const std::string& line : m_lines) {
    bytes += line;
    bytes += freedbfile::kLineEnd;
  }
  return freedbfile::WriteAtomic(path, bytes);
}

bool CIniFile::Update(const std::string& path, const std::function<bool(CIniFile&)>& change) {
  std::lock_guard writers(IniFileWriteMutex());
  std::string probe;
  if (!Load(path)) {
    // Load reports only success or failure, so the file is read again to tell two cases apart: a
    // missing file goes on with the empty list that Load left, while another failure stops before
    // anything can be overwritten.
    if (freedbfile::ReadWhole(path, probe) != freedbfile::ReadResult::Missing) return false;
  }
  // The object's own lock is not held here, so the change may call SetString, which takes that
  // non-recursive mutex.
  if (!change(*this)) return false;
  return Save(path);
}

void CIniFile::Clear() {
  m_lines.clear();
  m_cachedIndex = -1;
  m_cachedName.clear();
}

int CIniFile::FindSection(const std::string& name) {
  const std::string header = HeaderOf(name);
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (Utf8::EqualsNoCase(TrimSpaces(m_lines[i]), header)) {
      m_cachedIndex = static_cast<int>(i);
      m_cachedName = header;
      return m_cachedIndex;
    }
  }
  return -1;
}

int CIniFile::FindSectionCached(const std::string& name) {
  // Inserted lines can move a header, so the remembered index counts only while it is in range,
  // was stored for this name and its line still reads as that header.
  if (m_cachedIndex >= 0 && m_cachedIndex < GetLineCount() &&
      Utf8::EqualsNoCase(m_cachedName, HeaderOf(name)) &&
      Utf8::EqualsNoCase(TrimSpaces(m_lines[static_cast<size_t>(m_cachedIndex)]), m_cachedName))
    return m_cachedIndex;
  return FindSection(name);
}

int CIniFile::FindOrAddSection(const std::string& name) {
  if (!ValidSectionName(TrimSpaces(name))) return -1;
  const int found = FindSectionCached(name);
  if (found >= 0) return found;
  m_lines.push_back(HeaderOf(name));
  m_cachedIndex = GetLineCount() - 1;
  m_cachedName = m_lines.back();
  return m_cachedIndex;
}

bool CIniFile::IsSectionLine(int index) const {
  return index >= 0 && index < GetLineCount() && IsHeader(m_lines[static_cast<size_t>(index)]);
}

std::string CIniFile::SectionNameAt(int index) const {
  if (!IsSectionLine(index)) return {};
  const std::string t = TrimSpaces(m_lines[static_cast<size_t>(index)]);
  return t.substr(1, t.size() - 2);
}

int CIniFile::FindKey(int firstLine, const std::string& key, std::string& value) const {
  if (firstLine < 0) return -1;
  for (int i = firstLine; i < GetLineCount() && !IsSectionLine(i); ++i) {
    const std::string& line = m_lines[static_cast<size_t>(i)];
    // The "=" must stand directly behind the key: for the key "mode" the line "Mode=3" gives "3",
    // while "mode =3" does not match.
    if (line.size() >= key.size() + 1 && line[key.size()] == '=' &&
        Utf8::EqualsNoCase(std::string_view(line).substr(0, key.size()), key)) {
      value = line.substr(key.size() + 1);
      return i;
    }
  }
  return -1;
}

std::string CIniFile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) {
  std::lock_guard lock(m_lock);
  const int header = FindSectionCached(section);
  std::string value;
  if (header < 0 || FindKey(header + 1, key, value) < 0) return defaultValue;
  return value;
}

int CIniFile::GetInt(const std::string& section, const std::string& key, int defaultValue) {
  std::lock_guard lock(m_lock);
  const int header = FindSectionCached(section);
  std::string value;
  if (header < 0 || FindKey(header + 1, key, value) < 0) return defaultValue;
  // The default covers only a missing section or key; a value without a leading number gives 0,
  // and "12abc" gives 12.
  return std::atoi(value.c_str());
}

bool CIniFile::SetString(const std::string& section, const std::string& key,
                         const std::string& value) {
  // Checked before the section is looked up, so a refused key never leaves a newly added empty
  // section behind.
  if (!ValidKey(key)) return false;
  std::lock_guard lock(m_lock);
  const int header = FindOrAddSection(section);
  if (header < 0) return false;
  std::string old;
  const std::string line = key + "=" + OneLine(value);
  const int at = FindKey(header + 1, key, old);
  if (at >= 0)
    m_lines[static_cast<size_t>(at)] = line;
  else
    m_lines.insert(m_lines.begin() + header + 1, line);
  return true;
}

// Takes no lock itself: SetString locks the same non-recursive mutex, and a second lock would
// hang.
bool CIniFile::SetInt(const std::string& section, const std::string& key, int value) {
  return SetString(section, key, std::to_string(value));
}

void CIniFile::RemoveLines(int first, int count) {
  if (first < 0 || count <= 0 || first >= GetLineCount()) return;
  const int last = std::min(GetLineCount(), first + count);
  m_lines.erase(m_lines.begin() + first, m_lines.begin() + last);
  m_cachedIndex = -1;
  m_cachedName.clear();
}
