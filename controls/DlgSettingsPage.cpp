/*
 * Builds a settings page once, sets its tooltips and routes its keys. A key press is looked up in
 * the accelerator table first, so the table can claim Enter or Escape before they go to the parent
 * as commands. What neither step takes goes on to QWidget.
 */
#include "controls/DlgSettingsPage.h"

#include <QKeyEvent>

#include "platform/Profile.h"

CDlgSettingsPage::CDlgSettingsPage(unsigned templateId, unsigned acceleratorTableId,
                                   QWidget* parent)
    : QWidget(parent),
      m_templateId(templateId),
      m_accelerators(LoadAcceleratorTable(acceleratorTableId)) {}

CDlgSettingsPage::~CDlgSettingsPage() = default;

bool CDlgSettingsPage::CreatePage(QWidget* parent) {
  if (parent != nullptr && parent != parentWidget()) setParent(parent);
  if (!m_created) {
    // Set before OnInitDialog, so that a CreatePage call from inside it cannot build the page
    // twice.
    m_created = true;
    OnInitDialog();
  }
  return true;
}

void CDlgSettingsPage::AddToolTip(QWidget* control, const std::string& text) {
  if (control == nullptr) return;
  const bool show = Profile::GetInt("Settings", "ShowToolTips", 1) != 0;
  control->setToolTip(show ? QString::fromStdString(text) : QString());
}

void CDlgSettingsPage::keyPressEvent(QKeyEvent* event) {
  const QKeySequence pressed(event->keyCombination());
  for (const auto& [keys, command] : m_accelerators) {
    if (keys == pressed) {
      OnCommand(command);
      event->accept();
      return;
    }
  }
  // The keypad's Enter carries KeypadModifier, which must not make it count as a modified key.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                event->key() == Qt::Key_Escape)) {
    const unsigned id = event->key() == Qt::Key_Escape ? IDCANCEL : IDOK;
    if (parentWidget() != nullptr) SendCommand(parentWidget(), id);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}
