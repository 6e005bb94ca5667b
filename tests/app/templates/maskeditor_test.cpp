// The mask editor dialog driven as a user does, over a stand-in of the file-name tab that saves
// and applies the masks when the combo says they changed, as the tab does.
#include "app/templates/CaseOptionsDlg.h"
#include "app/templates/MaskCombo.h"
#include "app/templates/MaskEditorDlg.h"
#include "app/templates/SymbolReplacementPage.h"
#include "app/templates/TemplateEditorDlg.h"
#include "app/templates/TemplateRichEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>

#include "controls/ButtonST.h"
#include "controls/EnhancedListCtrl.h"
#include "controls/FolderBrowser.h"
#include "controls/MenuImages.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "core/SymbolReplacement.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestSupport.h"

namespace {

// The section name that loading and saving share. SaveMasks and LoadMasks get it along with the
// template section, and the case test reads "CaseConversion" straight from it, so these uses must
// keep the same name.
const std::string kOptions = "Mask_Editor_File";

// Looks an expected text up by its id, so that a comparison made with it follows the string table
// and not a wording repeated here.
std::string Text(unsigned id) { return CTemplateLngString(id).GetText(); }

// What the file-name tab does with the combo: loads it per mode, and on a change saves the masks
// and applies them to the settings and the track items.
class FileNameHost : public QWidget {
public:
  // Load runs before the connection is made, so nothing the combo emits while it is being filled
  // reaches Apply, and applied stays 0 until the fixture calls Apply itself.
  FileNameHost() {
    combo = new CMaskCombo(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(combo);
    layout->addStretch(1);
    resize(420, 120);
    Load();
    QObject::connect(combo, &CMaskCombo::MaskChanged, this, [this] { Apply(); });
  }
  // Tags are cleared first so that a second call does not add to those already there. The default
  // mask goes in only when LoadMasks reports failure, which is why a fresh profile starts with
  // "<number> - <title>" and one with saved masks does not get it back.
  void Load() {
    combo->ClearTags();
    if (!combo->LoadMasks(kOptions, theSettings.GetTemplateSection()))
      combo->AddMask("<number> - <title>");
    combo->m_title = "MP3 Filename Format";
    combo->m_helpTopic = "04_tab_filename.htm#template";
    combo->AddDefaultTags(kDlgFileTagsWavToMp3, MaskPagesAll);
    combo->SetExtension(".mp3");
    // The second number decides which tokens the file part accepts: with 5 the tests may use every
    // token they try, while the mask list test lowers it to 4 and then has <counter> refused.
    combo->SetTagSetRows(1, 5);
  }
  // The order matters. SaveMasks comes first because the counter and case values are then read
  // back from the stored section, not from the combo. The symbol table is reloaded before the
  // masks are refreshed, and SetFileNameMask comes last, so that the rows are named with all the
  // new settings in place.
  void Apply() {
    ++applied;
    combo->SaveMasks(kOptions, theSettings.GetTemplateSection());
    theSettings.SetMaskCounter(CMaskCombo::LoadCounterStartAt(kOptions),
                               CMaskCombo::LoadCounterLength(kOptions),
                               CMaskCombo::LoadCaseConversion(kOptions));
    theSettings.ReloadSymbolTable();
    theSettings.RefreshFileMask(false);
    SetFileNameMask(combo->GetMaskText().c_str(), false);
  }
  // A child of this widget, so Qt deletes it together with the host.
  CMaskCombo* combo;
  // Counts the calls of Apply; Edit compares it with an earlier value to learn that a change has
  // arrived.
  int applied = 0;
};

// The members are built before the constructor body runs, so the profile is in place when the body
// loads the settings. The destructor body runs before they are destroyed, so the profile and the
// output folder outlive the host.
struct MaskEditorTest : guitest::WithApp, ::testing::Test {
  testsupport::ScopedProfile profile;
  testsupport::ScriptedMessageBox boxes;
  testsupport::TempDir out;

  // The mode and the output folder are set before the items exist, and the host is applied only
  // after both items are in the list, because Apply names the items it finds there.
  MaskEditorTest() {
    theSettings.Load();
    theSettings.SetMode(ModeWavToMp3);
    theSettings.SetOutputDir(out.Folder().c_str());
    CTrackItem* tail = nullptr;
    const struct {
      const char* title;
      int track;
    } tracks[] = {{"Intro", 1}, {"Long Road", 2}};
    for (const auto& t : tracks) {
      // There is no matching delete here: the items are handed to the global track list, which the
      // destructor empties with ClearTrackList.
      auto* item = new CTrackItem(("/in/" + std::string(t.title) + ".wav").c_str());
      item->tags.title = t.title;
      item->tags.artist = "Band";
      item->tags.track = t.track;
      AppendTrackItem(item, tail);
    }
    host = std::make_unique<FileNameHost>();
    // Gives the rows their first names, such as "01 - Intro.mp3" for track 1, before any dialog is
    // opened. It also leaves applied at 1, so later checks must compare with a remembered count
    // and not with 0.
    host->Apply();
  }
  // The track list and the settings are global and would otherwise carry over into the next test.
  // The host goes first, so no widget is left when the items are removed.
  ~MaskEditorTest() override {
    host.reset();
    ClearTrackList();
    theSettings.Load();
  }

  // The output names of the Track List rows, in row order.
  static std::vector<std::string> RowNames() {
    std::vector<std::string> names;
    for (CTrackItem* item = theTrackList; item; item = item->next)
      names.push_back(item->mp3.fileName.ToStdString());
    return names;
  }
  // Opens the dialog with the Edit button, as the user does, and runs the action in it.
  void Edit(const std::function<void(CMaskEditorDlg&)>& action) {
    // Armed before the click, since a click that opens a modal dialog may not return until that
    // dialog closes. The action runs only when the active modal widget is the mask editor, and it
    // has to close the dialog itself with OK or Cancel.
    guitest::WhenReady([] { return qobject_cast<CMaskEditorDlg*>(QApplication::activeModalWidget()); },
                       [action] { action(*qobject_cast<CMaskEditorDlg*>(QApplication::activeModalWidget())); });
    const int before = host->applied;
    QTest::mouseClick(host->combo->GetEditButton(), Qt::LeftButton);
    // The same wait follows OK and Cancel, so the tests also rely on the combo emitting
    // MaskChanged after a cancelled dialog. An unchanged row name after Cancel therefore means
    // that the old mask was applied again, not that nothing ran.
    ASSERT_TRUE(guitest::WaitUntil([&] { return host->applied > before; }));
  }
  static void ClickRadio(QRadioButton* radio) {
    // The click goes near the left edge, at the indicator. A radio button may be wider than its
    // label, and Qt ignores clicks on the empty part, where the centre could lie.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    EXPECT_TRUE(radio->isChecked());
  }
  // With everything selected, the first key replaces the old text. Real key events are sent
  // instead of calling SetText, so the dialog sees the text as typed by the user and treats it as
  // an unsaved edit.
  static void Retype(CTemplateRichEdit* editor, const char* text) {
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, text);
  }

  std::unique_ptr<FileNameHost> host;
};

TEST_F(MaskEditorTest, AnEditedMaskRenamesTheRowsAfterOkAndNotAfterCancel) {
  host->show();
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"01 - Intro.mp3", "02 - Long Road.mp3"}));

  Edit([](CMaskEditorDlg& dialog) {
    CTemplateEditorDlg* page = dialog.GetTemplateEditorPage();
    Retype(page->GetEditor(), "<artist> - <title>");
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"01 - Intro.mp3", "02 - Long Road.mp3"}));
  EXPECT_EQ(host->combo->GetMaskText(), "<number> - <title>");

  boxes.Answer(MsgBox::Yes);  // "Save edited mask?"
  Edit([](CMaskEditorDlg& dialog) {
    CTemplateEditorDlg* page = dialog.GetTemplateEditorPage();
    Retype(page->GetEditor(), "<title> (<artist>)");
    guitest::ExpectWhole(&dialog, "mask_editor_dialog");
    guitest::SaveScreenshot(&dialog, "mask_editor_dialog");
    QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
  });
  // One box over both edits: Cancel dropped its typed text without asking, and only OK put the
  // question.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, Text(kStrSaveEditedMask));
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"Intro (Band).mp3", "Long Road (Band).mp3"}));

  // The masks survive a restart of the program.
  ASSERT_TRUE(Profile::Flush());
  // Setting the same file again and loading the settings plays the restart. The flush has to come
  // before it, so that the file already holds the saved masks.
  Profile::SetFile(profile.File());
  theSettings.Load();
  EXPECT_EQ(theSettings.GetFileMask().mask, "<title> (<artist>)");
  FileNameHost again;
  // A count of 1 shows two things: the edited mask took the place of the old one instead of
  // joining it, and the default was not added on top of the stored list.
  EXPECT_EQ(again.combo->GetComboBox()->count(), 1);
  EXPECT_EQ(again.combo->GetMaskText(), "<title> (<artist>)");
}

TEST_F(MaskEditorTest, TheTagButtonsInsertTheirTokensAtTheCursor) {
  CMaskEditorDlg dialog(host->combo);
  dialog.show();
  CTemplateEditorDlg* page = dialog.GetTemplateEditorPage();
  CTemplateRichEdit* editor = page->GetEditor();
  ASSERT_TRUE(page->GetPanel());
  EXPECT_EQ(editor->GetText(), "<number> - <title>");
  // "<number>" fills positions 0 to 7 and a blank is at 8, so the dash is the range 9 to 10. The
  // button replaces that selection with the 8 characters of "<artist>", which leaves the cursor at
  // 9 + 8 = 17.
  editor->SetSelection(9, 10);  // the dash
  QTest::mouseClick(page->GetPanel()->GetButton(kIdcTagArtist), Qt::LeftButton);
  EXPECT_EQ(editor->GetText(), "<number> <artist> <title>");
  EXPECT_EQ(editor->SelectionStart(), 17);
  // A widget has the keyboard focus only in an active window, so the focus is required only where
  // the platform did activate the dialog.
  EXPECT_TRUE(editor->hasFocus() || !dialog.isActiveWindow());
  QTest::mouseClick(page->GetPanel()->GetButton(kIdcTagSubFolder), Qt::LeftButton);
  EXPECT_EQ(editor->GetText(), "<number> <artist>\\ <title>");
  QTest::mouseClick(page->GetPanel()->GetButton(kIdcTagFolderUp), Qt::LeftButton);
  // Unlike the other buttons, this one ignores the cursor at 18 and puts its token at the start of
  // the mask, with the cursor behind its 3 characters.
  EXPECT_EQ(editor->GetText(), "..\\<number> <artist>\\ <title>");
  EXPECT_EQ(editor->SelectionStart(), 3);
  // The folder part may not hold track tags (checked in token order), nor "..\\".
  QTest::mouseClick(page->GetButton(kIdcTemplateEditorSave), Qt::LeftButton);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "It is not allowed to use token '<number>' in the name of directory");
  // The refused token is selected for the user: "<number>" starts behind "..\\" at 3 and ends at 3
  // + 8 = 11.
  EXPECT_EQ(editor->SelectionStart(), 3);
  EXPECT_EQ(editor->SelectionEnd(), 11);
  Retype(editor, "<artist>\\<title>");
  QTest::mouseClick(page->GetPanel()->GetButton(kIdcTagFolderUp), Qt::LeftButton);
  QTest::mouseClick(page->GetButton(kIdcTemplateEditorSave), Qt::LeftButton);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  // <artist> is accepted in the folder part, so the check now gets as far as "..\\", which is
  // selected as 0 to 3.
  EXPECT_EQ(boxes.Boxes()[1].text, "It is not allowed to use token '..\\' in the name of directory");
  EXPECT_EQ(editor->SelectionStart(), 0);
  EXPECT_EQ(editor->SelectionEnd(), 3);

  // On the placeholder a tag replaces it.
  boxes.Answer(MsgBox::No);  // drop the edit
  QTest::mouseClick(page->GetButton(kIdcTemplateEditorAdd), Qt::LeftButton);
  EXPECT_EQ(editor->GetText(), "<<< New Mask >>>");
  QTest::mouseClick(page->GetPanel()->GetButton(kIdcTagTitle), Qt::LeftButton);
  EXPECT_EQ(editor->GetText(), "<title>");
  // The labels and counter options come from the owner.
  EXPECT_EQ(page->GetPanel()->GetButton(kIdcTagCounter)->text(), "<counter>");
  EXPECT_EQ(page->GetPanel()->GetCounterLength()->value(), 1);
  EXPECT_EQ(page->GetPanel()->GetCounterLength()->maximum(), 6);
}

TEST_F(MaskEditorTest, TheHighlightingMarksExactlyTheTagTokens) {
  CMaskEditorDlg dialog(host->combo);
  dialog.show();
  CTemplateRichEdit* editor = dialog.GetTemplateEditorPage()->GetEditor();
  // One mark per character: B bold, . plain.
  auto marks = [editor] {
    // Starts as all dots, one for each character of the text; the bold ranges, given as start and
    // length, are then painted over it.
    std::string m(static_cast<size_t>(editor->GetText().size()), '.');
    for (const auto& [start, length] : editor->BoldRanges())
      for (int i = start; i < start + length; ++i) m[static_cast<size_t>(i)] = 'B';
    return m;
  };
  // The second case shows that tokens are case sensitive and need their closing bracket. The third
  // must be bold over all 18 characters, although a shorter token begins with the same letters.
  const struct {
    const char* text;
    const char* marks;
  } cases[] = {
      {"<artist> - <title>", "BBBBBBBB...BBBBBBB"},
      {"<Artist> <artist", "................"},
      {"<number_of_tracks>", "BBBBBBBBBBBBBBBBBB"},  // "<number>" is earlier in the list
      {"x<number>y", ".BBBBBBBB."},
  };
  for (const auto& c : cases) {
    editor->SetText(c.text);
    EXPECT_EQ(marks(), c.marks) << c.text;
  }
  editor->SetText("<artist> - <title>");
  const QColor normal = editor->TextColourAt(2);
  editor->setEnabled(false);
  // Position 2 lies inside the bold <artist> and 9 is the plain dash, so both kinds of text are
  // checked for the grey of a disabled field.
  EXPECT_EQ(editor->TextColourAt(2), GetSysColour(SysColour::GrayText));
  EXPECT_EQ(editor->TextColourAt(9), GetSysColour(SysColour::GrayText));
  editor->setEnabled(true);
  EXPECT_EQ(editor->TextColourAt(2), normal);
  EXPECT_EQ(marks(), "BBBBBBBB...BBBBBBB");
  // Typing a tag by hand makes it bold as well.
  editor->setFocus();
  // The text is 18 characters long, so this puts the cursor at its end. The 7 typed characters
  // then add one plain blank and six bold ones.
  editor->SetSelection(18, 18);
  QTest::keyClicks(editor, " <year>");
  EXPECT_EQ(marks(), "BBBBBBBB...BBBBBBB.BBBBBB");
}

TEST_F(MaskEditorTest, TheMaskListKeepsOnePlaceholderLastAndRefusesInvalidMasks) {
  host->combo->AddMask("<artist>\\<number> - <title>");
  CMaskEditorDlg dialog(host->combo);
  dialog.show();
  CTemplateEditorDlg* page = dialog.GetTemplateEditorPage();
  CMaskListBox* list = page->GetList();
  CTemplateRichEdit* editor = page->GetEditor();
  auto entries = [list] {
    std::vector<std::string> e;
    for (int i = 0; i < list->count(); ++i) e.push_back(list->item(i)->text().toStdString());
    return e;
  };
  const std::string placeholder = Text(kStrNewMask);
  EXPECT_EQ(entries(), (std::vector<std::string>{"<number> - <title>", "<artist>\\<number> - <title>", placeholder}));
  EXPECT_EQ(list->currentRow(), 0);

  // Saving into the placeholder makes it a mask and appends a new placeholder.
  list->setCurrentRow(2);
  EXPECT_EQ(editor->GetText().toStdString(), placeholder);
  editor->setFocus();
  // The cursor stands in front of the placeholder with nothing selected, yet the saved entry is
  // just "<year> <title>": typing on the placeholder replaces it as a whole.
  editor->SetSelection(0, 0);
  QTest::keyClicks(editor, "<year> <title>");
  QTest::keyClick(editor, Qt::Key_Return);  // Save is the default button in the editor
  EXPECT_EQ(entries(), (std::vector<std::string>{"<number> - <title>", "<artist>\\<number> - <title>", "<year> <title>", placeholder}));
  // The new mask is in row 2 with only the placeholder below it, so it can move up but not down.
  EXPECT_FALSE(page->GetButton(kIdcTemplateEditorMoveDown)->isEnabled());
  EXPECT_TRUE(page->GetButton(kIdcTemplateEditorMoveUp)->isEnabled());

  // The file row refuses a token, which is selected.
  host->combo->SetTagSetRows(1, 4);
  // The new limit is set on the combo while the dialog is open and still applies, so it is read
  // when a mask is checked. <counter> starts at 9, behind "<number> ", and ends at 18.
  Retype(editor, "<number> <counter>");
  QTest::mouseClick(page->GetButton(kIdcTemplateEditorSave), Qt::LeftButton);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "It is not allowed to use token '<counter>' in the name of file");
  EXPECT_EQ(boxes.Boxes()[0].style & MsgBox::IconMask, MsgBox::IconError);
  EXPECT_EQ(editor->SelectionStart(), 9);
  EXPECT_EQ(editor->SelectionEnd(), 18);
  // A clone passes the same check: nothing invalid gets into the list.
  Retype(editor, "C:\\Music\\<title>");
  QTest::mouseClick(page->GetButton(kIdcTemplateEditorClone), Qt::LeftButton);
  EXPECT_EQ(boxes.Boxes().back().text, "It is not allowed to use character ':' in the mask");
  EXPECT_EQ(list->count(), 4);

  // Changing the selection after typing and answering Cancel keeps the entry and the text.
  boxes.Answer(MsgBox::Cancel);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_EQ(editor->GetText(), "C:\\Music\\<title>");

  // Closing with the invalid mask and Yes to saving: told, and the dialog stays with the text.
  boxes.Answer(MsgBox::Yes);
  QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(boxes.Boxes().back().text, "It is not allowed to use character ':' in the mask");
  EXPECT_EQ(editor->GetText(), "C:\\Music\\<title>");
  // The combo still has its two masks, though the dialog already lists three: edits stay in the
  // dialog until OK goes through.
  EXPECT_EQ(host->combo->GetComboBox()->count(), 2);

  // Dragging a mask onto the placeholder keeps the placeholder last.
  boxes.Answer(MsgBox::No);
  // Row 2 still holds the refused text, so leaving it asks whether to save. The No queued above
  // drops the text and lets the selection move.
  list->setCurrentRow(0);
  const QPoint first = list->visualItemRect(list->item(0)).center();
  const QPoint last = list->visualItemRect(list->item(3)).center();
  const QPoint second = list->visualItemRect(list->item(1)).center();
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first);
  // The moves are built by hand so that they report the left button as held, with no button as
  // their cause, as in a real drag. The move over row 1 swaps the first two masks; the one over
  // the placeholder changes nothing, so the dragged mask ends in row 1.
  QMouseEvent move(QEvent::MouseMove, second, list->viewport()->mapToGlobal(second), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(list->viewport(), &move);
  QMouseEvent over(QEvent::MouseMove, last, list->viewport()->mapToGlobal(last), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(list->viewport(), &over);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, last);
  EXPECT_EQ(entries(), (std::vector<std::string>{"<artist>\\<number> - <title>", "<number> - <title>", "<year> <title>", placeholder}));
  EXPECT_EQ(list->currentRow(), 1);

  // OK with the placeholder selected selects the first mask in the combo.
  list->setCurrentRow(3);
  QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Three masks, not four: the placeholder is not passed on to the combo.
  EXPECT_EQ(host->combo->GetComboBox()->count(), 3);
  EXPECT_EQ(host->combo->GetMaskText(), "<artist>\\<number> - <title>");
}

TEST_F(MaskEditorTest, TheAbsolutePathButtonInsertsAFolderTheCheckAccepts) {
  std::filesystem::create_directories(out.Path() / "Rock" / "Live");
  CMaskEditorDlg dialog(host->combo);
  dialog.show();
  CTemplateEditorDlg* page = dialog.GetTemplateEditorPage();
  QTest::mouseClick(page->GetButton(kIdcTemplateEditorAdd), Qt::LeftButton);
  guitest::WhenReady([] { return dynamic_cast<CFolderBrowserDlg*>(QApplication::activeModalWidget()); },
                     [this] {
                       auto* browser = dynamic_cast<CFolderBrowserDlg*>(QApplication::activeModalWidget());
                       browser->SelectFolder(QString::fromStdString((out.Path() / "Rock" / "Live").string()));
                       guitest::SaveScreenshot(browser, "mask_editor_folder");
                       QTest::mouseClick(browser->OkButton(), Qt::LeftButton);
                     });
  QTest::mouseClick(page->GetPanel()->GetButton(kIdcTagAbsolutePath), Qt::LeftButton);
  // The chosen folder lies below the output folder set in the fixture, and only the part below it
  // is inserted, with backslashes and a closing one. A full path could hold a ':' or similar,
  // which the check refuses.
  EXPECT_EQ(page->GetEditor()->GetText(), "Rock\\Live\\");
  QTest::mouseClick(page->GetPanel()->GetButton(kIdcTagTitle), Qt::LeftButton);
  QTest::mouseClick(page->GetButton(kIdcTemplateEditorSave), Qt::LeftButton);
  EXPECT_TRUE(boxes.Boxes().empty());
  // Row 0 keeps the default mask, and the new one takes row 1, where the placeholder was.
  EXPECT_EQ(page->GetList()->item(1)->text(), "Rock\\Live\\<title>");
}

TEST_F(MaskEditorTest, SymbolRulesAreEditedAsACopyAndRenameTheRowsAfterOk) {
  host->show();
  Edit([](CMaskEditorDlg& dialog) {
    dialog.GetTabs()->setCurrentIndex(1);
    CSymbolReplacementPage* page = dialog.GetSymbolPage();
    CEnhancedListCtrl* list = page->GetList();
    // The built-in pairs, blanks shown as markers.
    EXPECT_EQ(list->GetItemCount(), 13);
    EXPECT_EQ(list->GetItemText(2, 0), "[space][space]");
    EXPECT_EQ(list->GetItemText(2, 1), "[space]");
    EXPECT_FALSE(page->GetDeleteButton()->isEnabled());
    guitest::ExpectWhole(&dialog, "mask_editor_symbols");
    guitest::SaveScreenshot(&dialog, "mask_editor_symbols");
    // A second modal dialog opens on top of the mask editor, so this handler too must be armed
    // before the Add click that follows.
    guitest::WhenReady([] { return qobject_cast<CReplacementRuleDlg*>(QApplication::activeModalWidget()); },
                       [] {
                         auto* rule = qobject_cast<CReplacementRuleDlg*>(QApplication::activeModalWidget());
                         EXPECT_EQ(rule->windowTitle(), "Create");
                         EXPECT_FALSE(rule->GetOkButton()->isEnabled());
                         QTest::keyClicks(rule->GetBeforeEdit(), "Road");
                         QTest::keyClicks(rule->GetAfterEdit(), "Way");
                         guitest::ExpectWhole(rule, "mask_editor_rule");
                         guitest::SaveScreenshot(rule, "mask_editor_rule");
                         QTest::mouseClick(rule->GetOkButton(), Qt::LeftButton);
                       });
    QTest::mouseClick(page->GetAddButton(), Qt::LeftButton);
    EXPECT_EQ(list->GetItemCount(), 14);
    EXPECT_EQ(list->GetItemText(13, 0), "Road");
    QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(Profile::GetInt("SymbolReplacementID3toTag", "ItemsCount", -1), 14);
  // The markers are for display only: the profile holds the two real blanks of the pair shown in
  // row 2, as the key numbers also count from 0.
  EXPECT_EQ(Profile::GetString("SymbolReplacementID3toTag", "Search2"), "  ");
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"01 - Intro.mp3", "02 - Long Way.mp3"}));
  // What the core makes of a title with that rule set is what the row shows.
  EXPECT_EQ(ReplaceSymbols("Long Road", "SymbolReplacementID3toTag"), "Long Way");

  // Cancel after deleting rules leaves them as they were.
  Edit([](CMaskEditorDlg& dialog) {
    dialog.GetTabs()->setCurrentIndex(1);
    CSymbolReplacementPage* page = dialog.GetSymbolPage();
    // Row 0 is selected anew for each deletion, because the rows move up. The loop ends when the
    // list is empty, and the count of 14 after Cancel shows that only the dialog's copy was
    // emptied.
    while (page->GetList()->GetItemCount() > 0) {
      page->GetList()->setCurrentIndex(page->GetList()->model()->index(0, 0));
      QTest::mouseClick(page->GetDeleteButton(), Qt::LeftButton);
    }
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(Profile::GetInt("SymbolReplacementID3toTag", "ItemsCount", -1), 14);

  // The rules survive a restart.
  ASSERT_TRUE(Profile::Flush());
  Profile::SetFile(profile.File());
  theSettings.Load();
  EXPECT_EQ(theSettings.GetSymbolTable().GetCount(), 14u);
  EXPECT_EQ(theSettings.GetSymbolTable().GetReplacement(13), "Way");
}

TEST_F(MaskEditorTest, TheRuleDialogRefusesRulesThatCanNeverEnd) {
  CReplacementRuleDlg rule;
  // Armed before exec, which blocks until the dialog closes. The steps run inside it, after
  // m_before has been set below, and that text is what makes the title "Edit" instead of "Create".
  guitest::WhenReady([&] { return rule.isVisible(); }, [&] {
    EXPECT_EQ(rule.windowTitle(), "Edit");
    EXPECT_EQ(rule.GetBeforeEdit()->text(), "a b");
    EXPECT_EQ(rule.GetBeforeEdit()->maxLength(), 50);
    rule.GetBeforeEdit()->clear();
    EXPECT_FALSE(rule.GetOkButton()->isEnabled());
    // The disabled button cannot be clicked, so the handler is called directly to show that it
    // refuses an empty search text by itself.
    rule.OnOK();
    EXPECT_TRUE(rule.isVisible());
    rule.GetBeforeEdit()->setText("-");
    // "-" replaced by "--" would leave a new "-" to find each time, so repeated replacing would
    // not end. The dialog stays open.
    rule.GetAfterEdit()->setText("--");
    QTest::mouseClick(rule.GetOkButton(), Qt::LeftButton);
    EXPECT_TRUE(rule.isVisible());
    rule.GetAfterEdit()->setText("");  // an empty replacement removes the text
    QTest::mouseClick(rule.GetOkButton(), Qt::LeftButton);
  });
  rule.m_before = "a b";
  EXPECT_EQ(rule.exec(), QDialog::Accepted);
  const auto shown = boxes.Boxes();
  // Three attempts give two boxes: the empty search text and the "--" replacement are refused,
  // while the empty replacement is accepted.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "You need to fill both fields");
  EXPECT_EQ(shown[1].text, Text(kStrReplacementContainsSearch));
  EXPECT_EQ(rule.m_before, "-");
  EXPECT_EQ(rule.m_after, "");
  EXPECT_EQ(BlanksToMarker("  a "), "[space][space]a[space]");
  EXPECT_EQ(MarkerToBlanks("[space][space]a[space]"), "  a ");
}

TEST_F(MaskEditorTest, TheCaseOptionRenamesTheRowsAsTheCoreConvertsThem) {
  // 4 is the value of CaseUpperAll, as the checked radio shows below, and CaseInvert is stored as
  // 6.
  host->combo->m_caseConversion = 4;
  host->Apply();
  host->show();
  Edit([](CMaskEditorDlg& dialog) {
    dialog.GetTabs()->setCurrentIndex(2);
    CCaseOptionsDlg* page = dialog.GetCasePage();
    EXPECT_TRUE(page->GetRadio(CaseUpperAll)->isChecked());
    ClickRadio(page->GetRadio(CaseInvert));
    guitest::ExpectWhole(&dialog, "mask_editor_case");
    guitest::SaveScreenshot(&dialog, "mask_editor_case");
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(host->combo->m_caseConversion, 4);
  // Only the name is converted; the extension is added afterwards and stays in lower case.
  EXPECT_EQ(RowNames()[1], ConvertCase("02 - Long Road", CaseUpperAll) + ".mp3");

  Edit([](CMaskEditorDlg& dialog) {
    dialog.GetTabs()->setCurrentIndex(2);
    ClickRadio(dialog.GetCasePage()->GetRadio(CaseInvert));
    QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(Profile::GetInt(kOptions, "CaseConversion", -1), 6);
  EXPECT_EQ(RowNames()[1], ConvertCase("02 - Long Road", CaseInvert) + ".mp3");
  // A literal besides the computed name, so that a mistake in ConvertCase itself cannot pass
  // unnoticed.
  EXPECT_EQ(RowNames()[1], "02 - lONG rOAD.mp3");
}

TEST_F(MaskEditorTest, ThePagesMaskChoosesTheTabs) {
  // The pages are bits: 1 for the mask editor, 2 for symbol replacement and 4 for the case option.
  // So 6 = 2 + 4 leaves out the first tab, and the case page moves from tab 2 to tab 1.
  const struct {
    int mask;
    std::vector<std::string> tabs;
  } cases[] = {
      {7, {"Mask Editor", "Symbol Replacement", "Case Option"}},
      {4, {"Case Option"}},
      {6, {"Symbol Replacement", "Case Option"}},
  };
  for (const auto& c : cases) {
    host->combo->AddDefaultTags(kDlgFileTagsWavToMp3, c.mask);
    CMaskEditorDlg dialog(host->combo);
    dialog.show();
    std::vector<std::string> tabs;
    for (int i = 0; i < dialog.GetTabs()->count(); ++i)
      tabs.push_back(dialog.GetTabs()->tabText(i).toStdString());
    EXPECT_EQ(tabs, c.tabs) << c.mask;
    dialog.GetTabs()->setCurrentIndex(dialog.GetTabs()->count() - 1);
    EXPECT_TRUE(dialog.GetCasePage()->isVisible()) << c.mask;
    // Slots are indexed by page and not by tab: without bit 1 the first slot is null, even though
    // a tab 0 exists.
    EXPECT_EQ(dialog.Slots()[0] != nullptr, (c.mask & 1) != 0);
  }
}

}  // namespace
