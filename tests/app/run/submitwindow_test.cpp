// Submit to FreeDB from the main window's Action menu, through the real Submission window and
// our freedb server: offered once a title was edited, and after OK the list holds the texts as
// submitted, so that Refresh CD has nothing left to ask about.
#include "tests/app/run/RunWindowFixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "albummanager/AlbumInfoForm.h"
#include "albummanager/FreedbEditorDlg.h"
#include "albummanager/SubmitAlbumDlg.h"
#include "app/CommandTable.h"
#include "app/View.h"
#include "app/tracklist/TrackListCtrl.h"
#include "app/tracklist/TrackListPanel.h"
#include "controls/ButtonST.h"
#include "core/TrackItem.h"
#include "freedb/FreedbServices.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"

using namespace runtest;

namespace {

class SubmitWindowTest : public RunWindowFixture {
protected:
  void TearDown() override {
    SetFreedbDialogs(previousDialogs);
    RunWindowFixture::TearDown();
  }
  // The Action menu opened with Alt+A; the command's item clicked when it is enabled. False
  // when it was not (the menu is then closed).
  bool FromActionMenu(unsigned id) {
    bool chosen = false;
    guitest::WhenReady([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      for (QAction* a : menu->actions()) {
        if (CCommandTable::CommandOf(a) != id || !a->isEnabled()) continue;
        chosen = true;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
        return;
      }
      menu->close();
    });
    QTest::keyClick(frame->menuBar(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(guitest::WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    return chosen;
  }
  CTrackListCtrl& List() { return *frame->GetView()->GetTrackListPanel()->GetList(); }

  testsupport::ScriptedMessageBox boxes;
  IFreedbDialogs* previousDialogs = GetFreedbDialogs();
};

TEST_F(SubmitWindowTest, AfterOkTheListHoldsTheSubmittedTextsAndRefreshCdAsksNothing) {
  ASSERT_NO_FATAL_FAILURE(workertest::InsertDisc(disc, {1500, 1800}, ModeCdToWav));
  CTrackwrightMainFrame& f = OpenFrame();
  f.RefreshAll();
  testsupport::FreedbTestServer server;
  ASSERT_TRUE(server.Start());
  env.SaveOptions(server, false);
  testsupport::FreedbEnvironment::PointWebSiteAt(server);
  InstallFreedbDialogs();
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& tags) {
    tags.artist = "List Artist";
    tags.album = "List Album";
    tags.year = "2001";
    tags.genre = CTrackwrightApp::FreedbCategoryToGenre("rock");
  });
  guitest::ShowActive(f);
  ASSERT_TRUE(guitest::WaitUntil([&] { return f.isActiveWindow(); }));

  EXPECT_FALSE(FromActionMenu(kCmdSubmitFreedb)) << "nothing edited, nothing to submit";

  // The user renames the first track in the list.
  List().EditSubItem(0, 0, true);
  ASSERT_TRUE(List().GetEditor());
  List().GetEditor()->selectAll();
  QTest::keyClicks(List().GetEditor(), "Overture");
  QTest::keyClick(List().GetEditor(), Qt::Key_Return);
  ASSERT_TRUE(GetTrackItemAt(0)->tags.titleEdited);

  // Submit: the window shows the list's disc; the album title is corrected there, submitted,
  // and the window closed with OK.
  bool submitted = false;
  guitest::WhenReady([] { return dynamic_cast<CSubmitAlbumDlg*>(QApplication::activeModalWidget()) != nullptr; }, [&] {
    auto* window = dynamic_cast<CSubmitAlbumDlg*>(QApplication::activeModalWidget());
    QLineEdit* title = window->GetForm()->GetTitleEdit();
    title->selectAll();
    QTest::keyClicks(title, "Corrected Album");
    QTest::mouseClick(window->GetSubmitButton(), Qt::LeftButton);
    guitest::WhenReady([window] { return window->GetOkButton()->isVisible(); }, [&submitted, window] {
      submitted = true;
      QTest::mouseClick(window->GetOkButton(), Qt::LeftButton);
    });
  });
  ASSERT_TRUE(FromActionMenu(kCmdSubmitFreedb));
  ASSERT_TRUE(guitest::WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000));
  ASSERT_TRUE(submitted);
  ASSERT_EQ(server.Recorded("http").size(), 1u);
  EXPECT_NE(server.Recorded("http")[0].find("TTITLE0=Overture"), std::string::npos);

  const CTrackItem* first = GetTrackItemAt(0);
  EXPECT_EQ(first->tags.title, "Overture");
  EXPECT_FALSE(first->tags.titleEdited);
  EXPECT_EQ(first->tags.album, "Corrected Album") << "the correction made in the window";
  EXPECT_EQ(theSettings.GetAlbumTags().album, "Corrected Album");
  EXPECT_FALSE(FromActionMenu(kCmdSubmitFreedb)) << "nothing left to submit";

  // Refresh CD (Ctrl+R) has no edited titles to ask about.
  const size_t asked = boxes.Boxes().size();
  QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(boxes.Boxes().size(), asked);
  EXPECT_EQ(theCdState.load(), CdStateAudio) << "the disc was read again";
  server.Stop();
}

}  // namespace
