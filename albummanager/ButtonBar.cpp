/*
 * Paints a fixed-height bar of picture buttons, one group growing from the left edge and one from
 * the right, with an optional text between them, and turns mouse events into calls of the owner's
 * callbacks. A button is addressed by its position, the order in which it was added, while its
 * slot gives its place within its group. Hit testing reads the slots through ButtonRect, but
 * painting counts the visible buttons anew, so both must arrive at the same places. The hot index
 * links hovering to the picture painted and to the command a left click sends.
 */
#include "albummanager/ButtonBar.h"

#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

#include "albummanager/AlbumIcons.h"
#include "core/Lng.h"
#include "resources/ImageIds.h"

namespace {

constexpr int kPicture = 40;
constexpr int kTop = 5;
// Exclusive: a button's rectangle covers rows 5 to 76, picture and caption together.
constexpr int kBottom = 77;
const QColor kCaption(102, 102, 153);
const QColor kCaptionGrey(153, 153, 153);

struct Picture {
  unsigned id;
  const char* icon;
  QIcon::Mode mode;
};

// Normal, hot and disabled pictures of each button.
constexpr Picture kPictures[] = {
    {BitmapSelect, "dialog-ok-apply", QIcon::Normal},
    {BitmapSelectHot, "dialog-ok-apply", QIcon::Active},
    {BitmapSelectDisabled, "dialog-ok-apply", QIcon::Disabled},
    {BitmapStop, "process-stop", QIcon::Normal},
    {BitmapStopHot, "process-stop", QIcon::Active},
    {BitmapStopDisabled, "process-stop", QIcon::Disabled},
    {BitmapSave, "document-save", QIcon::Normal},
    {BitmapSaveHot, "document-save", QIcon::Active},
    {BitmapSaveDisabled, "document-save", QIcon::Disabled},
    {BitmapExit, "application-exit", QIcon::Normal},
    {BitmapExitHot, "application-exit", QIcon::Active},
    {BitmapHelp, "help-contents", QIcon::Normal},
    {BitmapHelpHot, "help-contents", QIcon::Active},
    {BitmapSettings, "configure", QIcon::Normal},
    {BitmapSettingsHot, "configure", QIcon::Active},
};

// Adds 40 to each colour channel, capped at 255: 100 becomes 140, 230 becomes 255. Alpha is kept,
// so transparent parts stay transparent. Reading the lines as QRgb depends on the conversion to
// 32-bit ARGB before it.
QPixmap Brightened(const QPixmap& source) {
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = line[x];
      line[x] = qRgba(std::min(255, qRed(c) + 40), std::min(255, qGreen(c) + 40),
                      std::min(255, qBlue(c) + 40), qAlpha(c));
    }
  }
  return QPixmap::fromImage(image);
}

// Enabled text is drawn twice, in white and then in the caption colour one pixel up and to the
// left, which leaves a white edge at the lower right. Disabled text gets the grey pass alone.
void DrawCaption(QPainter& p, const QRect& rect, const QString& text, bool enabled, int flags) {
  const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
  if (enabled) {
    p.setPen(Qt::white);
    p.drawText(rect, flags, shown);
    p.setPen(kCaption);
  } else {
    p.setPen(kCaptionGrey);
  }
  p.drawText(rect.translated(-1, -1), flags, shown);
}

}  // namespace

// An id that is not in the table yields a null pixmap.
QPixmap CButtonBar::LoadPicture(unsigned bitmapId) {
  for (const Picture& picture : kPictures) {
    if (picture.id != bitmapId) continue;
    const QPixmap pixmap = ThemeIcon(picture.icon).pixmap(kPicture, kPicture, picture.mode);
    return picture.mode == QIcon::Active ? Brightened(pixmap) : pixmap;
  }
  return {};
}

CButtonBar::CButtonBar(QWidget* parent) : QWidget(parent) {
  InitSharedResources();
  if (const QFont* font = BarFont()) setFont(*font);
  // Without tracking, Qt reports moves only while a mouse button is held, and hovering would light
  // nothing.
  setMouseTracking(true);
  // Qt then skips clearing the background, so paintEvent must cover the whole widget; its pattern
  // fill does that first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedHeight(kBarHeight);
}

CButtonBar::~CButtonBar() = default;

// Hidden buttons still count here, so hiding one leaves the preferred width unchanged.
QSize CButtonBar::sizeHint() const { return {15 + kSlotWidth * (m_leftCount + m_rightCount) + 30, kBarHeight}; }

void CButtonBar::AddButton(unsigned command, unsigned captionId, unsigned normalBitmap,
                           unsigned hotBitmap, unsigned disabledBitmap, bool leftGroup) {
  auto button = std::make_unique<Button>();
  button->command = command;
  button->caption = QString::fromStdString(CFreedbLngString(captionId).GetText());
  button->normal = LoadPicture(normalBitmap);
  button->hot = LoadPicture(hotBitmap);
  button->disabled = LoadPicture(disabledBitmap);
  // A disabled picture of its own exists only for some buttons; the others grey the normal one.
  if (disabledBitmap == normalBitmap)
    button->disabled = QIcon(button->normal).pixmap(kPicture, kPicture, QIcon::Disabled);
  button->leftGroup = leftGroup;
  button->slot = leftGroup ? m_leftCount++ : m_rightCount++;
  m_buttons.push_back(std::move(button));
  update();
}

const CButtonBar::Button* CButtonBar::GetButton(int position) const {
  return position >= 0 && position < static_cast<int>(m_buttons.size()) ? m_buttons[position].get()
                                                                         : nullptr;
}

// Right-hand slots run leftwards, slot 0 ending at the widget's edge. Both corners are inclusive,
// so x to x + 39 is 40 pixels. An unknown position or a hidden button gives an empty rectangle,
// which contains no point, and HitTest passes over it.
QRect CButtonBar::ButtonRect(int position) const {
  const Button* b = GetButton(position);
  if (b == nullptr || !b->visible) return {};
  const int x = b->leftGroup ? 15 + kSlotWidth * b->slot : width() - kSlotWidth * b->slot - kSlotWidth;
  return QRect(QPoint(x, kTop), QPoint(x + 39, kBottom - 1));
}

void CButtonBar::EnableButton(int position, bool enable) {
  if (position < 0 || position >= static_cast<int>(m_buttons.size())) return;
  Button& b = *m_buttons[position];
  if (b.enabled == enable) return;
  b.enabled = enable;
  if (!enable && m_hot == position) m_hot = -1;
  // The caption is wider than the picture, from x - 7 to x + 46, so the repainted area is widened
  // to take it in.
  update(ButtonRect(position).adjusted(-7, 0, 8, 0));
}

void CButtonBar::ShowButton(int position, bool show) {
  if (position < 0 || position >= static_cast<int>(m_buttons.size())) return;
  Button& b = *m_buttons[position];
  if (b.visible == show) return;
  b.visible = show;
  // A slot equals the number of visible buttons before it in the same group. With slots 0, 1, 2,
  // hiding the second gives 0, 1, 1; hidden buttons are shifted too, so each returns to the right
  // place.
  for (size_t i = position + 1; i < m_buttons.size(); ++i)
    if (m_buttons[i]->leftGroup == b.leftGroup) m_buttons[i]->slot += show ? 1 : -1;
  if (!show && m_hot == position) m_hot = -1;
}

bool CButtonBar::IsButtonEnabled(int position) const {
  const Button* b = GetButton(position);
  return b != nullptr && b->enabled;
}

void CButtonBar::SetText(const QString& text) {
  m_text = text;
  int left = 0, right = 0;
  for (const auto& b : m_buttons)
    if (b->visible) ++(b->leftGroup ? left : right);
  update(QRect(QPoint(15 + kSlotWidth * left, kTop), QPoint(width() - 15 - kSlotWidth * right, height())));
}

void CButtonBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), BarPattern(BitmapBarPattern, height()));
  int left = 15;
  int right = width() - kSlotWidth;
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    const Button& b = *m_buttons[i];
    if (!b.visible) continue;
    int& next = b.leftGroup ? left : right;
    const int x = next;
    next += b.leftGroup ? kSlotWidth : -kSlotWidth;
    const QPixmap& picture = !b.enabled ? b.disabled : static_cast<int>(i) == m_hot ? b.hot : b.normal;
    DrawTransparentBitmap(p, &picture, x, kTop, QSize(kPicture, kPicture));
    if (!b.caption.isEmpty()) {
      QString caption = b.caption;
      caption.remove('&');
      // The caption may use the whole slot: the desktop's fonts run wider than the bar's own.
      DrawCaption(p, QRect(QPoint(x - 7, 47), QPoint(x + 46, kBottom - 1)), caption, b.enabled,
                  Qt::AlignHCenter | Qt::AlignTop);
    }
  }
  // After the loop, left and right stand at the first free place of each group, which bounds the
  // text.
  if (!m_text.isEmpty()) {
    const QRect area(QPoint(left, kTop), QPoint(right + 39, height() - 1));
    DrawCaption(p, area, m_text, true, Qt::AlignLeft | Qt::AlignTop);
  }
}

int CButtonBar::HitTest(const QPoint& point) const {
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (ButtonRect(static_cast<int>(i)).contains(point)) return static_cast<int>(i);
  return -1;
}

void CButtonBar::SetHot(int index) {
  const int previous = m_hot;
  if (index == previous) return;
  // Must be set before the repaints below: repaint paints at once, and paintEvent picks the hot
  // picture by this index.
  m_hot = index;
  if (index >= 0) {
    setCursor(Qt::PointingHandCursor);
    repaint(ButtonRect(index).adjusted(-7, 0, 8, 0));
  } else {
    unsetCursor();
  }
  if (previous >= 0) repaint(ButtonRect(previous).adjusted(0, 0, 1, 0));
}

void CButtonBar::mouseMoveEvent(QMouseEvent* event) {
  const int found = HitTest(event->position().toPoint());
  if (found < 0) SetHot(-1);
  else if (found != m_hot && m_buttons[found]->enabled) SetHot(found);
  QWidget::mouseMoveEvent(event);
}

void CButtonBar::leaveEvent(QEvent* event) {
  SetHot(-1);
  QWidget::leaveEvent(event);
}

void CButtonBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The point is passed in the coordinates of the top-level window, not of the bar.
    if (onRButtonUp && parentWidget()) onRButtonUp(mapTo(window(), event->position().toPoint()));
    return;
  }
  // A click without a move before it (a touch screen) still finds its button.
  if (m_hot < 0) {
    const int found = HitTest(event->position().toPoint());
    if (found >= 0 && m_buttons[found]->enabled) m_hot = found;
  }
  // The command runs synchronously, and the base handler is still called on this bar afterwards.
  if (event->button() == Qt::LeftButton && m_hot >= 0 && m_buttons[m_hot]->enabled && onCommand)
    onCommand(m_buttons[m_hot]->command);
  QWidget::mouseReleaseEvent(event);
}
