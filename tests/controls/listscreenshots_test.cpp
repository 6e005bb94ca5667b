// Screenshots of the enhanced list (a few hundred rows, sorted, an editor open, a column being
// dragged) and of the folder tree.
#include <gtest/gtest.h>

#include <QSplitter>
#include <QVBoxLayout>

#include <filesystem>
#include <string>

#include "controls/EnhancedListCtrl.h"
#include "controls/FolderTreeCtrl.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace listtest;

namespace {

struct Screens : ::testing::Test, private WithApp {};

// Describes five columns in layout 0, makes that layout current, then adds 300 rows. All values
// are computed from the row number, so every run draws the same picture.
void FillTracks(CEnhancedListCtrl& list) {
  const char* captions[] = {"Track", "Title", "Artist", "Time", "Size"};
  const int widths[] = {60, 220, 160, 70, 90};
  ListColumnLayout& layout = list.GetLayout(0, 5);
  for (int i = 0; i < 5; ++i) {
    ListColumnInfo& c = layout.GetColumn(i);
    c.caption = captions[i];
    c.width = widths[i];
    c.visible = true;
    // Title alone is editable, which the editor opened on column 1 in the test depends on.
    c.editable = i == 1;
    // Track and Size are sorted by number; as text, "10" would come before "2". The other columns
    // keep 0.
    c.sortKind = (i == 0 || i == 4) ? ListColumnInfo::kSortNumeric : 0;
    if (i >= 3) c.format = LVCFMT_RIGHT;
  }
  list.SelectLayout(0);
  const char* artists[] = {"The Lanterns", "Mira Okafor", "Northbound", "Quiet Harbour"};
  // Drawing is held off while the rows go in and must be switched on again below, or the list
  // would not show them.
  list.SetRedraw(false);
  for (int i = 0; i < 300; ++i) {
    // The later calls use the row that InsertItem returns, not the loop counter.
    const int row = list.InsertItem(i, CStr(std::to_string(i + 1)));
    list.SetItemText(row, 1, CStr("Song number " + std::to_string(i + 1)));
    list.SetItemText(row, 2, artists[i % 4]);
    // The seconds run from 10 to 59, so they have two digits without padding. Row 7 gives 2 + 2
    // and 10 + 7, which is "4:17".
    list.SetItemText(row, 3, CStr(std::to_string(2 + i % 5) + ":" + std::to_string(10 + i % 50)));
    // Spreads the sizes over 3000 to 8999 out of order, so that sorting visibly changes the rows.
    // Row 1 gives 3000 + 7919 % 6000 = 4919. As 7919 and 6000 share no factor, no two of the 300
    // sizes are equal and the sorted order is definite.
    list.SetItemText(row, 4, CStr(std::to_string(3000 + (i * 7919) % 6000) + " KB"));
    list.SetCheck(row, i % 3 != 0);
  }
  list.SetRedraw(true);
}

TEST_F(Screens, ListWithSortMarkAndEditor) {
  QWidget window;
  window.setWindowTitle("Track List");
  window.resize(640, 420);
  auto* box = new QVBoxLayout(&window);
  box->setContentsMargins(8, 16, 8, 8);
  auto* list = new CEnhancedListCtrl(&window);
  list->SetCheckBoxes(true);
  box->addWidget(list);
  FillTracks(*list);
  ShowActive(window);
  // The first click on a column sorts it ascending and a second click on the same column turns the
  // order round, hence two clicks on Size.
  list->OnColumnClick(2);  // Artist ascending
  list->OnColumnClick(4);
  list->OnColumnClick(4);  // Size descending
  list->setCurrentIndex(list->model()->index(3, 0));
  ASSERT_NE(list->EditSubItem(3, 1, true), nullptr);
  EXPECT_TRUE(SaveScreenshot(window, "enhancedlist_sorted_editing"));
  list->setFocus();

  // A column on its way to a new place, with the drop arrows.
  CEnhancedListCtrlHeader* header = list->GetHeader();
  // Section positions are counted in the viewport, so the mouse events go there and not to the
  // header itself.
  QWidget* vp = header->viewport();
  const int y = header->height() / 2;
  // The button goes down 40 pixels into column 2, moves 30 pixels further, then goes back over
  // column 1. It stays down until the picture is taken, since the drop window belongs to a drag in
  // progress.
  Press(vp, QPoint(header->sectionViewportPosition(2) + 40, y));
  Move(vp, QPoint(header->sectionViewportPosition(2) + 70, y));
  Move(vp, QPoint(header->sectionViewportPosition(1) + 30, y));
  ASSERT_NE(header->DropWindow(), nullptr);
  EXPECT_TRUE(SaveScreenshot(window, "enhancedlist_column_drag"));
  Release(vp, QPoint(header->sectionViewportPosition(1) + 30, y));
}

TEST_F(Screens, FolderTree) {
  testsupport::TempDir dir;
  namespace fs = std::filesystem;
  for (const char* d : {"Music/Albums/Blue Coast", "Music/Albums/Northbound - Live", "Music/Albums/amber",
                        "Music/Singles", "Music/Rips/2024", "Documents", "Downloads", "Pictures"})
    fs::create_directories(dir.Path() / "home" / d);
  fs::create_directories(dir.Path() / "AUDIO_CD" / "Tracks");
  QWidget window;
  window.setWindowTitle("Folders");
  window.resize(300, 400);
  auto* box = new QVBoxLayout(&window);
  auto* tree = new CFolderTreeCtrl(&window);
  box->addWidget(tree);
  // The second and third roots also lie below "/", so the same folders can be reached in two ways.
  ASSERT_TRUE(tree->Initialize({{"/", "/", CFolderTreeCtrl::Root::FileSystem},
                                {dir.Folder() + "home/", dir.Str() + "/home", CFolderTreeCtrl::Root::Home},
                                {dir.Folder() + "AUDIO_CD/", "AUDIO_CD (" + dir.Str() + "/AUDIO_CD)",
                                 CFolderTreeCtrl::Root::Media}}));
  ShowActive(window);
  // Of the roots that hold this path the longest is walked, so the home root opens in the picture
  // and "/" stays closed.
  ASSERT_TRUE(tree->SelectPath(dir.Str() + "/home/Music/Albums"));
  tree->setFocus();
  EXPECT_TRUE(SaveScreenshot(window, "foldertree"));
}

}  // namespace
