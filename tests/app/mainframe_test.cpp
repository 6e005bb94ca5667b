/*
 * Drives the main window through its menus, tabs, tray icon and stored placement, and checks at
 * the end that each mode has its pictures. The fixture puts a virtual disc in the drive and a fake
 * tray in place of the desktop's, then Open() builds the window for a mode. From there tests press
 * keys, execute commands or query the command table, and read the result from widgets, the profile
 * or the fake. Dialogs are modal, so the code that closes them is registered before the command
 * that opens them.
 */
#include "app/MainFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <cstdlib>

#include "app/StatusBar.h"
#include "app/bars/InfoBar.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/dialogs/AboutDlg.h"
#include "app/settings/SettingsDlg.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "cdrom/CdDrive.h"
#include "controls/OdMenu.h"
#include "controls/TrayIcon.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "tests/app/MainFrameTestSupport.h"
#include "tests/support/CdImage.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace {

// A tray the test can see.
class FakeTray : public TrayShell {
public:
  bool IsAvailable() const override { return available; }
  // The comma operator counts the call and marks the icon as shown; the value returned is that of
  // the assignment, true.
  bool Add(const TrayIconData&) override { return ++adds, shown = true; }
  bool Modify(const TrayIconData& data, unsigned) override { return tip = data.tip, true; }
  // The assignment yields false and the negation turns it into true, so the call reports success
  // while the icon is marked as gone.
  bool Delete(const TrayIconData&) override { return !(shown = false); }
  // Set to false by a test to act as a desktop with no tray.
  bool available = true;
  bool shown = false;
  int adds = 0;
  QString tip;
};

class MainFrameTest : public ::testing::Test, public guitest::WithApp {
protected:
  static void SetUpTestSuite() {
    guitest::App();
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/trackwright", true);
  }
  void SetUp() override {
    // Replaced before any window exists, so that no window reaches the real tray.
    previousTray = SetTrayShell(&tray);
    frametest::InsertVirtualDisc(image.CuePath());
  }
  void TearDown() override {
    // The window has to be gone before the fake tray is taken out, as it may still hold an icon
    // there.
    frametest::CloseMainFrameAndDisc(frame);
    SetTrayShell(previousTray);
    CLngText::SetLanguage("");
  }
  CTrackwrightMainFrame& Open(int mode) {
    theSettings.SetMode(mode);
    frametest::ShowMainFrame(frame);
    QApplication::processEvents();
    // The reference is to the window frame holds now, so one from an earlier Open() is not to be
    // used after the next.
    return *frame;
  }
  QStringList TopMenus() const {
    QStringList names;
    for (QAction* a : frame->menuBar()->actions()) names << a->text();
    return names;
  }
  QMenu* TopMenu(int index) const { return frame->menuBar()->actions()[index]->menu(); }
  // Looks at this menu's own items only. A null result is also an answer: tests use it to show
  // that a mode leaves a command out.
  static QAction* Item(QMenu* menu, unsigned id) {
    for (QAction* a : menu->actions())
      if (CCommandTable::CommandOf(a) == id) return a;
    return nullptr;
  }

  testsupport::ScopedProfile profile;
  testsupport::CdImage image{[] {
    auto spec = testsupport::CdImage::AudioTracks({7500, 9000, 6000});
    spec.title = "Night Drive";
    spec.performer = "The Testers";
    return spec;
  }()};
  FakeTray tray;
  TrayShell* previousTray = nullptr;
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

TEST_F(MainFrameTest, ACdModeWindowHasItsMenusBarsTabsAndTitle) {
  CTrackwrightMainFrame& f = Open(ModeCdToMp3);
  EXPECT_EQ(f.windowTitle().toStdString(),
            theVersionInfo.GetProductName().ToStdString() + " " +
                theVersionInfo.GetFileVersion().ToStdString() + " [ Mode: CD to MP3 ]");
  EXPECT_EQ(TopMenus(), (QStringList{"&Action", "&Edit", "&Mode", "&View", "&Help"}));
  // The drive menu lists the virtual drive instead of "None".
  QMenu* action = TopMenu(0);
  QMenu* drives = nullptr;
  for (QAction* a : action->actions())
    if (a->menu() && a->text() == "CD-ROM &Drive") drives = a->menu();
  ASSERT_TRUE(drives);
  ASSERT_EQ(drives->actions().size(), 1);
  EXPECT_EQ(CCommandTable::CommandOf(drives->actions()[0]), kCmdDriveFirst);
  EXPECT_TRUE(f.GetStatusBar()->HasCdLayout());
  // In a CD mode the combo has one entry per track of the disc; in a file mode the same combo
  // lists formats.
  EXPECT_EQ(f.GetPlayerCombo()->count(), 3);
  EXPECT_EQ(f.GetView()->GetTabCtrl()->count(), 4);
  EXPECT_EQ(f.GetView()->GetTabCtrl()->tabText(3), "MP3 Settings");
  EXPECT_TRUE(f.GetPlayerBar()->isVisible());
  // Fails only when the icon counts itself hidden while the fake tray shows one.
  EXPECT_FALSE(f.GetTrayIcon().IsHidden() && tray.shown);
  guitest::SaveScreenshot(&f, "mainframe_cd_mode");
}

TEST_F(MainFrameTest, AFileModeWindowHasTheFileLayout) {
  CTrackwrightMainFrame& f = Open(ModeWavToOgg);
  EXPECT_FALSE(f.GetStatusBar()->HasCdLayout());
  EXPECT_EQ(f.GetView()->GetTabCtrl()->tabText(3), "OGG Settings");
  QStringList formats;
  for (int i = 0; i < f.GetPlayerCombo()->count(); ++i) formats << f.GetPlayerCombo()->itemText(i);
  EXPECT_EQ(formats, (QStringList{"WAV", "OGG"}));
  QMenu* action = TopMenu(0);
  EXPECT_TRUE(Item(action, kCmdOpenFile));   // Open File
  EXPECT_FALSE(Item(action, kCmdRefreshCd));  // no Refresh CD
  guitest::SaveScreenshot(&f, "mainframe_file_mode");
}

TEST_F(MainFrameTest, AnOpenMenuShowsTheStateOfTheMoment) {
  CTrackwrightMainFrame& f = Open(ModeCdToWav);
  f.resize(1024, 768);
  QMenu* view = TopMenu(3);
  guitest::WhenReady([view] { return view->isVisible(); }, [&f, view] {
    guitest::SaveScreenScreenshot(&f, "mainframe_menu_open");
    view->close();
  });
  // Alt+V opens the menu through its mnemonic; the handler above then closes it, so the waits see
  // it appear and go.
  QTest::keyClick(f.menuBar(), Qt::Key_V, Qt::AltModifier);
  ASSERT_TRUE(guitest::WaitUntil([view] { return view->isVisible(); }));
  ASSERT_TRUE(guitest::WaitUntil([view] { return !view->isVisible(); }));
  QAction* player = Item(view, kCmdPlayerBar);
  ASSERT_TRUE(player);
  EXPECT_TRUE(player->isChecked());
}

TEST_F(MainFrameTest, CommandStatesFollowTheRunModeListAndTab) {
  CTrackwrightMainFrame& f = Open(ModeCdToMp3);
  CCommandTable& t = f.Commands();
  // A list of two items, one of them checked, in place of the disc's tracks.
  ClearTrackList();
  CTrackItem* tail = nullptr;
  for (int i = 0; i < 2; ++i) {
    auto* item = new CTrackItem(nullptr);
    item->cd.present = true;
    item->cd.isAudio = true;
    // The first item is checked and the second isn't, so that both check all and uncheck all have
    // something to do.
    item->checked = i == 0;
    AppendTrackItem(item, tail);
  }
  struct Case {
    const char* what;
    bool busy;
    int tab;
    unsigned id;
    bool enabled;
  };
  // Rows often come in pairs that differ in one condition, so a failure points at the rule that
  // broke. The last row follows IsWmaAvailable(), so it holds with or without WMA.
  const Case cases[] = {
      {"output folder idle", false, 0, kCmdOutputDirectory, true},
      {"output folder busy", true, 0, kCmdOutputDirectory, false},
      {"stop idle", false, 0, kCmdStop, false},
      {"stop busy", true, 0, kCmdStop, true},
      {"open file in a CD mode", false, 0, kCmdOpenFile, false},
      {"check all with one unchecked", false, 0, kCmdCheckAll, true},
      {"check all off the first tab", false, 2, kCmdCheckAll, false},
      {"uncheck all", false, 0, kCmdUncheckAll, true},
      {"invert", false, 0, kCmdInvertAll, true},
      {"invert off the first tab", false, 1, kCmdInvertAll, false},
      {"freedb idle", false, 0, kCmdFreedbInfo, true},
      {"freedb busy", true, 0, kCmdFreedbInfo, false},
      {"eject idle", false, 0, kCmdEject, true},
      {"eject busy", true, 0, kCmdEject, false},
      {"refresh on the first tab", false, 0, kCmdRefreshCd, true},
      {"refresh on another tab", false, 3, kCmdRefreshCd, false},
      {"start of this mode", false, 0, kCmdStartCdToMp3, true},
      {"start of another mode", false, 0, kCmdStartCdToWav, false},
      {"start busy", true, 0, kCmdStartCdToMp3, false},
      {"drive", false, 0, kCmdDriveFirst, true},
      {"drive busy", true, 0, kCmdDriveFirst, false},
      {"language busy", true, 0, kCmdLanguageFirst, false},
      {"volume control", true, 0, kCmdVolumeControl, true},
      {"hot keys", false, 0, kCmdHotKeys, true},
      {"mode WAV to MP3", false, 0, kCmdModeWavToMp3, true},
      {"mode busy", true, 0, kCmdModeWavToMp3, false},
      {"WMA mode without WMA", false, 0, kCmdModeCdToWma, theApp.IsWmaAvailable()},
  };
  for (const Case& c : cases) {
    // Both conditions are set for every row, so no row depends on the one before it.
    theApp.SetBusy(c.busy);
    f.GetView()->GetTabCtrl()->SelectTab(c.tab);
    EXPECT_EQ(t.Query(c.id).enabled, c.enabled) << c.what;
  }
  // theApp outlives the test, so a busy state left on would reach the tests after it.
  theApp.SetBusy(false);
  f.GetView()->GetTabCtrl()->SelectTab(0);
  // checked is dereferenced, so these commands have to report a check state as well as the enabled
  // one.
  EXPECT_TRUE(*t.Query(kCmdModeCdToMp3).checked);   // the current mode
  EXPECT_FALSE(*t.Query(kCmdModeWavToMp3).checked);
  EXPECT_TRUE(*t.Query(kCmdDriveFirst).checked);   // the current drive
}

TEST_F(MainFrameTest, TabShortcutsAndHelpFollowTheCurrentTab) {
  CTrackwrightMainFrame& f = Open(ModeCdToWav);
  f.activateWindow();
  QApplication::setActiveWindow(&f);
  // Alt with a digit selects the tab one below it: 3 gives index 2.
  QTest::keyClick(&f, Qt::Key_3, Qt::AltModifier);
  EXPECT_EQ(f.GetView()->GetTabCtrl()->currentIndex(), 2);
  EXPECT_STREQ(f.GetCurrentHelpTopic(), "04_tab_filename.htm");
  QTest::keyClick(&f, Qt::Key_1, Qt::AltModifier);
  EXPECT_STREQ(f.GetCurrentHelpTopic(), "01_introduction.htm");
}

TEST_F(MainFrameTest, PlacementIsKeptAndAnOffScreenPlaceComesBackOnScreen) {
  QSize size(800, 600);
  {
    CTrackwrightMainFrame& f = Open(ModeWavToMp3);
    // expandedTo() takes the larger value for each side: a minimum of 900 x 500 would make this
    // 900 x 600.
    size = size.expandedTo(f.minimumSizeHint());  // no smaller than the layout lets it be
    f.setGeometry(100, 80, size.width(), size.height());
    QApplication::processEvents();
    f.GetPlayerBar()->hide();
    f.close();
  }
  EXPECT_EQ(Profile::GetInt("Settings", "Width", 0), size.width());
  EXPECT_EQ(Profile::GetInt("Settings", "Height", 0), size.height());
  // The default of -1 tells a missing key from a stored 0.
  EXPECT_EQ(Profile::GetInt("Settings", "ShowPlayer", -1), 0);
  EXPECT_EQ(Profile::GetInt("Settings", "Maximized", -1), 0);
  CTrackwrightMainFrame& again = Open(ModeWavToMp3);
  EXPECT_EQ(again.size(), size);
  EXPECT_FALSE(again.GetPlayerBar()->isVisible());
  again.close();

  // Written after close(), which stores the placement and would overwrite these values.
  Profile::WriteInt("Settings", "PosX", 30000);
  Profile::WriteInt("Settings", "PosY", -30000);
  CTrackwrightMainFrame& lost = Open(ModeWavToMp3);
  const QRect screen = lost.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(lost.geometry().topLeft())) << lost.geometry().x() << "," << lost.geometry().y();
}

TEST_F(MainFrameTest, MinimisingGoesToTheTrayOnlyWhereThereIsOne) {
  Profile::WriteInt("Settings", "MinimizeToSysTray", 1);
  CTrackwrightMainFrame& f = Open(ModeWavToMp3);
  f.showMinimized();
  ASSERT_TRUE(guitest::WaitUntil([&] { return !f.isVisible(); }));
  EXPECT_TRUE(tray.shown);
  EXPECT_TRUE(f.IsInTray());
  // Stands in for a click on the tray icon: the message is handed straight to the window.
  f.OnTrayNotify(CTrackwrightMainFrame::WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(tray.shown);
  frame.reset();

  // With no tray a hidden window would have no icon to bring it back, so MinimizeToTray() has to
  // leave it visible.
  tray.available = false;
  CTrackwrightMainFrame& noTray = Open(ModeWavToMp3);
  noTray.MinimizeToTray();
  EXPECT_TRUE(noTray.isVisible());
  EXPECT_FALSE(tray.shown);
}

TEST_F(MainFrameTest, TheGermanLanguageFileTranslatesMenusAndTabs) {
  // Comes before Open(), so that the window is built with the German texts.
  ASSERT_TRUE(CLngText::SetLanguage("Deutsch"));
  CTrackwrightMainFrame& f = Open(ModeCdToWav);
  EXPECT_EQ(TopMenus(), (QStringList{"&Aktion", "&Bearbeiten", "&Modus", "A&nsicht", "&Hilfe"}));
  EXPECT_TRUE(f.windowTitle().endsWith("[ Modus: CD zu WAV ]")) << f.windowTitle().toStdString();
  EXPECT_EQ(f.GetView()->GetTabCtrl()->tabText(0), "Titelliste");
  QAction* refresh = Item(TopMenu(0), kCmdRefreshCd);
  ASSERT_TRUE(refresh);
  ASSERT_TRUE(OdMenu::RecordOf(refresh));
  // The record keeps the whole text, with the shortcut after the tab.
  EXPECT_EQ(OdMenu::RecordOf(refresh)->text, "CD &neu einlesen\tStrg+R");
  guitest::SaveScreenshot(&f, "mainframe_german");
}

TEST_F(MainFrameTest, SettingsAndAboutCommandsOpenTheirDialogs) {
  CTrackwrightMainFrame& f = Open(ModeCdToMp3);
  IAboutDialogService* previous = SetAboutDialogService(&theAboutDialogService);
  QStringList opened;
  const auto closeModal = [&] {
    // Anything that isn't the Settings dialog is noted as about, so the list below checks the
    // order and the first dialog's type.
    opened << (dynamic_cast<CSettingsDlg*>(QApplication::activeModalWidget()) ? "settings" : "about");
    QApplication::activeModalWidget()->close();
  };
  guitest::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, closeModal);
  EXPECT_TRUE(f.Commands().Execute(kCmdSettings));
  guitest::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, closeModal);
  EXPECT_TRUE(f.Commands().Execute(kCmdAbout));
  EXPECT_EQ(opened, (QStringList{"settings", "about"}));
  SetAboutDialogService(previous);
}

}  // namespace

namespace {

// The language menu lists the shipped files; choosing one asks, stores the choice and starts the
// program again, whose new window speaks the language.
TEST_F(MainFrameTest, ChoosingALanguageFromTheMenuRestartsInThatLanguage) {
  testsupport::ScriptedMessageBox boxes;
  std::vector<std::string> started;
  // Records the path instead of starting a program. The lambda refers to the local vector, so the
  // previous starter is put back before the test ends.
  const ProgramStarter previous = SetProgramStarter([&](const std::string& path) {
    started.push_back(path);
    return true;
  });
  CTrackwrightMainFrame& f = Open(ModeWavToMp3);
  QMenu* view = TopMenu(3);
  QMenu* languages = nullptr;
  for (QAction* a : view->actions())
    if (a->menu() && a->text() == "Interface &Language") languages = a->menu();
  ASSERT_TRUE(languages);
  QAction* german = nullptr;
  for (QAction* a : languages->actions())
    if (OdMenu::RecordOf(a) && OdMenu::RecordOf(a)->text == "Deutsch") german = a;
  ASSERT_TRUE(german) << "no Deutsch item";
  // The answer has to be queued before Execute(), which asks the question.
  boxes.Answer(MsgBox::Yes);
  f.Commands().Execute(CCommandTable::CommandOf(german));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(Profile::GetString("Settings", "Language"), "Deutsch");
  EXPECT_TRUE(guitest::WaitUntil([&] { return !f.isVisible(); }));
  SetProgramStarter(previous);
}

}  // namespace

namespace {

// Something a user can see: a pixmap with at least one pixel that is not transparent.
bool Visible(const QIcon& icon) {
  // An empty icon gives a null image of height 0, so the loops don't run and the result is false.
  const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

TEST(InfoBarPictureTest, EveryModeShowsItsSourceAndTargetFormat) {
  // Pixmaps need a QApplication, and this test has no fixture to make one.
  guitest::App();
  for (int mode = 0; mode < ModeCount; ++mode) {
    EXPECT_TRUE(Visible(CInfoBar::FormatIcon(mode, false))) << "source of mode " << mode;
    EXPECT_TRUE(Visible(CInfoBar::FormatIcon(mode, true))) << "target of mode " << mode;
  }
}

}  // namespace
