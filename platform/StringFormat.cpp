/*
 * Formats into a stack buffer first and allocates for a second pass only when the text is longer.
 */
#include "platform/StringFormat.h"

#include <cstdio>

std::string StringPrintfV(const char* format, va_list args) {
  if (format == nullptr) return {};
  va_list copy;
  // vsnprintf uses up its va_list, so each pass needs its own copy.
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, args);
  std::vsnprintf(out.data(), out.size(), format, copy);
  va_end(copy);
  out.resize(static_cast<size_t>(n));
  return out;
}
