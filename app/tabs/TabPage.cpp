/*
 * Runs a page's life for the tab control: InitPage prepares tooltips, help address and pane,
 * OnActivatePage reloads the settings and reapplies the tooltip choice, and resizes go through
 * OnSize, which opens or drops the pane. m_paneShown records whether the pane is wanted,
 * m_helpPane whether it exists; a page without m_helpTopic gets neither. Pages that call Body
 * share an outer layout with the pane, while the others place it at fixed coordinates.
 */
#include "app/tabs/TabPage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <algorithm>
#include <QResizeEvent>

#include "app/help/WebBrowser2.h"
#include "core/AppServices.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "core/ui/WindowHelpers.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "resources/StringTable.h"

QString LngText(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }

CTABPage::CTABPage(unsigned templateId, QWidget* parent, IFrameServices* frame)
    : QWidget(parent), m_frame(frame), m_templateId(templateId) {}

bool CTABPage::IsBusy() { return !NoRunActive(); }

CTABPage::~CTABPage() = default;

QWidget* CTABPage::Body() {
  if (!m_body) {
    m_body = new QWidget(this);
    m_outer = new QHBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(kPaneTop);
    m_outer->addWidget(m_body, 1);
  }
  return m_body;
}

int CTABPage::PaneLeft() const {
  // Controls that need 420 pixels move the edge to 420; controls that need 300 leave it at 375.
  return m_body ? std::max(kPaneLeft, m_body->minimumSizeHint().width()) : kPaneLeft;
}

void CTABPage::SetControlId(QWidget* control, unsigned id) { ::SetControlId(control, id); }

unsigned CTABPage::GetControlId(const QWidget* control) { return ::GetControlId(control); }

QWidget* CTABPage::GetDlgItem(unsigned id) const { return FindControl(this, id); }

void CTABPage::InitPage() {
  ApplyDialogThemeTexture(this);
  InitToolTips(true);
  // The address must be known before ToggleHelpPane, which navigates to it when it opens the pane.
  if (m_helpTopic) m_helpUrl = GetHelpTopicUrl(m_helpTopic);
  if (m_helpTopic && m_paneShown) CreateHelpPane();
  ToggleHelpPane();
}

void CTABPage::AddToolTip(unsigned controlId, unsigned textId) {
  QWidget* control = GetDlgItem(controlId);
  if (!control) return;
  CLngString text;
  QString tip;
  if (text.LoadToolTip(textId) && !text.IsEmpty())
    tip = QString::fromUtf8(text.GetText().c_str());
  else if (const char* builtIn = LoadResourceString(textId))
    tip = QString::fromUtf8(builtIn);
  // The entry is kept even while tooltips are off, so switching them on later needs no new lookup.
  // The QPointer turns null if the control is deleted first.
  m_tooltips.emplace_back(control, tip);
  if (m_tooltipsActive) control->setToolTip(tip);
}

void CTABPage::SetToolTipsActive(bool active) {
  m_tooltipsActive = active;
  for (auto& [control, tip] : m_tooltips)
    if (control) control->setToolTip(active ? tip : QString());
}

bool CTABPage::InitToolTips(bool activate) {
  if (!activate) {
    SetToolTipsActive(false);
    return true;
  }
  if (!m_tooltipsCreated) {
    m_tooltipsCreated = true;
    AddToolTips();
  }
  SetToolTipsActive(true);
  return false;
}

bool CTABPage::OnActivatePage() {
  if (QWidget* frame = window()) frame->update();
  LoadFromSettings();
  const bool show = Profile::GetInt("Settings", "ShowToolTips", 1) != 0;
  // With ShowToolTips at 0 before the first creation, InitToolTips(false) creates nothing, so a
  // later activation with the setting on can still run AddToolTips.
  if (m_tooltipsCreated)
    SetToolTipsActive(show);
  else
    InitToolTips(show);
  if (m_helpTopic && m_paneShown) {
    CreateHelpPane();
    if (m_helpPane && m_helpPane->GetLocationURL() != m_helpUrl.GetText())
      m_helpPane->Navigate(m_helpUrl.GetText());
  }
  return true;
}

bool CTABPage::OnDeactivatePage() {
  OnLeavePage();
  return true;
}

void CTABPage::RedrawHelpPane() {
  if (m_helpPane) m_helpPane->viewport()->repaint();
}

void CTABPage::CreateHelpPane() {
  if (!m_helpTopic || m_helpPane) return;
  m_helpPane = new CWebBrowser2(this);
  SetControlId(m_helpPane, kIdcTabHelpPane);
  if (m_outer) {
    // The stretch moves from the controls to the pane, so the controls keep their preferred width
    // and the pane takes the rest.
    m_outer->setStretch(0, 0);
    m_outer->addWidget(m_helpPane, 1);
    m_outer->setContentsMargins(0, 0, 9, 0);
  } else {
    m_helpPane->setGeometry(kPaneLeft, kPaneTop, width() - 9 - kPaneLeft, height() - 9 - kPaneTop);
  }
  m_helpPane->show();
}

void CTABPage::DestroyHelpPane() {
  delete m_helpPane;
  m_helpPane = nullptr;
  if (m_outer) {
    m_outer->setStretch(0, 1);
    m_outer->setContentsMargins(0, 0, 0, 0);
  }
}

void CTABPage::ToggleHelpPane() {
  if (!m_helpTopic) return;
  m_paneShown = !m_paneShown;
  if (!m_paneShown) {
    DestroyHelpPane();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CreateHelpPane();
  if (m_helpPane) {
    if (m_helpPane->GetLocationURL() != m_helpUrl.GetText()) m_helpPane->Navigate(m_helpUrl.GetText());
    m_helpPane->show();
  }
  QApplication::restoreOverrideCursor();
}

void CTABPage::OnSize(int cx, int cy) {
  if (!m_helpTopic) return;
  // At 484 x 118 with PaneLeft at 375, w is 484 - 384 = 100 and h is 118 - 18 = 100, just enough;
  // one pixel less in either direction removes the pane.
  const int w = cx - (PaneLeft() + 9);
  const int h = cy - 2 * kPaneTop;
  if (w >= kPaneMinimum && h >= kPaneMinimum) {
    if (!m_paneShown) ToggleHelpPane();
    if (m_helpPane && !m_outer) m_helpPane->resize(w, h);
  } else if (m_paneShown) {
    DestroyHelpPane();
    m_paneShown = false;
  }
}

void CTABPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  OnSize(event->size().width(), event->size().height());
}
