/*
 * Shows seven case modes as radio buttons and copies the checked one to the owner. The button's
 * index is the mode throughout: mode 2 uses the third text from kStrCaseAsIs, the third id from
 * kIdcCaseOptionsFirstMode and m_radios[2]. Until Create has run there are no buttons, and
 * GetCheckedMode answers -1.
 */
#include "app/templates/CaseOptionsDlg.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/templates/MaskSetup.h"
#include "core/Lng.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

CCaseOptionsDlg::CCaseOptionsDlg(QDialog* dialog) : CMaskEditorPage(dialog) {
  setObjectName(QString::number(kDlgCaseOptions));
}

void CCaseOptionsDlg::Create() {
  auto* group = new QGroupBox(QString::fromStdString(CTemplateLngString(kStrCaseOptions).GetText()), this);
  group->setObjectName(QString::number(kIdcCaseOptionsGroup));
  auto* inner = new QVBoxLayout(group);
  const int current = m_owner ? m_owner->m_caseConversion : 0;
  for (int mode = 0; mode < 7; ++mode) {
    auto* radio = new QRadioButton(
        QString::fromStdString(CTemplateLngString(kStrCaseAsIs + static_cast<unsigned>(mode)).GetText()),
        group);
    radio->setObjectName(QString::number(kIdcCaseOptionsFirstMode + static_cast<unsigned>(mode)));
    // An owner value outside 0 to 6 checks no button; unless the user picks one, ApplyState then
    // leaves that value as it is.
    radio->setChecked(mode == current);
    inner->addWidget(radio);
    m_radios[static_cast<size_t>(mode)] = radio;
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addStretch(1);
}

int CCaseOptionsDlg::GetCheckedMode() const {
  for (size_t i = 0; i < m_radios.size(); ++i)
    if (m_radios[i] && m_radios[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

void CCaseOptionsDlg::ApplyState() {
  const int mode = GetCheckedMode();
  if (m_owner && mode >= 0) m_owner->m_caseConversion = mode;
}
