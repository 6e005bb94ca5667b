// Private-profile (INI) files with the semantics the program's stored files rely on:
// case-insensitive sections and keys, first match wins, values trimmed, paired quotes stripped,
// the caller's size cut (on a UTF-8 boundary), in-place updates that keep the rest of the file,
// CR LF line ends, and saves through a temporary file and a rename.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace PrivateProfile {

// Lines whose first non-blank character is ';' are comments, never keys. A section header is
// "[name]" (the name between '[' and the last ']', trimmed); a key line is "key=value". Texts
// read from the file that are not UTF-8 are taken as Latin-1. Every function is thread-safe;
// parsed files are kept and checked against the file before each use.

// Value of key in section, or the default (trailing spaces removed) when either is missing.
// At most maxChars - 1 bytes are returned, as a buffer of maxChars characters would hold.
std::string GetString(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& defaultValue, size_t maxChars = 65536);

// The leading decimal number of the value (with sign); the default when missing or not a number.
// Taken modulo 2^32 like the Windows function, so a value written with "%u" reads back as the
// same 32 bits.
int GetInt(const std::string& file, const std::string& section, const std::string& key,
           int defaultValue);

// Sets the value (adding the section or key when missing). Values holding CR or LF are stored
// with those characters replaced by spaces, so a value never adds lines or sections. Every line
// written ends in CR LF; all other lines keep their bytes. False when the file could not be
// saved (the old file is then left as it was) or the name cannot be stored (empty, holding a
// line break, a key holding '=' or starting with ';' or '[').
// DeleteKey and DeleteSection remove the first match; they are true when there was nothing to
// delete.
bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value);
// Sets every key of the list in one section, in order, with one read and one save of the file;
// false, and the file left as it was, when a name cannot be stored or the save fails.
bool WriteStrings(const std::string& file, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& values);
// Whether a value written with WriteString reads back with GetString(maxChars) as it was: not
// so for one with a line break, blanks at either end, paired quotes around it, bytes that are
// not UTF-8 or more than maxChars - 1 bytes.
bool ReadsBackAsWritten(const std::string& value, size_t maxChars = 65536);
bool DeleteKey(const std::string& file, const std::string& section, const std::string& key);
bool DeleteSection(const std::string& file, const std::string& section);

// Names in file order (keys and lines of the first matching section).
std::vector<std::string> GetSectionNames(const std::string& file);
std::vector<std::string> GetKeyNames(const std::string& file, const std::string& section);
// "key=value" lines of a section, values as stored (not unquoted).
std::vector<std::string> GetSectionLines(const std::string& file, const std::string& section);

// A binary block stored as upper-case hexadecimal digits followed by a checksum byte (the sum
// of the bytes), as the Windows structure functions store it. GetStruct fails, leaving data
// unchanged, when the key is missing, the length differs from size or the checksum is wrong.
bool GetStruct(const std::string& file, const std::string& section, const std::string& key,
               void* data, size_t size);
bool WriteStruct(const std::string& file, const std::string& section, const std::string& key,
                 const void* data, size_t size);
// The text WriteStruct stores for a block (for WriteStrings).
std::string StructText(const void* data, size_t size);

// The values of one section as read with one load of the file, for reading many keys; each
// lookup answers as the function of the same name would have at that moment.
class SectionSnapshot {
public:
  SectionSnapshot(const std::string& file, const std::string& section);
  std::string GetString(const std::string& key, const std::string& defaultValue,
                        size_t maxChars = 65536) const;
  int GetInt(const std::string& key, int defaultValue) const;
  bool GetStruct(const std::string& key, void* data, size_t size) const;

private:
  std::optional<std::string> Raw(const std::string& key) const;
  std::unordered_map<std::string, std::string> m_values;  // folded key -> stored value
};

bool FileExists(const std::string& file);

}  // namespace PrivateProfile
