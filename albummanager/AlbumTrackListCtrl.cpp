/*
 * Lists the tracks of one album in sortable columns and lets the user edit titles, artists and
 * extra information in place. ShowAlbum rebuilds the rows from the album and picks a column
 * layout: 0 offers all columns, 1, for albums with no disc length, leaves out length, frames and
 * extra information. Edits aren't stored here: they go out through onEndLabelEdit with the track's
 * album index, which each row carries because sorting moves rows. Column widths and visibility
 * live in m_states, loaded from the profile by Initialize and saved by the destructor.
 */
#include "albummanager/AlbumTrackListCtrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <cstdio>
#include <cstring>

#include "albummanager/AlbumIcons.h"
#include "albummanager/FreedbMenu.h"
#include "core/Lng.h"
#include "freedb/AlbumInfo.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {

constexpr const char* kSection = "FreeDB\\TrackList";

struct ColumnDef {
  unsigned textId;
  int width;
  bool visible;
  Qt::Alignment alignment;
  const char* icon;
};

// By column index; the display order is #, Title, Length, Frames, Extra Info, Artist.
const ColumnDef kColumns[kTrackColumnCount] = {
    {kStrAlbumTitle, 180, true, Qt::AlignLeft, "view-list-text"},
    {kStrAlbumTrackNumber, 25, true, Qt::AlignRight, nullptr},
    {kStrAlbumArtist, 100, true, Qt::AlignLeft, "user-identity"},
    {kStrAlbumTrackLength, 50, true, Qt::AlignHCenter, "chronometer"},
    {kStrAlbumTrackFrames, 50, false, Qt::AlignRight, "view-grid"},
    {kStrAlbumExtraInfo, 100, false, Qt::AlignLeft, "help-about"},
};
const int kDisplayOrder[kTrackColumnCount] = {kColNumber, kColTitle, kColLength,
                                              kColFrames, kColExtra, kColArtist};
// Indexed by column like kColumns, so the two tables must keep the same order. ShowHeaderMenu goes
// from column to command, OnCommand from command to column.
const unsigned kToggleCommand[kTrackColumnCount] = {
    ID_FREEDB_COLUMN_TITLE,  ID_FREEDB_COLUMN_NUMBER, ID_FREEDB_COLUMN_ARTIST,
    ID_FREEDB_COLUMN_LENGTH, ID_FREEDB_COLUMN_FRAMES, ID_FREEDB_COLUMN_EXTRA};

// The stored state of one layout: per column a visible flag and a width, little-endian.
struct StoredColumn {
  // Made of bytes only, so there is no padding: six columns take 6 x 5 = 30 bytes. LoadLayouts
  // ignores a value of another size.
  uint8_t visible;
  uint8_t width[4];
};
static_assert(sizeof(StoredColumn) == 5);

// Rows sort by the numbers behind the #, Length and Frames columns.
class TrackItem : public QTreeWidgetItem {
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Compared as text, 1000 frames would come before 200, so these columns use the numbers that
  // ShowAlbum puts under UserRole. The title's UserRole holds the album index and takes no part in
  // sorting.
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
    if (column == kColNumber || column == kColLength || column == kColFrames)
      return data(column, Qt::UserRole).toLongLong() < other.data(column, Qt::UserRole).toLongLong();
    return text(column).localeAwareCompare(other.text(column)) < 0;
  }
};

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }

}  // namespace

CAlbumTrackListCtrl::CAlbumTrackListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QString::number(kIdcAlbumInfoTrackList));
  for (auto& layout : m_states)
    for (int c = 0; c < kTrackColumnCount; ++c)
      layout[static_cast<size_t>(c)] = {kColumns[c].visible, kColumns[c].width};
  m_overlay = new QLabel(viewport());
  m_overlay->setAlignment(Qt::AlignCenter);
  m_overlay->setWordWrap(true);
  QFont font("Arial");
  font.setPixelSize(20);
  font.setBold(true);
  m_overlay->setFont(font);
  m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
  // itemChanged also reports changes made by code, hence the m_loading check. The index comes from
  // the item, since its row depends on the sorting.
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (m_loading || !onEndLabelEdit) return;
    onEndLabelEdit(item->data(kColTitle, Qt::UserRole).toInt(), column,
                   item->text(column).toStdString());
  });
}

CAlbumTrackListCtrl::~CAlbumTrackListCtrl() {
  // Without Initialize nothing was loaded, and saving would overwrite the user's stored layouts
  // with the defaults.
  if (m_initialized) SaveLayouts();
}

// Does its work once; later calls from ShowAlbum return at the first line. The default widths are
// raised to fit the captions before LoadLayouts runs, so stored widths win over them, and
// ApplyLayout follows because it reads the finished m_states.
void CAlbumTrackListCtrl::Initialize() {
  if (m_initialized) return;
  m_initialized = true;
  setRootIsDecorated(false);
  setAllColumnsShowFocus(true);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(true);
  setColumnCount(kTrackColumnCount);
  QTreeWidgetItem* headerItem = new QTreeWidgetItem;
  for (int c = 0; c < kTrackColumnCount; ++c) {
    headerItem->setText(c, Text(kColumns[c].textId));
    if (kColumns[c].icon != nullptr) headerItem->setIcon(c, ThemeIcon(kColumns[c].icon));
    headerItem->setTextAlignment(c, kColumns[c].alignment | Qt::AlignVCenter);
  }
  setHeaderItem(headerItem);
  header()->setSectionsMovable(true);
  header()->setStretchLastSection(true);
  header()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header(), &QHeaderView::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowHeaderMenu(header()->mapToGlobal(pos)); });
  // Fills the places from the left: the section moved to place i comes from i or further right, so
  // places already filled stay as they are. Length, for example, moves from 3 to 2 and pushes
  // Artist to the right.
  for (int i = 0; i < kTrackColumnCount; ++i)
    header()->moveSection(header()->visualIndex(kDisplayOrder[i]), i);
  // Columns are at least as wide as their caption with its picture and sort mark, and the
  // timing columns as their longest value, in this language and font.
  for (int c = 0; c < kTrackColumnCount; ++c) {
    int need = fontMetrics().horizontalAdvance(headerItem->text(c)) + (kColumns[c].icon ? 44 : 28);
    if (c == kColLength) need = std::max(need, fontMetrics().horizontalAdvance("00:00:00") + 16);
    if (c == kColFrames) need = std::max(need, fontMetrics().horizontalAdvance("0000000") + 16);
    for (auto& layout : m_states)
      layout[static_cast<size_t>(c)].width = std::max(layout[static_cast<size_t>(c)].width, need);
  }
  LoadLayouts();
  setSortingEnabled(true);
  sortByColumn(kColNumber, Qt::AscendingOrder);
  ApplyLayout(0);
  if (topLevelItemCount() == 0) {
    setEnabled(false);
    m_overlay->show();
  }
}

bool CAlbumTrackListCtrl::IsColumnInLayout(int column) const {
  if (column < 0 || column >= kTrackColumnCount) return false;
  // Layout 1 keeps title, number and artist, which relies on these having the lowest column
  // indexes.
  return m_layout == 0 || column <= kColArtist;
}

bool CAlbumTrackListCtrl::IsColumnVisible(int column) const {
  return IsColumnInLayout(column) && !isColumnHidden(column);
}

void CAlbumTrackListCtrl::ApplyLayout(int layout) {
  // Keep what the user did to the layout that is left.
  if (m_initialized && layout != m_layout) {
    // Hidden columns are skipped because Qt reports a width of 0 for them, which would erase the
    // remembered one.
    for (int c = 0; c < kTrackColumnCount; ++c)
      if (IsColumnInLayout(c) && !isColumnHidden(c))
        m_states[static_cast<size_t>(m_layout)][static_cast<size_t>(c)].width = columnWidth(c);
  }
  m_layout = layout;
  for (int c = 0; c < kTrackColumnCount; ++c) {
    const ColumnState& state = m_states[static_cast<size_t>(layout)][static_cast<size_t>(c)];
    const bool show = IsColumnInLayout(c) && state.visible;
    setColumnHidden(c, !show);
    if (show) setColumnWidth(c, std::max(25, state.width));
  }
}

void CAlbumTrackListCtrl::ToggleColumn(int column) {
  if (!IsColumnInLayout(column)) return;
  ColumnState& state = m_states[static_cast<size_t>(m_layout)][static_cast<size_t>(column)];
  // Read before the column is hidden, as the width is 0 afterwards. The next line flips the state:
  // a column hidden now becomes visible.
  if (!isColumnHidden(column)) state.width = columnWidth(column);
  state.visible = isColumnHidden(column);
  ApplyLayout(m_layout);
}

// A missing value or one of the wrong size leaves that layout at its defaults. A width outside 1
// to 9999 is ignored while the visible flag is still taken. Width bytes 44, 1, 0, 0 give 44 + 1 x
// 256 = 300.
void CAlbumTrackListCtrl::LoadLayouts() {
  for (size_t l = 0; l < m_states.size(); ++l) {
    const auto value = Profile::GetBinary(kSection, "LCM2-" + std::to_string(l));
    if (!value || value->size() != sizeof(StoredColumn) * kTrackColumnCount) continue;
    for (size_t c = 0; c < kTrackColumnCount; ++c) {
      const uint8_t* p = value->data() + c * sizeof(StoredColumn);
      const int width = static_cast<int>(static_cast<uint32_t>(p[1]) | static_cast<uint32_t>(p[2]) << 8 |
                                         static_cast<uint32_t>(p[3]) << 16 |
                                         static_cast<uint32_t>(p[4]) << 24);
      m_states[l][c].visible = p[0] != 0;
      if (width > 0 && width < 10000) m_states[l][c].width = width;
    }
  }
}

void CAlbumTrackListCtrl::SaveLayouts() const {
  for (size_t l = 0; l < m_states.size(); ++l) {
    uint8_t bytes[sizeof(StoredColumn) * kTrackColumnCount];
    for (size_t c = 0; c < kTrackColumnCount; ++c) {
      // The layout on screen may have been resized since m_states was last updated, so the widths
      // of its visible columns are read from the header; hidden ones keep the remembered width.
      ColumnState state = m_states[l][c];
      if (static_cast<int>(l) == m_layout && IsColumnVisible(static_cast<int>(c)))
        state.width = columnWidth(static_cast<int>(c));
      uint8_t* p = bytes + c * sizeof(StoredColumn);
      const auto width = static_cast<uint32_t>(state.width);
      p[0] = state.visible ? 1 : 0;
      for (int b = 0; b < 4; ++b) p[1 + b] = static_cast<uint8_t>(width >> (8 * b));
    }
    Profile::WriteBinary(kSection, "LCM2-" + std::to_string(l), bytes, sizeof bytes);
  }
}

void CAlbumTrackListCtrl::ShowOverlay(unsigned textId) {
  m_overlay->setText(Text(textId));
  m_overlay->show();
  setEnabled(false);
}

// Copies the texts into the rows and keeps no pointer to the album. A null album and one without
// tracks show different messages, both with the list disabled. The rebuild drops the selection,
// and m_loading stays set throughout so that filling the list isn't reported as editing.
void CAlbumTrackListCtrl::ShowAlbum(const CAlbumInfo* album) {
  Initialize();
  m_loading = true;
  setUpdatesEnabled(false);
  clear();
  if (album == nullptr || !album->IsValid() || album->GetTrackCount() == 0) {
    ShowOverlay(album == nullptr ? kStrNoAlbumSelected : kStrNoTracklistFound);
    setUpdatesEnabled(true);
    m_loading = false;
    return;
  }
  setEnabled(true);
  m_overlay->hide();
  m_compilation = album->IsCompilation();
  ApplyLayout(album->GetDiscLength() != 0 ? 0 : 1);
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < album->GetTrackCount(); ++i) {
    const CAlbumTrack& track = album->TrackAt(i);
    auto* row = new TrackItem;
    // Qt opens an editor only for items with this flag. It holds for the whole row, so EditSubItem
    // has to limit the columns.
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    char number[16];
    // Gives at least two digits: 01, 12, 100.
    std::snprintf(number, sizeof number, "%.02u", static_cast<unsigned>(i + 1));
    row->setText(kColTitle, QString::fromStdString(track.GetTitle()));
    row->setIcon(kColTitle, QIcon(TrackRowImages()[track.HasConflict() ? 1 : 0]));
    row->setData(kColTitle, Qt::UserRole, i);
    row->setText(kColNumber, number);
    row->setData(kColNumber, Qt::UserRole, i);
    row->setText(kColLength, QString::fromStdString(track.GetLengthText()));
    row->setData(kColLength, Qt::UserRole, static_cast<qlonglong>(track.GetLengthFrames()));
    row->setText(kColFrames, QString::number(track.GetLengthFrames()));
    row->setData(kColFrames, Qt::UserRole, static_cast<qlonglong>(track.GetLengthFrames()));
    row->setText(kColExtra, QString::fromStdString(track.GetExtraInfo()));
    row->setText(kColArtist,
                 QString::fromStdString(m_compilation ? track.GetArtist() : album->GetArtist()));
    for (int c = 0; c < kTrackColumnCount; ++c)
      row->setTextAlignment(c, kColumns[c].alignment | Qt::AlignVCenter);
    rows.push_back(row);
  }
  addTopLevelItems(rows);
  sortByColumn(sortColumn(), header()->sortIndicatorOrder());
  setUpdatesEnabled(true);
  m_loading = false;
}

// A row can be current without being selected, so both are checked. The result is the place on
// screen; GetRowOriginalIndex turns it into the album's index: with 12 tracks in descending number
// order, row 0 is index 11.
int CAlbumTrackListCtrl::GetSelectedRow() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), {})) return -1;
  return current.row();
}

int CAlbumTrackListCtrl::GetRowOriginalIndex(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item != nullptr ? item->data(kColTitle, Qt::UserRole).toInt() : -1;
}

bool CAlbumTrackListCtrl::CanEditTitle() const {
  return GetSelectedRow() >= 0 && IsColumnVisible(kColTitle);
}
bool CAlbumTrackListCtrl::CanEditExtraInfo() const {
  return GetSelectedRow() >= 0 && IsColumnVisible(kColExtra);
}
bool CAlbumTrackListCtrl::CanEditArtist() const {
  return GetSelectedRow() >= 0 && IsColumnVisible(kColArtist) && m_compilation;
}

// Repeats the conditions of the CanEdit methods, since OnCommand doesn't check them; the -1 of
// GetSelectedRow finds no item and ends here.
void CAlbumTrackListCtrl::EditSubItem(int row, int column) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (item == nullptr || !IsColumnVisible(column)) return;
  if (column == kColArtist && !m_compilation) return;
  scrollToItem(item);
  editItem(item, column);
}

void CAlbumTrackListCtrl::PrepareContextMenu(CFreedbMenu& menu) const {
  menu.LoadMenu(IDR_FREEDB_RMENU_TRACKLIST);
  menu.EnableCommand(ID_FREEDB_EDIT_TITLE, CanEditTitle());
  menu.EnableCommand(ID_FREEDB_EDIT_EXTRA, CanEditExtraInfo());
  menu.EnableCommand(ID_FREEDB_EDIT_ARTIST, CanEditArtist());
}

void CAlbumTrackListCtrl::ShowHeaderMenu(const QPoint& globalPos) {
  CFreedbMenu menu(this);
  menu.LoadMenu(IDR_FREEDB_RMENU_TRACKS_HEADER);
  // Visible columns get a check mark, hidden ones of this layout none, and those the layout lacks
  // leave the menu.
  for (int c = kTrackColumnCount - 1; c >= 0; --c) {
    if (IsColumnVisible(c)) menu.CheckCommand(kToggleCommand[c], true);
    else if (!IsColumnInLayout(c)) menu.RemoveCommand(kToggleCommand[c]);
    else menu.CheckCommand(kToggleCommand[c], false);
  }
  if (const unsigned command = menu.Track(globalPos)) OnCommand(command);
}

// Edit and column commands end here and count as handled even if EditSubItem refuses. The rest go
// to the parent widget; without one the answer is false.
bool CAlbumTrackListCtrl::OnCommand(unsigned id) {
  switch (id) {
    case ID_FREEDB_EDIT_TITLE: EditSubItem(GetSelectedRow(), kColTitle); return true;
    case ID_FREEDB_EDIT_ARTIST: EditSubItem(GetSelectedRow(), kColArtist); return true;
    case ID_FREEDB_EDIT_EXTRA: EditSubItem(GetSelectedRow(), kColExtra); return true;
    default: break;
  }
  for (int c = 0; c < kTrackColumnCount; ++c) {
    if (kToggleCommand[c] == id) {
      ToggleColumn(c);
      return true;
    }
  }
  return parentWidget() != nullptr && SendCommand(parentWidget(), id);
}

void CAlbumTrackListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse) {
    // A right click first makes the item under the pointer current, as PrepareContextMenu enables
    // the edit commands by the selected row. A click beside the rows leaves the current item
    // alone.
    if (QTreeWidgetItem* item = itemAt(event->pos()))
      setCurrentItem(item);
  }
  CFreedbMenu menu(this);
  PrepareContextMenu(menu);
  const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? QCursor::pos() : event->globalPos();
  if (const unsigned command = menu.Track(at)) OnCommand(command);
  event->accept();
}

void CAlbumTrackListCtrl::resizeEvent(QResizeEvent* event) {
  // The overlay isn't in a layout and must be placed by hand; the base class goes first so that
  // the viewport is up to date. A 300 x 200 viewport gives the overlay 280 x 180.
  QTreeWidget::resizeEvent(event);
  const QRect area = viewport()->rect();
  m_overlay->setGeometry(area.adjusted(10, 10, -10, -10));
}
