// The folder browser: the tree below its root, the initial folder, the validation hook holding
// OK back with its status text, and what Browse answers.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "controls/ButtonST.h"
#include "controls/FolderBrowser.h"
#include "tests/controls/ControlsTest.h"
#include "tests/support/TestSupport.h"

using namespace controlstest;

namespace {

// Refuses folders named "locked".
class CheckingBrowser : public CFolderBrowser {
public:
  // Records each path it is asked about, then refuses any that ends in "/locked". The slash is
  // part of the suffix, so "/x/locked" is refused while "/x/unlocked" passes. The refusal text
  // goes out through status, which the test reads back from the dialog's status label.
  bool ValidateSelection(const CStr& path, CStr& status) override {
    checked.push_back(path.GetText());
    if (std::string(path.GetText()).ends_with("/locked")) {
      status = "This folder cannot be used.";
      return false;
    }
    // Acceptance writes an empty text instead of leaving status alone, because the test expects a
    // blank label once Album is chosen.
    status = "";
    return true;
  }
  std::vector<std::string> checked;
};

// The cast gives null both when no modal widget is open and when the open one is of another type,
// so callers check the result before using it.
CFolderBrowserDlg* OpenDialog() {
  return dynamic_cast<CFolderBrowserDlg*>(QApplication::activeModalWidget());
}

class FolderBrowserTest : public ::testing::Test, protected WithApp {
protected:
  // Music gets exactly two subfolders, which the child count of 2 relies on; Other lies beside it
  // and must not show up below the Music root.
  void SetUp() override {
    for (const char* sub : {"Music/Album", "Music/locked", "Other"})
      std::filesystem::create_directories(dir.Path() / sub);
  }
  testsupport::TempDir dir;
};

TEST_F(FolderBrowserTest, TheValidatorHoldsOkBackAndShowsItsStatus) {
  CheckingBrowser browser;
  browser.m_strRootFolder = (dir.Str() + "/Music").c_str();
  browser.m_strInitialFolder = (dir.Str() + "/Music/locked").c_str();
  browser.m_strCaption = "Choose the output folder";
  browser.m_strInstruction = "Select a folder for the converted files:";
  browser.m_bStatusText = true;
  bool checkedLocked = false, checkedAlbum = false;
  // The script is queued before Browse is called because its condition, a visible modal dialog,
  // can come true only while Browse is running. It may capture the locals by reference since they
  // outlive that call.
  WhenReady([] { return OpenDialog() && OpenDialog()->isVisible(); }, [&] {
    CFolderBrowserDlg* dlg = OpenDialog();
    if (!dlg) return;
    EXPECT_EQ(dlg->windowTitle(), "Choose the output folder");
    // The root is the tree's only top item.
    EXPECT_EQ(dlg->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg->Tree()->topLevelItem(0)->text(0), "Music");
    EXPECT_EQ(dlg->Tree()->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(dlg->SelectedFolder().toStdString(), dir.Str() + "/Music/locked");
    // Both outcomes are kept in flags and asserted after Browse returns. If the script never runs
    // or returns early, they stay false and the test fails instead of passing unnoticed.
    checkedLocked = !dlg->OkButton()->isEnabled() &&
                    dlg->StatusLabel()->text() == "This folder cannot be used.";
    SaveScreenshot(dlg, "folder_browser_refused");
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);  // held back
    EXPECT_TRUE(dlg->isVisible());
    QTreeWidgetItem* album = dlg->Tree()->topLevelItem(0)->child(0);
    ASSERT_EQ(album->text(0), "Album");
    // visualItemRect answers in viewport coordinates, so the click has to be sent to the viewport
    // and not to the tree widget.
    const QRect r = dlg->Tree()->visualItemRect(album);
    QTest::mouseClick(dlg->Tree()->viewport(), Qt::LeftButton, {}, r.center());
    checkedAlbum = dlg->OkButton()->isEnabled() && dlg->StatusLabel()->text().isEmpty();
    SaveScreenshot(dlg, "folder_browser");
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(browser.Browse(nullptr));
  EXPECT_TRUE(checkedLocked);
  EXPECT_TRUE(checkedAlbum);
  EXPECT_EQ(std::string(browser.m_strSelectedPath.GetText()), dir.Str() + "/Music/Album");
  EXPECT_EQ(std::string(browser.m_strRootFolder.GetText()), dir.Str() + "/Music");
  EXPECT_FALSE(browser.checked.empty());
}

TEST_F(FolderBrowserTest, CancelAndAMissingRootChooseNothing) {
  CFolderBrowser browser;
  browser.m_strInitialFolder = dir.Str().c_str();
  WhenReady([] { return OpenDialog() && OpenDialog()->isVisible(); }, [&] {
    CFolderBrowserDlg* dlg = OpenDialog();
    if (!dlg) return;
    EXPECT_EQ(dlg->windowTitle(), "Browse for Folder");
    EXPECT_EQ(dlg->Tree()->topLevelItem(0)->text(0), "/");  // the whole file system
    EXPECT_EQ(dlg->SelectedFolder().toStdString(), dir.Str());
    EXPECT_TRUE(dlg->OkButton()->isEnabled());
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  EXPECT_FALSE(browser.Browse(nullptr));
  EXPECT_TRUE(browser.m_strSelectedPath.IsEmpty());

  // No script is queued for this second call, so Browse has to return without a modal dialog;
  // nothing here would close one.
  browser.m_strRootFolder = (dir.Str() + "/missing").c_str();
  EXPECT_FALSE(browser.Browse(nullptr));  // no dialog
}

}  // namespace
