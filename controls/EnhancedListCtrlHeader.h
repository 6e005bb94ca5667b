// CEnhancedListCtrlHeader: the header of every enhanced list. It paints itself (flat face, etched
// separators, a raised frame, a triangular sort mark, images and texts laid out with a fixed
// margin), keeps a sizing record per column that it enforces while the user drags a divider, and
// lets the user drag a column to a new position: a picture of the column follows the cursor and
// red arrows mark the drop position; the owner may refuse the drag at its start or its end.
//
// The column drag is the header's own (Qt's movable sections stay off). The picture and the
// arrows are child widgets of the top-level window, not windows of their own.
#pragma once

#include <QHeaderView>
#include <QIcon>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Header item format bits, with the platform's values (they are stored by the column owners).
enum HeaderFormat : int {
  HDF_LEFT = 0x0000,
  HDF_RIGHT = 0x0001,
  HDF_CENTER = 0x0002,
  HDF_JUSTIFYMASK = 0x0003,
  HDF_IMAGE = 0x0800,
  HDF_STRING = 0x4000,
};

// Model header roles the header reads besides the text: the format bits and the image index.
inline constexpr int kHeaderFormatRole = Qt::UserRole + 1;
inline constexpr int kHeaderImageRole = Qt::UserRole + 2;

struct HeaderColumnSizing {
  enum : int32_t { Fit = 1, RoomForSortMark = 2, Fixed = 4 };
  int32_t flags = 0;
  int32_t minimum = 0;
  int32_t maximum = -1;  // limits apply only while minimum <= maximum
};

// What the header draws of one column.
struct HeaderItem {
  QString text;
  int format = HDF_STRING;
  int image = -1;
};

class CEnhancedListCtrlHeader : public QHeaderView {
public:
  explicit CEnhancedListCtrlHeader(QWidget* parent = nullptr);
  ~CEnhancedListCtrlHeader() override;

  void SetSortMark(int column, bool ascending);
  int GetSortMark(bool* ascending = nullptr) const;

  bool GetColumnSizing(int item, HeaderColumnSizing& out) const;
  // Fits the width to the content with the fit flag, clips it to the limits, stores the record.
  bool SetColumnSizing(int item, const HeaderColumnSizing& sizing);
  int ComputeColumnWidth(const HeaderItem& item, bool withSortMark) const;

  // Divider index where a dragged column would go (0 = before the first displayed column,
  // count() = after the last), shown by the arrows; -1 or beyond the end removes them.
  int SetDropPosition(int position);
  int GetDropPosition() const { return m_dropPosition; }
  // The display position of the divider nearest to a header point, -1 over no section.
  int DropPositionAt(QPoint headerPoint) const;

  void SetImageList(std::vector<QIcon> images, QSize size = QSize(16, 16));

  // Answers of the owner: non-zero at the start refuses the drag (the mouse stays captured until
  // the release, nothing is shown or moved); non-zero at the end keeps the order.
  std::function<int(int item)> onBeginDrag;
  std::function<int(int item)> onEndDrag;

  // Ends a running column drag without moving anything.
  void CancelColumnDrag();
  bool IsDraggingColumn() const { return m_dragging; }
  // The widgets that show a running drag (null when none), for the tests.
  QWidget* DragWindow() const { return m_dragWindow; }
  QWidget* DropWindow() const { return m_dropWindow; }

  HeaderItem ItemOf(int logical) const;
  // Draws one column's content into the rectangle (already narrowed by the margin).
  virtual void DrawColumn(QPainter& painter, const QRect& rect, const HeaderItem& item,
                          bool isSortColumn, bool ascending) const;

  static constexpr int kMargin = 6;
  static constexpr int kSortMarkWidth = 8;
  static constexpr int kSortMarkHeight = 8;

protected:
  void paintEvent(QPaintEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sectionSizeFromContents(int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  // The section whose right divider is under x, or -1.
  int DividerAt(int x) const;
  bool IsFixed(int logical) const;
  void ClipToLimits(int logical, int newSize);
  void EndColumnDrag(bool drop);

  std::vector<HeaderColumnSizing> m_sizing;
  std::vector<QIcon> m_images;
  QSize m_imageSize{16, 16};
  int m_sortColumn = -1;
  bool m_ascending = false;

  // Press and drag state.
  int m_pressedItem = -1;
  bool m_pressOnBody = false;
  bool m_resizing = false;
  QPoint m_pressPos;
  bool m_dragging = false;
  bool m_dragRefused = false;
  int m_dropPosition = -1;
  QPointer<QWidget> m_dragWindow;
  QPointer<QWidget> m_dropWindow;
};
