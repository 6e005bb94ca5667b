/*
 * Reads and replaces whole files through POSIX descriptors, retrying reads and writes that a
 * signal interrupted.
 */
#include "freedb/FileUtil.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace freedbfile {

ReadResult ReadWhole(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ENOTDIR, a parent that is no folder, also counts as missing; other errors, such as denied
  // access, are failures.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::Failed;
  }
  // Only a hint: the loop reads until end of file, whatever the size was.
  out.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      out.clear();
      return ReadResult::Failed;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

bool WriteAtomic(const std::string& path, const std::string& bytes) {
  // The temporary name carries a '.', so that folder listings that take only names without an
  // extension never see it.
  std::vector<char> tmp(path.begin(), path.end());
  const std::string suffix = ".tmpXXXXXX";
  tmp.insert(tmp.end(), suffix.begin(), suffix.end());
  // mkstemp needs a writable, terminated buffer and puts the real name over the X's.
  tmp.push_back('\0');
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  struct stat old {};
  // mkstemp creates the file with mode 0600, so the old file's permission bits are carried over.
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool ok = ::fchmod(fd, mode) == 0;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A write may be partial: 4 of 10 bytes taken leaves 6 for the next pass.
    p += n;
    left -= static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // Close comes first in the expression, so it runs even after a failure.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.data(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.data());
  return ok;
}

}  // namespace freedbfile
