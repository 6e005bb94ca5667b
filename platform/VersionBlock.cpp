/*
 * Locates one named section in a little-endian ELF file and turns its text into a version record.
 * Control runs from the file header to the section table, then to the table of section names, and
 * last to the matching section, whose text is parsed line by line. Offsets and sizes come from the
 * file, so they are checked against its real size before data is read through them. The header
 * step must succeed first, because later index arithmetic relies on the bounds it establishes.
 */
#include "platform/VersionBlock.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstring>

namespace {

constexpr const char kSectionName[] = ".tw_version";
constexpr const char kStringPrefix[] = "\\StringFileInfo\\";
// sizeof counts the terminating zero, hence the minus one. The prefix is 16 characters, so the hex
// block spans indexes 16 to 23 and the next backslash sits at 24.
constexpr size_t kStringPrefixLength = sizeof(kStringPrefix) - 1;
constexpr size_t kHexBlockLength = 8;
// A version block is a few hundred bytes; anything far larger is not ours.
constexpr uint64_t kMaxSectionSize = 1u << 20;
// Section-name tables of real files are small; this bounds what a hostile header can make us read.
constexpr uint64_t kMaxNameTableSize = 16u << 20;

// ---- Reading the file ---------------------------------------------------------------------------

class File {
public:
  // Failure is not reported here. A file that cannot be opened, is not regular or is empty keeps
  // m_size at 0, and a Read of one or more bytes then returns false.
  explicit File(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
      m_size = static_cast<uint64_t>(st.st_size);
  }
  ~File() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // The object owns the descriptor; a copy would close the same number a second time.
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  uint64_t Size() const { return m_size; }

  // Reads exactly count bytes at offset; false when any of them lies outside the file.
  bool Read(uint64_t offset, void* out, uint64_t count) const {
    // Comparing count with the remaining bytes avoids the overflow that offset + count could have,
    // and the middle test keeps the subtraction from wrapping. With size 100 and offset 90, a
    // count of 11 fails because 11 > 10.
    if (m_fd < 0 || offset > m_size || count > m_size - offset) return false;
    auto* p = static_cast<unsigned char*>(out);
    while (count > 0) {
      // pread may deliver less than asked, so the loop continues after a partial read. Zero means
      // the file became shorter after its size was taken.
      const ssize_t n = ::pread(m_fd, p, count, static_cast<off_t>(offset));
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      count -= static_cast<uint64_t>(n);
    }
    return true;
  }

  bool Read(uint64_t offset, std::string& out, uint64_t count) const {
    // The memory is reserved before the range is checked, so callers must bound count first, as
    // ReadVersionBlock does with its two size limits.
    out.assign(count, '\0');
    return count == 0 || Read(offset, out.data(), count);
  }

private:
  int m_fd;
  uint64_t m_size = 0;
};

// Little-endian field access at the offsets <elf.h> gives, whatever the host's byte order.
uint64_t LoadLE(const unsigned char* p, size_t bytes) {
  uint64_t v = 0;
  // Goes from the most significant byte down: the bytes 34 12 give 0x12, then 0x1234.
  for (size_t i = bytes; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

// Offset and width both come from the struct, because the 32-bit and 64-bit headers differ in
// field sizes.
#define TW_FIELD(buffer, Struct, member) \
  LoadLE((buffer) + offsetof(Struct, member), sizeof(Struct::member))

// Fields are widened to 64 bits so both ELF classes share the later code. Once ReadLayout has
// returned true, the table of shnum entries lies inside the file and shstrndx is a valid index.
struct ElfLayout {
  bool is64;
  uint64_t shoff;
  uint64_t shentsize;
  uint64_t shnum;
  uint64_t shstrndx;
};

struct SectionHeader {
  uint64_t name;
  uint64_t type;
  uint64_t offset;
  uint64_t size;
  uint64_t link;
};

// The values are positional, so their order must match the members of SectionHeader.
template <typename Shdr>
SectionHeader DecodeSection(const unsigned char* b) {
  return {TW_FIELD(b, Shdr, sh_name), TW_FIELD(b, Shdr, sh_type), TW_FIELD(b, Shdr, sh_offset),
          TW_FIELD(b, Shdr, sh_size), TW_FIELD(b, Shdr, sh_link)};
}

bool ReadSection(const File& file, const ElfLayout& elf, uint64_t index, SectionHeader& out) {
  if (index >= elf.shnum) return false;
  // shnum * shentsize was checked against the file size, so this cannot overflow.
  const uint64_t at = elf.shoff + index * elf.shentsize;
  unsigned char b[sizeof(Elf64_Shdr)];
  // Entries may be larger than the standard header: shentsize is the step between them, while this
  // is the part that gets decoded.
  const size_t size = elf.is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  if (!file.Read(at, b, size)) return false;
  out = elf.is64 ? DecodeSection<Elf64_Shdr>(b) : DecodeSection<Elf32_Shdr>(b);
  return true;
}

bool ReadLayout(const File& file, ElfLayout& elf) {
  unsigned char h[sizeof(Elf64_Ehdr)] = {};
  // The identification bytes come first because the class found in them decides how long the full
  // header is.
  if (!file.Read(0, h, EI_NIDENT)) return false;
  if (std::memcmp(h, ELFMAG, SELFMAG) != 0 || h[EI_DATA] != ELFDATA2LSB) return false;
  if (h[EI_CLASS] == ELFCLASS64) {
    if (!file.Read(0, h, sizeof(Elf64_Ehdr))) return false;
    elf = {true, TW_FIELD(h, Elf64_Ehdr, e_shoff), TW_FIELD(h, Elf64_Ehdr, e_shentsize),
           TW_FIELD(h, Elf64_Ehdr, e_shnum), TW_FIELD(h, Elf64_Ehdr, e_shstrndx)};
  } else if (h[EI_CLASS] == ELFCLASS32) {
    if (!file.Read(0, h, sizeof(Elf32_Ehdr))) return false;
    elf = {false, TW_FIELD(h, Elf32_Ehdr, e_shoff), TW_FIELD(h, Elf32_Ehdr, e_shentsize),
           TW_FIELD(h, Elf32_Ehdr, e_shnum), TW_FIELD(h, Elf32_Ehdr, e_shstrndx)};
  } else {
    return false;
  }
  const uint64_t minEntry = elf.is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  // A zero offset means there is no section table. Refusing entries below the standard size also
  // keeps the later division by shentsize away from zero.
  if (elf.shoff == 0 || elf.shentsize < minEntry) return false;
  if (elf.shoff >= file.Size()) return false;
  // Dividing this by the entry size gives the largest count that fits without a multiplication
  // that might overflow: 1000 bytes hold 15 entries of 64.
  const uint64_t room = file.Size() - elf.shoff;

  // Extended numbering: the real count and name-table index live in section 0.
  if (elf.shnum == 0 || elf.shstrndx == SHN_XINDEX) {
    if (room < minEntry) return false;
    const uint64_t declared = elf.shnum;
    // ReadSection refuses indexes from shnum on, so the count is 1 while section 0 is read.
    // Afterwards a declared 0 is replaced by that section's size field, and another declared count
    // is put back.
    elf.shnum = 1;
    SectionHeader first{};
    if (!ReadSection(file, elf, 0, first)) return false;
    elf.shnum = declared == 0 ? first.size : declared;
    if (elf.shstrndx == SHN_XINDEX) elf.shstrndx = first.link;
  }
  // The whole table must lie inside the file.
  if (elf.shnum == 0 || elf.shnum > room / elf.shentsize) return false;
  return elf.shstrndx < elf.shnum;
}

bool HexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool ParseHex16(const std::string& s, uint16_t& out) {
  if (s.size() != 4) return false;
  unsigned v = 0;
  for (char c : s) {
    if (!HexDigit(c)) return false;
    const int lower = std::tolower(static_cast<unsigned char>(c));
    // Digits sort below letters, so one comparison picks the formula. "04b0" becomes 0x04B0, which
    // is 1200.
    v = v * 16 + static_cast<unsigned>(lower <= '9' ? lower - '0' : lower - 'a' + 10);
  }
  out = static_cast<uint16_t>(v);
  return true;
}

// "a,b,c,d", each 0..65535, into the two packed 32-bit halves.
bool ParseVersion(const std::string& s, uint32_t& ms, uint32_t& ls) {
  uint32_t part[4] = {};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= s.size() || s[pos] != ',') return false;
      ++pos;
    }
    const size_t start = pos;
    uint32_t v = 0;
    // Taking at most six digits keeps v at or below 999999, far from overflow. A seventh digit is
    // left over and fails the comma or end test.
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && pos - start < 6)
      v = v * 10 + static_cast<uint32_t>(s[pos++] - '0');
    if (pos == start || v > 0xFFFF) return false;
    part[i] = v;
  }
  if (pos != s.size()) return false;
  // "1,2,3,4" gives ms 0x00010002 and ls 0x00030004.
  ms = (part[0] << 16) | part[1];
  ls = (part[2] << 16) | part[3];
  return true;
}

// Words are separated by runs of spaces and taken in pairs, so "0409 04b0" adds (0x0409, 0x04B0).
// An odd count fails, an empty text adds nothing, and pairs are appended to those already in out.
bool ParseTranslations(const std::string& s,
                       std::vector<std::pair<uint16_t, uint16_t>>& out) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < s.size()) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    const size_t start = pos;
    while (pos < s.size() && s[pos] != ' ') ++pos;
    if (pos > start) words.push_back(s.substr(start, pos - start));
  }
  if (words.size() % 2 != 0) return false;
  for (size_t i = 0; i < words.size(); i += 2) {
    uint16_t language = 0, codePage = 0;
    if (!ParseHex16(words[i], language) || !ParseHex16(words[i + 1], codePage)) return false;
    out.emplace_back(language, codePage);
  }
  return true;
}

// "\StringFileInfo\<8 hex>\<Name>" with a non-empty name.
bool IsStringPath(const std::string& path) {
  // The shortest accepted path has 26 characters: 16 + 8 + 1 and one for the name. This also keeps
  // the indexing below in range.
  if (path.size() <= kStringPrefixLength + kHexBlockLength + 1) return false;
  if (path.compare(0, kStringPrefixLength, kStringPrefix) != 0) return false;
  for (size_t i = 0; i < kHexBlockLength; ++i)
    if (!HexDigit(path[kStringPrefixLength + i])) return false;
  return path[kStringPrefixLength + kHexBlockLength] == '\\';
}

}  // namespace

// A linear search in which the first match in file order wins. "040904B0" finds "040904b0", but
// the name after it must match in case too.
std::optional<std::string> VersionBlock::QueryString(const std::string& path) const {
  if (!IsStringPath(path)) return std::nullopt;
  for (const auto& [stored, value] : strings) {
    if (stored.size() != path.size()) continue;
    bool same = true;
    for (size_t i = 0; i < path.size() && same; ++i) {
      const bool inHexBlock = i >= kStringPrefixLength && i < kStringPrefixLength + kHexBlockLength;
      same = inHexBlock ? std::tolower(static_cast<unsigned char>(stored[i])) ==
                              std::tolower(static_cast<unsigned char>(path[i]))
                        : stored[i] == path[i];
    }
    if (same) return value;
  }
  return std::nullopt;
}

// The first line must be the exact format marker. After it, lines without '=' and unknown keys are
// skipped, while a malformed value of a known key rejects the whole block.
std::optional<VersionBlock> ParseVersionBlock(const std::string& input) {
  // The section holds a C string, possibly followed by padding.
  const std::string text = input.substr(0, input.find('\0'));
  VersionBlock block;
  bool haveFixed = false;
  bool first = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line != "TWVERSION 1") return std::nullopt;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    // The first '=' splits the line, so a value may contain more of them.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "FileVersion") {
      if (!ParseVersion(value, block.fixed.fileVersionMS, block.fixed.fileVersionLS))
        return std::nullopt;
      haveFixed = true;
    } else if (key == "ProductVersion") {
      if (!ParseVersion(value, block.fixed.productVersionMS, block.fixed.productVersionLS))
        return std::nullopt;
      haveFixed = true;
    } else if (key == "Translation") {
      if (!ParseTranslations(value, block.translations)) return std::nullopt;
    } else if (IsStringPath(key)) {
      block.strings.emplace_back(key, value);
    }
    // Other lines are left for later versions of the format.
  }
  // Still set when the text was empty and no marker line was seen.
  if (first) return std::nullopt;
  // Either version line is enough to set the signature; without one it stays zero.
  if (haveFixed) {
    block.fixed.signature = 0xFEEF04BD;
    block.fixed.structVersion = 0x00010000;
  }
  return block;
}

// The first section with the right name decides the result: if it is empty, too large or
// unreadable, no later one is tried.
std::optional<VersionBlock> ReadVersionBlock(const std::string& path) {
  File file(path);
  ElfLayout elf{};
  if (!ReadLayout(file, elf)) return std::nullopt;

  SectionHeader names{};
  if (!ReadSection(file, elf, elf.shstrndx, names)) return std::nullopt;
  // A NOBITS section occupies no bytes in the file, so its offset and size describe nothing that
  // could be read.
  if (names.type == SHT_NOBITS || names.size == 0 || names.size > kMaxNameTableSize)
    return std::nullopt;
  std::string nameTable;
  if (!file.Read(names.offset, nameTable, names.size)) return std::nullopt;

  for (uint64_t i = 0; i < elf.shnum; ++i) {
    SectionHeader s{};
    if (!ReadSection(file, elf, i, s)) return std::nullopt;
    if (s.name >= nameTable.size()) continue;
    // The name must end inside the table.
    const size_t nameEnd = nameTable.find('\0', s.name);
    if (nameEnd == std::string::npos) continue;
    if (nameTable.compare(s.name, nameEnd - s.name, kSectionName) != 0) continue;
    if (s.type == SHT_NOBITS || s.size == 0 || s.size > kMaxSectionSize) return std::nullopt;
    std::string content;
    if (!file.Read(s.offset, content, s.size)) return std::nullopt;
    return ParseVersionBlock(content);
  }
  return std::nullopt;
}
