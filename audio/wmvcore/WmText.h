// The texts of attribute values: UTF-16LE in the runtime's interface, UTF-8 everywhere else.
// Header-only, so that the runtime library and the codec share it without linking each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wmtext {

inline std::string Utf16ToUtf8(const uint8_t* p, size_t bytes) {
  std::string out;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    char32_t c = static_cast<char32_t>(p[i] | (p[i + 1] << 8));
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes) {
      const char32_t low = static_cast<char32_t>(p[i + 2] | (p[i + 3] << 8));
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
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
  return out;
}

// UTF-16LE with a terminating zero; bytes that are not UTF-8 are taken as Latin-1.
inline std::vector<uint8_t> Utf8ToUtf16(const std::string& s) {
  std::vector<uint8_t> out;
  auto put = [&](char32_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t c = b;
    size_t n = 1;
    if (b >= 0xC0 && b < 0xE0) { c = b & 0x1F; n = 2; }
    else if (b >= 0xE0 && b < 0xF0) { c = b & 0x0F; n = 3; }
    else if (b >= 0xF0 && b < 0xF8) { c = b & 0x07; n = 4; }
    bool valid = n > 1 && i + n <= s.size();
    for (size_t k = 1; valid && k < n; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!valid) { c = b; n = 1; }
    i += n;
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  put(0);
  return out;
}

}  // namespace wmtext
