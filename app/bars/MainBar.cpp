/*
 * Lays out a row of command buttons, four from the left edge and three from the right, with a
 * progress display between them during a run. CommandOf ties an area to its command and serves
 * both the hint and the click, so the two agree; Exit is handled apart because it closes the
 * window itself. The first button depends on the source, and Start doubles as Stop, so HitTest,
 * CommandOf and paintEvent each read the settings or run state anew. Progress values arrive
 * through SetProgress and are used at the next paint.
 */
#include "app/bars/MainBar.h"

#include <QPainter>
#include <QTimer>

#include "app/FrameServices.h"
#include "app/ModeCommands.h"
#include "controls/MenuImages.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"

namespace {

constexpr int kButton = 40;
// A 40-pixel button and a 16-pixel gap. The right-hand offsets 168, 112 and 56 are three, two and
// one of these steps written out, so they have to change along with it.
constexpr int kStep = 56;
constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;

QString BarText(unsigned id) {
  CLngString text;
  text.LoadFromSection(id, "BarMain");
  return QString::fromUtf8(text.GetText().c_str());
}

const char* IconOf(int area) {
  switch (area) {
    case CMainBar::AreaOpen: return "document-open";
    case CMainBar::AreaRefresh: return "view-refresh";
    case CMainBar::AreaOutput: return "folder";
    case CMainBar::AreaFreedb: return "network-server";
    case CMainBar::AreaSettings: return "configure";
    case CMainBar::AreaHelp: return "help-contents";
    case CMainBar::AreaExit: return "application-exit";
    default: return "media-playback-start";
  }
}

}  // namespace

CMainBar::CMainBar(IFrameServices& frame, QWidget* parent) : CControlBarEx(frame, kHeight, parent) {
  setObjectName("MainBar");
  setWindowTitle(QString::fromUtf8(CLngString(kStrMainBar).GetText().c_str()));
  // The string ids must stay consecutive and in this order, because paintEvent picks captions by
  // fixed index, such as 5 for Start and 8 for Stop.
  for (int i = 0; i < 10; ++i) m_captions[i] = BarText(kStrMainBarFirstCaption + i);
}

unsigned CMainBar::CommandOf(int area) {
  const int mode = theSettings.GetMode();
  switch (area) {
    case AreaOpen: return kCmdOpenFile;
    case AreaRefresh: return kCmdRefreshCd;
    case AreaOutput: return kCmdOutputDirectory;
    case AreaFreedb: return kCmdFreedbInfo;
    case AreaStart:
      // Asked without a bar too: the run state as the engine sees it.
      if (!NoRunActive()) return kCmdStop;
      // A mode outside the table gives 0, which HintOf and OnAreaClicked both take as no command.
      return mode >= 0 && mode < 10 ? kStartCommands[mode] : 0;
    case AreaSettings: return kCmdSettings;
    case AreaHelp: return kCmdHelp;
    default: return 0;
  }
}

bool CMainBar::IsAreaEnabled(int area) const {
  switch (area) {
    case AreaRefresh: return m_frame.App().CanRefreshCd();
    case AreaOutput: return !m_frame.App().IsBusy();
    case AreaFreedb: return m_frame.App().CanQueryFreedb();
    // Stays enabled during a run because the same button then stops it.
    case AreaStart: return m_frame.App().IsBusy() || m_frame.App().CanStart();
    default: return area >= 0;
  }
}

QString CMainBar::HintOf(int area) const {
  // CommandOf returns 0 for Exit, so its prompt has to be asked for by id.
  if (area == AreaExit) return m_frame.GetCommandPrompt(3071);
  const unsigned command = CommandOf(area);
  return command ? m_frame.GetCommandPrompt(command) : QString();
}

// Stores the values without asking for a repaint. They are drawn only while the application is
// busy, and DrawProgress limits the percentage to 0 to 100.
void CMainBar::SetProgress(int percent, const QString& line1, const QString& line2) {
  m_percent = percent;
  m_line1 = line1;
  m_line2 = line2;
}

int CMainBar::HitTest(const QPoint& p) const {
  const int w = width();
  if (p.y() < 5 || p.y() > kHeight || p.x() < 16) return -1;
  if (p.x() < 224) {
    // The column may be that of a button still to the right, so the rectangle is tested too. At x
    // 60 the column is 1, whose button starts at 72, and the point counts as a gap. With x from 16
    // to 223 the column stays within 0 to 3, the size of the area tables.
    const int column = p.x() / kStep;
    const QRect button(16 + kStep * column, 5, kButton, 55);
    if (!button.contains(p)) return -1;
    static constexpr int kFileAreas[4] = {AreaOpen, AreaOutput, AreaFreedb, AreaStart};
    static constexpr int kCdAreas[4] = {AreaRefresh, AreaOutput, AreaFreedb, AreaStart};
    return theSettings.IsSourceCd() ? kCdAreas[column] : kFileAreas[column];
  }
  if (QRect(w - 168, 5, kButton, 55).contains(p)) return AreaSettings;
  if (QRect(w - 112, 5, kButton, 55).contains(p)) return AreaHelp;
  if (QRect(w - 56, 5, kButton, 55).contains(p)) return AreaExit;
  return -1;
}

// A disabled button gets the greyed icon and plain grey caption, and no highlight frame even with
// the mouse over it.
void CMainBar::DrawButton(QPainter& painter, int area, int x, const QIcon& icon, const QString& caption) {
  const bool enabled = IsAreaEnabled(area);
  const QIcon::Mode mode = !enabled ? QIcon::Disabled : GetHotItem() == area ? QIcon::Active : QIcon::Normal;
  const QRect picture(x, 5, kButton, kButton);
  if (enabled && GetHotItem() == area) {
    painter.setPen(QColor(126, 126, 126));
    painter.setBrush(QColor(204, 221, 254));
    painter.drawRoundedRect(picture.adjusted(-3, -3, 3, 3), 3, 3);
  }
  icon.paint(&painter, picture, Qt::AlignCenter, mode);
  // A caption may use a little of the gaps beside its button: longer words fit.
  QRect text(x - 12, 47, kButton + 24, 15);
  DrawEmbossedText(painter, caption, text, enabled, kCaptionFlags);
}

void CMainBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect client = rect();
  const int w = client.width();
  if (const QFont* font = BarFont()) painter.setFont(*font);
  QLinearGradient background(0, 0, 0, kHeight);
  background.setColorAt(0, QColor(226, 235, 254));
  background.setColorAt(1, QColor(190, 208, 246));
  painter.fillRect(client, background);

  // Asked once, so that the icon, the caption and the progress display agree within one paint.
  const bool busy = m_frame.App().IsBusy();
  const bool cd = theSettings.IsSourceCd();
  if (cd) DrawButton(painter, AreaRefresh, 16, ThemeIcon(IconOf(AreaRefresh)), m_captions[3]);
  else DrawButton(painter, AreaOpen, 16, ThemeIcon(IconOf(AreaOpen)), m_captions[0]);
  DrawButton(painter, AreaOutput, 16 + kStep, ThemeIcon(IconOf(AreaOutput)), m_captions[4]);
  DrawButton(painter, AreaFreedb, 16 + 2 * kStep, ThemeIcon(IconOf(AreaFreedb)), m_captions[2]);
  DrawButton(painter, AreaStart, 16 + 3 * kStep,
             ThemeIcon(busy ? "media-playback-stop" : "media-playback-start"),
             busy ? m_captions[8] : m_captions[5]);
  DrawButton(painter, AreaSettings, w - 168, ThemeIcon(IconOf(AreaSettings)), m_captions[9]);
  DrawButton(painter, AreaHelp, w - 112, ThemeIcon(IconOf(AreaHelp)), m_captions[6]);
  DrawButton(painter, AreaExit, w - 56, ThemeIcon(IconOf(AreaExit)), m_captions[7]);
  if (busy) DrawProgress(painter, client);
}

// Fills the space between the button groups, 16 pixels clear of each. In a bar 1000 pixels wide it
// is 576 wide, from x 240 up to 816, with Settings at 832. Under 80 pixels, that is in a bar
// narrower than 504, nothing is drawn.
void CMainBar::DrawProgress(QPainter& painter, const QRect& client) {
  const int w = client.width() - 7 * kStep - 32;
  if (w < 80) return;
  const int x0 = 4 * kStep + 16;
  const int percent = std::clamp(m_percent, 0, 100);
  const QRect bar(x0, 24, w, 18);
  painter.setPen(Qt::black);
  painter.setBrush(QColor(185, 222, 253));
  painter.drawRoundedRect(bar, 2, 2);
  QRect fill = bar.adjusted(1, 1, 0, -1);
  // Integer share of the inner width: for a bar of 576 at 50 percent this is 574 * 50 / 100 = 287.
  // At 0 percent the width is 0 and the fill is skipped.
  fill.setWidth((fill.width() - 1) * percent / 100);
  if (fill.width() > 0) {
    painter.setPen(QColor(62, 154, 222));
    painter.setBrush(QColor(62, 154, 222));
    painter.drawRoundedRect(fill, 1, 1);
  }
  const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
  QRect line1(x0, 6, w, 16), line2(x0, 48, w, 18);
  DrawEmbossedText(painter, m_line1, line1, true, flags);
  DrawEmbossedText(painter, m_line2, line2, true, flags);
  painter.setPen(QColor(84, 101, 114));
  // Drawn last so that the figure stays readable on top of the fill.
  painter.drawText(bar, flags, QString("%1 %").arg(percent));
}

void CMainBar::OnAreaClicked(int area, const QPoint&) {
  if (area == AreaExit) {
    if (m_frame.App().IsBusy()) m_frame.App().ToggleConversion();
    // The zero timer lets this mouse event finish before the window closes. With the frame as
    // context object, Qt drops the call if the frame is destroyed first.
    if (QWidget* frame = window()) QTimer::singleShot(0, frame, [frame] { frame->close(); });
    return;
  }
  if (const unsigned command = CommandOf(area)) SendCommand(command);
}
