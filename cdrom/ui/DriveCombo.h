// The drive list of the drive object in a combo box of a window.
#pragma once

#include "cdrom/CdDrive.h"

class QComboBox;

class CQtDriveCombo : public ICdDriveCombo {
public:
  explicit CQtDriveCombo(QComboBox* combo) : m_combo(combo) {}
  void ResetContent() override;
  void AddString(const std::string& text) override;
  void SetCurSel(int index) override;
  int GetCurSel() const override;
  void EnableWindow(bool enable) override;

private:
  QComboBox* m_combo;
};
