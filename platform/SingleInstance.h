// One running instance per user: an exclusive lock on a file in the configuration folder.
#pragma once

#include <string>

class SingleInstanceLock {
public:
  // Takes the lock on the file (created when missing), waiting up to waitMs for an instance
  // that is ending (a restart); Acquired() tells whether it was had.
  explicit SingleInstanceLock(const std::string& lockFile, int waitMs = 0);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  bool Acquired() const { return m_fd >= 0; }

private:
  int m_fd = -1;
};
