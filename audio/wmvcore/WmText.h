// The texts of attribute values: UTF-16LE bytes with a terminating zero in the runtime's
// interface, UTF-8 everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Utf8.h"

namespace wmtext {

inline std::string Utf16ToUtf8(const uint8_t* p, size_t bytes) {
  std::u16string units(bytes / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return Utf8::FromUtf16(units);
}

inline std::vector<uint8_t> Utf8ToUtf16(const std::string& s) {
  std::vector<uint8_t> out;
  for (const char16_t u : Utf8::ToUtf16(s) + u'\0') {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
  return out;
}

}  // namespace wmtext
