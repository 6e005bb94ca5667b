/*
 * Lays out and paints the search strip and keeps its state in the profile. The constructor reads
 * the switches, the options flag and the history, and SaveSettings writes them back. Search text
 * comes from CHistoryComboBox, which marks disc ids and tells a chosen item from typed text; the
 * owner learns of a search through the onSearch callback. ToggleOptions, resizing and construction
 * all lead to Layout, and the painted options panel depends on the same flag as the positions.
 */
#include "albummanager/SearchBar.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "albummanager/AlbumIcons.h"
#include "albummanager/AlbumsTabCtrl.h"
#include "controls/ButtonST.h"
#include "core/Lng.h"
#include "core/Str.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }

constexpr const char* kEndMarker = "NODATA";
// The field number indexes these names, the defaults below, the switches and their captions alike,
// so the order must be the same in all of them.
constexpr const char* kFieldValues[4] = {"SearchInArtists", "SearchInTitles", "SearchInTrackTitles",
                                         "SearchInTrackExtras"};
constexpr int kFieldDefaults[4] = {1, 1, 0, 0};
constexpr int kOptionsWidth = 165;

}  // namespace

// ---- CHistoryComboBox -------------------------------------------------------------------------

CHistoryComboBox::CHistoryComboBox(QWidget* parent) : CImageComboBox(parent) {
  setEditable(true);
  // Qt would otherwise add the typed text itself on Enter; AddCurrentText does it with its own
  // order and duplicate rule.
  setInsertPolicy(QComboBox::NoInsert);
  lineEdit()->setMaxLength(50);
  setMaxVisibleItems(15);
  // Image 0 is the blank one and image 1 the disc id mark; the code below picks them by these
  // numbers.
  SetImageList({AlbumManagerIcon(0) /* empty */, AlbumManagerIcon(BitmapDiscIdMark)});
}

bool CHistoryComboBox::IsDiscId(const std::string& text) {
  if (text.size() != 8) return false;
  // The cast keeps bytes above 127 from reaching isxdigit as negative values, which is undefined.
  // A word such as "deadbeef" counts as a disc id too.
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

void CHistoryComboBox::LoadHistory(const std::string& section) {
  clear();
  // The end marker ends the list, whatever else the section holds.
  for (unsigned n = 0;; ++n) {
    // The marker is also the fallback for a missing key, so the first gap ends the list: with
    // String0, String1 and String3 stored, two items are loaded.
    const std::string text = Profile::GetString(section, "String" + std::to_string(n), kEndMarker);
    if (text == kEndMarker) break;
    AddItem(text, IsDiscId(text) ? 1 : 0);
  }
  // Adding the first item to an empty combo box makes it current and shows its text; the field is
  // to start out empty.
  setEditText({});
}

void CHistoryComboBox::SaveHistory(const std::string& section) const {
  // Without this, a shorter list would leave old keys behind it: three items saved over five would
  // be followed by the former String3 and String4 on the next load.
  Profile::DeleteSection(section);
  for (int n = 0; n < count(); ++n)
    Profile::WriteString(section, "String" + std::to_string(n), itemText(n).toStdString());
}

// The current index stays on the chosen item while the user edits the field, so the two texts are
// compared. For an item of 60 characters the field shows 50; as long as these match, all 60 are
// returned, and after an edit the typed text is.
QString CHistoryComboBox::GetChosenText() const {
  const QString typed = currentText();
  const int index = currentIndex();
  if (index < 0) return typed;
  // The edit field holds no more than its limit of an item longer than that (from the profile).
  const QString item = itemText(index);
  return item.left(lineEdit()->maxLength()) == typed ? item : typed;
}

void CHistoryComboBox::AddCurrentText() {
  // Taken before the removal below, because removing the current item changes the edit field.
  const QString text = GetChosenText();
  if (text.isEmpty()) return;
  for (int found = findText(text, Qt::MatchFixedString); found >= 0;
       found = findText(text, Qt::MatchFixedString))
    removeItem(found);
  insertItem(0, text);
  // insertItem sets no image, so the new item gets its mark here.
  SetItemImage(0, IsDiscId(text.toStdString()) ? 1 : 0);
  setCurrentIndex(0);
}

// ---- CSearchBar -------------------------------------------------------------------------------

CSearchBar::CSearchBar(QWidget* parent) : QWidget(parent) {
  for (int i = 0; i < 4; ++i) m_fieldFlags[i] = Profile::GetInt("FreeDB", kFieldValues[i], kFieldDefaults[i]);
  // Flipped once below, so that the stored state applies.
  m_optionsShown = Profile::GetInt("FreeDB", "ShowSearchPrefs", 0) == 0;
  setFixedHeight(kHeight);
  // Qt does not erase the background for this attribute, so paintEvent has to fill the whole
  // strip.
  setAttribute(Qt::WA_OpaquePaintEvent);

  m_history = new CHistoryComboBox(this);
  m_history->setObjectName(QString::number(kIdcSearchBarHistory));
  m_history->LoadHistory(kHistorySection);
  m_search = new CButtonST(Text(kStrSearch), this);
  m_search->setObjectName(QString::number(kIdcSearchBarSearch));
  m_search->SetIcon(AlbumManagerIcon(IconSearchActive), AlbumManagerIcon(IconSearchInactive));
  const QString searchTip = Text(kStrTipSearchString);
  m_search->SetTooltipText(&searchTip);
  m_search->setFixedSize(90, 22);
  connect(m_search, &QPushButton::clicked, this, [this] {
    // Tested at the click, so the owner can set the callback after construction.
    if (onSearch) onSearch();
  });
  m_options = new CButtonST(this);
  m_options->setObjectName(QString::number(kIdcSearchBarOptions));
  m_options->DrawBorder(false);
  m_options->SetShowText(false);
  m_options->SetInactiveBgColor(QColor(238, 244, 254), false);
  m_options->SetActiveBgColor(QColor(238, 244, 254), false);
  const QString optionsTip = Text(kStrTipSearchOptions);
  m_options->SetTooltipText(&optionsTip);
  m_options->setFixedSize(8, 30);
  connect(m_options, &QPushButton::clicked, this, [this] { ToggleOptions(); });
  for (int i = 0; i < 4; ++i) {
    m_switches[i] = new CToggleIconButton(Text(kStrFirstSearchSwitch + i), this);
    m_switches[i]->SetState(m_fieldFlags[i]);
    m_switches[i]->setFixedSize(80, 16);
    m_switches[i]->onRButtonUp = [this](const QPoint& point) {
      if (onRButtonUp) onRButtonUp(mapTo(window(), point));
    };
  }
  // Needs all the child widgets, since it sets the icon, shows or hides the switches and places
  // everything. A stored 1 made the flag false above, and this call turns it to true.
  ToggleOptions();
}

CSearchBar::~CSearchBar() = default;

void CSearchBar::SaveSettings() const {
  m_history->SaveHistory(kHistorySection);
  // The state comes from the switches, which the user changes; m_fieldFlags holds only what was
  // read at the start.
  for (int i = 0; i < 4; ++i) Profile::WriteInt("FreeDB", kFieldValues[i], m_switches[i]->m_state);
  Profile::WriteInt("FreeDB", "ShowSearchPrefs", m_optionsShown ? 1 : 0);
}

std::string CSearchBar::GetSearchText() const { return m_history->GetChosenText().toStdString(); }

void CSearchBar::SetSearchText(const std::string& text) { m_history->setEditText(QString::fromStdString(text)); }

void CSearchBar::SetBusy(bool busy) { m_search->setEnabled(!busy); }

int CSearchBar::FieldFlag(int field) const { return m_switches[field]->m_state; }

void CSearchBar::ToggleOptions() {
  m_optionsShown = !m_optionsShown;
  const QPixmap icon = AlbumManagerIcon(m_optionsShown ? IconHideOptions : IconShowOptions);
  m_options->SetIcon(icon, icon);
  for (CToggleIconButton* s : m_switches) s->setVisible(m_optionsShown);
  Layout();
  update();
}

// Places everything from the right edge. At a width of 500 with the options shown, the switches
// stand at 330 and 410, then w drops to 335: the history spans 25 to 220 and the button 225 to
// 315. With the options hidden, the history reaches 385 and the button starts at 390.
void CSearchBar::Layout() {
  int w = width();
  m_options->move(w - 10, 5);
  m_switches[0]->move(w - 170, 4);
  m_switches[1]->move(w - 170, 20);
  m_switches[2]->move(w - 90, 4);
  m_switches[3]->move(w - 90, 20);
  if (m_optionsShown) w -= kOptionsWidth;
  // At least as high as the style draws a combo box, centred on the Search button.
  const int comboHeight = std::max(22, m_history->minimumSizeHint().height());
  // A combo box 26 high starts at 9 + (22 - 26) / 2 = 7 and ends at 33, two pixels beyond the
  // button on both sides. Its width does not fall below 60 in a narrow strip.
  m_history->setGeometry(25, 9 + (22 - comboHeight) / 2, std::max(60, w - 140), comboHeight);
  m_search->move(w - 110, 9);
}

void CSearchBar::resizeEvent(QResizeEvent*) { Layout(); }

void CSearchBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), BarPattern(BitmapBarPattern, height()));
  const int right = width() - 2;
  // Starts four pixels before the controls that Layout places: at a width of 500 the panel begins
  // at 326 for switches at 330, or at 486 for the lone options button at 490.
  const int left = right - (m_optionsShown ? 172 : 12);
  const QRect options(QPoint(left, 2), QPoint(right, height() - 2));
  p.fillRect(options, BarPattern(BitmapSearchOptionsPattern, height()));
  p.setPen(QColor(150, 170, 210));
  p.drawLine(options.topLeft(), options.bottomLeft());
  p.drawLine(options.topRight(), options.bottomRight());
  const QPixmap binoculars = AlbumManagerIcon(BitmapBinoculars);
  DrawTransparentBitmap(p, &binoculars, 5, 12, QSize(16, 16));
}

void CSearchBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && onRButtonUp) onRButtonUp(mapTo(window(), event->position().toPoint()));
}
