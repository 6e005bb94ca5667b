/*
 * Supplies the pixmap for an icon id, from the Qt resources when a readable image is stored there
 * and by painting otherwise. LoadResourceIcon picks the painting function by id; the active and
 * inactive variants of a button share one function and differ just in the colour. No state is
 * kept, so a drawn icon is painted anew at each call.
 */
#include "controls/ResourceIcons.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The coordinates in the painting functions are written for 16 pixels, so another size here would
// not scale the drawings.
constexpr int kSize = 16;

QPixmap Blank() {
  QPixmap pixmap(kSize, kSize);
  // A new QPixmap has undefined content, so it is cleared before anything is painted on it.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QPixmap CheckMark(QColor color) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  QPainterPath path;
  path.moveTo(2.5, 8.5);
  path.lineTo(6.0, 12.5);
  path.lineTo(13.5, 3.5);
  p.drawPath(path);
  return pixmap;
}

QPixmap Cross(QColor color) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
  return pixmap;
}

QPixmap SpeechBubble(QColor fill) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(1.0, 1.0, 14.0, 10.5), 4.0, 4.0);
  QPainterPath tail;
  tail.moveTo(4.0, 10.0);
  tail.lineTo(3.0, 15.0);
  tail.lineTo(8.5, 10.0);
  tail.closeSubpath();
  p.setPen(QPen(fill.darker(150), 1.0));
  p.setBrush(fill);
  // The tail starts at y = 10, inside the body that ends at 1 + 10.5 = 11.5; uniting the two keeps
  // the outline from running across the joint.
  p.drawPath(bubble.united(tail));
  QFont font;
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(1.0, 1.0, 14.0, 10.5), Qt::AlignCenter, QStringLiteral("?"));
  return pixmap;
}

QPixmap CaseMenu(QColor color) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  QFont font;
  font.setPixelSize(9);
  font.setBold(true);
  p.setFont(font);
  p.setPen(color);
  p.drawText(QRect(0, 0, 12, 12), Qt::AlignCenter, QStringLiteral("AB"));
  // The small drop-down arrow.
  p.setRenderHint(QPainter::Antialiasing);
  // Without a pen the arrow ends exactly at x = 16, the right edge; an outline would be cut off
  // there.
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const QPointF arrow[3] = {{10.0, 12.0}, {16.0, 12.0}, {13.0, 15.5}};
  p.drawPolygon(arrow, 3);
  return pixmap;
}

}  // namespace

QPixmap LoadResourceIcon(unsigned id) {
  const QString stored = QStringLiteral(":/icons/%1.png").arg(id);
  if (QFile::exists(stored)) {
    QPixmap pixmap(stored);
    // A stored file that cannot be decoded gives a null pixmap and falls through to the drawn
    // icon.
    if (!pixmap.isNull()) return pixmap;
  }
  switch (id) {
    case IconOkActive: return CheckMark(QColor(0, 160, 0));
    case IconOkInactive: return CheckMark(QColor(90, 150, 90));
    case IconCancelActive: return Cross(QColor(210, 0, 0));
    case IconCancelInactive: return Cross(QColor(225, 120, 120));
    case IconHelpActive: return SpeechBubble(QColor(30, 100, 220));
    case IconHelpInactive: return SpeechBubble(QColor(120, 150, 200));
    case IconCaseMenuActive: return CaseMenu(QColor(0, 0, 0));
    case IconCaseMenuInactive: return CaseMenu(QColor(100, 100, 100));
    default: return QPixmap();
  }
}
