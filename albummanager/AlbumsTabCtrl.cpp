#include "albummanager/AlbumsTabCtrl.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "albummanager/AlbumIcons.h"
#include "albummanager/FreedbMenu.h"
#include "core/Lng.h"
#include "resources/ControlIds.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }

struct TabInfo {
  unsigned treeId, caption, image, albumMenu, groupMenu;
};
constexpr TabInfo kTabs[3] = {
    {kIdcAlbumsTabSearchTree, kStrTabSearch, IconAlbumsTabFirst, IDR_FREEDB_RMENU_SEARCH_ALBUM, IDR_FREEDB_RMENU_SEARCH_GROUP},
    {kIdcAlbumsTabCdPlayerTree, kStrCdPlayerIni, IconAlbumsTabFirst + 1, IDR_FREEDB_RMENU_CDPLAYER_ALBUM,
     IDR_FREEDB_RMENU_CDPLAYER_GROUP},
    {kIdcAlbumsTabLocalDbTree, kStrLocalDatabase, IconAlbumsTabFirst + 2, IDR_FREEDB_RMENU_LOCALDB_ALBUM,
     IDR_FREEDB_RMENU_LOCALDB_GROUP},
};

// A label that ends in an ellipsis when its text is too long for it.
class CElidedLabel : public QLabel {
public:
  using QLabel::QLabel;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect area = contentsRect();
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(area, static_cast<int>(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
  }
};

}  // namespace

// ---- CToggleIconButton ------------------------------------------------------------------------

CToggleIconButton::CToggleIconButton(const QString& caption, QWidget* parent) : CButtonST(caption, parent) {
  DrawBorder(false);
  DrawTransparent();
  SetState(0);
}

void CToggleIconButton::SetState(int state) {
  m_state = state != 0 ? 1 : 0;
  const QPixmap icon = AlbumManagerIcon(m_state ? IconHidden : IconVisible);
  SetIcon(icon, icon);
  setAccessibleDescription(m_state ? "on" : "off");
}

void CToggleIconButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SetState(1 - m_state);
}

void CToggleIconButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CToggleIconButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && onRButtonUp && parentWidget())
    onRButtonUp(mapTo(parentWidget(), event->position().toPoint()));
}

// ---- CAlbumsTabCtrl ---------------------------------------------------------------------------

CAlbumsTabCtrl::CAlbumsTabCtrl(QWidget* parent) : QWidget(parent) {
  m_tabBar = new QTabBar(this);
  m_pane = new QWidget(this);
  for (auto*& tree : m_trees) tree = new CAlbumsTreeCtrl(m_pane);
  m_countButton = new QCheckBox("#", this);
  m_lengthButton = new QCheckBox("T", this);
  m_countLabel = new CElidedLabel(this);
  m_filterPanel = new QWidget(m_pane);
  m_progress = new QProgressBar(m_filterPanel);
  m_cancel = new CButtonST(m_filterPanel);
  m_filterLabel = new QLabel(m_filterPanel);
  m_timer.setInterval(200);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CAlbumsTabCtrl::~CAlbumsTabCtrl() {
  // The trees go after this object; what they report on their way out reaches nobody.
  for (CAlbumsTreeCtrl* tree : m_trees) {
    tree->onNotify = nullptr;
    tree->onSelectionChanged = nullptr;
    disconnect(tree, nullptr, this, nullptr);
  }
  disconnect(m_tabBar, nullptr, this, nullptr);
}

void CAlbumsTabCtrl::Init() {
  if (m_initialised) return;
  m_initialised = true;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  m_tabBar->setDrawBase(true);
  m_tabBar->setExpanding(false);
  m_tabBar->setIconSize(QSize(16, 16));
  layout->addWidget(m_tabBar);

  auto* grid = new QGridLayout(m_pane);
  grid->setContentsMargins(2, 0, 2, 0);
  for (int tab = 0; tab < 3; ++tab) {
    CAlbumsTreeCtrl* tree = m_trees[tab];
    tree->setObjectName(QString::number(kTabs[tab].treeId));
    tree->SetMenuIds(kTabs[tab].albumMenu, kTabs[tab].groupMenu);
    tree->setVisible(tab == kTabSearch);
    grid->addWidget(tree, 0, 0);
    tree->onNotify = [this](CAlbumsTreeCtrl& t, int code) {
      if (code == ATN_CONTENTCHANGED) OnContentChanged(t);
      else if (code == ATN_FILTERDONE) OnFilterDone(t);
    };
    tree->onSelectionChanged = [this, tree](int) {
      if (tree == GetCurrentTree()) ForwardNotify(*tree, TVN_SELCHANGED);
    };
    connect(tree, &QTreeView::doubleClicked, this, [this, tree] { ForwardNotify(*tree, NM_DBLCLK); });
  }
  // The filter's progress takes the tree's place while a large tree is filtered.
  auto* filterLayout = new QGridLayout(m_filterPanel);
  m_filterLabel->setText(Text(kStrFiltering));
  m_filterLabel->setAlignment(Qt::AlignCenter);
  m_progress->setRange(0, 100);
  m_progress->setTextVisible(false);
  m_cancel->SetAsCancelButton();
  m_cancel->setFixedSize(80, 22);
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCommand(kIdcAlbumsTabCancelFilter); });
  filterLayout->addWidget(m_filterLabel, 0, 0, 1, 2);
  filterLayout->addWidget(m_progress, 1, 0);
  filterLayout->addWidget(m_cancel, 1, 1);
  filterLayout->setRowStretch(2, 1);
  grid->addWidget(m_filterPanel, 0, 0);
  m_filterPanel->hide();
  layout->addWidget(m_pane, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(3, 0, 4, 2);
  for (QCheckBox* button : {m_countButton, m_lengthButton}) {
    button->setObjectName(
        QString::number(button == m_countButton ? kIdcAlbumsTabCountButton : kIdcAlbumsTabLengthButton));
    button->hide();
    bottom->addWidget(button);
  }
  connect(m_countButton, &QCheckBox::clicked, this, [this] { OnCommand(kIdcAlbumsTabCountButton); });
  connect(m_lengthButton, &QCheckBox::clicked, this, [this] { OnCommand(kIdcAlbumsTabLengthButton); });
  m_countLabel->setObjectName(QString::number(kIdcAlbumsTabCount));
  m_countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_countLabel->setMinimumWidth(20);
  bottom->addWidget(m_countLabel, 1);
  layout->addLayout(bottom);

  connect(m_tabBar, &QTabBar::currentChanged, this, [this] {
    OnSelChange();
    if (onTabChanged) onTabChanged();
  });
  for (int tab = 0; tab < 3; ++tab) ShowTab(tab, true);
  m_tabBar->setCurrentIndex(0);
  OnSelChange();
}

CAlbumsTreeCtrl* CAlbumsTabCtrl::GetCurrentTree() const { return m_current ? m_current : m_trees[kTabSearch]; }

int CAlbumsTabCtrl::TabOfTree(const CAlbumsTreeCtrl* tree) const {
  for (int tab = 0; tab < 3; ++tab)
    if (m_trees[tab] == tree) return tab;
  return -1;
}

int CAlbumsTabCtrl::PositionOf(int tab) const {
  int position = 0;
  for (int other = 0; other < tab; ++other) position += m_shown[other] ? 1 : 0;
  return position;
}

void CAlbumsTabCtrl::ShowTab(int tab, bool show) {
  if (tab < 0 || tab > 2 || m_shown[tab] == show) return;
  const int position = PositionOf(tab);
  if (show) {
    m_shown[tab] = true;
    // The notifications of the insertion are not a user's tab change.
    QSignalBlocker blocker(m_tabBar);
    m_tabBar->insertTab(position, QIcon(AlbumManagerIcon(kTabs[tab].image)), Text(kTabs[tab].caption));
    m_tabBar->setTabData(position, tab);
    if (m_tabBar->count() == 1) {
      m_tabBar->setCurrentIndex(0);
      blocker.unblock();
      OnSelChange();
    }
    return;
  }
  m_shown[tab] = false;
  const bool wasCurrent = GetCurrentTree() == m_trees[tab];
  {
    const QSignalBlocker blocker(m_tabBar);
    m_tabBar->removeTab(position);
  }
  if (wasCurrent && m_tabBar->count() > 0) {
    const QSignalBlocker blocker(m_tabBar);
    m_tabBar->setCurrentIndex(0);
  }
  if (wasCurrent) {
    OnSelChange();
    if (onTabChanged) onTabChanged();
  }
}

void CAlbumsTabCtrl::OnSelChange() {
  setUpdatesEnabled(false);
  for (CAlbumsTreeCtrl* tree : m_trees) tree->hide();
  const int index = m_tabBar->currentIndex();
  if (index >= 0) m_current = m_trees[m_tabBar->tabData(index).toInt()];
  CAlbumsTreeCtrl* tree = GetCurrentTree();
  const QSignalBlocker a(m_countButton), b(m_lengthButton);
  m_countButton->setChecked((tree->GetFilterFlags() & kFilterTrackCount) != 0);
  m_lengthButton->setChecked((tree->GetFilterFlags() & kFilterTrackLengths) != 0);
  EnableFilterButtons(true);
  OnContentChanged(*tree);
  ShowFilterProgress(tree->IsFilterRunning());
  if (index >= 0) tree->setFocus();
  if (m_notify && ForwardNotify(*tree, TVN_SELCHANGING) == 0) ForwardNotify(*tree, TVN_SELCHANGED);
  setUpdatesEnabled(true);
}

void CAlbumsTabCtrl::SelectTree(CAlbumsTreeCtrl* tree) {
  for (int i = 0; i < m_tabBar->count(); ++i) {
    if (m_trees[m_tabBar->tabData(i).toInt()] != tree) continue;
    m_notify = false;
    {
      const QSignalBlocker blocker(m_tabBar);
      m_tabBar->setCurrentIndex(i);
    }
    OnSelChange();
    m_notify = true;
    if (onTabChanged) onTabChanged();
    return;
  }
}

int CAlbumsTabCtrl::ForwardNotify(CAlbumsTreeCtrl& tree, int code) {
  return onTreeNotify ? onTreeNotify(tree, code) : 0;
}

void CAlbumsTabCtrl::OnContentChanged(CAlbumsTreeCtrl& tree) {
  if (&tree != GetCurrentTree()) return;
  // Deleted albums leave empty slots, which are not counted.
  int stored = 0;
  for (int i = 0; i < tree.GetCount(); ++i) stored += tree.GetAlbum(i).IsValid() ? 1 : 0;
  char text[256];
  std::snprintf(text, sizeof text, CFreedbLngString(kStrShownAlbumsOfTotal).GetText().c_str(),
                static_cast<unsigned>(tree.GetMatchedCount()), static_cast<unsigned>(stored));
  m_countLabel->setText(QString::fromUtf8(text));
  m_countLabel->setToolTip(m_countLabel->text());
}

bool CAlbumsTabCtrl::OnCommand(unsigned id) {
  switch (id) {
    case kIdcAlbumsTabCancelFilter:
      GetCurrentTree()->StopFilter();
      return true;
    case kIdcAlbumsTabCountButton:
    case kIdcAlbumsTabLengthButton:
      OnFilterOption();
      return true;
    default:
      return parentWidget() != nullptr && SendCommand(parentWidget(), id);
  }
}

void CAlbumsTabCtrl::OnFilterOption() {
  CAlbumsTreeCtrl* tree = GetCurrentTree();
  if (tree->GetCount() > kProgressThreshold) {
    m_progress->setValue(0);
    ShowFilterProgress(true);
    m_timer.start();
  }
  tree->SetFilterFlags((m_countButton->isChecked() ? kFilterTrackCount : 0) |
                       (m_lengthButton->isChecked() ? kFilterTrackLengths : 0));
  EnableFilterButtons(false);
  tree->StartFilter();
}

void CAlbumsTabCtrl::OnTimer() {
  CAlbumsTreeCtrl* tree = GetCurrentTree();
  const int count = tree->GetCount();
  if (count > 0) m_progress->setValue(static_cast<int>(tree->GetFilterProgress() * 100 / count));
}

void CAlbumsTabCtrl::OnFilterDone(CAlbumsTreeCtrl& tree) {
  if (&tree != GetCurrentTree()) return;
  ShowFilterProgress(false);
  EnableFilterButtons(true);
  m_timer.stop();
}

void CAlbumsTabCtrl::EnableFilterButtons(bool enable) {
  CAlbumsTreeCtrl* tree = GetCurrentTree();
  const bool reference = enable && tree->GetReferenceAlbum() != nullptr;
  m_countButton->setEnabled(reference);
  // CDPLAYER.INI entries have no track lengths.
  m_lengthButton->setEnabled(reference && tree != m_trees[kTabCdPlayer]);
  m_countButton->show();
  m_lengthButton->show();
}

void CAlbumsTabCtrl::ShowFilterProgress(bool show) {
  m_filterPanel->setVisible(show);
  GetCurrentTree()->setVisible(!show && m_tabBar->count() > 0);
}

bool CAlbumsTabCtrl::StopFilters() {
  bool none = true;
  for (CAlbumsTreeCtrl* tree : m_trees) {
    if (!tree->IsFilterRunning()) continue;
    tree->StopFilter();
    none = false;
  }
  return none;
}
