// CSplitterCtrl: lays two sibling windows out side by side or one above the other with a
// draggable bar (CSplitterBar) between them, keeps the bar within minimum sizes of the two panes,
// and can hide and show the first pane together with the bar. The position, the minimums and the
// bar width are plain members that the owner sets and reads back.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class CSplitterCtrl;

class CSplitterBar : public QWidget {
public:
  static inline const QColor kHoverColour{204, 221, 254};
  static inline const QColor kDraggingColour{120, 120, 255};

  explicit CSplitterBar(CSplitterCtrl& splitter, QWidget* parent = nullptr);
  void LoadCursor(int orientation);
  bool IsHovered() const { return m_bHover; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  CSplitterCtrl& m_splitter;
  bool m_bHover = false;
};

class CSplitterCtrl : public QWidget {
public:
  static constexpr unsigned kBarId = 0xFFFF;

  CSplitterCtrl();
  ~CSplitterCtrl() override;

  // Creates the splitter over the rectangle of the parent, and the bar as its sibling; `visible`
  // shows the splitter's own window (normally it stays invisible behind the panes).
  bool Create(bool visible, const QRect& rect, QWidget* parent, unsigned id);
  void SetPanes(QWidget* first, QWidget* second);
  void SetOrientation(int orientation);
  int GetOrientation() const { return m_orientation; }
  void ToggleFirstPane();
  void HideFirstPane();
  void ShowFirstPane(bool show);
  bool IsFirstPaneShown() const { return m_bFirstShown; }
  bool IsDragging() const { return m_bDragging; }
  CSplitterBar& Bar() { return m_bar; }
  void Layout();

  int32_t m_nPosition = -1;        // size of the first pane along the orientation; -1 = not set
  int32_t m_nBarWidth = 5;
  int32_t m_nFirstMinimum = 0;
  int32_t m_nSecondMinimum = 0;

  // The bar's mouse, in the bar's coordinates.
  void StartDrag(const QPoint& barPoint);
  void DragTo(const QPoint& globalPoint);
  void EndDrag();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  bool SideBySide() const { return m_orientation == 1; }

  bool m_bDragging = false;
  int32_t m_orientation = 0;
  int32_t m_dragStart = 0;
  bool m_bFirstShown = true;
  bool m_bVisible = false;
  CSplitterBar m_bar;
  QPointer<QWidget> m_first;
  QPointer<QWidget> m_second;
};
