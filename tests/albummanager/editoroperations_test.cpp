// The FreeDB Editor's operation thread against our freedb server: searches by disc id and by
// text, the retrieval spread over workers, their number, the stop request and the threads left.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <map>
#include <set>

#include "albummanager/EditorOperations.h"
#include "albummanager/AlbumsTreeCtrl.h"
#include "freedb/FreedbSession.h"
#include "tests/albummanager/AlbumTestSupport.h"
#include "tests/support/FreedbNetTest.h"

namespace {

using namespace testsupport;

// The limit counts all retrieving threads. Over HTTP, 3 albums under a limit of 5 give 3
// retrievers, so 2 workers. CDDBP spreads out more slowly: 7 albums give 1 worker, and 30 reach
// the limit with 4.
TEST(RetrieverCount, FollowsTheSourceTheAlbumsAndTheLimit) {
  struct Case {
    int type, albums, maxThreads, workers;
  };
  const Case cases[] = {
      {kSourceCddbp, 1, 5, 0},  {kSourceCddbp, 7, 5, 1},  {kSourceCddbp, 2, 5, 0},
      {kSourceCddbp, 30, 5, 4}, {kSourceHttp, 10, 5, 4},  {kSourceHttp, 3, 5, 2},
      {kSourceHttp, 10, 1, 0},  {kSourceCddbp, 30, 1, 0}, {kSourceHttp, 40, 20, 19},
      {kSourceHttp, 0, 5, 0},
  };
  for (const Case& c : cases) {
    const int retrievers = CEditorOperations::RetrieverCount(c.type, c.albums, c.maxThreads);
    // One of the retrievers is the operation thread itself, so the workers are one fewer. max
    // keeps the case without albums from going negative.
    EXPECT_EQ(std::max(0, retrievers - 1), c.workers) << c.type << " " << c.albums << " " << c.maxThreads;
  }
}

// The scale runs to 10000. In a search, 15000 ms of a 30 s timeout is half of the first 5000, so
// 2500, and longer times stop at 5000. With 2 of 10 albums done the retrieval stands at 5000 + 2 *
// 500 = 6000, and a used-up timeout fills that album's slice to 6500. No albums at all counts as
// full.
TEST(ProgressPosition, SearchFillsTheFirstHalfAndEachAlbumItsSlice) {
  EXPECT_EQ(CEditorOperations::ProgressPosition(kOperationSearching, 0, 0, 0, 30), 0);
  EXPECT_EQ(CEditorOperations::ProgressPosition(kOperationSearching, 0, 0, 15000, 30), 2500);
  EXPECT_EQ(CEditorOperations::ProgressPosition(kOperationSearching, 0, 0, 99000, 30), 5000);
  EXPECT_EQ(CEditorOperations::ProgressPosition(kOperationRetrieving, 2, 10, 0, 30), 6000);
  EXPECT_EQ(CEditorOperations::ProgressPosition(kOperationRetrieving, 2, 10, 99000, 30), 6500);
  EXPECT_EQ(CEditorOperations::ProgressPosition(kOperationRetrieving, 0, 0, 99000, 30), 10000);
}

// The categories under which the server holds the same disc.
const char* const kCategories[] = {"blues", "classical", "country", "data", "folk",
                                   "jazz",  "misc",      "newage",  "reggae", "rock"};

// Replies that make every track-list read take a while, the usual reply then following.
std::string SlowReads(int ms) {
  return "rule any cddb read\ndelay " + std::to_string(ms) + "\npass\n";
}

// The operation reports through its event handlers, which note everything in plain members. The
// tests start an operation, let WaitUntil run until it is over, and then compare those members.
class EditorOperationsTest : public FreedbServerTest, private guitest::WithApp {
protected:
  // The same disc id is entered under ten categories, so one search yields ten matches. Each title
  // names its category, which lets a test tell whether an album ended up in the right place.
  EditorOperationsTest() {
    for (const char* category : kCategories) m_server.AddEntry(category, "19033203", RockEntry(std::string("In ") + category));
    // Matches are appended in the order they are reported. The number passed to the next handler
    // is an index into this list, so the order must not be disturbed.
    ops.events.onAlbumFound = [this](const CAlbumInfo& album) {
      found.emplace_back();
      found.back().Assign(album);
    };
    ops.events.onAlbumRetrieved = [this](int number, const CAlbumInfo& album) {
      // A failed ASSERT leaves this handler only, not the test. It still keeps a wrong number from
      // writing outside the list.
      ASSERT_GE(number, 0);
      ASSERT_LT(static_cast<size_t>(number), found.size());
      found[static_cast<size_t>(number)].Assign(album);
      ++retrievedEvents;
    };
    // Keeps the last state reported for each album, replacing earlier ones.
    ops.events.onAlbumState = [this](int number, int state) { states[number] = state; };
    ops.events.onFinished = [this](const std::string& text, bool logged) {
      message = text;
      log = logged;
      finished = true;
    };
  }
  // The handlers write to members of this fixture, and those declared after ops are destroyed
  // before it. The operation therefore has to be over before destruction begins.
  ~EditorOperationsTest() override {
    ops.RequestStop();
    guitest::WaitUntil([&] { return !ops.IsRunning(); });
  }
  CAlbumInfo Disc() { return MakeAlbum("", "", kFrames, kLength); }
  // The finished event and the end of the thread may come in either order, so both are awaited,
  // for up to a minute.
  bool WaitFinished() { return guitest::WaitUntil([&] { return finished && !ops.IsRunning(); }, 60000); }

  // Declared before ops, which takes its address. The log window is thereby built first and
  // destroyed last.
  RecordingLogWindow logWindow;
  CEditorOperations ops{&logWindow};
  std::vector<CAlbumInfo> found;
  std::map<int, int> states;
  int retrievedEvents = 0;
  std::string message;
  bool log = false;
  bool finished = false;
};

TEST_F(EditorOperationsTest, DiscIdSearchOverHttpRetrievesEveryMatchWithFourWorkers) {
  // The delay of 150 ms on each read stretches the retrieval, so that the workers really run
  // beside each other.
  ASSERT_TRUE(Start(SlowReads(150), true));
  ASSERT_TRUE(ops.StartDiscIdSearch(Disc(), 5));
  EXPECT_FALSE(ops.StartDiscIdSearch(Disc(), 5)) << "one operation at a time";
  ASSERT_TRUE(WaitFinished());
  // Ten matches over HTTP under a limit of 5: the operation thread and four workers.
  EXPECT_EQ(ops.GetLastWorkerCount(), 4);
  ASSERT_EQ(found.size(), std::size(kCategories));
  EXPECT_EQ(retrievedEvents, 10);
  std::set<std::string> titles;
  for (const CAlbumInfo& album : found) {
    EXPECT_EQ(album.GetOrigin(), kOriginServer);
    ASSERT_EQ(album.GetTrackCount(), 3) << album.GetCategory();
    EXPECT_EQ(album.TrackAt(0).GetTitle(), "First");
    EXPECT_EQ(album.TrackAt(2).GetTitle(), "Third");
    // Workers finish in any order. A result written to the wrong index would still have three
    // tracks, but its title would not match the category. The set below shows that no album came
    // twice.
    EXPECT_EQ(album.GetTitle(), "In " + album.GetCategory());
    titles.insert(album.GetTitle());
  }
  EXPECT_EQ(titles.size(), 10u);
  EXPECT_EQ(message, "Done. 10 album(s) found, 10 retrieved.");
  EXPECT_TRUE(log);
  EXPECT_EQ(ops.GetActiveThreadCount(), 0);
  EXPECT_EQ(ops.GetFailedCount(), 0);
}

TEST_F(EditorOperationsTest, CddbpRetrievalOfTenMatchesUsesTwoWorkersAndTheLimitHolds) {
  ASSERT_TRUE(Start({}, false));
  ASSERT_TRUE(ops.StartDiscIdSearch(Disc(), 5));
  ASSERT_TRUE(WaitFinished());
  // Ten matches as in the HTTP test, but two workers here in place of four.
  EXPECT_EQ(ops.GetLastWorkerCount(), 2);
  EXPECT_EQ(retrievedEvents, 10);
  EXPECT_EQ(message, "Done. 10 album(s) found, 10 retrieved.");

  // A second search numbers its albums from 0 again, so the old list has to go. A finished flag
  // left at true would let the wait end too early.
  found.clear();
  finished = false;
  retrievedEvents = 0;
  ASSERT_TRUE(ops.StartDiscIdSearch(Disc(), 1));
  ASSERT_TRUE(WaitFinished());
  // A limit of 1 leaves no room for workers. The operation thread then reads all ten albums alone.
  EXPECT_EQ(ops.GetLastWorkerCount(), 0);
  EXPECT_EQ(retrievedEvents, 10);
}

TEST_F(EditorOperationsTest, TextSearchFindsTheAlbumsOfTheWebSite) {
  ASSERT_TRUE(Start({}, true));
  FreedbEnvironment::PointWebSiteAt(m_server);
  ASSERT_TRUE(ops.StartTextSearch("Test Artist", {true, true, false, false}, 5));
  ASSERT_TRUE(WaitFinished());
  ASSERT_FALSE(found.empty());
  for (const CAlbumInfo& album : found) EXPECT_EQ(album.GetTrackCount(), 3) << album.GetTitle();
  // The number of hits is not fixed by this test, so the expected message is built from the list:
  // all that was found must also have been retrieved.
  EXPECT_EQ(message, "Done. " + std::to_string(found.size()) + " album(s) found, " +
                         std::to_string(found.size()) + " retrieved.");
}

TEST_F(EditorOperationsTest, UnreachableServerEndsInTheFailureMessage) {
  ASSERT_TRUE(Start({}, false));
  // Stopped after Start, so the settings still point to a server that no longer answers.
  m_server.Stop();
  ASSERT_TRUE(ops.StartDiscIdSearch(Disc(), 5));
  ASSERT_TRUE(WaitFinished());
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(message, "Error occurs. Operation failed");
  EXPECT_FALSE(log);
}

// A stop at each stage ends the operation and every worker soon, and leaves no thread behind.
TEST_F(EditorOperationsTest, StopDuringTheSearchAndDuringTheRetrievalEndsEveryThread) {
  for (const bool duringRetrieval : {false, true}) {
    SCOPED_TRACE(duringRetrieval ? "retrieval" : "search");
    // Ends the server of the previous round, so that Start can load the script for this one.
    m_server.Stop();
    // The 30 second delay sits on the read or on the query, and holds the operation in the stage
    // that is to be stopped.
    ASSERT_TRUE(Start(duringRetrieval ? SlowReads(30000) : "rule any cddb query\ndelay 30000\npass\n", true));
    found.clear();
    finished = false;
    ASSERT_TRUE(ops.StartDiscIdSearch(Disc(), 5));
    const int state = duringRetrieval ? kOperationRetrieving : kOperationSearching;
    // In the retrieval it also waits for 5 active threads, the operation thread and four workers.
    // Stopping earlier would miss workers that had not started yet.
    ASSERT_TRUE(guitest::WaitUntil([&] {
      return ops.GetState() == state && (!duringRetrieval || ops.GetActiveThreadCount() == 5);
    }));
    // A short pause that lets the threads get into their wait for the delayed reply.
    QThread::msleep(100);
    // Well before the server's delay is over.
    ops.RequestStop();
    ASSERT_TRUE(guitest::WaitUntil([&] { return !ops.IsRunning(); }, testsupport::kPromptMs));
    EXPECT_EQ(ops.GetActiveThreadCount(), 0);
    // The stopped operation must still report its end, which may arrive after the thread has gone.
    ASSERT_TRUE(guitest::WaitUntil([&] { return finished; }));
    if (duringRetrieval) {
      // Albums interrupted by the stop are not retrieved, not failed.
      for (const auto& [number, shown] : states) EXPECT_NE(shown, kStateFailed) << number;
    }
  }
}

// An operation given up on delivers nothing more, and finishes on its own.
TEST_F(EditorOperationsTest, AbandonedOperationDeliversNothing) {
  ASSERT_TRUE(Start(SlowReads(400), true));
  ASSERT_TRUE(ops.StartDiscIdSearch(Disc(), 5));
  ASSERT_TRUE(guitest::WaitUntil([&] { return ops.GetState() == kOperationRetrieving; }));
  ops.Abandon();
  const size_t seen = found.size();
  // IsRunning turns false at once, even though the abandoned thread may still be busy with its
  // reads.
  EXPECT_FALSE(ops.IsRunning());
  QElapsedTimer clock;
  // The events are processed for 1.5 s, well beyond the 400 ms a read takes, so a late result
  // would have every chance to arrive and be noticed.
  clock.start();
  while (clock.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(found.size(), seen);
  EXPECT_FALSE(finished);
}

TEST_F(EditorOperationsTest, RetrievalOfOneAlbum) {
  ASSERT_TRUE(Start({}, false));
  // A retrieval without a search reports no match first, so the slot for album number 0 has to be
  // there beforehand.
  found.resize(1);
  ASSERT_TRUE(ops.StartRetrieval(EntryToRead("jazz")));
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(retrievedEvents, 1);
  EXPECT_EQ(message, "Done. 1 album(s) found, 1 retrieved.");

  finished = false;
  found.resize(1);
  // Soundtrack is not among the categories entered on the server, so this read finds nothing and
  // must end in the failure message.
  ASSERT_TRUE(ops.StartRetrieval(EntryToRead("soundtrack")));
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(message, "Error occurs. Operation failed");
}

}  // namespace
