/*
 * Keeps the version block of an executable file in memory and answers queries from it, and finds
 * the path of the running program. Until Load has succeeded, the version getters give empty
 * results. Loading with keepDirectory also changes the process's current directory, and on
 * theVersionInfo it sets theProgramDir, which points into that object's own string.
 */
#include "core/FileVersionInfo.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

CFileVersionInfo theVersionInfo;
const char* theProgramDir = "";

CFileVersionInfo::CFileVersionInfo() = default;

CFileVersionInfo::~CFileVersionInfo() {
  // Code that runs during exit after this object is gone still finds a valid (empty) text.
  if (this == &theVersionInfo) theProgramDir = "";
}

void CFileVersionInfo::Free() {
  m_data.reset();
  m_translation = 0;
}

int CFileVersionInfo::Load(const std::string& path, bool keepDirectory) {
  Free();
  int result = 0;
  if (std::optional<VersionBlock> block = ReadVersionBlock(path)) {
    if (!block->translations.empty()) {
      // Copied out before the block is moved from below. Language 0x0409 with code page 0x04B0
      // packs to 0x040904B0.
      const auto [language, codePage] = block->translations.front();
      m_translation = (static_cast<uint32_t>(language) << 16) | codePage;
      m_data = std::make_unique<VersionBlock>(std::move(*block));
      result = 1;
    }
  }
  if (keepDirectory) {
    // "/opt/app/prog" keeps "/opt/app/"; a path without a slash keeps "" and leaves the current
    // directory alone.
    const size_t slash = path.rfind('/');
    m_directory = std::make_unique<std::string>(
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
    // The assignment above freed any earlier directory text, so the pointer has to be renewed with
    // it.
    if (this == &theVersionInfo) theProgramDir = m_directory->c_str();
    if (!m_directory->empty() && ::chdir(m_directory->c_str()) != 0) {
      // The folder may be gone; relative paths then keep their old meaning.
    }
  }
  return result;
}

CStr CFileVersionInfo::GetStringValue(const char* name, uint32_t translation) const {
  if (!m_data || name == nullptr) return CStr();
  if (translation == 0) translation = m_translation;
  char prefix[40];
  std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%08lx\\",
                static_cast<unsigned long>(translation));
  if (std::optional<std::string> value = m_data->QueryString(prefix + std::string(name)))
    return CStr(*value);
  return CStr();
}

int CFileVersionInfo::GetFixedInfo(FixedFileInfo& info) const {
  // On failure the caller's info is left untouched.
  if (!m_data || m_data->fixed.signature != 0xFEEF04BD) return 0;
  info = m_data->fixed;
  return 1;
}

CStr CFileVersionInfo::GetFixedProductVersion() const {
  FixedFileInfo info{};
  if (!GetFixedInfo(info)) return CStr();
  char text[64];
  // High word first: 0x00010002 and 0x00030004 give "1,2,3,4".
  std::snprintf(text, sizeof text, "%u,%u,%u,%u", info.productVersionMS >> 16,
                info.productVersionMS & 0xFFFF, info.productVersionLS >> 16,
                info.productVersionLS & 0xFFFF);
  return CStr(text);
}

std::string GetProgramFilePath() {
  std::vector<char> buffer(512);
  for (;;) {
    // readlink cuts a long path without an error and adds no terminator, so a completely filled
    // buffer counts as cut and is doubled, up to 65536 bytes.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    if (buffer.size() >= (1u << 16)) return {};
    buffer.resize(buffer.size() * 2);
  }
}
