// The Track Information window over the main window: it follows the selected row, edits title,
// artist and comment of the item it shows, and remembers its page and its place.
#include "resources/CommandIds.h"
#include "tests/audio/DiscTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <functional>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/dialogs/TrackInfoDlg.h"
#include "app/tracklist/TrackListCtrl.h"
#include "app/tracklist/TrackListPanel.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"

namespace {

// The whole main window runs over a virtual disc of three tracks. The tests click rows and tabs in
// it and then compare the information window with the items in the track list.
class TrackInfoTest : public ::testing::Test, public guitest::WithApp {
protected:
  void SetUp() override {
    // The services are set before the frame is created and taken back only after it is gone, so
    // they are in place for the frame's whole life.
    SetApplicationServices(&theApp);
    theSettings.Load();
    ASSERT_NO_FATAL_FAILURE(workertest::InsertDisc(disc, {750, 900, 600}, ModeCdToMp3));
    frame = std::make_unique<CTrackwrightMainFrame>(theApp);
    ASSERT_TRUE(frame->Create());
    frame->RebuildMainMenu(true);
    frame->RebuildMainMenu(false);
    frame->show();
    // Pending show and layout events are handled now, because ClickRow needs the final positions
    // of the rows.
    QApplication::processEvents();
  }
  void TearDown() override {
    // The frame goes first, since its list displays the items cleared below. The settings are
    // loaded again last, while the scoped profile still exists, so changes made by a test do not
    // reach the next one.
    frame.reset();
    QApplication::processEvents();
    ClearTrackList();
    ReleaseCdDrive();
    disc.reset();
    SetApplicationServices(nullptr);
    theSettings.Load();
  }
  CTrackListCtrl* List() const { return frame->GetView()->GetTrackListPanel()->GetList(); }
  // A real click in the middle of the cell in column 2. It is sent to the viewport because
  // visualRect gives viewport coordinates; sent to the list itself it would be off by the header's
  // height.
  void ClickRow(int row) {
    const QRect cell = List()->visualRect(List()->model()->index(row, 2));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }
  // Asks the frame each time instead of keeping the pointer: it is null while no window is open,
  // and a reopened window is another object.
  CTrackInfoDlg* Window() const { return frame->GetTrackInfoWindow(); }
  QStringList Tabs() const {
    QStringList tabs;
    for (int i = 0; i < Window()->GetTabs()->count(); ++i) tabs << Window()->GetTabs()->tabText(i);
    return tabs;
  }

  testsupport::ScopedProfile profile;
  std::unique_ptr<cdtest::VirtualDisc> disc;
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

TEST_F(TrackInfoTest, FollowsTheSelectionAndEditsTheItemItShows) {
  ASSERT_EQ(GetTrackItemCount(), 3);
  // Rows and list items share a zero-based index, so row 1 is the second track, Track02.
  ClickRow(1);
  frame->Commands().Execute(kCmdTrackInfo);
  ASSERT_TRUE(Window());
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_EQ(Window()->windowTitle(), "Track Information");
  EXPECT_EQ(Tabs(), (QStringList{"&General", "&Album", "&CD Track", "<WAV>", "<MP3>"}));
  EXPECT_EQ(Window()->GetShownItem(), GetTrackItemAt(1));
  EXPECT_TRUE(Window()->PaneText().contains("Track Name\t: Track02")) << Window()->PaneText().toStdString();
  guitest::SaveScreenshot(Window(), "trackinfo_general");

  // The Album page edits the tags.
  QTest::mouseClick(Window()->GetTabs(), Qt::LeftButton, Qt::NoModifier, Window()->GetTabs()->tabRect(1).center());
  // The page is stored as soon as its tab is clicked, without closing the window. The default of 0
  // cannot pass for the expected 1.
  EXPECT_EQ(Profile::GetInt("Settings", "LastItemInfoPage", 0), 1);
  // These pointers are used again after another row is selected, so the test also relies on the
  // window refilling its fields and not building new ones.
  auto* title = Window()->findChild<QLineEdit*>("Title");
  auto* comment = Window()->findChild<QLineEdit*>("Comments");
  ASSERT_TRUE(title && comment);
  ASSERT_TRUE(title->isVisible());
  EXPECT_EQ(title->text(), "Track02");
  // With the text selected, the first typed key replaces "Track02" instead of adding to it. No
  // button is pressed afterwards, so each edit must reach the item directly.
  title->selectAll();
  QTest::keyClicks(title, "Blue Hour");
  QTest::keyClicks(comment, "live");
  CTrackItem* second = GetTrackItemAt(1);
  EXPECT_EQ(second->tags.title, "Blue Hour");
  EXPECT_TRUE(second->tags.titleEdited);
  // Searched for and not compared whole, so text that the comment already held does not matter.
  EXPECT_TRUE(second->tags.comment.ToStdString().find("live") != std::string::npos);
  // The artist is read-only unless the album is a compilation.
  EXPECT_TRUE(Window()->findChild<QLineEdit*>("Artist")->isReadOnly());
  guitest::SaveScreenshot(Window(), "trackinfo_album");

  // Another row: the window follows on the page chosen last.
  ClickRow(2);
  EXPECT_EQ(Window()->GetShownItem(), GetTrackItemAt(2));
  EXPECT_EQ(Window()->GetTabs()->currentIndex(), 1);
  EXPECT_EQ(title->text(), "Track03");
  // Moving to another row must neither undo the edit nor carry it over to the newly shown item.
  EXPECT_EQ(GetTrackItemAt(1)->tags.title, "Blue Hour");
}

TEST_F(TrackInfoTest, RemembersItsPlaceInsideTheScreen) {
  frame->Commands().Execute(kCmdTrackInfo);
  ASSERT_TRUE(Window());
  Window()->move(150, 120);
  // The move has to be delivered to the window before the profile is read.
  QApplication::processEvents();
  // The key is spelled this way in the profile, so the test has to use the same letters.
  EXPECT_EQ(Profile::GetInt("Settings", "TrackInfoPosChnaged", 0), 1);
  Window()->close();
  // The window does not vanish inside close, so the test waits until the frame has let go of it.
  // Running the command earlier could meet the old window, which would not read the stored place.
  ASSERT_TRUE(guitest::WaitUntil([&] { return Window() == nullptr; }));
  EXPECT_FALSE(IsTrackInfoWindowOpen());
  // Both coordinates are written here so that the next window's place depends on known values.
  Profile::WriteInt("Settings", "TrackInfoX", 150);
  Profile::WriteInt("Settings", "TrackInfoY", 120);
  frame->Commands().Execute(kCmdTrackInfo);
  ASSERT_TRUE(Window());
  EXPECT_EQ(Window()->pos(), QPoint(150, 120));
  Window()->close();
  ASSERT_TRUE(guitest::WaitUntil([&] { return Window() == nullptr; }));
  // A place off the screen is brought back inside it.
  Profile::WriteInt("Settings", "TrackInfoX", 90000);
  Profile::WriteInt("Settings", "TrackInfoY", -5000);
  frame->Commands().Execute(kCmdTrackInfo);
  ASSERT_TRUE(Window());
  const QRect screen = Window()->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(Window()->pos())) << Window()->pos().x() << "," << Window()->pos().y();
}

// One item of the mode in the list in place of the disc's tracks, shown by the open window.
class TrackInfoPagesTest : public TrackInfoTest {
protected:
  // Puts a single prepared item in the list and refreshes the frame, so the open window moves to
  // it. The callback runs after the defaults and can override them, but before the item joins the
  // list. The next call clears the list, so the returned pointer should not be kept beyond it.
  CTrackItem* ShowItem(int mode, const std::function<void(CTrackItem&)>& setUp) {
    theSettings.SetMode(mode);
    ClearTrackList();
    const bool cd = mode == ModeCdToWav || mode == ModeCdToMp3 || mode == ModeCdToOgg || mode == ModeCdToWma;
    // Items read from a CD have no input file and get null. In the other modes the item needs some
    // path, which does not have to exist.
    auto* item = new CTrackItem(cd ? nullptr : "/music/in.file");
    item->cd.present = true;
    item->cd.isAudio = true;
    item->wav.SetPath("/out/take.wav");
    item->wav.header.channels = 2;
    item->wav.header.sampleRate = 44100;
    item->mp3.SetPath("/out/take.mp3");
    item->mp3.size = 2048;
    setUp(*item);
    CTrackItem* tail = nullptr;
    AppendTrackItem(item, tail);
    frame->RefreshAll();
    return item;
  }
  // The page's tab clicked, as the user does; the text then shown.
  QString ShowPage(CTrackInfoDlg::Page page) {
    // The tabs depend on the mode, so a page has no fixed position and is looked up by its
    // identity. An empty result means that the mode does not offer the page.
    for (int tab = 0; tab < Window()->GetTabs()->count(); ++tab) {
      if (Window()->PageOfTab(tab) != page) continue;
      QTest::mouseClick(Window()->GetTabs(), Qt::LeftButton, Qt::NoModifier, Window()->GetTabs()->tabRect(tab).center());
      return Window()->PaneText();
    }
    return QString();
  }
  void OpenWindow() {
    // Qt shortcuts work only in the active window, so the frame must be active before Alt+Return
    // is sent. The function returns void for its ASSERTs, and callers check it with
    // ASSERT_NO_FATAL_FAILURE.
    guitest::ShowActive(*frame);
    ASSERT_TRUE(guitest::WaitUntil([&] { return frame->isActiveWindow(); }));
    QTest::keyClick(frame.get(), Qt::Key_Return, Qt::AltModifier);  // Track Info...
    ASSERT_TRUE(guitest::WaitUntil([&] { return Window() != nullptr && Window()->isVisible(); }));
  }
};

TEST_F(TrackInfoPagesTest, TheWavPageSaysWhatBecomesOfTheFileInEveryMode) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  const char* const created = "\nFile has already been created!";
  const char* const willBeCreated = "\nFile will be created after extracting!";
  const char* const ready = "\nFile exists and ready to be encoded!";
  const char* const deleted = "\nFile is deleted after encoding!";
  const char* const willBeDeleted = "\nThis WAV file will be deleted after encoding!";
  const char* const createdThenDeleted = "\nFile will be created after extracting and will be deleted after encoding!";
  // The flags say whether the WAV file exists, whether it is to be deleted after encoding, and
  // whether the target file exists. The same flags read differently by mode: a WAV file that
  // exists and is kept is "created" when it came from a CD but "ready to be encoded" when it is
  // the input.
  const struct {
    int mode;
    bool present, deleteAfter, encoded;
    const char* status;
  } cases[] = {
      {ModeCdToWav, true, false, false, created},
      {ModeCdToWav, false, false, false, willBeCreated},
      {ModeCdToMp3, true, true, false, willBeDeleted},
      {ModeCdToMp3, false, true, true, deleted},
      {ModeCdToMp3, false, true, false, createdThenDeleted},
      {ModeCdToMp3, true, false, false, created},
      {ModeCdToMp3, false, false, false, willBeCreated},
      {ModeWavToMp3, true, true, false, willBeDeleted},
      {ModeWavToMp3, true, false, false, ready},
      {ModeWavToMp3, false, true, true, deleted},
      {ModeWavToOgg, false, true, true, deleted},
      {ModeWavToOgg, true, false, true, ready},
      {ModeWavToWma, true, true, false, willBeDeleted},
      {ModeWavToWma, false, false, false, willBeCreated},
      {ModeOggToWav, true, false, false, created},
      {ModeOggToWav, false, false, false, deleted},
      {ModeWmaToWav, false, false, false, deleted},
      {ModeMp3ToWav, true, false, false, created},
  };
  for (const auto& c : cases) {
    // The rows share the same checks, so the trace spells out the mode number and the flags of the
    // row that failed.
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.present ? " present" : " absent") +
                 (c.deleteAfter ? " delete-after" : "") + (c.encoded ? " encoded" : ""));
    ShowItem(c.mode, [&](CTrackItem& item) {
      item.wav.present = c.present;
      item.wav.deleteAfter = c.deleteAfter;
      // The target's presence tells two absent files apart: in CD to MP3 with deletion the WAV
      // file is "deleted" once the MP3 exists, and "will be created" and then deleted while it
      // does not.
      if (c.encoded) item.GetTargetPart().present = true;
    });
    const QString text = ShowPage(CTrackInfoDlg::PageWav);
    // The path "/out/take.wav" is shown in two parts, and the directory keeps its closing slash.
    ASSERT_TRUE(text.startsWith("Filename\t: take.wav\nDirectory\t: /out/\n")) << text.toStdString();
    // The status must be the last text on the page, straight after the format line. "Stereo" comes
    // from the two channels that ShowItem sets.
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("Stereo\n") + c.status)) << text.toStdString();
  }
  // The CD modes that write no WAV file have no WAV page.
  for (const int mode : {ModeCdToOgg, ModeCdToWma}) {
    ShowItem(mode, [](CTrackItem&) {});
    EXPECT_TRUE(ShowPage(CTrackInfoDlg::PageWav).isEmpty()) << mode;
    // The text is also asked for directly, because ShowPage returns an empty string as soon as the
    // tab is missing and so says nothing about the page's own text.
    EXPECT_TRUE(Window()->PageText(CTrackInfoDlg::PageWav).isEmpty()) << mode;
  }
}

TEST_F(TrackInfoPagesTest, TheMp3PageShowsTheFormatBitrateAndFlags) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  // The same version number means different things by direction: 1 shows as MPEG 2 for a file to
  // encode and as MPEG 1 for an input file. VBR differs too: an encode shows its range and
  // quality, "128 - 256 kbps. (2)", and ignores the bitrate of 0, while an input shows its average
  // of 203.
  const struct {
    const char* what;
    int mode;
    int version, channels, vbr, bitrate;
    const char* format;
    const char* bitrateText;
  } cases[] = {
      // To be encoded: the encoder's version numbers (0 MPEG 1, 1 MPEG 2).
      {"CBR to encode", ModeWavToMp3, 0, 1, 0, 192, "MPEG 1, 44100 Hz, Joint Stereo", "CBR, 192 kbps"},
      {"MPEG 2 to encode", ModeCdToMp3, 1, 2, 0, 64, "MPEG 2, 44100 Hz, Stereo", "CBR, 64 kbps"},
      {"VBR to encode", ModeCdToMp3, 0, 3, 1, 0, "MPEG 1, 44100 Hz, Dual Channel", "VBR, 128 - 256 kbps. (2)"},
      // An input file: its frame header's (1 MPEG 1, 0 MPEG 2, 2 MPEG 2.5) and its average.
      {"MPEG 1 input", ModeMp3ToWav, 1, 0, 1, 203, "MPEG 1, 44100 Hz, Mono", "VBR, 203 kbps"},
      {"MPEG 2 input", ModeMp3ToWav, 0, 2, 0, 96, "MPEG 2, 44100 Hz, Stereo", "CBR, 96 kbps"},
      {"MPEG 2.5 input", ModeMp3ToWav, 2, 7, 0, 32, "MPEG 2, 44100 Hz, Unspec.", "CBR, 32 kbps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowItem(c.mode, [&](CTrackItem& item) {
      Mp3EncoderSettings& s = item.mp3.settings;
      s.MPEGVersion = c.version;
      s.SampleRate = 44100;
      s.ChannelMode = c.channels;
      s.VBR = c.vbr;
      s.Bitrate = c.bitrate;
      s.VBRMinBitrate = 128;
      s.VBRMaxBitrate = 256;
      s.VBRQuality = 2;
      // The flags alternate between 1 and 0, so neighbours on the page that were swapped would
      // show up as a wrong Yes or No.
      s.Copyright = 1;
      s.Private = 0;
      s.Original = 1;
      s.CRC = 0;
    });
    // The size is the 2048 bytes from ShowItem: 2048 / 1024 = 2 KB, and about 0.002 MB, which
    // prints as 0.00. The whole page is compared, so its tabs and line ends count as well.
    const QString expected = QString::fromUtf8(
        "Filename\t: take.mp3\nDirectory\t: /out/\nSize\t\t: 2 KB (0.00 MB)\nFormat\t\t: %1\n"
        "Bitrate\t\t: %2\nCopyright\t: Yes\t\tPrivate\t: No\nOriginal\t\t: Yes\t\tCRC\t: No\n")
                                 .arg(c.format, c.bitrateText);
    EXPECT_EQ(ShowPage(CTrackInfoDlg::PageMp3).toStdString(), expected.toStdString());
  }
  guitest::SaveScreenshot(Window(), "trackinfo_mp3");
}

TEST_F(TrackInfoTest, EveryPageAtTheDefaultSizeShowsItsLabelsWholeAndNothingOverlaps) {
  frame->Commands().Execute(kCmdTrackInfo);
  ASSERT_TRUE(Window());
  QTabBar* tabs = Window()->GetTabs();
  for (int tab = 0; tab < tabs->count(); ++tab) {
    // Each page is brought to the front before it is measured, and the events are processed so
    // that its layout is finished.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(tab).center());
    QApplication::processEvents();
    const std::string where = "Track Information " + tabs->tabText(tab).toStdString();
    // The faults are joined into one text and compared with an empty one, so a failure prints the
    // whole list for that page.
    EXPECT_EQ(guitest::JoinLines(guitest::LayoutFaults(Window(), where)), "");
    EXPECT_EQ(guitest::JoinLines(guitest::LiteralAmpersands(Window(), where)), "");
  }
  // The Album page's year field is reached by the label's mnemonic.
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
  auto* year = Window()->findChild<QLabel*>("YearLabel");
  ASSERT_TRUE(year && year->isVisible());
  // Qt moves the focus to a label's buddy when the label's mnemonic is pressed, so the link
  // between the two is all that needs checking.
  EXPECT_EQ(year->buddy(), Window()->findChild<QLineEdit*>("Year"));
}

TEST_F(TrackInfoTest, AnEmptyListShowsOnlyTheInfoPage) {
  ClearTrackList();
  // The frame is refreshed after the list is emptied, so that it no longer shows the removed items
  // when the window opens.
  frame->RefreshAll();
  ShowTrackInfoWindow(0, true);
  ASSERT_TRUE(Window());
  // With no item to describe, the usual pages are replaced by a single one. Code that expects the
  // Album page at index 1 must allow for this case.
  EXPECT_EQ(Tabs(), QStringList{"Info"});
  EXPECT_TRUE(Window()->PaneText().contains("No information to view"));
}

}  // namespace
