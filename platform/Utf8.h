// UTF-8 text helpers: case mapping of letters beyond ASCII, case-insensitive comparison,
// cutting on character boundaries, reading foreign 8-bit text as Latin-1, and UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Utf8 {

bool IsValid(std::string_view text);
// Text that is not valid UTF-8 is read as Latin-1 and converted; valid text is returned as is.
std::string FromExternal(std::string_view text);
std::string FromLatin1(std::string_view text);
// Characters outside Latin-1 become '?'. Returns false when any was replaced.
bool ToLatin1(std::string_view text, std::string& out);

std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);
// Case-insensitive three-way comparison of two UTF-8 texts (letters folded to lower case).
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

// The largest length <= maxBytes that does not split a UTF-8 character.
size_t CutLength(std::string_view text, size_t maxBytes);
inline std::string Cut(std::string_view text, size_t maxBytes) {
  return std::string(text.substr(0, CutLength(text, maxBytes)));
}

// Decodes one character at text[pos]; invalid bytes decode as their Latin-1 value.
// Advances pos past it.
char32_t Decode(std::string_view text, size_t& pos);
void Encode(char32_t c, std::string& out);

// UTF-16 code units of a text (bytes that are not UTF-8 taken as Latin-1), and back up to the
// first zero unit; a surrogate without its pair is kept as its own code point. Byte order is
// the caller's: each format fixes its own.
std::u16string ToUtf16(std::string_view text);
std::string FromUtf16(std::u16string_view units);

}  // namespace Utf8
