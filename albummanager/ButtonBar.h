// The painted strip of large picture buttons of the FreeDB Editor. Buttons of the left group line
// up from the left edge, those of the right group from the right edge; the bar's text is drawn
// between them. A click sends the button's command to the owner.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "controls/BarPainter.h"

class CButtonBar : public QWidget, public CBarPainter {
public:
  struct Button {
    unsigned command = 0;
    QString caption;
    QPixmap normal, hot, disabled;
    int slot = 0;
    bool leftGroup = true;
    bool visible = true;
    bool enabled = true;
  };

  static constexpr int kSlotWidth = 55;
  static constexpr int kBarHeight = 82;

  explicit CButtonBar(QWidget* parent = nullptr);
  ~CButtonBar() override;

  void AddButton(unsigned command, unsigned captionId, unsigned normalBitmap, unsigned hotBitmap,
                 unsigned disabledBitmap, bool leftGroup);
  // Null beyond the last button.
  const Button* GetButton(int position) const;
  void EnableButton(int position, bool enable);
  // Later buttons of the same group move so that hidden buttons leave no gap.
  void ShowButton(int position, bool show);
  bool IsButtonEnabled(int position) const;
  void SetText(const QString& text);
  QString GetText() const { return m_text; }
  int GetHotIndex() const { return m_hot; }
  // The button's rectangle in the bar; empty for a hidden or missing one.
  QRect ButtonRect(int position) const;

  // The owner's side: a click's command, and a right click at a point of the owner.
  std::function<void(unsigned command)> onCommand;
  std::function<void(const QPoint&)> onRButtonUp;

  // A button picture (40 x 40) by bitmap id; null for an unknown id.
  static QPixmap LoadPicture(unsigned bitmapId);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  int HitTest(const QPoint& point) const;
  void SetHot(int index);

  std::deque<std::unique_ptr<Button>> m_buttons;
  int m_hot = -1;
  int m_leftCount = 0;
  int m_rightCount = 0;
  QString m_text;
};
