/*
 * Shares a font and a hand cursor among custom-painted bars, draws bitmaps with one colour left
 * out, and paints a caption strip. InitSharedResources creates the shared pair on demand, and
 * ReleaseSharedResources destroys it, after which pointers and references handed out earlier must
 * not be used. The caption strip keeps its own bold font instead of the shared one.
 */
#include "controls/BarPainter.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "controls/MenuImages.h"

#include <memory>

namespace {

// Held by pointer so that they are created on demand and can be destroyed before static
// destruction.
std::unique_ptr<QFont> theBarFont;
std::unique_ptr<QCursor> theBarHandCursor;
bool theBarOldWindows = false;

}  // namespace

const QCursor& CBarPainter::InitSharedResources() {
  if (!theBarFont) {
    // "Tahoma", 11 pixels, extra bold; the desktop's sans serif where Tahoma is missing.
    theBarFont = std::make_unique<QFont>(QStringLiteral("Tahoma"));
    theBarFont->setStyleHint(QFont::SansSerif);
    theBarFont->setPixelSize(11);
    theBarFont->setWeight(QFont::ExtraBold);
    theBarOldWindows = false;
  }
  if (!theBarHandCursor) theBarHandCursor = std::make_unique<QCursor>(Qt::PointingHandCursor);
  return *theBarHandCursor;
}

const QFont* CBarPainter::BarFont() { return theBarFont.get(); }
bool CBarPainter::IsOldWindows() { return theBarOldWindows; }

void CBarPainter::ReleaseSharedResources() {
  theBarFont.reset();
  theBarHandCursor.reset();
}

void CBarPainter::DrawTransparentBitmap(QPainter& painter, const QPixmap* bitmap, int x, int y,
                                        const QSize& size) {
  if (!bitmap || bitmap->isNull()) return;
  QImage image(size, QImage::Format_ARGB32);
  image.fill(kTransparentColour);
  {
    QPainter p(&image);
    // Source mode replaces the fill instead of blending, so half-transparent pixels do not mix
    // with the key colour. Where the bitmap does not reach, the fill remains and is cleared below.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(0, 0, *bitmap, 0, 0, size.width(), size.height());
  }
  // The match is exact and includes alpha, so a shade one step away stays visible.
  const QRgb key = kTransparentColour.rgb();
  for (int j = 0; j < image.height(); ++j) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(j));
    for (int i = 0; i < image.width(); ++i)
      if (line[i] == key) line[i] = 0;
  }
  painter.drawImage(x, y, image);
}

// ---- caption strip ----

CCaptionButton::CCaptionButton(QWidget* parent) : CCaptionButton(QString(), parent) {}

CCaptionButton::CCaptionButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_boldFont(font()) {
  // The bold copy is made once, so a later setFont on the button does not change the caption.
  m_boldFont.setBold(true);
  setFocusPolicy(Qt::NoFocus);
}

QSize CCaptionButton::sizeHint() const {
  const QFontMetrics fm(m_boldFont);
  return QSize(fm.horizontalAdvance(text()) + 24, fm.height() + 10);
}

// The width may shrink to 40 whatever the title's length; DrawItem then wraps the text.
QSize CCaptionButton::minimumSizeHint() const { return QSize(40, sizeHint().height()); }

void CCaptionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawItem(painter);
}

void CCaptionButton::DrawItem(QPainter& painter) {
  const QRect r = rect();
  painter.fillRect(r, kStripColour);
  // A sunken inner edge.
  Draw3dFrame(painter, r, GetSysColour(SysColour::DkShadow3D), GetSysColour(SysColour::Light3D));
  painter.setFont(m_boldFont);
  painter.setPen(Qt::white);
  painter.drawText(r.translated(0, 4), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}
