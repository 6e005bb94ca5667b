// Every dialog of the main window, opened from its command and closed each way it can be
// closed (OK, Cancel or Escape, the close box); after each, the main window takes clicks again:
// a click on a tab switches the tab.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include "albummanager/FreedbEditorDlg.h"
#include "app/View.h"
#include "app/dialogs/DlgSystemInfo.h"
#include "app/dialogs/RipSegmentDlg.h"
#include "app/dialogs/TrackInfoDlg.h"
#include "app/settings/SettingsDlg.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "tests/app/UserPaths.h"

namespace {

enum class Way { Ok, Escape, CloseBox };

const char* NameOf(Way way) {
  switch (way) {
    case Way::Ok: return "OK";
    case Way::Escape: return "Escape";
    default: return "close box";
  }
}

// The dialog's OK button: the one with the OK id, else the one that says OK.
QAbstractButton* OkButton(QWidget* dialog) {
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (b->objectName() == "1" && b->isVisible()) return b;
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->text().remove('&').compare("OK", Qt::CaseInsensitive) == 0) return b;
  for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) return ok;
  return nullptr;
}

// Closes the window as the user would, the given way; false when it has no such way.
bool CloseAs(QWidget* window, Way way) {
  switch (way) {
    case Way::Ok: {
      QAbstractButton* ok = OkButton(window);
      if (!ok) return false;
      QTest::mouseClick(ok, Qt::LeftButton);
      return true;
    }
    case Way::Escape: QTest::keyClick(window, Qt::Key_Escape); return true;
    default: return window->close(), true;
  }
}

class DialogClosingTest : public ::testing::Test, public userpaths::MainWindowFixture {
protected:
  // A click on the next tab of the main window, as the window system delivers it to the window
  // (where a modal window blocks it); true when the tab switched.
  bool ClickNextTab() {
    QTabBar* tabs = frame->GetView()->GetTabCtrl()->tabBar();
    const int next = (tabs->currentIndex() + 1) % tabs->count();
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {},
                      tabs->mapTo(frame.get(), tabs->tabRect(next).center()));
    return guitest::WaitUntil([tabs, next] { return tabs->currentIndex() == next; }, 5000);
  }
  static bool NoWindowBut(QWidget* main) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != main && w->isVisible()) return false;
    return true;
  }
};

struct DialogCase {
  const char* name;
  int mode;
  unsigned command;
  std::function<bool(QWidget*)> is;
  std::vector<Way> ways;
};

TEST_F(DialogClosingTest, EveryDialogClosesEachWayAndTheWindowTakesClicksAgain) {
  const std::vector<Way> all{Way::Ok, Way::Escape, Way::CloseBox};
  const DialogCase cases[] = {
      {"Settings", ModeCdToMp3, kCmdSettings,
       [](QWidget* w) { return dynamic_cast<CSettingsDlg*>(w) != nullptr; }, all},
      {"About", ModeCdToMp3, kCmdAbout, [](QWidget* w) { return dynamic_cast<CAboutDlg*>(w) != nullptr; }, all},
      {"output folder", ModeCdToMp3, kCmdOutputDirectory,
       [](QWidget* w) { return dynamic_cast<QDialog*>(w) != nullptr; }, all},
      {"FreeDB Editor", ModeCdToMp3, kCmdFreedbInfo,
       [](QWidget* w) { return dynamic_cast<CFreedbEditorDlg*>(w) != nullptr; }, {Way::Escape, Way::CloseBox}},
      {"segment", ModeCdToWav, kCmdExtractSegment,
       [](QWidget* w) { return dynamic_cast<CRipSegmentDlg*>(w) != nullptr; }, all},
      {"input folder", ModeWavToMp3, kCmdOpenDirectory,
       [](QWidget* w) { return dynamic_cast<QDialog*>(w) != nullptr; }, all},
      {"add files", ModeWavToMp3, kCmdOpenFile, [](QWidget* w) { return dynamic_cast<QFileDialog*>(w) != nullptr; },
       {Way::Escape, Way::CloseBox}},
  };
  int openedMode = -1;
  for (const DialogCase& c : cases) {
    if (c.mode != openedMode) {
      Open(c.mode);
      openedMode = c.mode;
    }
    const std::vector<int> path = PathOf(c.command);
    ASSERT_FALSE(path.empty()) << c.name;
    for (Way way : c.ways) {
      const std::string what = std::string(c.name) + " closed with " + NameOf(way);
      bool seen = false, closed = false;
      guitest::WhenReady([&] { return QApplication::activeModalWidget() && c.is(QApplication::activeModalWidget()); },
                         [&] {
                           QWidget* dialog = QApplication::activeModalWidget();
                           seen = dialog && c.is(dialog);
                           if (seen) closed = CloseAs(dialog, way);
                         });
      ASSERT_TRUE(ChooseFromMenu(path)) << what << ": the command is enabled";
      ASSERT_TRUE(userpaths::WaitForPostedWork()) << what;
      EXPECT_TRUE(seen) << what << ": the dialog opened";
      EXPECT_TRUE(closed) << what;
      EXPECT_TRUE(guitest::WaitUntil([&] { return NoWindowBut(frame.get()); })) << what;
      EXPECT_TRUE(ClickNextTab()) << what << ": the main window takes clicks";
      // A segment chosen with OK is ripped; the run is not what this test is about.
      if (theApp.IsBusy()) {
        frame->Commands().Execute(kCmdStop);
        ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.IsBusy(); }, 180000));
      }
    }
  }
}

// System Information runs from the About box, which hides meanwhile and comes back; after both
// are closed, the main window takes clicks.
TEST_F(DialogClosingTest, SysInfoFromAboutClosesEachWayAndTheWindowTakesClicksAgain) {
  Open(ModeCdToMp3);
  const std::vector<int> about = PathOf(kCmdAbout);
  ASSERT_FALSE(about.empty());
  for (Way way : {Way::Ok, Way::Escape, Way::CloseBox}) {
    const std::string what = std::string("System Information closed with ") + NameOf(way);
    bool aboutHidden = false, aboutBack = false, sysInfoClosed = false;
    auto isAbout = [] { return dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget()); };
    guitest::WhenReady(isAbout, [&] {
      CAboutDlg* box = isAbout();
      if (!box) return;
      guitest::WhenReady([] { return dynamic_cast<CDlgSystemInfo*>(QApplication::activeModalWidget()); },
                         [&, box] {
                           QWidget* info = QApplication::activeModalWidget();
                           if (!dynamic_cast<CDlgSystemInfo*>(info)) return;
                           aboutHidden = !box->isVisible();
                           sysInfoClosed = CloseAs(info, way);
                           // Back in the About box, which its OK closes.
                           guitest::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, [&] {
                             CAboutDlg* again = isAbout();
                             aboutBack = again && again->isVisible();
                             if (again) CloseAs(again, Way::Ok);
                           });
                         });
      QTest::mouseClick(box->findChild<QPushButton*>(QString::number(kIdcAboutSysInfo)), Qt::LeftButton);
    });
    ASSERT_TRUE(ChooseFromMenu(about)) << what;
    ASSERT_TRUE(userpaths::WaitForPostedWork()) << what;
    EXPECT_TRUE(sysInfoClosed) << what;
    EXPECT_TRUE(aboutHidden) << what << ": the About box hides while System Information runs";
    EXPECT_TRUE(aboutBack) << what << ": the About box comes back";
    EXPECT_TRUE(guitest::WaitUntil([&] { return NoWindowBut(frame.get()); })) << what;
    EXPECT_TRUE(ClickNextTab()) << what << ": the main window takes clicks";
  }
}

// The Track Information window is no dialog: it stays beside the main window, which takes
// clicks meanwhile, and its close box closes it.
TEST_F(DialogClosingTest, TheTrackInformationWindowClosesWithItsCloseBox) {
  CTrackwrightMainFrame& f = Open(ModeCdToWav);
  ASSERT_TRUE(guitest::WaitUntil([] { return GetTrackItemCount() == 3; }));
  ASSERT_TRUE(ChooseFromMenu(PathOf(kCmdTrackInfo)));
  ASSERT_TRUE(guitest::WaitUntil([&] { return f.GetTrackInfoWindow() && f.GetTrackInfoWindow()->isVisible(); }));
  EXPECT_TRUE(ClickNextTab()) << "beside the open window";
  f.GetTrackInfoWindow()->close();
  ASSERT_TRUE(guitest::WaitUntil([&] { return !f.GetTrackInfoWindow(); }));
  EXPECT_TRUE(ClickNextTab()) << "after it closed";
}

}  // namespace
