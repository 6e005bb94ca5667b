// File helpers of the freedb stores: whole-file reads and saves that replace a file only once
// the new content is completely on disk.
#pragma once

#include <string>

namespace freedbfile {

enum class ReadResult { Ok, Missing, Failed };

// The file's bytes; Missing when there is no such file.
ReadResult ReadWhole(const std::string& path, std::string& out);

// Writes the bytes to a new file in the same folder and renames it over the path, so that
// readers see the old content or the whole new one, and a failed save leaves the old content.
bool WriteAtomic(const std::string& path, const std::string& bytes);

// Line ends of stored text files.
constexpr const char* kLineEnd = "\r\n";

}  // namespace freedbfile
