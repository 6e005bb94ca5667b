/*
 * Exercises the tag page and the file name page as live widgets over the two-track virtual disc. A
 * test stores the settings it needs, calls Open with a mode, then acts through keys, clicks and
 * combo choices. Results are read back from theSettings, from the items of theTrackList and from
 * the controls. When a test changes the mode, the compilation flag or the busy state behind the
 * page's back, it calls LoadFromSettings so that the page follows.
 */
#include <QCheckBox>
#include <QLineEdit>

#include "app/tabs/FileFormatPage.h"
#include "app/tabs/Id3TagPage.h"
#include "app/templates/MaskCombo.h"
#include "controls/ButtonST.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "tests/app/tabs/PagesTestSupport.h"

namespace {

using pagetest::PagesTest;

class Id3PageTest : public PagesTest {
protected:
  // The mode comes first so that the items and the page are both made under it. Whatever the first
  // load should show, such as a name mask or tag defaults, has to be stored before this call.
  void Open(int mode) {
    theSettings.SetMode(mode);
    AddCdItems();
    page = std::make_unique<CTABID3Tag>();
    page->InitPage();
    // Qt reports isVisible as false for a child of a hidden window, so the visibility checks
    // depend on this.
    page->show();
    page->OnActivatePage();
  }
  // Null when the id belongs to another kind of control; callers use the result unchecked.
  QCheckBox* Switch(unsigned id) { return qobject_cast<QCheckBox*>(page->GetDlgItem(id)); }
  // Outlives TearDown, which clears the track list, but goes before the base fixture's profile and
  // output folder, since derived members are destroyed first.
  std::unique_ptr<CTABID3Tag> page;
};

TEST_F(Id3PageTest, EditsReachTheAlbumTagsTheItemsAndTheirOutputNames) {
  SetFileNameMask("<artist> - <title>", false);
  Open(ModeCdToMp3);
  QLineEdit* artist = page->GetEdit(kIdcId3TagArtist);
  // Checked again after the typing, when the field has letters to change.
  EXPECT_FALSE(page->GetCaseButton(kIdcId3TagArtist)->isEnabled());
  artist->setFocus();
  QTest::keyClicks(artist, "Solar Fields");
  EXPECT_EQ(theSettings.GetAlbumTags().artist, CStr("Solar Fields"));
  for (CTrackItem* item = theTrackList; item; item = item->next) EXPECT_EQ(item->tags.artist, CStr("Solar Fields"));
  // The mask set above turns the typed artist and the item's title "Track 1" into the name; the
  // extension comes on top.
  EXPECT_EQ(theTrackList->mp3.fileName, CStr("Solar Fields - Track 1.mp3"));
  EXPECT_TRUE(page->GetCaseButton(kIdcId3TagArtist)->isEnabled());

  auto* genre = qobject_cast<QComboBox*>(page->GetDlgItem(kIdcId3TagGenre));
  // The stored genre is the combo index less one: entry 3 gives 2, and entry 0 gives -1.
  Choose(genre, 3);
  EXPECT_EQ(theSettings.GetAlbumTags().genre, 2);
  Choose(genre, 0);
  EXPECT_EQ(theSettings.GetAlbumTags().genre, -1);
  EXPECT_EQ(theTrackList->tags.genre, -1);

  // A disabled line edit ignores keys, so this also needs the composer field to be enabled at this
  // point.
  QTest::keyClicks(page->GetEdit(kIdcId3TagComposer), "Ravel");
  EXPECT_EQ(theTrackList->tags.composer, CStr("Ravel"));

  // The ID3v2 switch: off takes the extra fields with it.
  QTest::mouseClick(Switch(kIdcId3TagV2), Qt::LeftButton);
  // The click flips whatever state was loaded, so the expectations follow the resulting check mark
  // and hold from either start.
  EXPECT_EQ(theSettings.GetAlbumTags().GetUseTagV2(), Switch(kIdcId3TagV2)->isChecked() ? 1 : 0);
  EXPECT_EQ(theTrackList->tags.writeId3v2, theSettings.GetAlbumTags().GetUseTagV2());
  EXPECT_EQ(page->GetEdit(kIdcId3TagComposer)->isEnabled(), Switch(kIdcId3TagV2)->isChecked());
}

TEST_F(Id3PageTest, ModesDecideWhichFieldsAndSwitchesAreOfferedAndARunDisablesThem) {
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& t) {
    t.comment = "live";
    t.url = "https://example.org/";
    t.artist = "Various";
    t.SetSwitch(ModeCdToMp3, TagId3v2, 1);
  });
  Open(ModeCdToWav);
  EXPECT_TRUE(page->GetEdit(kIdcId3TagUrl)->text().isEmpty());
  EXPECT_FALSE(page->GetEdit(kIdcId3TagUrl)->isEnabled());
  EXPECT_TRUE(page->GetEdit(kIdcId3TagComment)->text().isEmpty());
  // Blanking the field for WAV must not count as an edit, or merely loading the page would erase
  // the stored address.
  EXPECT_EQ(theSettings.GetAlbumTags().url, CStr("https://example.org/"));  // kept

  theSettings.SetMode(ModeCdToMp3);
  page->LoadFromSettings();
  EXPECT_EQ(page->GetEdit(kIdcId3TagUrl)->text(), "https://example.org/");
  EXPECT_TRUE(page->GetEdit(kIdcId3TagUrl)->isEnabled());
  EXPECT_TRUE(Switch(kIdcId3TagV1)->isVisible());
  EXPECT_FALSE(Switch(kIdcId3TagOgg)->isVisible());

  theSettings.SetCompilation(true);
  page->LoadFromSettings();
  // The artist is "Various" here, so the button is off because of the compilation and not because
  // the field is empty.
  EXPECT_FALSE(page->GetCaseButton(kIdcId3TagArtist)->isEnabled());
  theSettings.SetCompilation(false);

  theSettings.SetMode(ModeCdToOgg);
  page->LoadFromSettings();
  EXPECT_FALSE(Switch(kIdcId3TagV1)->isVisible());
  EXPECT_TRUE(Switch(kIdcId3TagOgg)->isVisible());

  // The mode is still ModeCdToOgg, where the Ogg switch is enabled when idle, so its disabling
  // below comes from the run alone.
  theApp.SetBusy(true);
  page->LoadFromSettings();
  for (unsigned id : {kIdcId3TagArtist, kIdcId3TagAlbum, kIdcId3TagComment, kIdcId3TagGenre,
                      kIdcId3TagOgg})
    EXPECT_FALSE(page->GetDlgItem(id)->isEnabled()) << id;
  theApp.SetBusy(false);
  page->LoadFromSettings();
  EXPECT_TRUE(page->GetEdit(kIdcId3TagArtist)->isEnabled());
  EXPECT_TRUE(Switch(kIdcId3TagOgg)->isEnabled());
}

TEST_F(Id3PageTest, CaseCommandsChangeLettersOnly) {
  struct Case {
    unsigned command;
    const char* in;
    const char* out;
  };
  // A blank or a slash starts a new word, an apostrophe does not, and a leading digit is passed
  // over: "2nd" becomes "2Nd". Upper case can lengthen the text, as ß turns into SS. Command 0
  // leaves the text as it is.
  for (const Case& c : {Case{kCmdCaseUpperAllFirstLetters, "rock'n roll AC/DC 2nd", "Rock'n Roll Ac/Dc 2Nd"},
                        Case{kCmdCaseUpperFirstLetter, "hELLO wORLD", "Hello world"},
                        Case{kCmdCaseLowerAll, "ÄRGER Über", "ärger über"},
                        Case{kCmdCaseUpperAll, "straße 5", "STRASSE 5"},
                        Case{kCmdCaseInvert, "iNVERT cASE 1", "Invert Case 1"},
                        Case{kCmdCaseClear, "gone", ""},
                        Case{kCmdCaseAsIs, "Stays", "Stays"},
                        Case{0, "Stays", "Stays"}})
    EXPECT_EQ(CTABID3Tag::ChangeCase(c.command, QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  // The outcome differs from run to run, so the check is that lower-casing it gives back the
  // input: same characters, same order.
  const QString random = CTABID3Tag::ChangeCase(kCmdCaseRandomize, "abcdefgh 12");
  EXPECT_EQ(random.toLower(), "abcdefgh 12");
}

TEST_F(Id3PageTest, TheCaseMenuChangesTheFieldThroughItsHandler) {
  Open(ModeCdToMp3);
  QLineEdit* album = page->GetEdit(kIdcId3TagAlbum);
  // setText emits textChanged but not textEdited, and the case button has to come on all the same.
  album->setText("night drive");
  CButtonST* button = page->GetCaseButton(kIdcId3TagAlbum);
  ASSERT_TRUE(button->isEnabled());
  // Set up ahead of the click, because the field is checked as soon as the click returns; the menu
  // choice has to be made while the click is still being handled.
  guitest::WhenReady([] { return QApplication::activePopupWidget() != nullptr; }, [] {
    QWidget* popup = QApplication::activePopupWidget();
    // Down to "Upper All First Letters": As is, (separator), Upper First Letter, Upper All...
    QTest::keyClick(popup, Qt::Key_Down);
    // Key navigation in a Qt menu skips separators, so three presses land on the third command.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(album->text(), "Night Drive");
  EXPECT_EQ(theSettings.GetAlbumTags().album, CStr("Night Drive"));
  EXPECT_EQ(theTrackList->tags.album, CStr("Night Drive"));
}

class FileNamePageTest : public PagesTest {
protected:
  void Open(int mode) {
    theSettings.SetMode(mode);
    AddCdItems();
    page = std::make_unique<CTABFileFormat>();
    page->InitPage();
    page->show();
    page->OnActivatePage();
  }
  std::unique_ptr<CTABFileFormat> page;
};

TEST_F(FileNamePageTest, TheTemplateTypedChangesTheExampleAndTheOutputNames) {
  Open(ModeCdToMp3);
  CMaskComboBox* combo = page->GetFileMaskCombo()->GetComboBox();
  combo->setFocus();
  // With the old mask selected, the first key replaces it instead of adding to it.
  combo->lineEdit()->selectAll();
  QTest::keyClicks(combo->lineEdit(), "<number> <title>");
  // Polls because the names may follow the typing with a delay. The number is padded to two
  // digits, hence 01.
  ASSERT_TRUE(guitest::WaitUntil([] { return theTrackList->mp3.fileName == CStr("01 Track 1.mp3"); }))
      << theTrackList->mp3.fileName.GetText();
  EXPECT_EQ(theSettings.GetFileMask().mask, CStr("<number> <title>"));
  EXPECT_TRUE(page->GetFileMaskCombo()->GetExample()->GetText().endsWith(".mp3"));
  // Stored in the mode's template section.
  EXPECT_EQ(CMaskComboProfile::LoadSelectedMask(theSettings.GetTemplateSection(), ""), "<number> <title>");
}

TEST_F(FileNamePageTest, FoldersPlaylistAndDiscTypeReachTheSettings) {
  Open(ModeCdToMp3);
  QComboBox* history = page->GetHistoryCombo();
  EXPECT_EQ(history->currentText().toStdString(), out.Folder());
  EXPECT_FALSE(page->GetDlgItem(kIdcFileFormatInputDir)->isVisible());  // a CD mode

  auto* type = qobject_cast<QComboBox*>(page->GetDlgItem(kIdcFileFormatPlaylistType));
  auto* playlist = qobject_cast<QCheckBox*>(page->GetDlgItem(kIdcFileFormatPlaylist));
  // A check box reacts to clicks on its indicator or label, which the centre of a wide one can
  // miss, so the click goes near the left edge. It is skipped when the box is already on, since it
  // would turn the playlist off.
  if (!playlist->isChecked()) QTest::mouseClick(playlist, Qt::LeftButton, {}, QPoint(8, playlist->height() / 2));
  EXPECT_EQ(theSettings.GetPlaylistOptions().disabled, 0);
  // The stored type is not the combo index: entry 2 is stored as 3.
  Choose(type, 2);
  EXPECT_EQ(theSettings.GetPlaylistOptions().type, 3);
  EXPECT_EQ(page->GetPlaylistMaskCombo()->GetExtension(), ".pls");
  Choose(type, 0);
  EXPECT_EQ(page->GetPlaylistMaskCombo()->GetExtension(), ".m3u");
  QTest::mouseClick(playlist, Qt::LeftButton, {}, QPoint(8, playlist->height() / 2));
  EXPECT_EQ(theSettings.GetPlaylistOptions().disabled, 1);
  EXPECT_FALSE(type->isEnabled());

  auto* disc = qobject_cast<QComboBox*>(page->GetDlgItem(kIdcFileFormatDiscType));
  // Entry 1 is the compilation. It also switches the templates to a section of their own, so the
  // masks offered change with it.
  Choose(disc, 1);
  EXPECT_TRUE(theSettings.GetCompilation());
  EXPECT_EQ(theSettings.GetTemplateSection(), "Templates\\MP3_Compilation");
  // An empty playlist section offers the built-in compilation names.
  EXPECT_EQ(page->GetPlaylistMaskCombo()->GetComboBox()->count(), 4);
  Choose(disc, 0);
  EXPECT_EQ(page->GetPlaylistMaskCombo()->GetComboBox()->count(), 10);

  // A folder chosen from the history becomes the output folder.
  const int at = page->AddDirToHistory("/tmp/trackwright-music/");
  // The value returned is the entry's index in the combo; adding the same path in other letters
  // must return it again rather than make a second entry.
  Choose(history, at);
  EXPECT_EQ(theSettings.GetOutputDir(), CStr("/tmp/trackwright-music/"));
  EXPECT_EQ(page->AddDirToHistory("/TMP/trackwright-MUSIC/"), at);  // case is ignored

  theSettings.SetMode(ModeWavToMp3);
  page->LoadFromSettings();
  EXPECT_TRUE(page->GetDlgItem(kIdcFileFormatInputDir)->isVisible());
  theApp.SetBusy(true);
  page->LoadFromSettings();
  for (unsigned id : {kIdcFileFormatFileMask, kIdcFileFormatHistory, kIdcFileFormatDiscType,
                      kIdcFileFormatPlaylist, kIdcFileFormatBrowse})
    EXPECT_FALSE(page->GetDlgItem(id)->isEnabled()) << id;
  theApp.SetBusy(false);
  page->LoadFromSettings();
  EXPECT_TRUE(page->GetDlgItem(kIdcFileFormatFileMask)->isEnabled());
}

TEST_F(FileNamePageTest, TheHistoryKeepsItsLengthWhateverTheStoredCount) {
  // The count claims far more than the twelve folders written next, /music/101/ to /music/112/, so
  // loading has to stop at its own limit.
  Profile::WriteInt("OutputDir", "Count", 1000000);
  for (int i = 1; i <= 12; ++i) Profile::WriteString("OutputDir", "Dir" + std::to_string(i), "/music/" + std::to_string(100 + i) + "/");
  Open(ModeWavToMp3);
  // Ten stored folders, the output folder and the input folder.
  EXPECT_EQ(page->GetHistoryCombo()->count(), CTABFileFormat::kHistoryMax + 2);
  // Destroying the page writes the history back. The combo held two entries more than kHistoryMax,
  // yet the stored count is cut to that limit.
  page.reset();
  EXPECT_EQ(Profile::GetInt("OutputDir", "Count", 0), CTABFileFormat::kHistoryMax);
  EXPECT_EQ(Profile::GetString("OutputDir", "Dir1", ""), out.Folder());  // the folder in use first
}

}  // namespace
