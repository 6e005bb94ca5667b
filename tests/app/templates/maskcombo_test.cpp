/*
 * Tests the combo box for file name masks and the function that checks a mask. The masks lie in
 * one profile section as Template0, Template1 and so on, with the index of the selected one, while
 * the counter and case options lie in a second section. Loading fills the combo from there, typing
 * changes only the edit text and the example line, and saving writes list, selection and options
 * back. The mask check needs no widget and is tested from a table.
 */
#include "app/templates/MaskCombo.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>
#include <QSignalSpy>
#include <QTest>

#include "controls/ButtonST.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace {

const std::string kSection = "Templates\\MP3_Album";
const std::string kOptions = "Mask_Editor_File";

// The application base is constructed before the members, as the combo is a widget and needs it.
// The profile is declared before the combo, so it is set up earlier and released later.
struct MaskComboTest : guitest::WithApp, ::testing::Test {
  testsupport::ScopedProfile profile;
  CMaskCombo combo;
  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (int i = 0; i < combo.GetComboBox()->count(); ++i)
      items.push_back(combo.GetComboBox()->itemText(i).toStdString());
    return items;
  }
};

TEST_F(MaskComboTest, LoadingSkipsDoublesAndEmptyMasksAndClampsTheSelection) {
  Profile::WriteString(kSection, "Template0", "A");
  Profile::WriteString(kSection, "Template1", "A");
  // An empty entry is skipped but does not end the reading, so "B" is still found. The missing
  // Template4 does end it.
  Profile::WriteString(kSection, "Template2", "");
  Profile::WriteString(kSection, "Template3", "B");
  Profile::WriteString(kSection, "Template5", "C");  // after the gap: not read
  // Out of range for the two masks that remain, so the first one is selected.
  Profile::WriteInt(kSection, "LastSelection", 5);
  Profile::WriteInt(kOptions, "CounterStartAt", 7);
  Profile::WriteInt(kOptions, "CounterLength", 3);
  Profile::WriteInt(kOptions, "CaseConversion", 4);
  EXPECT_TRUE(combo.LoadMasks(kOptions, kSection));
  EXPECT_EQ(Items(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(combo.GetMaskText(), "A");
  EXPECT_EQ(combo.m_counterStartAt, 7);
  EXPECT_EQ(combo.m_counterLength, 3);
  EXPECT_EQ(combo.m_caseConversion, 4);

  CMaskCombo empty;
  // A section without masks and an empty section name both give false. The combo stays usable: the
  // first mask added becomes the selected one, and the second does not take its place.
  EXPECT_FALSE(empty.LoadMasks(kOptions, "Templates\\WAV_Album"));
  EXPECT_FALSE(empty.LoadMasks(kOptions, ""));
  empty.AddMask("<number> - <title>");
  empty.AddMask("<title>");
  EXPECT_EQ(empty.GetMaskText(), "<number> - <title>");
}

TEST_F(MaskComboTest, SavingATypedMaskAddsItAsTheSelectedOneAndDropsOldValues) {
  for (const char* m : {"A", "B", "C"}) combo.AddMask(m);
  // Left over from a longer list. Loading stops at the first gap, so such an entry would come back
  // once the list had grown up to it; saving has to remove it.
  Profile::WriteString(kSection, "Template7", "old");
  // Sets the text without adding an item, so saving has to look the text up in the list. "X" is
  // not among the three masks and becomes number 3.
  combo.GetComboBox()->setEditText("X");
  combo.m_caseConversion = 6;
  combo.SaveMasks(kOptions, kSection);
  EXPECT_EQ(Profile::GetString(kSection, "Template0"), "A");
  EXPECT_EQ(Profile::GetString(kSection, "Template2"), "C");
  EXPECT_EQ(Profile::GetString(kSection, "Template3"), "X");
  EXPECT_EQ(Profile::GetInt(kSection, "LastSelection", -9), 3);
  EXPECT_FALSE(Profile::HasValue(kSection, "Template7"));
  EXPECT_EQ(Profile::GetInt(kOptions, "CaseConversion", -1), 6);

  CMaskCombo again;
  again.LoadMasks(kOptions, kSection);
  EXPECT_EQ(again.GetMaskText(), "X");
  EXPECT_EQ(again.m_caseConversion, 6);
  // Reads the selected mask straight from the profile without a combo; "d" is what comes back if
  // there is none.
  EXPECT_EQ(CMaskCombo::LoadSelectedMask(kSection, "d"), "X");

  // A selected item is stored as the selection, not once more.
  combo.GetComboBox()->setCurrentIndex(1);
  combo.SaveMasks(kOptions, kSection);
  EXPECT_EQ(Profile::GetInt(kSection, "LastSelection", -9), 1);
  // Saving had stored "X" without adding it to the combo's own list, so this save writes three
  // masks again and Template3 goes.
  EXPECT_FALSE(Profile::HasValue(kSection, "Template3"));

  // A mask typed that is in the list already is that entry, and stays selected after a load.
  combo.GetComboBox()->setEditText("C");
  combo.SaveMasks(kOptions, kSection);
  EXPECT_EQ(Profile::GetInt(kSection, "LastSelection", -9), 2);
  EXPECT_FALSE(Profile::HasValue(kSection, "Template3"));
  CMaskCombo reloaded;
  reloaded.LoadMasks(kOptions, kSection);
  EXPECT_EQ(reloaded.GetMaskText(), "C");
}

TEST_F(MaskComboTest, TheExampleLineShowsTheExpandedMaskWithTheExtension) {
  combo.AddDefaultTags(kDlgPlaylistTagsCdToMp3, MaskPagesAll);
  combo.SetExtension(".m3u");
  ASSERT_EQ(combo.GetTags().size(), 20u);
  // The tags for number and title have no example here and expand to nothing. If the file part
  // comes out empty, "playlist" takes its place, also behind a folder, as in "Band\playlist.m3u".
  struct Case {
    const char* mask;
    const char* shown;
  } cases[] = {
      {"\\", "playlist.m3u"},
      {"<number><title>", "playlist.m3u"},
      {"<artist>\\", "Band\\playlist.m3u"},
      {"<artist> - <album>", "Band - Live_at_home.m3u"},
  };
  // Adding a tag that is already in the list fills in its texts and does not append another, so
  // the count stays at 20.
  combo.AddTag("<artist>", "Track artist", "Band", nullptr, kIdcTagArtist);
  combo.AddTag("<album>", "Album title", "Live_at_home", nullptr, kIdcTagAlbum);
  EXPECT_EQ(combo.GetTags().size(), 20u);
  EXPECT_EQ(combo.GetTags()[1].tag, "<artist>");
  EXPECT_EQ(combo.GetTags()[1].example, "Band");
  // The example line's rule set: "_" is kept when the set says so.
  Profile::WriteInt("SymbolReplacementTagToFilename", "ItemsCount", 0);
  for (const Case& c : cases) {
    combo.GetComboBox()->setEditText(c.mask);
    combo.RefreshExample(combo.m_caseConversion);
    EXPECT_EQ(combo.GetExample()->GetText().toStdString(), c.shown) << c.mask;
  }
  // Without its own rule set the built-in pairs apply.
  Profile::DeleteSection("SymbolReplacementTagToFilename");
  combo.GetComboBox()->setEditText("<album>");
  combo.RefreshExample(0);
  EXPECT_EQ(combo.GetExample()->GetText().toStdString(), "Live at home.m3u");
  // An incomplete call changes nothing.
  combo.AddTag("<year>", nullptr, "2001");
  EXPECT_EQ(combo.GetTags()[2].example, "");
}

TEST_F(MaskComboTest, TypingShowsTheExampleAsIsAndTellsTheParent) {
  QWidget host;
  auto* c = new CMaskCombo(&host);
  c->resize(360, 60);
  auto* other = new QLineEdit(&host);
  other->move(0, 70);
  c->AddDefaultTags(kDlgFileTagsCdToMp3, MaskPagesAll);
  c->AddTag("<artist>", "Track artist", "Band", nullptr, kIdcTagArtist);
  c->SetExtension(".mp3");
  // Conversion 4 gives upper case and leaves the extension alone: "Band live" becomes "BAND
  // LIVE.mp3". Typing further down shows the example without the conversion, hence "Band.mp3".
  c->m_caseConversion = 4;
  c->AddMask("<title><artist> live");
  c->RefreshExample(c->m_caseConversion);
  EXPECT_EQ(c->GetExample()->GetText().toStdString(), "BAND LIVE.mp3");
  QSignalSpy changed(c, &CMaskCombo::MaskChanged);
  host.show();
  host.activateWindow();
  // Key presses and focus changes need an active window, so the test stops if it cannot get one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  QLineEdit* edit = c->GetComboBox()->lineEdit();
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "<artist>");
  EXPECT_EQ(c->GetExample()->GetText().toStdString(), "Band.mp3");
  EXPECT_TRUE(guitest::WaitUntil([&] { return changed.count() > 0; }));
  // The edit field keeps its selection while the focus is elsewhere.
  edit->setSelection(1, 3);
  other->setFocus();
  ASSERT_TRUE(guitest::WaitUntil([&] { return other->hasFocus(); }));
  edit->setFocus(Qt::TabFocusReason);  // which would select everything
  ASSERT_TRUE(guitest::WaitUntil([&] { return edit->hasFocus(); }));
  EXPECT_TRUE(guitest::WaitUntil([&] { return edit->selectedText() == "art"; }));
  guitest::SaveScreenshot(&host, "mask_combo");

  const int before = changed.count();
  c->GetComboBox()->addItem("<artist>\\<title>");
  // Emits the signal by hand, as if the user had picked the new entry. Item 0 is the mask added at
  // the start, so the new one has index 1.
  c->GetComboBox()->activated(1);
  EXPECT_TRUE(guitest::WaitUntil([&] { return changed.count() > before; }));

  // Disabling the parent disables the combo with it, and the button's own flag has to follow in
  // both directions.
  host.setEnabled(false);
  EXPECT_TRUE(c->GetEditButton()->IsDisabledFlag());
  host.setEnabled(true);
  EXPECT_FALSE(c->GetEditButton()->IsDisabledFlag());
}

TEST(MaskTokensTest, ChecksAMaskAgainstTheRowsOfItsParts) {
  // The folder part of a mask is checked against one row of the tag table and the file part
  // against another. The position and length mark the offending piece: "<number> " takes 9
  // characters, so "<counter>" starts at 9 and is 9 long. With folder row 0 no folder is accepted,
  // and the backslash itself is reported.
  struct Case {
    const char* mask;
    int folderRow, fileRow;
    unsigned id;
    const char* what;
    int start, length;
  } cases[] = {
      {"<number> <counter>", 1, 4, kStrTokenInFileName, "<counter>", 9, 9},
      {"<title>\\<number>", 1, 3, kStrTokenInFolderName, "<title>", 0, 7},
      {"<artist>\\<number> - <title>", 1, 3, 0, "", 0, 0},
      {"C:\\Music\\<title>", 1, 3, kStrCharacterInMask, ":", 1, 1},
      {"a|b?c", 1, 3, kStrCharacterInMask, "|", 1, 1},
      {"..\\<title>", 1, 3, kStrTokenInFolderName, "..\\", 0, 3},
      {"<artist>\\<title>", 0, 3, kStrTokenInFileName, "\\", 8, 1},
      {"<album>\\<skip><title>", 9, 5, kStrTokenInFileName, "<skip>", 8, 6},
      {"<number_of_tracks>", 1, 7, 0, "", 0, 0},
      {"<genre>\\<play_time_all>", 1, 2, kStrTokenInFileName, "<play_time_all>", 8, 15},
  };
  for (const Case& c : cases) {
    const MaskCheck check = CheckMask(c.mask, theTagSetTable[c.folderRow], theTagSetTable[c.fileRow]);
    // A message id of 0 stands for a valid mask, and then the text is empty and both numbers are
    // 0.
    EXPECT_EQ(check.valid, c.id == 0) << c.mask;
    EXPECT_EQ(check.messageId, c.id) << c.mask;
    EXPECT_EQ(check.what, c.what) << c.mask;
    EXPECT_EQ(check.start, c.start) << c.mask;
    EXPECT_EQ(check.length, c.length) << c.mask;
  }
}

}  // namespace
