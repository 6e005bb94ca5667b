/*
 * Holds an flock on an open descriptor for the object's lifetime; the lock counts, not the file's
 * existence, so a leftover file blocks nobody.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock(const std::string& lockFile, int waitMs) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(lockFile).parent_path(), ec);
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // With waitMs 250 it tries at about 0, 100, 200 and 300 ms; with 0, once.
  for (int waited = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; waited += 100) {
    if (waited >= waitMs) {
      ::close(fd);
      return;
    }
    ::usleep(100 * 1000);
  }
  m_fd = fd;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}
