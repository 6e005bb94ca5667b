// The marker slider: coloured ranges, ticks and labels, the disabled look, and marker moves by
// mouse and keyboard with the WM_MARKER_MOVED calls they make to the owner.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/MarkerSlider.h"
#include "controls/MenuImages.h"
#include "tests/controls/ControlsTest.h"

using namespace controlstest;

namespace {

// Parent of the slider and receiver of its move reports. Each entry holds the positions of markers
// 0 and 1 right after a move, so a test can check both the number of reports and their content.
class Owner : public QWidget, public MarkerMovedHandler {
public:
  long OnMarkerMoved(CMarkerSliderCtrl& slider) override {
    moves.push_back({slider.GetMarkerPos(0), slider.GetMarkerPos(1)});
    return 0;
  }
  std::vector<std::pair<int, int>> moves;
};

const QColor kRed(220, 0, 0), kBlue(0, 0, 200);

class SliderTest : public ::testing::Test, protected WithApp {
protected:
  void SetUp() override {
    App();
    owner.resize(300, 90);
    slider = new CMarkerSliderCtrl(&owner);
    slider->setGeometry(10, 10, 260, 60);
    // The range ends at 13, past the last tick at 10, and the markers at 3 and 8 stand on no tick.
    // That keeps moves to a tick, to the end and by one unit apart in the results.
    slider->SetRange(0, 13);
    slider->ClearTicks();
    slider->AddTick(0, "0");
    slider->AddTick(5, "5");
    slider->AddTick(10, "10");
    slider->AddMarker(3, kRed);
    slider->AddMarker(8, kBlue);
    owner.show();
    QApplication::processEvents();
  }
  // Asks the slider for the pixel of a position, so the tests do not depend on its margins or
  // scale.
  int X(int position) { return slider->PixelOf(position); }
  int ChannelY() { return slider->GetChannelRect().center().y(); }
  // The marker's own x at the height of the channel's middle, a point where a press takes hold of
  // that marker.
  QPoint OnMarker(int index) { return QPoint(slider->GetMarker(index)->x, ChannelY()); }

  Owner owner;
  CMarkerSliderCtrl* slider = nullptr;
};

TEST_F(SliderTest, MarkersColourTheChannelUpToThemselves) {
  const QImage img = Grab(slider);
  const int y = ChannelY();
  // Each marker colours the stretch from the one before it up to itself: red from 0 to 3, blue
  // from 3 to 8. Beyond 8 the plain channel colour remains.
  EXPECT_EQ(At(img, slider->GetChannelRect().left() + 4, y), kRed);
  EXPECT_EQ(At(img, (X(3) + X(8)) / 2, y), kBlue);
  EXPECT_EQ(At(img, (X(8) + X(13)) / 2, y), Px(slider->GetChannelColour()));
  // The thumbs sit on the markers.
  const QPixmap& thumb = CMarkerSliderCtrl::ThumbImages()[CMarkerSliderCtrl::ThumbNormal];
  const QRect r = slider->MarkerRect(*slider->GetMarker(0));
  EXPECT_EQ(At(img, r.left() + 5, r.top() + 5), QColor(thumb.toImage().pixel(5, 5)));
  SaveScreenshot(&owner, "slider_two_ranges");

  // A marker without a colour adds no range.
  slider->AddMarker(11);
  const QImage after = Grab(slider);
  EXPECT_EQ(At(after, (X(8) + X(11)) / 2, y), Px(slider->GetChannelColour()));
  EXPECT_EQ(slider->GetMarkerCount(), 3);
  // With three markers, index 3 is one past the end and gives null; asking for the position of an
  // unknown marker gives 0.
  EXPECT_EQ(slider->GetMarker(3), nullptr);
  EXPECT_EQ(slider->GetMarkerPos(7), 0);
}

TEST_F(SliderTest, SettingAPositionClampsAndReportsOnlyChanges) {
  // The position comes first and the marker index second. Marker 0 already stands at 3, so nothing
  // is reported.
  slider->SetMarkerPos(3, 0);
  EXPECT_TRUE(owner.moves.empty());
  // 20 is cut to the end of the range, and the change from 3 to 13 is reported once.
  slider->SetMarkerPos(20, 0);
  EXPECT_EQ(slider->GetMarkerPos(0), 13);
  ASSERT_EQ(owner.moves.size(), 1u);
  EXPECT_EQ(owner.moves[0], std::make_pair(13, 8));
  slider->SetMarkerPos(-4, 5);  // no such marker
  EXPECT_EQ(owner.moves.size(), 1u);
  // A new marker is held to the range as well: 99 becomes 13.
  slider->AddMarker(99);
  EXPECT_EQ(slider->GetMarkerPos(2), 13);
}

TEST_F(SliderTest, AClickOnTheChannelNudgesTheNearestMarkerButNeverPastTheClick) {
  // The channel spans 13 units in at most 260 pixels, so a unit is no wider than 20 pixels and 8
  // pixels falls short of one step.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(X(3) + 8, ChannelY()));
  EXPECT_EQ(slider->GetMarkerPos(0), 3);  // closer than one unit: stays
  // Position 5 is 2 units from the marker at 3 and 3 units from the one at 8, so the first moves,
  // by one unit to 4 and not all the way.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(X(5), ChannelY()));
  EXPECT_EQ(slider->GetMarkerPos(0), 4);
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(X(1) - 1, ChannelY()));
  EXPECT_EQ(slider->GetMarkerPos(0), 3);
  EXPECT_EQ(owner.moves.size(), 2u);
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(X(6), ChannelY() + 30));  // below: nothing
  EXPECT_EQ(owner.moves.size(), 2u);
}

TEST_F(SliderTest, DraggingAMarkerMovesItAndShowsItPressed) {
  QTest::mousePress(slider, Qt::LeftButton, {}, OnMarker(1));
  EXPECT_EQ(slider->GetPressedMarker(), slider->GetMarker(1));
  EXPECT_EQ(slider->ThumbOf(slider->GetMarker(1)), CMarkerSliderCtrl::ThumbPressed);
  // A drag follows the x coordinate alone: 20 pixels below the channel it still works, and one
  // pixel beside position 10 rounds to 10.
  QTest::mouseMove(slider, QPoint(X(10) + 1, ChannelY() + 20));
  EXPECT_EQ(slider->GetMarkerPos(1), 10);
  // Beyond the right edge the marker stops at 13 while it stays pressed.
  QTest::mouseMove(slider, QPoint(slider->width() + 50, ChannelY()));
  EXPECT_EQ(slider->GetMarkerPos(1), 13);
  SaveScreenshot(&owner, "slider_dragging");
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 50, ChannelY()));
  EXPECT_EQ(slider->GetPressedMarker(), nullptr);
  // One report for 10 and one for 13. Pressing and releasing add none because they change no
  // position.
  ASSERT_EQ(owner.moves.size(), 2u);
  EXPECT_EQ(owner.moves.back(), std::make_pair(3, 13));
  // Hot tracking.
  QTest::mouseMove(slider, OnMarker(0));
  EXPECT_EQ(slider->GetHotMarker(), slider->GetMarker(0));
  EXPECT_EQ(slider->ThumbOf(slider->GetMarker(0)), CMarkerSliderCtrl::ThumbHot);
  // 25 pixels below the channel the mouse is off the marker, so it must stop being hot.
  QTest::mouseMove(slider, QPoint(X(6), ChannelY() + 25));
  EXPECT_EQ(slider->GetHotMarker(), nullptr);
}

TEST_F(SliderTest, KeysMoveTheSelectedMarkerAndChooseAnother) {
  slider->setFocus();
  EXPECT_EQ(slider->GetSelectedMarker(), 0);
  // A plain arrow key moves by one unit; with Ctrl it goes to the next tick in that direction,
  // whatever the distance.
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(slider->GetMarkerPos(0), 4);
  QTest::keyClick(slider, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(slider->GetMarkerPos(0), 5);  // the next tick
  QTest::keyClick(slider, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(slider->GetMarkerPos(0), 10);
  QTest::keyClick(slider, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(slider->GetMarkerPos(0), 5);  // the previous tick
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_EQ(slider->GetMarkerPos(0), 0);
  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_EQ(slider->GetMarkerPos(0), 0);
  const size_t moves = owner.moves.size();
  // The reports are for 4, 5, 10, 5 and 0. The last Left at the start of the range changes nothing
  // and adds none.
  EXPECT_EQ(moves, 5u);
  QTest::keyClick(slider, Qt::Key_Down);
  EXPECT_EQ(slider->GetSelectedMarker(), 1);
  EXPECT_EQ(slider->GetMarkerPos(1), 8);  // selected, not moved
  EXPECT_EQ(owner.moves.size(), moves);
  // Marker 1 is the last, and the selection stays there instead of going round to the first.
  QTest::keyClick(slider, Qt::Key_Down);
  EXPECT_EQ(slider->GetSelectedMarker(), 1);
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_EQ(slider->GetMarkerPos(1), 13);
  // The moved marker looks pressed for a moment.
  EXPECT_EQ(slider->ThumbOf(slider->GetMarker(1)), CMarkerSliderCtrl::ThumbPressed);
  SaveScreenshot(&owner, "slider_key_moved");
  // The pressed look ends by itself a moment later, so this keeps handling events until the normal
  // thumb is back. The long limit allows for a slow machine and is not the expected time.
  QTRY_COMPARE_WITH_TIMEOUT(slider->ThumbOf(slider->GetMarker(1)), CMarkerSliderCtrl::ThumbNormal,
                            20000);
  QTest::keyClick(slider, Qt::Key_Up);
  EXPECT_EQ(slider->GetSelectedMarker(), 0);
}

TEST_F(SliderTest, ADisabledSliderIsGrey) {
  slider->setEnabled(false);
  const QImage img = Grab(slider);
  // Disabled colours become the mean of the three channels in whole numbers: (220 + 0 + 0) / 3 =
  // 73 for the red range.
  const int grey = (kRed.red() + kRed.green() + kRed.blue()) / 3;
  EXPECT_EQ(At(img, slider->GetChannelRect().left() + 4, ChannelY()), QColor(grey, grey, grey));
  EXPECT_EQ(slider->ThumbOf(slider->GetMarker(0)), CMarkerSliderCtrl::ThumbDisabled);
  const QRect r = slider->MarkerRect(*slider->GetMarker(0));
  const QImage thumb = CMarkerSliderCtrl::ThumbImages()[CMarkerSliderCtrl::ThumbDisabled].toImage();
  EXPECT_EQ(At(img, r.left() + 5, r.top() + 5), QColor(thumb.pixel(5, 5)));
  // The labels are embossed: white one pixel right and down of the grey text.
  bool white = false, greyText = false;
  const QColor grayText = Px(GetSysColour(SysColour::GrayText));
  // Starts 8 pixels below the channel to look at the label area. One pixel of each colour is
  // enough, so the flags gather over the whole scan.
  for (int y = slider->GetChannelRect().bottom() + 8; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      white |= At(img, x, y) == QColor(Qt::white);
      greyText |= At(img, x, y) == grayText;
    }
  EXPECT_TRUE(white);
  EXPECT_TRUE(greyText);
  SaveScreenshot(&owner, "slider_disabled");
}

TEST_F(SliderTest, AnEmptyRangeAndRemovedMarkersAreSafe) {
  // Marker 0 is made hot and then pressed, so the slider refers to it in both ways when the
  // markers are removed. Both references must be dropped, and the mouse and key events that follow
  // must cope with having no marker.
  QTest::mouseMove(slider, OnMarker(0));
  ASSERT_NE(slider->GetHotMarker(), nullptr);
  QTest::mousePress(slider, Qt::LeftButton, {}, OnMarker(0));
  slider->RemoveAllMarkers();
  EXPECT_EQ(slider->GetHotMarker(), nullptr);
  EXPECT_EQ(slider->GetPressedMarker(), nullptr);
  QTest::mouseMove(slider, QPoint(X(9), ChannelY()));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(X(9), ChannelY()));
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_TRUE(owner.moves.empty());

  // A range of no length has a scale of 0 and a single legal position, 5. The marker asked for at
  // 7 lands there, and neither dragging it 40 pixels nor pressing End can move it or cause a
  // report.
  slider->SetRange(5, 5);
  slider->AddMarker(7, kRed);
  EXPECT_EQ(slider->GetMarkerPos(0), 5);
  EXPECT_EQ(slider->GetScale(), 0.0f);
  Grab(slider);
  QTest::mousePress(slider, Qt::LeftButton, {}, OnMarker(0));
  QTest::mouseMove(slider, QPoint(X(5) + 40, ChannelY()));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(X(5) + 40, ChannelY()));
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_EQ(slider->GetMarkerPos(0), 5);
  EXPECT_TRUE(owner.moves.empty());
}

TEST_F(SliderTest, AutomaticTicksFollowTheFrequency) {
  slider->SetStyleBits(CMarkerSliderCtrl::TBS_AUTOTICKS);
  slider->SetTicFreq(4);
  // 13 is no multiple of 4 and is added as the end of the range, making five ticks.
  EXPECT_EQ(slider->GetNumTics(), 5);  // 0, 4, 8, 12 and the end 13
  EXPECT_EQ(slider->GetTic(3), 12);
  EXPECT_EQ(slider->GetTic(4), 13);
  slider->SetStyleBits(0);
  // Back with ticks set by hand, the count is the three added in SetUp plus the two range ends.
  // GetTic reaches just the three: index 2 is 10, and index 3 gives -1 although the count is 5.
  EXPECT_EQ(slider->GetNumTics(), 5);  // three set, two ends
  EXPECT_EQ(slider->GetTic(2), 10);
  EXPECT_EQ(slider->GetTic(3), -1);
}

}  // namespace
