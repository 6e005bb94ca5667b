// The FreeDB Editor as a user meets it: opened on a disc's album, its three tabs filled from the
// test freedb server, a generated CDPLAYER.INI and a generated local database; Select hands the
// album back, Exit and a close while the server is still being asked change nothing.
#include "albummanager/FreedbEditorDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <filesystem>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include "albummanager/AlbumInfoForm.h"
#include "albummanager/AlbumsTabCtrl.h"
#include "albummanager/ButtonBar.h"
#include "albummanager/ConfirmDlg.h"
#include "albummanager/SubmitAlbumDlg.h"
#include "controls/ButtonST.h"
#include "core/Lng.h"
#include "albummanager/FreedbSettingsDlg.h"
#include "albummanager/SearchBar.h"
#include "freedb/CdPlayerIni.h"
#include "freedb/LocalDatabase.h"
#include "platform/Profile.h"
#include "resources/StringIds.h"
#include "tests/albummanager/AlbumTestSupport.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::FreedbServerTest;

// The album of the disc in the drive: RockEntry's layout, no texts yet.
CAlbumInfo DiscRecord() {
  // No disc id is set here. The editor is later expected to search for 19033203, so that id has to
  // come out of the start frames and the disc length filled in below.
  CAlbumInfo album;
  for (size_t i = 0; i < testsupport::kFrames.size(); ++i)
    album.GetTrack(static_cast<int>(i)).SetStartFrame(testsupport::kFrames[i]);
  album.SetDiscLength(testsupport::kLength);
  return album;
}

// Fixture that gives a test its own running server and two prefilled stores. The counts used
// further down, 2 albums in CDPLAYER.INI and 3 in the local database, come from SetUp, so a change
// to its lists changes those expectations too.
class FreedbEditorTest : public FreedbServerTest, public guitest::WithApp {
protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs against a missing
    // server or half-filled stores.
    ASSERT_TRUE(Start());
    // Two albums in CDPLAYER.INI, three in the local database.
    CCdPlayerIni ini;
    ASSERT_TRUE(ini.Open(true));
    for (const char* id : {"0a0b0c01", "0a0b0c02"}) {
      // The disc id is part of the artist, so a test can tell which entry it read back. The title
      // is the same for both albums, and the category stays empty, unlike in the local database
      // below.
      CAlbumInfo album = albumtest::MakeAlbum("", std::string("Ini Artist ") + id, "Ini Title", id,
                                              {15000, 16000}, kOriginCdPlayerIni);
      ASSERT_TRUE(ini.WriteAlbum(album));
    }
    // The store is closed before a test opens it again through the editor or through the read-back
    // helpers.
    ini.Close();
    CLocalDatabase db;
    // The settings are loaded before Open, in the same order as in InLocalDb, so that writing and
    // reading back use the same configured database.
    db.LoadSettings();
    ASSERT_TRUE(db.Open(true));
    for (const char* id : {"1a0b0c01", "1a0b0c02", "1a0b0c03"}) {
      CAlbumInfo album = albumtest::MakeAlbum("jazz", std::string("Db Artist ") + id, "Db Title", id,
                                              {15000, 16000, 17000}, kOriginLocalDatabase);
      ASSERT_TRUE(db.WriteAlbum(album));
    }
    db.Close();
  }

  // Position is the button's place in the bar. The tests pass both kButton constants and plain
  // numbers, such as 3 for Exit and 5 for Settings, so reordering the bar breaks them.
  static void Click(CButtonBar* bar, int position) {
    const QPoint at = bar->ButtonRect(position).center();
    QTest::mouseMove(bar, at);
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
  }
  // Index is the place among the tabs now shown. With three tabs, 0 is Search, 1 is CDPLAYER.INI
  // and 2 is the local database; with fewer tabs the places shift.
  static void ClickTab(CAlbumsTabCtrl* tabs, int index) {
    QTabBar* bar = tabs->GetTabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }
  // Albums still waiting to be put into the tree are added first, otherwise the count could lag
  // behind what a pane thread has found. Polling this in a wait condition therefore also moves the
  // tree forward.
  static int StoredAlbums(CAlbumsTreeCtrl* tree) {
    tree->FlushPendingAlbums();
    return tree->GetCount();
  }
};

TEST_F(FreedbEditorTest, AFirstStartShowsOnlyTheSearchTabAndExitChangesNothing) {
  CAlbumInfo given = DiscRecord();
  // The id is kept aside because the editor works with a pointer to the album and could change it.
  const std::string discId = given.GetDiscId();
  CFreedbEditorDlg editor;
  editor.SetAlbum(&given);
  bool checked = false;
  // The steps are queued before RunModal, which blocks until the window closes. They run inside
  // its event loop once the condition holds, so they also have to close the window themselves.
  guitest::WhenReady([&] { return editor.isVisible(); }, [&] {
    EXPECT_EQ(editor.windowTitle(), "FreeDB Editor");
    EXPECT_FALSE(editor.GetSearchBar()->isVisible()) << "the search bar starts hidden";
    EXPECT_TRUE(editor.GetButtonBar()->isVisible());
    EXPECT_TRUE(editor.GetStatusBar()->isVisible());
    EXPECT_EQ(editor.GetTabCtrl()->GetTabBar()->count(), 1);
    EXPECT_EQ(editor.GetTabCtrl()->GetTabBar()->tabText(0), "Search");
    EXPECT_FALSE(editor.GetButtonBar()->GetButton(kButtonSave)->visible) << "no Save on the Search pane";
    EXPECT_FALSE(editor.GetButtonBar()->IsButtonEnabled(kButtonSelect));
    QStringList menus;
    for (QAction* a : editor.GetMenuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Actions", "&View", "&Help"}));
    checked = true;
    Click(editor.GetButtonBar(), 3);  // Exit
  });
  // The tests that pass 1 expect the search for the disc to start by itself. With 0 no search is
  // expected, and Select stays disabled.
  EXPECT_EQ(editor.RunModal(0), static_cast<int>(IDCANCEL));
  EXPECT_TRUE(checked);
  EXPECT_EQ(given.GetDiscId(), discId);
  EXPECT_TRUE(given.GetTitle().empty()) << "Cancel changes nothing";
  // The view settings are written even when the editor is cancelled. The default of -1 tells a
  // value that was not written from a stored 0 or 1.
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowInfoBar", -1), 1);
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowCDPlayerTab", -1), 0);
}

TEST_F(FreedbEditorTest, TheThreeTabsFillAndSelectHandsTheAlbumBack) {
  // The stores show only what they held before; storing retrieved albums is tested below.
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInLocalDB", 0);
  // With storing left on, the retrieved server album could join the stores, and the counts of 2
  // and 3 checked below would no longer hold.
  Profile::WriteInt("FreeDB", "StoreSelectedAlbumsInLocalDB", 0);
  // The view settings have to be in the profile before the editor is made, because they decide
  // which tabs and bars it starts with.
  Profile::WriteInt("FreeDB", "ShowCDPlayerTab", 1);
  Profile::WriteInt("FreeDB", "ShowLocalDBTab", 1);
  Profile::WriteInt("FreeDB", "ShowSearchBar", 1);
  CAlbumInfo given = DiscRecord();
  CFreedbEditorDlg editor;
  editor.SetAlbum(&given);
  CAlbumsTabCtrl* tabs = nullptr;
  guitest::WhenReady(
      [&] {
        tabs = editor.GetTabCtrl();
        // A thread that is not running may simply not have started yet, so the wait also asks for
        // the one album the server delivers.
        return editor.isVisible() && !editor.IsPaneThreadRunning(kTabSearch) &&
               !editor.IsPaneThreadRunning(kTabCdPlayer) && !editor.IsPaneThreadRunning(kTabLocalDb) &&
               StoredAlbums(tabs->GetTree(kTabSearch)) == 1;
      },
      [&] {
        // A fixed size gives the layout checks and screenshots below the same window on each run.
        editor.resize(800, 560);
        ASSERT_EQ(tabs->GetTabBar()->count(), 3);
        EXPECT_EQ(editor.GetSearchBar()->GetSearchText(), "19033203") << "Get Tracklist searched the disc id";
        EXPECT_EQ(StoredAlbums(tabs->GetTree(kTabCdPlayer)), 2);
        EXPECT_EQ(StoredAlbums(tabs->GetTree(kTabLocalDb)), 3);
        ClickTab(tabs, 1);
        EXPECT_EQ(tabs->GetCurrentTree(), tabs->GetTree(kTabCdPlayer));
        EXPECT_TRUE(editor.GetButtonBar()->GetButton(kButtonSave)->visible);
        EXPECT_FALSE(tabs->GetLengthButton()->isEnabled()) << "CDPLAYER.INI has no track lengths";
        EXPECT_EQ(tabs->GetCountLabel()->text(), "Shown 2 albums of 2 total");
        tabs->GetTree(kTabCdPlayer)->ExpandBranch(true);
        guitest::ExpectWhole(&editor, "freedbeditor_cdplayer_tab");
        guitest::SaveScreenshot(&editor, "freedbeditor_cdplayer_tab");
        ClickTab(tabs, 2);
        EXPECT_EQ(tabs->GetCountLabel()->text(), "Shown 3 albums of 3 total");
        tabs->GetTree(kTabLocalDb)->ExpandBranch(true);
        CAlbumsTreeCtrl* local = tabs->GetTree(kTabLocalDb);
        // Selecting an album fills the form, so the layout check covers the pane with real texts
        // in it.
        local->SelectAlbum(0);
        guitest::ExpectWhole(&editor, "freedbeditor_localdb_tab");
        guitest::SaveScreenshot(&editor, "freedbeditor_localdb_tab");
        ClickTab(tabs, 0);
        CAlbumsTreeCtrl* search = tabs->GetTree(kTabSearch);
        search->ExpandBranch(true);
        ASSERT_TRUE(search->SelectAlbum(0));
        // The title is compared as UTF-8 bytes. The escape \x81 ends before the l, which is not a
        // hex digit, so the literal reads as intended.
        EXPECT_EQ(editor.GetForm()->GetTitleEdit()->text().toStdString(), "Test \xC3\x81lbum");
        EXPECT_TRUE(editor.GetButtonBar()->IsButtonEnabled(kButtonSelect));
        guitest::ExpectWhole(&editor, "freedbeditor_search_tab");
        guitest::SaveScreenshot(&editor, "freedbeditor_search_tab");
        // Select closes the editor with IDOK, which lets RunModal below return.
        Click(editor.GetButtonBar(), kButtonSelect);
      });
  EXPECT_EQ(editor.RunModal(1), static_cast<int>(IDOK));
  // The result arrives in the caller's own album through the pointer given to SetAlbum. Its title
  // was empty before, so these texts can only come from the selected server album.
  EXPECT_EQ(given.GetTitle(), "Test \xC3\x81lbum");
  EXPECT_EQ(given.GetArtist(), "Test Artist");
  // The count is asserted first because TrackAt(1) needs a second track; track numbers start at 0.
  ASSERT_EQ(given.GetTrackCount(), 3);
  EXPECT_EQ(given.TrackAt(1).GetTitle(), "Second");
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowLocalDBTab", -1), 1);
  EXPECT_EQ(Profile::GetString("FreeDB\\SearchHistory", "String0", ""), "19033203");
}

TEST_F(FreedbEditorTest, ClosingWhileTheServerIsAskedWaitsForTheThreadAndChangesNothing) {
  // The server from SetUp is replaced by one that gives no answer to the query, which keeps the
  // search thread waiting long enough to close the window during it.
  m_server.Stop();
  ASSERT_TRUE(Start("rule cddbp cddb query\nsilence\n"));
  CAlbumInfo given = DiscRecord();
  CFreedbEditorDlg editor;
  editor.SetAlbum(&given);
  // Waiting for the running thread makes sure the close comes in the middle of the query and not
  // before it.
  guitest::WhenReady([&] { return editor.isVisible() && editor.IsPaneThreadRunning(kTabSearch); }, [&] {
    EXPECT_TRUE(editor.GetButtonBar()->IsButtonEnabled(kButtonStop));
    // The window does not go away at once. It is marked as closing, and RunModal returns after the
    // search thread has ended, as the last check confirms.
    editor.close();
    EXPECT_TRUE(editor.IsClosing());
  });
  EXPECT_EQ(editor.RunModal(1), static_cast<int>(IDCANCEL));
  EXPECT_TRUE(given.GetTitle().empty());
  EXPECT_FALSE(editor.IsPaneThreadRunning(kTabSearch)) << "the stop flag ended the query";
}

TEST_F(FreedbEditorTest, TheViewMenuTogglesTheBarsAndTheTabs) {
  CFreedbEditorDlg editor;
  guitest::WhenReady([&] { return editor.isVisible(); }, [&] {
    // Each command flips one part from its first-start state: the search bar was hidden, the main
    // bar shown and the local database tab hidden.
    editor.OnCommand(ID_FREEDB_SEARCH_BAR);
    editor.OnCommand(ID_FREEDB_MAIN_BAR);
    editor.OnCommand(ID_FREEDB_LOCALDB_TAB);
    // The menu is not opened by a mouse here, so its check marks and enabled states are brought up
    // to date by hand before they are read.
    editor.OnInitMenu();
    EXPECT_TRUE(editor.GetMainMenu().FindCommand(ID_FREEDB_SEARCH_BAR)->isChecked());
    EXPECT_FALSE(editor.GetMainMenu().FindCommand(ID_FREEDB_MAIN_BAR)->isChecked());
    EXPECT_TRUE(editor.GetMainMenu().FindCommand(ID_FREEDB_LOCALDB_TAB)->isChecked());
    EXPECT_FALSE(editor.GetMainMenu().FindCommand(ID_FREEDB_GET_TRACKLIST_CMD)->isEnabled()) << "no album given";
    EXPECT_TRUE(editor.GetSearchBar()->isVisible());
    EXPECT_FALSE(editor.GetButtonBar()->isVisible());
    EXPECT_EQ(editor.GetTabCtrl()->GetTabBar()->count(), 2);
    // Turning the tab on starts a thread that reads the local database, so the three albums can be
    // counted only after it has finished.
    guitest::WaitUntil([&] { return !editor.IsPaneThreadRunning(kTabLocalDb); });
    EXPECT_EQ(StoredAlbums(editor.GetTabCtrl()->GetTree(kTabLocalDb)), 3);
    EXPECT_FALSE(editor.GetTabCtrl()->GetCountButton()->isEnabled()) << "no reference album";
    editor.OnCommand(ID_APP_EXIT);
  });
  EXPECT_EQ(editor.RunModal(0), static_cast<int>(IDCANCEL));
  // The stored values mirror the toggles: 1 for the search bar now shown, 0 for the main bar now
  // hidden, which is kept as ShowInfoBar, and 1 for the new tab.
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowSearchBar", -1), 1);
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowInfoBar", -1), 0);
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowLocalDBTab", -1), 1);
}

TEST_F(FreedbEditorTest, SettingsRunsTheFreedbSettingsAndAThreadCountOutOfRangeCountsAsOne) {
  // 21 lies outside the accepted range. The editor is expected to fall back to 1, not to cut the
  // number down to the nearest limit.
  Profile::WriteInt("FreeDB", "MaxThreadsCount", 21);
  CFreedbEditorDlg editor;
  bool settingsShown = false;
  guitest::WhenReady([&] { return editor.isVisible(); }, [&] {
    EXPECT_EQ(editor.GetMaxThreadsCount(), 1);
    // This inner wait must be queued before the click, because the click does not return until the
    // settings window has closed.
    guitest::WhenReady([] { return dynamic_cast<CFreedbSettingsDlg*>(QApplication::activeModalWidget()) != nullptr; },
                       [&] {
                         settingsShown = true;
                         QApplication::activeModalWidget()->close();
                       });
    Click(editor.GetButtonBar(), 5);  // Settings
    EXPECT_TRUE(settingsShown);
    EXPECT_TRUE(editor.isVisible()) << "the editor stays open";
    editor.OnCommand(IDCANCEL);
  });
  EXPECT_EQ(editor.RunModal(0), static_cast<int>(IDCANCEL));
  EXPECT_TRUE(settingsShown);
}

}  // namespace

// ---- the album commands, each change read back from the store --------------------------------

namespace {

// Reads an entry back through a database object of its own, so the answer comes from the store and
// not from the editor's trees. An entry is looked up by category and disc id together; out is
// written only when it is found.
bool InLocalDb(const std::string& category, const std::string& discId, CAlbumInfo* out = nullptr) {
  CLocalDatabase db;
  db.LoadSettings();
  CAlbumInfo album;
  album.SetCategory(category);
  album.SetDiscId(discId);
  // ReadAlbum is skipped when Open fails, and both failures give false. Close follows in either
  // case.
  const bool found = db.Open(true) && db.ReadAlbum(album);
  db.Close();
  if (found && out != nullptr) out->Assign(album);
  return found;
}

// The counterpart for CDPLAYER.INI, where the disc id alone finds the entry, since no category is
// given.
bool InCdPlayerIni(const std::string& discId, CAlbumInfo* out = nullptr) {
  CCdPlayerIni ini;
  CAlbumInfo album;
  album.SetDiscId(discId);
  const bool found = ini.Open(true) && ini.ReadAlbum(album);
  ini.Close();
  if (found && out != nullptr) out->Assign(album);
  return found;
}

// Selects the album of a disc id in a tree; false when it is not shown.
bool SelectDisc(CAlbumsTreeCtrl* tree, const std::string& discId) {
  // Pending albums are added first so that the search sees them. If a disc id occurs twice, the
  // first one is selected.
  tree->FlushPendingAlbums();
  for (int i = 0; i < tree->GetCount(); ++i)
    if (tree->GetAlbum(i).GetDiscId() == discId) return tree->SelectAlbum(i);
  return false;
}

// Fixture for the commands: both store tabs are on, and Run opens the editor, waits for it to fill
// and closes it again. A test writes its own settings before calling Run, because the editor is
// made there.
class EditorCommandsTest : public FreedbEditorTest {
protected:
  // The base SetUp has to come first, as it starts the server and fills the stores that the two
  // tabs show.
  void SetUp() override {
    FreedbEditorTest::SetUp();
    Profile::WriteInt("FreeDB", "ShowCDPlayerTab", 1);
    Profile::WriteInt("FreeDB", "ShowLocalDBTab", 1);
    Profile::WriteInt("FreeDB", "OpenExportedFile", 0);
  }
  // Opens the editor on the disc, waits until the server's album and both stores are shown,
  // then runs the body and closes the window.
  void Run(const std::function<void(CFreedbEditorDlg&, CAlbumsTabCtrl*)>& body) {
    CAlbumInfo given = DiscRecord();
    CFreedbEditorDlg editor;
    editor.SetAlbum(&given);
    bool ran = false;
    guitest::WhenReady(
        [&] {
          // Besides the ended threads, the server's album must have its three tracks, so the body
          // does not start on an album that is listed but still incomplete.
          return editor.isVisible() && !editor.IsPaneThreadRunning(kTabSearch) &&
                 !editor.IsPaneThreadRunning(kTabCdPlayer) && !editor.IsPaneThreadRunning(kTabLocalDb) &&
                 StoredAlbums(editor.GetTabCtrl()->GetTree(kTabSearch)) == 1 &&
                 editor.GetTabCtrl()->GetTree(kTabSearch)->GetAlbum(0).GetTrackCount() == 3;
        },
        [&] {
          // An ASSERT that fails in the body leaves only the body. The lines after it still run,
          // so the window is closed and the test does not hang.
          body(editor, editor.GetTabCtrl());
          ran = true;
          editor.OnCommand(IDCANCEL);
        });
    // The result is not checked, because a body may have closed the editor itself, for example
    // with Select.
    editor.RunModal(1);
    EXPECT_TRUE(ran);
  }
};

TEST_F(EditorCommandsTest, ARetrievedAlbumIsStoredAndCopiesReachBothStores) {
  // Storing in the local database is not set here, yet the album is expected there too, so that
  // part relies on the default setting.
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInCDPlayer", 1);
  Profile::WriteInt("FreeDB", "ConfirmationCopyToCDPlayer", 1);
  // Records the message boxes that come up. None is expected in this test, so the end reports the
  // text of each one as a failure.
  testsupport::ScriptedMessageBox boxes;
  Run([&](CFreedbEditorDlg& editor, CAlbumsTabCtrl* tabs) {
    CAlbumInfo stored;
    ASSERT_TRUE(InLocalDb("rock", "19033203", &stored)) << "the retrieval stored the album";
    EXPECT_EQ(stored.GetTitle(), "Test \xC3\x81lbum");
    EXPECT_TRUE(InCdPlayerIni("19033203"));
    // Copies from the Search pane replace the stored entries after the question.
    CConfirmDlg* asked = nullptr;
    ASSERT_TRUE(SelectDisc(tabs->GetTree(kTabSearch), "19033203"));
    // The assignment inside the condition is intended: it keeps the dialog's address once it is
    // the active window. After the command has returned, the pointer is only compared with null
    // and not used.
    guitest::WhenReady([&] { return (asked = dynamic_cast<CConfirmDlg*>(QApplication::activeModalWidget())); },
                       [&] {
                         EXPECT_EQ(asked->GetQuestionLabel()->text().toStdString(), CFreedbLngString(kStrConfirmOverwriteAlbum).GetText());
                         asked->GetYesButton()->click();
                       });
    editor.OnCommand(ID_FREEDB_COPY_TO_LOCALDB);
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(InLocalDb("rock", "19033203"));
    // The album is already in CDPLAYER.INI, and nothing below would answer a question. With this
    // value at 1, the second copy is expected to replace the entry without asking.
    Profile::WriteInt("FreeDB", "ConfirmationAlbumExists", 1);
    editor.OnCommand(ID_FREEDB_COPY_TO_CDPLAYER);
    CAlbumInfo ini;
    ASSERT_TRUE(InCdPlayerIni("19033203", &ini));
    EXPECT_EQ(ini.GetArtist(), "Test Artist");
    EXPECT_TRUE(SelectDisc(tabs->GetTree(kTabCdPlayer), "19033203")) << "the CDPlayer.ini tree shows the copy";
  });
  for (const auto& box : boxes.Boxes()) ADD_FAILURE() << box.text;
}

TEST_F(EditorCommandsTest, SaveDiscardAndDeleteOnTheLocalDatabase) {
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInLocalDB", 0);
  // With both values at 1 the deletions are expected to run without a question, as no step here
  // would answer one.
  Profile::WriteInt("FreeDB", "ConfirmationDeleteAlbum", 1);
  Profile::WriteInt("FreeDB", "ConfirmationDeleteAlbums", 1);
  testsupport::ScriptedMessageBox boxes;
  Run([&](CFreedbEditorDlg& editor, CAlbumsTabCtrl* tabs) {
    ClickTab(tabs, 2);
    CAlbumsTreeCtrl* local = tabs->GetTree(kTabLocalDb);
    ASSERT_TRUE(SelectDisc(local, "1a0b0c01"));
    QLineEdit* title = editor.GetForm()->GetTitleEdit();
    EXPECT_FALSE(editor.GetButtonBar()->IsButtonEnabled(kButtonSave));
    title->setFocus();
    // Selecting the old text first makes the typed keys replace it; otherwise they would be added
    // to it.
    title->selectAll();
    QTest::keyClicks(title, "Saved Title");
    EXPECT_TRUE(editor.GetButtonBar()->IsButtonEnabled(kButtonSave));
    Click(editor.GetButtonBar(), kButtonSave);
    CAlbumInfo stored;
    ASSERT_TRUE(InLocalDb("jazz", "1a0b0c01", &stored));
    EXPECT_EQ(stored.GetTitle(), "Saved Title");
    EXPECT_FALSE(editor.GetButtonBar()->IsButtonEnabled(kButtonSave));
    // The album is selected again so that the form is filled from the tree, which shows that the
    // save updated the tree as well as the store.
    ASSERT_TRUE(SelectDisc(local, "1a0b0c01"));
    EXPECT_EQ(editor.GetForm()->GetTitleEdit()->text(), "Saved Title") << "the tree holds the saved album";

    // Discard puts the stored album back into the form; the store is untouched.
    title->selectAll();
    QTest::keyClicks(title, "Thrown Away");
    editor.OnCommand(ID_FREEDB_DISCARD);
    EXPECT_EQ(title->text(), "Saved Title");
    EXPECT_FALSE(editor.GetButtonBar()->IsButtonEnabled(kButtonSave));
    ASSERT_TRUE(InLocalDb("jazz", "1a0b0c01", &stored));
    EXPECT_EQ(stored.GetTitle(), "Saved Title");

    // One album, then the node holding the rest.
    ASSERT_TRUE(SelectDisc(local, "1a0b0c02"));
    editor.OnCommand(ID_FREEDB_DELETE);
    EXPECT_FALSE(InLocalDb("jazz", "1a0b0c02"));
    EXPECT_FALSE(SelectDisc(local, "1a0b0c02"));
    EXPECT_TRUE(InLocalDb("jazz", "1a0b0c03"));
    // The first top-level row is a node and not an album. Deleting it is expected to remove the
    // albums below it, here 1a0b0c01 and 1a0b0c03, since 1a0b0c02 is already gone.
    local->setCurrentIndex(local->model()->index(0, 0));
    ASSERT_FALSE(local->IsAlbumItem(local->currentIndex()));
    editor.OnCommand(ID_FREEDB_DELETE);
    EXPECT_FALSE(InLocalDb("jazz", "1a0b0c01"));
    EXPECT_FALSE(InLocalDb("jazz", "1a0b0c03"));
    // The item count must reach 0, so an emptied node left standing in the tree would fail here.
    EXPECT_EQ(local->GetItemCount(), 0);
  });
  for (const auto& box : boxes.Boxes()) ADD_FAILURE() << box.text;
}

TEST_F(EditorCommandsTest, AFailedSaveKeepsTheStoredAlbumAndSaysSo) {
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInLocalDB", 0);
  // The new category's folder cannot be made: a file stands in its place.
  testsupport::WriteFile(Profile::GetString("FreeDB", "LocalDBPath", "") + "blues", "not a folder");
  testsupport::ScriptedMessageBox boxes;
  Run([&](CFreedbEditorDlg& editor, CAlbumsTabCtrl* tabs) {
    ClickTab(tabs, 2);
    ASSERT_TRUE(SelectDisc(tabs->GetTree(kTabLocalDb), "1a0b0c01"));
    QComboBox* category = editor.GetForm()->GetCategoryCombo();
    // MatchFixedString ignores case, so the entry is found however the list spells it. A missing
    // entry gives -1, which the next line catches.
    const int blues = category->findText("blues", Qt::MatchFixedString);
    ASSERT_GE(blues, 0);
    category->setCurrentIndex(blues);
    // Setting the index from code may not count as a user's edit. If Save is still disabled, the
    // form is told of the change directly, so that the save has something to do.
    if (!editor.GetButtonBar()->IsButtonEnabled(kButtonSave)) editor.GetForm()->onAlbumModified(true);
    editor.OnCommand(ID_FREEDB_SAVE);
    // The number of boxes is asserted before the first one is read, as indexing an empty list
    // would be undefined.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Saving failed!");
    CAlbumInfo stored;
    // The changed category would move the album from jazz to blues. When writing to blues fails,
    // the entry in jazz must still be there with its old texts.
    ASSERT_TRUE(InLocalDb("jazz", "1a0b0c01", &stored)) << "the old entry is kept";
    EXPECT_EQ(stored.GetArtist(), "Db Artist 1a0b0c01");
    EXPECT_TRUE(SelectDisc(tabs->GetTree(kTabLocalDb), "1a0b0c01"));
  });
}

TEST_F(EditorCommandsTest, ExportWritesTheChosenFormatAndSubmitOpensTheSubmissionWindow) {
  testsupport::TempDir out;
  // The exported files stay closed: no desktop program is started by a test.
  Profile::WriteInt("FreeDB", "OpenExportedFile", 0);
  Run([&](CFreedbEditorDlg& editor, CAlbumsTabCtrl* tabs) {
    ASSERT_TRUE(SelectDisc(tabs->GetTree(kTabSearch), "19033203"));
    // A copy of the album is taken before the exports and later writes the reference files, so the
    // comparison does not depend on what the editor does in between.
    const CAlbumInfo album(tabs->GetTree(kTabSearch)->GetAlbum(0));
    const char* kFilters[] = {"Plain text (*.txt)", "Rich Text Format (*.rtf)", "HTML file (*.htm)"};
    const char* kSuffixes[] = {"txt", "rtf", "htm"};
    for (int format = 0; format < 3; ++format) {
      SCOPED_TRACE(kSuffixes[format]);
      // The path is not const because the steps in the dialog may replace it with the name the
      // dialog really returns, for example when it adjusts the suffix.
      std::string path = out.File(std::string("album.") + kSuffixes[format]);
      guitest::WhenReady([] { return dynamic_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                         [&] {
                           auto* dialog = static_cast<QFileDialog*>(QApplication::activeModalWidget());
                           EXPECT_EQ(dialog->windowTitle(), "Export album");
                           dialog->selectNameFilter(kFilters[format]);
                           dialog->selectFile(QString::fromStdString(path));
                           // The file the dialog hands back, as the program then writes it.
                           if (!dialog->selectedFiles().isEmpty()) path = dialog->selectedFiles().front().toStdString();
                           // accept is a protected slot in QFileDialog, so it is called by name
                           // through the meta-object system.
                           QMetaObject::invokeMethod(dialog, "accept");
                         });
      editor.OnCommand(ID_FREEDB_EXPORT);
      const std::string reference = out.File(std::string("reference.") + kSuffixes[format]);
      // The expected text is made by the album's own Export in the same format. The test thus
      // checks that the command picked the right album and format, not the layout of the text.
      ASSERT_TRUE(album.Export(reference.c_str(), format));
      guitest::WaitUntil([&] { return !testsupport::ReadFile(path).empty(); });
      EXPECT_EQ(testsupport::ReadFile(path), testsupport::ReadFile(reference));
      // The remembered filter counts from 1 while the format counts from 0: txt gives 1, rtf 2 and
      // htm 3.
      EXPECT_EQ(Profile::GetInt("FreeDB", "ExportLastSelection", 0), format + 1);
    }
    bool submitShown = false;
    guitest::WhenReady([] { return dynamic_cast<CSubmitAlbumDlg*>(QApplication::activeModalWidget()) != nullptr; },
                       [&] {
                         submitShown = true;
                         QApplication::activeModalWidget()->close();
                       });
    editor.OnCommand(ID_FREEDB_SUBMIT);
    EXPECT_TRUE(submitShown);
  });
}

}  // namespace

namespace {

TEST_F(EditorCommandsTest, LeavingAnEditedAlbumAsksAndCancelKeepsTheEdits) {
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInLocalDB", 0);
  Run([&](CFreedbEditorDlg& editor, CAlbumsTabCtrl* tabs) {
    ClickTab(tabs, 1);
    CAlbumsTreeCtrl* ini = tabs->GetTree(kTabCdPlayer);
    ASSERT_TRUE(SelectDisc(ini, "0a0b0c01"));
    QLineEdit* title = editor.GetForm()->GetTitleEdit();
    title->selectAll();
    QTest::keyClicks(title, "Ini Edited");
    // Queues the answer to the next save question and returns at once, so it must be called before
    // the step that raises the question. 0 presses Save, any other number Cancel.
    auto answer = [](int button) {
      // The button number is captured by value, because this call has long returned when the
      // dialog appears and the click is made.
      guitest::WhenReady([] { return dynamic_cast<CSaveChangesDlg*>(QApplication::activeModalWidget()) != nullptr; },
                         [button] {
                           auto* ask = static_cast<CSaveChangesDlg*>(QApplication::activeModalWidget());
                           (button == 0 ? ask->GetSaveButton() : ask->GetCancelButton())->click();
                         });
    };
    answer(2);
    // The result is ignored on purpose. What counts is that the selection, the typed title and the
    // stored entry are unchanged after Cancel.
    SelectDisc(ini, "0a0b0c02");
    EXPECT_EQ(ini->GetAlbum(ini->GetSelectedAlbumIndex()).GetDiscId(), "0a0b0c01") << "Cancel keeps the selection";
    EXPECT_EQ(title->text(), "Ini Edited") << "and the edits";
    CAlbumInfo stored;
    ASSERT_TRUE(InCdPlayerIni("0a0b0c01", &stored));
    EXPECT_EQ(stored.GetTitle(), "Ini Title");
    answer(0);
    SelectDisc(ini, "0a0b0c02");
    // The save may finish after the selection call has returned, so the store is read repeatedly
    // until the new title shows up.
    EXPECT_TRUE(guitest::WaitUntil([&] { return InCdPlayerIni("0a0b0c01", &stored) && stored.GetTitle() == "Ini Edited"; }));
    EXPECT_EQ(stored.GetArtist(), "Ini Artist 0a0b0c01");
    EXPECT_EQ(ini->GetAlbum(ini->GetSelectedAlbumIndex()).GetDiscId(), "0a0b0c02");
    // The form now shows the other album, whose title is still the one from SetUp; Ini Edited here
    // would mean the edits had followed the selection.
    EXPECT_EQ(title->text(), "Ini Title");
  });
}

}  // namespace

namespace {

// Looks for a disc id under any category, because an album from CDPLAYER.INI has no category and a
// wrongly stored copy could land in any folder.
bool AnyLocalEntry(const std::string& discId) {
  const std::filesystem::path root = Profile::GetString("FreeDB", "LocalDBPath", "");
  // Iterating over a missing folder would throw, so a database without a folder counts as having
  // no entry.
  if (!std::filesystem::exists(root)) return false;
  // Every category folder is asked: entry file names need not carry the disc id.
  for (const auto& entry : std::filesystem::directory_iterator(root))
    if (entry.is_directory() && InLocalDb(entry.path().filename().string(), discId)) return true;
  return false;
}

TEST_F(EditorCommandsTest, SelectStoresTheAlbumButACdPlayerIniAlbumNeverReachesTheLocalDatabase) {
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInLocalDB", 0);
  // One row names the pane to select from, the album, and whether the local database should hold
  // it afterwards.
  struct Case {
    int tab;
    const char* discId;
    bool inLocalDb;
  };
  // The CDPLAYER.INI case first: once the server album is in CDPLAYER.INI the disc search finds it twice.
  for (const Case& c : {Case{kTabCdPlayer, "0a0b0c01", false}, Case{kTabSearch, "19033203", true}}) {
    SCOPED_TRACE(c.discId);
    Run([&](CFreedbEditorDlg& editor, CAlbumsTabCtrl* tabs) {
      // The pane constant is used as a tab position, which works because this fixture shows the
      // three tabs in that order.
      ClickTab(tabs, c.tab);
      ASSERT_TRUE(SelectDisc(tabs->GetTree(c.tab), c.discId));
      // Select ends the editor from inside the body, so the stores are checked after Run has
      // returned and the window is closed.
      editor.OnCommand(ID_FREEDB_SELECT);
    });
    // The first album was in CDPLAYER.INI from SetUp, while 19033203 gets there through Select.
    // Retrieval storing in the local database is off, so an entry found there must also come from
    // Select.
    EXPECT_TRUE(InCdPlayerIni(c.discId));
    EXPECT_EQ(AnyLocalEntry(c.discId), c.inLocalDb);
  }
}

}  // namespace
