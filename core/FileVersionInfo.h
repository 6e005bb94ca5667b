// The version information of an executable file: the block the build embeds in every program and
// library. The program's own is `theVersionInfo`, which also fixes the program folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Str.h"
#include "platform/VersionBlock.h"

class CFileVersionInfo {
public:
  CFileVersionInfo();
  ~CFileVersionInfo();
  CFileVersionInfo(const CFileVersionInfo&) = delete;
  CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

  // Frees the version data and clears the translation; the directory stays.
  void Free();

  // 1 when the version block and its translation table were read, else 0. With keepDirectory
  // (whatever the outcome) the folder of path, ending with '/', becomes this object's directory
  // and the process's current directory.
  int Load(const std::string& path, bool keepDirectory);

  // The value "\StringFileInfo\<translation as %08lx>\<name>"; translation 0 is the loaded one
  // (language id in the high 16 bits, code page in the low 16). Empty when nothing is loaded or
  // the value is missing.
  CStr GetStringValue(const char* name, uint32_t translation = 0) const;

  // Copies the fixed version information; 0 when nothing is loaded or it is missing.
  int GetFixedInfo(FixedFileInfo& info) const;
  // "%u,%u,%u,%u" of the fixed product version; empty when unavailable.
  CStr GetFixedProductVersion() const;
  CStr GetFileVersion() const { return GetStringValue("FileVersion"); }
  CStr GetProductName() const { return GetStringValue("ProductName"); }
  CStr GetInternalName() const { return GetStringValue("InternalName"); }
  CStr GetProductVersion() const { return GetStringValue("ProductVersion"); }

  uint32_t GetTranslation() const { return m_translation; }
  // The kept directory ("" when none was kept).
  const char* GetDirectory() const { return m_directory ? m_directory->c_str() : ""; }

private:
  std::unique_ptr<VersionBlock> m_data;
  uint32_t m_translation = 0;
  std::unique_ptr<std::string> m_directory;
};

// The program's own version information, loaded at start-up with the program's file.
extern CFileVersionInfo theVersionInfo;
// The program folder with a trailing '/', kept by theVersionInfo; "" until it is known.
extern const char* theProgramDir;

// Full path of the running program's executable ("" when it cannot be read).
std::string GetProgramFilePath();
