// The images of the owner-drawn menus: one shared list keyed by command id, with a faded, a
// shadow and a grey variant made once per image; the colour blends and the system probes on
// which the menu's look depends; the system colours the menus and bars paint with.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

#include <vector>

class QPaintDevice;

constexpr int kMenuImageSize = 18;
// The colour that becomes transparent when a bitmap is added to an image list.
inline const QColor kMenuImageMaskColour{236, 233, 216};

// ---- system colours ----

enum class SysColour {
  BtnFace,
  BtnShadow,
  BtnHighlight,
  DkShadow3D,
  Light3D,
  BtnText,
  Window,
  Menu,
  MenuText,
  Highlight,
  HighlightText,
  GrayText,
};
// The colour of the application palette that plays that part.
QColor GetSysColour(SysColour which);

class QPainter;
class QRect;
// A one-pixel 3-D frame: top and left in one colour, bottom and right in the other.
void Draw3dFrame(QPainter& painter, const QRect& rect, const QColor& topLeft,
                 const QColor& bottomRight);

// ---- colour blends (a factor outside (0, 1] leaves the colour unchanged) ----

QColor BlendTowardWhite(const QColor& colour, double factor);
QColor BlendTowardBlack(const QColor& colour, double factor);

// ---- system probes ----

// What the menu's look asks of the system. Linux answers with the themed look of the newest
// version code (7) and no classic theme; a display of 8 bits or less counts as palette-based.
class MenuSystemProbes {
public:
  virtual ~MenuSystemProbes() = default;
  virtual int WindowsVersionCode() const { return 7; }
  virtual bool ClassicThemeSelected() const { return false; }
  virtual bool PaletteDisplay(const QPaintDevice* device) const;
};
// Installs probes (nullptr: the built-in ones); returns the previous. Not owned.
MenuSystemProbes* SetMenuSystemProbes(MenuSystemProbes* probes);

int GetWindowsVersionCode();
bool IsClassicThemeSelected();
bool IsShellAtLeast95();  // version code 2 or more
bool IsXpThemeActive();   // version code 7 and no classic theme
bool IsPaletteDisplay(const QPaintDevice* device);

// ---- desktop icons ----

// An icon of the desktop's icon theme by its freedesktop name, with breeze as the fallback
// theme; our own ":/icons/<name>.png" when no theme has it; a null icon otherwise.
QIcon ThemeIcon(const char* name);

// ---- the shared menu image list ----

// Image i of the list belongs to command MenuImageIds()[i]. A command with variants holds four
// consecutive entries: normal, faded, shadow, grey.
const std::vector<QImage>& MenuImageList();
const std::vector<unsigned>& MenuImageIds();
// Set when a menu bitmap had to be taken as a plain bitmap (light grey shown as button face).
bool IsPlainBitmapLoaded();
void SetPlainBitmapLoaded();
// Empties the list (program end; tests).
void ReleaseMenuImages();

// Registers image `index` of `source` for the command; an image registered again for the same
// command replaces the old one in place. The index of the command's normal image, or -1.
int RegisterCommandImage(const std::vector<QImage>& source, int index, unsigned command);
int FindCommandImage(unsigned command);
bool HasImageVariants(int index);

// The image drawn on the button face into a new 18 x 18 image.
QImage RenderImageToBitmap(const QImage& image);
// The pixel operations on an image rendered on the button face; face pixels stay.
void MakeFadedImage(QImage& image);
void MakeShadowImage(QImage& image);
void MakeGreyImage(QImage& image);
// Light grey RGB(192,192,192) becomes the button face.
void ReplaceLightGreyWithFace(QImage& image);
