/*
 * Shows the current settings afresh at each repaint and turns clicks on three areas into commands.
 * Only the row captions are loaded ahead, in the constructor; the mode, the drive or folder names
 * and the icons are looked up while painting, so a changed setting needs no more than a repaint.
 * HitTest decides which area is under the mouse, the base class passes a click to OnAreaClicked,
 * and that either sends a command at once or lets the user pick one from a menu. The rectangles in
 * HitTest and the drawing offsets in paintEvent are separate numbers, so a change of layout has to
 * touch both.
 */
#include "app/bars/InfoBar.h"

#include <QPainter>

#include <cstring>

#include "app/CommandTable.h"
#include "app/FrameServices.h"
#include "cdrom/CdDrive.h"
#include "controls/MenuImages.h"
#include "controls/OdMenu.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "resources/CommandIds.h"
#include "resources/MenuResources.h"
#include "resources/StringIds.h"

namespace {

struct ModeLook {
  unsigned top, bottom;
  const char* source;  // icons of the source and target formats
  const char* target;
};
// The mode number is the index, so the rows must stay in mode order: row 1 is CD to MP3. The
// constructor, FormatIcon and CurrentMode count on ten rows.
constexpr ModeLook kModes[10] = {
    {kStrInfoCdToWavSource, kStrInfoCdToWavTarget, "media-optical-audio", "audio-x-wav"},
    {kStrInfoCdToMp3Source, kStrInfoCdToMp3Target, "media-optical-audio", "audio-x-mpeg"},
    {kStrInfoWavToMp3Source, kStrInfoWavToMp3Target, "audio-x-wav", "audio-x-mpeg"},
    {kStrInfoWavToOggSource, kStrInfoWavToOggTarget, "audio-x-wav", "audio-x-vorbis+ogg"},
    {kStrInfoOggToWavSource, kStrInfoOggToWavTarget, "audio-x-vorbis+ogg", "audio-x-wav"},
    {kStrInfoCdToOggSource, kStrInfoCdToOggTarget, "media-optical-audio", "audio-x-vorbis+ogg"},
    {kStrInfoCdToWmaSource, kStrInfoCdToWmaTarget, "media-optical-audio", "audio-x-ms-wma"},
    {kStrInfoWmaToWavSource, kStrInfoWmaToWavTarget, "audio-x-ms-wma", "audio-x-wav"},
    {kStrInfoWavToWmaSource, kStrInfoWavToWmaTarget, "audio-x-wav", "audio-x-ms-wma"},
    {kStrInfoMp3ToWavSource, kStrInfoMp3ToWavTarget, "audio-x-mpeg", "audio-x-wav"},
};
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

// Formats the icon theme may have no picture of, and the related one drawn instead.
const struct {
  const char* name;
  const char* fallback;
} kFormatFallbacks[] = {
    {"audio-x-vorbis+ogg", "application-ogg"},
    {"audio-x-ms-wma", "audio-x-generic"},
};

// A theme icon can be non-null and still yield no picture, so a small pixmap is tried as well.
bool Drawable(const QIcon& icon) { return !icon.isNull() && !icon.pixmap(16, 16).isNull(); }

QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }

// A mode outside 0 to 9 becomes -1, for which paintEvent leaves out captions, values and icons
// instead of indexing past the tables.
int CurrentMode() {
  const int mode = theSettings.GetMode();
  return mode >= 0 && mode < 10 ? mode : -1;
}

}  // namespace

CInfoBar::CInfoBar(IFrameServices& frame, QWidget* parent) : CControlBarEx(frame, kHeight, parent) {
  setObjectName("InfoBar");
  setWindowTitle(QString::fromUtf8(CLngString(kStrInfoBar).GetText().c_str()));
  for (int mode = 0; mode < 10; ++mode) {
    m_top[mode] = Lng(kModes[mode].top);
    m_bottom[mode] = Lng(kModes[mode].bottom);
  }
}

// Uses the theme's own icon if it can be drawn, else the related one from kFormatFallbacks: an
// undrawable audio-x-ms-wma becomes audio-x-generic. A name without a row there, such as
// audio-x-wav, comes back undrawable, and a mode out of range gives an empty icon.
QIcon CInfoBar::FormatIcon(int mode, bool target) {
  if (mode < 0 || mode >= 10) return {};
  const char* name = target ? kModes[mode].target : kModes[mode].source;
  QIcon icon = ThemeIcon(name);
  if (Drawable(icon)) return icon;
  for (const auto& f : kFormatFallbacks)
    if (std::strcmp(f.name, name) == 0) return ThemeIcon(f.fallback);
  return icon;
}

// The drive count is checked before m_currentDrive is used as an index. With no drive the text is
// empty, and DrawEmbossedText then draws nothing.
QString CInfoBar::SourceText() {
  if (theSettings.IsSourceCd()) {
    CCdDrive* drive = GetCdDrive();
    return drive->GetDriveCount() > 0 ? QString::fromUtf8(drive->GetDriveName(drive->m_currentDrive).GetText())
                                      : QString();
  }
  return QString::fromUtf8(theSettings.GetInputDir().GetText());
}

QString CInfoBar::DestinationText() { return QString::fromUtf8(theSettings.GetOutputFolder().GetText()); }

// While the application is busy both rows count as no area, so they neither light up nor take
// clicks; the mode picture still does. In a bar 800 pixels wide the picture's area runs from x 720
// to 799.
int CInfoBar::HitTest(const QPoint& p) const {
  const int w = width();
  if (QRect(20, 0, 170, 20).contains(p)) return m_frame.App().IsBusy() ? -1 : AreaSource;
  if (QRect(20, 20, 170, 19).contains(p)) return m_frame.App().IsBusy() ? -1 : AreaDestination;
  if (QRect(w - 80, 0, 80, 39).contains(p)) return AreaMode;
  return -1;
}

QString CInfoBar::HintOf(int area) const {
  CLngString text;
  switch (area) {
    case AreaMode: text.LoadStatusBarMessage(kStrSelectMode); break;
    case AreaSource:
      // With a CD source a click opens the drive menu, which has no single command whose prompt
      // could be shown, so the hint is a tip of its own. The folder case uses the prompt of the
      // command the click sends.
      if (theSettings.IsSourceCd()) text.LoadToolTip(kStrTipCdDrive);
      else return m_frame.GetCommandPrompt(kCmdOpenDirectory);
      break;
    case AreaDestination: return m_frame.GetCommandPrompt(kCmdOutputDirectory);
    default: return {};
  }
  return QString::fromUtf8(text.GetText().c_str());
}

// The three icons touch and sit centred in 80 pixels: 4 of margin, 28 for the source, 16 for the
// arrow, 28 for the target and 4 of margin.
void CInfoBar::DrawModePicture(QPainter& painter, const QRect& where, int mode, bool highlighted) {
  if (highlighted) {
    painter.setPen(QColor(126, 126, 126));
    painter.setBrush(QColor(204, 221, 254));
    painter.drawRoundedRect(where.adjusted(1, 1, -2, -2), 3, 3);
  }
  const QIcon::Mode look = highlighted ? QIcon::Active : QIcon::Normal;
  FormatIcon(mode, false).paint(&painter, QRect(where.left() + 4, where.top() + 6, 28, 28), Qt::AlignCenter, look);
  ThemeIcon("go-next").paint(&painter, QRect(where.left() + 32, where.top() + 12, 16, 16), Qt::AlignCenter, look);
  FormatIcon(mode, true).paint(&painter, QRect(where.left() + 48, where.top() + 6, 28, 28), Qt::AlignCenter, look);
}

void CInfoBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  const int w = r.width();
  if (const QFont* font = BarFont()) painter.setFont(*font);
  QLinearGradient background(0, 0, 0, kHeight);
  background.setColorAt(0, QColor(236, 242, 255));
  background.setColorAt(1, QColor(204, 221, 254));
  painter.fillRect(r, background);

  const int mode = CurrentMode();
  const int hot = GetHotItem();
  // In the 40-pixel bar the two text rows start at y 6 and y 22. The highlight boxes and the
  // values are placed relative to these rectangles, so moving one moves its whole row of text.
  QRect top(r.left() + 50, r.top() + 6, w, r.height() / 2);
  QRect bottom(r.left() + 50, r.height() / 2 + 2, w, r.height() / 2 - 2);
  painter.setPen(QColor(126, 126, 126));
  painter.setBrush(QColor(204, 221, 254));
  // Drawn before the texts and icons so that it lies behind them. For the source row the box spans
  // x 21 to 194 and y 3 to 19.
  if (hot == AreaSource) painter.drawRoundedRect(QRect(QPoint(top.left() - 29, top.top() - 3), QPoint(top.left() + 144, top.bottom() - 6)), 3, 3);
  if (hot == AreaDestination) painter.drawRoundedRect(QRect(QPoint(bottom.left() - 29, bottom.top() - 3), QPoint(bottom.left() + 144, bottom.bottom() - 3)), 3, 3);
  if (mode >= 0) {
    QRect t = top, b = bottom;
    // The limit makes DrawEmbossedText shorten a long caption with an ellipsis before it reaches
    // the value beside it.
    t.setWidth(145);
    b.setWidth(145);
    DrawEmbossedText(painter, m_top[mode], t, true, kTextFlags);
    DrawEmbossedText(painter, m_bottom[mode], b, true, kTextFlags);
    // Values: from 150 pixels right of the captions to 82 pixels before the right edge.
    QRect tv(QPoint(t.left() + 150, t.top() + 1), QPoint(w - 82, t.top() + 16));
    QRect bv(QPoint(b.left() + 150, b.top() + 1), QPoint(w - 82, b.top() + 16));
    // Drawing the caption moved its rectangle from x 50 to 49, so the value starts at 199. Its
    // width is then the bar's width less 280, and in a bar of 280 pixels or fewer the value is
    // left out.
    if (tv.width() > 0) DrawEmbossedText(painter, SourceText(), tv, true, kTextFlags);
    if (bv.width() > 0) DrawEmbossedText(painter, DestinationText(), bv, true, kTextFlags);
    // The four small icons: source and target format, source place, destination.
    FormatIcon(mode, false).paint(&painter, QRect(2, 2, 16, 16));
    FormatIcon(mode, true).paint(&painter, QRect(2, 21, 16, 16));
    ThemeIcon(theSettings.IsSourceCd() ? "drive-optical" : "folder")
        .paint(&painter, QRect(22, 2, 16, 16), Qt::AlignCenter, hot == AreaSource ? QIcon::Active : QIcon::Normal);
    ThemeIcon("folder-open").paint(&painter, QRect(22, 21, 16, 16), Qt::AlignCenter,
                                   hot == AreaDestination ? QIcon::Active : QIcon::Normal);
    DrawModePicture(painter, QRect(w - 82, 0, 80, 40), mode, hot == AreaMode);
  }
}

void CInfoBar::OnAreaClicked(int area, const QPoint& globalPos) {
  if (area == AreaSource && theSettings.IsSourceCd()) {
    if (m_frame.App().IsBusy()) return;
    OdMenu menu;
    CCdDrive* drive = GetCdDrive();
    // Drive i gets the command kCmdDriveFirst + i. The limit keeps the ids within kCmdDriveLast
    // when there are more drives than reserved commands.
    for (int i = 0; i < std::min(drive->GetDriveCount(), int(kCmdDriveLast - kCmdDriveFirst + 1)); ++i)
      menu.AppendMenu(MF_STRING | (i == drive->m_currentDrive ? unsigned(MF_CHECKED) : 0u), kCmdDriveFirst + i,
                      drive->GetDriveName(i).GetText());
    if (menu.GetMenuItemCount() == 0) return;
    // Zero means that nothing was chosen, so no command is sent.
    if (const unsigned command = menu.TrackPopupMenu(globalPos)) SendCommand(command);
  } else if (area == AreaSource) {
    SendCommand(kCmdOpenDirectory);
  } else if (area == AreaDestination) {
    SendCommand(kCmdOutputDirectory);
  } else if (area == AreaMode) {
    OdMenu menu;
    if (!menu.LoadMenu(MenuModes)) return;
    if (OdMenu* popup = menu.GetSubMenu(0)) {
      m_frame.Commands().UpdateMenu(popup);
      if (const unsigned command = popup->TrackPopupMenu(globalPos)) SendCommand(command);
    }
  }
}
