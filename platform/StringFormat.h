// printf-style formatting into a std::string, any length.
#pragma once

#include <cstdarg>
#include <string>

std::string StringPrintfV(const char* format, va_list args);
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
