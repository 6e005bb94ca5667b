/*
 * Keeps the shared list of menu images and the colour and system queries that the menu's look
 * depends on. Registering an image renders it on an opaque button-face background, recolours
 * copies pixel by pixel, then turns the face pixels transparent and stores the results beside the
 * normal image. The background colour thus serves as the marker for "not part of the picture"
 * between those steps. The list, its command ids and the installed probes are file-level state
 * shared by all callers, with no locking.
 */
#include "controls/MenuImages.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPaintDevice>
#include <QPalette>
#include <QStandardPaths>

namespace {

MenuSystemProbes theBuiltInProbes;
// Never null: SetMenuSystemProbes puts the built-in object back when it is given nullptr.
MenuSystemProbes* theProbes = &theBuiltInProbes;

// Runs parallel to theMenuImageIds: entry i of one belongs to entry i of the other, so both must
// grow and be cleared together.
std::vector<QImage> theMenuImageList;
std::vector<unsigned> theMenuImageIds;
bool thePlainBitmapLoaded = false;

// The fraction is cut off, not rounded: c = 100 with f = 0.3 gives 146 toward white (146.5) and 70
// toward black.
int Channel(int c, double f, bool towardWhite) {
  return towardWhite ? static_cast<int>(c + f * (255 - c)) : static_cast<int>(c - f * c);
}

QColor Blend(const QColor& colour, double factor, bool towardWhite) {
  // Written as a negated range test so that NaN also returns the colour unchanged.
  if (!(factor > 0.0 && factor <= 1.0)) return colour;
  return QColor(Channel(colour.red(), factor, towardWhite),
                Channel(colour.green(), factor, towardWhite),
                Channel(colour.blue(), factor, towardWhite));
}

// Alpha is forced to 255 because the pixel loops compare whole ARGB values; a translucent palette
// colour would otherwise never match a rendered pixel.
QRgb Face() { return GetSysColour(SysColour::BtnFace).rgb() | 0xFF000000u; }

// Runs op on every pixel of the image that is not the button face.
template <typename Op>
void ForNonFace(QImage& image, Op op) {
  // The loop reads each pixel as a 32-bit QRgb, so any other format has to be converted first.
  if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb face = Face();
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (line[x] != face) line[x] = op(line[x]);
  }
}

// Face pixels become transparent, so that a variant is drawn over any background.
QImage FaceTransparent(QImage image) {
  image = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb face = Face();
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (line[x] == face) line[x] = 0;
  }
  return image;
}

}  // namespace

// The palette is read on each call, so a palette change shows at once here, while variants already
// in the list keep the colours they were made with.
QColor GetSysColour(SysColour which) {
  const QPalette pal = QApplication::palette();
  switch (which) {
    case SysColour::BtnFace: return pal.color(QPalette::Button);
    case SysColour::BtnShadow: return pal.color(QPalette::Dark);
    case SysColour::BtnHighlight: return pal.color(QPalette::Light);
    case SysColour::DkShadow3D: return pal.color(QPalette::Shadow);
    case SysColour::Light3D: return pal.color(QPalette::Midlight);
    case SysColour::BtnText: return pal.color(QPalette::ButtonText);
    case SysColour::Window: return pal.color(QPalette::Base);
    case SysColour::Menu: return pal.color(QPalette::Window);
    case SysColour::MenuText: return pal.color(QPalette::WindowText);
    case SysColour::Highlight: return pal.color(QPalette::Highlight);
    case SysColour::HighlightText: return pal.color(QPalette::HighlightedText);
    case SysColour::GrayText: return pal.color(QPalette::Disabled, QPalette::Text);
  }
  return {};
}

// The first two lines stop one pixel short, which leaves the top-right and bottom-left corners to
// the second colour. For a 10 x 10 rectangle at 0,0 the top line covers x 0 to 8 and the right
// line stands at x 9.
void Draw3dFrame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  const int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
  p.setPen(topLeft);
  p.drawLine(l, t, rr - 1, t);
  p.drawLine(l, t, l, b - 1);
  p.setPen(bottomRight);
  p.drawLine(rr, t, rr, b);
  p.drawLine(l, b, rr, b);
}

QColor BlendTowardWhite(const QColor& colour, double factor) { return Blend(colour, factor, true); }
QColor BlendTowardBlack(const QColor& colour, double factor) { return Blend(colour, factor, false); }

bool MenuSystemProbes::PaletteDisplay(const QPaintDevice* device) const {
  return device && device->depth() <= 8;
}

// Returns nullptr when the built-in probes were in use, so handing the result back later restores
// the earlier state. The installed object must outlive its use here.
MenuSystemProbes* SetMenuSystemProbes(MenuSystemProbes* probes) {
  MenuSystemProbes* previous = theProbes == &theBuiltInProbes ? nullptr : theProbes;
  theProbes = probes ? probes : &theBuiltInProbes;
  return previous;
}

int GetWindowsVersionCode() { return theProbes->WindowsVersionCode(); }
bool IsClassicThemeSelected() { return theProbes->ClassicThemeSelected(); }
bool IsShellAtLeast95() { return GetWindowsVersionCode() >= 2; }
bool IsXpThemeActive() { return GetWindowsVersionCode() == 7 && !IsClassicThemeSelected(); }
bool IsPaletteDisplay(const QPaintDevice* device) { return theProbes->PaletteDisplay(device); }

QIcon ThemeIcon(const char* name) {
  // The static initialiser runs the theme setup once, on the first call; later calls only look up
  // the icon.
  static const bool themed = [] {
    // Without a desktop platform theme Qt knows no icon folders; the desktop's data folders hold
    // them.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList found = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                        QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory);
    for (const QString& folder : found)
      if (!paths.contains(folder)) paths.append(folder);
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor")
      QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor")
      QIcon::setThemeName(QStringLiteral("breeze"));
    return true;
  }();
  (void)themed;
  const QString n = QString::fromUtf8(name);
  QIcon icon = QIcon::fromTheme(n);
  if (!icon.isNull()) return icon;
  const QString own = QStringLiteral(":/icons/%1.png").arg(n);
  // The existence test makes an unknown name yield a null icon that callers can detect.
  return QFile::exists(own) ? QIcon(own) : QIcon();
}

const std::vector<QImage>& MenuImageList() { return theMenuImageList; }
const std::vector<unsigned>& MenuImageIds() { return theMenuImageIds; }
bool IsPlainBitmapLoaded() { return thePlainBitmapLoaded; }
void SetPlainBitmapLoaded() { thePlainBitmapLoaded = true; }

// Indices obtained earlier from FindCommandImage or RegisterCommandImage are invalid after this.
void ReleaseMenuImages() {
  theMenuImageList.clear();
  theMenuImageIds.clear();
  thePlainBitmapLoaded = false;
}

// Finds the first entry of the command, which is its normal image because registration appends
// that one before the variants.
int FindCommandImage(unsigned command) {
  for (size_t i = 0; i < theMenuImageIds.size(); ++i)
    if (theMenuImageIds[i] == command) return static_cast<int>(i);
  return -1;
}

bool HasImageVariants(int index) {
  // The negative test must come first, since the cast would turn -1 into a huge unsigned number.
  if (index < 0 || static_cast<size_t>(index) + 2 >= theMenuImageIds.size()) return false;
  return theMenuImageIds[index] == theMenuImageIds[index + 1] &&
         theMenuImageIds[index] == theMenuImageIds[index + 2];
}

// The image is drawn unscaled at the top left: a larger one is cropped, and whatever a smaller or
// transparent one leaves uncovered stays face-coloured.
QImage RenderImageToBitmap(const QImage& image) {
  QImage out(kMenuImageSize, kMenuImageSize, QImage::Format_ARGB32);
  out.fill(Face());
  QPainter p(&out);
  p.drawImage(0, 0, image);
  return out;
}

void MakeFadedImage(QImage& image) {
  ForNonFace(image, [](QRgb px) { return BlendTowardWhite(QColor(px), 0.3).rgb(); });
}

void MakeShadowImage(QImage& image) {
  QColor shadow = GetSysColour(SysColour::BtnShadow);
  if (!IsXpThemeActive()) shadow = BlendTowardWhite(shadow, 0.49);
  const QRgb value = shadow.rgb();
  ForNonFace(image, [value](QRgb) { return value; });
}

void MakeGreyImage(QImage& image) {
  const QColor shadow = GetSysColour(SysColour::BtnShadow);
  ForNonFace(image, [&shadow](QRgb px) {
    // Pure red has brightness 85, a factor of one third, so a shadow channel of 100 becomes 151.
    // Black gives factor 0, which leaves the shadow colour as it is, and white gives white.
    const int brightness = (qRed(px) + qGreen(px) + qBlue(px)) / 3;
    return BlendTowardWhite(shadow, brightness / 255.0).rgb();
  });
}

void ReplaceLightGreyWithFace(QImage& image) {
  if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb grey = qRgb(192, 192, 192), face = Face();
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (line[x] == grey) line[x] = face;
  }
}

int RegisterCommandImage(const std::vector<QImage>& source, int index, unsigned command) {
  if (index < 0 || static_cast<size_t>(index) >= source.size() || source[index].isNull()) return -1;
  // A copy, so it stays valid when the list grows even if source is the shared list itself.
  const QImage normal = source[index];
  QImage faded = RenderImageToBitmap(normal), shadow = faded, grey = faded;
  MakeFadedImage(faded);
  MakeShadowImage(shadow);
  MakeGreyImage(grey);
  // Must follow the recolouring, which needs the opaque face pixels to tell background from
  // picture.
  const QImage variants[3] = {FaceTransparent(faded), FaceTransparent(shadow), FaceTransparent(grey)};

  const int j = FindCommandImage(command);
  // Replacing in place keeps indices already handed out valid. The variants are overwritten only
  // if the three following entries all belong to this command; HasImageVariants checks two of
  // them, so the third is tested here.
  if (j >= 0) {
    theMenuImageList[j] = normal;
    if (HasImageVariants(j) && static_cast<size_t>(j) + 3 < theMenuImageIds.size() &&
        theMenuImageIds[j + 3] == command)
      for (int k = 0; k < 3; ++k) theMenuImageList[j + 1 + k] = variants[k];
    return j;
  }
  // Taken before the appends, so it is the normal image's index: 0 in an empty list, 4 for the
  // next new command.
  const int at = static_cast<int>(theMenuImageList.size());
  theMenuImageList.push_back(normal);
  theMenuImageIds.push_back(command);
  for (const QImage& v : variants) {
    theMenuImageList.push_back(v);
    theMenuImageIds.push_back(command);
  }
  return at;
}
