/*
 * Forwards each operation on a drive list to the Qt combo box it was given, converting entry texts
 * from UTF-8.
 */
#include "cdrom/ui/DriveCombo.h"

#include <QComboBox>

void CQtDriveCombo::ResetContent() { m_combo->clear(); }

void CQtDriveCombo::AddString(const std::string& text) { m_combo->addItem(QString::fromStdString(text)); }

void CQtDriveCombo::SetCurSel(int index) { m_combo->setCurrentIndex(index); }

int CQtDriveCombo::GetCurSel() const { return m_combo->currentIndex(); }

void CQtDriveCombo::EnableWindow(bool enable) { m_combo->setEnabled(enable); }
