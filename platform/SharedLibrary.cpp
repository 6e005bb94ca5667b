/*
 * Each object owns at most one dlopen handle. Load turns a bare name into a file name, opens it
 * and keeps either the path or the error text; Symbol looks names up through that handle. Load,
 * move assignment and the destructor all release the old library through Unload, so addresses
 * taken from Symbol must not be used after that.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The suffix must be given in lower case, because only the end of `s` is lowered.
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
}

}  // namespace

SharedLibrary::~SharedLibrary() { Unload(); }

// The source is left with a null handle, so its destructor does not close the library a second
// time.
SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    Unload();
    m_handle = std::exchange(other.m_handle, nullptr);
    m_path = std::move(other.m_path);
    m_error = std::move(other.m_error);
  }
  return *this;
}

std::string SharedLibrary::FileNameFor(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // Only the last extension goes: "plugins/Foo.Bar.DLL" becomes "plugins/foo.bar.so".
  if (EndsWithNoCase(base, ".dll") || EndsWithNoCase(base, ".so")) {
    base = base.substr(0, base.rfind('.'));
  }
  return folder + Lower(base) + ".so";
}

std::string SharedLibrary::ProgramDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  std::string dir = exe.parent_path().string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

bool SharedLibrary::Load(const std::string& name) {
  Unload();
  m_error.clear();
  if (name.empty()) {
    m_error = "no library name";
    return false;
  }
  std::string candidate;
  if (name.find('/') != std::string::npos) {
    candidate = name;
  } else {
    const std::string file = FileNameFor(name);
    const std::string nextToProgram = ProgramDirectory() + file;
    std::error_code ec;
    // A bare name makes dlopen search the library path.
    candidate = std::filesystem::exists(nextToProgram, ec) ? nextToProgram : file;
  }
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the library's symbols from resolving those of libraries loaded later.
  m_handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* e = ::dlerror();
    m_error = e ? e : "dlopen failed";
    return false;
  }
  m_path = candidate;
  return true;
}

void SharedLibrary::Unload() {
  if (m_handle) {
    ::dlclose(m_handle);
    m_handle = nullptr;
  }
  // m_error is kept, so LastError still answers after an Unload.
  m_path.clear();
}

void* SharedLibrary::Symbol(const char* name) const {
  if (!m_handle || !name) return nullptr;
  return ::dlsym(m_handle, name);
}
