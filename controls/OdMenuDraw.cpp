// Measuring and painting of the owner-drawn menu items, and the style through which the menus
// ask for them.
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

#include "controls/MenuImages.h"
#include "controls/OdMenu.h"

namespace {

// The gap after the image within the icon column. Image, gap and 8 more pixels add up to the text
// start, 18 + 7 + 8 = 33, the same sum that MeasureItem adds to the text width.
constexpr int kMargin = 7;
constexpr int kColumn = kMenuImageSize + kMargin;  // 25
constexpr int kXpTextLeft = kColumn + 8;            // 33
// The classic image frame takes 22 pixels, which leaves 5 between it and the text.
constexpr int kClassicTextLeft = 27;
// Room kept free to the right of the accelerator. DrawText shortens its rectangle by this and
// MeasureItem adds it to the width, so both must use the same value.
constexpr int kAcceleratorRight = 18;

struct ItemState {
  bool selected, grayed, checked, radio, separator;
  int left, top, right, bottom;  // right and bottom exclusive
  int Height() const { return bottom - top; }
};

// right and bottom are computed from the size because QRect::right() is one less: a rectangle at 0
// with width 100 gives 100 here but 99 there. An item counts as checked only if it is checkable as
// well.
ItemState StateOf(const QStyleOptionMenuItem& o) {
  ItemState s;
  s.selected = o.state & QStyle::State_Selected;
  s.grayed = !(o.state & QStyle::State_Enabled);
  s.checked = o.checkType != QStyleOptionMenuItem::NotCheckable && o.checked;
  s.radio = o.checkType == QStyleOptionMenuItem::Exclusive;
  s.separator = o.menuItemType == QStyleOptionMenuItem::Separator;
  s.left = o.rect.left();
  s.top = o.rect.top();
  s.right = o.rect.left() + o.rect.width();
  s.bottom = o.rect.top() + o.rect.height();
  return s;
}

QRect Box(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// With a one-pixel pen drawRect covers one pixel more than the given size, so the rectangle is
// shrunk to keep the frame inside r.
void Frame(QPainter& p, const QRect& r, const QColor& c) {
  p.setPen(c);
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

// An etched line along the top of the rectangle.
void EtchedTop(QPainter& p, int x, int y, int right) {
  p.setPen(GetSysColour(SysColour::BtnShadow));
  p.drawLine(x, y, right - 1, y);
  p.setPen(GetSysColour(SysColour::BtnHighlight));
  p.drawLine(x, y + 1, right - 1, y + 1);
}

// variant is an offset from the item's image index; the painters use 0 for normal, 1 for faded, 2
// for the shadow and 3 for grey. The result is nullptr without a record, without a shared image,
// past the end of the list or for an empty entry, so callers have to test it.
const QImage* ImageOf(const OdMenuItem* item, int variant) {
  if (!item || !item->HasImage()) return nullptr;
  const auto& list = MenuImageList();
  const size_t i = static_cast<size_t>(item->image + variant);
  if (i >= list.size() || list[i].isNull()) return nullptr;
  return &list[i];
}

// Label (before the first tab) and accelerator (after the last tab).
void SplitText(const QString& text, QString& label, QString& accelerator) {
  // "Open\tCtrl+O" gives "Open" and "Ctrl+O". With several tabs the part between the first and the
  // last is dropped: "a\tb\tc" gives "a" and "c".
  const int first = static_cast<int>(text.indexOf('\t'));
  if (first < 0) {
    label = text;
    accelerator.clear();
    return;
  }
  label = text.left(first);
  accelerator = text.mid(text.lastIndexOf('\t') + 1);
}

void DrawText(QPainter& p, QRect r, const QString& text, const QColor& colour) {
  QString label, accelerator;
  SplitText(text, label, accelerator);
  // Any tab shortens the rectangle, even when no accelerator text follows it, just as MeasureItem
  // widens the item for any tab.
  if (text.contains('\t')) r.setRight(r.right() - kAcceleratorRight);
  p.setPen(colour);
  const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextShowMnemonic;
  p.drawText(r, flags | Qt::AlignLeft, label);
  if (!accelerator.isEmpty()) p.drawText(r, flags | Qt::AlignRight, accelerator);
}

QString TextOf(const QStyleOptionMenuItem& o, const OdMenuItem* item) {
  return item ? item->text : o.text;
}

}  // namespace

// With a label 40 wide, a space of 4 and an accelerator of 45, the width is 40 + 8 + 18 + 45 + 33
// = 144. The height is the font height plus 6 but at least 25, so a font 16 high gives 25 and one
// 22 high gives 28.
QSize OdMenu::MeasureItem(const OdMenuItem* item, const QString& text, bool separator) {
  if (separator) return QSize(0, 3);
  const QFontMetrics fm(QApplication::font("QMenu"));
  QString label, accelerator;
  SplitText(item ? item->text : text, label, accelerator);
  int width = fm.horizontalAdvance(QString(label).remove('&'));
  // The tab stands for the gap before the accelerator and the accelerator's right margin, so
  // that label and accelerator never meet.
  if ((item ? item->text : text).contains('\t'))
    width += 2 * fm.horizontalAdvance(' ') + kAcceleratorRight + fm.horizontalAdvance(accelerator);
  const int menuBarHeight = fm.height() + 6;
  return QSize(width + kMenuImageSize + kMargin + 8, std::max(menuBarHeight, 25));
}

// Paints from back to front: the ground with its icon column, the image or check box, then the
// text. A selected item has no separate column, as the selection colour covers its full width.
void OdMenu::DrawItemXp(QPainter& p, const QStyleOptionMenuItem& o, const OdMenuItem* item) {
  const ItemState s = StateOf(o);
  QColor face = GetSysColour(SysColour::BtnFace);
  if (!IsXpThemeActive()) face = BlendTowardWhite(face, 0.25);
  const QColor window = BlendTowardBlack(GetSysColour(SysColour::Window), 0.02);
  const QColor highlight = GetSysColour(SysColour::Highlight);
  const QColor selection = BlendTowardWhite(highlight, IsXpThemeActive() ? 0.7 : 0.85);
  const QRect itemRect = Box(s.left, s.top, s.right, s.bottom);
  const QRect column = Box(s.left, s.top, s.left + kColumn, s.bottom);

  if (s.separator) {
    p.fillRect(itemRect, window);
    p.fillRect(column, face);
    // The line starts 32 pixels in, clear of the icon column. A separator 3 high has its dark line
    // in row 1 and the light one in row 2.
    EtchedTop(p, column.left() + column.width() + kMargin, s.top + (s.Height() >> 1), s.right);
    return;
  }
  if (s.selected) {
    p.fillRect(itemRect, selection);
    Frame(p, itemRect, highlight);
  } else {
    p.fillRect(itemRect, window);
    p.fillRect(column, face);
  }

  const QRect iconBox = Box(s.left + 1, s.top + 1, s.left + 23, s.bottom - 1);
  // Centres the image with the half pixel rounded up: (25 - 18 + 1) / 2 = 4 across the column, and
  // the same down an item 25 high. The lower bound of 0 keeps the image from starting above a
  // shorter item.
  const int dx = std::max(0, static_cast<int>((kColumn - kMenuImageSize + 1) * 0.5));
  const int dy = std::max(0, static_cast<int>((s.Height() - kMenuImageSize + 1) * 0.5));
  const QPoint at(s.left + dx, s.top + dy);
  const bool variants = item && HasImageVariants(item->image);
  if (const QImage* normal = ImageOf(item, 0)) {
    // Tested first, so a disabled item with an image shows neither the check box nor the raised
    // look.
    if (s.grayed) {
      if (variants) {
        if (const QImage* grey = ImageOf(item, 3)) p.drawImage(at, *grey);
      } else {
        // The embossed bitmap is opaque, so it is given the colour that lies under it, selection
        // or column.
        DrawEmbossedImage(p, at.x(), at.y(), kMenuImageSize, kMenuImageSize,
                          RenderImageToBitmap(*normal), 0, 0, s.selected ? selection : face);
        if (s.selected) Frame(p, itemRect, highlight);
      }
    } else if (s.selected && s.checked) {
      p.fillRect(iconBox, BlendTowardWhite(highlight, 0.55));
      Frame(p, iconBox, highlight);
      p.drawImage(at - QPoint(1, 1), *normal);
    } else if (s.selected) {
      p.fillRect(iconBox, selection);
      if (variants) {
        // The shadow goes one pixel down and right and the image one pixel up and left, which
        // makes the image look raised. The shadow is drawn first so that the image covers it.
        if (const QImage* shadow = ImageOf(item, 2)) p.drawImage(at + QPoint(1, 1), *shadow);
        p.drawImage(at - QPoint(1, 1), *normal);
      } else {
        p.drawImage(at, *normal);
      }
    } else if (s.checked) {
      p.fillRect(iconBox, BlendTowardWhite(highlight, 0.85));
      Frame(p, iconBox, highlight);
      p.drawImage(at - QPoint(1, 1), *normal);
    } else {
      p.fillRect(iconBox, face);
      // An idle item shows the faded variant; if there is none, the normal image is drawn instead.
      const QImage* faded = variants ? ImageOf(item, 1) : nullptr;
      p.drawImage(at, faded ? *faded : *normal);
    }
  } else if (s.checked) {
    DrawCheckBoxXp(p, iconBox, s.radio, highlight, s.selected);
  }

  const QString text = TextOf(o, item);
  if (text.isEmpty()) return;
  QColor colour = GetSysColour(SysColour::MenuText);
  if (s.grayed) {
    colour = GetSysColour(SysColour::GrayText);
    if (!IsXpThemeActive() && !s.selected) colour = BlendTowardWhite(colour, 0.4);
  }
  p.setFont(o.font);
  DrawText(p, Box(s.left + kXpTextLeft, s.top - 1, s.right, s.bottom - 1), text, colour);
}

void OdMenu::DrawItemClassic(QPainter& p, const QStyleOptionMenuItem& o, const OdMenuItem* item) {
  const ItemState s = StateOf(o);
  const QColor background =
      GetSysColour(IsXpThemeActive() ? SysColour::BtnFace : SysColour::Menu);
  const QRect itemRect = Box(s.left, s.top, s.right, s.bottom);
  if (s.separator) {
    p.fillRect(itemRect, background);
    EtchedTop(p, s.left, s.top + (s.Height() >> 1), s.right);
    return;
  }
  const QImage* normal = ImageOf(item, 0);
  QColor textColour;
  if (s.selected) {
    // An image or check mark keeps the plain background, and the selection bar starts after its
    // 22-pixel frame and one pixel of gap. Without either, the bar covers the whole item.
    const int barLeft = (normal || s.checked) ? s.left + 23 : s.left;
    p.fillRect(itemRect, background);
    p.fillRect(Box(barLeft, s.top, s.right, s.bottom), GetSysColour(SysColour::Highlight));
    textColour = GetSysColour(SysColour::HighlightText);
  } else {
    p.fillRect(itemRect, background);
    textColour = GetSysColour(SysColour::MenuText);
  }
  // The image sits in two rings of one pixel, 18 + 4 = 22 in all. In an item 25 high, (25 - 18 -
  // 4) / 2 = 1, so the outer frame starts in row 1, the inner one in row 2 and the image in row 3.
  const int dy = std::max(0, (s.Height() - kMenuImageSize - 4) / 2);
  const QRect inner = Box(s.left + 1, s.top + dy + 1, s.left + 21, s.top + dy + 21);
  const QRect outer = Box(s.left, s.top + dy, s.left + 22, s.top + dy + 22);
  const QPoint at(s.left + 2, s.top + dy + 2);
  const QColor shadow = GetSysColour(SysColour::BtnShadow);
  const QColor light = GetSysColour(SysColour::BtnHighlight);
  if (normal) {
    Frame(p, inner, background);
    if (s.grayed) {
      Frame(p, outer, background);
      const QImage rendered = RenderImageToBitmap(*normal);
      if (IsPlainBitmapLoaded())
        DrawGreyedImage(p, at.x(), at.y(), kMenuImageSize, kMenuImageSize, rendered, background);
      else
        DrawEmbossedImage(p, at.x(), at.y(), kMenuImageSize, kMenuImageSize, rendered, 0, 0,
                          background);
    } else {
      if (s.selected) {
        p.fillRect(inner, background);
        // The same two colours are passed in swapped order for checked and unchecked images, which
        // tells the two apart while selected.
        if (IsShellAtLeast95()) {
          if (s.checked)
            Draw3dFrame(p, outer, shadow, light);
          else
            Draw3dFrame(p, outer, light, shadow);
        }
      } else if (s.checked) {
        p.fillRect(inner, BlendTowardWhite(background, 0.6));
        if (IsShellAtLeast95()) Draw3dFrame(p, outer, shadow, light);
      } else {
        p.fillRect(inner, background);
        Frame(p, outer, background);
      }
      p.drawImage(at, *normal);
    }
  } else if (s.checked) {
    DrawCheckBoxClassic(p, Box(s.left + 1, s.top + dy + 2, s.left + 19, s.top + dy + 20),
                        s.selected, s.radio);
  }

  const QString text = TextOf(o, item);
  if (text.isEmpty()) return;
  p.setFont(o.font);
  const QRect textRect = Box(s.left + kClassicTextLeft, s.top - 1, s.right, s.bottom - 1);
  if (!s.grayed) {
    DrawText(p, textRect, text, textColour);
  } else if (s.selected) {
    DrawText(p, textRect, text, background);
  } else {
    // The light copy lies one pixel down and right and must come first, so that the grey text on
    // top leaves only an edge of it showing.
    DrawText(p, textRect.translated(1, 1), text, light);
    DrawText(p, textRect, text, GetSysColour(SysColour::GrayText));
  }
}

void OdMenu::DrawCheckBoxXp(QPainter& p, const QRect& box, bool radio, const QColor& highlight,
                            bool selected) {
  p.fillRect(box, BlendTowardWhite(highlight, selected ? 0.55 : 0.85));
  Frame(p, box, highlight);
  // Places a glyph about 7 pixels wide near the middle: a side of 22 gives 11 - 3 = 8. Sides below
  // 6 give 0, so the offset never becomes negative.
  auto offset = [](int side) { return side < 6 ? 0 : (side >> 1) - 3; };
  const int x = box.left() + offset(box.width()), y = box.top() + offset(box.height());
  const QColor text = GetSysColour(SysColour::MenuText);
  if (radio)
    DrawBullet(p, x, y, text);
  else
    DrawCheckGlyph(p, x, y, text, true);
}

void OdMenu::DrawCheckBoxClassic(QPainter& p, const QRect& box, bool selected, bool radio) {
  QColor fill = GetSysColour(IsXpThemeActive() ? SysColour::BtnFace : SysColour::Menu);
  if (!selected) fill = BlendTowardWhite(fill, 0.6);
  p.fillRect(box, fill);
  if (IsShellAtLeast95())
    Draw3dFrame(p, box, GetSysColour(SysColour::BtnShadow), GetSysColour(SysColour::BtnHighlight));
  const QColor text = GetSysColour(SysColour::MenuText);
  if (radio)
    DrawBullet(p, box.left() + 5, box.top() + 4, text);
  else
    DrawCheckGlyph(p, box.left() + 4, box.top() + 4, text, false);
}

void OdMenu::DrawBullet(QPainter& p, int x, int y, const QColor& colour) {
  // Pen, brush and render hint are all changed here, and the callers' settings have to survive.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(colour);
  p.setBrush(colour);
  p.drawEllipse(QRect(x, y, 5, 5));
  p.restore();
}

void OdMenu::DrawCheckGlyph(QPainter& p, int x, int y, const QColor& colour, bool shortGlyph) {
  // Each entry is the top of one pixel column. The stroke falls from 2 to 4 over three columns and
  // climbs to 0 at the seventh; with length 2 the glyph is 6 pixels high, with length 3 it is 7.
  static const int rows[7] = {2, 3, 4, 3, 2, 1, 0};
  const int length = shortGlyph ? 2 : 3;
  for (int i = 0; i < 7; ++i) p.fillRect(x + i, y + rows[i], 1, length, colour);
}

// Redraws the shape in two colours, a shadow copy in place and a light copy one pixel down and
// right, which is why the bitmap is one pixel larger each way. A pixel belongs to the shape if it
// is neither the button face nor the highlight colour. Alpha plays no part in that test, so the
// caller passes an image already rendered onto a ground.
void OdMenu::DrawEmbossedImage(QPainter& p, int x, int y, int width, int height,
                               const QImage& image, int srcX, int srcY, const QColor& background) {
  const QRgb face = GetSysColour(SysColour::BtnFace).rgb();
  const QRgb light = GetSysColour(SysColour::BtnHighlight).rgb();
  QImage out(width + 1, height + 1, QImage::Format_RGB32);
  out.fill(background);
  const QImage src = image.convertToFormat(QImage::Format_RGB32);
  auto dark = [&](int i, int j) {
    // Pixels beyond the source count as background, since reading them from a QImage is not valid.
    if (srcX + i >= src.width() || srcY + j >= src.height()) return false;
    const QRgb px = src.pixel(srcX + i, srcY + j) | 0xFF000000u;
    return px != (face | 0xFF000000u) && px != (light | 0xFF000000u);
  };
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      if (dark(i, j)) out.setPixel(i + 1, j + 1, light);
  const QRgb shadow = GetSysColour(SysColour::BtnShadow).rgb();
  // This pass has to come second, so that the shadow wins where both copies fall on the same
  // pixel.
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      if (dark(i, j)) out.setPixel(i, j, shadow);
  p.drawImage(x, y, out);
}

void OdMenu::DrawGreyedImage(QPainter& p, int x, int y, int width, int height,
                             const QImage& image, const QColor& background) {
  // Works on a copy, so the caller's image keeps its colours.
  QImage grey = image.copy(0, 0, width, height).convertToFormat(QImage::Format_ARGB32);
  const QRgb face = GetSysColour(SysColour::BtnFace).rgb() | 0xFF000000u;
  MakeGreyImage(grey);
  // Pixels with the button face colour after greying take the menu's background instead, so the
  // picture's ground does not stand out as a box.
  for (int j = 0; j < grey.height(); ++j)
    for (int i = 0; i < grey.width(); ++i)
      if ((grey.pixel(i, j) | 0xFF000000u) == face) grey.setPixel(i, j, background.rgb());
  p.drawImage(x, y, grey);
}

// ---- the style ----

namespace {

// The style of every OdMenu: item sizes, the icon column, the selection box, raised and faded
// images, check and bullet glyphs and disabled items are measured and painted here through the
// item records of the menu; everything else is the application style's.
class OdMenuStyle : public QProxyStyle {
public:
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
};

// The cast gives nullptr for a null widget and for other widget types, which sends them on to the
// application style.
const OdMenu* AsOdMenu(const QWidget* widget) { return dynamic_cast<const OdMenu*>(widget); }

// The menu's background: the item colour with the icon column along the left.
void PaintPanel(QPainter& painter, const QRect& r) {
  painter.fillRect(r, BlendTowardBlack(GetSysColour(SysColour::Window), 0.02));
  QColor face = GetSysColour(SysColour::BtnFace);
  if (!IsXpThemeActive()) face = BlendTowardWhite(face, 0.25);
  // Starts one pixel in, beside the frame, and is as wide as the items' icon column, so the column
  // runs on without a step above and below the items. The colours repeat those of DrawItemXp and
  // must change together with them.
  painter.fillRect(QRect(r.left() + 1, r.top() + 1, 25, r.height() - 2), face);
}

}  // namespace

QSize OdMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                    const QSize& size, const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (type != CT_MenuItem || !item || !AsOdMenu(widget))
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
  // No record is needed here, because initStyleOption has already put its caption into item->text.
  QSize measured = OdMenu::MeasureItem(nullptr, item->text, separator);
  // The menu drops items of no width; its items are all as wide as the widest anyway.
  if (measured.width() == 0) measured.setWidth(1);
  // The menu adds the widest accelerator text to every item itself.
  const int tab = static_cast<int>(item->text.indexOf('\t'));
  // Takes the accelerator out again so that it is not counted twice: with a measured width of 144
  // and an accelerator of 45, 99 is returned and QMenu adds its widest accelerator to that.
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
  // The option does not name its action, so the action is found by the point in the middle of the
  // item. If it has no record, the painters fall back on the option's own text.
  const OdMenuItem* record = OdMenu::RecordOf(menu->actionAt(item->rect.center()));
  painter->save();
  if (IsPaletteDisplay(painter->device()))
    OdMenu::DrawItemClassic(*painter, *item, record);
  else
    OdMenu::DrawItemXp(*painter, *item, record);
  painter->restore();
  if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
    QStyleOption arrow(*item);
    // Ends five pixels before the item's right edge: with right() at 99 the arrow covers 85 to 94.
    // That lies within the 18 pixels kept free beside an accelerator.
    arrow.rect = QRect(item->rect.right() - 14, item->rect.top(), 10, item->rect.height());
    // Both text roles are set so that the arrow has the menu text colour whichever of the two the
    // base style reads.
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
  painter->drawRect(r.adjusted(0, 0, -1, -1));
}

int OdMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
  if (AsOdMenu(widget)) {
    switch (metric) {
      // This one pixel is the border drawn for PE_FrameMenu, and PaintPanel insets its column by
      // the same amount. With no horizontal margin the item fills reach right up to the border.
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
  // The widget is not checked here, so this answer holds for whatever asks through this style.
  if (hint == SH_Menu_AllowActiveAndDisabled) return 1;  // disabled items are highlighted too
  if (hint == SH_UnderlineShortcut && AsOdMenu(widget)) return 1;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QStyle* OdMenu::ItemStyle() {
  // Created once, when the first menu is constructed, so the application object has to exist by
  // then. As its child the style is deleted with it, and no OdMenu may be used after that.
  static OdMenuStyle* style = [] {
    auto* s = new OdMenuStyle;
    s->setParent(qApp);  // goes with the application object
    return s;
  }();
  return style;
}
