// The program's windows under the shipped German language file, walked widget by widget.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <set>
#include <string>

#include "app/CommandTable.h"
#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/dialogs/AboutDlg.h"
#include "app/settings/SettingsDlg.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "cdrom/CdDrive.h"
#include "controls/PageSelectorList.h"
#include "controls/QtTranslations.h"
#include "controls/SettingsPageFrame.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/Genres.h"
#include "core/Lng.h"
#include "core/TrackList.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"
#include "tests/app/MainFrameTestSupport.h"
#include "tests/support/CdImage.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LanguageWalk.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::LanguageWalk;

// Each test starts with a three-track disc inserted and German loaded, but no window: Open() makes
// one in the mode asked for. A LanguageWalk then gathers faults, with Data() as the words it must
// let pass, and Expect() reports them at the end.
class LanguageTest : public ::testing::Test, public guitest::WithApp {
protected:
  static void SetUpTestSuite() {
    guitest::App();
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/trackwright", true);
  }
  void SetUp() override {
    frametest::InsertVirtualDisc(image.CuePath());
    ASSERT_TRUE(CLngText::SetLanguage("Deutsch"));
    ASSERT_FALSE(theLngFilePath.empty());
    // Qt's own texts come from separate translations, so they are installed after the language is
    // chosen.
    EXPECT_TRUE(InstallQtTranslations());
  }
  void TearDown() override {
    // The window closes first; then the language and Qt's translations are set again, as they are
    // shared by the whole process.
    frametest::CloseMainFrameAndDisc(frame);
    CLngText::SetLanguage("");
    InstallQtTranslations();
  }
  CTrackwrightMainFrame& Open(int mode) {
    // The mode is set first, so that the window is built for it.
    theSettings.SetMode(mode);
    frametest::ShowMainFrame(frame, QSize(1024, 768));
    QApplication::processEvents();
    return *frame;
  }
  // Album data, program and format names: what no language translates.
  QStringList Data() const {
    // The ID3v2 switch shows the ID3v1 text with its number changed; a disc's album and artist
    // before any lookup are "Album1" and "Artist1".
    QString v2 = QString::fromUtf8(CLngString(kStrWriteId3v1Tag).GetText().c_str());
    // replace() changes v2 in place, turning ID3v1 into ID3v2. The text comes from the loaded
    // language, so Data() has to be called after SetUp().
    QStringList data{"Deutsch", v2.replace('1', '2'), "Album1", "Artist1", "trackwright", "Linux",
                     QString::fromStdString(GetLngAuthor())};
    for (int i = 0; i < kGenreCount; ++i) data << QString::fromUtf8(GetGenreNameAt(i));
    for (int i = 0; i < GetCdDrive()->GetDriveCount(); ++i)
      data << QString::fromUtf8(GetCdDrive()->GetDriveName(i).GetText()).trimmed();
    return data + QStringList{"Night Drive", "The Testers", "First Light", "Second Wind", "Last Call",
            QString::fromStdString(theVersionInfo.GetProductName().ToStdString()),
            "Trackwright", "Quillware", "FreeDB", "freedb", "CDPlayer.ini", "WinAspi", "LAME",
            "WAV", "MP3", "OGG", "WMA", "PCM", "Ogg Vorbis", "MPEG1", "MPEG2", "MPEG", "kbps", "kHz",
            "Hz", "ID3v1", "ID3v2", "ID3", "CD-ROM", "CD", "URL", "VBR", "CBR", "ABR", "CRC",
            "Virtual", "VirtualCdDrive"};
  }
  // The item of a command in the window's menus, as the user finds it.
  static QAction* MenuItem(CTrackwrightMainFrame& f, unsigned command) {
    // Looks only at the direct items of the top menus, not into submenus, and returns nullptr if
    // the command isn't there.
    for (QAction* top : f.menuBar()->actions())
      if (top->menu())
        for (QAction* a : top->menu()->actions())
          if (CCommandTable::CommandOf(a) == command) return a;
    return nullptr;
  }
  static void Expect(const LanguageWalk& walk) {
    // Non-fatal, so one run lists every fault.
    for (const QString& fault : walk.Faults()) ADD_FAILURE() << fault.toStdString();
  }

  testsupport::ScopedProfile profile;
  testsupport::CdImage image{[] {
    auto spec = testsupport::CdImage::AudioTracks({7500, 9000, 6000});
    spec.title = "Night Drive";
    spec.performer = "The Testers";
    // These names, the title and the performer are also listed in Data(); a name changed in one
    // place only would be reported as untranslated. One title is needed for each track.
    const char* titles[] = {"First Light", "Second Wind", "Last Call"};
    for (size_t i = 0; i < spec.tracks.size(); ++i) spec.tracks[i].title = titles[i];
    return spec;
  }()};
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

// Every mode's window, each of its tabs and its menus.
TEST_F(LanguageTest, TheMainWindowSpeaksGermanInEveryModeAndTab) {
  // One walk collects over all modes, and the where text says which mode, menu or tab a fault came
  // from, such as "mode 1 tab 2".
  LanguageWalk walk(Data());
  for (int mode = 0; mode < 10; ++mode) {
    CTrackwrightMainFrame& f = Open(mode);
    const QString where = QString("mode %1").arg(mode);
    walk.Check(where + " title", f.windowTitle());
    for (QAction* top : f.menuBar()->actions()) {
      walk.Check(where + " menu", top->text());
      if (top->menu()) walk.WalkMenu(top->menu(), where + " menu " + top->text());
    }
    CSettingsTabCtrl* tabs = f.GetView()->GetTabCtrl();
    for (int tab = 0; tab < tabs->count(); ++tab) {
      // A real click on the tab bar, with the index checked after it, so the walk can't read the
      // wrong page under this tab's name.
      QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tab).center());
      ASSERT_EQ(tabs->currentIndex(), tab);
      QApplication::processEvents();
      walk.Walk(&f, where + QString(" tab %1").arg(tab));
      if (mode == 1 || mode == 2)
        guitest::SaveScreenshot(&f, "german_mode" + std::to_string(mode) + "_tab" + std::to_string(tab));
    }
    // Drops this mode's window before Open() makes the next one.
    frame.reset();
  }
  Expect(walk);
}

// The Settings dialog, opened from the menu, each page shown by a click on its icon.
TEST_F(LanguageTest, TheSettingsDialogSpeaksGerman) {
  LanguageWalk walk(Data());
  walk.SkipItemsOf(QString::number(kIdcConnectionServer));  // the freedb server list
  CTrackwrightMainFrame& f = Open(1);
  // trigger() below doesn't return while the modal dialog is up, so the walk is registered
  // beforehand and runs inside the dialog's event loop. Escape at its end lets trigger() return,
  // and only then are the faults reported.
  guitest::WhenReady([] { return dynamic_cast<CSettingsDlg*>(QApplication::activeModalWidget()); }, [&] {
    auto* dialog = dynamic_cast<CSettingsDlg*>(QApplication::activeModalWidget());
    CSettingsPageFrame& pages = *dialog->GetFrame();
    for (int i = 0; i < CSettingsDlg::kPageCount; ++i) {
      const QPoint at = pages.GetSelector()->GetItemRect(i).center();
      QTest::mouseClick(pages.GetSelector(), Qt::LeftButton, {}, at);
      QApplication::processEvents();
      walk.Walk(dialog, QString("settings page %1").arg(i));
      guitest::SaveScreenshot(dialog, "german_settings_page" + std::to_string(i));
    }
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  QAction* settings = MenuItem(f, kCmdSettings);
  ASSERT_TRUE(settings);
  settings->trigger();
  Expect(walk);
}

// The dialogs the menus open: each walked while it is up, then left with Escape.
TEST_F(LanguageTest, TheDialogsOfTheMenusSpeakGerman) {
  struct Case {
    int mode;
    unsigned command;
    const char* name;
  };
  const Case cases[] = {
      {1, kCmdAbout, "about"}, {1, kCmdTrackInfo, "track_info"}, {1, kCmdExtractSegment, "cd_segment"},
  };
  LanguageWalk walk(Data());
  // Puts in the program's own About service for the length of the test; the previous one is
  // restored at the end, since the setting is global.
  IAboutDialogService* previous = SetAboutDialogService(&theAboutDialogService);
  for (const Case& c : cases) {
    CTrackwrightMainFrame& f = Open(c.mode);
    QAction* item = MenuItem(f, c.command);
    ASSERT_TRUE(item) << c.command;
    // The windows that exist before the command runs. A dialog that isn't modal is recognised
    // later as a visible top-level window missing from this set.
    const QWidgetList windows = QApplication::topLevelWidgets();
    const std::set<QWidget*> before(windows.begin(), windows.end());
    bool walked = false;
    const auto walkDialog = [&](QWidget* dialog) {
      walked = true;
      walk.Walk(dialog, c.name);
      guitest::SaveScreenshot(dialog, std::string("german_") + c.name);
      // A dialog with tabs: each of them, as the user clicks it.
      for (QTabBar* tabs : dialog->findChildren<QTabBar*>())
        for (int i = 1; i < tabs->count(); ++i) {
          // Counting starts at 1 because the first tab was covered by the walk of the whole
          // dialog: with three tabs, tabs 1 and 2 are clicked.
          QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
          QApplication::processEvents();
          walk.Walk(dialog, QString("%1 tab %2").arg(c.name).arg(i));
          guitest::SaveScreenshot(dialog, std::string("german_") + c.name + "_tab" + std::to_string(i));
        }
      QTest::keyClick(dialog, Qt::Key_Escape);
    };
    guitest::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, [&] {
      if (QWidget* dialog = QApplication::activeModalWidget()) walkDialog(dialog);
    });
    item->trigger();
    QApplication::processEvents();
    // No modal dialog was walked, so look for a modeless one among the new windows, leaving out
    // the main window.
    if (!walked)
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.count(w) && w != &f) walkDialog(w);
    EXPECT_TRUE(walked) << c.name;
    frame.reset();
  }
  SetAboutDialogService(previous);
  Expect(walk);
}

// The mask editor, opened with the edit button beside the file-name template, each of its pages.
TEST_F(LanguageTest, TheMaskEditorSpeaksGerman) {
  LanguageWalk walk(Data());
  CTrackwrightMainFrame& f = Open(1);
  CSettingsTabCtrl* tabs = f.GetView()->GetTabCtrl();
  // The edit button is on the third tab, index 2, and a hidden page's buttons don't count as
  // visible, so the tab is clicked first.
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
  QApplication::processEvents();
  QPushButton* edit = nullptr;
  // Controls carry their numeric id as object name, so the button is found by the id's decimal
  // text. The first visible match is taken.
  for (QPushButton* b : tabs->currentWidget()->findChildren<QPushButton*>(QString::number(kIdcMaskComboEdit)))
    if (b->isVisible() && !edit) edit = b;
  ASSERT_TRUE(edit);
  bool walked = false;
  guitest::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    walked = true;
    walk.Walk(dialog, "mask editor");
    guitest::SaveScreenshot(dialog, "german_mask_editor");
    for (QTabBar* pages : dialog->findChildren<QTabBar*>())
      for (int i = 1; i < pages->count(); ++i) {
        QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(i).center());
        QApplication::processEvents();
        walk.Walk(dialog, QString("mask editor page %1").arg(i));
        guitest::SaveScreenshot(dialog, "german_mask_editor_page" + std::to_string(i));
      }
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
  // No wait is needed: the click returns after the modal editor has closed, by which time the
  // handler has run.
  EXPECT_TRUE(walked);
  Expect(walk);
}

}  // namespace
