/*
 * Builds the 16 x 16 pictures of the album windows, partly from desktop theme icons and partly
 * with QPainter. Themed fetches a theme icon, Tinted, Grey and CrossedOut turn it into state
 * variants, and Letters and SwitchBox draw without a source. The three list functions build their
 * vector on the first call and return the same one from then on, so a QGuiApplication must be
 * running by then. Entries are found by position, which makes their order part of the interface.
 */
#include "albummanager/AlbumIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <QPainterPath>

namespace {

constexpr int kSize = 16;

// A theme without this icon yields a transparent square instead of a null pixmap, so the helpers
// below can open a painter on the result and the image lists keep their positions.
QPixmap Themed(const char* name) {
  QPixmap pixmap = ThemeIcon(name).pixmap(kSize, kSize);
  if (pixmap.isNull()) {
    pixmap = QPixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
  }
  return pixmap;
}

// The themed pictures are monochrome: the "present" state gets a colour of its own.
QPixmap Tinted(const QPixmap& source, const QColor& color) {
  QPixmap pixmap = source;
  QPainter painter(&pixmap);
  // SourceIn keeps the alpha already in the pixmap and takes only the colour from the fill, so a
  // black glyph becomes a coloured one with the same soft edges.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), color);
  return pixmap;
}

QPixmap Grey(const QPixmap& source) {
  // ARGB32 holds colours not multiplied by alpha, so a pixel's colour can be rewritten without
  // touching its transparency.
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Two thirds of the weight lie on 170, which squeezes the range: black gives (0 + 340) / 3 =
      // 113 and white (255 + 340) / 3 = 198.
      const int g = (qGray(line[x]) + 2 * 170) / 3;  // pale, so that it reads as "not yet"
      line[x] = qRgba(g, g, g, qAlpha(line[x]));
    }
  }
  return QPixmap::fromImage(image);
}

QPixmap CrossedOut(const QPixmap& source) {
  QPixmap pixmap = source;
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(210, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(3, 3), QPointF(13, 13));
  painter.drawLine(QPointF(13, 3), QPointF(3, 13));
  return pixmap;
}

QPixmap Letters(const char* text) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 90, 170), 1));
  painter.setBrush(QColor(225, 235, 250));
  // The half-pixel offsets centre the one-pixel outline on whole pixels, 0 to 15 across and 2 to
  // 13 down; the text rectangle below covers the same box.
  painter.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 2, 2);
  QFont font = painter.font();
  font.setPixelSize(9);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(0, 2, kSize, 12), Qt::AlignCenter, text);
  return pixmap;
}

}  // namespace

const std::vector<QPixmap>& AlbumTreeImages() {
  static const std::vector<QPixmap> images = [] {
    std::vector<QPixmap> list;
    const QPixmap levels[4] = {Tinted(Themed("audio-x-generic"), QColor(150, 60, 170)),
                               Tinted(Themed("user-identity"), QColor(20, 130, 120)),
                               Tinted(Themed("media-optical-audio"), QColor(30, 100, 200)),
                               Letters("ID")};
    for (const QPixmap& coloured : levels) {
      const QPixmap grey = Grey(coloured);
      const QPixmap crossed = CrossedOut(coloured);
      // Six entries go in for each level. Artist is level 2, so its crossed-out picture lands at 6
      // x (2 - 1) + 4 = 10 and the selected twin at 11.
      for (const QPixmap* p : {&grey, &coloured, &crossed}) {
        list.push_back(*p);
        list.push_back(*p);  // Qt draws the selection itself
      }
    }
    list.push_back(Themed("folder"));
    list.push_back(Themed("folder-open"));
    return list;
  }();
  return images;
}

const std::vector<QPixmap>& LogLevelImages() {
  static const std::vector<QPixmap> images = {Themed("view-list-text"),
                                              Themed("dialog-information"),
                                              Themed("dialog-error"), Themed("tools-report-bug")};
  return images;
}

const std::vector<QPixmap>& TrackRowImages() {
  static const std::vector<QPixmap> images = [] {
    const QPixmap page = Themed("text-x-generic");
    QPixmap marked = page;
    QPainter painter(&marked);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 30, 30));
    painter.drawEllipse(QRectF(8, 8, 8, 8));
    return std::vector<QPixmap>{page, marked};
  }();
  return images;
}

QPixmap OnlineIcon(bool online) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 1));
  painter.setBrush(online ? QColor(40, 190, 60) : QColor(160, 160, 160));
  painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  return pixmap;
}

QPixmap FieldSign(bool valid) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  if (valid) return pixmap;
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(215, 30, 30));
  painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  // A bar from 3 to 10 and a dot from 11 to 13 make a white exclamation mark on the disc.
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(7, 3, 2, 7), 1, 1);
  painter.drawEllipse(QRectF(7, 11, 2, 2));
  return pixmap;
}

namespace {

// The search switches: an empty box when off, a ticked one when on.
QPixmap SwitchBox(bool on) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(80, 100, 150), 1));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
  if (on) {
    painter.setPen(QPen(QColor(0, 140, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tick[3] = {{4.5, 8.0}, {7.0, 10.5}, {11.5, 5.0}};
    painter.drawPolyline(tick, 3);
  }
  return pixmap;
}

}  // namespace

QBrush BarPattern(unsigned bitmapId, int height) {
  // A height of 0 would put both ends of the gradient on one point, so at least one pixel is used.
  // Below the given height the last colour goes on, as gradients pad by default.
  QLinearGradient gradient(0, 0, 0, std::max(height, 1));
  if (bitmapId == BitmapSearchOptionsPattern) {
    gradient.setColorAt(0, QColor(238, 244, 254));
    gradient.setColorAt(1, QColor(214, 226, 250));
  } else {
    gradient.setColorAt(0, QColor(224, 234, 254));
    gradient.setColorAt(1, QColor(188, 206, 244));
  }
  return QBrush(gradient);
}

// Tab pictures are addressed by offset from the first id of their group, so the ids of a group
// must be consecutive. As none of the helpers returns a null pixmap, a null result means that the
// id isn't listed here.
QPixmap AlbumManagerIcon(unsigned id) {
  switch (id) {
    case BitmapBinoculars: return Themed("edit-find");
    case BitmapDiscIdMark: return Letters("ID");
    // IconVisible gives the switch that is off and IconHidden the one that is on, whatever the
    // names suggest.
    case IconVisible: return SwitchBox(false);
    case IconHidden: return SwitchBox(true);
    case IconSearchInactive: return Themed("edit-find");
    case IconSearchActive: return Tinted(Themed("edit-find"), QColor(30, 90, 200));
    case IconShowOptions: case IconShowOptionsHover: return Themed("go-previous");
    case IconHideOptions: case IconHideOptionsHover: return Themed("go-next");
    case IconAlbumsTabFirst: return Themed("edit-find");
    case IconAlbumsTabFirst + 1: return Letters("INI");
    case IconAlbumsTabFirst + 2: return Themed("server-database");
    case IconDatabaseInfoTabFirst: return Letters("INI");
    case IconDatabaseInfoTabFirst + 1: return Themed("server-database");
    case IconDatabaseInfoTabFirst + 2: return Letters("DB");
    case IconRefreshInactive: case IconRefreshActive: return Themed("view-refresh");
    case IconSaveInactive: case IconSaveActive: return Themed("document-save");
    case IconDiscardInactive: case IconDiscardActive: return Themed("edit-delete");
    default: return {};
  }
}
