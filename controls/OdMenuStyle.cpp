/*
 * Measures and paints OdMenu popups and hands nearly everything else on to QProxyStyle. QMenu asks
 * for margins and item sizes first, then has the panel, the items and the frame painted through
 * the same object. The style holds no state of its own: what an item looks like comes from the
 * style option and from the OdMenuItem record found through the menu. The one-pixel panel width,
 * the inset of the icon column and the frame have to agree with each other.
 */
#include "controls/OdMenuStyle.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "controls/MenuImages.h"
#include "controls/OdMenu.h"

namespace {

// Null for a null widget as well as for any other class, so callers need only this one test before
// falling back to the base style.
const OdMenu* AsOdMenu(const QWidget* widget) { return dynamic_cast<const OdMenu*>(widget); }

// The menu's background: the item colour with the icon column along the left.
void PaintPanel(QPainter& painter, const QRect& r) {
  painter.fillRect(r, BlendTowardBlack(GetSysColour(SysColour::Window), 0.02));
  QColor face = GetSysColour(SysColour::BtnFace);
  if (!IsXpThemeActive()) face = BlendTowardWhite(face, 0.25);
  // Inset by one pixel so the column stays clear of the frame: a panel 200 by 100 at the origin
  // gets a strip over x 1 to 25 and y 1 to 98.
  painter.fillRect(QRect(r.left() + 1, r.top() + 1, 25, r.height() - 2), face);
}

}  // namespace

OdMenuStyle::OdMenuStyle() : QProxyStyle() {}

OdMenuStyle* OdMenuStyle::Instance() {
  // The initializer runs once, on the first call, so the application object must exist by then to
  // become the parent.
  static OdMenuStyle* style = [] {
    auto* s = new OdMenuStyle;
    s->setParent(qApp);  // goes with the application object
    return s;
  }();
  return style;
}

QSize OdMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                    const QSize& size, const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (type != CT_MenuItem || !item || !AsOdMenu(widget))
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
  QSize measured = OdMenu::MeasureItem(nullptr, item->text, separator);
  // The menu drops items of no width; its items are all as wide as the widest anyway.
  if (measured.width() == 0) measured.setWidth(1);
  // The menu adds the widest accelerator text to every item itself.
  const int tab = static_cast<int>(item->text.indexOf('\t'));
  // Taken off here because the menu puts it back: an item measured at 120 with a 40 wide
  // accelerator returns 80.
  if (tab >= 0) measured.rwidth() -= QFontMetrics(item->font).horizontalAdvance(item->text.mid(tab + 1));
  return measured;
}

void OdMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  const OdMenu* menu = AsOdMenu(widget);
  if (element == CE_MenuEmptyArea && menu) {
    PaintPanel(*painter, option->rect);
    return;
  }
  if (element != CE_MenuItem || !item || !menu) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  // The style option carries no action, so the item's record is looked up by position, through the
  // action under the centre of its rectangle.
  const OdMenuItem* record = OdMenu::RecordOf(menu->actionAt(item->rect.center()));
  painter->save();
  if (IsPaletteDisplay(painter->device()))
    OdMenu::DrawItemClassic(*painter, *item, record);
  else
    OdMenu::DrawItemXp(*painter, *item, record);
  painter->restore();
  if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
    QStyleOption arrow(*item);
    // With an item spanning x 0 to 199 the arrow takes x 185 to 194, leaving five pixels free at
    // the right edge.
    arrow.rect = QRect(item->rect.right() - 14, item->rect.top(), 10, item->rect.height());
    arrow.palette.setColor(QPalette::ButtonText, GetSysColour(SysColour::MenuText));
    arrow.palette.setColor(QPalette::WindowText, GetSysColour(SysColour::MenuText));
    QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
  }
}

void OdMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
  if (!AsOdMenu(widget) || (element != PE_PanelMenu && element != PE_FrameMenu)) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  if (element == PE_PanelMenu) {
    PaintPanel(*painter, option->rect);
    return;
  }
  const QRect r = option->rect;
  painter->setPen(GetSysColour(SysColour::BtnShadow));
  painter->setBrush(Qt::NoBrush);
  // A one-pixel pen draws one pixel beyond the rectangle's width and height, so both are reduced
  // by one to keep the right and bottom lines inside.
  painter->drawRect(r.adjusted(0, 0, -1, -1));
}

int OdMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
  if (AsOdMenu(widget)) {
    switch (metric) {
      // Reserves exactly the pixel that the PE_FrameMenu outline occupies.
      case PM_MenuPanelWidth: return 1;
      case PM_MenuHMargin: return 0;
      case PM_MenuVMargin: return 1;
      default: break;
    }
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

int OdMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
  if (hint == SH_Menu_AllowActiveAndDisabled) return 1;  // disabled items are highlighted too
  // Keeps the mnemonic underlines visible without Alt being held.
  if (hint == SH_UnderlineShortcut && AsOdMenu(widget)) return 1;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}
