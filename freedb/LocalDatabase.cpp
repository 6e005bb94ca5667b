/*
 * Stores xmcd album entries in one folder per category and reads, queries, writes, deletes, lists
 * and counts them. IsWindowsMode chooses between two layouts: one file per disc id, or files named
 * like "00to1f" that hold many entries, each behind a "#FILENAME=" line. Reading loads a whole
 * file into m_file and walks it through m_file.pos, so one object reads one file at a time.
 * Writing in the second layout rebuilds the file's text in memory and replaces the file under a
 * process-wide lock. The last range file found is remembered with its disc id and category.
 */
#include "freedb/LocalDatabase.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "freedb/AlbumList.h"
#include "freedb/FileUtil.h"
#include "freedb/FreedbServices.h"
#include "platform/Profile.h"
#include "platform/Utf8.h"

namespace {

constexpr const char kMarker[] = "#FILENAME=";
// sizeof also counts the terminating NUL, which is no part of the marker: 11 - 1 = 10.
constexpr size_t kMarkerLength = sizeof kMarker - 1;

// One lock for every writer of a local database in the process.
std::mutex& WriteMutex() {
  static std::mutex mutex;
  return mutex;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// A line that starts an entry exactly as this program writes it.
bool IsExactMarker(std::string_view line) { return line.substr(0, kMarkerLength) == kMarker; }

// A line that starts an entry in any letter case.
bool IsMarker(std::string_view line) {
  return line.size() >= kMarkerLength && EqualsNoCaseAscii(line.substr(0, kMarkerLength), kMarker);
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
                        s.back() == '\v' || s.back() == '\f'))
    s.remove_suffix(1);
  return s;
}

// The disc id of a marker line: cut at a NUL byte, trailing blanks removed.
std::string MarkerDiscId(std::string_view line) {
  // The line must have passed a marker test first, because substr throws on a line shorter than
  // the marker. IsMarkerOf keeps that order.
  std::string_view id = line.substr(kMarkerLength);
  id = id.substr(0, id.find('\0'));
  return std::string(TrimRight(id));
}

// Ids compare by value: entries written with seven digits are still found.
bool SameDiscId(const std::string& a, const std::string& b) {
  uint32_t x = 0, y = 0;
  if (DiscIdValue(a, x) && DiscIdValue(b, y)) return x == y;
  return EqualsNoCaseAscii(a, b);
}

bool IsMarkerOf(std::string_view line, const std::string& discId) {
  return IsMarker(line) && SameDiscId(MarkerDiscId(line), discId);
}

// The byte written by two hexadecimal digits; -1 when they are none.
int HexByte(std::string_view text) {
  if (text.size() != 2) return -1;
  int value = 0;
  for (char c : text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    // For "1f" the value is first 1, then 1 * 16 + 15 = 31.
    value = value * 16 + digit;
  }
  return value;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The lines of a file's bytes without their line ends.
std::vector<std::string_view> SplitLines(const std::string& bytes) {
  // The views point into bytes, so the caller's string must stay alive and unchanged while they
  // are used. Empty lines are kept, but a line break at the very end adds no further empty line.
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line = std::string_view(bytes).substr(pos, end - pos);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

// The entry text of an album as stored: the marker line (Windows mode) and the xmcd lines,
// each ended by CR LF.
std::string StoredText(const std::string& xmcd) {
  std::string out;
  // Leaves room for one added CR per 16 characters; text with shorter lines only makes the string
  // grow again.
  out.reserve(xmcd.size() + xmcd.size() / 16);
  for (char c : xmcd) {
    if (c == '\n')
      out += freedbfile::kLineEnd;
    else
      out += c;
  }
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names in a folder, in name order: sub-folders, or files without an extension.
std::vector<std::string> ListFolder(const std::string& folder, bool directories) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.') continue;  // dot entries, and names that are all extension
    bool isDir = entry->d_type == DT_DIR;
    bool isFile = entry->d_type == DT_REG;
    // Some file systems report no type, and a link is reported only as a link. stat supplies the
    // type and follows the link to its target. The path is joined without a separator, so folder
    // must end in "/".
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st {};
      if (::stat((folder + name).c_str(), &st) != 0) continue;
      isDir = S_ISDIR(st.st_mode);
      isFile = S_ISREG(st.st_mode);
    }
    if (directories ? isDir : (isFile && std::strchr(name, '.') == nullptr)) names.emplace_back(name);
  }
  ::closedir(dir);
  // readdir promises no order. Sorting makes the choice repeatable when FindFileIn takes the first
  // of several overlapping ranges.
  std::sort(names.begin(), names.end());
  return names;
}

// Makes the folder (one level) unless it exists.
bool EnsureFolder(const std::string& folder) {
  if (IsDirectory(folder)) return true;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The second check accepts a folder that someone else made between the first check and mkdir.
  return ::mkdir(path.c_str(), 0777) == 0 || IsDirectory(folder);
}

}  // namespace

CLocalDatabase::CLocalDatabase() { CLocalDatabase::LoadSettings(); }

CLocalDatabase::~CLocalDatabase() { CloseText(); }

std::string CLocalDatabase::GetDefaultFolder() {
  std::string folder;
  // Given null and 0, getcwd allocates the buffer itself, hence the free. If it fails, folder
  // stays empty and the result is the relative path "database/".
  if (char* cwd = ::getcwd(nullptr, 0)) {
    folder = cwd;
    std::free(cwd);
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "database/";
}

void CLocalDatabase::LoadSettings() {
  const std::string defaultFolder = GetDefaultFolder();
  m_folder = Profile::GetString("FreeDB", "LocalDBPath", defaultFolder);
  // An empty setting counts as none, and back() on the next line needs at least one character. The
  // closing "/" matters because other methods append names directly to m_folder.
  if (m_folder.empty()) m_folder = defaultFolder;
  if (m_folder.back() != '/') m_folder += '/';
  m_mode = Profile::GetInt("FreeDB", "LocalDBMode", 1);
}

int CLocalDatabase::FirstByte(const std::string& discId) {
  uint32_t value = 0;
  if (!DiscIdValue(discId, value)) return -1;
  // The top byte of the 32-bit value chooses the range file: 4f0a1b0c gives 0x4f = 79. An id that
  // cannot be read gives -1, for which FindFileIn finds no file.
  return static_cast<int>(value >> 24);
}

bool CLocalDatabase::ParseRangeName(const std::string& name, int& first, int& last) {
  // Accepts six characters such as "00to1f", which gives 0 and 31. A reversed range such as
  // "1fto00" is parsed too, but it covers no byte in FindFileIn.
  if (name.size() != 6 || name[2] != 't' || name[3] != 'o') return false;
  const int a = HexByte(std::string_view(name).substr(0, 2));
  const int b = HexByte(std::string_view(name).substr(4, 2));
  if (a < 0 || b < 0) return false;
  first = a;
  last = b;
  return true;
}

std::string CLocalDatabase::EntryFileName(const std::string& folder, const std::string& discId) {
  // The full form is tried first, so it wins when both files exist. An empty result means that
  // neither is there.
  const std::string full = FullDiscId(discId);
  if (IsRegularFile(folder + full)) return full;
  const std::string shortForm = ShortDiscId(discId);
  if (shortForm != full && IsRegularFile(folder + shortForm)) return shortForm;
  return {};
}

std::string CLocalDatabase::CategoryFolder(const std::string& category) const {
  // An unknown category gives an empty path, which callers take as a refusal. For a known one, an
  // exact folder name wins over one that differs in letter case; when neither exists, the exact
  // path is returned all the same, so that WriteAlbum can create it.
  if (FindCategory(category) < 0) return {};
  if (IsDirectory(m_folder + category + "/")) return m_folder + category + "/";
  for (const std::string& name : ListFolder(m_folder, true))
    if (EqualsNoCaseAscii(name, category)) return m_folder + name + "/";
  return m_folder + category + "/";
}

int CLocalDatabase::LegacyFirstByte(const std::string& discId) {
  if (!IsValidDiscId(discId)) return -1;
  const std::string shortForm = ShortDiscId(discId);
  // A single digit has no partner, so a zero goes in front. From the short form a0b1c2d the first
  // two digits give 0xa0 = 160, where FirstByte gives 0x0a = 10 for the same disc.
  if (shortForm.size() == 1) return HexByte("0" + shortForm);
  return HexByte(std::string_view(shortForm).substr(0, 2));
}

std::string CLocalDatabase::LegacyFile(const CAlbumInfo& album) const {
  const int byte = LegacyFirstByte(album.GetDiscId());
  // Equal bytes mean that both filing rules lead to the same file, or that both refused the id
  // with -1, so there is no second place to look.
  if (byte == FirstByte(album.GetDiscId())) return {};
  const std::string folder = CategoryFolder(album.GetCategory());
  return folder.empty() ? std::string() : FindFileIn(folder, byte);
}

std::string CLocalDatabase::FindFileIn(const std::string& categoryFolder, int byte) const {
  if (byte < 0) return {};
  for (const std::string& name : ListFolder(categoryFolder, false)) {
    int first = 0, last = 0;
    // Both ends belong to the range: "10to1f" covers 16 to 31.
    if (ParseRangeName(name, first, last) && first <= byte && byte <= last) return name;
  }
  return {};
}

std::string CLocalDatabase::FindFileForDiscId(const CAlbumInfo& album) {
  const std::string& discId = album.GetDiscId();
  const std::string& category = album.GetCategory();
  // Only a hit is remembered. After a miss the folder is listed again on the next call, so a file
  // made in the meantime is found.
  if (discId == m_cachedDiscId && category == m_cachedCategory && !m_cachedFile.empty())
    return m_cachedFile;
  m_cachedFile.clear();
  const std::string folder = CategoryFolder(category);
  if (!folder.empty() && IsValidDiscId(discId)) m_cachedFile = FindFileIn(folder, FirstByte(discId));
  m_cachedDiscId = discId;
  m_cachedCategory = category;
  return m_cachedFile;
}

bool CLocalDatabase::OpenText(const std::string& path) {
  // Closing first means that a failed read leaves the text marked as not open, and ReadLine then
  // returns false.
  CloseText();
  if (freedbfile::ReadWhole(path, m_file.data) != freedbfile::ReadResult::Ok) return false;
  m_file.open = true;
  m_file.pos = 0;
  m_file.lastLineStart = 0;
  return true;
}

void CLocalDatabase::CloseText() {
  m_file.open = false;
  m_file.data.clear();
  m_file.pos = 0;
  m_file.lastLineStart = 0;
}

bool CLocalDatabase::ReadLine(std::string& out) {
  if (!m_file.open || m_file.pos >= m_file.data.size()) return false;
  size_t end = m_file.data.find('\n', m_file.pos);
  if (end == std::string::npos) end = m_file.data.size();
  // Remembers where this line began, so that EnumerateAlbums can step back to a line that the
  // parse has already taken.
  m_file.lastLineStart = m_file.pos;
  // Entries written elsewhere may hold 8-bit text: what is not UTF-8 is read as Latin-1.
  // Only the line end goes: blanks at the end of an entry line belong to its value.
  std::string_view line = std::string_view(m_file.data).substr(m_file.pos, end - m_file.pos);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  out = Utf8::FromExternal(line);
  // A last line without a line break ends at the data size; the limit keeps pos from going past
  // it.
  m_file.pos = std::min(end + 1, m_file.data.size());
  return true;
}

bool CLocalDatabase::ParseXmcd(CAlbumInfo& album) {
  album.SetOrigin(kOriginLocalDatabase);
  if (IsWindowsMode()) {
    // Skips to the entry over the raw lines: a file holds many entries.
    const std::string discId = album.GetDiscId();
    bool found = false;
    while (m_file.open && !found && m_file.pos < m_file.data.size()) {
      size_t end = m_file.data.find('\n', m_file.pos);
      if (end == std::string::npos) end = m_file.data.size();
      // The raw line may still end in CR, which MarkerDiscId trims before the ids are compared.
      // After a match pos stands behind the marker line, where the base class parse goes on.
      found = IsMarkerOf(std::string_view(m_file.data).substr(m_file.pos, end - m_file.pos), discId);
      m_file.lastLineStart = m_file.pos;
      m_file.pos = std::min(end + 1, m_file.data.size());
    }
    if (!found) return false;
  }
  return CAlbumSource::ParseXmcd(album);
}

bool CLocalDatabase::ReadAlbum(CAlbumInfo& album) {
  const std::string discId = album.GetDiscId();
  if (!IsValidDiscId(discId)) return false;
  const std::string folder = CategoryFolder(album.GetCategory());
  if (folder.empty()) return false;
  std::vector<std::string> names;
  if (!IsWindowsMode()) {
    names.push_back(EntryFileName(folder, discId));
  } else {
    names.push_back(FindFileForDiscId(album));
    // Older versions filed ids with a leading zero by their first two digits.
    names.push_back(LegacyFile(album));
  }
  bool result = false;
  // The first file that parses ends the search, because result makes the loop skip the rest. An
  // exception counts as a failed file, and CloseText still runs before the next candidate.
  for (const std::string& name : names) {
    if (result || name.empty() || !OpenText(folder + name)) continue;
    try {
      result = ParseXmcd(album);
    } catch (const std::exception&) {
      result = false;
    }
    CloseText();
  }
  return result;
}

bool CLocalDatabase::Query(CAlbumInfo& album, CAlbumList& results) {
  const std::string discId = album.GetDiscId();
  // The answer tells whether the list holds anything, including albums that were in it before the
  // call.
  if (!IsValidDiscId(discId)) return !results.IsEmpty();
  for (const std::string& category : ListFolder(m_folder, true)) {
    if (FindCategory(category) < 0) continue;
    // The entry is read into a record of its own: the parse adds title and note lines to
    // what a record holds, and the caller's record may already carry texts of the disc.
    CAlbumInfo copy;
    copy.SetDiscId(discId);
    copy.SetCategory(category);
    if (IsWindowsMode()) {
      if (FindFileForDiscId(copy).empty() && LegacyFile(copy).empty()) continue;
    } else {
      if (EntryFileName(m_folder + category + "/", discId).empty()) continue;
    }
    // A file that covers the id's byte need not contain the disc, so only a successful read adds
    // an album.
    if (ReadAlbum(copy)) results.AddAlbum(copy);
  }
  return !results.IsEmpty();
}

bool CLocalDatabase::WriteAlbum(CAlbumInfo& album) {
  // File name and marker use the full form, even when the album carries the short one.
  const std::string discId = FullDiscId(album.GetDiscId());
  if (!IsValidDiscId(discId) || FindCategory(album.GetCategory()) < 0) return false;
  try {
    std::lock_guard writers(WriteMutex());
    if (!EnsureFolder(m_folder)) return false;
    const std::string folder = CategoryFolder(album.GetCategory());
    if (folder.empty() || !EnsureFolder(folder)) return false;
    std::string xmcd;
    WriteXmcd(xmcd, album);
    const std::string entry = StoredText(xmcd);
    if (!IsWindowsMode()) {
      // The copy under the short name is removed only once the new file is in place, so a failed
      // write leaves the old entry readable.
      if (!freedbfile::WriteAtomic(folder + discId, entry)) return false;
      // An older copy under the seven-digit name would be found first by other programs.
      const std::string shortForm = ShortDiscId(discId);
      if (shortForm != discId) ::unlink((folder + shortForm).c_str());
      return true;
    }

    // Looked up afresh under the lock: another writer may have made the covering file since.
    m_cachedFile.clear();
    std::string name = FindFileForDiscId(album);
    std::string existing;
    if (name.empty()) {
      char range[8];
      const int byte = FirstByte(discId);
      // A new file covers a single byte: the id 4f0a1b0c goes into "4fto4f".
      std::snprintf(range, sizeof range, "%02x", byte);
      name = std::string(range) + "to" + range;
    } else if (freedbfile::ReadWhole(folder + name, existing) == freedbfile::ReadResult::Failed) {
      // Going on with empty text after a failed read would replace the file and lose the other
      // discs in it.
      return false;
    }
    const std::string marker = std::string(kMarker) + discId + freedbfile::kLineEnd;
    std::string out;
    out.reserve(existing.size() + marker.size() + entry.size());
    bool placed = false;
    bool dropping = false;
    for (std::string_view line : SplitLines(existing)) {
      if (IsMarker(line)) {
        // The flag holds until the next marker, so a whole entry is left out, not just its first
        // line. With the entries A, B, A, writing A gives the new A followed by B. Lines before
        // the first marker are kept.
        dropping = IsMarkerOf(line, discId);
        if (dropping && !placed) {
          // The new entry takes the place of the first earlier one; later copies go too.
          out += marker;
          out += entry;
          placed = true;
        }
        if (dropping) continue;
      }
      if (dropping) continue;
      out.append(line).append(freedbfile::kLineEnd);
    }
    // No earlier entry was met, or the file is new, so the entry goes at the end.
    if (!placed) {
      out += marker;
      out += entry;
    }
    if (!freedbfile::WriteAtomic(folder + name, out)) return false;
    // An older copy filed by the id's first two digits would be found as a second entry.
    const std::string legacy = LegacyFile(album);
    // Runs after the new entry is saved; a failure here does not change the result of the write.
    if (!legacy.empty() && legacy != name) DropEntries(folder + legacy, discId);
    m_cachedDiscId = discId;
    m_cachedCategory = album.GetCategory();
    m_cachedFile = name;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Returns 1 when entries were removed, 0 when the disc is not in the file and -1 when reading or
// writing fails. The callers already hold WriteMutex, which is not recursive, so this method must
// not lock it again. The file itself stays, even when no entry is left in it.
int CLocalDatabase::DropEntries(const std::string& path, const std::string& discId) {
  std::string existing;
  if (freedbfile::ReadWhole(path, existing) != freedbfile::ReadResult::Ok) return -1;
  std::string out;
  out.reserve(existing.size());
  bool dropped = false;
  bool dropping = false;
  for (std::string_view line : SplitLines(existing)) {
    if (IsMarker(line)) {
      dropping = IsMarkerOf(line, discId);
      dropped = dropped || dropping;
    }
    if (!dropping) out.append(line).append(freedbfile::kLineEnd);
  }
  // A disc that is not there leaves the file as it was.
  if (!dropped) return 0;
  return freedbfile::WriteAtomic(path, out) ? 1 : -1;
}

bool CLocalDatabase::DeleteAlbum(CAlbumInfo& album) {
  const std::string discId = album.GetDiscId();
  if (!IsValidDiscId(discId) || FindCategory(album.GetCategory()) < 0) return false;
  try {
    std::lock_guard writers(WriteMutex());
    const std::string folder = CategoryFolder(album.GetCategory());
    if (!IsWindowsMode()) {
      const std::string name = EntryFileName(folder, discId);
      return !name.empty() && ::unlink((folder + name).c_str()) == 0;
    }
    bool dropped = false;
    // One range can cover both bytes, as "00toff" does. The second pass over the same file then
    // finds nothing and returns 0, which leaves dropped as the first pass set it.
    for (const std::string& name : {FindFileForDiscId(album), LegacyFile(album)}) {
      if (name.empty()) continue;
      const int result = DropEntries(folder + name, discId);
      if (result < 0) return false;
      dropped = dropped || result > 0;
    }
    return dropped;
  } catch (const std::exception&) {
    return false;
  }
}

bool CLocalDatabase::EnumerateAlbums(CAlbumList& sink) {
  try {
    for (const std::string& category : ListFolder(m_folder, true)) {
      // Being stopped counts as success even when the sink is empty; a walk that reaches its end
      // succeeds only if the sink holds something.
      if (IsStopped()) return true;
      if (FindCategory(category) < 0) continue;
      const std::string folder = m_folder + category + "/";
      for (const std::string& name : ListFolder(folder, false)) {
        if (IsStopped()) return true;
        if (!IsWindowsMode()) {
          CAlbumInfo album;
          album.SetDiscId(name);
          album.SetOrigin(kOriginLocalDatabase);
          album.SetCategory(category);
          ReadAlbum(album);
          sink.AddAlbum(album);
          continue;
        }
        // Windows mode: one pass over the file, each entry parsed where it stands.
        if (!OpenText(folder + name)) return false;
        std::string line;
        while (ReadLine(line)) {
          if (IsStopped()) {
            CloseText();
            return true;
          }
          if (!IsExactMarker(line)) continue;
          CAlbumInfo album;
          album.SetDiscId(MarkerDiscId(line));
          album.SetOrigin(kOriginLocalDatabase);
          album.SetCategory(category);
          if (IsValidDiscId(album.GetDiscId())) {
            const size_t markerStart = m_file.lastLineStart;
            // The base class parse is called directly because this class's own ParseXmcd would
            // first search for the disc's marker, which has just been read.
            CAlbumSource::ParseXmcd(album);
            // The parse stopped at the next entry's marker line: read it again here. Only a
            // line after this entry's own marker, or the walk would never move on.
            const size_t start = m_file.lastLineStart;
            // With this marker at 0 and the next one at 500, the parse leaves lastLineStart at 500
            // and pos behind that line. Setting pos back to 500 lets the loop read the marker as
            // the start of a new entry.
            if (start > markerStart && start < m_file.pos) {
              const std::string_view last(m_file.data.data() + start, m_file.pos - start);
              if (IsMarker(last)) m_file.pos = start;
            }
          }
          sink.AddAlbum(album);
        }
        CloseText();
      }
    }
  } catch (const std::exception&) {
    CloseText();
    return false;
  }
  return !sink.IsEmpty();
}

bool CLocalDatabase::GetStatistics(AlbumStatistics& record) {
  struct statvfs fs {};
  if (::statvfs(m_folder.c_str(), &fs) != 0) return false;
  // The rounding below divides by this value, so a reported block size of zero must be replaced.
  const uint64_t cluster = fs.f_bsize ? fs.f_bsize : 4096;
  try {
    for (const std::string& category : ListFolder(m_folder, true)) {
      if (IsStopped()) return true;
      const std::string folder = m_folder + category + "/";
      uint64_t count = 0;
      for (const std::string& name : ListFolder(folder, false)) {
        if (IsStopped()) return true;
        const std::string path = folder + name;
        if (IsWindowsMode()) {
          std::string bytes;
          if (freedbfile::ReadWhole(path, bytes) != freedbfile::ReadResult::Ok) return false;
          for (std::string_view line : SplitLines(bytes)) {
            if (IsStopped()) return true;
            if (IsExactMarker(line)) ++count;
          }
        } else {
          ++count;
        }
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return false;
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        // The two sizes are added to what the record already holds, while the counts are assigned,
        // so these fields must start at zero to give correct totals.
        record[12] += size;
        // Rounds up to whole clusters: with 4096, a file of 5000 bytes gives (5000 + 4095) / 4096
        // = 2 clusters, or 8192 bytes, and an empty file gives 0.
        record[13] += (size + cluster - 1) / cluster * cluster;
      }
      const int index = FindCategory(category);
      // A folder that is no known category adds to the sizes but has no count of its own.
      if (index >= 0) record[1 + static_cast<size_t>(index)] = count;
    }
  } catch (const std::exception&) {
    return false;
  }
  // The total is formed only after a complete walk. A stopped one returns true earlier and leaves
  // record[0] as it was.
  uint64_t total = 0;
  for (size_t i = 1; i <= kCategoryCount; ++i) total += record[i];
  record[0] = total;
  return true;
}
