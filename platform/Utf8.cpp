/*
 * Converts text between UTF-8, Latin-1 and UTF-16 and maps case, mostly by reading code points
 * with Decode and writing them with Encode. SequenceLength alone judges validity and returns 0 for
 * a malformed sequence. Decode then yields just that one byte as its own value, so loops always
 * advance over bad input. Code that must tell a stray byte from a real character looks at the
 * bytes consumed or asks SequenceLength itself.
 */
#include "platform/Utf8.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace Utf8 {
namespace {

// Sequence length from the lead byte and whether the continuation bytes are valid.
size_t SequenceLength(std::string_view text, size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  size_t n;
  // Smallest code point that needs this length; C0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  char32_t min;
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) { n = 2; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { n = 3; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { n = 4; min = 0x10000; }
  else return 0;
  if (pos + n > text.size()) return 0;
  // Keeps the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t c = b0 & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

// Created on first use and kept for the whole run, so case mapping does not depend on the
// program's current locale. Null when neither locale is installed; MapCase then changes ASCII
// letters only.
locale_t Utf8Locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

char32_t MapCase(char32_t c, bool upper) {
  if (c < 0x80) {
    if (upper && c >= 'a' && c <= 'z') return c - 32;
    if (!upper && c >= 'A' && c <= 'Z') return c + 32;
    return c;
  }
  locale_t loc = Utf8Locale();
  if (!loc) return c;
  return static_cast<char32_t>(upper ? towupper_l(static_cast<wint_t>(c), loc)
                                     : towlower_l(static_cast<wint_t>(c), loc));
}

std::string MapText(std::string_view text, bool upper) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t c = Decode(text, pos);
    // A valid one-byte character is below 0x80, so this is a malformed byte. Encode would turn it
    // into a two-byte character.
    if (pos - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
      out += text[start];  // a stray byte stays as it is
      continue;
    }
    Encode(MapCase(c, upper), out);
  }
  return out;
}

}  // namespace

bool IsValid(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t n = SequenceLength(text, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::string FromLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) Encode(b, out);
  return out;
}

std::string FromExternal(std::string_view text) {
  return IsValid(text) ? std::string(text) : FromLatin1(text);
}

// False when a character above 0xFF became '?'. A stray byte is copied as it is and does not clear
// the result.
bool ToLatin1(std::string_view text, std::string& out) {
  out.clear();
  bool exact = true;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = Decode(text, pos);
    if (c > 0xFF) {
      out += '?';
      exact = false;
    } else {
      out += static_cast<char>(c);
    }
  }
  return exact;
}

std::string ToUpper(std::string_view text) { return MapText(text, true); }
std::string ToLower(std::string_view text) { return MapText(text, false); }

// Orders by lower-cased code point, not by language rules; when one text is a prefix of the other,
// the shorter comes first.
int CompareNoCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = MapCase(Decode(a, i), false);
    const char32_t cb = MapCase(Decode(b, j), false);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// The longest prefix within maxBytes that splits no character: "aé" is 61 C3 A9, so a limit of 2
// gives 1.
size_t CutLength(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  size_t pos = 0;
  while (pos < maxBytes) {
    size_t n = SequenceLength(text, pos);
    if (n == 0) n = 1;  // a stray byte is one character
    if (pos + n > maxBytes) break;
    pos += n;
  }
  return pos;
}

// `pos` must be inside the text, as the lead byte is read unconditionally; it moves past what was
// read.
char32_t Decode(std::string_view text, size_t& pos) {
  const size_t n = SequenceLength(text, pos);
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (n <= 1) {
    ++pos;
    return b0;
  }
  char32_t c = b0 & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  pos += n;
  return c;
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = Decode(text, pos);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits, 0x3D, give D83D and the
      // lower ten, 0x200, give DE00.
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return units;
}

std::string FromUtf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  // A zero unit ends the text, so a zero-padded buffer can be passed whole.
  for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // Joins the pair, and ++i steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    Encode(c, out);
  }
  return out;
}

}  // namespace Utf8
