// Every command of the main window's menus and of the Track List's row menus, chosen as a user
// chooses it: the popup opened with a click on the menu bar (or a right click on the list), the
// item clicked. In every mode the window survives each command and still says what it should.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <set>

#include "app/ModeCommands.h"
#include "app/View.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "app/tracklist/TrackListCtrl.h"
#include "app/tracklist/TrackListPanel.h"
#include "resources/CommandIds.h"
#include "resources/MenuResources.h"
#include "tests/app/UserPaths.h"

namespace {

class MenuCommandsTest : public ::testing::Test, public userpaths::MainWindowFixture {
protected:
  // A run that a command started is stopped through the menu.
  void Settle(unsigned command) {
    ASSERT_TRUE(userpaths::WaitForPostedWork()) << command;
    if (theApp.IsBusy()) {
      const std::vector<int> stop = PathOf(kCmdStop);
      ASSERT_FALSE(stop.empty());
      ASSERT_TRUE(ChooseFromMenu(stop)) << "Stop after " << command;
      ASSERT_TRUE(userpaths::WaitForPostedWork());
      ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.IsBusy(); }, 180000)) << command;
    }
    if (command == kCmdExit) {
      EXPECT_FALSE(frame->isVisible()) << "Exit closes the window";
      guitest::ShowActive(*frame);
    }
    // Windows of their own that a command opened (the Track Information window) are closed.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != frame.get() && w->isVisible() && !qobject_cast<QMenu*>(w)) w->close();
    QApplication::processEvents();
  }

  void ExpectWindowOfMode(int mode, const std::string& after) {
    ASSERT_TRUE(frame->isVisible()) << after;
    EXPECT_EQ(frame->windowTitle(), frame->GetModeTitle(mode)) << after;
    EXPECT_EQ(TopMenus(), (QStringList{"&Action", "&Edit", "&Mode", "&View", "&Help"})) << after;
    EXPECT_FALSE(PathOf(kStartCommands[mode]).empty()) << "the mode's start command, after " << after;
    frame->Commands().UpdateMenu(Bar()->actions()[2]->menu());
    for (int m = 0; m < 10; ++m) {
      const std::vector<int> path = PathOf(kModeCommands[m]);
      ASSERT_FALSE(path.empty()) << m;
      QMenu* modes = Bar()->actions()[path[0]]->menu();
      for (size_t i = 1; i + 1 < path.size(); ++i) modes = modes->actions()[path[i]]->menu();
      EXPECT_EQ(modes->actions()[path.back()]->isChecked(), m == mode) << "mode " << m << " after " << after;
    }
  }

  // The row menu of the mode, opened with a right click on the first row (or the empty list),
  // and its item at a position clicked; false when the item is a separator or disabled.
  bool ChooseFromRowMenu(int position) {
    CTrackListCtrl* list = frame->GetView()->GetTrackListPanel()->GetList();
    QWidget* viewport = list->viewport();
    const QModelIndex first = list->model() ? list->model()->index(0, 0) : QModelIndex();
    const QPoint at = first.isValid() ? list->visualRect(first).center() : viewport->rect().center();
    bool clicked = false, shown = false;
    guitest::WhenReady([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
                       [&] {
                         auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         shown = popup != nullptr;
                         QAction* item = popup ? popup->actions().value(position) : nullptr;
                         if (item && !item->isSeparator() && item->isEnabled() && !item->menu()) {
                           ClickItem(popup, item);
                           clicked = true;
                         } else {
                           CloseMenus();
                         }
                       });
    // The right click, and the context-menu request the window system makes of it.
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &request);
    EXPECT_TRUE(guitest::WaitUntil([&] { return shown; }))
        << "the row menu opens, item " << position << "; popup "
        << (QApplication::activePopupWidget() ? QApplication::activePopupWidget()->metaObject()->className() : "none")
        << ", modal "
        << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none")
        << ", mode " << theSettings.GetMode() << ", tab " << frame->GetView()->GetTabCtrl()->currentIndex();
    CloseMenus();
    return clicked;
  }
};

TEST_F(MenuCommandsTest, EveryItemOfEveryMenuInEveryModeLeavesAWorkingWindow) {
  userpaths::DialogAnswerer answerer;
  CTrackwrightMainFrame& f = Open(ModeCdToWav);
  std::set<unsigned> chosen;
  std::set<int> rowMenus;
  for (int mode = 0; mode < 10; ++mode) {
    const std::string name = "mode " + std::to_string(mode);
    if (mode != ModeCdToWav) {
      // The mode itself is chosen from the Mode menu.
      const std::vector<int> path = PathOf(kModeCommands[mode]);
      ASSERT_FALSE(path.empty()) << name;
      f.Commands().UpdateMenu(Bar()->actions()[path[0]]->menu());
      if (!f.Commands().Query(kModeCommands[mode]).enabled) {
        ADD_FAILURE() << name << " cannot be chosen here";
        continue;
      }
      ASSERT_TRUE(ChooseFromMenu(path)) << name;
      Settle(kModeCommands[mode]);
      ASSERT_EQ(theSettings.GetMode(), mode);
    }
    ExpectWindowOfMode(mode, name + " chosen");

    for (const std::vector<int>& path : AllItems()) {
      const unsigned command = CommandAt(path);
      // Other modes are chosen above, each in its turn.
      if (std::find(std::begin(kModeCommands), std::end(kModeCommands), command) != std::end(kModeCommands))
        continue;
      if (!ChooseFromMenu(path)) continue;
      chosen.insert(command);
      Settle(command);
      ExpectWindowOfMode(mode, name + ", command " + std::to_string(command));
      if (HasFatalFailure()) return;
    }

    // The list is on the first tab.
    if (frame->GetView()->GetTabCtrl()->currentIndex() != 0) {
      ASSERT_TRUE(ChooseFromMenu(PathOf(kCmdSelectTab1)));
      ASSERT_TRUE(userpaths::WaitForPostedWork());
    }
    // An empty list is disabled and has no row menu (no files of this mode's kind here).
    if (!frame->GetView()->GetTrackListPanel()->GetList()->isEnabled()) continue;
    rowMenus.insert(mode);
    OdMenu rows;
    ASSERT_TRUE(rows.LoadMenu(RowMenuOfMode(mode)));
    ASSERT_TRUE(rows.GetSubMenu(0));
    for (int position = 0; position < rows.GetSubMenu(0)->GetMenuItemCount(); ++position) {
      const unsigned command = rows.GetSubMenu(0)->GetMenuItemID(position);
      if (!ChooseFromRowMenu(position)) continue;
      chosen.insert(command);
      Settle(command);
      ExpectWindowOfMode(mode, name + ", row menu command " + std::to_string(command));
      if (HasFatalFailure()) return;
    }
  }
  // The commands a user meets first were all among those chosen.
  for (unsigned command : {kCmdSettings, kCmdAbout, kCmdExit, kCmdRefreshCd, kCmdFreedbInfo, kCmdOutputDirectory,
                           kCmdOpenFile, kCmdOpenDirectory, kCmdTrackInfo, kCmdHelp, kCmdVisitWebSite, kCmdUncheckAll,
                           kCmdInvertAll, kCmdMainBar, kCmdInfoBar, kCmdStatusBar, kCmdPlayerBar})
    EXPECT_TRUE(chosen.count(command)) << command;
  // The disc's tracks and the input folder's WAV file are there to convert.
  for (int mode : {ModeCdToWav, ModeCdToMp3, ModeCdToOgg, ModeWavToMp3, ModeWavToOgg}) {
    EXPECT_TRUE(chosen.count(kStartCommands[mode])) << "start of mode " << mode;
    EXPECT_TRUE(rowMenus.count(mode)) << "row menu of mode " << mode;
  }
  // What reached outside went to the test's stand-ins.
  EXPECT_FALSE(outside.help.empty());
  EXPECT_FALSE(outside.urls.empty());
}

}  // namespace
