// The version block that the build embeds in every executable and shared library (ELF section
// ".tw_version"), read back from a file by path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Layout of the fixed version information (52 bytes, little-endian fields).
struct FixedFileInfo {
  uint32_t signature;         // 0xFEEF04BD
  uint32_t structVersion;     // 0x00010000
  uint32_t fileVersionMS;
  uint32_t fileVersionLS;
  uint32_t productVersionMS;
  uint32_t productVersionLS;
  uint32_t fileFlagsMask;
  uint32_t fileFlags;
  uint32_t fileOS;
  uint32_t fileType;
  uint32_t fileSubtype;
  uint32_t fileDateMS;
  uint32_t fileDateLS;
};
static_assert(sizeof(FixedFileInfo) == 52);

struct VersionBlock {
  FixedFileInfo fixed{};
  // Translation entries as stored: language id, code page.
  std::vector<std::pair<uint16_t, uint16_t>> translations;
  // Sub-block paths ("\StringFileInfo\040904b0\FileVersion") and their values, in file order.
  std::vector<std::pair<std::string, std::string>> strings;

  // Value of a string sub-block path (exact match of the path, hex digits case-insensitive).
  std::optional<std::string> QueryString(const std::string& path) const;
};

// Reads the block of an ELF file; nullopt when the file cannot be read, is not ELF or has none.
std::optional<VersionBlock> ReadVersionBlock(const std::string& path);

// Parses the text form of a block (what the section holds).
std::optional<VersionBlock> ParseVersionBlock(const std::string& text);
