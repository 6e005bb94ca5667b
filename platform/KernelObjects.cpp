#include "platform/KernelObjects.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

std::string KernelObjects::ShmName(const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  auto escape = [](const std::string& s, std::string& out) {
    for (unsigned char c : s) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 0x0F];
      }
    }
  };
  std::string out = "/tw-";
  if (const char* prefix = std::getenv("TRACKWRIGHT_KOBJ_PREFIX")) escape(prefix, out);
  escape(name, out);
  if (out.size() - 1 > NAME_MAX) return {};
  return out;
}

namespace kobj_detail {

// Every named object is a shared-memory file with this header in front of its data. Open-file-
// description locks on the file keep the lifetime: each open holds a read lock on byte 1 (so
// the last one can tell it is alone, and a dead process holds nothing), and opening and closing
// hold a write lock on byte 0 (so that creation, initialisation and removal do not interleave).
enum Kind : uint32_t { kMemory = 1, kMutex = 2 };
constexpr uint32_t kMagic = 0x4A424F54;  // "TOBJ"
constexpr size_t kHeaderSize = 64;

struct Header {
  std::atomic<uint32_t> magic;
  uint32_t kind;
  uint64_t size;
};
static_assert(sizeof(Header) <= kHeaderSize);

static int OfdLock(int fd, short type, off_t byte, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  fl.l_pid = 0;
  int rc;
  do {
    rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

static bool SameFile(int fd, const std::string& shmName) {
  const int other = ::shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (other < 0) return false;
  struct stat a {}, b {};
  const bool same = ::fstat(fd, &a) == 0 && ::fstat(other, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
  ::close(other);
  return same;
}

class Segment {
public:
  static std::unique_ptr<Segment> Open(const std::string& name, Kind kind, size_t size,
                                       const std::function<bool(void*)>& init, int* error);
  ~Segment();
  void* Data() const { return static_cast<uint8_t*>(m_base) + kHeaderSize; }
  bool Created() const { return m_created; }
  // Keeps the memory mapped after the object goes (another thread still uses it).
  void KeepMapped() { m_keepMapped = true; }

private:
  Segment() = default;
  std::string m_shmName;
  int m_fd = -1;
  void* m_base = nullptr;
  size_t m_mapped = 0;
  bool m_created = false;
  bool m_keepMapped = false;
  pid_t m_pid = 0;
};

std::unique_ptr<Segment> Segment::Open(const std::string& name, Kind kind, size_t size,
                                       const std::function<bool(void*)>& init, int* error) {
  auto fail = [&](int e) -> std::unique_ptr<Segment> {
    if (error) *error = e;
    return nullptr;
  };
  const std::string shmName = KernelObjects::ShmName(name);
  if (shmName.empty()) return fail(ENAMETOOLONG);
  const size_t total = kHeaderSize + size;

  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errno);
    if (OfdLock(fd, F_WRLCK, 0, true) < 0) {
      const int e = errno;
      ::close(fd);
      return fail(e);
    }
    // The last user may have removed the name between our open and our lock: start again.
    if (!SameFile(fd, shmName)) {
      ::close(fd);
      continue;
    }
    std::unique_ptr<Segment> s(new Segment);
    s->m_shmName = shmName;
    s->m_fd = fd;
    s->m_pid = ::getpid();
    auto abandon = [&](int e) {
      if (s->m_base) ::munmap(s->m_base, s->m_mapped);
      s->m_base = nullptr;
      if (s->m_created) ::shm_unlink(shmName.c_str());
      ::close(fd);
      s->m_fd = -1;
      return fail(e);
    };

    if (OfdLock(fd, F_WRLCK, 1, false) == 0) {
      // Nobody has it open: it is new, or left by processes that ended. Start it afresh.
      s->m_created = true;
      if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(total)) != 0) return abandon(errno);
      s->m_mapped = total;
      s->m_base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (s->m_base == MAP_FAILED) {
        s->m_base = nullptr;
        return abandon(errno);
      }
      Header* h = static_cast<Header*>(s->m_base);
      h->kind = kind;
      h->size = size;
      if (init && !init(s->Data())) return abandon(EINVAL);
      h->magic.store(kMagic, std::memory_order_release);
      if (OfdLock(fd, F_RDLCK, 1, false) != 0) return abandon(errno);
    } else {
      if (OfdLock(fd, F_RDLCK, 1, false) != 0) return abandon(errno);
      struct stat st {};
      if (::fstat(fd, &st) != 0) return abandon(errno);
      if (static_cast<size_t>(st.st_size) < kHeaderSize) return abandon(EINVAL);
      s->m_mapped = static_cast<size_t>(st.st_size);
      s->m_base = ::mmap(nullptr, s->m_mapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (s->m_base == MAP_FAILED) {
        s->m_base = nullptr;
        return abandon(errno);
      }
      const Header* h = static_cast<const Header*>(s->m_base);
      if (h->magic.load(std::memory_order_acquire) != kMagic) return abandon(EINVAL);
      if (h->kind != kind) return abandon(EEXIST);  // the name belongs to another kind of object
      if (h->size < size || kHeaderSize + h->size > s->m_mapped) return abandon(EINVAL);
    }
    OfdLock(fd, F_UNLCK, 0, false);
    if (error) *error = 0;
    return s;
  }
  return fail(EAGAIN);
}

Segment::~Segment() {
  if (m_base && !m_keepMapped) ::munmap(m_base, m_mapped);
  if (m_fd < 0) return;
  // A copy inherited by a forked child shares the parent's open: it must not remove the name.
  if (::getpid() == m_pid && OfdLock(m_fd, F_WRLCK, 0, true) == 0) {
    if (OfdLock(m_fd, F_WRLCK, 1, false) == 0 && SameFile(m_fd, m_shmName)) ::shm_unlink(m_shmName.c_str());
  }
  ::close(m_fd);  // drops our locks
}

}  // namespace kobj_detail

using kobj_detail::Segment;

// ---- SharedMemory -------------------------------------------------------------------------------

SharedMemory::SharedMemory(std::unique_ptr<Segment> segment, size_t size)
    : m_segment(std::move(segment)), m_size(size) {}
SharedMemory::~SharedMemory() = default;

std::unique_ptr<SharedMemory> SharedMemory::Create(const std::string& name, size_t size, int* error) {
  auto segment = Segment::Open(name, kobj_detail::kMemory, size, nullptr, error);
  if (!segment) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(segment), size));
}

void* SharedMemory::Data() const { return m_segment->Data(); }
bool SharedMemory::Created() const { return m_segment->Created(); }

// ---- NamedMutex ---------------------------------------------------------------------------------

NamedMutex::NamedMutex(std::unique_ptr<Segment> segment, std::string name)
    : m_segment(std::move(segment)), m_name(std::move(name)) {}

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name, bool* created, int* error) {
  auto init = [](void* memory) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(static_cast<pthread_mutex_t*>(memory), &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
  };
  auto segment = Segment::Open(name, kobj_detail::kMutex, sizeof(pthread_mutex_t), init, error);
  if (!segment) return nullptr;
  if (created) *created = segment->Created();
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(segment), name));
}

NamedMutex::~NamedMutex() {
  std::lock_guard lock(m_countMutex);
  if (m_count == 0) return;
  if (m_owner == std::this_thread::get_id()) {
    auto* m = static_cast<pthread_mutex_t*>(Handle());
    while (m_count > 0 && pthread_mutex_unlock(m) == 0) --m_count;
  } else {
    // Another thread holds the mutex through this object; its thread keeps a reference to the
    // memory until it unlocks or ends, so the memory stays mapped.
    m_segment->KeepMapped();
  }
}

void* NamedMutex::Handle() const { return m_segment->Data(); }

WaitResult NamedMutex::Lock(unsigned timeoutMs) {
  auto* m = static_cast<pthread_mutex_t*>(Handle());
  int rc;
  [[maybe_unused]] bool timed = false;
  if (timeoutMs == 0) {
    rc = pthread_mutex_trylock(m);
    if (rc == EBUSY) return WaitResult::TimedOut;
  } else if (timeoutMs == KernelObjects::kInfinite) {
    rc = pthread_mutex_lock(m);
  } else {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer does not see pthread_mutex_clocklock; give it the wall-clock variant.
    constexpr clockid_t kClock = CLOCK_REALTIME;
#else
    constexpr clockid_t kClock = CLOCK_MONOTONIC;  // a change of the system time does not matter
#endif
    timespec until {};
    clock_gettime(kClock, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    timed = true;
#if defined(__SANITIZE_THREAD__)
    rc = pthread_mutex_timedlock(m, &until);
#else
    rc = pthread_mutex_clocklock(m, kClock, &until);
#endif
  }
  WaitResult result;
  if (rc == 0) {
    result = WaitResult::Acquired;
  } else if (rc == EOWNERDEAD) {
    // The holder died: the lock is ours; make the mutex usable again.
    pthread_mutex_consistent(m);
#if defined(__SANITIZE_THREAD__)
    if (timed) {  // its interceptor does not record this case
      __tsan_mutex_pre_lock(m, __tsan_mutex_try_lock);
      __tsan_mutex_post_lock(m, __tsan_mutex_try_lock, 0);
    }
#endif
    result = WaitResult::Abandoned;
  } else if (rc == ETIMEDOUT) {
    return WaitResult::TimedOut;
  } else {
    return WaitResult::Failed;
  }
  std::lock_guard lock(m_countMutex);
  m_owner = std::this_thread::get_id();
  ++m_count;
  return result;
}

bool NamedMutex::Unlock() {
  if (pthread_mutex_unlock(static_cast<pthread_mutex_t*>(Handle())) != 0) return false;
  std::lock_guard lock(m_countMutex);
  if (m_count > 0 && m_owner == std::this_thread::get_id()) --m_count;
  return true;
}

// ---- ManualResetEvent, Semaphore ----------------------------------------------------------------

// Notifying under the lock: a woken waiter may destroy the object as soon as the lock is free.
void ManualResetEvent::Set() {
  std::lock_guard lock(m_mutex);
  m_set = true;
  m_cv.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard lock(m_mutex);
  m_set = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard lock(m_mutex);
  return m_set;
}

bool ManualResetEvent::Wait(unsigned timeoutMs) const {
  std::unique_lock lock(m_mutex);
  if (timeoutMs == KernelObjects::kInfinite) {
    m_cv.wait(lock, [&] { return m_set; });
    return true;
  }
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_set; });
}

Semaphore::Semaphore(long initialCount, long maximumCount)
    : m_count(initialCount < 0 ? 0 : initialCount), m_maximum(maximumCount < 1 ? 1 : maximumCount) {
  if (m_count > m_maximum) m_count = m_maximum;
}

bool Semaphore::Acquire(unsigned timeoutMs) {
  std::unique_lock lock(m_mutex);
  auto available = [&] { return m_count > 0; };
  if (timeoutMs == KernelObjects::kInfinite) {
    m_cv.wait(lock, available);
  } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), available)) {
    return false;
  }
  --m_count;
  return true;
}

bool Semaphore::Release(long count, long* previousCount) {
  std::lock_guard lock(m_mutex);
  if (previousCount) *previousCount = m_count;
  if (count < 1 || count > m_maximum - m_count) return false;
  m_count += count;
  if (count == 1) m_cv.notify_one();
  else m_cv.notify_all();
  return true;
}

long Semaphore::Count() const {
  std::lock_guard lock(m_mutex);
  return m_count;
}
