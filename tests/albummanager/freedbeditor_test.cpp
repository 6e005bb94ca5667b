// The FreeDB Editor as a user meets it: opened on a disc's album, its three tabs filled from the
// test freedb server, a generated CDPLAYER.INI and a generated local database; Select hands the
// album back, Exit and a close while the server is still being asked change nothing.
#include "albummanager/FreedbEditorDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include "albummanager/AlbumInfoForm.h"
#include "albummanager/AlbumsTabCtrl.h"
#include "albummanager/ButtonBar.h"
#include "albummanager/FreedbSettingsDlg.h"
#include "albummanager/SearchBar.h"
#include "freedb/CdPlayerIni.h"
#include "freedb/LocalDatabase.h"
#include "platform/Profile.h"
#include "tests/albummanager/AlbumTestSupport.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/GuiTest.h"

namespace {

using testsupport::FreedbServerTest;

// The album of the disc in the drive: RockEntry's layout, no texts yet.
CAlbumInfo DiscRecord() {
  CAlbumInfo album;
  for (size_t i = 0; i < testsupport::kFrames.size(); ++i)
    album.GetTrack(static_cast<int>(i)).SetStartFrame(testsupport::kFrames[i]);
  album.SetDiscLength(testsupport::kLength);
  return album;
}

class FreedbEditorTest : public FreedbServerTest, public guitest::WithApp {
protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    // Two albums in CDPLAYER.INI, three in the local database.
    CCdPlayerIni ini;
    ASSERT_TRUE(ini.Open(true));
    for (const char* id : {"0a0b0c01", "0a0b0c02"}) {
      CAlbumInfo album = albumtest::MakeAlbum("", std::string("Ini Artist ") + id, "Ini Title", id,
                                              {15000, 16000}, kOriginCdPlayerIni);
      ASSERT_TRUE(ini.WriteAlbum(album));
    }
    ini.Close();
    CLocalDatabase db;
    db.LoadSettings();
    ASSERT_TRUE(db.Open(true));
    for (const char* id : {"1a0b0c01", "1a0b0c02", "1a0b0c03"}) {
      CAlbumInfo album = albumtest::MakeAlbum("jazz", std::string("Db Artist ") + id, "Db Title", id,
                                              {15000, 16000, 17000}, kOriginLocalDatabase);
      ASSERT_TRUE(db.WriteAlbum(album));
    }
    db.Close();
  }

  static void Click(CButtonBar* bar, int position) {
    const QPoint at = bar->ButtonRect(position).center();
    QTest::mouseMove(bar, at);
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
  }
  static void ClickTab(CAlbumsTabCtrl* tabs, int index) {
    QTabBar* bar = tabs->GetTabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }
  static int StoredAlbums(CAlbumsTreeCtrl* tree) {
    tree->FlushPendingAlbums();
    return tree->GetCount();
  }
};

TEST_F(FreedbEditorTest, AFirstStartShowsOnlyTheSearchTabAndExitChangesNothing) {
  CAlbumInfo given = DiscRecord();
  const std::string discId = given.GetDiscId();
  CFreedbEditorDlg editor;
  editor.SetAlbum(&given);
  bool checked = false;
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
  EXPECT_EQ(editor.RunModal(0), static_cast<int>(IDCANCEL));
  EXPECT_TRUE(checked);
  EXPECT_EQ(given.GetDiscId(), discId);
  EXPECT_TRUE(given.GetTitle().empty()) << "Cancel changes nothing";
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowInfoBar", -1), 1);
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowCDPlayerTab", -1), 0);
}

TEST_F(FreedbEditorTest, TheThreeTabsFillAndSelectHandsTheAlbumBack) {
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
        return editor.isVisible() && !editor.IsPaneThreadRunning(kTabSearch) &&
               !editor.IsPaneThreadRunning(kTabCdPlayer) && !editor.IsPaneThreadRunning(kTabLocalDb) &&
               StoredAlbums(tabs->GetTree(kTabSearch)) == 1;
      },
      [&] {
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
        guitest::SaveScreenshot(&editor, "freedbeditor_cdplayer_tab");
        ClickTab(tabs, 2);
        EXPECT_EQ(tabs->GetCountLabel()->text(), "Shown 3 albums of 3 total");
        tabs->GetTree(kTabLocalDb)->ExpandBranch(true);
        CAlbumsTreeCtrl* local = tabs->GetTree(kTabLocalDb);
        local->SelectAlbum(0);
        guitest::SaveScreenshot(&editor, "freedbeditor_localdb_tab");
        ClickTab(tabs, 0);
        CAlbumsTreeCtrl* search = tabs->GetTree(kTabSearch);
        search->ExpandBranch(true);
        ASSERT_TRUE(search->SelectAlbum(0));
        EXPECT_EQ(editor.GetForm()->GetTitleEdit()->text().toStdString(), "Test \xC3\x81lbum");
        EXPECT_TRUE(editor.GetButtonBar()->IsButtonEnabled(kButtonSelect));
        guitest::SaveScreenshot(&editor, "freedbeditor_search_tab");
        Click(editor.GetButtonBar(), kButtonSelect);
      });
  EXPECT_EQ(editor.RunModal(1), static_cast<int>(IDOK));
  EXPECT_EQ(given.GetTitle(), "Test \xC3\x81lbum");
  EXPECT_EQ(given.GetArtist(), "Test Artist");
  ASSERT_EQ(given.GetTrackCount(), 3);
  EXPECT_EQ(given.TrackAt(1).GetTitle(), "Second");
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowLocalDBTab", -1), 1);
  EXPECT_EQ(Profile::GetString("FreeDB\\SearchHistory", "String0", ""), "19033203");
}

TEST_F(FreedbEditorTest, ClosingWhileTheServerIsAskedWaitsForTheThreadAndChangesNothing) {
  m_server.Stop();
  ASSERT_TRUE(Start("rule cddbp cddb query\nsilence\n"));
  CAlbumInfo given = DiscRecord();
  CFreedbEditorDlg editor;
  editor.SetAlbum(&given);
  guitest::WhenReady([&] { return editor.isVisible() && editor.IsPaneThreadRunning(kTabSearch); }, [&] {
    EXPECT_TRUE(editor.GetButtonBar()->IsButtonEnabled(kButtonStop));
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
    editor.OnCommand(ID_FREEDB_SEARCH_BAR);
    editor.OnCommand(ID_FREEDB_MAIN_BAR);
    editor.OnCommand(ID_FREEDB_LOCALDB_TAB);
    editor.OnInitMenu();
    EXPECT_TRUE(editor.GetMainMenu().FindCommand(ID_FREEDB_SEARCH_BAR)->isChecked());
    EXPECT_FALSE(editor.GetMainMenu().FindCommand(ID_FREEDB_MAIN_BAR)->isChecked());
    EXPECT_TRUE(editor.GetMainMenu().FindCommand(ID_FREEDB_LOCALDB_TAB)->isChecked());
    EXPECT_FALSE(editor.GetMainMenu().FindCommand(ID_FREEDB_GET_TRACKLIST_CMD)->isEnabled()) << "no album given";
    EXPECT_TRUE(editor.GetSearchBar()->isVisible());
    EXPECT_FALSE(editor.GetButtonBar()->isVisible());
    EXPECT_EQ(editor.GetTabCtrl()->GetTabBar()->count(), 2);
    guitest::WaitUntil([&] { return !editor.IsPaneThreadRunning(kTabLocalDb); });
    EXPECT_EQ(StoredAlbums(editor.GetTabCtrl()->GetTree(kTabLocalDb)), 3);
    EXPECT_FALSE(editor.GetTabCtrl()->GetCountButton()->isEnabled()) << "no reference album";
    editor.OnCommand(ID_APP_EXIT);
  });
  EXPECT_EQ(editor.RunModal(0), static_cast<int>(IDCANCEL));
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowSearchBar", -1), 1);
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowInfoBar", -1), 0);
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowLocalDBTab", -1), 1);
}

TEST_F(FreedbEditorTest, SettingsRunsTheFreedbSettingsAndAThreadCountOutOfRangeCountsAsOne) {
  Profile::WriteInt("FreeDB", "MaxThreadsCount", 21);
  CFreedbEditorDlg editor;
  bool settingsShown = false;
  guitest::WhenReady([&] { return editor.isVisible(); }, [&] {
    EXPECT_EQ(editor.GetMaxThreadsCount(), 1);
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
