// CBarPainter: the base of the custom-painted bars, owning what they share (a bold bar font, a
// hand cursor) and drawing bitmaps with one colour transparent. CCaptionButton: the coloured
// caption strip at the top of the settings dialogs, showing the current page's title.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPushButton>

class QPainter;
class QPixmap;

class CBarPainter {
public:
  virtual ~CBarPainter() = default;

  static inline const QColor kTransparentColour{210, 225, 254};

  // Creates the bar font (and the old-system flag) and the hand cursor once; answers the cursor.
  static const QCursor& InitSharedResources();
  // The shared font; null before the first InitSharedResources.
  static const QFont* BarFont();
  // The bars' old-system look; never on this platform.
  static bool IsOldWindows();
  // Draws the top-left size of the bitmap at (x, y), leaving its pixels of the transparent colour
  // unpainted. Nothing for a null bitmap.
  static void DrawTransparentBitmap(QPainter& painter, const QPixmap* bitmap, int x, int y,
                                    const QSize& size);
  // Program end.
  static void ReleaseSharedResources();
};

class CCaptionButton : public QPushButton {
public:
  static inline const QColor kStripColour{109, 154, 197};

  explicit CCaptionButton(QWidget* parent = nullptr);
  explicit CCaptionButton(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void DrawItem(QPainter& painter);

private:
  QFont m_boldFont;
};
