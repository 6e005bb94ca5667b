#include "platform/PrivateProfile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/Utf8.h"

namespace PrivateProfile {
namespace {

enum class Kind { Blank, Comment, Section, Key, Other };

struct Line {
  std::string text;  // without its line end
  std::string eol;   // "\r\n", "\n", "\r", or empty for a last line without one
  Kind kind = Kind::Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed, quotes kept
};

struct Section {
  std::string name;
  size_t header = 0;  // index of the header line
  size_t end = 0;     // index after its last line
  std::unordered_map<std::string, size_t> keys;  // folded key name -> first key line
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A name folded so that two names compare equal ignoring case exactly when their folded forms
// are equal (stray bytes count as Latin-1 characters, as in the comparison).
std::string Fold(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  std::string encoded;
  for (size_t pos = 0; pos < s.size();) Utf8::Encode(Utf8::Decode(s, pos), encoded);
  return Utf8::ToLower(encoded);
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

class Document {
public:
  std::string bom;
  std::vector<Line> lines;

  void Parse(std::string_view bytes) {
    lines.clear();
    bom.clear();
    if (bytes.substr(0, kBom.size()) == kBom) {
      bom = kBom;
      bytes.remove_prefix(kBom.size());
    }
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = pos;
      while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
      Line line;
      line.text = bytes.substr(pos, end - pos);
      if (end < bytes.size()) {
        const size_t n = (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
        line.eol = bytes.substr(end, n);
        end += n;
      }
      lines.push_back(std::move(line));
      pos = end;
    }
    for (Line& l : lines) Classify(l);
    Index();
  }

  std::string Serialize() const {
    std::string out = bom;
    for (const Line& l : lines) {
      out += l.text;
      out += l.eol;
    }
    return out;
  }

  const Section* FindSection(std::string_view name) const {
    const auto it = m_sectionIndex.find(Fold(name));
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
  }

  // Index of the first key line of the first matching section, or npos.
  size_t FindKey(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return std::string::npos;
    const auto it = s->keys.find(Fold(key));
    return it == s->keys.end() ? std::string::npos : it->second;
  }

  const std::vector<Section>& Sections() const { return m_sections; }

  // Rebuilds the kinds and indexes after lines were changed.
  void Refresh() {
    for (Line& l : lines) Classify(l);
    Index();
  }

private:
  std::vector<Section> m_sections;
  std::unordered_map<std::string, size_t> m_sectionIndex;  // folded name -> first section

  static void Classify(Line& l) {
    const std::string_view t = Trim(l.text);
    l.name.clear();
    l.value.clear();
    if (t.empty()) {
      l.kind = Kind::Blank;
    } else if (t.front() == ';') {
      l.kind = Kind::Comment;
    } else if (t.front() == '[') {
      const size_t close = t.rfind(']');
      if (close == std::string_view::npos) {
        l.kind = Kind::Other;
      } else {
        l.kind = Kind::Section;
        l.name = Trim(t.substr(1, close - 1));
      }
    } else if (const size_t eq = t.find('='); eq != std::string_view::npos) {
      l.kind = Kind::Key;
      l.name = Trim(t.substr(0, eq));
      l.value = Trim(t.substr(eq + 1));
    } else {
      l.kind = Kind::Other;
    }
  }

  void Index() {
    m_sections.clear();
    m_sectionIndex.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      if (l.kind == Kind::Section) {
        if (!m_sections.empty()) m_sections.back().end = i;
        Section s;
        s.name = l.name;
        s.header = i;
        m_sections.push_back(std::move(s));
        m_sectionIndex.emplace(Fold(l.name), m_sections.size() - 1);
      } else if (l.kind == Kind::Key && !m_sections.empty()) {
        m_sections.back().keys.emplace(Fold(l.name), i);
      }
    }
    if (!m_sections.empty()) m_sections.back().end = lines.size();
  }
};

// What identifies one version of a file: a save renames a new file over it (a new inode), and
// any other change moves the size or the times.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  static Stamp Of(const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

struct CacheEntry {
  Stamp stamp;
  std::string bytes;  // the file as read
  std::shared_ptr<const Document> doc;
  uint64_t lastUse = 0;
  bool settled = false;  // see Settled
};

// File times move in clock ticks (and in 2 s steps on FAT media), so a change made just after
// a read can leave size and times as they were. The stamp alone is trusted only when the file
// had not changed for this long when it was read; a file changed more recently is read again
// each time and its bytes compared with the copy's.
constexpr int64_t kSettledNs = 2'000'000'000;

bool Settled(const Stamp& stamp, const timespec& readAt) {
  const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  const int64_t read = ns(readAt);
  return read - ns(stamp.mtime) >= kSettledNs && read - ns(stamp.ctime) >= kSettledNs;
}

timespec Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

constexpr size_t kCacheEntries = 16;

// Never destroyed, so that a worker still reading texts while the program ends finds them.
struct Globals {
  std::mutex mutex;  // guards the cache and every file operation of this layer
  std::unordered_map<std::string, CacheEntry> cache;
  uint64_t useCounter = 0;
  const std::shared_ptr<const Document> empty = std::make_shared<Document>();
};

Globals& G() {
  static Globals* globals = new Globals;
  return *globals;
}

const std::shared_ptr<const Document>& EmptyDocument() { return G().empty; }

// Reads to the end, straight into the string (sized from the file's size, grown if it grew).
bool ReadAll(int fd, size_t sizeHint, std::string& out) {
  out.resize(sizeHint + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    const ssize_t n = read(fd, out.data() + used, out.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    used += static_cast<size_t>(n);
  }
  out.resize(used);
  return true;
}

void Remember(const std::string& path, const Stamp& stamp, const timespec& readAt,
              std::string bytes, std::shared_ptr<const Document> doc) {
  if (G().cache.size() >= kCacheEntries && !G().cache.count(path)) {
    auto oldest = G().cache.begin();
    for (auto it = G().cache.begin(); it != G().cache.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    G().cache.erase(oldest);
  }
  G().cache[path] =
      CacheEntry{stamp, std::move(bytes), std::move(doc), ++G().useCounter, Settled(stamp, readAt)};
}

// The parsed file (empty when it is missing or unreadable). Caller holds the mutex.
std::shared_ptr<const Document> Load(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    G().cache.erase(path);
    return EmptyDocument();
  }
  auto cached = G().cache.find(path);
  if (cached != G().cache.end() && cached->second.settled && cached->second.stamp == Stamp::Of(st)) {
    cached->second.lastUse = ++G().useCounter;
    return cached->second.doc;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    G().cache.erase(path);
    return EmptyDocument();
  }
  std::string bytes;
  const timespec readAt = Now();
  // The stamp of the opened file, taken before reading: a change made while reading shows
  // as a newer stamp next time.
  const bool ok = fstat(fd, &st) == 0 && ReadAll(fd, static_cast<size_t>(st.st_size), bytes);
  close(fd);
  if (!ok) {
    G().cache.erase(path);
    return EmptyDocument();
  }
  if (cached != G().cache.end() && cached->second.bytes == bytes) {
    CacheEntry& e = cached->second;
    e.stamp = Stamp::Of(st);
    e.settled = Settled(e.stamp, readAt);
    e.lastUse = ++G().useCounter;
    return e.doc;
  }
  auto doc = std::make_shared<Document>();
  doc->Parse(bytes);
  Remember(path, Stamp::Of(st), readAt, std::move(bytes), doc);
  return doc;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes the bytes to a new file in the same folder and renames it over the target, so that
// readers see either the old file or the whole new one.
bool SaveAtomic(const std::string& path, const std::string& bytes) {
  std::string target = path;
  struct stat lst;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Replace the file the link points to, not the link.
    if (char* real = realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);

  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;

  static std::mt19937_64 rng{std::random_device{}()};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    uint64_t r = rng();
    for (int i = 0; i < 10; ++i, r /= 36) suffix += digits[r % 36];
    tmp = (slash == std::string::npos ? std::string() : dir) + ".ini-save-" + suffix + ".tmp";
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = true;
  if (exists) {
    // The new file takes the place of the old one, with its permissions and, where allowed, owner.
    ok = fchmod(fd, old.st_mode & 07777) == 0;
    if (ok && (old.st_uid != geteuid() || old.st_gid != getegid()))
      (void)!fchown(fd, old.st_uid, old.st_gid);
  }
  ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

// Saves the changed document and keeps it as the cached version of the file.
bool Save(const std::string& path, Document& doc) {
  const std::string bytes = doc.Serialize();
  if (!SaveAtomic(path, bytes)) {
    G().cache.erase(path);
    return false;
  }
  auto saved = std::make_shared<Document>();
  saved->Parse(bytes);
  struct stat st;
  if (stat(path.c_str(), &st) == 0)
    Remember(path, Stamp::Of(st), Now(), bytes, std::move(saved));
  else
    G().cache.erase(path);
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Names that would read back as something else (a line break, a comment, a section header,
// a key that ends early) cannot be written.
bool ValidSectionName(std::string_view name) { return !name.empty() && !HasLineBreak(name); }
bool ValidKeyName(std::string_view name) {
  return !name.empty() && !HasLineBreak(name) && name.find('=') == std::string_view::npos &&
         name.front() != ';' && name.front() != '[';
}

Line MakeLine(std::string text) {
  Line l;
  l.text = std::move(text);
  l.eol = kCrLf;
  return l;
}

// Sets key=value in a copy of the document; false when nothing changes.
bool SetValue(Document& doc, std::string_view section, std::string_view key,
              const std::string& value) {
  const Section* s = doc.FindSection(section);
  if (!s) {
    if (!doc.lines.empty() && doc.lines.back().eol.empty()) doc.lines.back().eol = kCrLf;
    doc.lines.push_back(MakeLine("[" + std::string(section) + "]"));
    doc.lines.push_back(MakeLine(std::string(key) + "=" + value));
    return true;
  }
  if (const auto it = s->keys.find(Fold(key)); it != s->keys.end()) {
    Line& l = doc.lines[it->second];
    Line updated = MakeLine(l.name + "=" + value);
    if (updated.text == l.text && updated.eol == l.eol) return false;
    l = std::move(updated);
    return true;
  }
  // After the last line of the section that is not blank.
  size_t at = s->end;
  while (at > s->header + 1 && doc.lines[at - 1].kind == Kind::Blank) --at;
  if (doc.lines[at - 1].eol.empty()) doc.lines[at - 1].eol = kCrLf;
  doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at),
                   MakeLine(std::string(key) + "=" + value));
  return true;
}

// A value as a line of the file holds it: a line break would end the line.
std::string StoredForm(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  return value;
}

std::string TrimTrailingSpaces(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The stored value of a key (trimmed, quotes kept), or nullopt.
std::optional<std::string> RawValue(const std::string& file, const std::string& section,
                                    const std::string& key) {
  std::lock_guard lock(G().mutex);
  const std::shared_ptr<const Document> doc = Load(file);
  const size_t i = doc->FindKey(section, key);
  if (i == std::string::npos) return std::nullopt;
  return doc->lines[i].value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

namespace {

std::string StringOf(const std::optional<std::string>& raw, const std::string& defaultValue,
                     size_t maxChars) {
  if (maxChars == 0) return {};
  // Files written elsewhere may hold 8-bit text: what is not UTF-8 is read as Latin-1.
  const std::string value = raw ? Utf8::FromExternal(Unquote(*raw)) : TrimTrailingSpaces(defaultValue);
  return Utf8::Cut(value, maxChars - 1);
}

int IntOf(const std::optional<std::string>& raw, int defaultValue) {
  if (!raw) return defaultValue;
  std::string_view v = Trim(Unquote(*raw));
  bool negative = false;
  if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // 32-bit arithmetic that wraps, so a value written as unsigned ("%u") reads back as the same bits.
  uint32_t n = 0;
  size_t digits = 0;
  for (; digits < v.size() && v[digits] >= '0' && v[digits] <= '9'; ++digits)
    n = n * 10u + static_cast<uint32_t>(v[digits] - '0');
  if (digits == 0) return defaultValue;
  if (negative) n = 0u - n;
  return static_cast<int>(n);
}

bool StructOf(const std::optional<std::string>& raw, void* data, size_t size);

}  // namespace

std::string GetString(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& defaultValue, size_t maxChars) {
  return StringOf(RawValue(file, section, key), defaultValue, maxChars);
}

int GetInt(const std::string& file, const std::string& section, const std::string& key,
           int defaultValue) {
  return IntOf(RawValue(file, section, key), defaultValue);
}

SectionSnapshot::SectionSnapshot(const std::string& file, const std::string& section) {
  std::lock_guard lock(G().mutex);
  const std::shared_ptr<const Document> doc = Load(file);
  const Section* s = doc->FindSection(section);
  if (s == nullptr) return;
  for (const auto& [folded, line] : s->keys) m_values.emplace(folded, doc->lines[line].value);
}

std::optional<std::string> SectionSnapshot::Raw(const std::string& key) const {
  const auto it = m_values.find(Fold(Trim(key)));
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

std::string SectionSnapshot::GetString(const std::string& key, const std::string& defaultValue,
                                       size_t maxChars) const {
  return StringOf(Raw(key), defaultValue, maxChars);
}

int SectionSnapshot::GetInt(const std::string& key, int defaultValue) const {
  return IntOf(Raw(key), defaultValue);
}

bool SectionSnapshot::GetStruct(const std::string& key, void* data, size_t size) const {
  return StructOf(Raw(key), data, size);
}

bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
  return WriteStrings(file, section, {{key, value}});
}

bool WriteStrings(const std::string& file, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& values) {
  const std::string sectionName(Trim(section));
  if (!ValidSectionName(sectionName)) return false;
  for (const auto& [key, value] : values)
    if (!ValidKeyName(Trim(key))) return false;
  std::lock_guard lock(G().mutex);
  Document doc = *Load(file);
  bool changed = false;
  for (const auto& [key, value] : values) {
    if (SetValue(doc, sectionName, Trim(key), StoredForm(value))) {
      changed = true;
      // The next key is looked up in the lines as they are now.
      doc.Refresh();
    }
  }
  if (!changed) return true;  // already so
  return Save(file, doc);
}

bool ReadsBackAsWritten(const std::string& value, size_t maxChars) {
  const std::string line = StoredForm(value);
  return StringOf(std::string(Trim(line)), {}, maxChars) == value;
}

bool DeleteKey(const std::string& file, const std::string& section, const std::string& key) {
  std::lock_guard lock(G().mutex);
  const std::shared_ptr<const Document> current = Load(file);
  const size_t i = current->FindKey(section, key);
  if (i == std::string::npos) return true;
  Document doc = *current;
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(i));
  doc.Refresh();
  return Save(file, doc);
}

bool DeleteSection(const std::string& file, const std::string& section) {
  std::lock_guard lock(G().mutex);
  const std::shared_ptr<const Document> current = Load(file);
  const Section* s = current->FindSection(section);
  if (!s) return true;
  Document doc = *current;
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(s->header),
                  doc.lines.begin() + static_cast<std::ptrdiff_t>(s->end));
  doc.Refresh();
  return Save(file, doc);
}

std::vector<std::string> GetSectionNames(const std::string& file) {
  std::lock_guard lock(G().mutex);
  const std::shared_ptr<const Document> doc = Load(file);
  std::vector<std::string> names;
  for (const Section& s : doc->Sections()) names.push_back(Utf8::FromExternal(s.name));
  return names;
}

std::vector<std::string> GetKeyNames(const std::string& file, const std::string& section) {
  std::lock_guard lock(G().mutex);
  const std::shared_ptr<const Document> doc = Load(file);
  std::vector<std::string> names;
  if (const Section* s = doc->FindSection(section)) {
    for (size_t i = s->header + 1; i < s->end; ++i)
      if (doc->lines[i].kind == Kind::Key) names.push_back(Utf8::FromExternal(doc->lines[i].name));
  }
  return names;
}

std::vector<std::string> GetSectionLines(const std::string& file, const std::string& section) {
  std::lock_guard lock(G().mutex);
  const std::shared_ptr<const Document> doc = Load(file);
  std::vector<std::string> lines;
  if (const Section* s = doc->FindSection(section)) {
    for (size_t i = s->header + 1; i < s->end; ++i) {
      const Line& l = doc->lines[i];
      if (l.kind == Kind::Key) lines.push_back(Utf8::FromExternal(l.name + "=" + l.value));
    }
  }
  return lines;
}

bool GetStruct(const std::string& file, const std::string& section, const std::string& key,
               void* data, size_t size) {
  return StructOf(RawValue(file, section, key), data, size);
}

namespace {

bool StructOf(const std::optional<std::string>& raw, void* data, size_t size) {
  if (!raw || raw->size() != 2 * size + 2) return false;
  std::vector<uint8_t> bytes(size + 1);
  for (size_t i = 0; i <= size; ++i) {
    const int hi = HexDigit((*raw)[2 * i]);
    const int lo = HexDigit((*raw)[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  if (sum != bytes[size]) return false;
  if (size) std::memcpy(data, bytes.data(), size);
  return true;
}

}  // namespace

std::string StructText(const void* data, size_t size) {
  static const char hex[] = "0123456789ABCDEF";
  const auto* p = static_cast<const uint8_t*>(data);
  std::string text;
  text.reserve(2 * size + 2);
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) {
    text += hex[p[i] >> 4];
    text += hex[p[i] & 15];
    sum = static_cast<uint8_t>(sum + p[i]);
  }
  text += hex[sum >> 4];
  text += hex[sum & 15];
  return text;
}

bool WriteStruct(const std::string& file, const std::string& section, const std::string& key,
                 const void* data, size_t size) {
  return WriteString(file, section, key, StructText(data, size));
}

bool FileExists(const std::string& file) {
  struct stat st;
  return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace PrivateProfile
