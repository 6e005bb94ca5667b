// The Main Bar: the big picture buttons along the bottom of the main window (Open or Refresh,
// Output, FreeDB, Start/Stop; Settings, Help, Exit) and, while a run is active, its progress
// between the two groups. A click sends the button's command to the frame.
#pragma once

#include <QIcon>

#include "app/bars/ControlBarEx.h"

class CMainBar : public CControlBarEx {
  Q_OBJECT
public:
  enum Area { AreaOpen = 0, AreaFreedb = 2, AreaRefresh = 3, AreaOutput = 4, AreaStart = 5,
              AreaHelp = 6, AreaExit = 7, AreaSettings = 9 };
  static constexpr int kHeight = 70;

  CMainBar(IFrameServices& frame, QWidget* parent);

  int HitTest(const QPoint& point) const override;
  // Written by the frame on each progress tick; drawn only while a run is active.
  void SetProgress(int percent, const QString& line1, const QString& line2);
  int GetProgressPercent() const { return m_percent; }
  const QString& GetProgressLine1() const { return m_line1; }
  const QString& GetProgressLine2() const { return m_line2; }
  // The command the button of an area sends now; 0 for none.
  static unsigned CommandOf(int area);

protected:
  void paintEvent(QPaintEvent* event) override;
  void OnAreaClicked(int area, const QPoint& globalPos) override;
  QString HintOf(int area) const override;
  bool IsAreaEnabled(int area) const override;

private:
  void DrawButton(QPainter& painter, int area, int x, const QIcon& icon, const QString& caption);
  void DrawProgress(QPainter& painter, const QRect& client);

  std::array<QString, 10> m_captions;
  int m_percent = 0;
  QString m_line1;
  QString m_line2;
};
