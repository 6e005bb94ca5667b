/*
 * Checks how a command table decides whether a command is enabled, checked and runnable, and how
 * menus and shared actions mirror that. Tests register handlers and update handlers that capture
 * local flags by reference, flip those flags, then compare Query, Execute and the QAction states.
 * A command needs a handler to be enabled; an update handler can only narrow that or set a check
 * mark. Menu items run later from the event loop, while a triggered shared action runs at once.
 */
#include "app/CommandTable.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "resources/CommandIds.h"

namespace {

class CommandTableTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "commandtable_test";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
  }
};

// The id travels in the "commandId" property, which is all that links a menu item to its command
// in the table.
QAction* AddItem(QMenu& menu, unsigned id, const char* text) {
  QAction* a = menu.addAction(text);
  a->setProperty("commandId", id);
  return a;
}

TEST_F(CommandTableTest, EnablingFollowsHandlersAndUpdateHandlers) {
  CCommandTable table;
  bool busy = false;
  int runs = 0;
  table.Add(kCmdSettings, [&](unsigned) { ++runs; });                               // always enabled
  table.Add(kCmdOutputDirectory, [&](unsigned) { ++runs; }, [&](CCmdUI& ui) { ui.Enable(!busy); });
  table.SetUpdate(kCmdStop, [&](CCmdUI& ui) { ui.Enable(busy); });              // update only
  table.SetUpdate(kCmdRewind, [](CCmdUI& ui) { ui.Enable(true); });               // never gets an action
  table.Add(kCmdMainBar, [](unsigned) {}, [&](CCmdUI& ui) { ui.SetCheck(busy); });
  struct Case {
    unsigned id;
    bool busy, enabled;
  };
  // Rewind stays disabled although its update handler enables it, because it has no handler; 40000
  // was never registered at all.
  for (const Case& c : {Case{kCmdSettings, false, true}, Case{kCmdSettings, true, true}, Case{kCmdOutputDirectory, false, true},
                        Case{kCmdOutputDirectory, true, false}, Case{kCmdStop, false, false}, Case{kCmdStop, true, false},
                        Case{kCmdRewind, false, false}, Case{40000, false, false}}) {
    busy = c.busy;
    EXPECT_EQ(table.Query(c.id).enabled, c.enabled) << c.id << " busy " << c.busy;
  }
  busy = true;
  EXPECT_FALSE(table.Execute(kCmdOutputDirectory));
  EXPECT_FALSE(table.Execute(kCmdStop));  // no handler here
  EXPECT_FALSE(table.Execute(kCmdRewind));
  table.SetHandler(kCmdStop, [&](unsigned) { ++runs; });
  EXPECT_TRUE(table.Query(kCmdStop).enabled);
  EXPECT_TRUE(table.Execute(kCmdStop));  // the update handler set before still decides
  busy = false;
  EXPECT_FALSE(table.Query(kCmdStop).enabled);
  busy = true;
  EXPECT_TRUE(table.Execute(kCmdSettings));
  // Only Stop and Settings ran, once each: the three refused Execute calls must not reach a
  // handler.
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(*table.Query(kCmdMainBar).checked);
}

TEST_F(CommandTableTest, RangesServeEveryIdInThem) {
  CCommandTable table;
  std::vector<unsigned> seen;
  // One handler serves the range, both ends included, and receives the id that was executed; the
  // update handler tells the ids apart through ui.id.
  table.AddRange(kCmdDriveFirst, kCmdDriveLast, [&](unsigned id) { seen.push_back(id); },
                 [](CCmdUI& ui) { ui.SetCheck(ui.id == kCmdDriveFirst + 1); });
  EXPECT_TRUE(table.Execute(kCmdDriveFirst));
  EXPECT_TRUE(table.Execute(kCmdDriveLast));
  EXPECT_FALSE(table.Execute(kCmdDriveLast + 1));
  EXPECT_FALSE(table.Execute(kCmdDriveFirst - 1));
  EXPECT_EQ(seen, (std::vector<unsigned>{kCmdDriveFirst, kCmdDriveLast}));
  EXPECT_TRUE(*table.Query(kCmdDriveFirst + 1).checked);
  EXPECT_FALSE(*table.Query(kCmdDriveFirst + 2).checked);
}

TEST_F(CommandTableTest, AMenuShowsTheStateOfTheMomentAndDispatchesItsItems) {
  CCommandTable table;
  bool busy = false;
  unsigned ran = 0;
  table.Add(kCmdOutputDirectory, [&](unsigned id) { ran = id; }, [&](CCmdUI& ui) { ui.Enable(!busy); });
  table.Add(kCmdInfoBar, [&](unsigned id) { ran = id; }, [&](CCmdUI& ui) { ui.SetCheck(true); });
  QMenu menu;
  QAction* out = AddItem(menu, kCmdOutputDirectory, "Select &Output Directory...");
  QMenu* view = menu.addMenu("&View");
  QAction* info = AddItem(*view, kCmdInfoBar, "&Info Bar");
  // Attaching the top menu is enough: the Info Bar item in its sub-menu is updated too.
  table.Attach(&menu);
  busy = true;
  table.UpdateMenu(&menu);
  EXPECT_FALSE(out->isEnabled());
  EXPECT_TRUE(info->isChecked());
  busy = false;
  // Stands in for opening the menu: the refresh comes from this signal, with no UpdateMenu call
  // after busy changed.
  emit menu.aboutToShow();
  EXPECT_TRUE(out->isEnabled());
  emit menu.triggered(out);
  // The chosen item runs after the menu has delivered it: the command may rebuild the menu.
  EXPECT_EQ(ran, 0u);
  // Delivers the posted command; without it ran would still be 0.
  QApplication::processEvents();
  EXPECT_EQ(ran, kCmdOutputDirectory);
}

TEST_F(CommandTableTest, SharedActionsFollowEveryCommand) {
  CCommandTable table;
  bool running = false;
  table.Add(32001, [&](unsigned) { running = true; }, [&](CCmdUI& ui) { ui.Enable(!running); });
  table.SetUpdate(kCmdStop, [&](CCmdUI& ui) { ui.Enable(running); });
  QAction* start = table.ActionFor(32001);
  QAction* stop = table.ActionFor(kCmdStop);
  EXPECT_TRUE(start->isEnabled());
  EXPECT_FALSE(stop->isEnabled());
  // Sets running to true, yet Stop's update handler alone cannot enable its action.
  start->trigger();
  // Stop has no action yet: it stays disabled until the view gives it one.
  EXPECT_FALSE(stop->isEnabled());
  // Installing the handler does not run it, so running stays true, and the existing Stop action is
  // refreshed without being fetched again.
  table.SetHandler(kCmdStop, [&](unsigned) { running = false; });
  EXPECT_TRUE(running);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(stop->isEnabled());
  // Asking again returns the same QAction, so whoever holds the pointer sees the same state.
  EXPECT_EQ(table.ActionFor(32001), start);
}

}  // namespace
