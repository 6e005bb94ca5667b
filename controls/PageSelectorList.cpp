/*
 * Draws a vertical column of captioned icons and turns mouse and keyboard input into a selected
 * index. Geometry comes from GetItemRect alone, which both painting and hit testing use, so what
 * is drawn and what reacts cannot drift apart. Mouse moves only change the hot index; a left
 * release or a navigation key changes the selection, and Notify then passes it to the owner's
 * callback. For both indices -1 means none.
 */
#include "controls/PageSelectorList.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

CPageSelectorList::CPageSelectorList(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events arrive only while a button is down and no item would turn hot
  // under a passing mouse.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
}

CPageSelectorList::~CPageSelectorList() = default;

bool CPageSelectorList::AddPage(const std::string& caption) {
  m_captions.push_back(caption);
  // The size hint grows with each caption, so the layout has to ask for it again.
  updateGeometry();
  update();
  return true;
}

void CPageSelectorList::SetPageIcons(std::vector<QPixmap> icons) {
  m_icons = std::move(icons);
  update();
}

// Wide enough for the longest caption of the current language.
int CPageSelectorList::ItemWidth() const {
  const QFontMetrics metrics(font());
  // m_itemWidth is the minimum: captions up to 71 pixels wide keep 79, one of 90 widens every item
  // to 98.
  int width = m_itemWidth;
  for (const auto& caption : m_captions)
    width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(caption)) + 8);
  return width;
}

QSize CPageSelectorList::sizeHint() const {
  const int count = static_cast<int>(m_captions.size());
  // Four pages with the default metrics give a height of 2 + 4 * 52 + 2 = 212.
  return QSize(ItemWidth() + 8, m_topMargin + count * (m_itemGap + m_itemHeight) + 2);
}

QRect CPageSelectorList::GetItemRect(int index) const {
  // The index is not checked. Index 2 starts at 2 + 2 * 52 = 106.
  const int top = m_topMargin + index * (m_itemGap + m_itemHeight);
  const int itemWidth = ItemWidth();
  const int left = (width() - itemWidth) / 2;
  return QRect(left, top, itemWidth, m_itemHeight);
}

int CPageSelectorList::ItemAt(const QPoint& point) const {
  for (int i = 0; i < GetPageCount(); ++i)
    if (GetItemRect(i).contains(point)) return i;
  return -1;
}

void CPageSelectorList::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  for (int i = 0; i < GetPageCount(); ++i) {
    const QRect item = GetItemRect(i);
    int state = 0;  // frame and icon: 0 normal, 1 hot, 2 selected
    if (i == m_selected) state = 2;
    else if (i == m_hot) state = 1;
    if (state != 0) {
      QColor fill = pal.color(QPalette::Highlight);
      fill.setAlpha(state == 2 ? 90 : 40);
      painter.setPen(QPen(pal.color(QPalette::Highlight), 1));
      painter.setBrush(fill);
      painter.drawRoundedRect(QRectF(item).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
    // Page 2 when selected uses image 3 * 2 + 2 = 8. A short or empty icon list is allowed; the
    // page then shows its caption only.
    const size_t iconIndex = static_cast<size_t>(3 * i + state);
    if (iconIndex < m_icons.size() && !m_icons[iconIndex].isNull()) {
      const QPixmap& icon = m_icons[iconIndex];
      // The logical size, so a 64 pixel image with a device pixel ratio of 2 is centred as 32
      // wide.
      const QSize size = icon.deviceIndependentSize().toSize();
      painter.drawPixmap(item.left() + (item.width() - size.width()) / 2, item.top() + 2, icon);
    }
    painter.setPen(pal.color(QPalette::Text));
    // The bottom 16 rows of the item. The icon starts two rows below the top, so with 52 high
    // items it has 34 rows before it reaches the caption.
    const QRect strip(item.left(), item.bottom() - 15, item.width(), 16);
    painter.drawText(strip, Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(m_captions[static_cast<size_t>(i)]));
  }
  if (hasFocus() && m_selected >= 0 && m_selected < GetPageCount()) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(GetItemRect(m_selected).adjusted(3, 3, -4, -4));
  }
}

void CPageSelectorList::SetHot(int index) {
  // Mouse moves within one item end here and cause no repaint.
  if (index == m_hot) return;
  m_hot = index;
  update();
}

void CPageSelectorList::mouseMoveEvent(QMouseEvent* event) {
  SetHot(ItemAt(event->position().toPoint()));
}

void CPageSelectorList::leaveEvent(QEvent*) { SetHot(-1); }

// Swallowed: the selection changes on the release, over the item that is hot.
void CPageSelectorList::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void CPageSelectorList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The release point decides, not the press: dragging from one item to another selects the
  // second, and releasing outside the items does nothing.
  SetHot(ItemAt(event->position().toPoint()));
  if (m_hot < 0) return;
  if (GetItemRect(m_hot).contains(event->position().toPoint()) && m_hot != m_selected) {
    m_selected = m_hot;
    update();
  }
  Notify();
}

void CPageSelectorList::keyPressEvent(QKeyEvent* event) {
  const int count = GetPageCount();
  // With nothing selected (-1), Up and Down both arrive at index 0. At either end the index is
  // clamped, so next equals the selection and the owner is not told.
  int next = m_selected;
  switch (event->key()) {
    case Qt::Key_Up: next = std::max(0, m_selected - 1); break;
    case Qt::Key_Down: next = std::min(count - 1, m_selected + 1); break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count - 1; break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
  if (count > 0 && next != m_selected) SelectPage(next);
}

void CPageSelectorList::SelectPage(int index) {
  m_selected = index >= 0 && index < GetPageCount() ? index : -1;
  update();
  // Paints at once rather than on the next event loop pass, so the new selection is visible before
  // the callback runs. Since this method notifies, a callback must not call it unconditionally.
  repaint();
  Notify();
}

void CPageSelectorList::Notify() {
  // Calling an empty std::function would throw, so an owner may leave the callback unset.
  if (onSelectionChanged) onSelectionChanged(m_selected);
}
