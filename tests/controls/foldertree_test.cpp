// CFolderTreeCtrl over a temporary folder: lazy, sorted listing of subfolders, re-reading after a
// collapse, selecting a path, and the roots of the machine from a mount table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controls/FolderTreeCtrl.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace listtest;
namespace fs = std::filesystem;

namespace {

// Gives the texts of the direct children in display order. A folder that has not been read yet
// holds a placeholder row, which would be listed too, so expand the item first.
std::vector<std::string> Children(const QTreeWidgetItem* item) {
  std::vector<std::string> out;
  for (int i = 0; i < item->childCount(); ++i) out.push_back(item->child(i)->text(0).toStdString());
  return out;
}

class FolderTreeTest : public ::testing::Test, private WithApp {
protected:
  // The names mix upper and lower case so that a plain byte sort would give another order than the
  // expected one. "music" and "Music" are meant to be two folders, which needs a case-sensitive
  // file system.
  void SetUp() override {
    for (const char* d : {"b", "A", "C", "A/deep", "A/deep/er", "music", "Music"})
      fs::create_directories(dir.Path() / d);
    testsupport::WriteFile(dir.File("file.txt"), "not a folder");
    window.resize(300, 400);
    // The window is the Qt parent and deletes the tree; the member is a plain pointer that owns
    // nothing.
    tree = new CFolderTreeCtrl(&window);
    tree->setGeometry(0, 0, 300, 400);
    ASSERT_TRUE(tree->Initialize({{dir.Folder(), "Library", CFolderTreeCtrl::Root::Media}}));
    ShowActive(window);
  }
  QTreeWidgetItem* Root() { return tree->topLevelItem(0); }

  testsupport::TempDir dir;
  QWidget window;
  CFolderTreeCtrl* tree = nullptr;
};

TEST_F(FolderTreeTest, ExpandingListsTheSubfoldersSortedIgnoringCase) {
  ASSERT_EQ(tree->GetRootCount(), 1);
  EXPECT_EQ(Root()->text(0).toStdString(), "Library");
  EXPECT_EQ(Root()->childCount(), 1);  // only the placeholder until it is read
  Root()->setExpanded(true);
  // Ignoring case puts "b" between "A" and "C", and the two names equal but for case come with the
  // capital first. file.txt is missing because files are not listed.
  EXPECT_EQ(Children(Root()), (std::vector<std::string>{"A", "b", "C", "Music", "music"}));
  for (int i = 0; i < Root()->childCount(); ++i) {
    const QTreeWidgetItem* child = Root()->child(i);
    // Item paths end in a slash. dir.Folder() already carries one, unlike dir.Str(), so the
    // child's name can be appended directly.
    EXPECT_EQ(tree->GetItemPath(child), dir.Folder() + child->text(0).toStdString() + "/");
    EXPECT_EQ(tree->GetItemName(child), child->text(0).toStdString());
  }
  // For a root the name is its path, not the label "Library" that the row shows.
  EXPECT_EQ(tree->GetItemName(Root()), dir.Folder());
  QTreeWidgetItem* b = Root()->child(1);
  // Under this policy Qt draws the expand button only while the item has children. The placeholder
  // is therefore what makes an unread folder expandable, and removing it takes the button away.
  EXPECT_EQ(b->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
  EXPECT_EQ(b->childCount(), 1);
  b->setExpanded(true);
  EXPECT_EQ(b->childCount(), 0);  // no subfolders: the expand button goes
}

TEST_F(FolderTreeTest, CollapsingForgetsTheListingSoNewFoldersShowUp) {
  Root()->setExpanded(true);
  fs::create_directories(dir.Path() / "B2");
  // B2 was created while the root was open, and the listing still has its five old rows: an open
  // folder does not follow changes on disk.
  EXPECT_EQ(Children(Root()).size(), 5u);
  Root()->setExpanded(false);
  // Collapsing swaps the rows for one placeholder, so the next expansion has to read the disk
  // again.
  EXPECT_EQ(Root()->childCount(), 1);
  Root()->setExpanded(true);
  EXPECT_EQ(Children(Root()), (std::vector<std::string>{"A", "b", "B2", "C", "Music", "music"}));
}

TEST_F(FolderTreeTest, SelectPathOpensTheWayAndRefusesWhatIsNoFolder) {
  // The path is given without a closing slash and is reported back with one, so both spellings
  // must be accepted.
  ASSERT_TRUE(tree->SelectPath(dir.Str() + "/A/deep"));
  EXPECT_EQ(tree->GetSelectedPath(), dir.Folder() + "A/deep/");
  EXPECT_TRUE(Root()->isExpanded());
  // The selected folder has been read as well: its child is the real "er" and not a placeholder.
  EXPECT_EQ(Children(tree->currentItem()), std::vector<std::string>{"er"});

  // Selecting again reads the folders on the way afresh.
  fs::create_directories(dir.Path() / "A/new");
  ASSERT_TRUE(tree->SelectPath(dir.Folder() + "A/"));
  EXPECT_EQ(Children(tree->currentItem()), (std::vector<std::string>{"deep", "new"}));

  // The exact case wins over a folder that differs only in case.
  ASSERT_TRUE(tree->SelectPath(dir.Str() + "/music"));
  EXPECT_EQ(tree->GetSelectedPath(), dir.Folder() + "music/");
  ASSERT_TRUE(tree->SelectPath(dir.Str() + "/Music"));
  EXPECT_EQ(tree->GetSelectedPath(), dir.Folder() + "Music/");

  const std::string before = tree->GetSelectedPath();
  // In order: a folder that does not exist, a file, a relative path, an empty path, and "/", which
  // lies outside the single root set up here. Each must fail and leave the earlier selection in
  // place.
  for (const std::string& bad : {dir.Str() + "/missing", dir.File("file.txt"), std::string("A"),
                                 std::string(), std::string("/")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(tree->SelectPath(bad));
    EXPECT_EQ(tree->GetSelectedPath(), before);
  }
}

TEST_F(FolderTreeTest, InitializingAgainAddsNoRootTwice) {
  // The two roots overlap: "/" also contains the temporary folder, so a path below it matches
  // both.
  const std::vector<CFolderTreeCtrl::Root> roots = {
      {"/", "/", CFolderTreeCtrl::Root::FileSystem},
      {dir.Folder(), "Library", CFolderTreeCtrl::Root::Home}};
  ASSERT_TRUE(tree->Initialize(roots));
  ASSERT_TRUE(tree->Initialize(roots));
  EXPECT_EQ(tree->GetRootCount(), 2);
  // The longest root that holds the path is the one walked.
  ASSERT_TRUE(tree->SelectPath(dir.Str() + "/C"));
  // "/" is a prefix of the path too, but the item's parent is the second root, and the first one
  // stays closed.
  EXPECT_EQ(tree->currentItem()->parent(), tree->topLevelItem(1));
  EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
}

TEST_F(FolderTreeTest, TheMachineRootsAreTheFileSystemTheHomeAndMountedMedia) {
  // In a mount table a space is written as the octal escape \040, which must come back as "MY
  // DISK". The proc line must yield no media root, and the repeated /mnt/backup line must yield
  // one entry, not two.
  testsupport::WriteFile(dir.File("mounts"),
                         "/dev/sda1 / ext4 rw 0 0\n"
                         "proc /proc proc rw 0 0\n"
                         "/dev/sdb1 /media/user/MY\\040DISK vfat rw 0 0\n"
                         "/dev/sr0 /run/media/user/AUDIO_CD iso9660 ro 0 0\n"
                         "/dev/sdc1 /mnt/backup ext4 rw 0 0\n"
                         "/dev/sdc1 /mnt/backup ext4 rw 0 0\n");
  const auto roots = CFolderTreeCtrl::MachineRoots(dir.File("mounts"));
  // A lower bound: "/" and the three media entries make 4, and a home root may come on top.
  ASSERT_GE(roots.size(), 4u);
  EXPECT_EQ(roots[0].path, "/");
  std::vector<std::string> media;
  for (const auto& r : roots)
    if (r.kind == CFolderTreeCtrl::Root::Media) media.push_back(r.path + "|" + r.label);
  EXPECT_EQ(media, (std::vector<std::string>{
                       "/media/user/MY DISK/|MY DISK (/media/user/MY DISK)",
                       "/run/media/user/AUDIO_CD/|AUDIO_CD (/run/media/user/AUDIO_CD)",
                       "/mnt/backup/|backup (/mnt/backup)"}));
  // Without arguments the roots come from the machine running the test, so just the first one,
  // "/", can be checked exactly.
  ASSERT_TRUE(tree->Initialize());
  EXPECT_GE(tree->GetRootCount(), 1);
  EXPECT_EQ(tree->GetItemPath(tree->topLevelItem(0)), "/");
}

}  // namespace
