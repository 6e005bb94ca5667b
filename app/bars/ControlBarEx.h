// The base of the main window's custom-drawn bars (Info Bar, Main Bar): a fixed-height tool bar
// with a static edge, the painter's shared font and hand cursor, a hot area under the mouse, the
// View menu on a right click and hints in the status bar.
#pragma once

#include <QToolBar>

#include "controls/BarPainter.h"

class IFrameServices;

class CControlBarEx : public QToolBar, public CBarPainter {
  Q_OBJECT
public:
  CControlBarEx(IFrameServices& frame, int height, QWidget* parent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int GetHotItem() const { return m_hotItem; }
  // The area of a client point; -1 for none.
  virtual int HitTest(const QPoint& point) const = 0;

  // Texts in the caller's rectangle: embossed white under a blue-grey copy, or plain grey one
  // pixel up and left. The rectangle stays moved.
  static void DrawEmbossedText(QPainter& painter, const QString& text, QRect& rect, bool embossed, int flags);

protected:
  // Puts the text into the frame's status-bar message pane.
  void SetStatusText(const QString& text);
  void SetHotItem(int item);
  // A click on a hot area.
  virtual void OnAreaClicked(int area, const QPoint& globalPos) = 0;
  // The status-bar hint and whether the area shows the hand.
  virtual QString HintOf(int area) const = 0;
  virtual bool IsAreaEnabled(int area) const { return area >= 0; }
  // Sends a command to the frame as a menu would.
  void SendCommand(unsigned id);

  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  IFrameServices& m_frame;

private:
  int m_height;
  int m_hotItem = -1;
};
