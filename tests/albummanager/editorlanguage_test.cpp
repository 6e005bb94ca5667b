// The FreeDB Editor and its settings under the shipped German language file, walked widget by
// widget with every tab shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>

#include "albummanager/AlbumsTabCtrl.h"
#include "albummanager/ButtonBar.h"
#include "albummanager/FreedbEditorDlg.h"
#include "albummanager/FreedbSettingsDlg.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "freedb/LocalDatabase.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "tests/albummanager/AlbumTestSupport.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LanguageWalk.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::FreedbServerTest;

// One test walks the whole editor. The fixture prepares what the walk needs to see: a running
// server, German texts, an album in the local database and the optional parts of the window
// switched on.
class EditorLanguageTest : public FreedbServerTest, public guitest::WithApp {
protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/trackwright", true);
    // The language is shared by the whole process. It is set before any window is built, so that
    // the windows take their texts from it, and TearDown sets it back for the tests that follow.
    ASSERT_TRUE(CLngText::SetLanguage("Deutsch"));
    CLocalDatabase db;
    db.LoadSettings();
    ASSERT_TRUE(db.Open(true));
    CAlbumInfo album = albumtest::MakeAlbum("jazz", "Db Artist", "Db Title", "1a0b0c01",
                                            {15000, 16000}, kOriginLocalDatabase);
    // The stored album gives the local database tab something to show. Its artist and title are no
    // German words, which is why Data lists both.
    ASSERT_TRUE(db.WriteAlbum(album));
    db.Close();
    // These switches are written before the editor is constructed, so that the search bar and both
    // optional tabs are there to be walked.
    Profile::WriteInt("FreeDB", "ShowSearchBar", 1);
    Profile::WriteInt("FreeDB", "ShowCDPlayerTab", 1);
    Profile::WriteInt("FreeDB", "ShowLocalDBTab", 1);
  }
  void TearDown() override { CLngText::SetLanguage(""); }

  // Texts that read the same under the German file: the stored album, names, the freedb categories
  // and a few short terms. A new untranslated name in the window would have to be added here.
  QStringList Data() const {
    return {"Db Artist", "Db Title", "Trackwright", "Quillware", "FreeDB", "freedb",
            "CDPlayer.ini", "jazz", "blues", "classical", "country", "data", "folk", "misc",
            "newage", "reggae", "rock", "soundtrack", "Proxy", "ID", "CD"};
  }
};

TEST_F(EditorLanguageTest, TheEditorItsTabsMenusAndSettingsSpeakGerman) {
  testsupport::LanguageWalk walk(Data());
  walk.SkipItemsOf(QString::number(kIdcAlbumInfoCategory));  // the freedb categories
  CAlbumInfo given = testsupport::MakeAlbum("", "", testsupport::kFrames, testsupport::kLength);
  CFreedbEditorDlg editor;
  editor.SetAlbum(&given);
  // Set at the end of the callback. Without it a callback that never ran or left early would find
  // no faults and look like a pass.
  bool walked = false;
  guitest::WhenReady([&] { return editor.isVisible(); }, [&] {
    QTabBar* tabs = editor.GetTabCtrl()->GetTabBar();
    // Each tab is really clicked and the events are processed before the walk, so that the page's
    // widgets are shown and filled when their texts are read.
    for (int i = 0; i < tabs->count(); ++i) {
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
      QApplication::processEvents();
      walk.Walk(&editor, QString("editor tab %1").arg(i));
      guitest::SaveScreenshot(&editor, "german_freedb_editor_tab" + std::to_string(i));
    }
    // The title in the menu bar is not part of the menu below it, so it is checked by itself
    // before the entries are walked.
    for (QAction* top : editor.GetMenuBar()->actions()) {
      walk.Check("editor menu", top->text());
      if (top->menu()) walk.WalkMenu(top->menu(), "editor menu " + top->text());
    }
    // Queued before the click below, because the settings window is modal and the click may not
    // return until it is closed. Escape at the end closes it and lets the editor go on.
    guitest::WhenReady([] { return dynamic_cast<CFreedbSettingsDlg*>(QApplication::activeModalWidget()); },
                       [&] {
                         QWidget* settings = QApplication::activeModalWidget();
                         if (!settings) return;
                         walk.Walk(settings, "freedb settings");
                         guitest::SaveScreenshot(settings, "german_freedb_settings");
                         QTest::keyClick(settings, Qt::Key_Escape);
                       });
    const QPoint at = editor.GetButtonBar()->ButtonRect(5).center();  // Settings
    // The button bar is a single widget that takes clicks by position, so the pointer is first
    // moved over the button's rectangle and then pressed there.
    QTest::mouseMove(editor.GetButtonBar(), at);
    QTest::mouseClick(editor.GetButtonBar(), Qt::LeftButton, {}, at);
    walked = true;
    // Ends the modal loop that RunModal is waiting in.
    editor.OnCommand(IDCANCEL);
  });
  editor.RunModal(0);
  EXPECT_TRUE(walked);
  // Each fault becomes a failure of its own, so one run names all the untranslated texts it found.
  for (const QString& fault : walk.Faults()) ADD_FAILURE() << fault.toStdString();
}

}  // namespace
