// The Info Bar: a strip along the top of the main window that shows where the current mode's
// input comes from (the CD drive or the input folder) and where its output goes, with a picture
// of the mode. The source row opens the drive menu or Open Directory, the destination row Select
// Output Directory, the picture the mode menu.
#pragma once

#include <array>

#include "app/bars/ControlBarEx.h"

class CInfoBar : public CControlBarEx {
  Q_OBJECT
public:
  enum Area { AreaSource = 0, AreaDestination = 1, AreaMode = 2 };
  static constexpr int kHeight = 40;

  CInfoBar(IFrameServices& frame, QWidget* parent);
  int HitTest(const QPoint& point) const override;
  // The values of the two rows as they are drawn now.
  static QString SourceText();
  static QString DestinationText();
  // The picture of the mode's source or target format.
  static QIcon FormatIcon(int mode, bool target);

protected:
  void paintEvent(QPaintEvent* event) override;
  void OnAreaClicked(int area, const QPoint& globalPos) override;
  QString HintOf(int area) const override;

private:
  void DrawModePicture(QPainter& painter, const QRect& where, int mode, bool highlighted);

  std::array<QString, 10> m_top;
  std::array<QString, 10> m_bottom;
};
