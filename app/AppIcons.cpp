/*
 * Turns an icon id into a QIcon, either looked up by theme name with a second name as fallback or,
 * for the tray progress ids, painted on the spot. Results are cached for the rest of the process,
 * and the painted icons fetch their base picture through the same cached function.
 */
#include "app/AppIcons.h"
#include "controls/MenuImages.h"

#include <QPainter>
#include <QPainterPath>
#include <map>

namespace {

QIcon Themed(const char* name, const char* fallback) {
  QIcon icon = ThemeIcon(name);
  if (icon.isNull()) icon = ThemeIcon(fallback);
  return icon;
}

// The program icon with a pie of the progress drawn over it: step 0 to 14 of the run.
QIcon ProgressIcon(int step) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  LoadAppIcon(IconProgram).paint(&p, QRect(0, 0, 32, 32));
  const QRectF ring(15, 15, 16, 16);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(QColor(255, 255, 255, 230));
  p.drawEllipse(ring);
  QPainterPath pie;
  pie.moveTo(ring.center());
  // Qt counts angles anticlockwise from three o'clock, so 90 starts at the top and a negative
  // sweep runs clockwise. Step 0 covers 24 degrees, step 14 all 360.
  pie.arcTo(ring, 90, -360.0 * (step + 1) / 15);
  pie.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 140, 60));
  p.drawPath(pie);
  return QIcon(pixmap);
}

}  // namespace

QIcon LoadAppIcon(unsigned id) {
  static std::map<unsigned, QIcon> cache;
  if (auto it = cache.find(id); it != cache.end()) return it->second;
  QIcon icon;
  switch (id) {
    case IconProgram: icon = Themed("media-optical-audio", "media-optical"); break;
    case IconAudioCd: icon = Themed("media-optical-audio", "media-optical"); break;
    case IconNoCd: icon = Themed("media-eject", "drive-optical"); break;
    case IconCdNotAudio: icon = Themed("media-optical-data", "media-optical"); break;
    default:
      if (id >= IconTrayProgressFirst && id <= IconTrayProgressLast)
        icon = ProgressIcon(static_cast<int>(id - IconTrayProgressFirst));
      break;
  }
  cache[id] = icon;
  return icon;
}
