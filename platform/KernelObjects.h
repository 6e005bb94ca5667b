// Kernel objects of the CD access layer: named mutexes and named shared memory that exclude and
// share across processes (POSIX shared memory, process-shared robust mutexes), and in-process
// events and semaphores.
//
// A named object lives while some process has it open, as on the system the layer comes from: the
// last one to close it removes it, and a process that dies (even killed) lets go of it, so the
// next opener finds it new and zeroed. A mutex whose holder died is handed to the next waiter
// as abandoned. Names are the caller's ("QwdevMainMutex"); they become "/tw-<prefix><name>"
// with the characters outside [A-Za-z0-9._-] escaped, where <prefix> is the environment
// variable TRACKWRIGHT_KOBJ_PREFIX (empty when unset), so that parallel test processes keep
// their objects apart.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace KernelObjects {
constexpr unsigned kInfinite = 0xFFFFFFFFu;  // a wait without time-out
// The POSIX shared-memory name of a caller's object name; empty when it is too long.
std::string ShmName(const std::string& name);
}  // namespace KernelObjects

namespace kobj_detail {
class Segment;
}

// Named memory shared by every process that opens the same name.
class SharedMemory {
public:
  // Opens the object of that name, creating it (zero-filled) when no process has it open.
  // nullptr on failure (errno in *error): an existing object smaller than `size`, a name used by
  // a mutex, or a system error.
  static std::unique_ptr<SharedMemory> Create(const std::string& name, size_t size, int* error = nullptr);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  void* Data() const;
  size_t Size() const { return m_size; }
  // True when this open created the object (no process had it open before).
  bool Created() const;

private:
  SharedMemory(std::unique_ptr<kobj_detail::Segment> segment, size_t size);
  std::unique_ptr<kobj_detail::Segment> m_segment;
  size_t m_size;
};

enum class WaitResult {
  Acquired,   // the lock is held
  Abandoned,  // held too; the previous holder ended without unlocking (the data it guarded may
              // be half-changed)
  TimedOut,
  Failed,
};

// A recursive mutex shared by every process that opens the same name.
class NamedMutex {
public:
  // Opens the mutex of that name, creating it when no process has it open (*created tells).
  // nullptr on failure (errno in *error), e.g. a name used by shared memory.
  static std::unique_ptr<NamedMutex> Create(const std::string& name, bool* created = nullptr,
                                            int* error = nullptr);
  // Unlocks what the calling thread still holds through this object.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Waits at most timeoutMs (0: only tries, KernelObjects::kInfinite: no limit). The owning
  // thread may lock again; each lock needs its unlock.
  WaitResult Lock(unsigned timeoutMs);
  // False when the calling thread does not hold the mutex.
  bool Unlock();
  const std::string& Name() const { return m_name; }

private:
  NamedMutex(std::unique_ptr<kobj_detail::Segment> segment, std::string name);
  void* Handle() const;
  std::unique_ptr<kobj_detail::Segment> m_segment;
  std::string m_name;
  std::mutex m_countMutex;
  std::thread::id m_owner;
  unsigned m_count = 0;  // locks the owner holds through this object
};

// An event that stays set until reset (in-process).
class ManualResetEvent {
public:
  explicit ManualResetEvent(bool initiallySet = false) : m_set(initiallySet) {}
  void Set();
  void Reset();
  bool IsSet() const;
  // True when the event is set within timeoutMs (KernelObjects::kInfinite: no limit).
  bool Wait(unsigned timeoutMs) const;

private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
  bool m_set;
};

// A counting semaphore with a maximum (in-process).
class Semaphore {
public:
  Semaphore(long initialCount, long maximumCount);
  // Takes one count, waiting at most timeoutMs (0: only tries, KernelObjects::kInfinite: no limit).
  bool Acquire(unsigned timeoutMs);
  // Adds `count`; false (and no change) when the count would pass the maximum or count < 1.
  bool Release(long count = 1, long* previousCount = nullptr);
  long Count() const;

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  long m_count;
  const long m_maximum;
};
