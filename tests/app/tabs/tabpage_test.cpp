/*
 * Tests a settings page on its own and then a tab control holding four of them, using a sample
 * page that counts its loads and leaves. Size decides whether the help pane exists, activation
 * reloads the page and rereads the tooltip setting, and a tab switch leaves the old page and loads
 * the new one. The tab control tests build on the same application object as the page tests.
 */
#include "app/tabs/SettingsTabCtrl.h"
#include "app/tabs/TabPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/help/WebBrowser2.h"
#include "core/FileVersionInfo.h"
#include "platform/Profile.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "tests/support/TestSupport.h"

namespace {

// A page with one control and, optionally, a help topic; it counts what the tab control does.
class SamplePage : public CTABPage {
public:
  explicit SamplePage(const char* topic, unsigned templateId = kDlgFileFormatTab) : CTABPage(templateId) {
    m_helpTopic = topic;
    box = new QCheckBox("Write a playlist", this);
    box->move(12, 12);
    SetControlId(box, 1001);
  }
  void LoadFromSettings() override { ++loads; }
  void OnLeavePage() override { ++leaves; }
  int loads = 0;
  int leaves = 0;
  QCheckBox* box;

protected:
  void AddToolTips() override {
    AddToolTip(1001, kStrMode);  // a text the string table holds
    AddToolTip(4242, kStrMode);  // no such control: nothing
  }
};

class TabPageTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they are static. The
    // object is created once and shared by both fixtures.
    static int argc = 1;
    static char name[] = "tabpage_test";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/trackwright", true);
  }
};

TEST_F(TabPageTest, TheHelpPaneAppearsFrom484By118AndGoesBelowIt) {
  SamplePage page("01_introduction.htm");
  page.InitPage();
  page.show();
  struct Case {
    int w, h;
    bool shown;
  };
  // Both limits must be met: 483 fails by one pixel of width and 117 by one of height. The 300
  // wide case follows a shown pane, so it also proves that shrinking the page removes the pane
  // again.
  for (const Case& c : {Case{483, 300, false}, Case{600, 117, false}, Case{484, 118, true},
                        Case{300, 300, false}, Case{700, 400, true}}) {
    page.resize(c.w, c.h);
    EXPECT_EQ(page.IsHelpPaneShown(), c.shown) << c.w << "x" << c.h;
    EXPECT_EQ(page.GetHelpPane() != nullptr, c.shown) << c.w << "x" << c.h;
    if (c.shown) {
      // The pane starts at x 375 and keeps 9 pixels free at the top, right and bottom. At 484 by
      // 118 it is 100 by 100, since 375 + 100 + 9 = 484.
      EXPECT_EQ(page.GetHelpPane()->geometry(), QRect(375, 9, c.w - 384, c.h - 18));
      EXPECT_EQ(page.GetHelpPane()->GetLocationURL(), page.GetHelpUrl().ToStdString());
      EXPECT_EQ(CTABPage::GetControlId(page.GetHelpPane()), 23433u);
    }
  }
}

TEST_F(TabPageTest, APageWithoutTopicNeverHasAPane) {
  SamplePage panel(nullptr, 102);
  panel.InitPage();
  panel.show();
  // Far above both size limits, so only the missing topic can keep the pane away.
  panel.resize(900, 600);
  EXPECT_FALSE(panel.IsHelpPaneShown());
  EXPECT_EQ(panel.GetHelpPane(), nullptr);
  EXPECT_TRUE(panel.GetHelpUrl().IsEmpty());
}

TEST_F(TabPageTest, ActivationReloadsAndFollowsTheTooltipSetting) {
  SamplePage page(nullptr);
  page.InitPage();
  EXPECT_TRUE(page.ToolTipsActive());
  EXPECT_EQ(page.box->toolTip(), "Mode");
  // The stored setting takes effect at the next activation, not at once. It is deleted at the end
  // so that later tests see the default, which is on.
  Profile::WriteInt("Settings", "ShowToolTips", 0);
  page.OnActivatePage();
  EXPECT_EQ(page.loads, 1);
  EXPECT_TRUE(page.box->toolTip().isEmpty());
  Profile::WriteInt("Settings", "ShowToolTips", 1);
  page.OnActivatePage();
  EXPECT_EQ(page.loads, 2);
  EXPECT_EQ(page.box->toolTip(), "Mode");
  Profile::DeleteValue("Settings", "ShowToolTips");
}

TEST_F(TabPageTest, ActivatingAPageThatShowsItsUrlDoesNotNavigateAgain) {
  SamplePage page("01_introduction.htm");
  page.InitPage();
  page.show();
  page.resize(700, 400);
  ASSERT_TRUE(page.GetHelpPane());
  int navigations = 0;
  // Connected after the pane has loaded its first page, so the count holds only what activation
  // causes.
  QObject::connect(page.GetHelpPane(), &QTextBrowser::sourceChanged, [&] { ++navigations; });
  page.OnActivatePage();
  EXPECT_EQ(navigations, 0);
}

class TabCtrlTest : public TabPageTest {
protected:
  void SetUp() override {
    for (int i = 0; i < 4; ++i) pages[i] = new SamplePage(nullptr);
    tabs.SetPages(pages[0], pages[1], pages[2], pages[3]);
    tabs.SetTabCaptions({"Track List", "ID3 Tag", "File Name", "MP3"});
    tabs.resize(640, 400);
    tabs.show();
  }
  CSettingsTabCtrl tabs;
  SamplePage* pages[4];
};

TEST_F(TabCtrlTest, ClickingATabSwitchesPagesAndTheSameTabDoesNothing) {
  QTabBar* bar = tabs.tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(tabs.GetCurrentPageIndex(), 2);
  EXPECT_EQ(pages[0]->leaves, 1);
  EXPECT_EQ(pages[2]->loads, 1);
  EXPECT_TRUE(pages[2]->isVisible());
  EXPECT_FALSE(pages[0]->isVisible());
  // The second click on the current tab must neither load the page again nor leave it, so the
  // counts stay at 1 and 0.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(pages[2]->loads, 1);
  EXPECT_EQ(pages[2]->leaves, 0);
}

TEST_F(TabCtrlTest, SelectTabActsAsAClick) {
  tabs.SelectTab(2);
  EXPECT_EQ(tabs.GetCurrentPageIndex(), 2);
  EXPECT_EQ(pages[2]->loads, 1);
  EXPECT_EQ(tabs.currentIndex(), 2);
  // Refreshing returns the current index and loads the page once more without leaving it, hence
  // the count of 2.
  EXPECT_EQ(tabs.RefreshCurrentPage(), 2);
  EXPECT_EQ(pages[2]->loads, 2);
}

TEST_F(TabCtrlTest, AModeChangeOnTab3RenamesItAndShowsTheNewEncoderPage) {
  tabs.SelectTab(3);
  auto* ogg = new SamplePage(nullptr);
  // Three pages are passed again unchanged and only the last differs. The selection has to stay on
  // index 3 while the widget behind it changes.
  tabs.SetPages(pages[0], pages[1], pages[2], ogg);
  tabs.SetEncoderTabCaption("Ogg Vorbis");
  EXPECT_EQ(tabs.tabText(3), "Ogg Vorbis");
  EXPECT_EQ(tabs.currentIndex(), 3);
  EXPECT_EQ(tabs.GetCurrentPageIndex(), 3);
  EXPECT_EQ(tabs.currentWidget(), ogg);
  EXPECT_EQ(tabs.count(), 4);
  // SetPages does not delete the page it replaces, so the test does.
  delete pages[3];
}

}  // namespace
