/*
 * Turns raw mouse events into hovering and clicks on numbered areas that the subclass defines.
 * Moves go through the subclass's HitTest to SetHotItem, which keeps the cursor, the status-bar
 * hint and the repaint in step; a left-button release ends in the subclass's OnAreaClicked, which
 * can pass a command on through SendCommand. An area of -1 means none, and subclasses read the hot
 * one with GetHotItem when they paint.
 */
#include "app/bars/ControlBarEx.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include "app/CommandTable.h"
#include "app/FrameServices.h"
#include "app/StatusBar.h"
#include "controls/OdMenu.h"
#include "resources/MenuResources.h"

CControlBarEx::CControlBarEx(IFrameServices& frame, int height, QWidget* parent)
    : QToolBar(parent), m_frame(frame), m_height(height) {
  InitSharedResources();
  setMovable(false);
  setFloatable(false);
  // Without tracking, Qt reports moves only while a button is held, so hovering would light
  // nothing.
  setMouseTracking(true);
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Qt then skips erasing the background, so a subclass's paintEvent has to fill the whole
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

QSize CControlBarEx::sizeHint() const { return {400, m_height}; }
QSize CControlBarEx::minimumSizeHint() const { return {100, m_height}; }

void CControlBarEx::DrawEmbossedText(QPainter& painter, const QString& text, QRect& rect, bool embossed,
                                     int flags) {
  // Empty text returns before the shift, so the rectangle then stays where it was.
  if (text.isEmpty()) return;
  const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
  if (embossed) {
    painter.setPen(Qt::white);
    painter.drawText(rect, flags, shown);
    rect.translate(-1, -1);
    painter.setPen(QColor(102, 102, 153));
    painter.drawText(rect, flags, shown);
  } else {
    painter.setPen(QColor(153, 153, 153));
    rect.translate(-1, -1);
    painter.drawText(rect, flags, shown);
  }
}

void CControlBarEx::SetStatusText(const QString& text) {
  if (CTrackwrightStatusBar* bar = m_frame.GetStatusBar()) bar->SetMessageText(text);
}

void CControlBarEx::SendCommand(unsigned id) {
  m_frame.Commands().Execute(id);
}

// The enabled state only picks the cursor; a disabled area still gets its hint.
void CControlBarEx::SetHotItem(int item) {
  if (item == m_hotItem) return;
  m_hotItem = item;
  if (item < 0) {
    unsetCursor();
    SetStatusText({});
  } else {
    if (IsAreaEnabled(item)) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    SetStatusText(HintOf(item));
  }
  update();
}

void CControlBarEx::mouseMoveEvent(QMouseEvent* event) { SetHotItem(HitTest(event->position().toPoint())); }

void CControlBarEx::leaveEvent(QEvent* event) {
  SetHotItem(-1);
  QToolBar::leaveEvent(event);
}

void CControlBarEx::focusOutEvent(QFocusEvent* event) {
  QToolBar::focusOutEvent(event);
  m_hotItem = -1;
  update();
}

void CControlBarEx::mousePressEvent(QMouseEvent* event) {
  if (window()) window()->activateWindow();
  event->accept();
}

void CControlBarEx::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int area = HitTest(event->position().toPoint());
  SetHotItem(area);
  if (area < 0) return;
  const QPoint global = event->globalPosition().toPoint();
  // The click may open a popup menu, so the highlight goes first. Setting the field directly
  // leaves cursor and hint alone, and the next move over an area lights it again.
  m_hotItem = -1;
  update();
  OnAreaClicked(area, global);
}

void CControlBarEx::contextMenuEvent(QContextMenuEvent* event) {
  OdMenu menu;
  if (!menu.LoadMenu(MenuBars)) return;
  if (OdMenu* popup = menu.GetSubMenu(0)) {
    m_frame.Commands().UpdateMenu(popup);
    if (const unsigned command = popup->TrackPopupMenu(event->globalPos()))
      m_frame.Commands().Execute(command);
  }
}
