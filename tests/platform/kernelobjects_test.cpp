/*
 * Exercises named mutexes, named shared memory, a manual-reset event and a counting semaphore,
 * between threads and between forked processes. The fixture puts a name prefix of its own for each
 * test into the environment, which forked children inherit, so parent and child reach one object
 * by opening the same short name. Child bodies report failures as numbered exit codes, because a
 * gtest failure recorded in a child would not reach the parent's results. Pipes carry single
 * letters that force the two processes into a fixed order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/KernelObjects.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test names its objects apart from every other test process.
class KernelObjectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (const char* old = std::getenv("TRACKWRIGHT_KOBJ_PREFIX")) m_oldPrefix = old;
    // Static, so it keeps counting over the tests of one process: in process 4711 the first prefix
    // is "kotest-4711-0-" and the next "kotest-4711-1-".
    static int counter = 0;
    m_prefix = "kotest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-";
    ::setenv("TRACKWRIGHT_KOBJ_PREFIX", m_prefix.c_str(), 1);
  }
  // Overwrites whatever is there, so it also works after a test has unset the variable itself.
  void TearDown() override { ::setenv("TRACKWRIGHT_KOBJ_PREFIX", m_oldPrefix.c_str(), 1); }
  std::string m_prefix;
  std::string m_oldPrefix;
};

// A one-way byte channel between parent and child.
class Channel {
public:
  // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and cannot be
  // used in a constructor.
  Channel() { EXPECT_EQ(::pipe(m_fd), 0); }
  ~Channel() {
    ::close(m_fd[0]);
    ::close(m_fd[1]);
  }
  // The `!` uses up the result, since GCC still warns about an ignored write when it is only cast
  // to void. A lost byte shows up as a timeout in Receive.
  void Send(char c) { (void)!::write(m_fd[1], &c, 1); }
  // The next byte, or 0 when none came within the time.
  char Receive(int timeoutMs = 10000) {
    // After a fork both processes keep both ends open, so a peer that dies causes no end-of-file
    // here. The timeout is what ends such a wait.
    pollfd p{m_fd[0], POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return 0;
    char c = 0;
    return ::read(m_fd[0], &c, 1) == 1 ? c : 0;
  }

private:
  int m_fd[2] = {-1, -1};
};

// Runs `body` in a child process; its result is the exit code.
pid_t Fork(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  // The body has returned, and its handles are closed, before _exit runs. _exit skips the exit
  // handlers and stdio buffers copied from the parent, and keeps the child from running on into
  // the remaining tests.
  if (pid == 0) ::_exit(body());
  return pid;
}

// Waits for the child and reaps it. Death by a signal gives 128 plus its number, so SIGKILL (9)
// reads as 137 and cannot be mistaken for the small codes the bodies return.
int ExitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(KernelObjectsTest, NamesBecomeShmNames) {
  EXPECT_EQ(KernelObjects::ShmName("QwdevcdMtx03"), "/tw-" + m_prefix + "QwdevcdMtx03");
  // A slash cannot stand inside a shared memory name. Escaping the percent sign too keeps "a/" and
  // a literal "a%2F" from becoming the same name.
  EXPECT_EQ(KernelObjects::ShmName("a/b c%"), "/tw-" + m_prefix + "a%2Fb%20c%25");
  ::unsetenv("TRACKWRIGHT_KOBJ_PREFIX");
  // The prefix is looked up at each call, so unsetting the variable takes effect at once.
  EXPECT_EQ(KernelObjects::ShmName("Qwdevmemmap2"), "/tw-Qwdevmemmap2");
  EXPECT_EQ(KernelObjects::ShmName(std::string(300, 'x')), "");
  int error = 0;
  EXPECT_FALSE(SharedMemory::Create(std::string(300, 'x'), 16, &error));
  EXPECT_EQ(error, ENAMETOOLONG);
}

TEST_F(KernelObjectsTest, TwoProcessesExcludeEachOther) {
  auto mutex = NamedMutex::Create("QwdevGetHandle");
  ASSERT_TRUE(mutex);
  // Taken before the fork, so the child's first attempt is sure to meet a held mutex.
  ASSERT_EQ(mutex->Lock(1000), WaitResult::Acquired);
  Channel toParent, toChild;
  const pid_t child = Fork([&] {
    // Starts as true, so the check below also fails if Create leaves it unwritten.
    bool created = true;
    auto m = NamedMutex::Create("QwdevGetHandle", &created);
    if (!m || created) return 1;
    if (m->Lock(100) != WaitResult::TimedOut) return 2;
    // The letters run T, U, L, Q: the child has timed out, the parent has unlocked, the child has
    // locked, the child may unlock and leave.
    toParent.Send('T');
    if (toChild.Receive() != 'U') return 3;
    if (m->Lock(5000) != WaitResult::Acquired) return 4;
    toParent.Send('L');
    if (toChild.Receive() != 'Q') return 5;
    return m->Unlock() ? 0 : 6;
  });
  EXPECT_EQ(toParent.Receive(), 'T') << "the child did not time out while the parent held the mutex";
  ASSERT_TRUE(mutex->Unlock());
  toChild.Send('U');
  EXPECT_EQ(toParent.Receive(), 'L');
  EXPECT_EQ(mutex->Lock(100), WaitResult::TimedOut) << "now the child holds it";
  toChild.Send('Q');
  EXPECT_EQ(ExitCode(child), 0);
  // Acquired and not Abandoned, because the child unlocked before it exited.
  EXPECT_EQ(mutex->Lock(1000), WaitResult::Acquired);
  mutex->Unlock();
}

TEST_F(KernelObjectsTest, CountersUnderTheMutexAddUpAcrossProcesses) {
  constexpr int kProcesses = 3, kRounds = 3000;
  // Held by the parent for the whole test, so the object and its count outlive each worker's own
  // handle.
  auto memory = SharedMemory::Create("Counter", sizeof(long));
  ASSERT_TRUE(memory);
  auto work = [] {
    auto m = NamedMutex::Create("CounterMutex");
    auto shared = SharedMemory::Create("Counter", sizeof(long));
    if (!m || !shared) return 1;
    // Volatile makes each round really load and store the shared value instead of keeping it in a
    // register.
    volatile long* value = static_cast<volatile long*>(shared->Data());
    for (int i = 0; i < kRounds; ++i) {
      if (m->Lock(10000) != WaitResult::Acquired) return 2;
      const long v = *value;
      // Yielding between the load and the store widens the gap in which a mutex that fails to
      // exclude would lose an increment.
      if (i % 64 == 0) sched_yield();  // give another process the chance to break in
      *value = v + 1;
      m->Unlock();
    }
    return 0;
  };
  pid_t children[kProcesses - 1];
  // The parent is the third worker, so two children are enough: 3 processes of 3000 rounds must
  // give 9000.
  for (pid_t& c : children) c = Fork(work);
  EXPECT_EQ(work(), 0);
  for (pid_t c : children) EXPECT_EQ(ExitCode(c), 0);
  EXPECT_EQ(*static_cast<long*>(memory->Data()), long(kProcesses) * kRounds);
}

TEST_F(KernelObjectsTest, AKilledHolderDoesNotLockForever) {
  Channel toParent;
  const pid_t child = Fork([&] {
    auto m = NamedMutex::Create("QwdevcdMtx00");
    if (!m || m->Lock(1000) != WaitResult::Acquired) return 1;
    toParent.Send('L');
    for (;;) ::pause();
  });
  ASSERT_EQ(toParent.Receive(), 'L');
  auto mutex = NamedMutex::Create("QwdevcdMtx00");
  ASSERT_TRUE(mutex);
  // While the holder lives, its mutex is merely busy, not abandoned.
  EXPECT_EQ(mutex->Lock(100), WaitResult::TimedOut);

  // Killed while the parent waits: the waiter gets the mutex as abandoned.
  std::thread killer([&] {
    // Gives the main thread time to be waiting in Lock when the holder dies.
    std::this_thread::sleep_for(50ms);
    ::kill(child, SIGKILL);
  });
  EXPECT_EQ(mutex->Lock(10000), WaitResult::Abandoned);
  killer.join();
  // The child is reaped only here, so the lock above was handed over while the dead process was
  // still unreaped.
  EXPECT_EQ(ExitCode(child), 128 + SIGKILL);
  // Abandoned still means the caller owns the mutex, so it has to be unlocked like any other lock.
  ASSERT_TRUE(mutex->Unlock());
  EXPECT_EQ(mutex->Lock(0), WaitResult::Acquired) << "consistent again";
  EXPECT_TRUE(mutex->Unlock());
}

TEST_F(KernelObjectsTest, MutexIsRecursiveForItsOwnerOnly) {
  auto mutex = NamedMutex::Create("QwdevMainMutex");
  ASSERT_TRUE(mutex);
  auto other = NamedMutex::Create("QwdevMainMutex");
  ASSERT_TRUE(other);
  // Tries the lock from a fresh thread and gives it back if it got it, leaving the state as it
  // was. The join makes reading `r` afterwards free of a race.
  auto fromAnotherThread = [&](unsigned timeoutMs) {
    WaitResult r = WaitResult::Failed;
    std::thread([&] {
      r = other->Lock(timeoutMs);
      if (r == WaitResult::Acquired) other->Unlock();
    }).join();
    return r;
  };
#if !defined(__SANITIZE_THREAD__)  // which reports the deliberate misuse
  EXPECT_FALSE(mutex->Unlock()) << "not held";
#endif
  ASSERT_EQ(mutex->Lock(0), WaitResult::Acquired);
  ASSERT_EQ(other->Lock(0), WaitResult::Acquired) << "the same thread through another handle";
  // The third level of one thread's lock, counted over both handles. An infinite wait returns at
  // once because the caller is already the owner.
  ASSERT_EQ(mutex->Lock(KernelObjects::kInfinite), WaitResult::Acquired);

  const auto before = Clock::now();
  EXPECT_EQ(fromAnotherThread(80), WaitResult::TimedOut);
  // Only the lower bound is checked, as a loaded machine can stretch a wait.
  EXPECT_GE(Clock::now() - before, 80ms);
  EXPECT_TRUE(mutex->Unlock());
  EXPECT_TRUE(other->Unlock());
  EXPECT_EQ(fromAnotherThread(0), WaitResult::TimedOut) << "one lock is still held";
  EXPECT_TRUE(mutex->Unlock());
  EXPECT_EQ(fromAnotherThread(1000), WaitResult::Acquired);
}

TEST_F(KernelObjectsTest, ClosingAHandleReleasesWhatItsThreadHolds) {
  auto mutex = NamedMutex::Create("QwdevCacheMutex");
  auto keep = NamedMutex::Create("QwdevCacheMutex");
  ASSERT_TRUE(mutex && keep);
  ASSERT_EQ(mutex->Lock(0), WaitResult::Acquired);
  ASSERT_EQ(mutex->Lock(0), WaitResult::Acquired);
  // Closing must undo both lock levels. `keep` holds the object open, so the other thread tests
  // the release and not a newly made mutex.
  mutex.reset();
  WaitResult r = WaitResult::Failed;
  std::thread([&] {
    r = keep->Lock(1000);
    if (r == WaitResult::Acquired) keep->Unlock();
  }).join();
  EXPECT_EQ(r, WaitResult::Acquired);
}

TEST_F(KernelObjectsTest, SharedMemoryIsCreatedZeroedOnceAndLivesWhileOpen) {
  int error = 0;
  auto first = SharedMemory::Create("Qwdevmemmap2", 1804, &error);
  ASSERT_TRUE(first) << std::strerror(error);
  EXPECT_TRUE(first->Created());
  // The size asked for, not one rounded up to whole pages.
  EXPECT_EQ(first->Size(), 1804u);
  auto* bytes = static_cast<uint8_t*>(first->Data());
  for (size_t i = 0; i < 1804; ++i) ASSERT_EQ(bytes[i], 0) << i;
  std::memset(bytes, 0x5A, 1804);

  auto second = SharedMemory::Create("Qwdevmemmap2", 1804);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->Created());
  EXPECT_EQ(static_cast<uint8_t*>(second->Data())[1803], 0x5A);
  static_cast<uint8_t*>(second->Data())[0] = 0x11;
  EXPECT_EQ(bytes[0], 0x11) << "one memory";

  EXPECT_FALSE(SharedMemory::Create("Qwdevmemmap2", 1805, &error)) << "larger than the existing object";
  EXPECT_EQ(error, EINVAL);
  auto smaller = SharedMemory::Create("Qwdevmemmap2", 4);
  ASSERT_TRUE(smaller);
  // Each handle reports the size it was opened with, even though the object behind it has 1804
  // bytes.
  EXPECT_EQ(smaller->Size(), 4u);

  first.reset();
  second.reset();
  EXPECT_EQ(static_cast<uint8_t*>(smaller->Data())[0], 0x11) << "still open through one handle";
  smaller.reset();
  auto fresh = SharedMemory::Create("Qwdevmemmap2", 1804);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->Created()) << "the last close removed it";
  EXPECT_EQ(static_cast<uint8_t*>(fresh->Data())[0], 0);
}

TEST_F(KernelObjectsTest, SharedMemoryAcrossProcessesAndAfterAKill) {
  Channel toParent;
  const pid_t child = Fork([&] {
    auto m = SharedMemory::Create("Table", 64);
    if (!m || !m->Created()) return 1;
    std::strcpy(static_cast<char*>(m->Data()), "from the child");
    toParent.Send('W');
    for (;;) ::pause();
  });
  ASSERT_EQ(toParent.Receive(), 'W');
  {
    // The inner scope closes the parent's handle before the kill. Otherwise it would keep the
    // object alive and the later Created() check would fail.
    auto m = SharedMemory::Create("Table", 64);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->Created());
    EXPECT_STREQ(static_cast<const char*>(m->Data()), "from the child");
  }
  ::kill(child, SIGKILL);
  // Waiting here makes sure the process is gone before the name is opened again, since kill
  // returns without waiting.
  EXPECT_EQ(ExitCode(child), 128 + SIGKILL);
  // The killed process let go of it: the next opener creates it afresh.
  auto m = SharedMemory::Create("Table", 64);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->Created());
  EXPECT_EQ(static_cast<const char*>(m->Data())[0], 0);

  // And the other way round: the child sees what the parent wrote, and writes back.
  std::strcpy(static_cast<char*>(m->Data()), "parent");
  const pid_t reader = Fork([] {
    auto shared = SharedMemory::Create("Table", 64);
    if (!shared || shared->Created() || std::strcmp(static_cast<char*>(shared->Data()), "parent") != 0) return 1;
    std::strcpy(static_cast<char*>(shared->Data()), "child");
    return 0;
  });
  EXPECT_EQ(ExitCode(reader), 0);
  EXPECT_STREQ(static_cast<const char*>(m->Data()), "child");
}

TEST_F(KernelObjectsTest, AMutexAndMemoryDoNotShareAName) {
  int error = 0;
  auto memory = SharedMemory::Create("Both", 16);
  ASSERT_TRUE(memory);
  // The name belongs to the kind that took it first, and the refusal is tried in both directions
  // while the first object is open.
  EXPECT_FALSE(NamedMutex::Create("Both", nullptr, &error));
  EXPECT_EQ(error, EEXIST);
  auto mutex = NamedMutex::Create("Other");
  ASSERT_TRUE(mutex);
  EXPECT_FALSE(SharedMemory::Create("Other", 16, &error));
  EXPECT_EQ(error, EEXIST);
}

TEST(ManualResetEventTest, WaitsSetsAndStaysSet) {
  ManualResetEvent event;
  const auto before = Clock::now();
  EXPECT_FALSE(event.Wait(60));
  EXPECT_GE(Clock::now() - before, 60ms);

  std::atomic<bool> woken{false};
  std::thread waiter([&] { woken = event.Wait(KernelObjects::kInfinite); });
  // Lets the waiter block first. If it comes late the result is the same, because the event stays
  // set.
  std::this_thread::sleep_for(20ms);
  event.Set();
  waiter.join();
  EXPECT_TRUE(woken);
  EXPECT_TRUE(event.Wait(0)) << "stays set";
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  EXPECT_TRUE(ManualResetEvent(true).Wait(0));
}

TEST(SemaphoreTest, CountsUpToItsMaximum) {
  Semaphore s(2, 3);
  EXPECT_TRUE(s.Acquire(0));
  EXPECT_TRUE(s.Acquire(0));
  const auto before = Clock::now();
  EXPECT_FALSE(s.Acquire(60));
  EXPECT_GE(Clock::now() - before, 60ms);

  long previous = -1;
  EXPECT_TRUE(s.Release(2, &previous));
  EXPECT_EQ(previous, 0);
  // 2 + 2 would pass the maximum of 3, so nothing at all is added, yet the current count is still
  // reported.
  EXPECT_FALSE(s.Release(2, &previous)) << "past the maximum";
  EXPECT_EQ(previous, 2);
  EXPECT_EQ(s.Count(), 2);
  EXPECT_FALSE(s.Release(0));

  EXPECT_TRUE(s.Acquire(0));
  EXPECT_TRUE(s.Acquire(0));
  std::atomic<bool> got{false};
  std::thread waiter([&] { got = s.Acquire(KernelObjects::kInfinite); });
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(s.Release());
  waiter.join();
  EXPECT_TRUE(got);
  // The woken waiter took the single count that Release added.
  EXPECT_EQ(s.Count(), 0);
}

}  // namespace
