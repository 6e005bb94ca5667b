/*
 * Puts the input folder tree and the track list side by side and keeps the rows in step with
 * theTrackList and the settings. LoadFromSettings chooses the visible panes and the mode's layout
 * and builds the rows again; the smaller update methods refresh single cells, rows or check marks.
 * Changes also flow back: check marks and edited labels are written to the items. While the code
 * itself sets check marks, m_filling is on, so that the change handlers react to the user alone.
 * The current row is remembered in a static member and restored after each rebuild.
 */
#include "app/tracklist/TrackListPanel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include "app/CommandTable.h"
#include "app/FrameServices.h"
#include "app/tracklist/TrackListCtrl.h"
#include "controls/ButtonST.h"
#include "controls/FolderTreeCtrl.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "core/TrackListLoader.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

// The row to select again after a rebuild or when the page is shown; -1 until a row is known.
// Being static, it outlives the panel.
int CTrackListPanel::theListSelectionRow = -1;
// The item UpdateRow last repainted for. It is not owned and may point to a freed item until
// UpdateRow has compared the list's generation.
CTrackItem* CTrackListPanel::theLastUpdatedItem = nullptr;

namespace {

QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }

// Hint texts over an empty list, by mode.
constexpr unsigned kHintIds[10] = {kStrHintCdToWav, kStrHintCdToMp3, kStrHintWavToMp3, kStrHintWavToOgg, kStrHintOggToWav, kStrHintCdToOgg, kStrHintCdToWma, kStrHintWmaToWav, kStrHintWavToWma, kStrHintMp3ToWav};

using K = CTrackListCtrl;

}  // namespace

// ---- the input folder panel ----

CFolderTreePanel::CFolderTreePanel(IFrameServices* frame, QWidget* parent)
    : CTABPage(kDlgFolderTreePanel, parent, frame) {
  setObjectName("FolderTreePanel");
  m_tree = new CFolderTreeCtrl(this);
  m_tree->setObjectName("InputFolderTree");
  SetControlId(m_tree, kIdcFolderTreePanelTree);
  m_caption = new CButtonST(this);
  m_caption->setObjectName("InputFolderCaption");
  m_caption->setFocusPolicy(Qt::NoFocus);
  SetControlId(m_caption, kIdcFolderTreePanelCaption);
  m_close = new CButtonST(QStringLiteral("x"), this);
  m_close->setObjectName("InputFolderClose");
  SetControlId(m_close, kIdcFolderTreePanelClose);
  connect(m_close, &QPushButton::clicked, this, [this] {
    if (m_frame) m_frame->Commands().Execute(kCmdDirectoryTree);
  });
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelChanged(); });
}

void CFolderTreePanel::AddToolTips() { AddToolTip(kIdcFolderTreePanelClose, kStrHideDirectoryTree); }

// Selects the saved input folder in the tree, or the nearest parent that can still be selected,
// and stores that one in the settings. m_reload is set after this, so that these selections do not
// switch the input folder.
void CFolderTreePanel::OnInitDialog() {
  m_caption->setText(Lng(kStrInfoWavToMp3Source));
  m_tree->Initialize();
  const std::string input = theSettings.GetInputDir().ToStdString();
  if (!input.empty() && !m_tree->SelectPath(input)) {
    // The folder went away: its nearest existing parent, at worst the root.
    std::string folder = input;
    // From "/music/old/" the last character goes first, then everything after the last slash,
    // which gives "/music/" and next "/". Dropping a character first makes this work with and
    // without a slash at the end.
    while (folder.size() > 1 && !m_tree->SelectPath(folder)) {
      folder.pop_back();
      folder.erase(folder.rfind('/') + 1);
    }
    // A path without any slash is cut down to nothing, as rfind then returns npos and npos + 1 is
    // 0.
    if (folder.empty()) folder = "/";
    theSettings.SetInputDir(CStr(folder.c_str()));
    // The loop ends at "/" without trying it, so the folder is selected here.
    m_tree->SelectPath(folder);
  }
  m_reload = true;
  InitPage();
}

// The caption and the button are 21 high and the tree starts right below. In a panel of 200 by 300
// the caption is 180 wide, the button takes the last 20 and the tree is 279 high.
void CFolderTreePanel::resizeEvent(QResizeEvent* event) {
  CTABPage::resizeEvent(event);
  const int cx = event->size().width(), cy = event->size().height();
  m_caption->setGeometry(0, 0, cx - 20, 17 + 4);
  m_close->setGeometry(cx - 20, 0, 20, 17 + 4);
  m_tree->setGeometry(0, 16 + 5, cx, cy - 16 - 5);
}

// The input folder stays as it is during a run and while the panel is being set up. The folder is
// switched first, so that the main window refreshes from the new one.
void CFolderTreePanel::OnTreeSelChanged() {
  if (IsBusy() || !m_reload) return;
  const std::string path = m_tree->GetSelectedPath();
  if (path.empty()) return;
  SwitchInputFolder(CStr(path.c_str()));
  if (IMainWindowServices* frame = GetMainWindowServices()) frame->RefreshAll();
}

// ---- the Track List panel ----

CTrackListPanel::CTrackListPanel(IFrameServices* frame, QWidget* parent)
    : CTABPage(kDlgTrackListPanel, parent, frame) {
  setObjectName("TrackListPanel");
  m_list = new CTrackListCtrl(frame, this);
  SetControlId(m_list, kIdcTrackListPanelList);
  // Sort asks this first, so a click on a header cannot reorder items under a run.
  m_list->canReorder = [] { return !IsBusy(); };
  m_folderPanel = new CFolderTreePanel(frame, this);
  m_hint = new QLabel(m_list->viewport());
  m_hint->setObjectName("TrackListHint");
  m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_hint->setWordWrap(true);
  // The hint covers the whole viewport, so it must let the mouse through.
  m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_hint->hide();
  OnInitDialog();
}

CTrackListPanel::~CTrackListPanel() { SaveState(); }

void CTrackListPanel::OnInitDialog() {
  m_folderPanel->OnInitDialog();
  m_splitter.Create(false, QRect(0, 0, 200, 200), this, 65535);
  m_splitter.SetPanes(m_folderPanel, m_list);
  m_splitter.SetOrientation(1);
  m_splitter.m_nPosition = Profile::GetInt("Settings", kTreeSplitter, 200);
  // Keeps the saved divider position until resizeEvent finds the panel wide enough for it.
  m_dividerWidth = m_splitter.m_nPosition;
  m_splitter.m_nFirstMinimum = 40;
  m_splitter.m_nSecondMinimum = 40;
  m_list->SetCheckBoxes(true);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->CreateImageLists();
  m_list->onEndLabelEdit = [this](const ListEditResult& r) { OnEndLabelEdit(r); };
  m_list->viewport()->installEventFilter(this);
  connect(m_list->model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
            // Text and icon changes arrive here too; only check marks set by the user matter.
            if (m_filling || !roles.contains(Qt::CheckStateRole)) return;
            for (int row = from.row(); row <= to.row(); ++row) OnCheckChanged(row);
          });
  connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!m_filling && current.isValid()) UpdateTrackInfoWindow(current.row());
          });
}

// Runs once: after an explicit call the destructor does not save again.
void CTrackListPanel::SaveState() {
  if (m_saved) return;
  m_saved = true;
  Profile::WriteInt("Settings", kTreeSplitter, m_splitter.m_nPosition);
  m_list->SaveLayouts(CTrackListCtrl::kLayoutSection);
}

bool CTrackListPanel::IsFolderTreeShown() { return Profile::GetInt("Settings", kAdvancedTrackList, 1) != 0; }

// The setting is written along with the pane, because LoadFromSettings decides from the setting
// whether to show the tree.
void CTrackListPanel::ToggleFolderTree() {
  Profile::WriteInt("Settings", kAdvancedTrackList, IsFolderTreeShown() ? 0 : 1);
  m_splitter.ToggleFirstPane();
}

void CTrackListPanel::resizeEvent(QResizeEvent* event) {
  CTABPage::resizeEvent(event);
  // A panel too small to hold both panes (before it is first laid out) does not move the
  // divider for good.
  const int width = event->size().width() - 6;
  // The saved position is put back before each layout, as an earlier narrow one may have moved it.
  if (m_dividerWidth >= 0) m_splitter.m_nPosition = m_dividerWidth;
  m_splitter.setGeometry(2, 3, width, event->size().height() - 6);
  // With a divider at 200 and a minimum of 40, a width of 280 or more ends this, and from then on
  // the user's own position counts.
  if (width >= m_dividerWidth + 2 * m_splitter.m_nSecondMinimum) m_dividerWidth = -1;
  UpdateEmptyHint();
}

void CTrackListPanel::showEvent(QShowEvent* event) {
  CTABPage::showEvent(event);
  RestoreSelection(theListSelectionRow, true);
}

bool CTrackListPanel::eventFilter(QObject* watched, QEvent* event) {
  // A click below the last row keeps the selection as it was.
  if (watched == m_list->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!m_list->indexAt(mouse->position().toPoint()).isValid()) return true;
  }
  return CTABPage::eventFilter(watched, event);
}

// Brings the panel in line with the settings after a change of mode, source or run state. The tree
// is hidden for a CD source even when the user has it switched on.
void CTrackListPanel::LoadFromSettings() {
  if (!IsFolderTreeShown() || theSettings.IsSourceCd())
    m_splitter.HideFirstPane();
  else
    m_splitter.ShowFirstPane(true);
  // Neither the tree nor a header click reloads or reorders the list under a run.
  m_folderPanel->GetTree()->setEnabled(!IsBusy());
  m_list->GetHeader()->setSectionsClickable(!IsBusy());
  // The current row must be read before the rows are deleted; without one the remembered row is
  // kept.
  theListSelectionRow = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : theListSelectionRow;
  m_list->DeleteAllItems();
  // The layout has to be selected before filling, since cells are looked up by key in the current
  // layout.
  m_list->SelectLayout(theSettings.GetMode());
  FillList(true);
}

void CTrackListPanel::OnLeavePage() {
  if (m_list->currentIndex().isValid()) theListSelectionRow = m_list->currentIndex().row();
}

// Walks rows and items together. Without rebuild the rows must already exist, one per item, and
// are only written again.
void CTrackListPanel::FillList(bool rebuild) {
  m_filling = true;
  m_list->SetRedraw(false);
  if (rebuild) m_list->DeleteAllItems();
  int row = 0;
  for (CTrackItem* item = theTrackList; item; item = item->next, ++row) FillRow(row, item, rebuild);
  m_list->SetRedraw(true);
  m_filling = false;
  // The hint update enables a list that has items, which has to happen before RestoreSelection
  // gives it the focus. As m_filling is already off, a newly selected row also reaches the track
  // info window.
  UpdateEmptyHint();
  if (m_list->GetItemCount() > 0) {
    if (theListSelectionRow < 0) theListSelectionRow = 0;
    RestoreSelection(theListSelectionRow, false);
  }
}

// Writes all the cells of a row; those whose key the layout lacks are ignored by SetCellText.
void CTrackListPanel::FillRow(int row, CTrackItem* item, bool insert) {
  if (!item) return;
  // The old value is put back at the end: within FillList the flag must stay on for the remaining
  // rows, while UpdateSelectedRow needs it off again.
  const bool filling = m_filling;
  m_filling = true;
  if (insert) m_list->InsertItemWithImage(row, item->tags.title, item->GetStatusIcon());
  m_list->SetCheck(row, item->checked);
  K& l = *m_list;
  l.SetCellText(row, K::KeyTitle, item->tags.title);
  l.SetCellText(row, K::KeyNumber, item->tags.FormatTrackNumber());
  l.SetCellText(row, K::KeyStatus, item->GetStatusText());
  const bool cd = theSettings.IsSourceCd();
  // A CD track that is not audio shows only title, number and status; its other cells are not
  // written.
  if (!(cd && !item->cd.isAudio)) {
    l.SetCellText(row, K::KeyArtist, item->tags.artist);
    l.SetCellText(row, K::KeyPlayTime, item->playTimeText);
    l.SetCellText(row, K::KeyWavFormat, item->wav.GetDescription());
    l.SetCellText(row, K::KeyOutputDir, item->GetTargetPart().folder);
    l.SetCellText(row, K::KeyOutputFileName, item->GetTargetPart().fileName);
    l.SetSizeCell(row, K::KeySize, item->wav.size);
    if (cd) {
      l.SetCellText(row, K::KeyStartTime, item->cd.startText);
    } else {
      l.SetCellText(row, K::KeyInputDir, item->GetSourcePart().folder);
      l.SetCellText(row, K::KeyFileName, item->GetSourcePart().fileName);
    }
    if (theSettings.IsSourceMp3() || theSettings.IsTargetMp3()) {
      l.SetCellText(row, K::KeyMp3Format, item->mp3.GetDescription());
      l.SetSizeCell(row, K::KeyMp3Size, item->mp3.size);
    }
    if (theSettings.IsSourceOgg() || theSettings.IsTargetOgg()) {
      l.SetCellText(row, K::KeyOggFormat, item->ogg.GetDescription());
      l.SetSizeCell(row, K::KeyOggSize, item->ogg.size);
    }
    if (theSettings.IsSourceWma() || theSettings.IsTargetWma()) {
      l.SetCellText(row, K::KeyWmaFormat, item->wma.GetDescription());
      l.SetSizeCell(row, K::KeyWmaSize, item->wma.size);
    }
  }
  m_filling = filling;
}

// The light update for an item being worked on: status text, icon and check mark. It leaves
// m_filling off, so it must not be called in the middle of a fill.
void CTrackListPanel::UpdateRow(int row, CTrackItem* item) {
  // The remembered item may have been freed with the list it belonged to.
  static unsigned generation = 0;
  if (generation != GetTrackListGeneration()) {
    generation = GetTrackListGeneration();
    theLastUpdatedItem = nullptr;
  }
  if (!item) {
    theLastUpdatedItem = nullptr;
    return;
  }
  m_filling = true;
  bool changed = m_list->SetCellText(row, K::KeyStatus, item->GetStatusText());
  // The |= makes sure the icon is written even when the status text has already changed.
  changed |= SetRowImage(row, item->GetStatusIcon());
  if (m_list->GetCheck(row) != item->checked) {
    m_list->SetCheck(row, item->checked);
    changed = true;
  }
  m_filling = false;
  // When work moves on to another item the row colours change as well, which no cell write
  // reports, so the view is repainted. Further changes of the same item rely on the cell updates
  // alone.
  if (changed && item != theLastUpdatedItem) {
    const int last = GetTrackItemIndex(theLastUpdatedItem);
    if (last >= 0) m_list->update(m_list->model()->index(last, 0));
    m_list->viewport()->update();
    theLastUpdatedItem = item;
  }
}

// Pending items are skipped but still counted, so row keeps matching the item.
void CTrackListPanel::UpdateActiveRows() {
  m_list->SetRedraw(false);
  int row = 0;
  for (CTrackItem* item = theTrackList; item; item = item->next, ++row)
    if (!item->IsPending()) UpdateRow(row, item);
  m_list->SetRedraw(true);
}

bool CTrackListPanel::SetRowImage(int row, int image) {
  if (m_list->GetItemImage(row) == image) return false;
  return m_list->SetItemImage(row, image);
}

// All four sizes are offered; the current layout decides which of them are shown.
void CTrackListPanel::WriteSizeCells(int row, const CTrackItem& item) {
  m_list->SetSizeCell(row, K::KeySize, item.wav.size);
  m_list->SetSizeCell(row, K::KeyMp3Size, item.mp3.size);
  m_list->SetSizeCell(row, K::KeyOggSize, item.ogg.size);
  m_list->SetSizeCell(row, K::KeyWmaSize, item.wma.size);
}

// No check mark is written here, so m_filling is not needed.
void CTrackListPanel::RefreshRow(int row, CTrackItem* item) {
  if (!item) return;
  SetRowImage(row, item->GetStatusIcon());
  m_list->SetCellText(row, K::KeyStatus, item->GetStatusText());
  WriteSizeCells(row, *item);
  m_list->viewport()->update();
}

void CTrackListPanel::RefreshAllRows() {
  // Without the flag each SetCheck that changes a mark would run OnCheckChanged.
  m_filling = true;
  m_list->SetRedraw(false);
  int row = 0;
  for (CTrackItem* item = theTrackList; item; item = item->next, ++row) {
    m_list->SetCheck(row, item->checked);
    SetRowImage(row, item->GetStatusIcon());
    m_list->SetCellText(row, K::KeyStatus, item->GetStatusText());
    WriteSizeCells(row, *item);
  }
  m_list->SetRedraw(true);
  m_filling = false;
}

int CTrackListPanel::GetSelectedRow() const {
  const std::vector<int> rows = m_list->GetSelectedRows();
  return rows.empty() ? -1 : rows.front();
}

// With nothing selected the item is written to the first row.
void CTrackListPanel::UpdateSelectedRow(CTrackItem* item) {
  const int row = GetSelectedRow();
  FillRow(row < 0 ? 0 : row, item, false);
}

// Copies the marks from the rows to the items, the other way round from RefreshAllRows, and stops
// at the shorter of the two. The totals are not refreshed.
void CTrackListPanel::SyncChecksFromList() {
  int row = 0;
  for (CTrackItem* item = theTrackList; item && row < m_list->GetItemCount(); item = item->next, ++row)
    item->checked = m_list->GetCheck(row);
}

void CTrackListPanel::OnCheckChanged(int row) {
  CTrackItem* item = row >= 0 && row < GetTrackItemCount() ? GetTrackItemAt(row) : nullptr;
  if (!item) return;
  const bool checked = m_list->GetCheck(row);
  // An item that already has this state needs no new totals.
  if (item->checked == checked) return;
  item->checked = checked;
  if (m_frame) m_frame->RefreshTotals();
}

void CTrackListPanel::UpdateEmptyHint() {
  if (!HasTrackItems()) {
    m_list->setEnabled(false);
    const QRect area = m_list->viewport()->rect();
    m_hint->setGeometry(area.left(), area.top(), area.width(), area.height());
    const int mode = theSettings.GetMode();
    // A mode outside 0 to 9 shows the hint of mode 0.
    m_hint->setText(Lng(kHintIds[mode >= 0 && mode < 10 ? mode : 0]));
    m_hint->show();
  } else {
    m_list->setEnabled(true);
    m_hint->hide();
  }
}

// The row is clamped to the list: in a list of 4 rows, 9 selects row 3 and -1 selects row 0. The
// list also takes the focus, and any wider selection is replaced by this one row.
void CTrackListPanel::RestoreSelection(int row, bool repaint) {
  if (m_list->GetItemCount() == 0) return;
  if (row < 0) row = 0;
  row = std::min(row, m_list->GetItemCount() - 1);
  const QModelIndex index = m_list->model()->index(row, 0);
  m_list->setFocus();
  m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (repaint) m_list->viewport()->update();
}

// Takes over an edited title or artist. The output names are updated with either, so the folder
// and file name cells are written again as well. All the cells are written from the item, so the
// row shows what was stored.
void CTrackListPanel::OnEndLabelEdit(const ListEditResult& result) {
  if (result.cancelled) return;
  const int row = result.row;
  theListSelectionRow = row;
  CTrackItem* item = row >= 0 && row < GetTrackItemCount() ? GetTrackItemAt(row) : nullptr;
  if (item) {
    const CStr text(result.text.toUtf8().constData());
    // Columns 0 and 1 are title and artist in every layout, and no other column is editable.
    if (result.column == 0) {
      if (!(text == item->tags.title)) {
        // Marks the title as edited only when the text really differs, not when an edit ends
        // unchanged.
        item->tags.titleEdited = true;
        item->tags.title = text;
        item->UpdateOutputNames();
      }
    } else if (result.column == 1) {
      if (!(text == item->tags.artist)) {
        item->tags.artist = text;
        item->UpdateOutputNames();
      }
    }
    m_list->SetCellText(row, K::KeyTitle, item->tags.title);
    m_list->SetCellText(row, K::KeyArtist, item->tags.artist);
    m_list->SetCellText(row, K::KeyOutputDir, item->GetTargetPart().folder);
    m_list->SetCellText(row, K::KeyOutputFileName, item->GetTargetPart().fileName);
    UpdateTrackInfoWindow(row);
  }
  RestoreSelection(row, true);
}
