/*
 * Lets the user set in which order the album sources are asked, which stores receive albums, and
 * where and how the local database is kept. m_order is the master copy of the order: toggling and
 * moving change it first, then RebuildOrderList redraws the rows from it. The list and the buttons
 * both act through command ids handled in OnCommand. OnInitDialog reads the profile, and changes
 * stay in the page until Save writes them.
 */
#include "albummanager/FreedbRetrievePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include "albummanager/SettingsPageIcons.h"
#include "controls/ButtonST.h"
#include "controls/FolderBrowser.h"
#include "core/Lng.h"
#include "freedb/FreedbManager.h"
#include "freedb/LocalDatabase.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

namespace {

constexpr const char kSection[] = "FreeDB";

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }
// For combo box entries, which would show the ampersand of a caption as a plain character.
QString NoAmpersand(unsigned id) { return Text(id).remove('&'); }

// List text of a source id; empty for an unknown one.
unsigned SourceTextId(uint32_t source) {
  switch (source) {
    case 0: return kStrCdPlayerIni;
    case 1: return kStrLocalDatabase;
    case 2: return kStrFreedbServer;
    default: return 0;
  }
}

// An entry has the source id in its low 16 bits and the used flag above them: 0x10001 is the local
// database switched on, 0x00001 the same source switched off.
bool IsUsed(uint32_t entry) { return (entry >> 16) != 0; }

}  // namespace

// ---- CRetrieveOrderList -------------------------------------------------------------------------

CRetrieveOrderList::CRetrieveOrderList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QString::number(kIdcRetrieveOrderList));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setIconSize(QSize(16, 16));
}

// Asks the style where it would draw the check box of the row under the point, so the hit area
// follows the current look. A point below the last row hits nothing.
bool CRetrieveOrderList::OnCheckBox(const QPoint& point) const {
  QListWidgetItem* row = itemAt(point);
  if (row == nullptr) return false;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualItemRect(row);
  // The option is filled for the view and not for a row, so the check box must be announced here
  // for the style to reserve its place.
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
  return box.contains(point);
}

void CRetrieveOrderList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && OnCheckBox(event->position().toPoint())) {
    // The clicked row alone becomes selected, then the page toggles its source.
    setCurrentItem(itemAt(event->position().toPoint()));
    SendCommand(parentWidget(), kIdcRetrieveToggle);
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
}

void CRetrieveOrderList::mouseReleaseEvent(QMouseEvent* event) {
  // The list's own release on a check box would toggle it a second time.
  if (OnCheckBox(event->position().toPoint())) {
    event->accept();
    return;
  }
  QListWidget::mouseReleaseEvent(event);
}

// Qt delivers the second press of a double click as this event instead of a press. Swallowing it
// on a check box means a fast double click toggles the source once, not twice.
void CRetrieveOrderList::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnCheckBox(event->position().toPoint())) {
    event->accept();
    return;
  }
  QListWidget::mouseDoubleClickEvent(event);
}

void CRetrieveOrderList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // Auto-repeat is swallowed without a command, so holding Space toggles the source just once.
    if (!event->isAutoRepeat()) SendCommand(parentWidget(), kIdcRetrieveToggle);
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

// The release is kept from the base class too, since it never saw the matching press.
void CRetrieveOrderList::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    event->accept();
    return;
  }
  QListWidget::keyReleaseEvent(event);
}

// ---- CFreedbRetrievePage ------------------------------------------------------------------------

CFreedbRetrievePage::CFreedbRetrievePage(QWidget* parent)
    : CDlgSettingsPage(kDlgFreedbRetrieve, 0, parent),
      m_defaultLocalDbPath(CLocalDatabase::GetDefaultFolder()) {}

CFreedbRetrievePage::~CFreedbRetrievePage() = default;

bool CFreedbRetrievePage::CreatePage(QWidget* parent) {
  if (parent == nullptr) return false;
  return CDlgSettingsPage::CreatePage(parent);
}

// Builds the controls first and fills them last, because RebuildOrderList needs the list and its
// three buttons. Until this has run m_list is null, which Save and SetDefaults take as a page
// without controls.
void CFreedbRetrievePage::OnInitDialog() {
  auto* orderGroup = new QGroupBox(Text(kStrRetrievingOrderGroup), this);
  orderGroup->setObjectName(QString::number(kIdcRetrieveOrderGroup));
  m_list = new CRetrieveOrderList(orderGroup);
  m_up = MakeIconButton(orderGroup, kIdcRetrieveUp, IconUp, IconUpHover, Text(kStrTipMoveItemUp));
  m_down = MakeIconButton(orderGroup, kIdcRetrieveDown, IconDown, IconDownHover, Text(kStrTipMoveItemDown));
  m_toggle = MakeIconButton(orderGroup, kIdcRetrieveToggle, IconVisible, IconVisible, Text(kStrTipToggleItem));
  connect(m_list, &QListWidget::currentRowChanged, this, [this] {
    // Clearing and refilling the list also changes the current row; those signals are ignored, and
    // RebuildOrderList updates the buttons itself at its end.
    if (!m_rebuilding) OnOrderSelChanged();
  });
  auto* orderButtons = new QVBoxLayout;
  orderButtons->addWidget(m_up);
  orderButtons->addWidget(m_down);
  orderButtons->addWidget(m_toggle);
  orderButtons->addStretch();
  auto* orderLayout = new QHBoxLayout(orderGroup);
  orderLayout->addWidget(m_list, 1);
  orderLayout->addLayout(orderButtons);
  // Room for exactly three rows of 22 pixels, the row height set in RebuildOrderList, as the list
  // has no scroll bars. With a frame width of 1 this gives 66 + 2 + 4 = 72.
  m_list->setFixedHeight(3 * 22 + 2 * m_list->frameWidth() + 4);

  // The check boxes are handed back through the two pointer references, so each call fills a pair
  // of the page's members.
  const auto makeStoreGroup = [this](unsigned textId, unsigned id, unsigned cdId,
                                     unsigned dbId, QCheckBox*& cd, QCheckBox*& db) {
    auto* group = new QGroupBox(Text(textId), this);
    group->setObjectName(QString::number(id));
    cd = new QCheckBox(Text(kStrCdPlayerIni), group);
    db = new QCheckBox(Text(kStrLocalDatabase), group);
    cd->setObjectName(QString::number(cdId));
    db->setObjectName(QString::number(dbId));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(cd);
    layout->addWidget(db);
    return group;
  };
  QGroupBox* retrieved = makeStoreGroup(kStrStoreRetrievedAlbums, kIdcRetrieveRetrievedGroup, kIdcRetrieveRetrievedCdPlayer,
                                        kIdcRetrieveRetrievedLocalDb, m_retrievedCdPlayer, m_retrievedLocalDb);
  QGroupBox* selected = makeStoreGroup(kStrStoreSelectedAlbums, kIdcRetrieveSelectedGroup, kIdcRetrieveSelectedCdPlayer,
                                       kIdcRetrieveSelectedLocalDb, m_selectedCdPlayer, m_selectedLocalDb);

  auto* pathLabel = new QLabel(Text(kStrLocalDatabasePath), this);
  pathLabel->setObjectName(QString::number(kIdcRetrievePathLabel));
  m_path = new QLineEdit(this);
  m_path->setObjectName(QString::number(kIdcRetrievePath));
  pathLabel->setBuddy(m_path);
  m_browse = MakeIconButton(this, kIdcRetrieveBrowse, IconBrowse, IconBrowseHover, Text(kStrTipChooseDatabaseFolder));
  auto* typeLabel = new QLabel(Text(kStrDatabaseType), this);
  typeLabel->setObjectName(QString::number(kIdcRetrieveTypeLabel));
  m_type = new QComboBox(this);
  m_type->setObjectName(QString::number(kIdcRetrieveType));
  // The order of these entries matters: their index, 0 or 1, is what Save stores as LocalDBMode.
  m_type->addItem(NoAmpersand(kStrStandardLayout));
  m_type->addItem(NoAmpersand(kStrWindowsLayout));
  typeLabel->setBuddy(m_type);

  auto* stores = new QHBoxLayout;
  stores->addWidget(retrieved);
  stores->addWidget(selected);
  auto* database = new QGridLayout;
  database->addWidget(pathLabel, 0, 0, 1, 2);
  database->addWidget(m_path, 1, 0);
  database->addWidget(m_browse, 1, 1);
  database->addWidget(typeLabel, 2, 0, 1, 2);
  database->addWidget(m_type, 3, 0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(orderGroup);
  layout->addLayout(stores);
  layout->addLayout(database);
  layout->addStretch();

  m_order = CFreedbManager::LoadRetrievingOrder();
  RebuildOrderList();
  // The fallback values here and below match SetDefaults, so a profile without these keys shows
  // the same choices as a reset. Change both together.
  m_retrievedCdPlayer->setChecked(Profile::GetInt(kSection, "StoreRetrievedAlbumsInCDPlayer", 0) != 0);
  m_retrievedLocalDb->setChecked(Profile::GetInt(kSection, "StoreRetrievedAlbumsInLocalDB", 1) != 0);
  m_selectedCdPlayer->setChecked(Profile::GetInt(kSection, "StoreSelectedAlbumsInCDPlayer", 1) != 0);
  m_selectedLocalDb->setChecked(Profile::GetInt(kSection, "StoreSelectedAlbumsInLocalDB", 1) != 0);
  m_path->setText(QString::fromStdString(
      Profile::GetString(kSection, "LocalDBPath", m_defaultLocalDbPath)));
  // Any stored value other than 0 selects the second layout.
  m_type->setCurrentIndex(Profile::GetInt(kSection, "LocalDBMode", 1) != 0 ? 1 : 0);
}

void CFreedbRetrievePage::RebuildOrderList() {
  m_rebuilding = true;
  // Read before clear(), which loses the current row. It is a row number and not a source, so
  // after a reorder the selection stays at its place unless the caller moves it first.
  const int remembered = m_list->currentRow();
  m_list->clear();
  for (uint32_t entry : m_order) {
    const uint32_t source = entry & 0xFFFFu;
    const unsigned textId = SourceTextId(source);
    if (textId == 0) continue;
    auto* row = new QListWidgetItem(SourceIcon(static_cast<int>(source)), Text(textId));
    // Without ItemIsUserCheckable Qt does not flip the check state by itself. The box still
    // appears because a state is set, and it shows what m_order holds.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    row->setCheckState(IsUsed(entry) ? Qt::Checked : Qt::Unchecked);
    row->setSizeHint(QSize(0, 22));
    m_list->addItem(row);
  }
  // Falls back to the first row when nothing was selected, as on the first fill.
  m_list->setCurrentRow(remembered >= 0 && remembered < m_list->count() ? remembered : 0);
  m_rebuilding = false;
  OnOrderSelChanged();
}

// Matches the buttons to the current row: the first cannot go up, the third cannot go down, and
// the toggle button shows whether the row's source is used. With no current row (-1) they stay as
// they are.
void CFreedbRetrievePage::OnOrderSelChanged() {
  const int r = m_list->currentRow();
  if (r < 0 || r > 2) return;
  m_up->EnableWindow(r > 0);
  m_down->EnableWindow(r < 2);
  const unsigned icon = IsUsed(m_order[static_cast<size_t>(r)]) ? IconVisible : IconHidden;
  m_toggle->SetIcon(SettingsButtonIcon(icon), SettingsButtonIcon(icon));
}

bool CFreedbRetrievePage::OnCommand(unsigned id) {
  switch (id) {
    case kIdcRetrieveToggle: OnToggle(); return true;
    // With no row selected the source index is -1, which Move rejects; the same check stops a move
    // past either end.
    case kIdcRetrieveUp: Move(m_list->currentRow(), m_list->currentRow() - 1); return true;
    case kIdcRetrieveDown: Move(m_list->currentRow(), m_list->currentRow() + 1); return true;
    case kIdcRetrieveBrowse: OnBrowse(); return true;
    default: return false;
  }
}

void CFreedbRetrievePage::OnToggle() {
  const int r = m_list->currentRow();
  if (r < 0 || r > 2) return;
  uint32_t& entry = m_order[static_cast<size_t>(r)];
  // Keeps the source id and flips the flag: 0x10002 becomes 0x00002, and the next toggle restores
  // 0x10002.
  entry = (entry & 0xFFFFu) | (IsUsed(entry) ? 0u : 0x10000u);
  RebuildOrderList();
}

void CFreedbRetrievePage::Move(int from, int to) {
  if (from < 0 || from > 2 || to < 0 || to > 2) return;
  std::swap(m_order[static_cast<size_t>(from)], m_order[static_cast<size_t>(to)]);
  m_rebuilding = true;
  // Selects the target row before the rebuild, which remembers the row number, so the selection
  // follows the moved source. Moving row 2 up swaps entries 2 and 1 and leaves row 1 selected.
  m_list->setCurrentRow(to);
  m_rebuilding = false;
  RebuildOrderList();
}

void CFreedbRetrievePage::OnBrowse() {
  CFolderBrowser browser;
  browser.m_strInitialFolder = m_path->text().toStdString();
  browser.m_strInstruction = CFreedbLngString(kStrLocalDatabasePath).GetText();
  // A cancelled dialog leaves the path as it was.
  if (browser.Browse(this)) m_path->setText(QString::fromUtf8(static_cast<const char*>(browser.m_strSelectedPath)));
}

void CFreedbRetrievePage::Save() {
  if (m_list == nullptr) return;
  uint8_t bytes[12];
  // Writes each entry with its lowest byte first, whatever the byte order of the machine:
  // 0x00010002 becomes 02 00 01 00. Three entries fill the 12 bytes.
  for (size_t i = 0; i < 3; ++i)
    for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(m_order[i] >> (8 * b));
  Profile::WriteBinary(kSection, "RetrievingOrder", bytes, sizeof bytes);
  Profile::WriteInt(kSection, "StoreRetrievedAlbumsInCDPlayer", m_retrievedCdPlayer->isChecked());
  Profile::WriteInt(kSection, "StoreRetrievedAlbumsInLocalDB", m_retrievedLocalDb->isChecked());
  Profile::WriteInt(kSection, "StoreSelectedAlbumsInCDPlayer", m_selectedCdPlayer->isChecked());
  Profile::WriteInt(kSection, "StoreSelectedAlbumsInLocalDB", m_selectedLocalDb->isChecked());
  Profile::WriteString(kSection, "LocalDBPath", m_path->text().toStdString());
  Profile::WriteInt(kSection, "LocalDBMode", m_type->currentIndex() == 1 ? 1 : 0);
}

// Resets only the controls and m_order; the profile keeps its old values until Save.
void CFreedbRetrievePage::SetDefaults() {
  if (m_list == nullptr) return;
  m_order = kFactoryOrder;
  RebuildOrderList();
  m_retrievedCdPlayer->setChecked(false);
  m_retrievedLocalDb->setChecked(true);
  m_selectedCdPlayer->setChecked(true);
  m_selectedLocalDb->setChecked(true);
  m_path->setText(QString::fromStdString(m_defaultLocalDbPath));
  m_type->setCurrentIndex(1);
}
