/*
 * Paints a horizontal slider that carries several markers on one channel and moves them by mouse
 * or keyboard. Positions are whole numbers from m_min to m_max; UpdateScale derives the scale and
 * offset that turn them into pixels, so it has to run before a conversion in either direction.
 * Drags, clicks and keys end in MoveMarker, which clamps, repaints and tells the owner. The slider
 * owns the markers, and m_pressed, m_hot and m_keyPressed merely point at them to choose how a
 * thumb looks.
 */
#include "controls/MarkerSlider.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/MenuImages.h"

namespace {

constexpr int kThumbWidth = 10;
constexpr int kThumbHeight = 16;
// Leaves room for the thumbs at the ends: the leftmost marker sits 2 pixels inside the channel at
// x 10, so its thumb starts at x 5 and is not cut off.
constexpr int kChannelInset = 8;
constexpr int kChannelTop = 6;
constexpr int kChannelHeight = 10;

QPixmap MakeThumb(const QColor& fill, const QColor& border, const QColor& grip) {
  QPixmap pixmap(kThumbWidth, kThumbHeight);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;  // a thumb pointing down at the ticks
  // The half coordinates put a pen of width 1 exactly on one row or column of pixels, so the
  // straight edges stay sharp despite antialiasing.
  path.moveTo(0.5, 0.5);
  path.lineTo(9.5, 0.5);
  path.lineTo(9.5, 10.5);
  path.lineTo(5.0, 15.5);
  path.lineTo(0.5, 10.5);
  path.closeSubpath();
  p.setPen(QPen(border, 1.0));
  p.setBrush(fill);
  p.drawPath(path);
  // The grip lines are drawn on whole pixels and would gain nothing from smoothing.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(grip);
  for (int y = 4; y <= 8; y += 2) p.drawLine(3, y, 6, y);
  return pixmap;
}

}  // namespace

// paintEvent indexes this list with the value from ThumbOf, so the order must follow the Thumb
// enum. The pixmaps are made on the first call, because they need a running application.
const std::vector<QPixmap>& CMarkerSliderCtrl::ThumbImages() {
  static const std::vector<QPixmap> images = {
      MakeThumb(QColor(236, 236, 236), QColor(90, 90, 90), QColor(130, 130, 130)),
      MakeThumb(QColor(205, 228, 252), QColor(40, 110, 190), QColor(40, 110, 190)),
      MakeThumb(QColor(150, 190, 235), QColor(20, 70, 140), QColor(20, 70, 140)),
      MakeThumb(QColor(225, 225, 225), QColor(170, 170, 170), QColor(190, 190, 190)),
      MakeThumb(QColor(236, 236, 236), QColor(90, 90, 90), QColor(220, 30, 30)),
  };
  return images;
}

CMarkerSliderCtrl::CMarkerSliderCtrl(QWidget* parent, unsigned style)
    : QWidget(parent), m_style(style), m_labelFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont)) {
  m_channelColour = GetSysColour(SysColour::Window);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events arrive only while a button is held, and the hot thumb would
  // never show.
  setMouseTracking(true);
  // Each key press restarts the timer, so the pressed look lasts until one period after the last
  // key.
  m_pressTimer.setSingleShot(true);
  m_pressTimer.setInterval(kPressTimerPeriod);
  QObject::connect(&m_pressTimer, &QTimer::timeout, this, [this] { OnPressTimer(); });
}

CMarkerSliderCtrl::~CMarkerSliderCtrl() = default;

void CMarkerSliderCtrl::SetStyleBits(unsigned style) {
  m_style = style;
  update();
}

QSize CMarkerSliderCtrl::sizeHint() const {
  const int labels = (m_style & TBS_NOTICKS) ? 0 : QFontMetrics(m_labelFont).height() + 12;
  return QSize(200, kChannelTop + kChannelHeight + 10 + labels);
}

QSize CMarkerSliderCtrl::minimumSizeHint() const { return QSize(60, sizeHint().height()); }

void CMarkerSliderCtrl::SetRange(int minimum, int maximum, bool redraw) {
  m_min = minimum;
  // A maximum below the minimum is raised to it, since std::clamp needs an ordered range.
  m_max = std::max(minimum, maximum);
  // Markers outside the new range are pulled to its nearest end without telling the owner: 80
  // becomes 50 when the range shrinks to 0 to 50.
  for (auto& marker : m_markers) marker->position = Clamp(marker->position);
  if (redraw) update();
}

int CMarkerSliderCtrl::Clamp(int position) const { return std::clamp(position, m_min, m_max); }

// ---- markers ----

void CMarkerSliderCtrl::AddMarker(int position, const QColor& colour) {
  auto marker = std::make_unique<MarkerSliderMarker>();
  marker->position = Clamp(position);
  marker->colour = colour;
  // PixelOf on the next line uses the scale, which may be stale after a resize or a new range.
  UpdateScale();
  marker->x = PixelOf(marker->position);
  // The first marker becomes the one the keyboard moves, also after RemoveAllMarkers, which leaves
  // the old index in place.
  if (m_markers.empty()) m_selected = 0;
  m_markers.push_back(std::move(marker));
  repaint();
}

MarkerSliderMarker* CMarkerSliderCtrl::GetMarker(int index) {
  if (index < 0 || index >= GetMarkerCount()) return nullptr;
  return m_markers[static_cast<size_t>(index)].get();
}

int CMarkerSliderCtrl::GetMarkerPos(int index) const {
  if (index < 0 || index >= GetMarkerCount()) return 0;
  return m_markers[static_cast<size_t>(index)]->position;
}

void CMarkerSliderCtrl::SetMarkerPos(int position, int index) {
  // An index out of range does nothing. A valid one goes the same way as a drag, so the owner is
  // told of moves made by the program as well.
  if (MarkerSliderMarker* marker = GetMarker(index)) MoveMarker(marker, position);
}

void CMarkerSliderCtrl::RemoveAllMarkers() {
  // No pointer may outlive its marker.
  m_pressed = m_hot = m_keyPressed = nullptr;
  m_markers.clear();
  update();
}

// ---- ticks and labels ----

void CMarkerSliderCtrl::SetTicFreq(int frequency) {
  // GetNumTics divides by this value, so it must not drop below 1.
  m_tickFrequency = std::max(1, frequency);
  update();
}

// With TBS_AUTOTICKS the positions stored here are not used for drawing, but the labels still are,
// matched to the automatic ticks by index.
void CMarkerSliderCtrl::AddTick(int position, const char* label) {
  if (label) m_tickLabels.push_back(QString::fromUtf8(label));
  m_ticks.push_back(position);
  update();
}

void CMarkerSliderCtrl::ClearTicks(bool redraw) {
  m_tickLabels.clear();
  m_ticks.clear();
  if (redraw) update();
}

void CMarkerSliderCtrl::SetLabelFont(const QFont& font, bool redraw) {
  m_labelFont = font;
  updateGeometry();
  if (redraw) repaint();
}

void CMarkerSliderCtrl::SetChannelColour(const QColor& colour) {
  m_channelColour = colour;
  update();
}

int CMarkerSliderCtrl::GetNumTics() const {
  if (m_style & TBS_AUTOTICKS) {
    const int span = m_max - m_min;
    // The maximum gets a tick of its own when the step does not land on it: 0 to 10 in steps of 4
    // gives 2 + 1 + 1 = 4 ticks, at 0, 4, 8 and 10.
    return span / m_tickFrequency + 1 + (span % m_tickFrequency != 0 ? 1 : 0);
  }
  return static_cast<int>(m_ticks.size()) + 2;  // the two ends count, without a position
}

int CMarkerSliderCtrl::GetTic(int index) const {
  if (m_style & TBS_AUTOTICKS) return std::min(m_max, m_min + index * m_tickFrequency);
  // The two ends counted by GetNumTics fall past the list and yield -1: paintEvent skips them,
  // while the keyboard search takes them as the maximum.
  return index >= 0 && index < static_cast<int>(m_ticks.size()) ? m_ticks[static_cast<size_t>(index)]
                                                                 : -1;
}

// ---- geometry ----

QRect CMarkerSliderCtrl::GetChannelRect() const {
  QRect r(kChannelInset, kChannelTop, std::max(0, width() - 2 * kChannelInset), kChannelHeight);
  if (r.height() > 15) r.setHeight(14);
  return r;
}

void CMarkerSliderCtrl::UpdateScale() {
  // From the current geometry, so that a resize between paints moves nothing wrongly; an empty
  // range puts every position at the channel's left end.
  const QRect channel = GetChannelRect();
  const int span = m_max - m_min;
  // Two pixels are kept free at each side for the frame. A width of 220 gives a channel from 8,
  // 204 wide; for 0 to 100 the scale is 200 / 100 = 2 and the offset 10, so position 50 lies at x
  // 110.
  m_scale = span > 0 ? static_cast<float>(channel.width() - 4) / static_cast<float>(span) : 0.0f;
  m_offset = static_cast<int32_t>(static_cast<float>(channel.left() + 2) -
                                  static_cast<float>(m_min) * m_scale);
}

// Uses the scale and offset of the last UpdateScale call, and does not clamp.
int CMarkerSliderCtrl::PixelOf(int position) const {
  return static_cast<int>(static_cast<float>(position) * m_scale + static_cast<float>(m_offset));
}

QRect CMarkerSliderCtrl::MarkerRect(const MarkerSliderMarker& marker) const {
  const QRect channel = GetChannelRect();
  const int t = channel.top(), b = channel.top() + channel.height();
  // The thumb is taller than the channel, so this goes above it: 6 + (10 - 16) / 2 = 3. The
  // rectangle serves for hit tests as well as for repainting.
  const int y0 = t + (b - t - kThumbHeight) / 2;
  return QRect(marker.x - 5, y0, kThumbWidth, t + kThumbHeight - y0);
}

MarkerSliderMarker* CMarkerSliderCtrl::MarkerAt(const QPoint& point) {
  // Where thumbs overlap, the marker that was added first is taken.
  for (auto& marker : m_markers)
    if (MarkerRect(*marker).contains(point)) return marker.get();
  return nullptr;
}

CMarkerSliderCtrl::Thumb CMarkerSliderCtrl::ThumbOf(const MarkerSliderMarker* marker) const {
  // The order is the priority: disabled hides the other states, and pressed hides hot.
  if (!isEnabled()) return ThumbDisabled;
  if (marker == m_pressed || marker == m_keyPressed) return ThumbPressed;
  if (marker == m_hot) return ThumbHot;
  return ThumbNormal;
}

void CMarkerSliderCtrl::RepaintMarker(const MarkerSliderMarker* marker) {
  // Callers may pass a marker that was never set, such as the previous hot one.
  if (!marker) return;
  repaint(MarkerRect(*marker).adjusted(0, 0, 0, 1));
}

// ---- moving ----

void CMarkerSliderCtrl::MoveMarker(MarkerSliderMarker* marker, int position) {
  // Taken before x changes; afterwards the old place would be unknown and its thumb would stay on
  // the screen.
  const QRect old = MarkerRect(*marker).adjusted(0, 0, 0, 1);
  position = Clamp(position);
  // Tested after clamping, so dragging on past an end neither repaints nor tells the owner again.
  if (position == marker->position) return;
  UpdateScale();
  marker->position = position;
  marker->x = PixelOf(position);
  // The coloured ranges between the markers change too.
  repaint(old.united(MarkerRect(*marker).adjusted(0, 0, 0, 1)).united(
      QRect(0, GetChannelRect().top(), width(), GetChannelRect().height())));
  // An explicitly set owner comes first; otherwise the parent widget is told if it implements the
  // handler. By then the marker holds its new position, so the handler can read it.
  MarkerMovedHandler* owner = m_owner ? m_owner : dynamic_cast<MarkerMovedHandler*>(parentWidget());
  if (owner) owner->OnMarkerMoved(*this);
}

// ---- painting ----

void CMarkerSliderCtrl::DrawChannel(QPainter& p, const QRect& c) {
  p.fillRect(c, isEnabled() ? m_channelColour : GetSysColour(SysColour::BtnFace));
  Draw3dFrame(p, c, GetSysColour(SysColour::BtnShadow), GetSysColour(SysColour::BtnHighlight));
  Draw3dFrame(p, c.adjusted(1, 1, -1, -1), GetSysColour(SysColour::DkShadow3D),
              GetSysColour(SysColour::Light3D));
}

void CMarkerSliderCtrl::DrawTick(QPainter& p, int, int x) {
  const QRect c = GetChannelRect();
  const int bottom = c.top() + c.height();
  p.drawLine(x, bottom + 2, x, bottom + 6);
}

void CMarkerSliderCtrl::DrawLabel(QPainter& p, const QRect& rect, const QString& text) {
  const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
  const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
  const QPen previous = p.pen();
  if (!isEnabled()) {
    // Disabled text looks engraved: a white copy one pixel right and down, then the grey text over
    // it.
    p.setPen(Qt::white);
    p.drawText(rect.translated(1, 1), flags, shown);
    p.setPen(GetSysColour(SysColour::GrayText));
  } else {
    p.setPen(GetSysColour(SysColour::BtnText));
  }
  p.drawText(rect, flags, shown);
  p.setPen(previous);
}

void CMarkerSliderCtrl::paintEvent(QPaintEvent*) {
  // The picture is composed off screen and copied in one step, so no half-drawn state shows.
  QPixmap buffer(size());
  {
    // The inner block ends this painter before the buffer is drawn, as a pixmap should not be a
    // source while it is still being painted on.
    QPainter p(&buffer);
    p.fillRect(rect(), GetSysColour(SysColour::BtnFace));
    const QRect channel = GetChannelRect();
    DrawChannel(p, channel);
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = rect();
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
    UpdateScale();
    const int bottom = channel.top() + channel.height();
    int previousX = channel.left() + 2;
    for (auto& marker : m_markers) {
      // The cached x is renewed at each paint, because a resize or a new range leaves it stale.
      marker->x = PixelOf(marker->position);
      // A marker without a valid colour leaves the stretch before it in the channel colour, but
      // the next stretch still starts at this marker. The stretches follow the order in which
      // markers were added.
      if (marker->colour.isValid()) {
        QColor colour = marker->colour;
        if (!isEnabled()) {
          // The mean of the three parts gives the grey: 30, 90 and 180 become 100.
          const int grey = (colour.red() + colour.green() + colour.blue()) / 3;
          colour = QColor(grey, grey, grey);
        }
        // A QRect made of two points includes both, hence the - 1 and - 3. In a channel covering
        // rows 6 to 15 this fills 8 to 13 and spares the two-pixel frame.
        p.fillRect(QRect(QPoint(previousX, channel.top() + 2), QPoint(marker->x - 1, bottom - 3)),
                   colour);
      }
      previousX = marker->x;
    }
    if (!(m_style & TBS_NOTICKS)) {
      p.setFont(m_labelFont);
      p.setPen(isEnabled() ? GetSysColour(SysColour::BtnText) : GetSysColour(SysColour::GrayText));
      // Stands in for a tick before the first one and so gives the first label its width: with the
      // channel at 8 and the tick at x 10, half is (10 + 12) / 2 = 11.
      int previous = channel.left() - 20;
      const int count = GetNumTics();
      for (int i = 0; i < count; ++i) {
        int position = GetTic(i);
        if (position == -1) continue;
        // A tick beyond the range is drawn at the maximum.
        position = std::min(position, m_max);
        const int x = PixelOf(position);
        DrawTick(p, position, x);
        // A label is as wide as the gap to the tick before, so evenly spaced ones touch without
        // overlapping: ticks at 60 and 110 give half 25, and the second label runs from 85 to 134.
        const int half = (x - previous) / 2;
        if (i < m_tickLabels.size())
          DrawLabel(p, QRect(QPoint(x - half, bottom + 10), QPoint(x + half - 1, bottom + 59)),
                    m_tickLabels[i]);
        if (i > 0 && i < m_gapLabels.size() - 1)
          DrawLabel(p, QRect(QPoint(previous, bottom + 2), QPoint(x - 1, bottom + 51)),
                    m_gapLabels[i - 1]);
        previous = x;
      }
    }
    // Drawn last, so that neither the coloured ranges nor the ticks cover a thumb.
    const auto& thumbs = ThumbImages();
    for (const auto& marker : m_markers) {
      const QRect r = MarkerRect(*marker);
      p.drawPixmap(r.left(), r.top(), thumbs[ThumbOf(marker.get())]);
    }
  }
  QPainter screen(this);
  screen.drawPixmap(0, 0, buffer);
}

void CMarkerSliderCtrl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

// ---- mouse ----

void CMarkerSliderCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint point = event->position().toPoint();
  UpdateScale();
  // MarkerAt compares with the cached x, which may date from before a resize.
  for (auto& marker : m_markers) marker->x = PixelOf(marker->position);
  if (MarkerSliderMarker* marker = MarkerAt(point)) {
    m_pressed = marker;
    // Only the look changes on the press. No grab offset is kept, so the first move brings the
    // marker to the pointer.
    RepaintMarker(marker);
    return QWidget::mousePressEvent(event);
  }
  QRect band = GetChannelRect();
  if (band.height() < 16) {
    // A flat channel is hard to hit, so the clickable band is made 16 high: a height of 10 gains 3
    // above and 3 below.
    const int grow = 16 - band.height();
    band.adjust(0, -grow / 2, 0, grow - grow / 2);
  }
  if (band.contains(point) && !m_markers.empty()) {
    MarkerSliderMarker* nearest = nullptr;
    int best = 0;
    for (auto& marker : m_markers) {
      const int distance = std::abs(MarkerRect(*marker).center().x() - point.x());
      // At equal distance the marker added first stays chosen.
      if (!nearest || distance < best) {
        nearest = marker.get();
        best = distance;
      }
    }
    const bool left = point.x() < MarkerRect(*nearest).center().x();
    // A click beside the markers moves the nearest one a single position towards it, not all the
    // way.
    const int target = Clamp(nearest->position + (left ? -1 : 1));
    const int targetX = PixelOf(target);
    // Steps only if the click lies beyond the new place. At 10 pixels a position with a marker at
    // x 60, a click at 75 moves it to 70, while one at 66 does nothing.
    if (left ? point.x() < targetX : point.x() > targetX) MoveMarker(nearest, target);
  }
  QWidget::mousePressEvent(event);
}

void CMarkerSliderCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (m_pressed) {
    UpdateScale();
    // Reverses PixelOf and rounds to the nearest position: scale 2 and offset 10 turn x 111 into
    // 50.5 and then 51. floor also rounds rightly left of zero, where a cast would turn -1.8 into
    // -1. An empty range has scale 0 and must not be divided by. MoveMarker does the clamping.
    const int position =
        m_scale > 0.0f
            ? static_cast<int>(std::floor((point.x() - m_offset) / m_scale + 0.5f))
            : m_min;
    MoveMarker(m_pressed, position);
  } else {
    MarkerSliderMarker* over = MarkerAt(point);
    // Repaints happen only when the marker under the pointer changes, not on each move.
    if (over && over != m_hot) {
      MarkerSliderMarker* previous = m_hot;
      m_hot = over;
      RepaintMarker(previous);
      RepaintMarker(over);
    } else if (!over && m_hot) {
      MarkerSliderMarker* previous = m_hot;
      m_hot = nullptr;
      RepaintMarker(previous);
    }
  }
  QWidget::mouseMoveEvent(event);
}

void CMarkerSliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_pressed) {
    MarkerSliderMarker* released = m_pressed;
    // Cleared before the repaint, which paints at once and asks ThumbOf for the look.
    m_pressed = nullptr;
    RepaintMarker(released);
  }
  QWidget::mouseReleaseEvent(event);
}

void CMarkerSliderCtrl::leaveEvent(QEvent* event) {
  // While a marker is dragged the pointer may leave the widget, and the hot marker is then kept.
  if (m_hot && !m_pressed) {
    MarkerSliderMarker* previous = m_hot;
    m_hot = nullptr;
    RepaintMarker(previous);
  }
  QWidget::leaveEvent(event);
}

// ---- keyboard ----

int CMarkerSliderCtrl::PreviousTick(int p) const {
  // Finds the last tick strictly before p, and relies, like NextTick, on ticks in ascending order.
  // With ticks at 0, 4, 8 and 10, both 5 and 8 lead to 4; below the first tick it is the minimum.
  int previous = m_min;
  const int count = GetNumTics();
  for (int i = 0; i < count; ++i) {
    int position = GetTic(i);
    if (position == -1) position = m_max;
    if (position >= p) return i == 0 ? m_min : previous;
    previous = position;
  }
  return previous;
}

int CMarkerSliderCtrl::NextTick(int p) const {
  const int count = GetNumTics();
  for (int i = 0; i < count; ++i) {
    int position = GetTic(i);
    if (position == -1) position = m_max;
    // Strictly greater, so repeated presses go on from a tick already reached: 8 leads to 10, and
    // from 10 the result stays at the maximum.
    if (position > p) return position;
  }
  return m_max;
}

void CMarkerSliderCtrl::keyPressEvent(QKeyEvent* event) {
  if (m_markers.empty()) return QWidget::keyPressEvent(event);
  MarkerSliderMarker* selected = GetMarker(m_selected);
  int p = selected ? selected->position : 0;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Left:
      // The limit is tested first, so a plain step cannot leave the range.
      if (p > m_min) p = ctrl ? PreviousTick(p) : p - 1;
      break;
    case Qt::Key_Right:
      if (p < m_max) p = ctrl ? NextTick(p) : p + 1;
      break;
    case Qt::Key_Home: p = m_min; break;
    case Qt::Key_End: p = m_max; break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const bool up = event->key() == Qt::Key_Up;
      if (up ? m_selected > 0 : m_selected < GetMarkerCount() - 1) {
        RepaintMarker(selected);
        m_selected += up ? -1 : 1;
        selected = GetMarker(m_selected);
        // Takes over the position of the newly selected marker; MoveMarker below then sees no
        // change, so switching markers moves nothing and tells nobody.
        p = selected->position;
      }
      break;
    }
    default: break;
  }
  if (!selected) return;
  // Set before the repaint so that ThumbOf already reports the pressed look, which OnPressTimer
  // takes back.
  m_keyPressed = selected;
  RepaintMarker(selected);
  MoveMarker(selected, p);
  m_pressTimer.start();
}

void CMarkerSliderCtrl::OnPressTimer() {
  MarkerSliderMarker* shown = m_keyPressed;
  // Has to be cleared before repainting, or the thumb would be drawn pressed once more. If the
  // markers were removed while the timer ran, the pointer is already null and the selected marker,
  // if there is one, is repainted instead.
  m_keyPressed = nullptr;
  RepaintMarker(shown ? shown : GetMarker(m_selected));
}
