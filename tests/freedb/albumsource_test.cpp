#include "freedb/AlbumSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Profile.h"
#include "tests/support/FreedbFakes.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::RecordingLogWindow;
using testsupport::TextAlbumSource;
using namespace std::chrono_literals;

TEST(AlbumSourceLog, PartialTextsMakeOneLine) {
  RecordingLogWindow log;
  TextAlbumSource source;
  source.SetLogSink(&log);
  source.Log("\tOpening connection ... ");
  EXPECT_TRUE(log.Lines().empty());
  source.Log("done.\r\n");
  source.Log("[INF]\tFound %u matches.\r\n", 3u);
  source.Log("two\r\nline ends\r\n");
  const std::vector<std::string> expected = {"     Opening connection ... done.",
                                             "[INF]     Found 3 matches.", "twoline ends"};
  EXPECT_EQ(log.Lines(), expected);

  TextAlbumSource silent;  // no sink: nothing to show, nothing breaks
  silent.Log("[INF]x\r\n");
}

TEST(AlbumSourceLog, ErrorsReadAsUserBreakWhileStopping) {
  RecordingLogWindow log;
  TextAlbumSource source;
  source.SetLogSink(&log);
  std::atomic<int> stop{0};
  source.SetStopFlag(&stop);
  EXPECT_FALSE(source.IsStopped());
  source.Log("[ERR]Error %.03u: %s\r\n", 130u, "Sending query failed.");
  stop = 1;
  EXPECT_TRUE(source.IsStopped());
  source.Log("\tRetrieving albums list ... ");
  source.Log("[ERR]Error %.03u: %s\r\n", 130u, "Sending query failed.");
  source.Log("[INF]still informative\r\n");
  const std::vector<std::string> expected = {"[ERR]Error 130: Sending query failed.",
                                             "     Retrieving albums list ... [ERR]Error 105: User break.",
                                             "[INF]still informative"};
  EXPECT_EQ(log.Lines(), expected);
}

TEST(AlbumSourceLog, DebugLinesOnlyWithLogging) {
  Profile::WriteInt("FreeDB", "Logging", 1);
  {
    RecordingLogWindow log;
    TextAlbumSource source;
    source.SetLogSink(&log);
    source.DebugTrace(1, "cddb hello user host Trackwright 1.0");
    source.DebugTrace(-1, "200 Hello");
    source.DebugTrace(0, "note");
    EXPECT_TRUE(log.Lines().empty());  // shown with the next finished line
    source.Log("done.\r\n");
    const std::vector<std::string> expected = {"[DBG] -> cddb hello user host Trackwright 1.0",
                                               "[DBG] <- 200 Hello", "[DBG]    note", "done."};
    EXPECT_EQ(log.Lines(), expected);
  }
  Profile::WriteInt("FreeDB", "Logging", 0);
  RecordingLogWindow log;
  TextAlbumSource source;
  source.SetLogSink(&log);
  source.DebugTrace(1, "cddb hello");
  source.Log("done.\r\n");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"done."});
}

// Another thread's Open(true) of the source; `early` when it got the lock before the test let
// the lock go (`released`).
struct OpenOnAnotherThread {
  OpenOnAnotherThread(CAlbumSource& source)
      : thread([this, &source] {
          source.Open(true);
          early = !released;
          got = true;
          source.Close();
        }) {}
  ~OpenOnAnotherThread() { thread.join(); }
  std::atomic<bool> released{false}, got{false}, early{false};
  std::thread thread;
};

TEST(AlbumSourceLock, CloseGivesBackOnlyTheLockOpenTook) {
  TextAlbumSource source;

  // A private open takes nothing, so its Close gives nothing back.
  source.Open(false);
  source.Close();
  source.Open(true);
  source.Open(false);
  source.Close();  // this thread's Close: gives back what its Open(true) took
  {
    OpenOnAnotherThread other(source);
    EXPECT_TRUE(testsupport::WaitFor([&] { return other.got.load(); }));
  }

  // A Close on a thread whose Open did not take the lock leaves the owner's lock alone.
  source.Open(true);
  std::thread stranger([&] {
    source.Open(false);
    source.Close();
  });
  stranger.join();
  OpenOnAnotherThread other(source);
  // Time for the other thread to take a lock wrongly given back; it cannot take it rightly.
  std::this_thread::sleep_for(250ms);
  other.released = true;
  source.Close();
  EXPECT_TRUE(testsupport::WaitFor([&] { return other.got.load(); }));
  EXPECT_FALSE(other.early);
}

}  // namespace
