/*
 * Keeps a status bar's panes as parallel lists of ids, texts and widths, with a sizer that holds a
 * measuring record per pane. SetIndicators has to run first, since it sizes the lists and pane
 * texts are refused until then. A text change or a resize leads to RecomputeWidths, which measures
 * the fixed panes and gives the remaining room to the stretch pane. Painting measures no pane
 * again; it reads the stored widths through GetItemRect.
 */
#include "controls/AutoStatusBar.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>

#include <algorithm>

#include "controls/MenuImages.h"

// The reference points into a vector that can grow here, so a later call with a higher index may
// invalidate it.
StatusPaneInfo& CStatusPaneSizer::GetPane(int index) {
  if (index < 0) index = 0;
  while (static_cast<int>(m_panes.size()) <= index) m_panes.push_back(StatusPaneInfo{});
  return m_panes[static_cast<size_t>(index)];
}

int CStatusPaneSizer::MeasureText(const QString& text) const {
  const QFontMetrics fm = m_bar ? m_bar->fontMetrics() : QFontMetrics(QFont());
  // The advance is cut to 16 bits and read as signed: 40000 pixels would become -25536, which
  // RecomputeWidths clamps to a zero width.
  const int textWidth = static_cast<int16_t>(fm.horizontalAdvance(text) & 0xFFFF);
  return textWidth + 2 * CAutoStatusBar::kBorderH + 6;
}

// The connection asks GetStretchPane at each message, so a subclass's override counts. A cleared
// message arrives as empty text and blanks the pane.
CAutoStatusBar::CAutoStatusBar(QWidget* parent) : QStatusBar(parent), m_sizer(this) {
  setSizeGripEnabled(false);
  // Menu and tool hints go to the stretch pane.
  connect(this, &QStatusBar::messageChanged, this,
          [this](const QString& message) { SetPaneText(GetStretchPane(), message, true); });
}

void CAutoStatusBar::SetIndicators(const std::vector<unsigned>& ids) {
  m_ids = ids;
  // Texts start empty again, but the sizer's records are kept, so an extra width set earlier
  // survives.
  m_texts.assign(ids.size(), QString());
  m_widths.assign(ids.size(), 0);
  RecomputeWidths();
}

unsigned CAutoStatusBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? m_ids[static_cast<size_t>(index)] : 0;
}

int CAutoStatusBar::CommandToIndex(unsigned id) const {
  const auto it = std::find(m_ids.begin(), m_ids.end(), id);
  return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

bool CAutoStatusBar::SetPaneText(int index, const QString& text, bool recompute) {
  if (index < 0 || index >= GetCount()) return false;
  m_sizer.GetPane(index).textWidth = m_sizer.MeasureText(text);
  m_texts[static_cast<size_t>(index)] = text;
  // Without recompute the text is stored, but the pane keeps its old width until the next
  // RecomputeWidths.
  if (recompute) {
    RecomputeWidths();
    update();
  }
  return true;
}

QString CAutoStatusBar::GetPaneText(int index) const {
  return index >= 0 && index < GetCount() ? m_texts[static_cast<size_t>(index)] : QString();
}

int CAutoStatusBar::GetPaneWidth(int index) const {
  return index >= 0 && index < GetCount() ? m_widths[static_cast<size_t>(index)] : 0;
}

void CAutoStatusBar::SetWindowText(const QString& text) { SetPaneText(GetStretchPane(), text, true); }

void CAutoStatusBar::RecomputeWidths() {
  const int stretch = GetStretchPane();
  int sum = 0;
  for (int i = 0; i < GetCount(); ++i) {
    if (i == stretch) continue;
    StatusPaneInfo& pane = m_sizer.GetPane(i);
    const int measured = m_sizer.MeasureText(m_texts[static_cast<size_t>(i)]);
    pane.textWidth = measured;
    pane.width = measured;
    m_widths[static_cast<size_t>(i)] = std::max(0, measured + pane.extraWidth);
    sum += m_widths[static_cast<size_t>(i)] + 4;
  }
  // With a 400 pixel bar and fixed panes of 60 and 80, sum is 64 + 84 = 148 and the stretch pane
  // gets 400 - 148 - 45 = 207.
  if (stretch >= 0 && stretch < GetCount()) {
    // A bar narrower than its fixed panes leaves the stretch pane empty, never negative.
    const int width = std::max(0, this->width() - sum - 45);
    m_widths[static_cast<size_t>(stretch)] = width;
    m_sizer.GetPane(stretch).width = width;
  }
  update();
}

QRect CAutoStatusBar::GetItemRect(int index) const {
  if (index < 0 || index >= GetCount()) return QRect();
  int x = kBorderH;
  // The step of width + 4 must match the one summed in RecomputeWidths. Widths 207 and 60 put pane
  // 2 at 211 + 64 = 275.
  for (int i = 0; i < index; ++i) x += m_widths[static_cast<size_t>(i)] + kBorderBetween + 2;
  return QRect(x, kBorderV, m_widths[static_cast<size_t>(index)] + 2, height() - 2 * kBorderV);
}

QSize CAutoStatusBar::sizeHint() const {
  return QSize(200, fontMetrics().height() + 2 * kBorderV + 6);
}

QSize CAutoStatusBar::minimumSizeHint() const { return sizeHint(); }

void CAutoStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  if (event->size().width() > 0 && event->size().height() > 0) RecomputeWidths();
}

void CAutoStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), GetSysColour(SysColour::BtnFace));
  const QColor shadow = GetSysColour(SysColour::BtnShadow);
  const QColor light = GetSysColour(SysColour::BtnHighlight);
  p.setPen(GetSysColour(SysColour::BtnText));
  for (int i = 0; i < GetCount(); ++i) {
    const QRect r = GetItemRect(i);
    if (r.width() <= 0) continue;
    Draw3dFrame(p, r, shadow, light);  // a thin sunken pane
    p.setPen(GetSysColour(SysColour::BtnText));
    // A 50 pixel text measures 56, its rectangle is 58 wide and 52 remain here, so it fits; a
    // stretch pane that is too narrow gets an ellipsis.
    const QRect text = r.adjusted(4, 1, -2, -1);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(m_texts[static_cast<size_t>(i)], Qt::ElideRight,
                                        text.width()));
  }
}
