/*
 * Checks folder paths level by level, creates missing folders after a question, and drives the
 * modal folder chooser that uses both. Message boxes are answered from a script, so the answers
 * must be queued, in order, before the call that asks. The level tests call the functions
 * directly, while the dialog tests register a watcher first and then enter Browse, which returns
 * only when the dialog has closed. Temporary folders keep the created directories apart from the
 * user's own.
 */
#include "app/dialogs/FolderChooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "controls/ButtonST.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderChooserLevels, PathsAreCheckedLevelByLevel) {
  // A result of 0 means that every level is acceptable and 1 that the path is refused. One bad
  // level is enough: "/music//album" fails on the empty name between its slashes.
  const struct {
    const char* path;
    int expected;
  } cases[] = {
      {"/", 0},
      {"/music", 0},
      {"/music/", 0},  // the slash ends the last level
      {"/music/Album One/CD 1", 0},
      {"", 1},
      {"music/relative", 1},  // only absolute paths
      {"//music", 1},          // an empty level
      {"/music//album", 1},
      {"/music/album.", 1},    // a trailing dot
      {"/music/ album", 1},    // a leading blank
      {"/music/.hidden", 1},
      {"/music/a:b", 1},
      {"/music/a?b", 1},
      {"/music/a|b", 1},
      {"/music/a\"b", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CreateFolderLevels(c.path, true), c.expected) << c.path;
  // The longest accepted name has 257 characters, so 258 is the first length refused.
  EXPECT_FALSE(IsValidFolderName(std::string(258, 'a')));
  EXPECT_TRUE(IsValidFolderName(std::string(257, 'a')));
}

TEST(FolderChooserLevels, MissingLevelsAreCreatedAfterOneQuestion) {
  testsupport::TempDir dir;
  testsupport::ScriptedMessageBox boxes;
  const std::string path = dir.Path().string() + "/new/deeper";
  boxes.Answer(MsgBox::No);
  EXPECT_FALSE(ValidateAndCreateFolder(path));
  EXPECT_FALSE(fs::exists(path));
  // The path lacks two levels, "new" and "deeper". A single Yes has to be enough to create both.
  boxes.Answer(MsgBox::Yes);
  EXPECT_TRUE(ValidateAndCreateFolder(path));
  EXPECT_TRUE(fs::is_directory(path));
  // Two calls gave two boxes, although each call met two missing levels: the question is asked
  // once per path and not once per level.
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_NE(boxes.Boxes()[0].text.find("does not exist"), std::string::npos);
  // An existing folder asks nothing; an invalid one warns.
  EXPECT_TRUE(ValidateAndCreateFolder(path));
  EXPECT_FALSE(ValidateAndCreateFolder(dir.Path().string() + "/bad."));
  // The existing folder added no box and the invalid name added one, so the warning is the third
  // box, at index 2.
  ASSERT_EQ(boxes.Boxes().size(), 3u);
  EXPECT_NE(boxes.Boxes()[2].text.find("is invalid"), std::string::npos);
  // A level that cannot be made (a file is in the way) is reported.
  std::FILE* f = std::fopen((dir.Path() / "file").c_str(), "wb");
  // The file only has to exist. No directory can be made below a regular file, so "file/sub"
  // passes the name check and fails on creation.
  std::fclose(f);
  // Yes is needed to get past the question; with No the creation would never be tried.
  boxes.Answer(MsgBox::Yes);
  EXPECT_FALSE(ValidateAndCreateFolder(dir.Path().string() + "/file/sub"));
  EXPECT_NE(boxes.Boxes().back().text.find("can not be created"), std::string::npos);
}

class FolderChooserTest : public ::testing::Test, public guitest::WithApp {};

TEST_F(FolderChooserTest, ATypedPathIsCreatedAndAccepted) {
  testsupport::TempDir dir;
  testsupport::ScriptedMessageBox boxes;
  const std::string wanted = dir.Path().string() + "/out/Album";
  // The answers are used in order: No for the first OK click, which leaves the dialog open, and
  // Yes for the second, which creates the folder.
  boxes.Answer(MsgBox::No);
  boxes.Answer(MsgBox::Yes);
  int okClicks = 0;
  std::function<void()> step;
  // The step is held in a std::function so that it can register itself again for the second try.
  // It captures locals by reference, which works because Browse returns before they go out of
  // scope.
  step = [&] {
    guitest::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      auto* edit = dialog->findChild<QLineEdit*>("FolderChooserPath");
      ASSERT_TRUE(edit);
      // The path is typed on the first pass only. The second pass clicks OK at once, so it also
      // shows that the typed text survived the refused question.
      if (okClicks == 0) {
        EXPECT_EQ(edit->text().toStdString(), dir.Path().string());
        guitest::ExpectWhole(dialog, "folderchooser");
        guitest::SaveScreenshot(dialog, "folderchooser");
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(wanted));
      }
      CButtonST* ok = nullptr;
      // The OK button is recognised by being the default button, not by its name or caption.
      for (CButtonST* b : dialog->findChildren<CButtonST*>())
        if (b->isDefault()) ok = b;
      ASSERT_TRUE(ok && ok->isEnabled());
      ++okClicks;
      QTest::mouseClick(ok, Qt::LeftButton);
      // No keeps the dialog open for another try.
      if (okClicks == 1) step();
    });
  };
  // The first step is registered before Browse, which does not return until the dialog is closed.
  step();
  CFolderChooser chooser("Trackwright 1.0", "Please select an output directory for WAV files:",
                         dir.Path().c_str());
  EXPECT_EQ(chooser.Browse(), 1);
  EXPECT_EQ(okClicks, 2);
  EXPECT_EQ(chooser.GetPath(), wanted);
  EXPECT_TRUE(fs::is_directory(wanted));
}

TEST_F(FolderChooserTest, CancelGivesMinusOne) {
  testsupport::TempDir dir;
  guitest::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, [] {
    QApplication::activeModalWidget()->close();
  });
  // Title and prompt may both be null. Closing the window counts as Cancel, so Browse gives -1
  // where an accepted path gives 1.
  CFolderChooser chooser(nullptr, nullptr, dir.Path().c_str());
  EXPECT_EQ(chooser.Browse(), -1);
}

}  // namespace
