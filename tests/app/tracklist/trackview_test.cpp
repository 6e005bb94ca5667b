// The main view over a virtual drive and over folders of files: Refresh CD, eject, the save
// question, loading a folder through the tree, Add Files, sorting, in-place edits and the list
// commands, as a user meets them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QContextMenuEvent>
#include "app/CommandTable.h"
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "app/tracklist/TrackListCtrl.h"
#include "app/tracklist/TrackListPanel.h"
#include "cdrom/CdDrive.h"
#include "controls/FolderTreeCtrl.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "core/TrackListLoader.h"
#include "core/ui/SkipFilesDlg.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "tests/app/MainFrameTestSupport.h"
#include "tests/app/tracklist/WavFolder.h"
#include "tests/support/CdImage.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestSupport.h"

namespace {

using K = CTrackListCtrl;

// Each test drives a real main frame and checks it against process-wide state: theApp,
// theSettings, theTrackList and theCdState. The usual order is UseDisc or an input folder first,
// then Open with a mode, then commands or direct calls on the view.
class TrackViewTest : public ::testing::Test, public guitest::WithApp {
protected:
  static void SetUpTestSuite() {
    guitest::App();
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/trackwright", true);
  }
  void SetUp() override {
    // The call hands back the services that were set before, and TearDown restores them, so theApp
    // serves only for the length of a test.
    previousApp = SetApplicationServices(&theApp);
    // This flag is global and the Add Files test leaves it true by ticking the hide box. Without
    // the reset a later test would get no Skip Files window.
    theSkipFilesHidden = false;
  }
  // The frame is destroyed first, while the services still point at theApp. The busy flag is
  // cleared here as well, because a test may end, or stop at a failed ASSERT, with a run still
  // marked.
  void TearDown() override {
    frame.reset();
    theApp.SetBusy(false);
    frametest::CloseMainFrameAndDisc(frame);
    SetApplicationServices(previousApp);
  }
  void UseDisc(const testsupport::CdImage& image) { frametest::InsertVirtualDisc(image.CuePath()); }
  // The mode is set before the frame is shown, so the window comes up in that mode. View, Panel
  // and List dereference the frame without a check and may be used only after this call.
  CTrackwrightMainFrame& Open(int mode) {
    theSettings.SetMode(mode);
    frametest::ShowMainFrame(frame, QSize(900, 560));
    QApplication::processEvents();
    return *frame;
  }
  CTrackwrightView& View() { return *frame->GetView(); }
  CTrackListPanel& Panel() { return *View().GetTrackListPanel(); }
  CTrackListCtrl& List() { return *Panel().GetList(); }
  // A key that the current layout lacks gives an empty string, the same as an empty cell. A check
  // for emptiness alone therefore doesn't prove that the column exists.
  QString Cell(int row, int key) {
    const int column = List().FindColumn(key);
    return column < 0 ? QString() : QString::fromUtf8(List().GetItemText(row, column).GetText());
  }
  // Rows and items in the same order, row by row.
  void ExpectRowsMatchItems() {
    // A failed ASSERT leaves only this helper, and the calling test runs on. It keeps the loop
    // from reading rows that the list control doesn't have.
    ASSERT_EQ(List().GetItemCount(), GetTrackItemCount());
    int row = 0;
    for (const CTrackItem* item = theTrackList; item; item = item->next, ++row) {
      EXPECT_EQ(Cell(row, K::KeyTitle).toStdString(), item->tags.title.ToStdString()) << "row " << row;
      EXPECT_EQ(Cell(row, K::KeyNumber).toStdString(), item->tags.FormatTrackNumber().ToStdString());
    }
  }

  testsupport::ScopedProfile profile;
  testsupport::ScriptedMessageBox boxes;
  IApplicationServices* previousApp = nullptr;
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

// One data track of 3000 sectors, then two audio tracks. At 75 sectors a second the audio tracks
// last 100 and 120 seconds.
testsupport::CdImageSpec DataFirstDisc() {
  testsupport::CdImageSpec spec;
  testsupport::CdImageTrack data;
  data.sectors = 3000;
  data.data = true;
  spec.tracks.push_back(data);
  for (uint32_t sectors : {7500u, 9000u}) {
    testsupport::CdImageTrack t;
    t.sectors = sectors;
    spec.tracks.push_back(t);
  }
  return spec;
}

TEST_F(TrackViewTest, RefreshCdListsEveryTrackAndLeavesTheDataTrackUnchecked) {
  testsupport::CdImage image(DataFirstDisc());
  UseDisc(image);
  CTrackwrightMainFrame& f = Open(ModeCdToWav);
  ASSERT_TRUE(f.Commands().Execute(kCmdRefreshCd));

  ASSERT_EQ(GetTrackItemCount(), 3);
  ASSERT_EQ(List().GetItemCount(), 3);
  EXPECT_EQ(theCdState.load(), CdStateAudio);
  const CTrackItem* data = GetTrackItemAt(0);
  EXPECT_FALSE(data->cd.isAudio);
  // The item's flag and the tick in the row are stored separately, so both are checked here.
  EXPECT_FALSE(data->checked.load());
  EXPECT_FALSE(List().GetCheck(0));
  EXPECT_TRUE(List().GetCheck(1));
  EXPECT_TRUE(List().GetCheck(2));
  // The built-in drive layer reads no CD-Text: "Track%02d" and the album-wide defaults.
  EXPECT_EQ(Cell(1, K::KeyTitle), "Track02");
  // Numbering counts the data track: row 2 holds the second audio track, but it is track 3 of the
  // disc.
  EXPECT_EQ(Cell(2, K::KeyTitle), "Track03");
  EXPECT_EQ(GetTrackItemAt(2)->tags.album.ToStdString(), "Album1");
  EXPECT_EQ(GetTrackItemAt(2)->tags.artist.ToStdString(), "Artist1");
  // A data track shows title, number and status only.
  EXPECT_TRUE(Cell(0, K::KeyPlayTime).isEmpty());
  // The filled cell in this row also shows that the play time column exists, which gives the empty
  // cell of the data track its meaning.
  EXPECT_FALSE(Cell(1, K::KeyPlayTime).isEmpty());
  EXPECT_FALSE(List().isHidden());
  EXPECT_FALSE(Panel().GetHint()->isVisible());
  // In a CD mode the folder tree stays hidden.
  EXPECT_FALSE(Panel().GetSplitter().IsFirstPaneShown());
  guitest::SaveScreenshot(&f, "trackview_cd_refreshed");
}

TEST_F(TrackViewTest, ADiscWithoutCdTextReadsTrackNumbersAndTheDefaultAlbum) {
  testsupport::CdImage image(testsupport::CdImage::AudioTracks({6000, 6000}));
  UseDisc(image);
  Open(ModeCdToMp3);
  ASSERT_TRUE(frame->Commands().Execute(kCmdRefreshCd));
  ASSERT_EQ(GetTrackItemCount(), 2);
  EXPECT_EQ(GetTrackItemAt(0)->tags.title.ToStdString(), "Track01");
  EXPECT_EQ(GetTrackItemAt(1)->tags.title.ToStdString(), "Track02");
  EXPECT_EQ(GetTrackItemAt(0)->tags.album.ToStdString(), "Album1");
  EXPECT_EQ(GetTrackItemAt(0)->tags.artist.ToStdString(), "Artist1");
}

TEST_F(TrackViewTest, EjectOpensTheDoorKeepingTheRowsAndClosingReadsTheDiscAgain) {
  testsupport::CdImage image(testsupport::CdImage::AudioTracks({6000, 6000}));
  UseDisc(image);
  Open(ModeCdToWav);
  ASSERT_TRUE(frame->Commands().Execute(kCmdRefreshCd));
  ASSERT_EQ(List().GetItemCount(), 2);

  // The same command opens and closes the door. Opening changes the disc state at once but keeps
  // both rows; the second call brings the state back to audio.
  ASSERT_TRUE(frame->Commands().Execute(kCmdEject));
  EXPECT_TRUE(View().IsCdDoorOpen());
  EXPECT_EQ(theCdState.load(), CdStateNoDisc);
  EXPECT_EQ(List().GetItemCount(), 2);

  ASSERT_TRUE(frame->Commands().Execute(kCmdEject));
  EXPECT_FALSE(View().IsCdDoorOpen());
  EXPECT_EQ(theCdState.load(), CdStateAudio);
}

TEST_F(TrackViewTest, EditedTitlesAreKeptOnCancelAndOnYesAndDroppedOnNo) {
  testsupport::CdImage image(testsupport::CdImage::AudioTracks({6000, 6000}));
  UseDisc(image);
  Open(ModeCdToWav);
  ASSERT_TRUE(frame->Commands().Execute(kCmdRefreshCd));

  // An edit to the same text is no edit: no question.
  List().EditSubItem(0, 0, true);
  ASSERT_TRUE(List().GetEditor());
  QTest::keyClick(List().GetEditor(), Qt::Key_Return);
  EXPECT_FALSE(GetTrackItemAt(0)->tags.titleEdited);

  List().EditSubItem(0, 0, true);
  ASSERT_TRUE(List().GetEditor());
  // Selecting everything makes the typed text replace the old title instead of being inserted into
  // it.
  List().GetEditor()->selectAll();
  QTest::keyClicks(List().GetEditor(), "Overture");
  QTest::keyClick(List().GetEditor(), Qt::Key_Return);
  // This pointer is used only up to the next refresh. Later checks fetch the item anew, because
  // reading the disc again can replace the items.
  const CTrackItem* first = GetTrackItemAt(0);
  EXPECT_EQ(first->tags.title.ToStdString(), "Overture");
  EXPECT_TRUE(first->tags.titleEdited);
  EXPECT_EQ(Cell(0, K::KeyTitle), "Overture");
  // The output name follows the title.
  EXPECT_NE(first->GetTargetPart().fileName.ToStdString().find("Overture"), std::string::npos);
  EXPECT_EQ(Cell(0, K::KeyOutputFileName).toStdString(), first->GetTargetPart().fileName.ToStdString());

  // The answer is queued before the command, since the question comes up while Execute is running.
  boxes.Answer(MsgBox::Cancel);
  frame->Commands().Execute(kCmdRefreshCd);
  EXPECT_EQ(GetTrackItemAt(0)->tags.title.ToStdString(), "Overture");
  // Yes stores the titles in CDPLAYER.INI; the disc is read again and its automatic lookup
  // brings them back from there.
  boxes.Answer(MsgBox::Yes);
  frame->Commands().Execute(kCmdRefreshCd);
  // The stored title can arrive after Execute has returned, hence the wait. A title that came from
  // the lookup doesn't count as a user's edit, so titleEdited is false afterwards.
  ASSERT_TRUE(guitest::WaitUntil([] { return GetTrackItemAt(0)->tags.title.ToStdString() == "Overture"; }));
  EXPECT_FALSE(GetTrackItemAt(0)->tags.titleEdited);
  // Edited again, No drops the edit.
  List().EditSubItem(0, 0, true);
  ASSERT_TRUE(List().GetEditor());
  List().GetEditor()->selectAll();
  QTest::keyClicks(List().GetEditor(), "Intro");
  QTest::keyClick(List().GetEditor(), Qt::Key_Return);
  boxes.Answer(MsgBox::No);
  frame->Commands().Execute(kCmdRefreshCd);
  // Checked straight after Execute, without the wait used after Yes: at this moment the row
  // carries the automatic title of a fresh read, neither the dropped Intro nor the stored
  // Overture.
  EXPECT_EQ(GetTrackItemAt(0)->tags.title.ToStdString(), "Track01");
  // One question for each refresh with an edit pending: Cancel, Yes and No. The first refresh of
  // the test had nothing edited and added none.
  EXPECT_EQ(boxes.Boxes().size(), 3u);
}

TEST_F(TrackViewTest, CheckCommandsCopyTheMouseTicksFirstAndSpareConvertedItems) {
  testsupport::CdImage image(testsupport::CdImage::AudioTracks({3000, 3000, 3000}));
  UseDisc(image);
  Open(ModeCdToWav);
  ASSERT_TRUE(frame->Commands().Execute(kCmdRefreshCd));
  GetTrackItemAt(2)->wav.present = true;  // converted already
  // The user unticks row 0 with the mouse.
  const QRect box = List().visualRect(List().model()->index(0, 0));
  // visualRect gives viewport coordinates, so the click goes to the viewport. Ten pixels from the
  // left edge of the first column lands on the check box rather than on the title text.
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
  QApplication::processEvents();
  EXPECT_FALSE(GetTrackItemAt(0)->checked.load());
  EXPECT_FALSE(List().GetCheck(0));

  // Both the item and its row are cleared. The check commands copy the row ticks into the items
  // first, so a tick left in the row would set the item's flag again.
  GetTrackItemAt(2)->checked = false;
  List().SetCheck(2, false);
  View().OnCheckAll();
  EXPECT_TRUE(GetTrackItemAt(0)->checked.load());
  EXPECT_TRUE(List().GetCheck(1));
  EXPECT_FALSE(GetTrackItemAt(2)->checked.load());  // needs no work
  // After Check All, rows 0 and 1 are ticked, so inverting clears them.
  View().OnInvertAll();
  EXPECT_FALSE(GetTrackItemAt(0)->checked.load());
  EXPECT_FALSE(List().GetCheck(1));
  View().OnUncheckAll();
  // The count takes in the converted item too, whose state after the invert isn't checked on its
  // own.
  EXPECT_EQ(CountSelectedTrackItems(), 0);
}

// Adds two folders on disk: one with three good WAV files, and one that mixes a low sample rate, a
// broken file and a good one. Tests choose between them through the input folder setting, the tree
// or Add Files.
class FileModeTest : public TrackViewTest {
protected:
  void SetUp() override {
    TrackViewTest::SetUp();
    folder = dir.Path().string() + "/album/";
    other = dir.Path().string() + "/other/";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(other);
    // The files are created out of name order, so finding a-first in row 0 shows that the list
    // isn't simply in order of creation.
    const char* names[] = {"c-third.wav", "a-first.wav", "b-second.wav"};
    unsigned frames = 44100;
    // The count grows before each write: c-third gets 88200 frames, a-first 132300 and b-second
    // 176400, which is 2, 3 and 4 seconds at 44100 Hz. The sort test relies on these different
    // lengths.
    for (const char* name : names) testsupport::WriteSmallWav(folder + name, 44100, 2, frames += 44100);
    testsupport::WriteSmallWav(other + "low-rate.wav", 22050, 2, 22050);
    std::FILE* junk = std::fopen((other + "broken.wav").c_str(), "wb");
    std::fputs("not a wave file", junk);
    std::fclose(junk);
    testsupport::WriteSmallWav(other + "fine.wav");
  }
  testsupport::TempDir dir;
  // Both paths end in a slash, because file names are appended to them directly and the input
  // folder setting is compared with that exact form.
  std::string folder, other;
};

TEST_F(FileModeTest, ChoosingAFolderInTheTreeLoadsItsFiles) {
  // The parent folder holds only subfolders and no WAV files of its own, so the window opens with
  // an empty list and the hint showing.
  theSettings.SetInputDir(CStr(dir.Path().string().c_str()));
  CTrackwrightMainFrame& f = Open(ModeWavToMp3);
  EXPECT_TRUE(Panel().GetSplitter().IsFirstPaneShown());
  EXPECT_FALSE(List().isEnabled());  // empty: the hint stands over it
  EXPECT_TRUE(Panel().GetHint()->isVisible());
  guitest::SaveScreenshot(&f, "trackview_file_mode_empty");

  CFolderTreeCtrl* tree = Panel().GetFolderPanel()->GetTree();
  ASSERT_TRUE(tree->SelectPath(folder));
  QApplication::processEvents();
  ASSERT_EQ(GetTrackItemCount(), 3);
  EXPECT_EQ(theSettings.GetInputDir().ToStdString(), folder);
  EXPECT_TRUE(List().isEnabled());
  EXPECT_FALSE(Panel().GetHint()->isVisible());
  EXPECT_EQ(Cell(0, K::KeyTitle), "a-first");
  ExpectRowsMatchItems();
  guitest::SaveScreenshot(&f, "trackview_file_mode_loaded");

  // A folder without files of the mode empties the list when the tree switches to it.
  std::filesystem::create_directories(dir.Path() / "empty");
  ASSERT_TRUE(tree->SelectPath(dir.Path().string() + "/empty/"));
  QApplication::processEvents();
  EXPECT_EQ(GetTrackItemCount(), 0);
}

TEST_F(FileModeTest, AddFilesAppendsSkipsDuplicatesAndListsRefusedFiles) {
  theSettings.SetInputDir(CStr(folder.c_str()));
  Open(ModeWavToOgg);
  // Fills the list from the input folder explicitly, so the test starts from three known items
  // whatever opening the window has loaded.
  ReloadInputFolder();
  ASSERT_EQ(GetTrackItemCount(), 3);

  // Skip Files lists the 22050 Hz file (OGG needs 44100) and the broken one; its box hides it.
  guitest::WhenReady([] { return dynamic_cast<CSkipFilesDlg*>(QApplication::activeModalWidget()) != nullptr; },
                     [] {
                       auto* dialog = dynamic_cast<CSkipFilesDlg*>(QApplication::activeModalWidget());
                       // Two entries: the duplicate a-first.wav is skipped without being listed as
                       // refused.
                       EXPECT_EQ(dialog->GetList()->topLevelItemCount(), 2);
                       guitest::ExpectWhole(dialog, "skipfiles");
                       guitest::SaveScreenshot(dialog, "skipfiles");
                       dialog->GetHideBox()->setChecked(true);
                       QTest::mouseClick(reinterpret_cast<QWidget*>(dialog->GetOkButton()), Qt::LeftButton);
                     });
  // The handler above has to be registered before this call, because the modal window holds the
  // call until someone closes it. Of the four paths, two are refused, one is already in the list
  // and one is added.
  const int added = AddFilesToTrackList({other + "low-rate.wav", other + "broken.wav", other + "fine.wav",
                                         folder + "a-first.wav"});
  EXPECT_EQ(added, 1);
  EXPECT_TRUE(theSkipFilesHidden);
  ASSERT_EQ(GetTrackItemCount(), 4);
  EXPECT_EQ(GetLastTrackItem()->tags.title.ToStdString(), "fine");
  // Numbering goes on from the three loaded files, so the added one becomes track 4.
  EXPECT_EQ(GetLastTrackItem()->tags.track, 4);
  ExpectRowsMatchItems();
  // Hidden now: a refused file is dropped without a window.
  EXPECT_EQ(AddFilesToTrackList({other + "broken.wav"}), 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FileModeTest, SortingByAnyColumnKeepsRowsAndItemsTogetherAndIsStable) {
  theSettings.SetInputDir(CStr(folder.c_str()));
  Open(ModeWavToMp3);
  ReloadInputFolder();
  ASSERT_EQ(GetTrackItemCount(), 3);
  CEnhancedListCtrlHeader* header = List().GetHeader();
  for (int column = 0; column < List().GetColumnCount(); ++column) {
    // Two clicks on each header, so that every column is sorted once more when it is already the
    // sort column.
    for (int pass = 0; pass < 2; ++pass) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + 3, header->height() / 2));
      QApplication::processEvents();
      ExpectRowsMatchItems();
    }
  }
  // Play time descending: longest first (b-second was written longest).
  const int playTime = List().FindColumn(K::KeyPlayTime);
  // The lengths are 4 seconds for b-second, 3 for a-first and 2 for c-third, which puts b-second
  // at the head and c-third at the end.
  List().Sort(playTime, false);
  EXPECT_EQ(theTrackList->tags.title.ToStdString(), "b-second");
  EXPECT_EQ(GetLastTrackItem()->tags.title.ToStdString(), "c-third");
  // Equal artists: the sort by Artist leaves the order alone.
  const std::string before = theTrackList->tags.title.ToStdString();
  List().Sort(List().FindColumn(K::KeyArtist), true);
  EXPECT_EQ(theTrackList->tags.title.ToStdString(), before);
  ExpectRowsMatchItems();
}

TEST_F(FileModeTest, DuringARunNothingReordersOrReloadsTheList) {
  theSettings.SetInputDir(CStr(folder.c_str()));
  Open(ModeWavToMp3);
  ReloadInputFolder();
  ASSERT_EQ(GetTrackItemCount(), 3);
  // The address of the first item is kept, not its title: it changes if another item is sorted to
  // the front.
  const CTrackItem* head = theTrackList;
  theApp.SetBusy(true);
  // The busy flag alone doesn't update the controls here; the refresh brings the header and the
  // tree in line with it before they are checked.
  frame->RefreshAll();
  EXPECT_FALSE(List().GetHeader()->sectionsClickable());
  EXPECT_FALSE(Panel().GetFolderPanel()->GetTree()->isEnabled());
  // A direct call goes past the disabled header, so this tests the guard in Sort itself. A sort
  // that went through would put b-second at the head in place of a-first.
  List().Sort(List().FindColumn(K::KeyPlayTime), false);
  EXPECT_EQ(theTrackList, head);
  EXPECT_EQ(AddFilesToTrackList({other + "fine.wav"}), 0);
  // A disabled tree still accepts a selection made from code. The selection may therefore move,
  // but the list must keep its three items.
  Panel().GetFolderPanel()->GetTree()->SelectPath(other);
  QApplication::processEvents();
  EXPECT_EQ(GetTrackItemCount(), 3);
  EXPECT_EQ(theTrackList, head);
  theApp.SetBusy(false);
}

TEST_F(FileModeTest, ModeCommandsSwitchTheLayoutTheListAndTheMenu) {
  theSettings.SetInputDir(CStr(folder.c_str()));
  Open(ModeWavToMp3);
  ReloadInputFolder();
  ASSERT_EQ(GetTrackItemCount(), 3);
  // Two album defaults with different fates: the mode switch keeps the comment and clears the
  // artist.
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& a) { a.comment = "kept"; a.artist = "gone"; });
  ASSERT_TRUE(frame->Commands().Execute(kCmdModeOggToWav));  // OGG to WAV
  EXPECT_EQ(theSettings.GetMode(), ModeOggToWav);
  EXPECT_EQ(GetTrackItemCount(), 0);  // no OGG files there
  EXPECT_EQ(List().GetCurrentLayout(), ModeOggToWav);
  // FindColumn gives a negative number for a column outside the layout, so zero or more means that
  // the OGG format column is present.
  EXPECT_GE(List().FindColumn(K::KeyOggFormat), 0);
  EXPECT_EQ(theSettings.GetAlbumTags().comment.ToStdString(), "kept");
  EXPECT_TRUE(theSettings.GetAlbumTags().artist.IsEmpty());
  EXPECT_TRUE(frame->Commands().Query(kCmdModeOggToWav).checked.value_or(false));
  EXPECT_EQ(View().GetTabCtrl()->tabText(3), "WAV Settings");
  // During a run the mode stays.
  theApp.SetBusy(true);
  frame->Commands().Execute(kCmdModeWavToMp3);
  EXPECT_EQ(theSettings.GetMode(), ModeOggToWav);
}

TEST_F(TrackViewTest, TheLastUpdatedRowIsForgottenWhenTheListIsCleared) {
  testsupport::CdImage image(testsupport::CdImage::AudioTracks({3000, 3000}));
  UseDisc(image);
  Open(ModeCdToWav);
  ASSERT_TRUE(frame->Commands().Execute(kCmdRefreshCd));
  GetTrackItemAt(1)->busy = true;
  // Updating the row of a busy item makes the panel remember that item in a static pointer, which
  // the next update uses to refresh the previous row.
  Panel().UpdateRow(1, GetTrackItemAt(1));
  EXPECT_EQ(CTrackListPanel::theLastUpdatedItem, GetTrackItemAt(1));
  // Clearing frees the items; the next row refresh must not touch the old one (ASan sees it).
  ClearTrackList();
  // This item lives on the stack and never joins the track list. The static pointer refers to it
  // after the update, so it has to be reset before the test returns.
  CTrackItem fresh("");
  fresh.busy = true;
  Panel().UpdateRow(0, &fresh);
  EXPECT_EQ(CTrackListPanel::theLastUpdatedItem, &fresh);
  Panel().ResetLastUpdatedRow();
}

TEST_F(TrackViewTest, TheHeaderMenuOffersTheLayoutsColumnsWithTitleFixed) {
  testsupport::CdImage image(testsupport::CdImage::AudioTracks({3000}));
  UseDisc(image);
  Open(ModeCdToWav);
  QStringList items;
  // Starts as true, so a menu with no Title entry at all fails the check too.
  bool titleEnabled = true;
  // Registered before the signal is emitted, because the menu runs inside that call. The body
  // reads the entries and closes the menu, which lets the emit return to the checks below.
  guitest::WhenReady([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      items << a->text();
      // The entries carry column keys as their command numbers, so Title is found by key and not
      // by its caption.
      if (CCommandTable::CommandOf(a) == unsigned(K::KeyTitle)) titleEnabled = a->isEnabled();
    }
    guitest::SaveScreenScreenshot(menu, "tracklist_header_menu");
    menu->close();
  });
  emit List().GetHeader()->customContextMenuRequested(QPoint(20, 5));
  EXPECT_EQ(items.size(), 10);  // the ten columns of the CD to WAV layout
  EXPECT_FALSE(titleEnabled);
}

}  // namespace
