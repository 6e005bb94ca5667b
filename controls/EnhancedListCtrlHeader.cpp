/*
 * Paints a horizontal header by hand, keeps column widths within stored limits and lets the user
 * drag a column to a new place. A mouse press is classified as divider or column body; moving far
 * enough from a body press starts a drag, and a release, Escape, hiding or loss of activation ends
 * it through EndColumnDrag. DrawColumn draws the content both in the header and in the picture
 * that follows the cursor. Columns are identified by logical index, while drop positions count
 * dividers in display order, so the two must not be mixed.
 */
#include "controls/EnhancedListCtrlHeader.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QStyle>

#include <algorithm>
#include <cstdlib>

namespace {

QColor LightColour(const QWidget* w) { return w->palette().color(QPalette::Light); }
QColor ShadowColour(const QWidget* w) { return w->palette().color(QPalette::Dark); }
QColor FaceColour(const QWidget* w) { return w->palette().color(QPalette::Button); }

// Highlight top and left, shadow bottom and right.
void Draw3dRect(QPainter& p, const QRect& r, const QColor& light, const QColor& dark) {
  p.setPen(light);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(dark);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// The floating picture of the dragged column.
class CDragWindow : public QWidget {
public:
  // Text, format, image index and sort state are copied here, but font, colours and drawing still
  // come from the header, so the header must outlive this widget.
  CDragWindow(const CEnhancedListCtrlHeader* header, int item, QWidget* parent)
      : QWidget(parent), m_header(header), m_item(header->ItemOf(item)) {
    // The picture lies under the cursor during the drag, so it must not take mouse events itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(header->sectionSize(item), header->height());
    m_isSort = header->GetSortMark(&m_ascending) == item;
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(m_header->font());
    p.fillRect(rect(), FaceColour(m_header));
    Draw3dRect(p, rect(), LightColour(m_header), ShadowColour(m_header));
    // The same narrowing as in paintSection, so the picture is laid out like the column it stands
    // for.
    const int m = CEnhancedListCtrlHeader::kMargin;
    m_header->DrawColumn(p, rect().adjusted(m, 0, -m, 0), m_item, m_isSort, m_ascending);
  }

private:
  const CEnhancedListCtrlHeader* m_header;
  HeaderItem m_item;
  bool m_isSort = false;
  bool m_ascending = false;
};

// Two red arrows, 10 pixels above and below the header at the drop divider.
class CDropWindow : public QWidget {
public:
  CDropWindow(int headerHeight, QColor colour, QWidget* parent)
      : QWidget(parent), m_colour(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The extra 20 pixels are split evenly because SetDropPosition centres the widget on the
    // header. With a header of 24 the widget is 44 high: the upper arrow fills rows 0 to 9, the
    // lower one starts at row 34, and the header lies between them.
    const int h = headerHeight + 20;
    resize(12, h);
    QPolygon down({QPoint(8, 0), QPoint(8, 4), QPoint(11, 4), QPoint(6, 9), QPoint(1, 4),
                   QPoint(4, 4), QPoint(4, 0)});
    QPolygon up({QPoint(4, h), QPoint(4, h - 4), QPoint(0, h - 4), QPoint(6, h - 10),
                 QPoint(12, h - 4), QPoint(8, h - 4), QPoint(8, h)});
    // The mask cuts the widget down to the two arrows, which is why painting is a plain fill and
    // the header stays visible between them.
    setMask(QRegion(down, Qt::OddEvenFill).united(QRegion(up, Qt::OddEvenFill)));
  }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
  QColor m_colour;
};

}  // namespace

CEnhancedListCtrlHeader::CEnhancedListCtrlHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
  setSectionsMovable(false);
  setSectionsClickable(true);
  setHighlightSections(false);
  setStretchLastSection(false);
  setMinimumSectionSize(0);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Keeps one sizing record per section. New records start with minimum 0 and maximum -1, which
  // means no limits.
  connect(this, &QHeaderView::sectionCountChanged, this,
          [this](int, int count) { m_sizing.resize(static_cast<size_t>(std::max(count, 0))); });
  // This signal comes for resizes by the user and by code alike, so both pass through the limits.
  connect(this, &QHeaderView::sectionResized, this,
          [this](int logical, int, int newSize) { ClipToLimits(logical, newSize); });
}

// Both widgets are children of the top-level window, so they would not go away with the header.
// The guarded pointers are null if the window has already destroyed them, and deleting null does
// nothing.
CEnhancedListCtrlHeader::~CEnhancedListCtrlHeader() {
  delete m_dragWindow;
  delete m_dropWindow;
}

// Only changes what is drawn; the rows are not sorted here. The column is a logical index, so the
// mark stays with its column when that is moved.
void CEnhancedListCtrlHeader::SetSortMark(int column, bool ascending) {
  m_sortColumn = column;
  m_ascending = ascending;
  viewport()->update();
}

int CEnhancedListCtrlHeader::GetSortMark(bool* ascending) const {
  if (ascending) *ascending = m_ascending;
  return m_sortColumn;
}

bool CEnhancedListCtrlHeader::GetColumnSizing(int item, HeaderColumnSizing& out) const {
  if (item < 0 || static_cast<size_t>(item) >= m_sizing.size()) return false;
  out = m_sizing[static_cast<size_t>(item)];
  return true;
}

bool CEnhancedListCtrlHeader::SetColumnSizing(int item, const HeaderColumnSizing& sizing) {
  if (item < 0 || static_cast<size_t>(item) >= m_sizing.size() || item >= count()) return false;
  // The record must be stored before any resizing, because resizeSection signals ClipToLimits,
  // which reads it.
  m_sizing[static_cast<size_t>(item)] = sizing;
  setSectionResizeMode(item, (sizing.flags & HeaderColumnSizing::Fixed) ? Fixed : Interactive);
  // A hidden column keeps its new record but gets no width now.
  if (isSectionHidden(item)) return true;
  int width = sectionSize(item);
  // Fitting comes first and the limits have the last word: a fitted width of 20 with limits 50 to
  // 200 ends as 50. A fixed column can be fitted but is not clipped. The test of minimum against
  // maximum also protects std::clamp, which needs ordered bounds.
  if (sizing.flags & HeaderColumnSizing::Fit)
    width = ComputeColumnWidth(ItemOf(item), (sizing.flags & HeaderColumnSizing::RoomForSortMark) != 0);
  if (!(sizing.flags & HeaderColumnSizing::Fixed) && sizing.minimum <= sizing.maximum)
    width = std::clamp(width, sizing.minimum, sizing.maximum);
  if (width != sectionSize(item)) resizeSection(item, width);
  return true;
}

int CEnhancedListCtrlHeader::ComputeColumnWidth(const HeaderItem& item, bool withSortMark) const {
  // Each part brings its own trailing margin. A text 40 pixels wide with room for the sort mark
  // gives 6 + 14 + 46 = 66; a 16-pixel image adds 22 more. An empty column is 6 wide.
  int width = kMargin;
  if ((item.format & HDF_IMAGE) && item.image >= 0) width += m_imageSize.width() + kMargin;
  if (withSortMark) width += kSortMarkWidth + kMargin;
  if ((item.format & HDF_STRING) && !item.text.isEmpty())
    width += fontMetrics().horizontalAdvance(item.text) + kMargin;
  return width;
}

void CEnhancedListCtrlHeader::ClipToLimits(int logical, int newSize) {
  if (logical < 0 || static_cast<size_t>(logical) >= m_sizing.size() || isSectionHidden(logical))
    return;
  const HeaderColumnSizing& s = m_sizing[static_cast<size_t>(logical)];
  if ((s.flags & HeaderColumnSizing::Fixed) || s.minimum > s.maximum) return;
  const int clipped = std::clamp(newSize, s.minimum, s.maximum);
  if (clipped != newSize) resizeSection(logical, clipped);  // re-enters once with a valid size
}

bool CEnhancedListCtrlHeader::IsFixed(int logical) const {
  return logical >= 0 && static_cast<size_t>(logical) < m_sizing.size() &&
         (m_sizing[static_cast<size_t>(logical)].flags & HeaderColumnSizing::Fixed);
}

void CEnhancedListCtrlHeader::SetImageList(std::vector<QIcon> images, QSize size) {
  m_images = std::move(images);
  m_imageSize = size;
  viewport()->update();
}

// Reads the model afresh at each call. A role without a value leaves the default, a text column
// with no image. A format from the model replaces the default completely, so it must contain
// HDF_STRING for the text to be measured or drawn.
HeaderItem CEnhancedListCtrlHeader::ItemOf(int logical) const {
  HeaderItem item;
  if (!model()) return item;
  item.text = model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
  const QVariant format = model()->headerData(logical, Qt::Horizontal, kHeaderFormatRole);
  if (format.isValid()) item.format = format.toInt();
  const QVariant image = model()->headerData(logical, Qt::Horizontal, kHeaderImageRole);
  if (image.isValid()) item.image = image.toInt();
  return item;
}

QSize CEnhancedListCtrlHeader::sectionSizeFromContents(int logicalIndex) const {
  const QSize base = QHeaderView::sectionSizeFromContents(logicalIndex);
  return QSize(ComputeColumnWidth(ItemOf(logicalIndex), logicalIndex == m_sortColumn),
               base.height());
}

// --- Painting ---------------------------------------------------------------------------------

void CEnhancedListCtrlHeader::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), FaceColour(this));
  p.setFont(font());
  // The last visible column in display order gets no separator, since the frame closes it.
  int lastVisible = -1;
  for (int v = count() - 1; v >= 0 && lastVisible < 0; --v)
    if (!isSectionHidden(logicalIndex(v))) lastVisible = v;
  int total = 0;
  for (int v = 0; v < count(); ++v) {
    const int logical = logicalIndex(v);
    if (isSectionHidden(logical)) continue;
    const QRect r(sectionViewportPosition(logical), 0, sectionSize(logical), height());
    total += r.width();
    // paintSection sets a clip rectangle and may switch the composition mode; without the restore
    // both would spoil the separators drawn next.
    p.save();
    paintSection(&p, r, logical);
    p.restore();
    // The groove is a dark line on the column's last pixel and a light one on the first pixel of
    // the next. For a column at 0 with width 100 these are x = 99 and x = 100. The light line
    // survives because paintSection does not fill the background of the next column.
    if (v != lastVisible) {
      const int right = r.left() + r.width();
      p.setPen(ShadowColour(this));
      p.drawLine(right - 1, 2, right - 1, height() - 3);
      p.setPen(LightColour(this));
      p.drawLine(right, 2, right, height() - 3);
    }
  }
  // Starts at minus the scroll offset, so the frame moves with the columns, and is drawn last to
  // lie over their edges.
  if (total > 0)
    Draw3dRect(p, QRect(-offset(), 0, total, height()), LightColour(this), ShadowColour(this));
}

void CEnhancedListCtrlHeader::paintSection(QPainter* painter, const QRect& rect,
                                           int logicalIndex) const {
  painter->setClipRect(rect);
  DrawColumn(*painter, rect.adjusted(kMargin, 0, -kMargin, 0), ItemOf(logicalIndex),
             logicalIndex == m_sortColumn, m_ascending);
  // A pressed column is shown inverted. The look ends once a drag begins, even while the button is
  // still down.
  const bool pressed = m_pressOnBody && !m_dragging && m_pressedItem == logicalIndex &&
                       (QApplication::mouseButtons() & Qt::LeftButton);
  if (pressed) {
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter->fillRect(rect, Qt::white);
  }
}

void CEnhancedListCtrlHeader::DrawColumn(QPainter& p, const QRect& rect, const HeaderItem& item,
                                         bool isSortColumn, bool ascending) const {
  const int m = kMargin, w = kSortMarkWidth, h = kSortMarkHeight;
  int left = rect.left();
  const int right = rect.left() + rect.width();  // exclusive, as the platform's rectangles
  const int top = rect.top(), bottom = rect.top() + rect.height();

  // An image index outside the list draws nothing and takes no room, so the text then starts at
  // the left edge.
  if ((item.format & HDF_IMAGE) && item.image >= 0 &&
      static_cast<size_t>(item.image) < m_images.size() && rect.width() > 0) {
    const int iw = std::min(m_imageSize.width(), rect.width());
    const QPixmap pm = m_images[static_cast<size_t>(item.image)].pixmap(m_imageSize);
    // A column too narrow for the image crops it instead of squeezing it: with 10 of 16 pixels
    // free, the left 10/16 of the pixmap is drawn. The source width is scaled by the pixmap's real
    // width, which can be larger on dense displays.
    p.drawPixmap(QRect(left, top + (rect.height() - m_imageSize.height()) / 2, iw,
                       m_imageSize.height()),
                 pm, QRect(0, 0, iw * pm.width() / m_imageSize.width(), pm.height()));
    left += iw + m;
  }

  const bool hasText = (item.format & HDF_STRING) && !item.text.isEmpty();
  const bool mark = isSortColumn && rect.width() >= w;
  const int align = item.format & HDF_JUSTIFYMASK;
  const QFontMetrics fm(p.font());
  p.setPen(palette().color(QPalette::ButtonText));

  // Returns the width the text takes after shortening, or 0 if nothing was drawn; the left-aligned
  // case places the sort mark by it.
  auto drawText = [&](int l, int r, Qt::Alignment a) {
    if (!hasText || r <= l) return 0;
    const QString shown = fm.elidedText(item.text, Qt::ElideRight, r - l);
    p.drawText(QRect(l, top, r - l, bottom - top), int(a | Qt::AlignVCenter | Qt::TextSingleLine),
               shown);
    return std::min(fm.horizontalAdvance(shown), r - l);
  };

  int markX = 0;
  // Right-aligned and centred columns pin the mark to the right edge: in a rectangle from 0 to 100
  // it starts at 92 and the text must end by 80. Otherwise the mark follows the text, which may
  // reach 86; a text 40 wide puts the mark at 46.
  if (align == HDF_RIGHT || align == HDF_CENTER) {
    markX = right - w;
    drawText(left, mark ? markX - 2 * m : right, align == HDF_RIGHT ? Qt::AlignRight : Qt::AlignHCenter);
  } else {
    const int drawn = drawText(left, mark ? right - (m + w) : right, Qt::AlignLeft);
    markX = drawn > 0 ? left + drawn + m : left;
  }
  if (!mark) return;

  const int x = markX;
  // Centres the mark vertically: a height of 24 gives (24 - 8 - 1) / 2 = 7 rows above it.
  // Ascending has its tip at the top, descending at the bottom.
  const int y = top + (bottom - h - top - 1) / 2;
  const int x0 = x + (w - 1) / 2;
  const QColor light = LightColour(this), dark = ShadowColour(this);
  if (ascending) {
    p.setPen(light);
    p.drawLine(x0 + 1, y, x + w - 1, y + h - 1);
    p.drawLine(x + w - 1, y + h - 1, x, y + h - 1);
    p.setPen(dark);
    p.drawLine(x0, y, x, y + h - 1);
  } else {
    p.setPen(light);
    p.drawLine(x0 + 1, y + h - 1, x + w - 1, y);
    p.setPen(dark);
    p.drawLine(x0, y + h - 1, x, y);
    p.drawLine(x, y, x + w, y);
  }
}

// --- Mouse ------------------------------------------------------------------------------------

int CEnhancedListCtrlHeader::DividerAt(int x) const {
  int visual = visualIndexAt(x);
  if (visual < 0) return -1;
  const int logical = logicalIndex(visual);
  const int pos = sectionViewportPosition(logical);
  const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
  // The grip zone at the left of a section belongs to the divider of the visible column before it.
  // With a grip of 4 and columns at 0 to 100 and 100 to 200, x = 102 gives the first column, x =
  // 197 the second and x = 50 none. Hidden columns are skipped, and the left edge of the first
  // visible column has no divider.
  if (x < pos + grip) {
    while (--visual >= 0) {
      const int before = logicalIndex(visual);
      if (!isSectionHidden(before)) return before;
    }
    return -1;
  }
  return x > pos + sectionSize(logical) - grip ? logical : -1;
}

void CEnhancedListCtrlHeader::mousePressEvent(QMouseEvent* event) {
  m_pressPos = event->position().toPoint();
  m_pressedItem = -1;
  m_pressOnBody = false;
  m_resizing = false;
  if (event->button() != Qt::LeftButton || m_dragging) {
    QHeaderView::mousePressEvent(event);
    return;
  }
  const int divider = DividerAt(m_pressPos.x());
  if (divider >= 0) {
    // Returning before the base class sees the press keeps it from starting a resize.
    if (IsFixed(divider)) return;  // a fixed column cannot be resized
    m_resizing = true;
    QHeaderView::mousePressEvent(event);
    return;
  }
  const int logical = logicalIndexAt(m_pressPos);
  if (logical >= 0 && sectionSize(logical) == 0) return;  // hidden: neither clicked nor resized
  m_pressedItem = logical;
  m_pressOnBody = logical >= 0;
  // The base class needs the press to report a click on release, which is what sorts. A drag
  // therefore has to undo it, see EndColumnDrag.
  QHeaderView::mousePressEvent(event);
  if (m_pressOnBody) viewport()->update();
}

void CEnhancedListCtrlHeader::mouseMoveEvent(QMouseEvent* event) {
  if (m_resizing || !(event->buttons() & Qt::LeftButton)) {
    QHeaderView::mouseMoveEvent(event);  // sizing, and the sizing cursor when hovering
    return;
  }
  if (!m_pressOnBody) return;
  const QPoint pos = event->position().toPoint();
  if (m_dragging) {
    if (m_dragRefused) return;
    if (m_dragWindow) {
      // The picture is a child of the top-level window, so the cursor position is converted to
      // that window's coordinates.
      const QPoint centre = viewport()->mapTo(window(), pos);
      m_dragWindow->move(centre - QPoint(m_dragWindow->width() / 2, m_dragWindow->height() / 2));
      m_dragWindow->raise();
    }
    int p = DropPositionAt(pos);
    setCursor(logicalIndexAt(pos) < 0 ? Qt::ForbiddenCursor : Qt::ArrowCursor);
    // A column at display position 2 lies between dividers 2 and 3, so both count as no drop
    // position.
    const int own = visualIndex(m_pressedItem);
    if (p == own || p == own + 1) p = -1;  // a drop there would change nothing
    if (p != m_dropPosition) SetDropPosition(p);
    return;
  }
  const int d = QApplication::startDragDistance();
  if (std::abs(pos.x() - m_pressPos.x()) <= d && std::abs(pos.y() - m_pressPos.y()) <= d) return;
  m_dragging = true;
  // Without a callback the drag is allowed. A refused drag still counts as running, so its release
  // goes to EndColumnDrag and does not sort.
  m_dragRefused = onBeginDrag && onBeginDrag(m_pressedItem) != 0;
  if (!m_dragRefused) {
    m_dragWindow = new CDragWindow(this, m_pressedItem, window());
    const QPoint centre = viewport()->mapTo(window(), pos);
    m_dragWindow->move(centre - QPoint(m_dragWindow->width() / 2, m_dragWindow->height() / 2));
    m_dragWindow->show();
    m_dragWindow->raise();
  }
  // Repaints to take away the inverted look of the pressed column.
  viewport()->update();
}

void CEnhancedListCtrlHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_dragging) {
    EndColumnDrag(true);
    return;
  }
  m_resizing = false;
  m_pressOnBody = false;
  QHeaderView::mouseReleaseEvent(event);
  viewport()->update();
}

void CEnhancedListCtrlHeader::mouseDoubleClickEvent(QMouseEvent* event) {
  const int divider = DividerAt(event->position().toPoint().x());
  if (divider >= 0 && IsFixed(divider)) return;  // no automatic sizing of a fixed column
  QHeaderView::mouseDoubleClickEvent(event);
}

void CEnhancedListCtrlHeader::keyPressEvent(QKeyEvent* event) {
  if (m_dragging && event->key() == Qt::Key_Escape) {
    CancelColumnDrag();
    return;
  }
  QHeaderView::keyPressEvent(event);
}

void CEnhancedListCtrlHeader::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) CancelColumnDrag();
  QHeaderView::changeEvent(event);
}

void CEnhancedListCtrlHeader::hideEvent(QHideEvent* event) {
  CancelColumnDrag();
  QHeaderView::hideEvent(event);
}

void CEnhancedListCtrlHeader::CancelColumnDrag() {
  if (m_dragging) EndColumnDrag(false);
}

void CEnhancedListCtrlHeader::EndColumnDrag(bool drop) {
  // The state is copied and reset before the owner is called, so a callback that hides the header
  // or cancels the drag does not enter here a second time.
  const int position = m_dropPosition;
  const bool refused = m_dragRefused;
  const int item = m_pressedItem;
  m_dragging = false;
  m_dragRefused = false;
  m_pressOnBody = false;
  m_pressedItem = -1;
  // The owner is told of every end, also of a cancelled or refused drag; its answer matters only
  // for a real drop.
  const int answer = onEndDrag ? onEndDrag(item) : 0;
  if (drop && !refused && answer == 0 && position >= 0 && item >= 0) {
    const int from = visualIndex(item);
    // The position counts dividers with the dragged column still in place, while moveSection wants
    // the final index. Moving from 1 to divider 4 ends at 3, because taking the column out shifts
    // the later ones left; moving from 3 to divider 0 needs no correction.
    moveSection(from, position <= from ? position : position - 1);
  }
  delete m_dragWindow;
  SetDropPosition(-1);
  unsetCursor();
  // The base class still holds the press; a release away from every section ends it without
  // a click (which would sort).
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-100, -100), QPointF(-100, -100),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QHeaderView::mouseReleaseEvent(&release);
  viewport()->update();
}

// --- Drop position ----------------------------------------------------------------------------

int CEnhancedListCtrlHeader::DropPositionAt(QPoint headerPoint) const {
  const int logical = logicalIndexAt(headerPoint);
  if (logical < 0) return -1;
  // The left half of a column means the divider before it, the right half the one after. For
  // display position 2 at x = 100 to 200, x = 150 gives 2 and x = 151 gives 3.
  const int middle = sectionViewportPosition(logical) + sectionSize(logical) / 2;
  return visualIndex(logical) + (headerPoint.x() > middle ? 1 : 0);
}

int CEnhancedListCtrlHeader::SetDropPosition(int position) {
  if (position < 0 || position > count()) {
    delete m_dropWindow;
    m_dropPosition = -1;
    return -1;
  }
  // The arrows are created at the first valid position and then only moved until they are removed.
  if (!m_dropWindow) m_dropWindow = new CDropWindow(height(), QColor(255, 0, 0), window());
  int x;
  // There is no section at position count(), so the right edge of the last one is used instead.
  if (position < count()) {
    x = sectionViewportPosition(logicalIndex(position)) - 1;
  } else {
    const int last = logicalIndex(count() - 1);
    x = sectionViewportPosition(last) + sectionSize(last);
  }
  const QPoint centre = viewport()->mapTo(window(), QPoint(x, height() / 2));
  m_dropWindow->move(centre - QPoint(m_dropWindow->width() / 2, m_dropWindow->height() / 2));
  m_dropWindow->show();
  m_dropWindow->raise();
  m_dropPosition = position;
  return position;
}
