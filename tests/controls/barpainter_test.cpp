// The bar painter's shared resources and transparent drawing, and the caption strip's look.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

#include "controls/BarPainter.h"
#include "tests/controls/ControlsTest.h"

using namespace controlstest;

namespace {

// Exercises the painter's static helpers and the caption strip by drawing into images and reading
// single pixels back. The application object is created before each test body, because fonts,
// pixmaps and widgets depend on it. The cursor and font belong to the whole process, so the test
// of their creation releases them first.
class BarPainterTest : public ::testing::Test {
protected:
  void SetUp() override { App(); }
};

TEST_F(BarPainterTest, SharedResourcesAreMadeOnce) {
  // An earlier test may already have made the resources; without this the null check below would
  // depend on the test order.
  CBarPainter::ReleaseSharedResources();
  EXPECT_EQ(CBarPainter::BarFont(), nullptr);
  const QCursor* cursor = &CBarPainter::InitSharedResources();
  const QFont* font = CBarPainter::BarFont();
  ASSERT_NE(font, nullptr);
  // Compares addresses, not values: a second call must return the same objects.
  EXPECT_EQ(&CBarPainter::InitSharedResources(), cursor);
  EXPECT_EQ(CBarPainter::BarFont(), font);
  EXPECT_EQ(cursor->shape(), Qt::PointingHandCursor);
  EXPECT_EQ(font->pixelSize(), 11);
  EXPECT_EQ(font->weight(), QFont::ExtraBold);
  EXPECT_FALSE(CBarPainter::IsOldWindows());
}

TEST_F(BarPainterTest, TheTransparentColourLeavesTheTargetAsItWas) {
  QPixmap bitmap(4, 2);
  bitmap.fill(CBarPainter::kTransparentColour);
  {
    QPainter p(&bitmap);
    // Only the first two pixels of the top row become red; the rest keeps the transparent colour.
    // The inner block ends the painter before the pixmap is used as a source.
    p.fillRect(0, 0, 2, 1, Qt::red);
  }
  QImage target(6, 4, QImage::Format_RGB32);
  target.fill(Qt::green);
  {
    QPainter p(&target);
    // Drawn at (1, 1) with size 3 by 2, it covers x 1 to 3 and y 1 to 2. Target pixel (3, 1) thus
    // comes from bitmap pixel (2, 0), which is transparent.
    CBarPainter::DrawTransparentBitmap(p, &bitmap, 1, 1, QSize(3, 2));
    // A null pointer and an empty pixmap must both draw nothing; pixel (0, 0) is checked for that
    // below.
    CBarPainter::DrawTransparentBitmap(p, nullptr, 0, 0, QSize(3, 2));
    const QPixmap none;
    CBarPainter::DrawTransparentBitmap(p, &none, 0, 0, QSize(3, 2));
  }
  EXPECT_EQ(At(target, 1, 1), QColor(Qt::red));
  EXPECT_EQ(At(target, 2, 1), QColor(Qt::red));
  EXPECT_EQ(At(target, 3, 1), QColor(Qt::green));  // transparent pixel
  EXPECT_EQ(At(target, 1, 2), QColor(Qt::green));
  EXPECT_EQ(At(target, 4, 1), QColor(Qt::green));  // beyond the size given
  EXPECT_EQ(At(target, 0, 0), QColor(Qt::green));

  QPixmap opaque(2, 2);
  opaque.fill(Qt::blue);
  QPainter p(&target);
  CBarPainter::DrawTransparentBitmap(p, &opaque, 0, 0, QSize(2, 2));
  p.end();
  EXPECT_EQ(At(target, 0, 0), QColor(Qt::blue));
  EXPECT_EQ(At(target, 1, 1), QColor(Qt::blue));
}

TEST_F(BarPainterTest, TheCaptionStripShowsItsTextWhiteCentredBelowTheTop) {
  QWidget window;
  CCaptionButton strip(QStringLiteral("Caption here"), &window);
  strip.setGeometry(10, 10, 300, strip.sizeHint().height());
  window.resize(320, 60);
  window.show();
  QApplication::processEvents();
  const QImage img = Grab(&strip);
  EXPECT_EQ(At(img, 5, strip.height() / 2), CCaptionButton::kStripColour);
  // The starting values lie outside the image, so a scan that finds no bright pixel leaves right
  // at -1 and the assertion after the loops stops the test.
  int top = img.height(), left = img.width(), right = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 2; x < img.width() - 2; ++x)
      if (QColor(img.pixel(x, y)).lightness() > 200) {
        top = std::min(top, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(right, 0);
  EXPECT_GE(top, 4);
  EXPECT_LE(top, 4 + QFontMetrics(strip.font()).descent() + 4);
  // Compares the free columns on both sides. In a strip 300 wide, text from 100 to 199 leaves 100
  // on each side.
  EXPECT_NEAR(left, img.width() - 1 - right, 3);  // centred
  EXPECT_GT(strip.sizeHint().height(), QFontMetrics(strip.font()).height());
  SaveScreenshot(&window, "caption_strip");
}

}  // namespace
