/*
 * Lets the user order and switch the grouping levels of an album tree by working on a preview of
 * one sample album. The order lives in the tree control's own format array, while the on or off
 * state lives in the state images of the nodes. Moves and toggles change one of these and then
 * call RefreshPreview, which rebuilds the nodes and carries the states over by level name. Only
 * Save leaves out the levels that are off, through GetChosenFormat, and writes the result to the
 * profile.
 */
#include "albummanager/FreedbTreeViewPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "albummanager/AlbumsTreeCtrl.h"
#include "albummanager/SettingsPageIcons.h"
#include "controls/ButtonST.h"
#include "core/Lng.h"
#include "freedb/AlbumInfo.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

namespace {

// These are positions in the list LevelStateImages returns, so its order of empty, off, on must
// match them.
constexpr int kOff = 1;
constexpr int kOn = 2;
// The level names of the preview; fixed words, also how the page knows its levels.
constexpr const char* kLevelNames[] = {"Category", "Artist", "Album", "Disk ID"};

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }

// Index 0 unused, 1 off, 2 on: the style's own check boxes.
std::vector<QPixmap> LevelStateImages(QWidget* widget) {
  std::vector<QPixmap> images{QPixmap()};
  for (QStyle::StateFlag state : {QStyle::State_Off, QStyle::State_On}) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = QRect(1, 1, 14, 14);
    option.state = QStyle::State_Enabled | state;
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
    images.push_back(pixmap);
  }
  return images;
}

}  // namespace

CFreedbTreeViewPage::CFreedbTreeViewPage(QWidget* parent) : CDlgSettingsPage(kDlgFreedbTreeView, 0, parent) {}

CFreedbTreeViewPage::~CFreedbTreeViewPage() {
  // The tree outlives this part of the page while the window tree is taken down.
  if (m_tree != nullptr) m_tree->onSelectionChanged = nullptr;
}

bool CFreedbTreeViewPage::CreatePage(QWidget* parent) {
  if (parent == nullptr) return false;
  return CDlgSettingsPage::CreatePage(parent);
}

void CFreedbTreeViewPage::OnInitDialog() {
  auto* group = new QGroupBox(Text(kStrAlbumTreeView), this);
  group->setObjectName(QString::number(kIdcTreeViewGroup));
  m_tree = new CAlbumsTreeCtrl(group);
  m_tree->setObjectName(QString::number(kIdcTreeViewTree));
  m_up = MakeIconButton(group, kIdcTreeViewUp, IconUp, IconUpHover, Text(kStrTipMoveItemUp));
  m_down = MakeIconButton(group, kIdcTreeViewDown, IconDown, IconDownHover, Text(kStrTipMoveItemDown));
  m_toggle = MakeIconButton(group, kCmdToggleLevel, IconVisible, IconVisible, Text(kStrTipToggleItem));
  auto* side = new QVBoxLayout;
  side->addWidget(m_up);
  side->addWidget(m_down);
  side->addWidget(m_toggle);
  side->addStretch();
  auto* groupLayout = new QHBoxLayout(group);
  groupLayout->addWidget(m_tree, 1);
  groupLayout->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(group);

  // The format has to be loaded before RefreshPreview runs, because with an empty tree the preview
  // takes both its order and its switches from it.
  m_tree->LoadSettings();
  m_tree->SetLevelToggleMode(true);
  m_tree->SetStateImageList(LevelStateImages(m_tree));
  m_tree->onSelectionChanged = [this](int) { OnTreeSelChanged(); };
  RefreshPreview();
}

// The code is the position in kLevelNames plus one: "Artist" gives 2 and "Disk ID" gives 4. Text
// that is no level name gives 0, which is not a valid level code.
int CFreedbTreeViewPage::LevelCode(const QString& text) {
  for (int i = 0; i < 4; ++i)
    if (text == kLevelNames[i]) return i + 1;
  return 0;
}

std::vector<QModelIndex> CFreedbTreeViewPage::Chain() const {
  std::vector<QModelIndex> chain;
  QAbstractItemModel* model = m_tree->model();
  // The sample is a single album, so following the first child of each node visits its levels from
  // the top down.
  for (QModelIndex node = model->index(0, 0, {}); node.isValid(); node = model->index(0, 0, node))
    chain.push_back(node);
  return chain;
}

// Rebuilds the sample album from the current format while keeping the switches and the selection.
// Both are read from the old nodes first, since RemoveAllAlbums takes those away.
void CFreedbTreeViewPage::RefreshPreview() {
  m_tree->setUpdatesEnabled(false);
  const QString remembered = m_tree->GetItemText(m_tree->currentIndex());
  bool on[5] = {};
  std::array<int, 4>& format = m_tree->GetTreeFormat();
  // An empty tree has no switches to read, so the stored format supplies them: its codes up to the
  // first one outside 1 to 4 are on.
  if (m_tree->GetItemCount() == 0) {
    size_t used = 0;
    for (int code : format) {
      if (code < 1 || code > 4) break;
      on[code] = true;
      ++used;
    }
    // Levels missing from the format are appended switched off, so that the preview can still show
    // them. A stored {2, 3, -1, -1} becomes {2, 3, 1, 4}, with only artist and album on.
    for (int code = 1; code <= 4; ++code) {
      if (std::find(format.begin(), format.begin() + used, code) != format.begin() + used) continue;
      if (used < format.size()) format[used++] = code;
    }
  } else {
    // The nodes still stand in the old order here, so each state is filed under its level code and
    // not under its position.
    for (const QModelIndex& node : Chain())
      on[LevelCode(m_tree->GetItemText(node))] = m_tree->GetItemStateImage(node) == kOn;
  }
  // Each field holds the name of its own level, which is what lets LevelCode recognise a node by
  // its text after the rebuild.
  CAlbumInfo sample;
  sample.SetCategory(kLevelNames[0]);
  sample.SetArtist(kLevelNames[1]);
  sample.SetTitle(kLevelNames[2]);
  sample.SetDiscId(kLevelNames[3]);
  sample.GetTrack(0).SetTitle("!");
  m_tree->RemoveAllAlbums();
  m_tree->InsertAlbum(sample, -1);
  QModelIndex select;
  for (const QModelIndex& node : Chain()) {
    const QString text = m_tree->GetItemText(node);
    if (on[LevelCode(text)]) m_tree->SetItemStateImage(node, kOn);
    // The selection is matched by text, so it follows a level that has just moved and the user can
    // press the same button again.
    if (text == remembered) select = node;
  }
  m_tree->expandAll();
  if (select.isValid()) m_tree->setCurrentIndex(select);
  m_tree->setUpdatesEnabled(true);
  OnTreeSelChanged();
}

void CFreedbTreeViewPage::OnTreeSelChanged() {
  if (m_up == nullptr) return;
  const QModelIndex selected = m_tree->currentIndex();
  if (!selected.isValid()) {
    m_up->EnableWindow(false);
    m_down->EnableWindow(false);
    return;
  }
  // The preview has levels 0 to 3; the top one cannot go up and the bottom one cannot go down.
  const int level = m_tree->GetItemLevel(selected);
  m_up->EnableWindow(level != 0);
  m_down->EnableWindow(level != 3);
  const unsigned icon = m_tree->GetItemStateImage(selected) == kOff ? IconHidden : IconVisible;
  m_toggle->SetIcon(SettingsButtonIcon(icon), SettingsButtonIcon(icon));
}

bool CFreedbTreeViewPage::OnCommand(unsigned id) {
  // With no tree or no selection the level is -1, which fails both range checks below, so a move
  // command is taken but changes nothing.
  const QModelIndex selected = m_tree != nullptr ? m_tree->currentIndex() : QModelIndex();
  const int level = selected.isValid() ? m_tree->GetItemLevel(selected) : -1;
  switch (id) {
    case kIdcTreeViewUp:
      if (level >= 1 && level <= 3) Swap(level - 1, level);
      return true;
    case kIdcTreeViewDown:
      if (level >= 0 && level <= 2) Swap(level, level + 1);
      return true;
    case kCmdToggleLevel: OnToggle(); return true;
    default: return false;
  }
}

// Only the order changes here. RefreshPreview then finds a filled tree and reads the switches from
// its nodes, so each level keeps its own state: {1, 2, 3, 4} with 1 and 2 swapped becomes {1, 3,
// 2, 4}, and an artist level that was off stays off.
void CFreedbTreeViewPage::Swap(int a, int b) {
  std::array<int, 4>& format = m_tree->GetTreeFormat();
  std::swap(format[static_cast<size_t>(a)], format[static_cast<size_t>(b)]);
  RefreshPreview();
}

void CFreedbTreeViewPage::OnToggle() {
  const QModelIndex selected = m_tree->currentIndex();
  if (!selected.isValid()) return;
  m_tree->SetItemStateImage(selected, m_tree->GetItemStateImage(selected) == kOff ? kOn : kOff);
  RefreshPreview();
}

// The tree's own format also contains the levels that are off, so the result is collected from the
// nodes instead. With the chain category, artist, album, disc id and only artist and album on, it
// is {2, 3, -1, -1}.
std::array<int, 4> CFreedbTreeViewPage::GetChosenFormat() const {
  std::array<int, 4> format{-1, -1, -1, -1};
  size_t used = 0;
  for (const QModelIndex& node : Chain()) {
    if (m_tree->GetItemStateImage(node) != kOn) continue;
    const int code = LevelCode(m_tree->GetItemText(node));
    if (code != 0 && used < format.size()) format[used++] = code;
  }
  if (used == 0) format[0] = 4;  // the disc id alone
  return format;
}

void CFreedbTreeViewPage::Save() {
  if (m_tree == nullptr) return;
  const std::array<int, 4> format = GetChosenFormat();
  uint8_t bytes[16];
  // Each code is stored as four bytes, lowest byte first, whatever the byte order of the machine:
  // 2 becomes 02 00 00 00 and -1 becomes FF FF FF FF.
  for (size_t i = 0; i < 4; ++i)
    for (size_t b = 0; b < 4; ++b)
      bytes[i * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(format[i]) >> (8 * b));
  Profile::WriteBinary("FreeDB", "TreeFormat", bytes, sizeof bytes);
}

void CFreedbTreeViewPage::SetDefaults() {
  if (m_tree == nullptr) return;
  m_tree->GetTreeFormat() = {1, 2, 3, -1};
  // The tree must be emptied before the refresh; otherwise RefreshPreview would keep the old
  // switches instead of taking them from the new format, in which the disc id is off.
  m_tree->RemoveAllAlbums();
  RefreshPreview();
}
