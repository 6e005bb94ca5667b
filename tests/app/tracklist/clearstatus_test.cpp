// Clear Status and Clear Status for All, as a user reaches them: from the Edit menu and from the
// row menu of the Track List, in every conversion mode. A finished or failed item is made ready
// for another run, and what the rows show follows at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app/CommandTable.h"
#include "app/MainFrame.h"
#include "app/ModeCommands.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/tracklist/TrackListCtrl.h"
#include "app/tracklist/TrackListPanel.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "resources/CommandIds.h"
#include "tests/app/tracklist/WavFolder.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace {

using K = CTrackListCtrl;

bool IsCd(int mode) {
  return mode == ModeCdToWav || mode == ModeCdToMp3 || mode == ModeCdToOgg || mode == ModeCdToWma;
}

// What a finished item of the mode has: its output, and in CD to MP3 the WAV step's too.
void MarkFinished(CTrackItem& item, int mode) {
  item.GetTargetPart().present = true;
  item.GetTargetPart().SetPath("/out/finished.out");
  if (mode == ModeCdToMp3) item.wav.present = true;
  item.checked = false;  // the worker unchecks what it has finished
}

class ClearStatusTest : public ::testing::Test, public guitest::WithApp {
protected:
  void SetUp() override { previousApp = SetApplicationServices(&theApp); }
  void TearDown() override {
    frame.reset();
    theApp.SetBusy(false);
    ClearTrackList();
    SetApplicationServices(previousApp);
    theSettings.Load();
  }

  // A window of the mode over three items: two finished, the last one failed.
  void Open(int mode) {
    frame.reset();
    ClearTrackList();
    theSettings.SetMode(mode);
    frame = std::make_unique<CTrackwrightMainFrame>(theApp);
    ASSERT_TRUE(frame->Create());
    frame->RebuildMainMenu(true);
    frame->RebuildMainMenu(false);
    frame->resize(900, 560);
    guitest::ShowActive(*frame);
    ASSERT_TRUE(guitest::WaitUntil([&] { return frame->isActiveWindow(); }));
    ClearTrackList();
    CTrackItem* tail = nullptr;
    for (int i = 0; i < 3; ++i) {
      // The input files are there, so that a cleared item can be converted again.
      const std::string path = inputs.File(std::to_string(i + 1) + ".in");
      testsupport::WriteSmallWav(path);
      auto* item = new CTrackItem(IsCd(mode) ? nullptr : path.c_str());
      item->cd.present = true;
      item->cd.isAudio = true;
      item->cd.trackIndex = i;
      item->tags.track = i + 1;
      item->SetPlayTime(60, true);
      if (i < 2) {
        MarkFinished(*item, mode);
      } else {
        item->conversionError = "Write error";
        item->checked = false;
      }
      AppendTrackItem(item, tail);
    }
    frame->RefreshAll();
    QApplication::processEvents();
  }

  CTrackListCtrl& List() { return *frame->GetView()->GetTrackListPanel()->GetList(); }
  QString Cell(int row, int key) {
    const int column = List().FindColumn(key);
    return column < 0 ? QString() : QString::fromUtf8(List().GetItemText(row, column).GetText());
  }
  QRect RowRect(int row) { return List().visualRect(List().model()->index(row, 2)); }
  void ClickRow(int row) { QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, RowRect(row).center()); }

  // Clicks the command's item in the menu that opens next; false when it was not there or
  // not enabled (the menu is then closed).
  void ChooseWhenOpen(unsigned id, bool& chosen) {
    chosen = false;
    guitest::WhenReady([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, [id, &chosen] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      for (QAction* a : menu->actions()) {
        if (CCommandTable::CommandOf(a) != id || !a->isEnabled() || !a->isVisible()) continue;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
        chosen = true;
        return;
      }
      menu->close();
    });
  }
  bool FromEditMenu(unsigned id) {
    bool chosen = false;
    ChooseWhenOpen(id, chosen);
    QTest::keyClick(frame->menuBar(), Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(guitest::WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    QApplication::processEvents();
    return chosen;
  }
  bool FromRowMenu(int row, unsigned id) {
    bool chosen = false;
    ChooseWhenOpen(id, chosen);
    const QPoint at = RowRect(row).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, List().viewport()->mapToGlobal(at));
    QApplication::sendEvent(List().viewport(), &event);
    QApplication::processEvents();
    return chosen;
  }

  IApplicationServices* previousApp = nullptr;
  testsupport::ScopedProfile profile;
  testsupport::TempDir inputs;
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

TEST_F(ClearStatusTest, TheEditMenuAndTheRowMenuResetFinishedAndFailedItemsInEveryMode) {
  const char* const finished[10] = {"Extracted", "Encoded", "Encoded", "Encoded", "Decoded",
                                    "Encoded",   "Encoded", "Decoded", "Encoded", "Decoded"};
  for (int mode = 0; mode < ModeCount; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    ASSERT_NO_FATAL_FAILURE(Open(mode));
    ASSERT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(Cell(0, K::KeyStatus), finished[mode]);
    EXPECT_EQ(Cell(2, K::KeyStatus), "Write error");
    EXPECT_FALSE(frame->Commands().Query(kStartCommands[mode]).enabled) << "nothing left to convert";

    // The Edit menu's Clear Status resets the selected row's item only.
    ClickRow(1);
    ASSERT_TRUE(FromEditMenu(kCmdClearStatus));
    CTrackItem* first = GetTrackItemAt(0);
    CTrackItem* second = GetTrackItemAt(1);
    EXPECT_FALSE(second->GetTargetPart().present);
    EXPECT_FALSE(second->HasClearableStatus());
    EXPECT_EQ(Cell(1, K::KeyStatus), "-");
    EXPECT_EQ(List().GetItemImage(1), second->GetStatusIcon());
    EXPECT_EQ(Cell(0, K::KeyStatus), finished[mode]) << "the other rows stay";
    EXPECT_TRUE(first->GetTargetPart().present);
    EXPECT_FALSE(List().GetCheck(1)) << "the check mark is the user's";
    // Nothing is left to clear on that row: the menu offers it no more.
    EXPECT_FALSE(FromRowMenu(1, kCmdClearStatus));

    // Clear Status for All from the row menu: every item, the failed one too; nothing was
    // checked, so every item is checked again for the next run.
    ASSERT_TRUE(FromRowMenu(0, kCmdClearStatusAll));
    for (int row = 0; row < 3; ++row) {
      const CTrackItem* item = GetTrackItemAt(row);
      EXPECT_EQ(Cell(row, K::KeyStatus), "-") << "row " << row;
      EXPECT_EQ(List().GetItemImage(row), item->GetStatusIcon()) << "row " << row;
      EXPECT_TRUE(item->conversionError.IsEmpty()) << "row " << row;
      EXPECT_FALSE(item->HasClearableStatus()) << "row " << row;
      EXPECT_TRUE(item->checked) << "row " << row;
      EXPECT_TRUE(List().GetCheck(row)) << "row " << row;
    }
    if (mode == ModeCdToMp3) {
      EXPECT_FALSE(first->wav.present) << "the extracted WAV goes too";
    }
    EXPECT_TRUE(frame->Commands().Query(kStartCommands[mode]).enabled) << "the next run can start";
    EXPECT_FALSE(FromEditMenu(kCmdClearStatusAll)) << "nothing is left to clear";
  }
}

TEST_F(ClearStatusTest, ClearingForAllKeepsTheUsersChecksAndWaitsForTheRun) {
  Open(ModeWavToMp3);
  // The user checked one finished item again: the checks stay as they are.
  GetTrackItemAt(1)->checked = true;
  frame->RefreshAll();
  ASSERT_TRUE(FromRowMenu(2, kCmdClearStatusAll));
  EXPECT_FALSE(GetTrackItemAt(0)->checked);
  EXPECT_TRUE(GetTrackItemAt(1)->checked);
  EXPECT_FALSE(GetTrackItemAt(2)->checked);
  EXPECT_FALSE(List().GetCheck(0));
  EXPECT_TRUE(List().GetCheck(1));
  EXPECT_EQ(Cell(0, K::KeyStatus), "-");

  // While a run is active neither command is offered.
  Open(ModeWavToMp3);
  theApp.SetBusy(true);
  ClickRow(0);
  EXPECT_FALSE(FromEditMenu(kCmdClearStatus));
  EXPECT_FALSE(FromRowMenu(0, kCmdClearStatusAll));
  EXPECT_TRUE(GetTrackItemAt(0)->GetTargetPart().present);
  theApp.SetBusy(false);
}

}  // namespace
