/*
 * Implements a list on QTreeView with several saved column layouts, its own sorting, in-place cell
 * editing and row dragging. The model holds rows and columns, while the list carries state between
 * the current layout record and the header: StoreCurrentLayout reads the header into the record,
 * RebuildColumns writes the record to the header. Sorting and dropping both compute a permutation
 * of the rows and hand it to Reorder. Layouts have to be made by GetLayout before LoadLayouts can
 * fill them, and SelectLayout then shows one. Mouse handlers and a timer drive a row drag; a cell
 * editor reports its result when it loses focus.
 */
#include "controls/EnhancedListCtrl.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/Profile.h"

// --- Layout records ----------------------------------------------------------------------------

ListColumnInfo& ListColumnLayout::GetColumn(int i) {
  // Columns come into being on first use: asking for index 4 of a layout with 2 columns grows it
  // to 5, the new ones with default values. A negative index throws, as the cast to size_t would
  // make it a huge size.
  if (i < 0) throw std::out_of_range("ListColumnLayout::GetColumn");
  if (static_cast<size_t>(i) >= columns.size()) columns.resize(static_cast<size_t>(i) + 1);
  return columns[static_cast<size_t>(i)];
}

namespace {

// A saved layout is a head of 5 bytes (sorted column in 4, direction in 1) and 12 bytes per
// column: width in 4, order in 4, visibility in 1, and 3 left zero. Two columns make 5 + 2 * 12 =
// 29 bytes.
constexpr size_t kLayoutHead = 5;
constexpr size_t kLayoutRecord = 12;

// Stores the lowest byte first whatever the machine's byte order, so 300 becomes 2C 01 00 00 and
// -1 becomes four bytes FF. The caller has to size the buffer beforehand.
void PutInt(std::vector<uint8_t>& out, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int b = 0; b < 4; ++b) out[at + b] = static_cast<uint8_t>(u >> (8 * b));
}

int32_t GetInt(const std::vector<uint8_t>& in, size_t at) {
  uint32_t u = 0;
  for (int b = 0; b < 4; ++b) u |= static_cast<uint32_t>(in[at + b]) << (8 * b);
  return static_cast<int32_t>(u);
}

std::string LayoutValueName(size_t n) { return "LCM2-" + std::to_string(n); }

// The mask drops other flags, such as the image bit that ApplyColumn adds to the same field.
// Anything that is neither right nor centre counts as left.
Qt::Alignment AlignmentOf(int format) {
  const int f = format & LVCFMT_JUSTIFYMASK;
  const Qt::Alignment a = f == LVCFMT_RIGHT    ? Qt::AlignRight
                          : f == LVCFMT_CENTER ? Qt::AlignHCenter
                                               : Qt::AlignLeft;
  return a | Qt::AlignVCenter;
}

// Restores the cursor when the sort or click is done.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Captions, formats, keys and size limits are not written, so a loaded layout keeps those of the
// record it is loaded into.
std::vector<uint8_t> ListColumnLayout::Serialize() const {
  std::vector<uint8_t> out(kLayoutHead + kLayoutRecord * columns.size(), 0);
  PutInt(out, 0, sortedColumn);
  out[4] = ascending ? 1 : 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    const size_t at = kLayoutHead + kLayoutRecord * i;
    PutInt(out, at, columns[i].width);
    PutInt(out, at + 4, columns[i].order);
    out[at + 8] = columns[i].visible ? 1 : 0;
  }
  return out;
}

// Checks the whole value before changing anything, so a rejected one leaves the layout as it was.
// The number of columns follows from the size: 29 bytes give (29 - 5) / 12 = 2, while 30 leave a
// remainder and fail.
bool ListColumnLayout::Deserialize(const std::vector<uint8_t>& value) {
  // The length test has to come first: the subtraction is unsigned and would wrap for a value
  // shorter than the head.
  if (value.size() < kLayoutHead || (value.size() - kLayoutHead) % kLayoutRecord != 0) return false;
  const size_t n = (value.size() - kLayoutHead) / kLayoutRecord;
  const int32_t sorted = GetInt(value, 0);
  if (value[4] > 1 || sorted < -1 || sorted >= static_cast<int32_t>(n)) return false;
  // Orders are all unset (a layout never shown) or a permutation of the columns.
  std::vector<bool> seen(n, false);
  size_t unset = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t at = kLayoutHead + kLayoutRecord * i;
    const int32_t width = GetInt(value, at), order = GetInt(value, at + 4);
    if (width < 0 || value[at + 8] > 1) return false;
    if (order == -1) {
      ++unset;
    } else if (order < 0 || order >= static_cast<int32_t>(n) || seen[static_cast<size_t>(order)]) {
      return false;
    } else {
      seen[static_cast<size_t>(order)] = true;
    }
  }
  // Distinct orders from 0 to n - 1 with none unset can only be a permutation, so this count
  // completes the check. For three columns 2, 0, 1 passes and 2, -1, 1 fails.
  if (unset != 0 && unset != n) return false;
  sortedColumn = sorted;
  ascending = value[4] == 1;
  for (size_t i = 0; i < n; ++i) {
    const size_t at = kLayoutHead + kLayoutRecord * i;
    ListColumnInfo& c = GetColumn(static_cast<int>(i));
    c.width = GetInt(value, at);
    c.order = GetInt(value, at + 4);
    c.visible = value[at + 8] == 1;
  }
  return true;
}

// --- The model --------------------------------------------------------------------------------

class CEnhancedListModel : public QAbstractTableModel {
public:
  // All that belongs to a row travels with it when rows are sorted, swapped or dragged. The cells
  // may be fewer than the columns; Cell reads the rest as empty texts.
  struct Row {
    std::vector<CStr> cells;
    int32_t original = 0;
    bool checked = false;
    int image = -1;
    quintptr data = 0;
  };
  struct Column {
    QString caption;
    int format = LVCFMT_LEFT;
    int image = -1;
  };

  explicit CEnhancedListModel(CEnhancedListCtrl* list) : QAbstractTableModel(list), m_list(list) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    // A flat table has no rows below a row; without this test the tree view would find the whole
    // table again under each one.
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
  }

  const CStr& Cell(int row, int column) const {
    static const CStr empty;
    const Row& r = rows[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < r.cells.size() ? r.cells[static_cast<size_t>(column)] : empty;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const int row = index.row(), column = index.column();
    const Row& r = rows[static_cast<size_t>(row)];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return QString::fromUtf8(Cell(row, column).GetText());
      case Qt::CheckStateRole:
        if (column == 0 && m_list->m_checkBoxes) return r.checked ? Qt::Checked : Qt::Unchecked;
        return {};
      case Qt::DecorationRole:
        if (column == 0 && r.image >= 0 && static_cast<size_t>(r.image) < images.size())
          return images[static_cast<size_t>(r.image)];
        return {};
      case Qt::TextAlignmentRole:
        return int(AlignmentOf(columns[static_cast<size_t>(column)].format));
      case Qt::BackgroundRole:
        if (row == highlighted) return m_list->palette().color(QPalette::Highlight).lighter(150);
        return m_list->GetRowStyle(row, column).background;
      case Qt::ForegroundRole:
        return m_list->GetRowStyle(row, column).text;
      case Qt::FontRole: {
        const ListRowStyle s = m_list->GetRowStyle(row, column);
        if (!s.bold && !s.italic) return {};
        QFont f = m_list->font();
        f.setBold(s.bold);
        f.setItalic(s.italic);
        return f;
      }
      default:
        return {};
    }
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::CheckStateRole || index.column() != 0 || !m_list->m_checkBoxes) return false;
    rows[static_cast<size_t>(index.row())].checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == 0 && m_list->m_checkBoxes) f |= Qt::ItemIsUserCheckable;
    return f;
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || section < 0 || static_cast<size_t>(section) >= columns.size())
      return {};
    const Column& c = columns[static_cast<size_t>(section)];
    switch (role) {
      case Qt::DisplayRole:
        return c.caption;
      case kHeaderFormatRole:
        return (c.format & LVCFMT_JUSTIFYMASK) | HDF_STRING | (c.image >= 0 ? HDF_IMAGE : 0);
      case kHeaderImageRole:
        return c.image;
      default:
        return {};
    }
  }

  // An index past the end appends one column at the end, not at i, so new columns have to be set
  // in ascending order without gaps. The begin and end calls give the header its section before
  // ApplyColumn sizes it.
  void SetColumn(int i, const Column& c) {
    if (static_cast<size_t>(i) >= columns.size()) {
      const int at = static_cast<int>(columns.size());
      beginInsertColumns({}, at, at);
      columns.push_back(c);
      endInsertColumns();
    } else {
      columns[static_cast<size_t>(i)] = c;
      emit headerDataChanged(Qt::Horizontal, i, i);
    }
  }

  void RemoveAllColumns() {
    if (columns.empty()) return;
    beginRemoveColumns({}, 0, static_cast<int>(columns.size()) - 1);
    columns.clear();
    endRemoveColumns();
  }

  int Insert(int row, const CStr& text, int image) {
    // A position past the end appends and a negative one goes to the front, so the returned row
    // can differ from the one asked for.
    row = std::clamp(row, 0, rowCount());
    Row r;
    r.cells.push_back(text);
    r.original = row;
    r.image = image;
    beginInsertRows({}, row, row);
    rows.insert(rows.begin() + row, std::move(r));
    endInsertRows();
    return row;
  }

  void Remove(int row) {
    beginRemoveRows({}, row, row);
    rows.erase(rows.begin() + row);
    endRemoveRows();
    // Keeps the highlight on its row: removing row 2 moves a highlight from 5 to 4, and removing
    // row 5 itself clears it.
    if (highlighted == row) highlighted = -1;
    else if (highlighted > row) --highlighted;
  }

  void Clear() {
    beginResetModel();
    rows.clear();
    highlighted = -1;
    endResetModel();
  }

  void SetText(int row, int column, const CStr& text) {
    Row& r = rows[static_cast<size_t>(row)];
    // Insert makes the first cell only, so the row grows here: a text for column 3 of a fresh row
    // leaves cells 1 and 2 empty.
    if (r.cells.size() <= static_cast<size_t>(column)) r.cells.resize(static_cast<size_t>(column) + 1);
    r.cells[static_cast<size_t>(column)] = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
  }

  void RowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, std::max(columnCount() - 1, 0)));
  }

  // Puts old row order[i] at position i; the selection and the current row follow their rows.
  void Reorder(const std::vector<int>& order) {
    // Must come before the rows move: on this signal the selection is saved as persistent indexes,
    // which are read below and mapped to the new positions. The order has to name each row exactly
    // once.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The inverse of order. For order 2, 0, 1 old row 2 goes to position 0, row 0 to 1 and row 1
    // to 2, so newPos becomes 1, 2, 0.
    std::vector<int> newPos(order.size());
    std::vector<Row> moved;
    moved.reserve(rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
      newPos[static_cast<size_t>(order[i])] = static_cast<int>(i);
      moved.push_back(std::move(rows[static_cast<size_t>(order[i])]));
    }
    rows = std::move(moved);
    if (highlighted >= 0) highlighted = newPos[static_cast<size_t>(highlighted)];
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
      to.push_back(index(newPos[static_cast<size_t>(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

  void SetHighlighted(int row) {
    const int old = highlighted;
    highlighted = row;
    if (old >= 0 && old < rowCount()) RowChanged(old);
    if (row >= 0) RowChanged(row);
  }

  std::vector<Row> rows;
  std::vector<Column> columns;
  std::vector<QIcon> images;
  int highlighted = -1;  // drop target of a row drag

private:
  CEnhancedListCtrl* m_list;
};

namespace {

// The picture of the dragged rows that follows the cursor: a bar per row with its first text.
class CRowDragImage : public QWidget {
public:
  struct Bar {
    QRect rect;
    QString text;
  };
  CRowDragImage(QSize size, std::vector<Bar> bars, QColor colour, QWidget* parent)
      : QWidget(parent), m_bars(std::move(bars)), m_colour(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(size);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor fill = m_colour;
    fill.setAlpha(150);
    for (const Bar& b : m_bars) {
      p.fillRect(b.rect, fill);
      p.setPen(Qt::white);
      p.drawText(b.rect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, b.text);
    }
  }

private:
  std::vector<Bar> m_bars;
  QColor m_colour;
};

}  // namespace

// --- The list ---------------------------------------------------------------------------------

CEnhancedListCtrl::CEnhancedListCtrl(QWidget* parent)
    : QTreeView(parent), m_model(new CEnhancedListModel(this)),
      m_header(new CEnhancedListCtrlHeader(this)) {
  setHeader(m_header);
  setModel(m_model);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Without indentation the first column's cells start at the section's left edge, which
  // EditSubItem relies on when it places the editor.
  setIndentation(0);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSortingEnabled(false);  // the sort is ours; this also made the header unclickable
  m_header->setSectionsClickable(true);
  setEditTriggers(NoEditTriggers);
  setSelectionMode(ExtendedSelection);
  setSelectionBehavior(SelectRows);
  setDragEnabled(false);
  connect(m_header, &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
}

CEnhancedListCtrl::~CEnhancedListCtrl() {
  if (m_editor) m_editor->Abandon();
  // The picture's parent is window(), so when the list sits inside another window it would not be
  // deleted along with the list's children.
  delete m_dragImage;
}

ListColumnLayout& CEnhancedListCtrl::Layout() {
  if (m_current >= 0 && static_cast<size_t>(m_current) < m_layouts.size())
    return m_layouts[static_cast<size_t>(m_current)];
  static ListColumnLayout fallback;  // column operations never fail for want of a layout
  return fallback;
}

// Makes all layouts up to n, so asking for 2 when none exist creates 0, 1 and 2. The column count
// goes to new layouts and does not change existing ones.
ListColumnLayout& CEnhancedListCtrl::GetLayout(int n, int columnCount) {
  if (n < 0) throw std::out_of_range("CEnhancedListCtrl::GetLayout");
  while (m_layouts.size() < static_cast<size_t>(n) + 1) m_layouts.emplace_back(columnCount);
  return m_layouts[static_cast<size_t>(n)];
}

bool CEnhancedListCtrl::SelectLayout(int n) {
  if (n == m_current) return true;
  if (n < 0 || static_cast<size_t>(n) >= m_layouts.size()) return false;
  // Has to run while m_current still names the old layout, so that the widths, order and sort left
  // in the header go into the right record.
  StoreCurrentLayout();
  m_model->RemoveAllColumns();
  m_current = n;
  RebuildColumns();
  return true;
}

int CEnhancedListCtrl::GetColumnCount() const { return m_model->columnCount(); }

int CEnhancedListCtrl::GetColumnWidth(int column) const {
  return column < m_header->count() ? m_header->sectionSize(column) : 0;
}

void CEnhancedListCtrl::StoreColumnState(int column) {
  ListColumnInfo& c = Layout().GetColumn(column);
  if (column >= m_header->count()) return;
  if (c.visible) c.width = m_header->sectionSize(column);  // a hidden column keeps its width
  c.order = m_header->visualIndex(column);
}

void CEnhancedListCtrl::StoreCurrentLayout() {
  if (m_current < 0) return;
  ListColumnLayout& layout = Layout();
  for (size_t i = 0; i < layout.columns.size(); ++i) StoreColumnState(static_cast<int>(i));
  if (m_header->count() > 0) {
    bool ascending = false;
    layout.sortedColumn = m_header->GetSortMark(&ascending);
    layout.ascending = ascending;
  }
}

void CEnhancedListCtrl::ApplyColumn(int column) { ApplyColumn(column, true); }

// Without withOrder the column stays where it is; RebuildColumns needs this because the saved
// positions can be applied only once all columns exist.
void CEnhancedListCtrl::ApplyColumn(int column, bool withOrder) {
  const ListColumnInfo& c = Layout().GetColumn(column);
  CEnhancedListModel::Column head;
  head.caption = QString::fromUtf8(c.caption.GetText());
  head.format = c.format | (c.image >= 0 ? LVCFMT_IMAGE : 0);
  head.image = c.image;
  m_model->SetColumn(column, head);
  const int logical = std::min(column, m_header->count() - 1);
  HeaderColumnSizing sizing;
  if (c.visible) {
    m_header->showSection(logical);
    m_header->resizeSection(logical, c.width);
    sizing.flags = (c.fixedWidth ? HeaderColumnSizing::Fixed : 0) |
                   (c.fitToContent ? HeaderColumnSizing::Fit : 0);
    sizing.minimum = c.minimumWidth;
    sizing.maximum = c.maximumWidth;
  } else {
    m_header->hideSection(logical);
    sizing.flags = HeaderColumnSizing::Fixed;
    sizing.minimum = sizing.maximum = 0;
  }
  if (withOrder && c.order >= 0 && c.order < m_header->count())
    m_header->moveSection(m_header->visualIndex(logical), c.order);
  m_header->SetColumnSizing(logical, sizing);
}

// Places columns by ascending position, so each move shifts only columns that are not placed yet.
// With columns 0, 1, 2 at orders 2, 0, 1 the header goes from 0 1 2 to 1 0 2, then to 1 2 0, and
// the last move finds column 0 already in place.
void CEnhancedListCtrl::ApplyOrders() {
  std::vector<std::pair<int, int>> orders;  // display position, column
  const ListColumnLayout& layout = Layout();
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    const int order = layout.columns[i].order;
    if (order >= 0 && order < m_header->count()) orders.emplace_back(order, static_cast<int>(i));
  }
  std::sort(orders.begin(), orders.end());
  for (const auto& [order, column] : orders)
    m_header->moveSection(m_header->visualIndex(column), order);
}

void CEnhancedListCtrl::RebuildColumns() {
  setUpdatesEnabled(false);
  const int n = static_cast<int>(Layout().columns.size());
  for (int i = 0; i < n; ++i) ApplyColumn(i, false);
  ApplyOrders();
  RestoreSortOrder();
  setUpdatesEnabled(true);
  viewport()->update();
}

void CEnhancedListCtrl::RestoreSortOrder() {
  const ListColumnLayout& layout = Layout();
  if (layout.sortedColumn < 0) return;
  m_header->SetSortMark(layout.sortedColumn, layout.ascending);
  Sort(layout.sortedColumn, layout.ascending);
}

void CEnhancedListCtrl::SaveLayouts(const std::string& section) {
  StoreCurrentLayout();
  for (size_t n = 0; n < m_layouts.size(); ++n) {
    const std::vector<uint8_t> value = m_layouts[n].Serialize();
    Profile::WriteBinary(section, LayoutValueName(n), value.data(), value.size());
  }
}

// Fills only layouts that exist already. It changes the records and not the header, and a later
// StoreCurrentLayout would write the header's state over the current one, so loading belongs
// before SelectLayout. A missing or rejected value leaves the record as it was set up.
void CEnhancedListCtrl::LoadLayouts(const std::string& section) {
  for (size_t n = 0; n < m_layouts.size(); ++n) {
    if (const auto value = Profile::GetBinary(section, LayoutValueName(n)))
      m_layouts[n].Deserialize(*value);
  }
}

void CEnhancedListCtrl::SetColumnVisible(int column, bool visible) {
  // Taken before the flag changes: a column 120 wide stores 120 while it is still visible, and
  // showing it again brings 120 back, because the width of a hidden column is not read.
  StoreColumnState(column);
  Layout().GetColumn(column).visible = visible;
  ApplyColumn(column);
}

bool CEnhancedListCtrl::IsColumnVisible(int column) { return Layout().GetColumn(column).visible; }

// Inserted or changed rows are not sorted in by themselves; this sorts them again by the header's
// mark and copies the mark into the record. Without a marked column the rows stay put.
void CEnhancedListCtrl::Resort() {
  bool ascending = false;
  const int column = m_header->GetSortMark(&ascending);
  Layout().sortedColumn = column;
  Layout().ascending = ascending;
  if (column >= 0) Sort(column, ascending);
}

void CEnhancedListCtrl::OnColumnClick(int column) {
  WaitCursor wait;
  bool ascending = false;
  const int sorted = m_header->GetSortMark(&ascending);
  // A second click on the sorted column turns the direction round, and another column starts
  // ascending. The record is not touched here; StoreCurrentLayout or Resort takes the mark over
  // later.
  ascending = column == sorted ? !ascending : true;
  m_header->SetSortMark(column, ascending);
  Sort(column, ascending);
}

void CEnhancedListCtrl::Sort(int column, bool ascending) {
  WaitCursor wait;
  const bool numeric = (Layout().GetColumn(column).sortKind & 0xFF) == ListColumnInfo::kSortNumeric;
  std::vector<int> order(static_cast<size_t>(m_model->rowCount()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Texts compare byte-wise (case-sensitive); numeric texts shorter first.
  auto before = [&](int a, int b) {
    const CStr& x = m_model->Cell(a, column);
    const CStr& y = m_model->Cell(b, column);
    int c = 0;
    // A longer number is the larger one, so 9 comes before 10, where a comparison by bytes would
    // put 10 first. This follows the value for whole numbers without sign or leading zeros.
    if (numeric && x.GetLength() != y.GetLength()) c = x.GetLength() < y.GetLength() ? -1 : 1;
    else c = std::strcmp(x.GetText(), y.GetText());
    return ascending ? c < 0 : c > 0;
  };
  // Stable, so rows with equal texts keep their order in both directions; sorting by one column
  // and then another keeps the first order within ties.
  std::stable_sort(order.begin(), order.end(), before);
  m_model->Reorder(order);
}

// Exchanges whole rows, check state and data included, but unlike Reorder leaves the selection at
// its positions. Rows at or past rowCount are never swapped.
void CEnhancedListCtrl::SwapRows(int a, int b, int rowCount, int) {
  const int count = std::min(rowCount, m_model->rowCount());
  if (a == b || a < 0 || b < 0 || a >= count || b >= count) return;
  std::swap(m_model->rows[static_cast<size_t>(a)], m_model->rows[static_cast<size_t>(b)]);
  m_model->RowChanged(a);
  m_model->RowChanged(b);
}

ListRowStyle CEnhancedListCtrl::GetRowStyle(int row, int) const {
  ListRowStyle s;
  s.background = row % 2 ? QColor(250, 250, 253) : QColor(238, 244, 254);
  s.text = QColor(0, 0, 0);
  return s;
}

// --- Rows -------------------------------------------------------------------------------------

int CEnhancedListCtrl::InsertItem(int row, const CStr& text) { return m_model->Insert(row, text, -1); }

int CEnhancedListCtrl::InsertItemWithImage(int row, const CStr& text, int image) {
  return m_model->Insert(row, text, image);
}

bool CEnhancedListCtrl::DeleteItem(int row) {
  if (row < 0 || row >= m_model->rowCount()) return false;
  m_model->Remove(row);
  return true;
}

void CEnhancedListCtrl::DeleteAllItems() { m_model->Clear(); }

int CEnhancedListCtrl::GetItemCount() const { return m_model->rowCount(); }

CStr CEnhancedListCtrl::GetItemText(int row, int column) const {
  if (row < 0 || row >= m_model->rowCount() || column < 0) return CStr();
  return m_model->Cell(row, column);
}

bool CEnhancedListCtrl::SetItemText(int row, int column, const CStr& text) {
  if (row < 0 || row >= m_model->rowCount() || column < 0 || column >= m_model->columnCount())
    return false;
  m_model->SetText(row, column, text);
  return true;
}

// The key finds the column within the current layout, and the first match decides. True means that
// the text changed; an equal text returns false and causes no repaint.
bool CEnhancedListCtrl::SetCellTextByKey(int row, int key, const CStr& text) {
  const ListColumnLayout& layout = Layout();
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    if (layout.columns[i].key != key) continue;
    if (GetItemText(row, static_cast<int>(i)) == text) return false;
    return SetItemText(row, static_cast<int>(i), text);
  }
  return false;
}

int CEnhancedListCtrl::GetRowOriginalIndex(int row) const {
  if (row < 0 || row >= m_model->rowCount()) return 0;
  return m_model->rows[static_cast<size_t>(row)].original;
}

void CEnhancedListCtrl::SetItemData(int row, quintptr data) {
  if (row >= 0 && row < m_model->rowCount()) m_model->rows[static_cast<size_t>(row)].data = data;
}

quintptr CEnhancedListCtrl::GetItemData(int row) const {
  if (row < 0 || row >= m_model->rowCount()) return 0;
  return m_model->rows[static_cast<size_t>(row)].data;
}

bool CEnhancedListCtrl::GetCheck(int row) const {
  return row >= 0 && row < m_model->rowCount() && m_model->rows[static_cast<size_t>(row)].checked;
}

void CEnhancedListCtrl::SetCheck(int row, bool checked) {
  if (row < 0 || row >= m_model->rowCount()) return;
  m_model->rows[static_cast<size_t>(row)].checked = checked;
  m_model->RowChanged(row);
}

void CEnhancedListCtrl::SetCheckBoxes(bool on) {
  m_checkBoxes = on;
  viewport()->update();
}

void CEnhancedListCtrl::SetImageList(std::vector<QIcon> images) {
  m_model->images = std::move(images);
  viewport()->update();
}

int CEnhancedListCtrl::GetItemImage(int row) const {
  if (row < 0 || row >= m_model->rowCount()) return -1;
  return m_model->rows[static_cast<size_t>(row)].image;
}

bool CEnhancedListCtrl::SetItemImage(int row, int image) {
  if (row < 0 || row >= m_model->rowCount()) return false;
  m_model->rows[static_cast<size_t>(row)].image = image;
  m_model->RowChanged(row);
  return true;
}

std::vector<int> CEnhancedListCtrl::GetSelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CEnhancedListCtrl::SetRedraw(bool on) {
  setUpdatesEnabled(on);
  if (on) viewport()->update();
}

// --- Cell editing -----------------------------------------------------------------------------

bool CEnhancedListCtrl::HitTestEx(QPoint point, int* row, int* position) {
  const QModelIndex index = indexAt(point);
  if (!index.isValid() || m_header->sectionSize(index.column()) <= 0) return false;
  if (row) *row = index.row();
  // This is the display position, not the column index, and the caller turns it back with
  // logicalIndex. The offset kept below serves EditSubItem when it is called with computeOffset
  // false.
  if (position) *position = m_header->visualIndex(index.column());
  m_columnOffset = m_header->sectionPosition(index.column());
  return true;
}

void CEnhancedListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  int row = -1, position = -1;
  if (event->button() == Qt::LeftButton && HitTestEx(event->position().toPoint(), &row, &position)) {
    const int column = m_header->logicalIndex(position);
    if (CanEditCells() && Layout().GetColumn(column).editable) {
      // The first double click on a row focuses it, the next one edits.
      if (m_currentAtPreviousPress == row) {
        EditSubItem(row, column, false);
      } else {
        selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
      }
      // With no current row, the press before a double click on row 3 records -1, so row 3 only
      // becomes current and both fields are set to 3 here. The press of the next double click
      // carries 3 into m_currentAtPreviousPress, and that one edits.
      m_currentAtPreviousPress = m_currentAtPress = currentIndex().row();
      return;
    }
  }
  QTreeView::mouseDoubleClickEvent(event);
}

// Returns null for a row or column that does not exist and for a column under 5 pixels, hidden
// ones included. With computeOffset false, HitTestEx must have hit the same column before, as its
// offset is used.
CInPlaceEdit* CEnhancedListCtrl::EditSubItem(int row, int column, bool computeOffset) {
  if (row < 0 || row >= m_model->rowCount()) return nullptr;
  if (column < 0 || column >= m_header->count() || m_header->sectionSize(column) < 5) return nullptr;
  if (m_editor) m_editor->clearFocus();  // one editor at a time: the open one reports first
  const QModelIndex index = m_model->index(row, column);
  scrollTo(index);
  const int offset = computeOffset ? m_header->sectionPosition(column) : m_columnOffset;
  const int width = m_header->sectionSize(column);
  const QRect c = viewport()->rect();
  int rowLeft = -horizontalOffset();
  const int x = rowLeft + offset;
  // A column that starts outside the viewport is brought to the left edge: scrolled by 100 with
  // the column at 40, x is -60 and the bar goes to 40. rowLeft is read again because the bar may
  // stop short of the value asked for.
  if (x < 0 || x > c.right()) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x);
    rowLeft = -horizontalOffset();
  }
  const QRect cell = visualRect(index);
  // A first column with both icon and check box starts the editor 4 + 17 + 17 = 38 pixels into the
  // cell.
  int left = rowLeft + offset + 4;
  if (column == 0) {
    // Room for the row's icon and check box.
    if (m_model->rows[static_cast<size_t>(row)].image >= 0) left += 17;
    if (m_checkBoxes) left += 17;
  }
  const int right = std::min(rowLeft + offset + width + 1, c.right() + 1);

  auto* editor = new CInPlaceEdit(this, row, column, QString::fromUtf8(GetItemText(row, column).GetText()));
  editor->setAlignment(AlignmentOf(Layout().GetColumn(column).format));
  editor->setGeometry(QRect(QPoint(left, cell.top()), QPoint(right - 1, cell.bottom())));
  editor->show();
  // The focus does more than direct the typing: losing it is what ends the edit.
  editor->setFocus(Qt::OtherFocusReason);
  editor->selectAll();
  m_editor = editor;
  m_editing = true;
  return editor;
}

CInPlaceEdit* CEnhancedListCtrl::EditSelectedItem() {
  const QModelIndex current = currentIndex();
  return EditSubItem(current.isValid() ? current.row() : 0, 0, true);
}

void CEnhancedListCtrl::EditFinished(const ListEditResult& result) {
  // Cleared before the callback, so that the receiver finds the edit over. The list does not put
  // the new text into the cell; the receiver has to do that, for instance with SetItemText.
  m_editing = false;
  if (onEndLabelEdit) onEndLabelEdit(result);
}

CInPlaceEdit::CInPlaceEdit(CEnhancedListCtrl* list, int row, int column, const QString& text)
    : QLineEdit(text, list->viewport()), m_list(list), m_row(row), m_column(column) {
  setFont(list->font());
  setFrame(true);
  connect(this, &QLineEdit::textEdited, this, [this] { Widen(); });
}

bool CInPlaceEdit::event(QEvent* event) {
  // Enter, Escape, Delete and Ctrl combinations belong to the editor, not to the window's
  // default button or the accelerators.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape ||
        key->key() == Qt::Key_Delete || (key->modifiers() & Qt::ControlModifier)) {
      // Accepting makes Qt deliver the key as an ordinary key press instead of matching it against
      // shortcuts.
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Set before the focus moves, because focusOutEvent reads the flag and finishes the edit.
      // Enter takes the same way with the flag still false.
      m_cancelled = true;
      m_list->setFocus(Qt::OtherFocusReason);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      m_list->setFocus(Qt::OtherFocusReason);
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

void CInPlaceEdit::Widen() {
  // The text, 5 pixels, and the frame and inner margins of the line edit.
  const int chrome = 2 * (style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 2);
  // With a frame of 2 pixels chrome is 2 * (2 + 2) = 8, so a text of 100 pixels needs 113.
  const int needed = fontMetrics().horizontalAdvance(text()) + 5 + chrome;
  if (needed <= width()) return;
  const int limit = m_list->viewport()->width() - x();
  resize(std::min(needed, limit), height());
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (m_finished) return;
  // Set before hide and the callback, either of which may move the focus again; one edit gives one
  // result.
  m_finished = true;
  ListEditResult result;
  result.row = m_row;
  result.column = m_column;
  result.cancelled = m_cancelled;
  if (!m_cancelled) result.text = text();
  hide();
  // Deletion waits for the event loop, since this editor's own event handler is still running.
  deleteLater();
  m_list->EditFinished(result);
}

// --- Row dragging -----------------------------------------------------------------------------

void CEnhancedListCtrl::mousePressEvent(QMouseEvent* event) {
  // Both values are taken before the base class moves the current row, so that
  // mouseDoubleClickEvent can tell whether the row was current earlier.
  m_currentAtPreviousPress = m_currentAtPress;
  m_currentAtPress = currentIndex().isValid() ? currentIndex().row() : -1;
  m_dragCandidate = false;
  m_deferredSelect = false;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (dragEnabled && event->button() == Qt::LeftButton && index.isValid()) {
    m_dragCandidate = true;
    m_pressPos = event->position().toPoint();
    if (event->modifiers() == Qt::NoModifier && selectionModel()->isRowSelected(index.row(), {})) {
      // Pressing on a selected row keeps the selection for a drag; a plain click selects the row
      // alone at the release.
      m_deferredSelect = true;
      return;
    }
  }
  QTreeView::mousePressEvent(event);
}

void CEnhancedListCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (m_rowDrag) {
    TrackRowDrag(pos);
    return;
  }
  // While a press may still become a drag, the base class does not get the moves, which would
  // otherwise extend the selection.
  if (m_dragCandidate && (event->buttons() & Qt::LeftButton)) {
    if ((pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
      m_deferredSelect = false;
      BeginRowDrag();
      if (m_rowDrag) TrackRowDrag(pos);
    }
    return;
  }
  QTreeView::mouseMoveEvent(event);
}

void CEnhancedListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (m_rowDrag && event->button() == Qt::LeftButton) {
    m_dragCandidate = false;
    EndRowDrag();
    return;
  }
  // The base class never saw this press, so it does not get the release either.
  if (m_deferredSelect && event->button() == Qt::LeftButton) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
      selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
    m_deferredSelect = false;
    m_dragCandidate = false;
    return;
  }
  m_dragCandidate = false;
  QTreeView::mouseReleaseEvent(event);
}

void CEnhancedListCtrl::BeginRowDrag() {
  if (!dragEnabled) return;
  m_model->SetHighlighted(-1);
  m_dropTarget = -1;  // a drag that reaches no row drops nothing
  m_draggedRows = GetSelectedRows();
  if (m_draggedRows.empty()) return;
  delete m_dragImage;

  // The area around all dragged rows, gaps included. With rows 20 pixels high, rows 2 and 4 at y
  // 40 and 80 give a picture 60 high, with bars at 0 and 40 in its own coordinates.
  QRect united;
  for (int row : m_draggedRows) united |= visualRect(m_model->index(row, 0)).united(
                                      visualRect(m_model->index(row, std::max(GetColumnCount() - 1, 0))));
  if (fullWidthDragImage) {
    united.setLeft(0);
    united.setWidth(viewport()->width());
  }
  std::vector<CRowDragImage::Bar> bars;
  for (int row : m_draggedRows) {
    QRect r = visualRect(m_model->index(row, 0));
    r.setLeft(united.left());
    r.setRight(united.right());
    bars.push_back({r.translated(-united.topLeft()), QString::fromUtf8(GetItemText(row, 0).GetText())});
  }
  m_hotSpot = m_pressPos - united.topLeft();
  // A child of the window and not of the viewport, so the picture is not cut off when the cursor
  // leaves the list.
  m_dragImage = new CRowDragImage(united.size(), std::move(bars), dragBarColour, window());
  m_dragImage->show();
  m_dragImage->raise();
  m_rowDrag = true;
}

void CEnhancedListCtrl::TrackRowDrag(QPoint pos) {
  // Only the height of the cursor counts; the fixed x finds the row even when the cursor is beside
  // the list.
  const QPoint probe(8, pos.y());
  // Above or below the viewport the target stays as it is, and the edge scroll timer moves it from
  // there.
  if (viewport()->rect().contains(probe)) {
    const QModelIndex index = indexAt(probe);
    const int last = m_model->rowCount() - 1;
    if (index.isValid()) SetDropTarget(index.row());
    else if (last >= 0 && probe.y() > visualRect(m_model->index(last, 0)).bottom())
      SetDropTarget(last);  // below the last row: to the end
  }
  if (m_dragImage) {
    m_dragImage->move(viewport()->mapTo(window(), pos - m_hotSpot));
    m_dragImage->raise();
  }
  if (pos.y() < 0) StartEdgeScroll(1);  // over the header
  else if (pos.y() > viewport()->height()) StartEdgeScroll(2);
  else StopEdgeScroll();
}

void CEnhancedListCtrl::SetDropTarget(int row) {
  // Ignoring rows out of range makes the edge scroll stop at the first and last row without a
  // check of its own.
  if (row < 0 || row >= m_model->rowCount()) return;
  m_dropTarget = row;
  if (m_model->highlighted != row) m_model->SetHighlighted(row);
}

void CEnhancedListCtrl::StartEdgeScroll(int direction) {
  // A running timer is left alone, as restarting it on each mouse move would keep putting off the
  // next step.
  if (!m_scrollTimer.isActive()) m_scrollTimer.start(100, this);
  m_scrollDirection = direction;
}

void CEnhancedListCtrl::StopEdgeScroll() {
  m_scrollTimer.stop();
  m_scrollDirection = 0;
}

void CEnhancedListCtrl::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_scrollTimer.timerId() || !m_rowDrag) {
    QTreeView::timerEvent(event);
    return;
  }
  if (m_scrollDirection == 1) {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    SetDropTarget(m_dropTarget - 1);
  } else if (m_scrollDirection == 2) {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    SetDropTarget(m_dropTarget + 1);
  }
}

void CEnhancedListCtrl::EndRowDrag() {
  // The timer stops before the drop, so no further step can move the target, and DropRows uses the
  // last one set.
  StopEdgeScroll();
  delete m_dragImage;
  m_rowDrag = false;
  DropRows();
}

void CEnhancedListCtrl::DropRows() {
  m_model->SetHighlighted(-1);
  const int n = m_model->rowCount();
  if (m_dropTarget < 0 || m_draggedRows.empty()) return;
  // The rows land behind the drop target. Dragging rows 0 and 1 of five onto row 3 gives p = 4;
  // rows 2 and 3 are the undragged ones before it, so first is 2 and the order becomes 2, 3, 0, 1,
  // 4.
  const int p = std::min(m_dropTarget + 1, n);
  m_header->SetSortMark(-1, false);  // the rows are no longer in sorted order
  // Marks each dragged row once and skips those out of range, since Reorder needs a true
  // permutation even if rows were deleted during the drag.
  std::vector<bool> dragged(static_cast<size_t>(n), false);
  std::vector<int> block;
  for (int row : m_draggedRows) {
    if (row >= 0 && row < n && !dragged[static_cast<size_t>(row)]) {
      dragged[static_cast<size_t>(row)] = true;
      block.push_back(row);
    }
  }
  if (block.empty()) return;
  // The rows before the insert position, the dragged rows in their order, the rest.
  std::vector<int> order;
  order.reserve(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r)
    if (!dragged[static_cast<size_t>(r)]) order.push_back(r);
  const int first = static_cast<int>(std::count(dragged.begin(), dragged.begin() + p, false));
  order.insert(order.begin() + first, block.begin(), block.end());
  m_model->Reorder(order);
  // The moved rows arrive unselected.
  selectionModel()->select(QItemSelection(m_model->index(first, 0),
                                          m_model->index(first + static_cast<int>(block.size()) - 1, 0)),
                           QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  m_draggedRows.clear();
}
