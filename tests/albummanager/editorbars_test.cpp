// The FreeDB Editor's bars: the search text's classification, the history across runs, the
// search switches, and the button bar's slots, states and clicks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QTest>

#include "albummanager/AlbumsTabCtrl.h"
#include "albummanager/ButtonBar.h"
#include "albummanager/FreedbMenu.h"
#include "albummanager/SearchBar.h"
#include "controls/ButtonST.h"
#include "platform/Profile.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr const char* kHistory = CSearchBar::kHistorySection;

TEST(HistoryComboBox, TellsDiscIdsFromOtherSearchTexts) {
  // A disc id is exactly eight hexadecimal digits in either case, with no prefix or space. The
  // last text has eight characters, but the first isn't a digit. Its literal is split because a
  // hexadecimal escape would otherwise run on into the digits after it.
  const struct {
    const char* text;
    bool discId;
  } cases[] = {
      {"19033203", true},  {"ABCDEF01", true},   {"abcdef01", true},  {"a0B1c2D3", true},
      {"1903320", false},  {"190332031", false}, {"1903320G", false}, {"rock", false},
      {"", false},         {"1903 203", false},  {"0x190332", false}, {"\xC3\x81" "1903320", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CHistoryComboBox::IsDiscId(c.text), c.discId) << c.text;
}

class SearchBarTest : public ::testing::Test, public guitest::WithApp {
protected:
  // The switches and the history are kept in the profile and outlast each bar, so they are removed
  // before the next test builds one.
  void TearDown() override { Profile::DeleteSection("FreeDB"); }
  // Types key by key, so the bar sees the edits a user would make, and not a text set from code as
  // with SetSearchText.
  static void Type(CSearchBar& bar, const QString& text) {
    QLineEdit* edit = bar.GetHistoryCombo()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, text);
  }
};

TEST_F(SearchBarTest, ASearchMovesToTheTopOnceWhateverItsCase) {
  CSearchBar bar;
  bar.resize(600, CSearchBar::kHeight);
  int searches = 0;
  // The bar only reports the search. Adding the text to the history is left to the handler, as in
  // the other tests that search.
  bar.onSearch = [&] {
    ++searches;
    bar.GetHistoryCombo()->AddCurrentText();
  };
  bar.show();
  // The list goes from rock to 19033203, rock, then back to rock, 19033203, and the last search
  // only changes the spelling at the top. Four searches leave two entries.
  for (const char* text : {"rock", "19033203", "rock", "Rock"}) {
    Type(bar, text);
    QTest::mouseClick(bar.GetSearchButton(), Qt::LeftButton);
  }
  EXPECT_EQ(searches, 4);
  CHistoryComboBox* history = bar.GetHistoryCombo();
  ASSERT_EQ(history->count(), 2);
  EXPECT_EQ(history->itemText(0), "Rock") << "the last spelling replaces the earlier ones";
  EXPECT_EQ(history->itemText(1), "19033203");
  EXPECT_EQ(history->GetItemImage(0), 0);
  EXPECT_EQ(history->GetItemImage(1), 1) << "a disc id has its mark";
  EXPECT_EQ(bar.GetSearchText(), "Rock");
  // Empty text is no search.
  history->setEditText({});
  history->AddCurrentText();
  EXPECT_EQ(history->count(), 2);
  bar.SetBusy(true);
  EXPECT_FALSE(bar.GetSearchButton()->isEnabled());
}

TEST_F(SearchBarTest, TheHistorySurvivesARestartAndEndsAtItsMarker) {
  {
    // This bar is gone before the next one is built, so the second can know the texts only from
    // the profile.
    CSearchBar bar;
    for (const char* text : {"jazz", "0a0b0c0d", "blues"}) {
      bar.SetSearchText(text);
      bar.GetHistoryCombo()->AddCurrentText();
    }
    bar.SaveSettings();
  }
  // The latest search is stored first, so String0 holds the text added last.
  EXPECT_EQ(Profile::GetString(kHistory, "String0", ""), "blues");
  CSearchBar again;
  ASSERT_EQ(again.GetHistoryCombo()->count(), 3);
  EXPECT_EQ(again.GetHistoryCombo()->itemText(1), "0a0b0c0d");
  EXPECT_EQ(again.GetHistoryCombo()->GetItemImage(1), 1);

  // The marker ends the list, whatever follows it.
  Profile::DeleteSection(kHistory);
  // The marker sits at String3, so three entries are read and "five" is never reached.
  const char* values[] = {"one", "two", "three", "NODATA", "five"};
  for (int i = 0; i < 5; ++i) Profile::WriteString(kHistory, "String" + std::to_string(i), values[i]);
  CSearchBar marked;
  EXPECT_EQ(marked.GetHistoryCombo()->count(), 3);
  // Saving also has to remove the values beyond the end of the list, or String4 would stay in the
  // profile.
  marked.SaveSettings();
  EXPECT_FALSE(Profile::HasValue(kHistory, "String4")) << "a shorter history leaves nothing behind";
}

TEST_F(SearchBarTest, TheSwitchesComeFromTheProfileAndTakeTheirRoom) {
  // Written before the bar is built, since it reads its switches when constructed.
  Profile::WriteInt("FreeDB", "SearchInTrackTitles", 1);
  Profile::WriteInt("FreeDB", "ShowSearchPrefs", 0);
  CSearchBar hidden;
  hidden.resize(700, CSearchBar::kHeight);
  // isVisible is true only if the parent is shown too, so the checks of the switches need the bar
  // on screen.
  hidden.show();
  EXPECT_FALSE(hidden.GetSwitch(0)->isVisible());
  // Taken while the switches are hidden. Showing them has to take exactly 165 pixels from the
  // search field.
  const int wide = hidden.GetHistoryCombo()->width();
  QTest::mouseClick(hidden.GetOptionsButton(), Qt::LeftButton);
  EXPECT_TRUE(hidden.AreOptionsShown());
  EXPECT_TRUE(hidden.GetSwitch(0)->isVisible());
  EXPECT_EQ(wide - hidden.GetHistoryCombo()->width(), 165);
  EXPECT_EQ(hidden.FieldFlag(0), 1);
  // The track title switch was set in the profile. Switches 0 and 3 have no stored value, so they
  // show their defaults, on and off.
  EXPECT_EQ(hidden.FieldFlag(2), 1);
  EXPECT_EQ(hidden.FieldFlag(3), 0);
  QTest::mouseClick(hidden.GetSwitch(0), Qt::LeftButton);
  EXPECT_EQ(hidden.FieldFlag(0), 0) << "a click flips the switch";
  hidden.SetSearchText("Test Artist");
  guitest::SaveScreenshot(&hidden, "freedbeditor_searchbar_options");
  hidden.SaveSettings();
  EXPECT_EQ(Profile::GetInt("FreeDB", "SearchInArtists", -1), 0);
  EXPECT_EQ(Profile::GetInt("FreeDB", "ShowSearchPrefs", -1), 1);
}

TEST_F(SearchBarTest, AnEarlierSearchLongerThanTheFieldIsSearchedWhole) {
  // Older settings (or a hand-edited file) can hold a search longer than the field's 50
  // characters; choosing it searches for all of it and keeps it once.
  const std::string longText = "Orchestra of the Age of Enlightenment - Symphonies 1-9 (complete)";
  ASSERT_GT(longText.size(), 50u);
  Profile::WriteString(kHistory, "String0", "rock");
  Profile::WriteString(kHistory, "String1", longText);
  CSearchBar bar;
  bar.resize(600, CSearchBar::kHeight);
  std::vector<std::string> searched;
  bar.onSearch = [&] {
    // The text is read before AddCurrentText reorders the list, so it is what the bar searched for
    // at the moment of the click.
    searched.push_back(bar.GetSearchText());
    bar.GetHistoryCombo()->AddCurrentText();
  };
  bar.show();
  CHistoryComboBox* history = bar.GetHistoryCombo();
  // Chosen from the drop-down list with the mouse.
  QTest::keyClick(history->lineEdit(), Qt::Key_Down, Qt::AltModifier);
  // The list opens and closes through events, so each step waits for it. Until it is visible its
  // rows have no place to click on.
  ASSERT_TRUE(guitest::WaitUntil([&] { return history->view()->isVisible(); }));
  const QRect item = history->view()->visualRect(history->model()->index(1, 0));
  QTest::mouseClick(history->view()->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  ASSERT_TRUE(guitest::WaitUntil([&] { return !history->view()->isVisible(); }));
  EXPECT_EQ(history->currentText().toStdString(), longText.substr(0, 50)) << "the field shows what it can";
  // The field holds only 50 characters, but the search must use the whole entry behind it. The
  // first search moves that entry to the top, and the second shows that the link to it survives
  // the move.
  QTest::mouseClick(bar.GetSearchButton(), Qt::LeftButton);
  // Once more from the top of the list, where it went.
  QTest::mouseClick(bar.GetSearchButton(), Qt::LeftButton);
  EXPECT_EQ(searched, (std::vector<std::string>{longText, longText}));
  // Still two entries: the shortened text in the field must not be added as a search of its own.
  ASSERT_EQ(history->count(), 2);
  EXPECT_EQ(history->itemText(0).toStdString(), longText);
  EXPECT_EQ(history->itemText(1), "rock");
  // A text typed over it is searched as typed.
  Type(bar, "jazz");
  QTest::mouseClick(bar.GetSearchButton(), Qt::LeftButton);
  EXPECT_EQ(searched.back(), "jazz");
  bar.SaveSettings();
  // jazz went to the top and pushed the long text to String1, still at full length. With rock at
  // String2 the list ends there, so String3 must not exist.
  EXPECT_EQ(Profile::GetString(kHistory, "String1", ""), longText);
  EXPECT_FALSE(Profile::HasValue(kHistory, "String3"));
}

TEST_F(SearchBarTest, AHistorySpelledTwoWaysInTheFileLeavesNoOldEntriesBehind) {
  testsupport::ScopedProfile profile;
  // The file has the same group twice, in two spellings, with a longer history in the second. Only
  // the first is read, so one entry is expected.
  testsupport::WriteFile(profile.File(),
                         "[FreeDB]\n"
                         "SearchHistory\\String0=new one\n"
                         "[freedb]\n"
                         "searchhistory\\String0=old one\n"
                         "searchhistory\\String1=older one\n"
                         "searchhistory\\String2=oldest one\n");
  Profile::SetFile(profile.File());
  {
    CSearchBar bar;
    ASSERT_EQ(bar.GetHistoryCombo()->count(), 1);
    bar.onSearch = [&] { bar.GetHistoryCombo()->AddCurrentText(); };
    bar.show();
    Type(bar, "jazz");
    QTest::mouseClick(bar.GetSearchButton(), Qt::LeftButton);
    // The new history has two entries. The old group's String1 and String2 must not replace or
    // extend it when the next bar reads the file.
    bar.SaveSettings();
  }
  CSearchBar again;
  CHistoryComboBox* history = again.GetHistoryCombo();
  ASSERT_EQ(history->count(), 2);
  EXPECT_EQ(history->itemText(0), "jazz");
  EXPECT_EQ(history->itemText(1), "new one");
}

class ButtonBarTest : public ::testing::Test, public guitest::WithApp {
protected:
  // The buttons get positions 0 to 5 in this order, and the tests use those numbers. The last
  // argument puts a button in the left group, or with false in the right one.
  ButtonBarTest() {
    bar.AddButton(ID_FREEDB_SELECT, kStrEditorSelect, BitmapSelect, BitmapSelectHot, BitmapSelectDisabled, true);
    bar.AddButton(ID_FREEDB_STOP, kStrEditorStop, BitmapStop, BitmapStopHot, BitmapStopDisabled, true);
    bar.AddButton(ID_FREEDB_SAVE, kStrEditorSave, BitmapSave, BitmapSaveHot, BitmapSaveDisabled, true);
    bar.AddButton(IDCANCEL, kStrEditorExit, BitmapExit, BitmapExitHot, BitmapExit, false);
    bar.AddButton(ID_FREEDB_HELP, kStrEditorHelp, BitmapHelp, BitmapHelpHot, BitmapHelp, false);
    bar.AddButton(ID_FREEDB_SETTINGS, kStrEditorSettings, BitmapSettings, BitmapSettingsHot, BitmapSettings, false);
    bar.onCommand = [this](unsigned id) { commands.push_back(id); };
    // The width matters: the right group's expected places are counted back from 600.
    bar.resize(600, CButtonBar::kBarHeight);
    bar.show();
  }
  void Click(int position) {
    const QPoint at = bar.ButtonRect(position).center();
    // The mouse is moved there first, because the hot button follows the pointer and a click alone
    // needn't bring a move.
    QTest::mouseMove(&bar, at);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, at);
  }
  CButtonBar bar;
  std::vector<unsigned> commands;
};

TEST_F(ButtonBarTest, HiddenButtonsLeaveNoGapAndComeBackInPlace) {
  // The left group starts 15 pixels in with slots 55 wide, so button 2 begins at 125. In the right
  // group the first button added is outermost: button 3 at 545, button 5 at 435.
  EXPECT_EQ(bar.ButtonRect(0).left(), 15);
  EXPECT_EQ(bar.ButtonRect(2).left(), 15 + 2 * 55);
  EXPECT_EQ(bar.ButtonRect(3).left(), 600 - 55) << "the right group runs from the right edge";
  EXPECT_EQ(bar.ButtonRect(5).left(), 600 - 3 * 55);
  bar.ShowButton(1, false);
  EXPECT_TRUE(bar.ButtonRect(1).isEmpty());
  // Button 2 moves up one slot, from 125 to 70, while keeping its position number.
  EXPECT_EQ(bar.ButtonRect(2).left(), 15 + 55);
  EXPECT_EQ(bar.ButtonRect(3).left(), 600 - 55) << "the other group stays";
  bar.ShowButton(1, true);
  EXPECT_EQ(bar.ButtonRect(2).left(), 15 + 2 * 55);
  // Position 6 is one past the last button. It gives null and counts as disabled.
  EXPECT_EQ(bar.GetButton(6), nullptr);
  EXPECT_FALSE(bar.IsButtonEnabled(6));
}

TEST_F(ButtonBarTest, ADisabledButtonSendsNothingAndIsNeverHot) {
  bar.EnableButton(1, false);
  Click(1);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(bar.GetHotIndex(), -1);
  Click(0);
  Click(4);
  EXPECT_EQ(commands, (std::vector<unsigned>{ID_FREEDB_SELECT, ID_FREEDB_HELP}));
  EXPECT_EQ(bar.GetHotIndex(), 4);
  // The left group ends at 15 + 3 * 55 = 180 and the right one begins at 435, so 300 lies between
  // them.
  QTest::mouseMove(&bar, QPoint(300, 20));
  EXPECT_EQ(bar.GetHotIndex(), -1) << "off the buttons nothing is hot";
  bar.SetText("Retrieving 3 albums from a server with a very long name indeed ...");
  guitest::SaveScreenshot(&bar, "freedbeditor_buttonbar");
}

}  // namespace
