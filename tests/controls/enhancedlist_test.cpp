// CEnhancedListCtrl and its header driven with the mouse and keyboard: sorting by header clicks,
// the stored column layouts, hiding columns, dragging columns and dividers, the in-place editor
// and dragging rows.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>

#include <optional>
#include <vector>

#include "controls/EnhancedListCtrl.h"
#include "platform/Profile.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace listtest;

namespace {

// One column as a test describes it. The members left out of a braced list take their defaults:
// sort kind 0 and not editable.
struct ColumnDef {
  const char* caption;
  int width;
  int sortKind = 0;
  bool editable = false;
};

// Fills the definition of one layout; nothing reaches the header until the test calls SelectLayout
// or ApplyColumn. The keys are the column index plus 100, so the second column is 101 and a key
// cannot be mistaken for an index.
void DefineColumns(CEnhancedListCtrl& list, const std::vector<ColumnDef>& defs, int layout = 0) {
  ListColumnLayout& l = list.GetLayout(layout, static_cast<int>(defs.size()));
  for (size_t i = 0; i < defs.size(); ++i) {
    ListColumnInfo& c = l.GetColumn(static_cast<int>(i));
    c.key = static_cast<int>(i) + 100;
    c.caption = defs[i].caption;
    // Both widths and both visibility flags are set, so the current state of a freshly defined
    // layout equals its default state.
    c.width = c.defaultWidth = defs[i].width;
    c.visible = c.defaultVisible = true;
    c.sortKind = defs[i].sortKind;
    c.editable = defs[i].editable;
  }
}

// Appends rows behind those already there. The first cell goes in with InsertItem and the others
// with SetItemText, so a row needs at least one cell but may have fewer cells than the list has
// columns.
void AddRows(CEnhancedListCtrl& list, const std::vector<std::vector<const char*>>& rows) {
  for (const auto& cells : rows) {
    const int row = list.InsertItem(list.GetItemCount(), cells[0]);
    for (size_t c = 1; c < cells.size(); ++c) list.SetItemText(row, static_cast<int>(c), cells[c]);
  }
}

// Reads the rows from top to bottom and returns the original index of each, so the result shows
// how sorting, dropping or deleting has rearranged them. After an ascending sort of "c", "a", "b"
// it is 1, 2, 0.
std::vector<int> Originals(const CEnhancedListCtrl& list) {
  std::vector<int> out;
  for (int r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetRowOriginalIndex(r));
  return out;
}

std::vector<std::string> Column(const CEnhancedListCtrl& list, int column) {
  std::vector<std::string> out;
  for (int r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetItemText(r, column).ToStdString());
  return out;
}

// The list is a child of the window, which deletes it, so the raw pointers need no delete. Since
// profile is declared before window, the window and its list are destroyed while the profile still
// exists.
class ListTest : public ::testing::Test, private WithApp {
protected:
  void SetUp() override {
    App();
    window.resize(640, 440);
    list = new CEnhancedListCtrl(&window);
    // Room above the header for the upper drop arrow.
    list->setGeometry(10, 30, 620, 400);
    header = list->GetHeader();
  }
  // Kept apart from SetUp so that a test can define columns and add rows before the window
  // appears. Tests that only read the model or the layouts need not call it.
  void Show() { ShowActive(window); }
  // The middle of a section in the coordinates of the header's viewport, shifted by dx. The
  // position is read at the time of the call, so it follows earlier moves and resizes.
  QPoint SectionPoint(int logical, int dx = 0) const {
    return QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2 + dx,
                  header->height() / 2);
  }
  // The last pixel that belongs to the section, where its right divider is grabbed. For a first
  // column 100 wide this is x = 99.
  QPoint Divider(int logical) const {
    return QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) - 1,
                  header->height() / 2);
  }
  // Goes through visualRect, so the point is in viewport coordinates and is only of use while the
  // row is scrolled into view.
  QPoint CellPoint(int row, int column) const {
    return list->visualRect(list->model()->index(row, column)).center();
  }
  // Walks the places from left to right and translates each into its logical index, because
  // captions belong to logical columns and stay with them when sections move.
  std::vector<std::string> VisualCaptions() const {
    std::vector<std::string> out;
    for (int v = 0; v < header->count(); ++v)
      out.push_back(header->ItemOf(header->logicalIndex(v)).text.toStdString());
    return out;
  }
  void ClickHeader(int logical) { Click(header->viewport(), SectionPoint(logical)); }

  testsupport::ScopedProfile profile;
  QWidget window;
  CEnhancedListCtrl* list = nullptr;
  CEnhancedListCtrlHeader* header = nullptr;
};

// --- Sorting ------------------------------------------------------------------------------------

TEST_F(ListTest, HeaderClicksSortByTextAndNumberAndTheCheckMarkMovesWithItsRow) {
  DefineColumns(*list, {{"Title", 150}, {"Number", 80, ListColumnInfo::kSortNumeric}});
  ASSERT_TRUE(list->SelectLayout(0));
  list->SetCheckBoxes(true);
  AddRows(*list, {{"a", "10"}, {"B", "9"}, {"c", "100"}, {"A", "09"}, {"b", "3"}, {"C", "-5"}});
  // Row 2 is "c" with "100". Its mark has to be found again by original index after each sort, not
  // by its place.
  list->SetCheck(2, true);
  Show();

  struct Step {
    int column;
    int markColumn;
    bool ascending;
    std::vector<int> originals;
  };
  // Each step starts from the order the previous one left, so the sequence matters: a second click
  // on the same column reverses it. The numeric column puts shorter texts first and compares equal
  // lengths by bytes: "3" and "9", then "-5", "09", "10", then "100". The minus sign therefore
  // counts as a character and not as a sign.
  const Step steps[] = {
      {0, 0, true, {3, 1, 5, 0, 4, 2}},   // byte order: capitals first
      {0, 0, false, {2, 4, 0, 5, 1, 3}},  // the same column again: descending
      {1, 1, true, {4, 1, 5, 3, 0, 2}},   // another column: ascending; 3, 9, -5, 09, 10, 100
      {1, 1, false, {2, 0, 3, 5, 1, 4}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "click on column " << s.column);
    ClickHeader(s.column);
    bool ascending = false;
    EXPECT_EQ(header->GetSortMark(&ascending), s.markColumn);
    EXPECT_EQ(ascending, s.ascending);
    EXPECT_EQ(Originals(*list), s.originals);
    for (int r = 0; r < list->GetItemCount(); ++r)
      EXPECT_EQ(list->GetCheck(r), list->GetRowOriginalIndex(r) == 2) << "row " << r;
  }
  EXPECT_EQ(Column(*list, 1), (std::vector<std::string>{"100", "10", "09", "-5", "9", "3"}));
}

TEST_F(ListTest, SelectionFollowsTheSortedRowsAndResortUsesTheMark) {
  DefineColumns(*list, {{"Title", 150}});
  list->SelectLayout(0);
  AddRows(*list, {{"c"}, {"a"}, {"b"}});
  list->selectionModel()->select(list->model()->index(0, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Show();
  ClickHeader(0);
  EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{2});  // "c" went last
  // "0" has a smaller byte value than the letters, so row 0 is also its sorted place. No header is
  // clicked here: Resort has to take the column and direction from the mark that the earlier click
  // left.
  list->InsertItem(0, "0");
  list->Resort();
  EXPECT_EQ(Column(*list, 0), (std::vector<std::string>{"0", "a", "b", "c"}));
}

// --- Layouts ------------------------------------------------------------------------------------

std::vector<uint8_t> Blob(int sorted, uint8_t ascending,
                          const std::vector<std::tuple<int, int, uint8_t>>& columns) {
  // The stored form is a head of 5 bytes, the sorted column as four bytes and the direction as
  // one, followed by 12 bytes per column. Within a record the width is at offset 0, the order at 4
  // and the visible flag at 8. Three columns make 5 + 3 * 12 = 41 bytes, one column 17.
  ListColumnLayout l;
  l.sortedColumn = sorted;
  l.ascending = ascending;
  for (size_t i = 0; i < columns.size(); ++i) {
    auto& c = l.GetColumn(static_cast<int>(i));
    c.width = std::get<0>(columns[i]);
    c.order = std::get<1>(columns[i]);
    c.visible = std::get<2>(columns[i]);
  }
  std::vector<uint8_t> v = l.Serialize();
  // The flag bytes are written again directly, so the value holds exactly the bytes the caller
  // passed, however Serialize writes its flags.
  v[4] = ascending;
  for (size_t i = 0; i < columns.size(); ++i) v[5 + 12 * i + 8] = std::get<2>(columns[i]);
  return v;
}

TEST_F(ListTest, LayoutsAreStoredAsFortyOneBytesForThreeColumnsAndRestored) {
  const std::vector<ColumnDef> defs = {{"One", 120}, {"Two", 80, 1}, {"Three", 60}};
  DefineColumns(*list, defs);
  // A second layout that is never selected in this test; it must be stored as well, under its own
  // number.
  DefineColumns(*list, {{"Other", 50}}, 1);
  list->SelectLayout(0);
  AddRows(*list, {{"x", "2"}, {"y", "10"}, {"z", "1"}});
  Show();
  // The width, the order and the sort are each changed from what was defined, so that the stored
  // value cannot be mistaken for the definition.
  header->resizeSection(1, 90);
  header->moveSection(2, 0);  // Three, One, Two
  ClickHeader(1);
  list->SaveLayouts("Lists\\Test");

  const auto value = Profile::GetBinary("Lists\\Test", "LCM2-0");
  ASSERT_TRUE(value.has_value());
  ASSERT_EQ(value->size(), 41u);
  // The records stand in logical order and carry the place of each column: One is at place 1, Two
  // at 2 and Three at 0. The width of Two is the resized 90, not the defined 80.
  const std::vector<uint8_t> expected = Blob(1, 1, {{120, 1, 1}, {90, 2, 1}, {60, 0, 1}});
  EXPECT_EQ(*value, expected);
  const auto other = Profile::GetBinary("Lists\\Test", "LCM2-1");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->size(), 17u);

  // A list built the same way on the next start shows what was stored.
  CEnhancedListCtrl again(&window);
  // The definition comes before LoadLayouts because the stored value has only widths, places,
  // flags and the sort. Captions, keys and sort kinds have to come from the code.
  DefineColumns(again, defs);
  DefineColumns(again, {{"Other", 50}}, 1);
  again.LoadLayouts("Lists\\Test");
  ASSERT_TRUE(again.SelectLayout(0));
  AddRows(again, {{"x", "2"}, {"y", "10"}, {"z", "1"}});
  // The rows were added after the layout was selected, so they are put in order here, by the
  // restored mark. A text sort would give "1", "10", "2"; the expected "1", "2", "10" shows that
  // the numeric kind is in use.
  again.Resort();
  EXPECT_EQ(again.GetColumnWidth(1), 90);
  EXPECT_EQ(again.GetHeader()->visualIndex(2), 0);
  EXPECT_EQ(again.GetHeader()->visualIndex(0), 1);
  bool ascending = false;
  EXPECT_EQ(again.GetHeader()->GetSortMark(&ascending), 1);
  EXPECT_TRUE(ascending);
  EXPECT_EQ(Column(again, 1), (std::vector<std::string>{"1", "2", "10"}));
}

TEST_F(ListTest, MalformedStoredLayoutsAreIgnored) {
  // Differs from the definition used below in its widths, its places, one visible flag and the
  // sorted column, so a value that was taken over only in part would show up in the checks.
  const std::vector<uint8_t> good = Blob(0, 1, {{120, 1, 1}, {90, 0, 1}, {60, 2, 0}});
  // Overwrites four bytes with a number, lowest byte first. The cast to unsigned gives negative
  // numbers their two's complement form: -10 becomes F6 FF FF FF.
  auto withInt = [&](size_t at, int32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
  };
  // The offsets follow the stored form: 0 is the sorted column, 5 the width, 9 the order and 13
  // the visible flag of the first column. An order of 0 at offset 9 collides with the second
  // column, which already has place 0.
  const Case cases[] = {
      {"shorter than the head", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
      {"a truncated record", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"an extra byte", [&] { auto b = good; b.push_back(0); return b; }()},
      {"a negative width", withInt(5, -10)},
      {"two columns at one place", withInt(9, 0)},
      {"an order beyond the columns", withInt(9, 7)},
      {"some orders unset", withInt(9, -1)},
      {"a sorted column that does not exist", withInt(0, 3)},
      {"a sorted column below -1", withInt(0, -2)},
      {"a visible flag that is no flag", [&] { auto b = good; b[13] = 7; return b; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Profile::WriteBinary("Bad", "LCM2-0", c.value.data(), c.value.size());
    CEnhancedListCtrl fresh;
    DefineColumns(fresh, {{"One", 100}, {"Two", 100}, {"Three", 100}});
    fresh.LoadLayouts("Bad");
    const ListColumnLayout& l = fresh.GetLayout(0, 3);
    // A bad value is refused as a whole: the layout keeps its defined widths, no places (-1),
    // visible columns and no sorted column, even where only one field was wrong.
    EXPECT_EQ(l.sortedColumn, -1);
    ASSERT_EQ(l.columns.size(), 3u);
    for (const ListColumnInfo& col : l.columns) {
      EXPECT_EQ(col.width, 100);
      EXPECT_EQ(col.order, -1);
      EXPECT_TRUE(col.visible);
    }
  }

  // The good value itself is taken, and one with more columns grows the layout.
  const std::vector<uint8_t> four = Blob(-1, 0, {{10, 3, 1}, {20, 2, 1}, {30, 1, 0}, {40, 0, 1}});
  Profile::WriteBinary("Good", "LCM2-0", four.data(), four.size());
  CEnhancedListCtrl fresh;
  DefineColumns(fresh, {{"One", 100}, {"Two", 100}, {"Three", 100}});
  fresh.LoadLayouts("Good");
  // Asking for three columns does not cut the layout down; the fourth, which came from the stored
  // value, stays.
  const ListColumnLayout& l = fresh.GetLayout(0, 3);
  ASSERT_EQ(l.columns.size(), 4u);
  EXPECT_EQ(l.columns[3].width, 40);
  EXPECT_EQ(l.columns[3].order, 0);
  EXPECT_FALSE(l.columns[2].visible);
}

TEST_F(ListTest, SelectLayoutKeepsTheStateOfTheLayoutItLeaves) {
  DefineColumns(*list, {{"One", 120}, {"Two", 80}});
  DefineColumns(*list, {{"Alpha", 70}, {"Beta", 70}, {"Gamma", 70}}, 1);
  ASSERT_TRUE(list->SelectLayout(0));
  EXPECT_TRUE(list->SelectLayout(0));  // already current: nothing done
  EXPECT_FALSE(list->SelectLayout(2));
  EXPECT_EQ(list->GetCurrentLayout(), 0);
  // The new width exists only in the header at this point. Leaving layout 0 has to copy it into
  // the layout, or the return below would show the defined 120.
  header->resizeSection(0, 150);
  ASSERT_TRUE(list->SelectLayout(1));
  EXPECT_EQ(list->GetColumnCount(), 3);
  EXPECT_EQ(header->ItemOf(2).text.toStdString(), "Gamma");
  ASSERT_TRUE(list->SelectLayout(0));
  EXPECT_EQ(list->GetColumnCount(), 2);
  EXPECT_EQ(list->GetColumnWidth(0), 150);
}

TEST_F(ListTest, AHiddenColumnCannotBeClickedAndComesBackAtItsWidth) {
  DefineColumns(*list, {{"One", 120}, {"Two", 80}, {"Three", 60}});
  list->SelectLayout(0);
  AddRows(*list, {{"b"}, {"a"}});
  Show();
  // Makes the current width differ from the defined 80, so the check after showing the column
  // again tells which of the two was remembered.
  header->resizeSection(1, 95);
  list->SetColumnVisible(1, false);
  EXPECT_FALSE(list->IsColumnVisible(1));
  EXPECT_EQ(list->GetColumnWidth(1), 0);
  // Where column Two was, column Three now starts; nothing of Two can be pressed open.
  EXPECT_EQ(header->logicalIndexAt(125), 2);
  list->SetColumnVisible(1, true);
  EXPECT_EQ(list->GetColumnWidth(1), 95);
  EXPECT_EQ(header->visualIndex(1), 1);
}

TEST_F(ListTest, SetCellTextByKeyChangesOnlyWhatDiffers) {
  DefineColumns(*list, {{"One", 120}, {"Two", 80}});
  list->SelectLayout(0);
  AddRows(*list, {{"x", "y"}});
  int changes = 0;
  QObject::connect(list->model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
  // Keys start at 100, so 999 matches no column and 101 is the second one. An unknown key and an
  // equal text both return false and send no dataChanged.
  EXPECT_FALSE(list->SetCellTextByKey(0, 999, "z"));
  EXPECT_FALSE(list->SetCellTextByKey(0, 101, "y"));
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(list->SetCellTextByKey(0, 101, "z"));
  EXPECT_EQ(list->GetItemText(0, 1).ToStdString(), "z");
  EXPECT_EQ(changes, 1);
}

TEST_F(ListTest, RowsAreStripedAndInsertedRowsKeepTheirIndex) {
  DefineColumns(*list, {{"One", 300}});
  list->SelectLayout(0);
  AddRows(*list, {{"a"}, {"b"}, {"c"}});
  EXPECT_EQ(list->InsertItem(1, "new"), 1);
  EXPECT_EQ(list->InsertItem(99, "end"), 4);
  // An inserted row takes the place it was given as its original index and the others are not
  // renumbered, so 1 occurs twice. The row asked for at 99 is appended and gets 4. After a
  // deletion gaps remain, so an original index is neither unique nor a position.
  EXPECT_EQ(Originals(*list), (std::vector<int>{0, 1, 1, 2, 4}));
  EXPECT_TRUE(list->DeleteItem(1));
  EXPECT_FALSE(list->DeleteItem(7));
  EXPECT_EQ(Originals(*list), (std::vector<int>{0, 1, 2, 4}));
  // Without a current row, the highlight or focus of a row cannot change the background colours
  // read below.
  list->setCurrentIndex(QModelIndex());
  Show();
  const QImage image = list->viewport()->grab().toImage();
  // Takes a pixel near the right end of a cell 300 wide, well away from the short text, so that it
  // shows the background.
  auto at = [&](int row) {
    const QRect r = list->visualRect(list->model()->index(row, 0));
    return QColor(image.pixel(r.right() - 20, r.center().y()));
  };
  EXPECT_EQ(at(0), QColor(238, 244, 254));
  EXPECT_EQ(at(1), QColor(250, 250, 253));
  EXPECT_EQ(at(2), QColor(238, 244, 254));
}

// --- The header ---------------------------------------------------------------------------------

class HeaderTest : public ListTest {
protected:
  // The base SetUp has to run first because it creates list and header. Four columns of 100 put
  // the dividers at x = 100, 200, 300 and 400, which the drag targets below rely on.
  void SetUp() override {
    ListTest::SetUp();
    DefineColumns(*list, {{"A", 100}, {"B", 100}, {"C", 100}, {"D", 100}});
    list->SelectLayout(0);
    AddRows(*list, {{"1"}, {"2"}});
    Show();
  }
};

TEST_F(HeaderTest, DraggingAColumnMovesItWhereTheArrowsPoint) {
  struct Case {
    const char* what;
    int column;
    int target;  // header x of the cursor at the release
    std::vector<std::string> order;
    bool arrows;
  };
  // The drop goes to the divider nearest the cursor: 280 means 300, 20 means the left edge, 390
  // means 400. For B, 80 and 180 mean 100 and 200, the two edges of B itself, so nothing would
  // move and no arrows are shown.
  const Case cases[] = {
      {"B to the divider between C and D", 1, 280, {"A", "C", "B", "D"}, true},
      {"D before A", 3, 20, {"D", "A", "B", "C"}, true},
      {"B right after A", 1, 80, {"A", "B", "C", "D"}, false},
      {"B right after itself", 1, 180, {"A", "B", "C", "D"}, false},
      {"B past the last column", 1, 390, {"A", "C", "D", "B"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores A, B, C, D after the previous case. Places are filled from the left, and a later
    // move only takes a section from further right, so the finished places stay. D, A, B, C
    // becomes A, D, B, C, then A, B, D, C, then A, B, C, D.
    for (int v = 0; v < 4; ++v) header->moveSection(header->visualIndex(v), v);
    QWidget* vp = header->viewport();
    Press(vp, SectionPoint(c.column));
    Move(vp, SectionPoint(c.column, 20));
    ASSERT_TRUE(header->IsDraggingColumn());
    ASSERT_NE(header->DragWindow(), nullptr);
    Move(vp, QPoint(c.target, header->height() / 2));
    EXPECT_EQ(header->DropWindow() != nullptr, c.arrows);
    if (header->DropWindow()) {
      // A child of the main window, not a window of its own.
      EXPECT_FALSE(header->DropWindow()->isWindow());
      EXPECT_EQ(header->DropWindow()->parentWidget(), &window);
    }
    Release(vp, QPoint(c.target, header->height() / 2));
    EXPECT_EQ(VisualCaptions(), c.order);
    EXPECT_FALSE(header->IsDraggingColumn());
    EXPECT_EQ(header->DragWindow(), nullptr);
    EXPECT_EQ(header->DropWindow(), nullptr);
    EXPECT_EQ(header->GetSortMark(), -1);  // a drag is no click
  }
}

TEST_F(HeaderTest, TheOwnerCanRefuseAColumnDragAndEscapeDropsNothing) {
  QWidget* vp = header->viewport();
  int ends = 0;
  // A result other than 0 from the owner refuses the drop: the handler is called once and the
  // order stays.
  header->onEndDrag = [&](int) { ++ends; return 1; };
  DragTo(vp, SectionPoint(1), QPoint(280, header->height() / 2));
  EXPECT_EQ(VisualCaptions(), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(ends, 1);

  header->onEndDrag = nullptr;
  // Refusing at the beginning still leaves the header in its dragging state until the release, but
  // without a drag window or arrows, and the release moves nothing.
  header->onBeginDrag = [](int) { return 1; };
  Press(vp, SectionPoint(1));
  Move(vp, SectionPoint(1, 20));
  EXPECT_TRUE(header->IsDraggingColumn());
  EXPECT_EQ(header->DragWindow(), nullptr);
  Move(vp, QPoint(280, header->height() / 2));
  EXPECT_EQ(header->DropWindow(), nullptr);
  Release(vp, QPoint(280, header->height() / 2));
  EXPECT_EQ(VisualCaptions(), (std::vector<std::string>{"A", "B", "C", "D"}));

  header->onBeginDrag = nullptr;
  Press(vp, SectionPoint(1));
  Move(vp, SectionPoint(1, 20));
  Move(vp, QPoint(280, header->height() / 2));
  ASSERT_NE(header->DropWindow(), nullptr);
  // Pressed while the arrows are showing, so a drop at this point would have moved B. The release
  // that follows must count neither as a drop nor as a click, hence the check of the sort mark.
  Key(header, Qt::Key_Escape);
  EXPECT_FALSE(header->IsDraggingColumn());
  EXPECT_EQ(header->DropWindow(), nullptr);
  EXPECT_EQ(header->DragWindow(), nullptr);
  Release(vp, QPoint(280, header->height() / 2));
  EXPECT_EQ(VisualCaptions(), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(header->GetSortMark(), -1);
}

TEST_F(HeaderTest, DividersKeepTheColumnLimits) {
  ListColumnLayout& l = list->GetLayout(0, 4);
  l.GetColumn(0).minimumWidth = 50;
  l.GetColumn(0).maximumWidth = 200;
  l.GetColumn(1).fixedWidth = true;
  l.GetColumn(2).fitToContent = true;
  l.GetColumn(2).caption = "Fitted caption";
  // SetUp has already selected the layout, so changes to its columns reach the header only through
  // ApplyColumn.
  for (int i = 0; i < 3; ++i) list->ApplyColumn(i);
  QWidget* vp = header->viewport();

  Press(vp, Divider(0));
  // Asks for a width of about 400 and gets the maximum of 200. The move to x = 10 within the same
  // press asks for less than the minimum and gets 50.
  Move(vp, Divider(0) + QPoint(300, 0));
  EXPECT_EQ(header->sectionSize(0), 200);
  Move(vp, QPoint(10, header->height() / 2));
  EXPECT_EQ(header->sectionSize(0), 50);
  Release(vp, QPoint(10, header->height() / 2));

  // The fixed column: no sizing cursor over its divider, no sizing, no automatic width.
  Move(vp, Divider(0), Qt::NoButton);
  EXPECT_EQ(header->cursor().shape(), Qt::SplitHCursor);
  Move(vp, Divider(1), Qt::NoButton);
  EXPECT_NE(header->cursor().shape(), Qt::SplitHCursor);
  // Taken once, so that the press, the move, the release and the double click refer to the same
  // point whatever happens to the section in between.
  const QPoint fixedDivider = Divider(1);
  Press(vp, fixedDivider);
  Move(vp, fixedDivider + QPoint(60, 0));
  Release(vp, fixedDivider + QPoint(60, 0));
  EXPECT_EQ(header->sectionSize(1), 100);
  Mouse(vp, QEvent::MouseButtonDblClick, fixedDivider, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(header->sectionSize(1), 100);

  const int text = header->fontMetrics().horizontalAdvance("Fitted caption");
  // A fitted column is its caption plus 12 pixels. The call with true below asks for 14 more, 26
  // in total.
  EXPECT_EQ(header->sectionSize(2), text + 12);
  HeaderItem item = header->ItemOf(2);
  EXPECT_EQ(header->ComputeColumnWidth(item, true), text + 26);
}

TEST_F(HeaderTest, TheSortMarkPointsTheWayOfTheSort) {
  // The shadow-coloured edge of the triangle: left edge rising to the tip when ascending, the
  // top edge when descending.
  auto shadowPixels = [&](int row) {
    const QImage image = header->grab().toImage();
    const QRgb shadow = header->palette().color(QPalette::Dark).rgb();
    int n = 0;
    // Only the first section is searched, where the mark is set. The alpha bits are forced on
    // before comparing because the image may leave them unset.
    for (int x = 0; x < header->sectionSize(0); ++x)
      if ((image.pixel(x, row) | 0xff000000u) == shadow) ++n;
    return n;
  };
  // The row of the top edge of a mark centred in the header, rounded down: a height of 25 gives
  // (25 - 9) / 2 = 8.
  const int top = (header->height() - 8 - 1) / 2;
  list->GetHeader()->SetSortMark(0, false);
  const int descendingTop = shadowPixels(top);
  list->GetHeader()->SetSortMark(0, true);
  const int ascendingTop = shadowPixels(top);
  EXPECT_GE(descendingTop, 8);  // the whole top edge
  EXPECT_LE(ascendingTop, 2);   // only the tip
}

// --- Cell editing -------------------------------------------------------------------------------

class EditTest : public ListTest {
protected:
  void SetUp() override {
    ListTest::SetUp();
    // One column of each kind the tests need: not editable, editable, and editable but only 4
    // pixels wide.
    DefineColumns(*list, {{"No.", 60}, {"Title", 200, 0, true}, {"Tiny", 4, 0, true}});
    list->SelectLayout(0);
    AddRows(*list, {{"1", "First"}, {"2", "Second"}, {"3", "Third"}});
    other = new QLineEdit(&window);
    other->setGeometry(10, 2, 100, 24);
    list->onEndLabelEdit = [this](const ListEditResult& r) { results.push_back(r); };
    Show();
    list->setFocus();
    // Row 0 has the focus from the start. A double click there can edit at once, while on another
    // row it first has to move the focus.
    list->setCurrentIndex(list->model()->index(0, 0));
  }
  // The handler writes to results, which is destroyed before the window in the base class. Without
  // this line, an edit that ends while the window is being destroyed would write to a dead vector.
  void TearDown() override { list->onEndLabelEdit = nullptr; }
  // processEvents leaves objects waiting for deleteLater alone when no event loop is running, so
  // those deletions are sent explicitly. Only then can a test see that the editor is gone.
  void Settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QLineEdit* other = nullptr;
  std::vector<ListEditResult> results;
};

TEST_F(EditTest, TheFirstDoubleClickFocusesTheRowTheNextEditsAndEnterReportsTheText) {
  DoubleClick(list->viewport(), CellPoint(1, 1));
  EXPECT_EQ(list->GetEditor(), nullptr);
  EXPECT_EQ(list->currentIndex().row(), 1);
  EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{1});

  DoubleClick(list->viewport(), CellPoint(1, 1));
  CInPlaceEdit* editor = list->GetEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(list->IsEditing());
  EXPECT_EQ(editor->text().toStdString(), "Second");
  EXPECT_EQ(editor->selectedText().toStdString(), "Second");
  EXPECT_TRUE(editor->hasFocus());
  const QRect cell = list->visualRect(list->model()->index(1, 1));
  EXPECT_TRUE(cell.adjusted(0, -1, 2, 1).contains(editor->geometry())) << "over the cell";

  // The whole text arrives in one key event. As the editor opened with its text selected, "Second"
  // is replaced and not added to.
  Key(editor, Qt::Key_N, "New title");
  Key(editor, Qt::Key_Return);
  Settle();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].row, 1);
  EXPECT_EQ(results[0].column, 1);
  EXPECT_FALSE(results[0].cancelled);
  EXPECT_EQ(results[0].text.toStdString(), "New title");
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(list->GetEditor(), nullptr);
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(list->GetItemText(1, 1).ToStdString(), "Second");  // the owner decides
}

TEST_F(EditTest, EscapeCancelsAndLeavingTheEditorKeepsTheText) {
  // EditSubItem opens the editor directly, without the focus rule of the double click.
  ASSERT_NE(list->EditSubItem(2, 1, true), nullptr);
  Key(list->GetEditor(), Qt::Key_X, "x");
  Key(list->GetEditor(), Qt::Key_Escape);
  Settle();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].cancelled);
  // A cancelled edit reports no text, neither the typed "x" nor the old "Third".
  EXPECT_TRUE(results[0].text.isEmpty());

  ASSERT_NE(list->EditSubItem(0, 1, true), nullptr);
  Key(list->GetEditor(), Qt::Key_Y, "Edited");
  // Losing the focus ends the edit like Enter does: the typed text is reported and the edit is not
  // cancelled.
  other->setFocus();
  Settle();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[1].cancelled);
  EXPECT_EQ(results[1].row, 0);
  EXPECT_EQ(results[1].text.toStdString(), "Edited");
  EXPECT_FALSE(list->IsEditing());
}

TEST_F(EditTest, NoEditorForNarrowOrFixedColumnsAndTheDefaultDoubleClickElsewhere) {
  EXPECT_EQ(list->EditSubItem(0, 2, true), nullptr);  // 4 pixels wide
  EXPECT_EQ(list->EditSubItem(0, 7, true), nullptr);
  EXPECT_EQ(list->EditSubItem(9, 1, true), nullptr);
  int doubleClicks = 0;
  QObject::connect(list, &QAbstractItemView::doubleClicked, [&] { ++doubleClicks; });
  // Column 0 is not editable, so each double click goes on to the ordinary signal. The one on
  // column 1 opens the editor instead, and the count stays at 2.
  DoubleClick(list->viewport(), CellPoint(0, 0));
  DoubleClick(list->viewport(), CellPoint(0, 0));
  EXPECT_EQ(list->GetEditor(), nullptr);
  EXPECT_EQ(doubleClicks, 2);
  DoubleClick(list->viewport(), CellPoint(0, 1));
  EXPECT_EQ(doubleClicks, 2);
  EXPECT_NE(list->GetEditor(), nullptr);  // row 0 had the focus
}

TEST_F(EditTest, TheEditorGrowsWithItsText) {
  CInPlaceEdit* editor = list->EditSubItem(0, 1, true);
  ASSERT_NE(editor, nullptr);
  const int before = editor->width();
  Key(editor, Qt::Key_A, QString(60, QChar('W')));
  EXPECT_GT(editor->width(), before);
  EXPECT_LE(editor->geometry().right(), list->viewport()->width());
}

// --- Row dragging -------------------------------------------------------------------------------

class RowDragTest : public ListTest {
protected:
  void SetUp() override {
    ListTest::SetUp();
    DefineColumns(*list, {{"Row", 200}, {"Text", 200}});
    list->SelectLayout(0);
    for (int i = 0; i < 10; ++i) {
      const std::string t = "Row " + std::to_string(i);
      AddRows(*list, {{t.c_str(), "text"}});
    }
    list->dragEnabled = true;
    Show();
  }
  void Select(const std::vector<int>& rows) {
    list->clearSelection();
    for (int r : rows)
      list->selectionModel()->select(list->model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // The rows are inserted in ascending places into an empty list, so original index, place and
  // number in the text agree again before the next case.
  void Reset() {
    list->DeleteAllItems();
    for (int i = 0; i < 10; ++i) list->InsertItem(i, ("Row " + std::to_string(i)).c_str());
  }
};

TEST_F(RowDragTest, DraggedRowsLandAfterTheTargetInTheirOrder) {
  struct Case {
    std::vector<int> rows;
    int target;  // -1: below the last row
    std::vector<int> order;
  };
  // The dragged rows are taken out and put together behind the target, keeping their own order.
  // With 5 and 7 dropped onto 1 the result is 0, 1, 5, 7, 2 and so on. Dropping onto 5, one of the
  // dragged rows, gives the same order as dropping onto 4, and below the last row the same as onto
  // the last.
  const Case cases[] = {
      {{5, 7}, 1, {0, 1, 5, 7, 2, 3, 4, 6, 8, 9}},
      {{1, 2}, 6, {0, 3, 4, 5, 6, 1, 2, 7, 8, 9}},
      {{5, 7}, 4, {0, 1, 2, 3, 4, 5, 7, 6, 8, 9}},
      {{5, 7}, 5, {0, 1, 2, 3, 4, 5, 7, 6, 8, 9}},
      {{1, 2}, 9, {0, 3, 4, 5, 6, 7, 8, 9, 1, 2}},
      {{1, 2}, -1, {0, 3, 4, 5, 6, 7, 8, 9, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "onto " << c.target);
    Reset();
    list->SetCheck(c.rows[0], true);
    // Sets a sort mark so that its removal can be seen: after a drop the rows are no longer in
    // sorted order.
    header->SetSortMark(0, true);
    Select(c.rows);
    const QPoint to = c.target >= 0 ? CellPoint(c.target, 0)
                                    : QPoint(50, list->viewport()->height() - 3);
    QWidget* vp = list->viewport();
    Press(vp, CellPoint(c.rows[0], 0));
    Move(vp, CellPoint(c.rows[0], 0) + QPoint(0, 12));
    ASSERT_TRUE(list->IsDraggingRows());
    ASSERT_NE(list->GetDragImage(), nullptr);
    EXPECT_EQ(list->GetDragImage()->parentWidget(), &window);
    Move(vp, to);
    Release(vp, to);
    EXPECT_FALSE(list->IsDraggingRows());
    EXPECT_EQ(list->GetDragImage(), nullptr);
    EXPECT_EQ(Originals(*list), c.order);
    EXPECT_TRUE(list->GetSelectedRows().empty());
    EXPECT_EQ(header->GetSortMark(), -1);
    for (int r = 0; r < 10; ++r)
      EXPECT_EQ(list->GetCheck(r), list->GetRowOriginalIndex(r) == c.rows[0]) << r;
    // Finds where the first dragged row ended up and checks that its text went with it, as the
    // loop above does for the check mark.
    EXPECT_EQ(list->GetItemText(static_cast<int>(std::find(c.order.begin(), c.order.end(), c.rows[0]) -
                                                 c.order.begin()), 0).ToStdString(),
              "Row " + std::to_string(c.rows[0]));
  }
}

TEST_F(RowDragTest, NoDragWhenDisabledAndNoDropWithoutATargetInThisDrag) {
  list->dragEnabled = false;
  Select({5});
  DragTo(list->viewport(), CellPoint(5, 0), CellPoint(1, 0));
  EXPECT_FALSE(list->IsDraggingRows());
  EXPECT_EQ(Originals(*list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  list->dragEnabled = true;
  Select({5});
  // This drop succeeds and had row 1 as its target, which must not carry over into the drag that
  // follows.
  DragTo(list->viewport(), CellPoint(5, 0), CellPoint(1, 0));
  EXPECT_EQ(Originals(*list), (std::vector<int>{0, 1, 5, 2, 3, 4, 6, 7, 8, 9}));
  // The next drag goes straight over the header: the old target is not used.
  Select({9});
  QWidget* vp = list->viewport();
  Press(vp, CellPoint(9, 0));
  // Leaves the viewport through the top in a single move, so the cursor is never reported over a
  // row and the target stays -1. The release then changes nothing.
  Move(vp, QPoint(50, -5));
  EXPECT_EQ(list->GetDropTarget(), -1);
  Release(vp, QPoint(50, -5));
  EXPECT_EQ(Originals(*list), (std::vector<int>{0, 1, 5, 2, 3, 4, 6, 7, 8, 9}));
}

TEST_F(RowDragTest, AClickOnOneOfSeveralSelectedRowsSelectsItAlone) {
  // Pressing on a selected row must keep the others selected, since a drag could follow and take
  // them along. Only the release without a move reduces the selection to the clicked row.
  Select({2, 4});
  Click(list->viewport(), CellPoint(4, 0));
  EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{4});
}

TEST_F(RowDragTest, HoldingTheCursorOverTheHeaderScrollsUpAndMovesTheTarget) {
  list->DeleteAllItems();
  for (int i = 0; i < 200; ++i) list->InsertItem(i, ("Row " + std::to_string(i)).c_str());
  list->scrollToBottom();
  // Lets pending layout and scrolling finish before the scroll bar is read.
  QApplication::processEvents();
  QScrollBar* bar = list->verticalScrollBar();
  const int bottom = bar->value();
  ASSERT_GT(bottom, 10);
  Select({199});
  QWidget* vp = list->viewport();
  Press(vp, CellPoint(199, 0));
  Move(vp, CellPoint(199, 0) - QPoint(0, 12));
  // Read before the cursor leaves the viewport, as the starting point for measuring how far the
  // target moves.
  const int firstVisible = list->indexAt(QPoint(8, 2)).row();
  Move(vp, QPoint(8, 2));
  EXPECT_EQ(list->GetDropTarget(), firstVisible);
  Move(vp, QPoint(8, -5));
  EXPECT_EQ(list->GetScrollDirection(), 1);
  EXPECT_TRUE(WaitUntil([&] { return bar->value() <= bottom - 3; }));
  // The cursor has not moved since it reached the header, so the change of target comes from the
  // scrolling alone: three steps of the bar bring it up by at least three rows.
  const int target = list->GetDropTarget();
  EXPECT_LE(target, firstVisible - 3);
  Move(vp, QPoint(8, 40));  // back inside: scrolling stops
  EXPECT_EQ(list->GetScrollDirection(), 0);
  // Read before the release, because the drop rearranges the rows. Row 199 comes from below the
  // target, so taking it out shifts nothing above, and it lands at row + 1.
  const int row = list->indexAt(QPoint(8, 40)).row();
  Release(vp, QPoint(8, 40));
  EXPECT_EQ(list->GetRowOriginalIndex(row + 1), 199);
}

}  // namespace
