// A run-time library loaded with dlopen and released with the object. Windows library names map
// to lower-case base name + ".so" ("lame_enc.dll" -> "lame_enc.so"), searched next to the program
// and then on the library path.
#pragma once

#include <string>

class SharedLibrary {
public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;

  // "WNASPI32_.DLL" -> "wnaspi32_.so"; a name that already ends in ".so" is only lower-cased in
  // its base name as well; a path keeps its folder.
  static std::string FileNameFor(const std::string& name);
  // The executable's folder, ending with '/'.
  static std::string ProgramDirectory();

  // A name without '/' is mapped and looked for next to the program, then on the library path;
  // a path is loaded as it is. Any library loaded before is released first. False on failure
  // (LastError tells why).
  bool Load(const std::string& name);
  void Unload();
  bool IsLoaded() const { return m_handle != nullptr; }

  // The address of an exported symbol, nullptr when missing or nothing is loaded.
  void* Symbol(const char* name) const;
  template <class F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

  // The file the library was loaded from (as given to dlopen).
  const std::string& Path() const { return m_path; }
  const std::string& LastError() const { return m_error; }

private:
  void* m_handle = nullptr;
  std::string m_path;
  std::string m_error;
};
