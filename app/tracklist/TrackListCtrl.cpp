/*
 * Shows the tracks as a table whose columns depend on the conversion mode. Constant tables
 * describe the columns and the layout of each mode; the constructor turns them into layouts and
 * then loads the saved ones. Callers name a column by its key, which is also a menu command id,
 * and FindColumn translates it to an index in the current layout, so writing to a column the mode
 * lacks does nothing. Row n stands for the nth item of theTrackList: the row colours rely on this,
 * and sorting keeps it by moving items and rows by the same permutation.
 */
#include "app/tracklist/TrackListCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "app/CommandTable.h"
#include "app/FrameServices.h"
#include "controls/MenuImages.h"
#include "controls/OdMenu.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "core/ui/TrackStatusIcons.h"
#include "core/ui/WindowHelpers.h"
#include "resources/MenuResources.h"
#include "resources/StringIds.h"

namespace {

using K = CTrackListCtrl;

// The width is only a lower bound for the starting width, and image is an index into kHeaderIcons,
// with -1 for a caption without a picture.
struct ColumnKind {
  int key;
  unsigned caption;
  int width, minimum, maximum, image, format;
  bool editable;
};
// Each key used in a layout needs an entry here, because DefineColumn uses the result of its
// search directly.
constexpr ColumnKind kKinds[] = {
    {K::KeyTitle, kStrColumnTitle, 200, 50, 65535, 0, LVCFMT_LEFT, true},
    {K::KeyArtist, kStrColumnArtist, 200, 50, 65535, -1, LVCFMT_LEFT, true},
    {K::KeyNumber, kStrColumnNumber, 25, 0, 70, -1, LVCFMT_LEFT, false},
    {K::KeyStartTime, kStrColumnStartTime, 80, 0, 100, 4, LVCFMT_CENTER, false},
    {K::KeyPlayTime, kStrColumnPlayTime, 80, 0, 100, 1, LVCFMT_CENTER, false},
    {K::KeySize, kStrColumnSize, 65, 0, 100, 2, LVCFMT_LEFT, false},
    {K::KeyStatus, kStrColumnStatus, 100, 0, 150, 3, LVCFMT_CENTER, false},
    {K::KeyMp3Size, kStrColumnMp3Size, 65, 0, 100, 2, LVCFMT_LEFT, false},
    {K::KeyOggSize, kStrColumnOggSize, 70, 0, 100, 2, LVCFMT_LEFT, false},
    {K::KeyWmaSize, kStrColumnWmaSize, 70, 0, 100, 2, LVCFMT_LEFT, false},
    {K::KeyInputDir, kStrColumnInputDirectory, 100, 0, 65535, 6, LVCFMT_LEFT, false},
    {K::KeyOutputDir, kStrColumnOutputDirectory, 100, 0, 65535, 5, LVCFMT_LEFT, false},
    {K::KeyFileName, kStrColumnFilename, 200, 0, 65535, 8, LVCFMT_LEFT, false},
    {K::KeyOutputFileName, kStrColumnOutputFilename, 200, 0, 65535, 6, LVCFMT_LEFT, false},
    {K::KeyWavFormat, kStrColumnWavFormat, 100, 0, 300, -1, LVCFMT_LEFT, false},
    {K::KeyOggFormat, kStrColumnOggFormat, 100, 0, 300, -1, LVCFMT_LEFT, false},
    {K::KeyWmaFormat, kStrColumnWmaFormat, 100, 0, 300, -1, LVCFMT_LEFT, false},
    {K::KeyMp3Format, kStrColumnMp3Format, 100, 0, 300, -1, LVCFMT_LEFT, false},
};

// A column of a layout: key and default visibility.
struct Slot {
  int key;
  bool visible;
};
using L = std::vector<Slot>;
// Title, Artist and Number have to stay the first three in both bases: DefineColumn derives the
// display order from the index, and label editing takes column 0 as the title and column 1 as the
// artist.
const L kCdBase = {{K::KeyTitle, true}, {K::KeyArtist, false}, {K::KeyNumber, true},
                   {K::KeyStartTime, false}, {K::KeyPlayTime, true}, {K::KeySize, true},
                   {K::KeyStatus, true}};
// There is no start time here, as that value is filled in for CD tracks only.
const L kFileBase = {{K::KeyTitle, true}, {K::KeyArtist, false}, {K::KeyNumber, true},
                     {K::KeyPlayTime, true}, {K::KeySize, true}, {K::KeyStatus, true}};

L Concat(const L& a, const L& b) {
  L out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The layouts of modes 0-9.
const std::vector<L>& Layouts() {
  // The place in this vector is the mode number, so entries must not be moved. Modes 0, 1, 5 and 6
  // build on the CD columns, the other six on the file columns.
  static const std::vector<L> layouts = {
      Concat(kCdBase, {{K::KeyOutputDir, false}, {K::KeyOutputFileName, true}, {K::KeyWavFormat, false}}),
      Concat(kCdBase, {{K::KeyMp3Size, false}, {K::KeyOutputDir, false}, {K::KeyOutputFileName, true},
                       {K::KeyWavFormat, false}, {K::KeyMp3Format, false}}),
      Concat(kFileBase, {{K::KeyMp3Size, false}, {K::KeyInputDir, false}, {K::KeyOutputDir, false},
                         {K::KeyFileName, false}, {K::KeyOutputFileName, true}, {K::KeyWavFormat, false},
                         {K::KeyMp3Format, false}}),
      Concat(kFileBase, {{K::KeyOggSize, false}, {K::KeyInputDir, false}, {K::KeyOutputDir, false},
                         {K::KeyFileName, false}, {K::KeyOutputFileName, true}, {K::KeyWavFormat, false},
                         {K::KeyOggFormat, false}}),
      Concat(kFileBase, {{K::KeyOggSize, true}, {K::KeyInputDir, true}, {K::KeyOutputDir, true},
                         {K::KeyFileName, false}, {K::KeyOutputFileName, true}, {K::KeyWavFormat, true},
                         {K::KeyOggFormat, true}}),
      Concat(kCdBase, {{K::KeyOggSize, false}, {K::KeyOutputDir, false}, {K::KeyOutputFileName, true},
                       {K::KeyWavFormat, false}, {K::KeyOggFormat, false}}),
      Concat(kCdBase, {{K::KeyWmaSize, false}, {K::KeyOutputDir, false}, {K::KeyOutputFileName, true},
                       {K::KeyWavFormat, false}, {K::KeyWmaFormat, false}}),
      Concat(kFileBase, {{K::KeyWmaSize, true}, {K::KeyInputDir, true}, {K::KeyOutputDir, true},
                         {K::KeyFileName, false}, {K::KeyOutputFileName, true}, {K::KeyWavFormat, true},
                         {K::KeyWmaFormat, true}}),
      Concat(kFileBase, {{K::KeyWmaSize, false}, {K::KeyInputDir, false}, {K::KeyOutputDir, false},
                         {K::KeyFileName, false}, {K::KeyOutputFileName, true}, {K::KeyWavFormat, false},
                         {K::KeyWmaFormat, false}}),
      Concat(kFileBase, {{K::KeyMp3Size, true}, {K::KeyInputDir, true}, {K::KeyOutputDir, true},
                         {K::KeyFileName, false}, {K::KeyOutputFileName, true}, {K::KeyWavFormat, true},
                         {K::KeyMp3Format, true}}),
  };
  return layouts;
}

// The system's locale-aware, case-sensitive text order.
int CompareText(const CStr& a, const CStr& b) {
  return QString::localeAwareCompare(QString::fromUtf8(a.GetText()), QString::fromUtf8(b.GetText()));
}

// Comparing instead of subtracting keeps large unsigned sizes from wrapping around, and the result
// never collides with the -2 that CompareItems uses for a key without an order.
template <class T>
int Compare(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// The header pictures by image index.
const char* const kHeaderIcons[] = {"audio-x-generic", "chronometer", "drive-harddisk", "dialog-information",
                                    "clock", "folder", "folder-open", "document-save", "text-x-generic"};

}  // namespace

// The same order as in kKinds; the length is repeated in the class declaration.
const int CTrackListCtrl::kColumnKeys[18] = {
    KeyTitle, KeyArtist, KeyNumber, KeyStartTime, KeyPlayTime, KeySize, KeyStatus, KeyMp3Size, KeyOggSize,
    KeyWmaSize, KeyInputDir, KeyOutputDir, KeyFileName, KeyOutputFileName, KeyWavFormat, KeyOggFormat,
    KeyWmaFormat, KeyMp3Format};

CTrackListCtrl::CTrackListCtrl(IFrameServices* frame, QWidget* parent)
    : CEnhancedListCtrl(parent), m_frame(frame) {
  // DefineLayouts has to run before LoadLayouts, or the built-in widths and visibility would
  // overwrite the loaded ones.
  setObjectName("TrackList");
  DefineLayouts();
  LoadLayouts(kLayoutSection);
  // The header is a window of its own: its menu is asked for there.
  GetHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GetHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (!IsDraggingRows()) ShowHeaderMenu(GetHeader()->mapToGlobal(pos));
  });
}

// Fills one column from its entry in kKinds and the layout's default visibility. The starting
// values are also kept as the defaults, which is why those are copied last, after the width and
// order are final.
void CTrackListCtrl::DefineColumn(ListColumnLayout& layout, int index, int key, bool visible) {
  const ColumnKind* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                        [key](const ColumnKind& k) { return k.key == key; });
  ListColumnInfo& c = layout.GetColumn(index);
  c.key = key;
  // The title stays visible whatever the layout says; ToggleColumn and UpdateColumnCommand keep to
  // the same rule.
  c.visible = key == KeyTitle ? true : visible;
  c.fixedWidth = false;
  c.fitToContent = false;
  c.editable = kind->editable;
  c.format = kind->format;
  c.caption = CStr(CLngString(kind->caption).GetText().c_str());
  // Wide enough for the caption and its picture in the desktop's font.
  c.width = std::max(kind->width, fontMetrics().horizontalAdvance(QString::fromUtf8(c.caption.GetText())) +
                                      (kind->image >= 0 ? 36 : 20));
  // Size columns must also hold a value as FormatSize writes it, with two spaces before the unit.
  if (kind->image == 2) c.width = std::max(c.width, fontMetrics().horizontalAdvance("999.99  MB") + 16);
  c.minimumWidth = kind->minimum;
  c.maximumWidth = kind->maximum;
  // The header reads #, Title, Artist, then the rest in index order.
  c.order = index == 0 ? 1 : index == 1 ? 2 : index == 2 ? 0 : index;
  c.image = kind->image;
  c.sortKind = 0;
  c.defaultWidth = c.width;
  c.defaultOrder = c.order;
  c.defaultVisible = c.visible;
}

// Builds the layouts of all the modes at once, so that a change of mode only has to select one.
void CTrackListCtrl::DefineLayouts() {
  const std::vector<L>& layouts = Layouts();
  for (int mode = 0; mode < static_cast<int>(layouts.size()); ++mode) {
    const L& columnsOfMode = layouts[static_cast<size_t>(mode)];
    ListColumnLayout& layout = GetLayout(mode, static_cast<int>(columnsOfMode.size()));
    for (int i = 0; i < static_cast<int>(columnsOfMode.size()); ++i)
      DefineColumn(layout, i, columnsOfMode[static_cast<size_t>(i)].key, columnsOfMode[static_cast<size_t>(i)].visible);
  }
}

void CTrackListCtrl::CreateImageLists() {
  setIconSize(QSize(18, 18));
  SetImageList(TrackStatusIcons());
  std::vector<QIcon> header;
  // The icons must keep the order of kHeaderIcons, since the columns refer to them by index.
  for (const char* name : kHeaderIcons) header.push_back(ThemeIcon(name));
  GetHeader()->SetImageList(std::move(header), QSize(11, 11));
}

// The result is the index within the layout, not the place on the screen. It differs between
// modes: as defined here, KeyOutputDir is 7 in mode 0 and 8 in mode 2. It is -1 when no layout is
// selected or the layout lacks the key.
int CTrackListCtrl::FindColumn(int key) const {
  const int current = GetCurrentLayout();
  if (current < 0) return -1;
  // GetLayout is not const, hence the cast; the layout is only read here.
  const ListColumnLayout& layout = const_cast<CTrackListCtrl*>(this)->GetLayout(current, 0);
  for (size_t i = 0; i < layout.columns.size(); ++i)
    if (layout.columns[i].key == key) return static_cast<int>(i);
  return -1;
}

bool CTrackListCtrl::SetCellText(int row, int key, const CStr& text) {
  const int column = FindColumn(key);
  if (column < 0 || row < 0 || row >= GetItemCount()) return false;
  // Text that is already there is not written again, so frequent refreshes leave the model alone,
  // and UpdateRow can tell from the result whether something changed.
  if (GetItemText(row, column) == text) return false;
  return SetItemText(row, column, text);
}

// A unit is used only above one whole of it: 1024 gives "1024  Bytes", 1536 gives "1.50  KB",
// 1048576 gives "1024.00  KB" and 1572864 gives "1.50  MB".
CStr CTrackListCtrl::FormatSize(uint64_t bytes) {
  char text[64];
  const double k = static_cast<double>(bytes) / 1024.0;
  if (k > 1) {
    const double m = k / 1024.0;
    if (m > 1) std::snprintf(text, sizeof text, "%4.2f  MB", m);
    else std::snprintf(text, sizeof text, "%4.2f  KB", k);
  } else {
    std::snprintf(text, sizeof text, "%llu  Bytes", static_cast<unsigned long long>(bytes));
  }
  return CStr(text);
}

bool CTrackListCtrl::SetSizeCell(int row, int key, uint64_t bytes) { return SetCellText(row, key, FormatSize(bytes)); }

void CTrackListCtrl::ShowColumn(int key, bool show) {
  const int column = FindColumn(key);
  // A column already in the wanted state is left alone.
  if (column >= 0 && IsColumnVisible(column) != show) SetColumnVisible(column, show);
}

void CTrackListCtrl::ToggleColumn(int key) {
  const int column = FindColumn(key);
  if (column >= 0 && key != KeyTitle) SetColumnVisible(column, !IsColumnVisible(column));
}

// The command id is the column key itself. A column the layout lacks is disabled and unchecked;
// the title is disabled too, as it cannot be hidden, but its check mark still follows its
// visibility.
void CTrackListCtrl::UpdateColumnCommand(CCmdUI& ui) {
  const int column = FindColumn(static_cast<int>(ui.id));
  if (column < 0) {
    ui.Enable(false);
    ui.SetCheck(false);
    return;
  }
  ui.Enable(static_cast<int>(ui.id) != KeyTitle);
  ui.SetCheck(IsColumnVisible(column));
}

// Without a current row the first one is edited. Column 0 is the title in every layout.
void CTrackListCtrl::EditSelectedTitle() {
  if (GetItemCount() == 0) return;
  const QModelIndex current = currentIndex();
  const int row = current.isValid() ? current.row() : 0;
  EditSubItem(row, 0, true);
}

// Keeps the linked list as a flat array, so that asking for the style of a row does not walk the
// list each time. The array is rebuilt when the list's generation differs from the stored one;
// code that frees or reorders items must therefore change the generation, or stale pointers would
// be returned here.
CTrackItem* CTrackListCtrl::ItemOfRow(int row) const {
  if (m_itemsGeneration != GetTrackListGeneration()) {
    m_items.clear();
    for (CTrackItem* item = theTrackList; item; item = item->next) m_items.push_back(item);
    m_itemsGeneration = GetTrackListGeneration();
  }
  return row >= 0 && row < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(row)] : nullptr;
}

// Later rules override earlier ones. A row that is playing takes its colour at once and ignores
// the rest; otherwise wma wins over ogg, ogg over mp3 and mp3 over wav, and a busy item replaces
// them all and turns bold. An odd row with both wav and mp3 present thus gets the mp3 tint (255,
// 250, 250).
ListRowStyle CTrackListCtrl::GetRowStyle(int row, int) const {
  ListRowStyle s;
  const bool odd = row % 2 != 0;
  s.background = odd ? QColor(250, 250, 255) : QColor(238, 244, 254);
  s.text = Qt::black;
  const CTrackItem* item = ItemOfRow(row);
  if (!item) return s;
  if (item->playState != PlayIdle) {
    s.background = QColor(192, 180, 255);
    return s;
  }
  if (item->wav.present) s.background = odd ? QColor(247, 247, 247) : QColor(235, 235, 235);
  if (item->mp3.present) s.background = odd ? QColor(255, 250, 250) : QColor(253, 240, 240);
  if (item->ogg.present) s.background = odd ? QColor(250, 255, 250) : QColor(240, 253, 240);
  if (item->wma.present) s.background = odd ? QColor(255, 250, 240) : QColor(255, 241, 217);
  if (item->busy) {
    s.bold = true;
    s.background = QColor(255, 215, 215);
  }
  return s;
}

int CTrackListCtrl::CompareItems(const CTrackItem& a, const CTrackItem& b, int key) {
  switch (key) {
    case KeyTitle: return CompareText(a.tags.title, b.tags.title);
    case KeyNumber: return Compare(a.cd.trackIndex, b.cd.trackIndex);
    case KeyStartTime:
      // A shorter text comes first, so "9:58" sorts before "10:02", which a plain text comparison
      // would reverse.
      if (a.cd.startText.GetLength() != b.cd.startText.GetLength())
        return Compare(a.cd.startText.GetLength(), b.cd.startText.GetLength());
      return CompareText(a.cd.startText, b.cd.startText);
    case KeyPlayTime: return Compare(a.seconds, b.seconds);
    case KeySize: return Compare(a.wav.size.load(), b.wav.size.load());
    case KeyMp3Size: return Compare(a.mp3.size.load(), b.mp3.size.load());
    case KeyOggSize: return Compare(a.ogg.size.load(), b.ogg.size.load());
    case KeyWmaSize: return Compare(a.wma.size.load(), b.wma.size.load());
    case KeyStatus: return CompareText(a.GetStatusText(), b.GetStatusText());
    case KeyInputDir: return CompareText(a.GetSourcePart().folder, b.GetSourcePart().folder);
    case KeyFileName: return CompareText(a.GetSourcePart().fileName, b.GetSourcePart().fileName);
    case KeyOutputDir: return CompareText(a.GetTargetPart().folder, b.GetTargetPart().folder);
    case KeyOutputFileName: return CompareText(a.GetTargetPart().fileName, b.GetTargetPart().fileName);
    case KeyWavFormat: return CompareText(a.wav.GetDescription(), b.wav.GetDescription());
    case KeyMp3Format: return CompareText(a.mp3.GetDescription(), b.mp3.GetDescription());
    case KeyOggFormat: return CompareText(a.ogg.GetDescription(), b.ogg.GetDescription());
    case KeyWmaFormat: return CompareText(a.wma.GetDescription(), b.wma.GetDescription());
    // Tells Sort that the key has no order.
    default: return -2;
  }
}

// Sorts a list of indexes rather than the items themselves, so that one permutation can be applied
// first to theTrackList and then to the rows.
void CTrackListCtrl::Sort(int column, bool ascending) {
  // A run walks the list: its order stays while it runs.
  if (canReorder && !canReorder()) return;
  const int count = GetTrackItemCount();
  // With different numbers of rows and items the index of an item would not be its row, and the
  // exchanges below would mix them up.
  if (count < 2 || count != GetItemCount() || GetCurrentLayout() < 0) return;
  const int key = GetLayout(GetCurrentLayout(), 0).GetColumn(column).key;
  // An item compared with itself gives 0 for each key that can be sorted, so -2 here can only mean
  // a key without an order.
  if (CompareItems(*theTrackList, *theTrackList, key) == -2) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<CTrackItem*> items;
  items.reserve(static_cast<size_t>(count));
  for (CTrackItem* item = theTrackList; item; item = item->next) items.push_back(item);
  std::vector<int> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    const int c = CompareItems(*items[static_cast<size_t>(x)], *items[static_cast<size_t>(y)], key);
    // Descending turns the test round instead of reversing the result, so equal items keep their
    // present order both ways.
    return ascending ? c < 0 : c > 0;
  });
  std::vector<CTrackItem*> sorted;
  sorted.reserve(items.size());
  for (int i : order) sorted.push_back(items[static_cast<size_t>(i)]);
  ReorderTrackList(sorted);
  // The rows follow the same permutation, one exchange per misplaced row.
  std::vector<int> rowOf(items.size()), atRow(items.size());
  std::iota(rowOf.begin(), rowOf.end(), 0);
  std::iota(atRow.begin(), atRow.end(), 0);
  const int columns = static_cast<int>(GetLayout(GetCurrentLayout(), 0).columns.size());
  // With order {2, 0, 1} rows A B C are to become C A B. Target 0 wants item 2 and exchanges rows
  // 0 and 2, giving C B A. Target 1 wants item 0, now in row 2, and exchanges rows 1 and 2, giving
  // C A B. Target 2 is already right.
  for (int target = 0; target < count; ++target) {
    const int wanted = order[static_cast<size_t>(target)];
    const int from = rowOf[static_cast<size_t>(wanted)];
    // Rows before the target are settled, so from is never smaller than target.
    if (from == target) continue;
    SwapRows(target, from, count, columns);
    // The item pushed out of the target row now sits in the row the wanted one came from; it has
    // to be read before atRow is overwritten.
    const int displaced = atRow[static_cast<size_t>(target)];
    atRow[static_cast<size_t>(from)] = displaced;
    rowOf[static_cast<size_t>(displaced)] = from;
    atRow[static_cast<size_t>(target)] = wanted;
    rowOf[static_cast<size_t>(wanted)] = target;
  }
  QApplication::restoreOverrideCursor();
}

void CTrackListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (!IsDraggingRows()) ShowRowMenu(event->globalPos());
}

// Loads the menu with the column commands and takes out those the current layout has no column
// for, so one menu resource serves all the modes.
void CTrackListCtrl::ShowHeaderMenu(const QPoint& globalPos) {
  OdMenu menu;
  if (!menu.LoadMenu(MenuColumns)) return;
  OdMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  // Goes backwards, because removing an entry shifts the positions after it. Entries with id 0
  // stay.
  for (int position = popup->GetMenuItemCount() - 1; position >= 0; --position) {
    const unsigned id = popup->GetMenuItemID(position);
    if (id != 0 && FindColumn(static_cast<int>(id)) < 0) popup->RemoveMenu(static_cast<unsigned>(position), MF_BYPOSITION);
  }
  // Removing commands can leave separators next to each other or at either end of the menu; these
  // go too.
  RemoveDoubledMenuSeparators(popup);
  while (popup->GetMenuItemCount() > 0 && popup->actions().front()->isSeparator()) popup->removeAction(popup->actions().front());
  while (popup->GetMenuItemCount() > 0 && popup->actions().back()->isSeparator()) popup->removeAction(popup->actions().back());
  if (!m_frame) return;
  unsigned popupText = 0;
  m_frame->LocalizeMenu(popup, &popupText, false, false);
  // States are set just before the menu opens, so the check marks fit the columns as they are now.
  m_frame->Commands().UpdateMenu(popup);
  if (const unsigned command = popup->TrackPopupMenu(globalPos)) m_frame->Commands().Post(command);
}

// The menu depends on the conversion mode; if none can be loaded, nothing is shown. Nothing is
// posted either when the menu returns 0.
void CTrackListCtrl::ShowRowMenu(const QPoint& globalPos) {
  if (!m_frame) return;
  OdMenu menu;
  if (!menu.LoadMenu(RowMenuOfMode(theSettings.GetMode()))) return;
  menu.LoadToolbar(kMainToolbarId);
  OdMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  m_frame->Commands().UpdateMenu(popup);
  if (const unsigned command = popup->TrackPopupMenu(globalPos)) m_frame->Commands().Post(command);
}
