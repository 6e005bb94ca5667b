// The album form and its track list: fields round-trip an album (multi-line extra information,
// non-ASCII text), year and required-field checks with their signs, the change report, the
// category table, track-cell edits, the two column layouts and the remembered columns.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "albummanager/AlbumInfoForm.h"
#include "albummanager/FreedbMenu.h"
#include "albummanager/ImageComboBox.h"
#include "freedb/FreedbServices.h"
#include "platform/Profile.h"
#include "tests/albummanager/AlbumTestSupport.h"

using albumtest::MakeAlbum;

namespace {

// Gives each test its own shown form and a log of the form's change reports. The application
// object comes from a base class, so it exists before any widget is made. The form is built in
// SetUp rather than as a plain member because its stored settings have to be cleared first.
class FormTest : public ::testing::Test, private albumtest::WithApp {
protected:
  void SetUp() override {
    // Column visibility is remembered in the profile, so a choice left by an earlier test or run
    // would change the defaults the tests expect, such as the hidden Frames column. The section
    // must go before the form is built.
    Profile::DeleteSection("FreeDB\\TrackList");
    form = std::make_unique<CAlbumInfoForm>();
    form->onAlbumModified = [this](bool valid) { reports.push_back(valid); };
    form->resize(640, 420);
    // Qt reports a child widget as visible only while its window is shown, and the visibility
    // checks depend on that.
    form->show();
  }
  // The first track starts at frame 200: 150 plus the lengths gives 368650, which is 25 past a
  // multiple of 75, so MakeAlbum adds 50. The tracks then end at frame 368700, which is 4916 whole
  // seconds. No track has an artist of its own, so the album is not a compilation.
  CAlbumInfo Sample() {
    CAlbumInfo album = MakeAlbum("rock", "Die Ärzte", "Größtes Album", "7a0b3c0d",
                                 {15000, 16000, 337500});
    album.SetYear("1998");
    album.SetExtraInfo("First line\nZweite Zeile – ü");
    return album;
  }
  std::unique_ptr<CAlbumInfoForm> form;
  // One entry per call of onAlbumModified, oldest first; true means the album was reported valid.
  // Tests that count reports clear it just before the action.
  std::vector<bool> reports;
};

TEST_F(FormTest, FieldsRoundTripAnAlbum) {
  const CAlbumInfo album = Sample();
  form->SetAlbum(&album);
  EXPECT_EQ(form->GetArtistEdit()->text(), QString("Die Ärzte"));
  EXPECT_EQ(form->GetCategoryCombo()->currentText(), "Rock");
  EXPECT_EQ(form->GetExtraInfoEdit()->document()->blockCount(), 2) << "two lines in the edit";
  EXPECT_TRUE(reports.empty()) << "showing an album reports nothing";
  EXPECT_FALSE(form->IsDirty());
  const CAlbumInfo& back = form->GetAlbum();
  EXPECT_EQ(back.GetArtist(), "Die Ärzte");
  EXPECT_EQ(back.GetTitle(), "Größtes Album");
  EXPECT_EQ(back.GetYear(), "1998");
  EXPECT_EQ(back.GetCategory(), "rock");
  EXPECT_EQ(back.GetExtraInfo(), "First line\nZweite Zeile – ü");
  EXPECT_EQ(back.GetTrackCount(), 3);

  form->SetAlbum(nullptr);
  EXPECT_FALSE(form->GetTitleEdit()->isEnabled());
  EXPECT_EQ(form->GetCategoryCombo()->currentIndex(), -1);
  EXPECT_EQ(form->GetTrackList()->GetOverlay()->text(), "No album selected");
  EXPECT_FALSE(form->GetTrackList()->isEnabled());
}

TEST_F(FormTest, YearValidity) {
  const CAlbumInfo album = Sample();
  form->SetAlbum(&album);
  struct Case {
    const char* text;
    bool valid;
  };
  // The bounds 1000 and 2050 are both accepted. Leading digits are enough, so 1999abc passes as
  // 1999, while abc and the empty text hold no number and fail. Each text differs from the one
  // before it, which matters because QLineEdit signals a change only when its text really changes.
  for (const Case& c : {Case{"1000", true}, Case{"2050", true}, Case{"2051", false},
                        Case{"999", false}, Case{"1999abc", true}, Case{"abc", false},
                        Case{"", false}}) {
    reports.clear();
    form->GetYearEdit()->setMaxLength(10);  // so the longer case texts reach the check
    form->GetYearEdit()->setText(c.text);
    // Field 2 is the year. The rest of the sample album is complete, so the reported flag follows
    // the year alone and the mark is its opposite.
    EXPECT_EQ(form->IsFieldMarkedInvalid(2), !c.valid) << c.text;
    ASSERT_EQ(reports.size(), 1u) << c.text;
    EXPECT_EQ(reports[0], c.valid) << c.text;
  }
  form->GetYearEdit()->setText("1999abc");
  EXPECT_EQ(form->GetAlbum().GetYear(), "1999abc") << "stored as typed";
  EXPECT_TRUE(form->IsDirty());
  EXPECT_NE(form->GetAlbum().GetEditedFlag(), 0);
  form->GetYearEdit()->setMaxLength(4);
}

TEST_F(FormTest, ClearingTheTitleMarksItAndReportsAnIncompleteAlbum) {
  const CAlbumInfo album = Sample();
  form->SetAlbum(&album);
  form->GetTitleEdit()->setFocus();
  form->GetTitleEdit()->selectAll();
  QTest::keyClick(form->GetTitleEdit(), Qt::Key_Delete);
  EXPECT_TRUE(form->IsFieldMarkedInvalid(1));
  ASSERT_FALSE(reports.empty());
  EXPECT_FALSE(reports.back());
  QTest::keyClicks(form->GetTitleEdit(), "Neu");
  EXPECT_FALSE(form->IsFieldMarkedInvalid(1));
  EXPECT_TRUE(reports.back());
  EXPECT_EQ(form->GetAlbum().GetTitle(), "Neu");
}

TEST_F(FormTest, ArtistChangeOfAPlainAlbumFollowsInTheTrackList) {
  const CAlbumInfo album = Sample();
  form->SetAlbum(&album);
  form->GetArtistEdit()->setText("Björk");
  CAlbumTrackListCtrl* list = form->GetTrackList();
  for (int row = 0; row < list->topLevelItemCount(); ++row)
    EXPECT_EQ(list->topLevelItem(row)->text(kColArtist), QString("Björk"));
}

TEST_F(FormTest, CategoryTableAndCombo) {
  const char* expected[] = {"Blues", "Classical", "Country", "Folk", "Jazz", "Misc",
                            "Newage", "Reggae", "Rock", "Soundtrack", "Data"};
  QComboBox* combo = form->GetCategoryCombo();
  ASSERT_EQ(combo->count(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_STREQ(theCategoryNames[i], expected[i]);
    EXPECT_EQ(combo->itemText(i), expected[i]);
  }
  CAlbumInfo album = Sample();
  album.SetCategory("NEWAGE");
  form->SetAlbum(&album);
  EXPECT_EQ(combo->currentText(), "Newage");
  album.SetCategory("polka");
  form->SetAlbum(&album);
  EXPECT_EQ(combo->currentText(), "Newage") << "an unknown category keeps the selection";
  reports.clear();
  // The combo stands at index 6, so moving to 1 is a real change and gives one report. The album
  // receives the name in lower case.
  combo->setCurrentIndex(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(form->GetAlbum().GetCategory(), "classical");
}

TEST_F(FormTest, TrackCellEditsChangeTheCopyOnlyWhenTheTextDiffers) {
  const CAlbumInfo album = Sample();
  form->SetAlbum(&album);
  CAlbumTrackListCtrl* list = form->GetTrackList();
  // Descending order puts the last track, index 2, in row 0, so a mix-up of row and track index
  // would show. Sorting by number also keeps that row in place while its title changes.
  list->sortByColumn(kColNumber, Qt::DescendingOrder);
  ASSERT_EQ(list->GetRowOriginalIndex(0), 2);
  list->setCurrentItem(list->topLevelItem(0));
  reports.clear();
  list->topLevelItem(0)->setText(kColTitle, "Track 3");  // unchanged text
  EXPECT_TRUE(reports.empty());
  list->topLevelItem(0)->setText(kColTitle, "Schluss");
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(form->GetAlbum().TrackAt(2).GetTitle(), "Schluss") << "the row maps to its track";
  EXPECT_FALSE(list->CanEditArtist()) << "no artist edits on a plain album";
  // The album copy must refuse this text and keep the track's own artist empty. The cell is read
  // only after pending events have run, and by then it shows the album's artist again.
  list->topLevelItem(0)->setText(kColArtist, "Someone");
  EXPECT_EQ(form->GetAlbum().TrackAt(2).GetArtist(), "");
  QApplication::processEvents();
  EXPECT_EQ(list->topLevelItem(0)->text(kColArtist), QString("Die Ärzte")) << "shown again from the copy";
}

TEST_F(FormTest, CompilationsShowAndEditTrackArtists) {
  CAlbumInfo album = Sample();
  album.GetTrack(0).SetArtist("Nina");
  album.GetTrack(1).SetArtist("Miles");
  ASSERT_TRUE(album.IsCompilation());
  form->SetAlbum(&album);
  CAlbumTrackListCtrl* list = form->GetTrackList();
  list->sortByColumn(kColNumber, Qt::AscendingOrder);
  EXPECT_EQ(list->topLevelItem(0)->text(kColArtist), "Nina");
  list->setCurrentItem(list->topLevelItem(1));
  EXPECT_TRUE(list->CanEditArtist());
  list->topLevelItem(1)->setText(kColArtist, "Davis");
  EXPECT_EQ(form->GetAlbum().TrackAt(1).GetArtist(), "Davis");
  EXPECT_TRUE(form->GetAlbum().IsCompilation());
}

TEST_F(FormTest, TrackListColumnsNumbersLengthsAndLayouts) {
  CAlbumInfo album = Sample();
  form->SetAlbum(&album);
  CAlbumTrackListCtrl* list = form->GetTrackList();
  list->sortByColumn(kColNumber, Qt::AscendingOrder);
  EXPECT_EQ(list->topLevelItem(2)->text(kColLength), "01:15:00") << "75 minutes";
  // Extends the album to 112 tracks, each new one starting 1000 frames after its predecessor. More
  // than 99 are needed to tell numeric from text order: as text, 112 would come before 12.
  for (int i = 3; i < 112; ++i) {
    album.GetTrack(i).SetStartFrame(album.TrackAt(i - 1).GetStartFrame() + 1000);
  }
  // The last track has no successor to end it, so the disc's end must lie beyond its start. That
  // start is frame 140200, giving 1869 + 100 = 1969 seconds, or frame 147675.
  album.SetDiscLength(album.TrackAt(111).GetStartFrame() / 75 + 100);
  form->SetAlbum(&album);
  EXPECT_EQ(list->topLevelItem(6)->text(kColNumber), "07");
  EXPECT_EQ(list->topLevelItem(111)->text(kColNumber), "112") << "numbers sort as numbers";
  EXPECT_FALSE(list->IsColumnVisible(kColFrames)) << "Frames and Extra Info start hidden";
  EXPECT_FALSE(list->IsColumnVisible(kColExtra));
  EXPECT_EQ(list->GetCurrentLayout(), 0);

  // Showing Frames through the header menu is remembered for the next start.
  const auto previous = CFreedbMenu::SetTracker([](CFreedbMenu& menu) {
    EXPECT_EQ(menu.Popup()->actions().size(), 6);
    EXPECT_TRUE(menu.FindCommand(ID_FREEDB_COLUMN_TITLE)->isChecked());
    EXPECT_FALSE(menu.FindCommand(ID_FREEDB_COLUMN_FRAMES)->isChecked());
    return static_cast<unsigned>(ID_FREEDB_COLUMN_FRAMES);
  });
  list->ShowHeaderMenu(QPoint(0, 0));
  EXPECT_TRUE(list->IsColumnVisible(kColFrames));
  // Ends the first list before a second is built, as a restart would. The list pointer must not be
  // used after this.
  form.reset();
  CAlbumTrackListCtrl again;
  again.Initialize();
  again.ShowAlbum(&album);
  EXPECT_TRUE(again.IsColumnVisible(kColFrames));

  // An album from CDPLAYER.INI (no disc length) shows only Title, # and Artist.
  CAlbumInfo ini = MakeAlbum("rock", "A", "B", "00000001", {1, 1});
  // MakeAlbum has set a length of 3 seconds here, so the zero that selects the second layout has
  // to be written afterwards.
  ini.SetDiscLength(0);
  again.ShowAlbum(&ini);
  EXPECT_EQ(again.GetCurrentLayout(), 1);
  EXPECT_FALSE(again.IsColumnVisible(kColLength));
  CFreedbMenu::SetTracker([](CFreedbMenu& menu) {
    EXPECT_EQ(menu.Popup()->actions().size(), 3) << "only the layout's columns";
    return 0u;
  });
  again.ShowHeaderMenu(QPoint(0, 0));
  // The tracker is set through a static call and outlasts this test, so the one saved above is put
  // back for later tests.
  CFreedbMenu::SetTracker(previous);

  CAlbumInfo empty = MakeAlbum("rock", "A", "B", "00000001");
  again.ShowAlbum(&empty);
  EXPECT_EQ(again.GetOverlay()->text(), "No tracklist found");
}

TEST_F(FormTest, TrackMenuGreysEditsItCannotDo) {
  const CAlbumInfo album = Sample();
  form->SetAlbum(&album);
  CAlbumTrackListCtrl* list = form->GetTrackList();
  CFreedbMenu menu;
  list->PrepareContextMenu(menu);
  EXPECT_FALSE(menu.FindCommand(ID_FREEDB_EDIT_TITLE)->isEnabled()) << "no row selected";
  list->setCurrentItem(list->topLevelItem(0));
  // The enabled states are worked out during preparation, so the menu is prepared again once a row
  // is selected.
  list->PrepareContextMenu(menu);
  EXPECT_TRUE(menu.FindCommand(ID_FREEDB_EDIT_TITLE)->isEnabled());
  EXPECT_FALSE(menu.FindCommand(ID_FREEDB_EDIT_EXTRA)->isEnabled()) << "its column is hidden";
  EXPECT_FALSE(menu.FindCommand(ID_FREEDB_EDIT_ARTIST)->isEnabled());
  // The edit command opens the cell editor; typing and Enter end it into the album.
  list->setFocus();
  list->OnCommand(ID_FREEDB_EDIT_TITLE);
  QApplication::processEvents();
  auto* editor = list->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Anfang");
  QTest::keyClick(editor, Qt::Key_Return);
  // Qt's item delegate commits on Return through a queued call, so the new text reaches the album
  // only once events have run.
  QApplication::processEvents();
  EXPECT_EQ(form->GetAlbum().TrackAt(list->GetRowOriginalIndex(0)).GetTitle(), "Anfang");
}

TEST_F(FormTest, VisiblePartsHideRows) {
  form->SetVisibleParts(kPartTrackList | kPartCategoryRows);
  EXPECT_FALSE(form->GetTitleEdit()->isVisible());
  EXPECT_TRUE(form->GetCategoryCombo()->isVisible());
  EXPECT_FALSE(form->GetSign(3)->isVisible()) << "signs need their own bit";
  // The mask replaces the earlier one rather than adding to it, so the category rows disappear
  // again.
  form->SetVisibleParts(kPartTrackList);
  EXPECT_FALSE(form->GetCategoryCombo()->isVisible());
  EXPECT_TRUE(form->GetTrackList()->isVisible());
}

TEST(ImageCombo, ItemsShowTheImageOfTheirData) {
  // This test has no fixture, so it must create the application object itself before making a
  // widget or a pixmap.
  albumtest::App();
  CImageComboBox combo;
  EXPECT_FALSE(combo.SetImageList({}));
  QPixmap red(16, 16);
  red.fill(Qt::red);
  EXPECT_TRUE(combo.SetImageList({red, red}));
  EXPECT_EQ(combo.AddItem("one", 1), 0);
  // Index 5 lies outside the two-image list: the item is still added, as row 1, but gets no icon.
  EXPECT_EQ(combo.AddItem("none", 5), 1);
  EXPECT_EQ(combo.GetItemImage(0), 1);
  EXPECT_FALSE(combo.itemIcon(0).isNull());
  EXPECT_TRUE(combo.itemIcon(1).isNull()) << "an index outside the list shows no image";
  EXPECT_EQ(combo.GetItemImage(7), -1);
}

TEST_F(FormTest, Screenshot) {
  CAlbumInfo album = Sample();
  album.GetTrack(1).SetTitle("Another title");  // a conflict: the row gets the red mark
  form->SetAlbum(&album);
  form->GetYearEdit()->setText("19");
  form->resize(600, 360);
  // Lets the resize and repaint take effect before the picture is taken.
  QApplication::processEvents();
  albumtest::SaveScreenshot(*form, "album_form");
  // What the picture shows: the album's fields, its tracks, and the unfinished year marked.
  EXPECT_EQ(form->GetArtistEdit()->text(), QString("Die Ärzte"));
  EXPECT_EQ(form->GetTitleEdit()->text(), QString("Größtes Album"));
  EXPECT_EQ(form->GetCategoryCombo()->currentText(), "Rock");
  EXPECT_TRUE(form->IsFieldMarkedInvalid(2));
  EXPECT_FALSE(form->IsFieldMarkedInvalid(1));
  ASSERT_EQ(form->GetTrackList()->topLevelItemCount(), 3);
  EXPECT_EQ(form->GetTrackList()->topLevelItem(1)->text(kColTitle), "Another title");
  form->SetAlbum(nullptr);
  QApplication::processEvents();
  albumtest::SaveScreenshot(*form, "album_form_empty");
  EXPECT_TRUE(form->GetArtistEdit()->text().isEmpty());
  EXPECT_FALSE(form->GetTitleEdit()->isEnabled());
  EXPECT_EQ(form->GetTrackList()->GetOverlay()->text(), "No album selected");
}

}  // namespace
