// The auto-sizing status bar's pane widths and the splitter's layout, clamps, dragging and
// hiding of the first pane.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "controls/AutoStatusBar.h"
#include "controls/Splitter.h"
#include "tests/controls/ControlsTest.h"

using namespace controlstest;

namespace {

// Exercises two controls through real widgets: a status bar whose pane widths follow their texts,
// and a splitter that divides an area between two panes. Each test starts from a fixture that
// builds and shows a window, changes public fields or sends events, and then checks the resulting
// widths, positions and geometries. Since fields such as extraWidth and m_nPosition are plain
// data, a test has to call RecomputeWidths or Layout, or cause a resize, before a change shows.
// Events are processed after showing and resizing so that the layout is settled when it is
// measured.
class StatusBarTest : public ::testing::Test, protected WithApp {
protected:
  void SetUp() override {
    bar = new CAutoStatusBar(&window);
    window.setStatusBar(bar);
    bar->SetIndicators({0, 22759, 22760});
    window.resize(600, 200);
    window.show();
    QApplication::processEvents();
  }
  QMainWindow window;
  CAutoStatusBar* bar = nullptr;
};

TEST_F(StatusBarTest, PanesTakeTheirTextsWidthsAndTheStretchPaneTheRest) {
  ASSERT_EQ(bar->width(), 600);
  // Empty texts measure 6; the extra widths make the panes 80 and 50 wide.
  EXPECT_EQ(bar->Sizer().MeasureText(""), 6);
  bar->Sizer().GetPane(1).extraWidth = 74;
  bar->Sizer().GetPane(2).extraWidth = 44;
  bar->RecomputeWidths();
  EXPECT_EQ(bar->GetPaneWidth(1), 80);
  EXPECT_EQ(bar->GetPaneWidth(2), 50);
  // Each of the other panes costs its width plus 4, and a further 45 is held back, so the stretch
  // pane gets 600 - 84 - 54 - 45 = 417.
  EXPECT_EQ(bar->GetPaneWidth(0), 600 - (84 + 54) - 45);

  ASSERT_TRUE(bar->SetPaneText(1, "Audio CD"));
  const int measured = bar->Sizer().MeasureText("Audio CD");
  EXPECT_EQ(measured, QFontMetrics(bar->font()).horizontalAdvance("Audio CD") + 6);
  // The new text replaces the 6 measured for an empty one while extraWidth stays, and no
  // RecomputeWidths call is needed after SetPaneText.
  EXPECT_EQ(bar->GetPaneWidth(1), measured + 74);
  EXPECT_EQ(bar->GetPaneWidth(0), 600 - (measured + 74 + 4 + 54) - 45);
  bar->SetWindowText("Reread the contents of CD");
  EXPECT_EQ(bar->GetPaneText(0), "Reread the contents of CD");
  bar->showMessage("Begin extracting the selected CD tracks to WAV");
  EXPECT_EQ(bar->GetPaneText(0), "Begin extracting the selected CD tracks to WAV");
  bar->SetPaneText(2, "3 selected");
  SaveScreenshot(&window, "status_bar");
  EXPECT_FALSE(bar->SetPaneText(7, "x"));

  // A record that does not exist yet reads as the defaults.
  const StatusPaneInfo& fresh = bar->Sizer().GetPane(9);
  EXPECT_EQ(fresh.width, -1);
  // Asking for pane 9 grew the list to records 0 to 9, whereas SetPaneText refused pane 7 just
  // before, when only three panes were set.
  EXPECT_EQ(bar->Sizer().GetPaneCount(), 10);
  // A negative index is answered with the first record instead of reaching outside the list.
  EXPECT_EQ(&bar->Sizer().GetPane(-1), &bar->Sizer().GetPane(0));
}

TEST_F(StatusBarTest, ANarrowBarNeverGivesANegativeWidth) {
  bar->Sizer().GetPane(1).extraWidth = 300;
  bar->Sizer().GetPane(2).extraWidth = 300;
  bar->RecomputeWidths();
  // Two panes of 306 leave 600 - 310 - 310 - 45 = -65, which is raised to 0.
  EXPECT_EQ(bar->GetPaneWidth(0), 0);
  bar->Sizer().GetPane(1).extraWidth = -100;
  bar->RecomputeWidths();
  // An empty text measures 6, and 6 - 100 = -94 is also raised to 0.
  EXPECT_EQ(bar->GetPaneWidth(1), 0);
  window.resize(900, 200);
  QApplication::processEvents();
  EXPECT_GT(bar->GetPaneWidth(0), 0);  // recomputed on resize
}

// Two panes in a plain window, with the splitter set to orientation 1, which puts them side by
// side. The splitter is not created in SetUp, so a test can set its minimums first and then call
// Create with the width it wants. Members are destroyed in reverse order, so the splitter goes
// before the window.
class SplitterTest : public ::testing::Test, protected WithApp {
protected:
  void SetUp() override {
    window.resize(340, 240);
    first = new QTreeWidget(&window);
    first->setHeaderHidden(true);
    for (const char* name : {"Music", "Audio books", "Podcasts"})
      first->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromUtf8(name)}));
    second = new QTextEdit(QStringLiteral("01 - First track.wav"), &window);
    splitter.SetOrientation(1);
    splitter.SetPanes(first, second);
    window.show();
    QApplication::processEvents();
  }
  void Create(int width) {
    ASSERT_TRUE(splitter.Create(false, QRect(10, 10, width, 200), &window, 1100));
    QApplication::processEvents();
  }
  // Drags the bar by the point `grab` inside it to splitter x.
  void DragTo(int x, int grab = 2) {
    CSplitterBar& bar = splitter.Bar();
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(grab, 50));
    // Mouse events take positions relative to the bar, so the splitter's x is converted through
    // global coordinates. After the move the bar has shifted and the same relative point lies
    // elsewhere, so the expected positions also require that the release does not move the bar
    // again.
    const QPoint target = bar.mapFromGlobal(splitter.mapToGlobal(QPoint(x, 50)));
    QTest::mouseMove(&bar, target);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, target);
  }

  QWidget window;
  QTreeWidget* first = nullptr;
  QTextEdit* second = nullptr;
  CSplitterCtrl splitter;
};

TEST_F(SplitterTest, TheFirstSizeSplitsInHalfAndLaysThePanesOut) {
  Create(300);
  EXPECT_EQ(splitter.m_nPosition, 150);
  EXPECT_EQ(first->geometry(), QRect(10, 10, 150, 200));
  EXPECT_EQ(splitter.Bar().geometry(), QRect(160, 10, 5, 200));
  // The second pane starts after the first pane and the bar, at 10 + 150 + 5 = 165, and keeps 300
  // - 155 = 145.
  EXPECT_EQ(second->geometry(), QRect(165, 10, 145, 200));
  EXPECT_EQ(splitter.Bar().cursor().shape(), Qt::SplitHCursor);
  SaveScreenshot(&window, "splitter");
}

TEST_F(SplitterTest, DraggingStopsAtTheMinimumsOfBothPanes) {
  splitter.m_nSecondMinimum = 40;
  splitter.m_nFirstMinimum = 40;
  Create(300);
  DragTo(290, 0);
  // The limit is 300 - 40 = 260. The minimum is counted from the bar's left edge, so the bar's 5
  // come out of it and the second pane keeps only 35.
  EXPECT_EQ(splitter.m_nPosition, 260);
  EXPECT_EQ(second->width(), 300 - 260 - 5);
  DragTo(0, 0);
  EXPECT_EQ(splitter.m_nPosition, 40);
  DragTo(120, 2);  // the point grabbed stays under the cursor
  EXPECT_EQ(splitter.m_nPosition, 118);
  EXPECT_FALSE(splitter.IsDragging());
  // Without a first minimum the position still never goes below 0.
  splitter.m_nFirstMinimum = 0;
  DragTo(-3, 0);
  EXPECT_EQ(splitter.m_nPosition, 0);
  EXPECT_EQ(first->width(), 0);
}

TEST_F(SplitterTest, TheBarShowsHoverAndDragColours) {
  Create(300);
  CSplitterBar& bar = splitter.Bar();
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), bar.mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(&bar, &enter);
  EXPECT_TRUE(bar.IsHovered());
  EXPECT_EQ(At(Grab(&bar), 2, 100), CSplitterBar::kHoverColour);
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(2, 50));
  // The pointer is still over the bar here, so the drag colour takes precedence over the hover
  // colour.
  EXPECT_EQ(At(Grab(&bar), 2, 100), CSplitterBar::kDraggingColour);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(2, 50));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&bar, &leave);
  EXPECT_EQ(At(Grab(&bar), 2, 100), Px(window.palette().color(QPalette::Button)));
}

TEST_F(SplitterTest, HidingTheFirstPaneGivesTheSecondTheWholeArea) {
  Create(300);
  splitter.m_nPosition = 100;
  splitter.Layout();
  splitter.HideFirstPane();
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(splitter.Bar().isVisible());
  EXPECT_EQ(second->geometry(), QRect(10, 10, 300, 200));
  splitter.HideFirstPane();  // already hidden
  EXPECT_FALSE(splitter.IsFirstPaneShown());
  splitter.ShowFirstPane(true);
  EXPECT_TRUE(first->isVisible());
  // Hiding does not touch the position, so the first pane returns with its 100 and the second
  // starts at 10 + 100 + 5 = 115.
  EXPECT_EQ(first->geometry(), QRect(10, 10, 100, 200));
  EXPECT_EQ(second->geometry(), QRect(115, 10, 195, 200));
}

TEST_F(SplitterTest, ShrinkingMovesTheBarLeftAndStackedPanesSplitTheHeight) {
  splitter.m_nSecondMinimum = 40;
  Create(300);
  splitter.m_nPosition = 250;
  splitter.resize(200, 200);
  QApplication::processEvents();
  // A width of 200 less the second minimum of 40 allows at most 160, so the bar moves from 250. At
  // width 20 the same sum gives -20, hence the 0 below.
  EXPECT_EQ(splitter.m_nPosition, 160);
  splitter.resize(20, 200);
  QApplication::processEvents();
  EXPECT_EQ(splitter.m_nPosition, 0);  // never negative

  CSplitterCtrl stacked;
  stacked.SetPanes(first, second);
  stacked.m_nSecondMinimum = 50;
  ASSERT_TRUE(stacked.Create(false, QRect(0, 0, 300, 200), &window, 1101));
  // Without SetOrientation the panes are stacked, so half of the height 200 is taken and the lower
  // pane gets 200 - 100 - 5 = 95.
  EXPECT_EQ(stacked.m_nPosition, 100);
  EXPECT_EQ(first->geometry(), QRect(0, 0, 300, 100));
  EXPECT_EQ(second->geometry(), QRect(0, 105, 300, 95));
  EXPECT_EQ(stacked.Bar().cursor().shape(), Qt::SplitVCursor);
}

}  // namespace
