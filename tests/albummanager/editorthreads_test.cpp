// The FreeDB Editor window's searches on its operation thread against our freedb server: the
// Search tab fills with every match and its track list, the progress bar, the Stop button and
// closing the window during a retrieval.
#include <gtest/gtest.h>

#include <QProgressBar>

#include "albummanager/AlbumsTabCtrl.h"
#include "albummanager/AlbumsTreeCtrl.h"
#include "albummanager/ButtonBar.h"
#include "albummanager/EditorOperations.h"
#include "albummanager/FreedbEditorDlg.h"
#include "albummanager/SearchBar.h"
#include "tests/albummanager/AlbumTestSupport.h"
#include "tests/support/FreedbNetTest.h"

namespace {

using namespace testsupport;

const char* const kCategories[] = {"blues", "classical", "country", "data", "folk",
                                   "jazz",  "misc",      "newage",  "reggae", "rock"};

std::string LogText(CFreedbDlgBase& window) { return guitest::ItemTexts(*window.GetLogView()); }

// The window runs in its modal loop inside Run, and the test body is called from within that loop.
// Opening the window already starts a search for the disc, which matches all ten entries.
class EditorThreadsTest : public FreedbServerTest, private guitest::WithApp {
protected:
  EditorThreadsTest() {
    for (const char* category : kCategories) m_server.AddEntry(category, "19033203", RockEntry(std::string("In ") + category));
    disc = MakeAlbum("", "", kFrames, kLength);
  }
  CAlbumsTreeCtrl& SearchTree(CFreedbEditorDlg& w) { return *w.GetTabCtrl()->GetTree(kTabSearch); }
  // An album in the tree has no tracks until its entry was read. The server's entry has three, so
  // this counts the albums whose track list has arrived.
  int AlbumsWithTracks(CFreedbEditorDlg& w) {
    int n = 0;
    for (int i = 0; i < SearchTree(w).GetCount(); ++i) n += SearchTree(w).GetAlbum(i).GetTrackCount() == 3;
    return n;
  }
  // Opens the editor on the disc fetching its track lists, hands it to the test once it is up,
  // and answers the modal result.
  int Run(const std::function<void(CFreedbEditorDlg&)>& test) {
    CFreedbEditorDlg editor;
    editor.SetAlbum(&disc);
    // Queued before RunModal, which does not return until the window closes.
    guitest::WhenShown<CFreedbEditorDlg>([&](CFreedbEditorDlg& w) {
      test(w);
      // An ASSERT that fails in the test body returns to this point, so the window is still closed
      // and RunModal can end. A test that closed the window itself must not send a second cancel.
      if (w.isVisible() && !w.IsClosing()) w.OnCommand(IDCANCEL);
    });
    return editor.RunModal(kEditorStartGetTrackList);
  }
  CAlbumInfo disc;
};

TEST_F(EditorThreadsTest, GetTracklistFillsTheSearchTabWithEveryMatchAndItsTracks) {
  // With 100 ms for each read the search is still running when the first two checks are made.
  ASSERT_TRUE(Start("rule any cddb read\ndelay 100\npass\n", true));
  bool sawFull = false;
  const int result = Run([&](CFreedbEditorDlg& w) {
    EXPECT_TRUE(w.IsPaneThreadRunning(kTabSearch));
    EXPECT_TRUE(w.GetButtonBar()->IsButtonEnabled(kButtonStop));
    ASSERT_TRUE(guitest::WaitUntil([&] { return !w.IsPaneThreadRunning(kTabSearch); }, 60000));
    EXPECT_EQ(SearchTree(w).GetCount(), 10);
    EXPECT_EQ(AlbumsWithTracks(w), 10);
    EXPECT_EQ(w.GetStatusText(), "Done. 10 album(s) found, 10 retrieved.");
    EXPECT_FALSE(w.GetButtonBar()->IsButtonEnabled(kButtonStop));
    EXPECT_FALSE(w.IsBusy());
    // The line reaches the log through a queue and may come later than the status text, hence the
    // wait.
    EXPECT_TRUE(guitest::WaitUntil([&] { return LogText(w).find("Done. 10 album(s) found") != std::string::npos; }));
    // The finished bar is full for one tick, then empty.
    sawFull = guitest::WaitUntil([&] { return w.GetProgressBar()->value() == 100; }, 3000) ||
              w.GetProgressBar()->value() == 0;
    // The window has to clear the bar by itself some time after the search has ended.
    EXPECT_TRUE(guitest::WaitUntil([&] { return w.GetProgressBar()->value() == 0; }));
    guitest::SaveScreenshot(&w, "freedbeditor_search_results");
  });
  EXPECT_TRUE(sawFull);
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(EditorThreadsTest, StopDuringTheRetrievalEndsItAndLogsTheCancel) {
  ASSERT_TRUE(Start("rule any cddb read\ndelay 30000\npass\n", true));
  Run([&](CFreedbEditorDlg& w) {
    // Five active threads are the operation thread and its four workers. Waiting for all of them
    // makes sure the stop meets a retrieval in full swing.
    ASSERT_TRUE(guitest::WaitUntil([&] {
      return w.GetOperations().GetState() == kOperationRetrieving && w.GetOperations().GetActiveThreadCount() == 5;
    }));
    // Compares the beginning alone, because the text goes on with figures that depend on the
    // moment.
    ASSERT_TRUE(guitest::WaitUntil([&] { return w.GetStatusText().rfind("Retrieving album tracks (", 0) == 0; }));
    guitest::SaveScreenshot(&w, "freedbeditor_retrieving");
    // Well before the server's delay is over.
    w.OnCommand(ID_FREEDB_STOP);
    ASSERT_TRUE(guitest::WaitUntil([&] { return !w.IsPaneThreadRunning(kTabSearch); }, testsupport::kPromptMs));
    EXPECT_FALSE(w.GetOperations().IsRunning());
    EXPECT_EQ(w.GetOperations().GetActiveThreadCount(), 0);
    EXPECT_TRUE(guitest::WaitUntil([&] { return LogText(w).find("Operation canceled by user") != std::string::npos; }));
    EXPECT_EQ(w.GetStatusText(), "Operation canceled by user");
    EXPECT_FALSE(w.IsBusy());
    // The matches found before the stop stay in the list. None has its tracks, since the server
    // was still holding back each reply.
    EXPECT_EQ(SearchTree(w).GetCount(), 10);
    EXPECT_EQ(AlbumsWithTracks(w), 0);
  });
}

TEST_F(EditorThreadsTest, ClosingDuringTheRetrievalStopsEveryThread) {
  ASSERT_TRUE(Start("rule any cddb read\ndelay 30000\npass\n", true));
  const int result = Run([&](CFreedbEditorDlg& w) {
    ASSERT_TRUE(guitest::WaitUntil([&] { return w.GetOperations().GetActiveThreadCount() == 5; }));
    // Cancel arrives while five threads wait for replies due in 30 seconds. The window has to stop
    // them and disappear within the prompt limit, without waiting for the server.
    w.OnCommand(IDCANCEL);
    ASSERT_TRUE(guitest::WaitUntil([&] { return !w.isVisible(); }, testsupport::kPromptMs));
    EXPECT_FALSE(w.GetOperations().IsRunning());
    EXPECT_EQ(w.GetOperations().GetActiveThreadCount(), 0);
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(EditorThreadsTest, TextSearchFromTheSearchBar) {
  ASSERT_TRUE(Start({}, true));
  FreedbEnvironment::PointWebSiteAt(m_server);
  Run([&](CFreedbEditorDlg& w) {
    // The search for the disc, started by opening the window, must be over first, as the window
    // runs one operation at a time.
    ASSERT_TRUE(guitest::WaitUntil([&] { return !w.IsPaneThreadRunning(kTabSearch); }, 60000));
    w.GetSearchBar()->SetSearchText("Test Artist");
    w.OnCommand(ID_FREEDB_SEARCH);
    // Checked without waiting: the command has to start the thread before it returns.
    EXPECT_TRUE(w.IsPaneThreadRunning(kTabSearch));
    ASSERT_TRUE(guitest::WaitUntil([&] { return !w.IsPaneThreadRunning(kTabSearch); }, 60000));
    EXPECT_GT(SearchTree(w).GetCount(), 0);
    // The number of hits is left open, but each album listed must have its tracks.
    EXPECT_EQ(AlbumsWithTracks(w), SearchTree(w).GetCount());
    EXPECT_EQ(w.GetStatusText().rfind("Done. ", 0), 0u) << w.GetStatusText();
  });
}

}  // namespace
