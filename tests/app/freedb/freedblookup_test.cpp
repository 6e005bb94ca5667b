// The main window's FreeDB command as a user meets it: Ctrl+F over a virtual drive opens the
// FreeDB Editor on the disc; the album selected there lands in the Track List items, and Cancel
// leaves them as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>

#include "albummanager/AlbumsTabCtrl.h"
#include "albummanager/ButtonBar.h"
#include "albummanager/FreedbEditorDlg.h"
#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "cdrom/CdDrive.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "resources/CommandIds.h"
#include "tests/support/CdImage.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/GuiTest.h"

namespace {

// The sectors of RockEntry's three tracks: starts 0, 18751 and 40113, 818 seconds in all.
testsupport::CdImageSpec RockDisc() { return testsupport::CdImage::AudioTracks({18751, 21362, 21237}); }

// SetUp() brings the program to the state just before the user presses Ctrl+F: three rows from the
// virtual disc and a running test server. The static helpers look the editor up afresh at each
// call, because it comes and goes during a test.
class FreedbLookupTest : public testsupport::FreedbServerTest, public guitest::WithApp {
protected:
  void SetUp() override {
    // The automatic lookup of the first Refresh CD fails at once on a closed port; Ctrl+F then
    // asks the test server.
    testsupport::WriteFile(m_env.CdPlayerIni(), "[CDDB]\r\nRemoteServer=127.0.0.1\r\nRemotePort=9\r\n");
    setenv("TRACKWRIGHT_VIRTUAL_CD", image.CuePath().c_str(), 1);
    GetCdDrive()->Init();
    InstallFreedbDialogs();
    theSettings.SetMode(ModeCdToWav);
    frame = std::make_unique<CTrackwrightMainFrame>(theApp);
    ASSERT_TRUE(frame->Create());
    frame->show();
    frame->activateWindow();
    QApplication::setActiveWindow(frame.get());
    // The automatic lookup has to end before Start() brings up the server. If it got an answer
    // from there, the rows would have the album's titles before Ctrl+F is pressed.
    ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.GetLookupManager().IsLookupRunning(); }));
    QApplication::processEvents();
    ASSERT_TRUE(Start());
    ASSERT_EQ(GetTrackItemCount(), 3) << "Refresh CD made the rows";
    frame->Commands().UpdateActions();
    ASSERT_TRUE(frame->Commands().Query(kCmdFreedbInfo).enabled);
  }
  void TearDown() override {
    frame.reset();
    ClearTrackList();
    GetCdDrive()->Shutdown();
    unsetenv("TRACKWRIGHT_VIRTUAL_CD");
    SetFreedbDialogs(nullptr);
  }
  static CFreedbEditorDlg* Editor() { return dynamic_cast<CFreedbEditorDlg*>(QApplication::activeModalWidget()); }
  // True once the search thread has ended and its one album is in the tree. Albums still pending
  // are flushed in first, or the count could lag behind the thread.
  static bool EditorHasTheAlbum() {
    CFreedbEditorDlg* editor = Editor();
    if (editor == nullptr || editor->IsPaneThreadRunning(kTabSearch)) return false;
    CAlbumsTreeCtrl* search = editor->GetTabCtrl()->GetTree(kTabSearch);
    search->FlushPendingAlbums();
    return search->GetCount() == 1;
  }
  static std::string Title(int index) { return GetTrackItemAt(index)->tags.title.GetText(); }

  testsupport::CdImage image{RockDisc()};
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

TEST_F(FreedbLookupTest, TheDiscRecordHasTheDiscsLayout) {
  CAlbumInfo album;
  ASSERT_TRUE(theApp.BuildDiscRecord(album));
  ASSERT_EQ(album.GetTrackCount(), 3);
  // The start is the second track's sector plus the 150 frames of lead-in: 18751 + 150 = 18901.
  EXPECT_EQ(album.TrackAt(1).GetStartFrame(), 18901);
  // FreeDB disc id: the starts in whole seconds are 2, 252 and 536, whose digit sums 2 + 9 + 14
  // give 25, hex 19. The length is 818 seconds, hex 0332, and the last byte is the track count,
  // 03.
  EXPECT_EQ(album.GetDiscId(), "19033203");
}

TEST_F(FreedbLookupTest, CtrlFOpensTheEditorAndSelectFillsTheTrackList) {
  bool selected = false;
  // Registered before the key press, since the editor is modal and the steps have to run while it
  // is open. A failed ASSERT leaves only the lambda, so selected stays false and the wait below
  // can't succeed.
  guitest::WhenReady(EditorHasTheAlbum, [&selected] {
    CFreedbEditorDlg* editor = Editor();
    ASSERT_TRUE(editor);
    CAlbumsTreeCtrl* search = editor->GetTabCtrl()->GetTree(kTabSearch);
    search->ExpandBranch(true);
    ASSERT_TRUE(search->SelectAlbum(0));
    guitest::SaveScreenshot(editor, "freedblookup_editor_from_main_window");
    CButtonBar* bar = editor->GetButtonBar();
    const QPoint at = bar->ButtonRect(kButtonSelect).center();
    QTest::mouseMove(bar, at);
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    selected = true;
  });
  QTest::keyClick(frame.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(guitest::WaitUntil([&selected] { return selected && Editor() == nullptr; }));
  EXPECT_EQ(Title(0), "First");
  EXPECT_EQ(Title(2), "Third");
  EXPECT_EQ(std::string(GetTrackItemAt(1)->tags.artist.GetText()), "Test Artist");
  EXPECT_EQ(std::string(GetTrackItemAt(1)->tags.album.GetText()), "Test \xC3\x81lbum");
  EXPECT_EQ(std::string(theSettings.GetAlbumTags().artist.GetText()), "Test Artist");
}

TEST_F(FreedbLookupTest, CancelLeavesTheTrackListAsItWas) {
  // Copies, so that a later change to the item can't change what it is compared with.
  const std::string before = Title(0);
  const std::string artist = GetTrackItemAt(0)->tags.artist.GetText();
  bool cancelled = false;
  guitest::WhenReady(EditorHasTheAlbum, [&cancelled] {
    ASSERT_TRUE(Editor());
    QTest::keyClick(Editor(), Qt::Key_Escape);
    cancelled = true;
  });
  QTest::keyClick(frame.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(guitest::WaitUntil([&cancelled] { return cancelled && Editor() == nullptr; }));
  EXPECT_EQ(Title(0), before);
  EXPECT_EQ(std::string(GetTrackItemAt(0)->tags.artist.GetText()), artist);
  // Guards the test itself: if the row were called First from the start, an unwanted fill would go
  // unnoticed.
  EXPECT_NE(before, "First");
}

}  // namespace
