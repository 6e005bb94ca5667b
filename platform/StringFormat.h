// printf-style formatting into a std::string, any length.
#pragma once

#include <cstdarg>
#include <string>

std::string StringPrintfV(const char* format, va_list args);
