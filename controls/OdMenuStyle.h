// The style of every OdMenu: item sizes, the icon column, the selection box, raised and faded
// images, check and bullet glyphs and disabled items are measured and painted here through the
// item records of the menu; everything else is the application style's.
#pragma once

#include <QProxyStyle>

class OdMenuStyle : public QProxyStyle {
public:
  // The one instance every OdMenu uses; lives to the end of the program.
  static OdMenuStyle* Instance();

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

private:
  OdMenuStyle();
};
