// The program's settings store: an INI file under the configuration folder, read and written with
// registry semantics (names compare case-insensitively, "Sect\Sub" sections nest).
//
// Results in the platform layer: true, an object or a value on success; false, null or nullopt
// on failure, with the errno in an `int* error` where the system gives one (a SCSI command
// answers its whole ScsiResult). A missing stored value reads as the caller's default. Only
// WorkerThreads::Start throws (std::system_error); MainThread::Invoke passes on what its call
// throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Profile {

// Default file: $XDG_CONFIG_HOME/Quillware/Trackwright.ini (~/.config/Quillware/Trackwright.ini).
// Tests and benchmarks call SetFile with a temporary path before anything else reads settings.
// SetFile first writes what is pending to the previous file.
// Writes change the values at once for every reader; the file itself is written a moment later
// in the background (a burst of writes costs one save), by Flush, by SetFile and at exit.
// The Write and Delete functions therefore report only what they did in memory; Flush reports
// whether the file could be written.
void SetFile(const std::string& path);
std::string GetFile();

// Section and value names compare ignoring case; a name that already exists keeps its stored
// spelling. "Sect\Sub" sections nest ('/' separates too).

// A missing value or one that is not an integer (a text that is not a plain decimal number in
// the range of int, or a binary value) gives the default.
int GetInt(const std::string& section, const std::string& name, int defaultValue);
bool WriteInt(const std::string& section, const std::string& name, int value);

// Texts are kept exactly (bytes that are not UTF-8 are taken as Latin-1 when written). A binary
// value gives the default; a number reads as its decimal text.
std::string GetString(const std::string& section, const std::string& name,
                      const std::string& defaultValue = {});
bool WriteString(const std::string& section, const std::string& name, const std::string& value);

// Binary values keep their exact bytes and size; nullopt when missing or when the value is a
// text or a number rather than binary.
std::optional<std::vector<uint8_t>> GetBinary(const std::string& section, const std::string& name);
bool WriteBinary(const std::string& section, const std::string& name, const void* data, size_t size);

bool HasValue(const std::string& section, const std::string& name);
// False when there was no such value or section. A section goes with its sub-sections. Names
// spelled in more than one letter case (a hand-edited file) all go, so that none comes back.
bool DeleteValue(const std::string& section, const std::string& name);
bool DeleteSection(const std::string& section);
// Names of the section's values (not of its sub-sections), as stored.
std::vector<std::string> GetValueNames(const std::string& section);

// Writes pending changes to the file; false when that failed (the values stay in memory and
// are written again with the next change or flush).
bool Flush();

}  // namespace Profile
