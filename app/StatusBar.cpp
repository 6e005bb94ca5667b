/*
 * Fills the status bar's panes: message, selected count, total and free megabytes, and in CD modes
 * the disc state in front. SetupPanes chooses the layout from the settings, UpdatePanes recomputes
 * the texts, and both put them in place through ApplyPaneTexts and OnUpdatePane. The texts are
 * kept in members, so they can be shown again after a layout change. Create must run first,
 * because the setup, update and message setters do nothing before it.
 */
#include "app/StatusBar.h"

#include <QContextMenuEvent>
#include <QPainter>

#include "app/AppIcons.h"
#include "app/CommandTable.h"
#include "controls/OdMenu.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "resources/CommandIds.h"
#include "resources/MenuResources.h"
#include "resources/StringIds.h"

namespace {

QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }

QString LngFormat(unsigned id, int value) {
  CLngString text;
  text.LoadFormat(id, value);
  return QString::fromUtf8(text.GetText().c_str());
}

constexpr int kIconSize = 16;

}  // namespace

CTrackwrightStatusBar::CTrackwrightStatusBar(QWidget* parent) : CAutoStatusBar(parent) {}

bool CTrackwrightStatusBar::Create() {
  // Set before SetupPanes, which returns at once while this is false.
  m_created = true;
  SetupPanes();
  m_cdStateText = Lng(kStrNoCd);
  m_cdStateShown = CdStateNoDisc;
  m_selectedText = LngFormat(kStrSelectedCount, 0);
  m_totalText = LngFormat(kStrTotalMegabytes, 0);
  m_freeText = LngFormat(kStrFreeMegabytes, 0);
  ApplyPaneTexts();
  return true;
}

// The message pane stretches; it is second when the disc state stands before it, else first.
int CTrackwrightStatusBar::GetStretchPane() const { return m_cdLayout ? 1 : 0; }

void CTrackwrightStatusBar::SetupPanes() {
  if (!m_created) return;
  // Read before the layout switches and put back at the end, so the current message survives the
  // change of panes.
  const QString message = GetMessageText();
  m_cdLayout = theSettings.IsSourceCd();
  if (m_cdLayout) {
    SetIndicators({kIndicatorCdState, kMessagePane, kIndicatorSelected, kIndicatorTotal, kIndicatorFree});
    // The extra kIconSize + 2 makes room for the icon that paintEvent draws beside the text.
    Sizer().GetPane(0) = {StatusPaneInfo{CStatusPaneSizer::kTextWidth, 0, -1, kIconSize + 2}};
    Sizer().GetPane(1) = {StatusPaneInfo{CStatusPaneSizer::kStretch, 0, 100, 0}};
    for (int i = 2; i <= 4; ++i) Sizer().GetPane(i) = {StatusPaneInfo{CStatusPaneSizer::kTextWidth, 0, -1, 0}};
  } else {
    SetIndicators({kMessagePane, kIndicatorSelected, kIndicatorTotal, kIndicatorFree});
    Sizer().GetPane(0) = {StatusPaneInfo{CStatusPaneSizer::kStretch, 0, 100, 0}};
    for (int i = 1; i <= 3; ++i) Sizer().GetPane(i) = {StatusPaneInfo{CStatusPaneSizer::kTextWidth, 0, -1, 0}};
  }
  ApplyPaneTexts();
  SetPaneText(MessagePane(), message, true);
}

// Adds up the checked items only. A source counts beside its target unless the input is to be
// deleted. The fraction is dropped per file, before adding: a source of 50.9 MB and a target of
// 4.6 MB give 54, or 4 when the input goes.
CTrackwrightStatusBar::Totals CTrackwrightStatusBar::ComputeTotals() {
  Totals t;
  for (const CTrackItem* item = theTrackList; item; item = item->next) {
    if (!item->checked.load()) continue;
    ++t.selected;
    // Each file counts in whole megabytes.
    t.totalMb += static_cast<int>(item->GetTargetPart().size.load() >> 20);
    if (!item->GetDeleteInputFlag()) t.totalMb += static_cast<int>(item->GetSourcePart().size.load() >> 20);
  }
  // A list with items shows at least 1 MB, even when nothing is checked or each file is below a
  // megabyte.
  if (theTrackList && t.totalMb == 0) t.totalMb = 1;
  return t;
}

void CTrackwrightStatusBar::UpdatePanes() {
  // Turns away a nested call that arrives while the panes are being updated.
  static bool updating = false;
  if (!m_created || updating) return;
  updating = true;
  const Totals t = ComputeTotals();
  m_selectedText = LngFormat(kStrSelectedCount, t.selected);
  m_totalText = LngFormat(kStrTotalMegabytes, t.totalMb);
  const double free = GetFreeDiskSpace(theSettings.GetOutputDir());
  m_freeText = LngFormat(kStrFreeMegabytes, static_cast<int>(free / 1048576.0));
  if (m_cdLayout) {
    const int state = theCdState.load();
    static const unsigned kTexts[] = {kStrAudioCd, kStrCdNotAudio, kStrNoCd};
    // A state outside 0 to 2 keeps the last text and icon, which also keeps the index into
    // paintEvent's icon table in range. Both tables must hold the same order.
    if (state >= 0 && state <= 2) {
      m_cdStateShown = state;
      m_cdStateText = Lng(kTexts[state]);
    }
  }
  ApplyPaneTexts();
  updating = false;
}

void CTrackwrightStatusBar::OnUpdatePane(unsigned id) {
  // The disc state pane shifts the others by one: the selected count is pane 1 without it and pane
  // 2 with it.
  const int offset = m_cdLayout ? 1 : 0;
  switch (id) {
    case kIndicatorCdState:
      // Without the CD layout pane 0 holds the message, so the disc text must not be written
      // there.
      if (m_cdLayout) SetPaneText(0, m_cdStateText, true);
      break;
    case kIndicatorSelected: SetPaneText(1 + offset, m_selectedText, true); break;
    case kIndicatorTotal: SetPaneText(2 + offset, m_totalText, true); break;
    case kIndicatorFree: SetPaneText(3 + offset, m_freeText, true); break;
    default: break;
  }
}

void CTrackwrightStatusBar::ApplyPaneTexts() {
  for (unsigned id : {kIndicatorCdState, kIndicatorSelected, kIndicatorTotal, kIndicatorFree}) OnUpdatePane(id);
}

void CTrackwrightStatusBar::SetMessageText(const QString& text) {
  if (!m_created) return;
  if (GetPaneText(MessagePane()) == text) return;
  SetPaneText(MessagePane(), text, true);
}

void CTrackwrightStatusBar::SetMessageById(unsigned id) { SetMessageText(Lng(id)); }

QString CTrackwrightStatusBar::GetMessageText() const { return GetPaneText(MessagePane()); }

void CTrackwrightStatusBar::paintEvent(QPaintEvent* event) {
  CAutoStatusBar::paintEvent(event);
  if (!m_cdLayout || m_cdStateShown < 0) return;
  // The disc state's icon at the left of its pane, the text after it.
  static const unsigned kIcons[] = {IconAudioCd, IconCdNotAudio, IconNoCd};
  const QRect pane = GetItemRect(0);
  QPainter p(this);
  const QRect box(pane.left() + 2, pane.top() + (pane.height() - kIconSize) / 2, kIconSize, kIconSize);
  // Wipes the text the base class has just drawn, so that it can be drawn again to the right of
  // the icon. The one-pixel inset spares the pane's edge.
  p.fillRect(QRect(pane.left() + 1, pane.top() + 1, pane.width() - 2, pane.height() - 2), palette().window());
  LoadAppIcon(kIcons[m_cdStateShown]).paint(&p, box);
  p.setPen(palette().windowText().color());
  p.drawText(QRect(box.right() + 3, pane.top(), pane.right() - box.right() - 4, pane.height()),
             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_cdStateText);
}

void CTrackwrightStatusBar::contextMenuEvent(QContextMenuEvent* event) {
  OdMenu menu;
  if (!menu.LoadMenu(MenuBars)) return;
  OdMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  // Brings the items up to date before the popup opens. Without a command table the menu still
  // appears, but a choice has no effect.
  if (m_commands) m_commands->UpdateMenu(popup);
  const unsigned command = popup->TrackPopupMenu(event->globalPos());
  // A zero command means nothing was chosen.
  if (command && m_commands) m_commands->Execute(command);
}
