/*
 * Places two panes and a bar inside the rectangle of a splitter widget that lies behind them. The
 * bar turns mouse events into StartDrag, DragTo and EndDrag; DragTo limits the new m_nPosition,
 * and Layout moves the panes and the bar to match. Resizing or moving the splitter also ends in
 * Layout, which does nothing until Create has set a parent. The bar's colour depends on its own
 * hover flag and the splitter's dragging flag, so it is repainted when either changes.
 */
#include "controls/Splitter.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/MenuImages.h"

// ---- the bar ----

CSplitterBar::CSplitterBar(CSplitterCtrl& splitter, QWidget* parent)
    : QWidget(parent), m_splitter(splitter) {
  LoadCursor(0);
}

void CSplitterBar::LoadCursor(int orientation) {
  setCursor(orientation == 1 ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void CSplitterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  if (!m_splitter.IsDragging() && !m_bHover) {
    p.fillRect(r, GetSysColour(SysColour::BtnFace));
    return;
  }
  p.fillRect(r, m_splitter.IsDragging() ? kDraggingColour : kHoverColour);
  Draw3dFrame(p, r, GetSysColour(SysColour::DkShadow3D), GetSysColour(SysColour::BtnShadow));
}

void CSplitterBar::enterEvent(QEnterEvent* event) {
  if (!m_bHover) {
    m_bHover = true;
    repaint();
  }
  QWidget::enterEvent(event);
}

void CSplitterBar::leaveEvent(QEvent* event) {
  // The pointer can leave the bar during a drag; the flag is then kept and worked out again at the
  // release.
  if (m_bHover && !m_splitter.IsDragging()) {
    m_bHover = false;
    repaint();
  }
  QWidget::leaveEvent(event);
}

void CSplitterBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_splitter.StartDrag(event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* event) {
  if (m_splitter.IsDragging()) {
    // Global coordinates are used because the bar moves during the drag and its own coordinates
    // move with it.
    m_splitter.DragTo(event->globalPosition().toPoint());
  } else {
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != m_bHover) {
      m_bHover = inside;
      repaint();
    }
  }
  QWidget::mouseMoveEvent(event);
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_splitter.IsDragging()) {
    m_splitter.EndDrag();
    m_bHover = rect().contains(event->position().toPoint());
    repaint();
  }
  QWidget::mouseReleaseEvent(event);
}

// ---- the splitter ----

CSplitterCtrl::CSplitterCtrl() : m_bar(*this) {}

CSplitterCtrl::~CSplitterCtrl() {
  // The bar is a member: take it out of the parent before it goes.
  m_bar.setParent(nullptr);
}

bool CSplitterCtrl::Create(bool visible, const QRect& rect, QWidget* parent, unsigned id) {
  if (!parent) return false;
  setParent(parent);
  setObjectName(QStringLiteral("splitter%1").arg(id));
  m_bVisible = visible;
  // Behind the panes; it only measures the area.
  setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  m_bar.setParent(parent);
  m_bar.setObjectName(QStringLiteral("splitterbar%1").arg(kBarId));
  m_bar.LoadCursor(m_orientation);
  setGeometry(rect);
  m_bar.setGeometry(rect);
  // With a visible parent, this delivers the pending resize event, which sets a position that is
  // still -1 to the middle before Layout runs below.
  QWidget::show();
  lower();
  m_bar.show();
  Layout();
  return true;
}

// Does not place the panes; the next Layout does. They are not owned, and a pane destroyed later
// is skipped because its QPointer becomes null.
void CSplitterCtrl::SetPanes(QWidget* first, QWidget* second) {
  m_first = first;
  m_second = second;
}

// Moves nothing by itself: m_nPosition keeps its number, which counts along the other axis from
// the next Layout on.
void CSplitterCtrl::SetOrientation(int orientation) {
  m_orientation = orientation;
  m_bar.LoadCursor(orientation);
}

void CSplitterCtrl::ToggleFirstPane() {
  m_bFirstShown = !m_bFirstShown;
  if (m_first) m_first->setVisible(m_bFirstShown);
  m_bar.setVisible(m_bFirstShown);
  Layout();
}

void CSplitterCtrl::HideFirstPane() {
  if (m_bFirstShown) ToggleFirstPane();
}

void CSplitterCtrl::ShowFirstPane(bool show) {
  if (m_bFirstShown != show) ToggleFirstPane();
}

// Works in the parent's coordinates, as the bar is a child of the parent. Side by side in an area
// 300 wide, position 100 and a bar of 5 put the second pane 105 from the left edge with a width of
// 195. The limited position is a local value, so m_nPosition stays as the owner set it.
void CSplitterCtrl::Layout() {
  if (!parentWidget()) return;
  const QRect r = geometry();
  // Never a negative pane: the position stays within the area.
  const int extent = SideBySide() ? r.width() : r.height();
  const int position = std::clamp(m_nPosition, 0, std::max(0, extent));
  if (!m_bFirstShown) {
    if (m_second) m_second->setGeometry(r);
  } else if (SideBySide()) {
    if (m_first) m_first->setGeometry(r.left(), r.top(), position, r.height());
    m_bar.setGeometry(r.left() + position, r.top(), m_nBarWidth, r.height());
    if (m_second)
      m_second->setGeometry(r.left() + position + m_nBarWidth, r.top(),
                            std::max(0, r.width() - position - m_nBarWidth), r.height());
  } else {
    if (m_first) m_first->setGeometry(r.left(), r.top(), r.width(), position);
    m_bar.setGeometry(r.left(), r.top() + position, r.width(), m_nBarWidth);
    if (m_second)
      m_second->setGeometry(r.left(), r.top() + position + m_nBarWidth, r.width(),
                            std::max(0, r.height() - position - m_nBarWidth));
  }
  if (m_first && m_bFirstShown) m_first->repaint();
  if (m_second) m_second->repaint();
  if (m_bFirstShown) m_bar.repaint();
}

void CSplitterCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  if (m_nPosition == -1) m_nPosition = SideBySide() ? w / 2 : h / 2;
  // In a width of 400, a second minimum of 250 cuts a position of 200 to 150. The limit of 0 comes
  // last, for an area smaller than that minimum.
  m_nPosition = std::min(m_nPosition, (SideBySide() ? w : h) - m_nSecondMinimum);
  m_nPosition = std::max(0, m_nPosition);
  Layout();
}

void CSplitterCtrl::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  Layout();
}

void CSplitterCtrl::paintEvent(QPaintEvent*) {
  if (!m_bVisible) return;
  QPainter p(this);
  p.fillRect(rect(), GetSysColour(SysColour::BtnFace));
}

void CSplitterCtrl::StartDrag(const QPoint& barPoint) {
  m_bDragging = true;
  // Remembers how far into the bar it was grabbed: 2 pixels in, with the mouse at 152, gives
  // position 150, so the bar does not jump to the pointer.
  m_dragStart = SideBySide() ? barPoint.x() : barPoint.y();
  m_bar.repaint();
}

void CSplitterCtrl::DragTo(const QPoint& globalPoint) {
  if (!m_bDragging) return;
  const QPoint at = mapFromGlobal(globalPoint);
  int position = (SideBySide() ? at.x() : at.y()) - m_dragStart;
  position = std::min(position, (SideBySide() ? width() : height()) - m_nSecondMinimum);
  // The first minimum is applied after the second and so wins when the area is too small for both.
  if (position + m_nBarWidth < m_nFirstMinimum) position = m_nFirstMinimum;
  position = std::max(0, position);
  if (position == m_nPosition) return;
  m_nPosition = position;
  Layout();
}

void CSplitterCtrl::EndDrag() {
  m_bDragging = false;
  m_bar.repaint();
}
