/*
 * Paints a push button entirely by itself, choosing icon and colours by its hovered or pressed
 * state. Mouse, leave and focus events keep m_bIsHovered up to date and ask for repaints.
 * paintEvent then lets DrawItem compose background, border, icon and caption in an off-screen
 * pixmap, which it copies to the screen. The icon size stored by SetIcon drives both the drawing
 * and the size hints, so the two have to stay in step.
 */
#include "controls/ButtonST.h"

#include <algorithm>

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "controls/ResourceIcons.h"
#include "core/Lng.h"

namespace {

// The colour is read at the moment of the call, so a button does not follow a later palette change
// until its Reset methods run again.
QColor SystemColor(QPalette::ColorRole role) { return QApplication::palette().color(role); }

QString CommonButtonText(unsigned id) {
  CCommonButtonsText text;
  text.Load(id);
  return QString::fromUtf8(text.GetText().c_str());
}

bool LeftButtonDown() { return (QApplication::mouseButtons() & Qt::LeftButton) != 0; }

}  // namespace

CButtonST::CButtonST(QWidget* parent) : QPushButton(parent) { Init(); }

CButtonST::CButtonST(const QString& text, QWidget* parent) : QPushButton(text, parent) { Init(); }

CButtonST::~CButtonST() = default;

void CButtonST::Init() {
  // No repaint is requested here, as the button is still being constructed.
  ResetInactiveBgColor(false);
  ResetInactiveTextColor(false);
  ResetActiveBgColor(false);
  ResetActiveTextColor(false);
  // Hover is followed by mouse moves, also with no button held.
  setMouseTracking(true);
}

// ---- settings ----

void CButtonST::SetIcon(unsigned activeIconId, unsigned inactiveIconId) {
  // An active id of 0 means no icon at all, even with an inactive id given, because DrawItem and
  // the size hints test the active pixmap.
  const QPixmap active = activeIconId ? LoadResourceIcon(activeIconId) : QPixmap();
  const QPixmap inactive = inactiveIconId ? LoadResourceIcon(inactiveIconId) : active;
  SetIcon(active, inactive);
}

void CButtonST::SetIcon(const QPixmap& activeIcon, const QPixmap& inactiveIcon) {
  m_hIconIn = activeIcon;
  m_hIconOut = inactiveIcon;
  // An icon's hot spot is its centre: twice it is the icon's size.
  const int hotX = m_hIconIn.isNull() ? 0 : m_hIconIn.width() / 2;
  const int hotY = m_hIconIn.isNull() ? 0 : m_hIconIn.height() / 2;
  // Halving and doubling rounds odd sizes down, so a 33 pixel icon counts as 32. The result is
  // kept in 8 bits, so icons have to stay below 256 pixels.
  m_cxIcon = static_cast<uint8_t>(2 * hotX);
  m_cyIcon = static_cast<uint8_t>(2 * hotY);
  updateGeometry();
  repaint();
}

void CButtonST::DrawBorder(bool enable) { m_bDrawBorder = enable; }

void CButtonST::SetShowText(bool show) {
  m_bShowText = show;
  // The caption is part of the size hints, so the layout has to ask for them again.
  updateGeometry();
  update();
}

void CButtonST::SetInactiveBgColor(const QColor& color, bool repaint) {
  m_crInactiveBg = color;
  if (repaint) update();
}

void CButtonST::SetActiveBgColor(const QColor& color, bool repaint) {
  m_crActiveBg = color;
  if (repaint) update();
}

void CButtonST::ResetInactiveBgColor(bool repaint) {
  SetInactiveBgColor(SystemColor(QPalette::Button), repaint);
}

void CButtonST::ResetInactiveTextColor(bool repaint) {
  m_crInactiveFg = SystemColor(QPalette::ButtonText);
  if (repaint) update();
}

void CButtonST::ResetActiveBgColor(bool repaint) {
  SetActiveBgColor(SystemColor(QPalette::Button), repaint);
}

void CButtonST::ResetActiveTextColor(bool repaint) {
  m_crActiveFg = SystemColor(QPalette::ButtonText);
  if (repaint) update();
}

void CButtonST::SetTooltipText(const QString* text, bool activate) {
  if (!text) return;
  m_strTooltip = *text;
  m_bTooltipActive = activate;
  // An empty tooltip makes Qt show none, while m_strTooltip still holds the text.
  setToolTip(activate ? m_strTooltip : QString());
}

// Only the flag is set; the capture waits for paintEvent, when the button has its size and place
// in the parent.
void CButtonST::DrawTransparent() { m_bDrawTransparent = true; }

void CButtonST::EnableWindow(bool enable) {
  // DrawItem shows the disabled look for this flag or for Qt's own state, so a button disabled
  // through its parent is embossed too.
  m_bIsDisabled = !enable;
  setEnabled(enable);
}

// ---- the standard buttons ----

void CButtonST::SetAsOkButton() {
  SetIcon(IconOkActive, IconOkInactive);
  setText(CommonButtonText(kTextOk));
}

void CButtonST::SetAsCancelButton() {
  SetIcon(IconCancelActive, IconCancelInactive);
  setText(CommonButtonText(kTextCancel));
}

void CButtonST::SetAsHelpButton() {
  SetIcon(IconHelpActive, IconHelpInactive);
  const QString text = CommonButtonText(kTextHelp);
  setText(text);
  SetTooltipText(&text, true);
}

void CButtonST::SetAsCaseMenuButton(bool border) {
  DrawBorder(border);
  SetIcon(IconCaseMenuActive, IconCaseMenuInactive);
}

void CButtonST::SetAsDefaultButton() { setText(CommonButtonText(kTextDefault)); }

// ---- hover tracking ----

void CButtonST::StartHover() {
  // Only while one of the program's windows is active, as with the mouse captured by the button.
  if (!QApplication::activeWindow()) return;
  m_bIsHovered = true;
  update();
}

void CButtonST::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  // Moving onto the button with the left button held (pressed elsewhere) does not hover it.
  if (LeftButtonDown() && !m_bIsHovered) return;
  if (!m_bIsHovered) StartHover();
}

void CButtonST::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  // After a drag has left the button, hover stays off until the left button is released, even if
  // the pointer returns. Meanwhile isDown can still give the active look.
  if ((event->buttons() & Qt::LeftButton) && !m_bIsHovered) return;
  const bool inside = rect().contains(event->position().toPoint());
  if (!m_bIsHovered) {
    if (inside) StartHover();
    return;
  }
  // While a mouse button is held, Qt keeps sending moves to the widget that was pressed, even from
  // outside it, so hover has to end here as well as in leaveEvent.
  if (!inside) {
    m_bIsHovered = false;
    update();
  }
}

void CButtonST::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  if (m_bIsHovered) {
    m_bIsHovered = false;
    update();
  }
}

void CButtonST::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  // Losing the focus ends hover even with the pointer still over the button; the next mouse move
  // can start it again.
  if (m_bIsHovered) {
    m_bIsHovered = false;
    update();
  }
}

void CButtonST::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// ---- painting ----

void CButtonST::CaptureParentBackground() {
  QWidget* parent = parentWidget();
  m_bmpBk = QPixmap(size());
  // The fill is what shows when there is no parent to render.
  m_bmpBk.fill(m_crInactiveBg);
  if (!parent) return;
  // The parent's own pixels under the button, without its children (this button among them).
  parent->render(&m_bmpBk, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
}

void CButtonST::paintEvent(QPaintEvent*) {
  // A null pixmap marks a background not yet captured. Later paints reuse the first picture, also
  // after a move or resize.
  if (m_bDrawTransparent && m_bmpBk.isNull()) CaptureParentBackground();
  // At a ratio of 1.5 an 80 by 24 button gets a 120 by 36 pixmap. Setting the ratio on it lets
  // DrawItem go on working in logical coordinates.
  const qreal ratio = devicePixelRatioF();
  QPixmap offscreen(size() * ratio);
  offscreen.setDevicePixelRatio(ratio);
  {
    // The inner block ends this painter before the pixmap is drawn to the screen; a pixmap should
    // not be read while it is still being painted on.
    QPainter buffer(&offscreen);
    DrawItem(buffer);
  }
  QPainter screen(this);
  screen.drawPixmap(0, 0, offscreen);
}

QSize CButtonST::sizeHint() const {
  QSize size = QPushButton::sizeHint();
  // The base class knows nothing of the icon, which is held in this class's own members, so its
  // width and a gap of 3 are added here.
  if (!m_hIconIn.isNull() && m_bShowText && !text().isEmpty()) size.rwidth() += m_cxIcon + 3;
  return size.expandedTo(minimumSizeHint());
}

// The button paints itself: the icon at the left, the caption centred in the room beside it and
// a pixel of border around them.
QSize CButtonST::minimumSizeHint() const {
  const QString caption = m_bShowText ? text() : QString();
  const QSize textSize =
      caption.isEmpty() ? QSize(0, 0) : fontMetrics().size(Qt::TextShowMnemonic | Qt::TextSingleLine, caption);
  int width = textSize.width() + 6;
  int height = textSize.height() + 4;
  // A 50 by 16 caption with a 32 pixel icon needs 56 + 32 + 3 = 91 by 36 pixels; the icon alone
  // needs 36 by 36.
  if (!m_hIconIn.isNull()) {
    width = caption.isEmpty() ? m_cxIcon + 4 : width + m_cxIcon + 3;
    height = std::max(height, m_cyIcon + 4);
  }
  return {width, height};
}

void CButtonST::DrawEmbossedText(QPainter& painter, const QRect& rect, const QString& text) {
  const QPalette& pal = palette();
  // The light copy, one pixel down and right, has to come first so that the dark text lies over
  // it.
  painter.setPen(pal.color(QPalette::Light));
  painter.drawText(rect.translated(1, 1), Qt::TextShowMnemonic | Qt::TextSingleLine, text);
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawText(rect, Qt::TextShowMnemonic | Qt::TextSingleLine, text);
}

void CButtonST::DrawItem(QPainter& painter) {
  const QRect item = rect();
  const bool pressed = isDown();
  const bool active = m_bIsHovered || pressed;
  const bool disabledLook = !isEnabled() || m_bIsDisabled;

  // Background.
  if (m_bDrawTransparent && !m_bmpBk.isNull()) {
    // The captured background replaces both fill colours, so hovering then shows only in the icon
    // and the text colour.
    painter.drawPixmap(0, 0, m_bmpBk);
  } else {
    painter.fillRect(item, active ? m_crActiveBg : m_crInactiveBg);
  }

  // Thin border: raised, or sunken while pressed.
  if (m_bDrawBorder) {
    const QPalette& pal = palette();
    const QColor highlight = pal.color(QPalette::Light);
    const QColor shadow = pal.color(QPalette::Dark);
    // Swapping the two colours is what turns the raised edge into a sunken one.
    const QColor first = pressed ? shadow : highlight;
    const QColor second = pressed ? highlight : shadow;
    const int w = item.width(), h = item.height();
    // Left column and top row, then the bottom row and the right column over them.
    painter.fillRect(QRect(0, 0, 1, h - 1), first);
    painter.fillRect(QRect(0, 0, w - 1, 1), first);
    painter.fillRect(QRect(0, h - 1, w, 1), second);
    painter.fillRect(QRect(w - 1, 0, 1, h), second);
  }

  const QString caption = m_bShowText ? text() : QString();
  QRect captionArea = item;
  if (!m_hIconIn.isNull()) {
    int left;
    if (!caption.isEmpty()) {
      left = item.left() + 3;
      // A 32 pixel icon drawn at 3 ends at 35, which is where the caption's room begins.
      captionArea.setLeft(captionArea.left() + m_cxIcon + 3);
    } else {
      left = item.left() + (item.width() - m_cxIcon) / 2;
    }
    int top = item.top() + (item.height() - m_cyIcon) / 2;
    // Icon and caption both move one pixel down and right while pressed, so they shift together.
    if (pressed) {
      ++left;
      ++top;
    }
    const QPixmap& icon = active ? m_hIconIn : m_hIconOut;
    if (!icon.isNull()) {
      if (disabledLook) {
        // The style derives the greyed icon from this widget's state and palette, so no separate
        // disabled icon is needed.
        QStyleOption option;
        option.initFrom(this);
        painter.drawPixmap(left, top,
                           style()->generatedIconPixmap(QIcon::Disabled, icon, &option));
      } else {
        painter.drawPixmap(left, top, icon);
      }
    }
  }

  if (!caption.isEmpty()) {
    if (pressed) captionArea.translate(1, 1);
    painter.setFont(font());
    const QSize textSize =
        QFontMetrics(font()).size(Qt::TextShowMnemonic | Qt::TextSingleLine, caption);
    // In a 135 pixel wide button with a 32 pixel icon the room is 100 wide from 35, so a 50 pixel
    // caption starts at 35 + 25 = 60.
    const QRect textRect(captionArea.left() + (captionArea.width() - textSize.width()) / 2,
                         captionArea.top() + (captionArea.height() - textSize.height()) / 2,
                         textSize.width(), textSize.height());
    if (disabledLook) {
      DrawEmbossedText(painter, textRect, caption);
    } else {
      painter.setPen(active ? m_crActiveFg : m_crInactiveFg);
      painter.drawText(textRect, Qt::TextShowMnemonic | Qt::TextSingleLine, caption);
    }
  }
}
