// The Track Information window over the main window: it follows the selected row, edits title,
// artist and comment of the item it shows, and remembers its page and its place.
#include "resources/CommandIds.h"
#include "tests/audio/DiscTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/dialogs/TrackInfoDlg.h"
#include "app/tracklist/TrackListCtrl.h"
#include "app/tracklist/TrackListPanel.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"

namespace {

class TrackInfoTest : public ::testing::Test, public guitest::WithApp {
protected:
  void SetUp() override {
    SetApplicationServices(&theApp);
    theSettings.Load();
    ASSERT_NO_FATAL_FAILURE(workertest::InsertDisc(disc, {750, 900, 600}, ModeCdToMp3));
    frame = std::make_unique<CTrackwrightMainFrame>();
    ASSERT_TRUE(frame->Create());
    frame->RebuildMainMenu(true);
    frame->RebuildMainMenu(false);
    frame->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    frame.reset();
    QApplication::processEvents();
    ClearTrackList();
    ReleaseCdDrive();
    disc.reset();
    SetApplicationServices(nullptr);
    theSettings.Load();
  }
  CTrackListCtrl* List() const { return frame->GetView()->GetTrackListPanel()->GetList(); }
  void ClickRow(int row) {
    const QRect cell = List()->visualRect(List()->model()->index(row, 2));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }
  CTrackInfoDlg* Window() const { return frame->GetTrackInfoWindow(); }
  QStringList Tabs() const {
    QStringList tabs;
    for (int i = 0; i < Window()->GetTabs()->count(); ++i) tabs << Window()->GetTabs()->tabText(i);
    return tabs;
  }

  testsupport::ScopedProfile profile;
  std::unique_ptr<cdtest::VirtualDisc> disc;
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

TEST_F(TrackInfoTest, FollowsTheSelectionAndEditsTheItemItShows) {
  ASSERT_EQ(GetTrackItemCount(), 3);
  ClickRow(1);
  frame->Commands().Execute(kCmdTrackInfo);
  ASSERT_TRUE(Window());
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_EQ(Window()->windowTitle(), "Track Information");
  EXPECT_EQ(Tabs(), (QStringList{"&General", "&Album", "&CD Track", "<WAV>", "<MP3>"}));
  EXPECT_EQ(Window()->GetShownItem(), GetTrackItemAt(1));
  EXPECT_TRUE(Window()->PaneText().contains("Track Name\t: Track02")) << Window()->PaneText().toStdString();
  guitest::SaveScreenshot(Window(), "trackinfo_general");

  // The Album page edits the tags.
  QTest::mouseClick(Window()->GetTabs(), Qt::LeftButton, Qt::NoModifier, Window()->GetTabs()->tabRect(1).center());
  EXPECT_EQ(Profile::GetInt("Settings", "LastItemInfoPage", 0), 1);
  auto* title = Window()->findChild<QLineEdit*>("Title");
  auto* comment = Window()->findChild<QLineEdit*>("Comments");
  ASSERT_TRUE(title && comment);
  ASSERT_TRUE(title->isVisible());
  EXPECT_EQ(title->text(), "Track02");
  title->selectAll();
  QTest::keyClicks(title, "Blue Hour");
  QTest::keyClicks(comment, "live");
  CTrackItem* second = GetTrackItemAt(1);
  EXPECT_EQ(second->tags.title, "Blue Hour");
  EXPECT_TRUE(second->tags.titleEdited);
  EXPECT_TRUE(second->tags.comment.ToStdString().find("live") != std::string::npos);
  // The artist is read-only unless the album is a compilation.
  EXPECT_TRUE(Window()->findChild<QLineEdit*>("Artist")->isReadOnly());
  guitest::SaveScreenshot(Window(), "trackinfo_album");

  // Another row: the window follows on the page chosen last.
  ClickRow(2);
  EXPECT_EQ(Window()->GetShownItem(), GetTrackItemAt(2));
  EXPECT_EQ(Window()->GetTabs()->currentIndex(), 1);
  EXPECT_EQ(title->text(), "Track03");
  EXPECT_EQ(GetTrackItemAt(1)->tags.title, "Blue Hour");
}

TEST_F(TrackInfoTest, RemembersItsPlaceInsideTheScreen) {
  frame->Commands().Execute(kCmdTrackInfo);
  ASSERT_TRUE(Window());
  Window()->move(150, 120);
  QApplication::processEvents();
  EXPECT_EQ(Profile::GetInt("Settings", "TrackInfoPosChnaged", 0), 1);
  Window()->close();
  ASSERT_TRUE(guitest::WaitUntil([&] { return Window() == nullptr; }));
  EXPECT_FALSE(IsTrackInfoWindowOpen());
  Profile::WriteInt("Settings", "TrackInfoX", 150);
  Profile::WriteInt("Settings", "TrackInfoY", 120);
  frame->Commands().Execute(kCmdTrackInfo);
  ASSERT_TRUE(Window());
  EXPECT_EQ(Window()->pos(), QPoint(150, 120));
  Window()->close();
  ASSERT_TRUE(guitest::WaitUntil([&] { return Window() == nullptr; }));
  // A place off the screen is brought back inside it.
  Profile::WriteInt("Settings", "TrackInfoX", 90000);
  Profile::WriteInt("Settings", "TrackInfoY", -5000);
  frame->Commands().Execute(kCmdTrackInfo);
  ASSERT_TRUE(Window());
  const QRect screen = Window()->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(Window()->pos())) << Window()->pos().x() << "," << Window()->pos().y();
}

TEST_F(TrackInfoTest, EveryPageAtTheDefaultSizeShowsItsLabelsWholeAndNothingOverlaps) {
  frame->Commands().Execute(kCmdTrackInfo);
  ASSERT_TRUE(Window());
  QTabBar* tabs = Window()->GetTabs();
  for (int tab = 0; tab < tabs->count(); ++tab) {
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(tab).center());
    QApplication::processEvents();
    const std::string where = "Track Information " + tabs->tabText(tab).toStdString();
    EXPECT_EQ(guitest::JoinLines(guitest::LayoutFaults(Window(), where)), "");
    EXPECT_EQ(guitest::JoinLines(guitest::LiteralAmpersands(Window(), where)), "");
  }
  // The Album page's year field is reached by the label's mnemonic.
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
  auto* year = Window()->findChild<QLabel*>("YearLabel");
  ASSERT_TRUE(year && year->isVisible());
  EXPECT_EQ(year->buddy(), Window()->findChild<QLineEdit*>("Year"));
}

TEST_F(TrackInfoTest, AnEmptyListShowsOnlyTheInfoPage) {
  ClearTrackList();
  frame->RefreshAll();
  ShowTrackInfoWindow(0, true);
  ASSERT_TRUE(Window());
  EXPECT_EQ(Tabs(), QStringList{"Info"});
  EXPECT_TRUE(Window()->PaneText().contains("No information to view"));
}

}  // namespace
