// The case option page of the mask editor: which letter case the names built from the owner's
// mask get.
#pragma once

#include <array>

#include "app/templates/MaskEditorPage.h"

class QRadioButton;

class CCaseOptionsDlg : public CMaskEditorPage {
  Q_OBJECT
public:
  explicit CCaseOptionsDlg(QDialog* dialog);
  void Create() override;
  bool CanClose() override { return true; }
  // The owner's case conversion becomes the checked mode.
  void ApplyState() override;
  // The mode of the first checked button, -1 when none.
  int GetCheckedMode() const;
  QRadioButton* GetRadio(int mode) const { return m_radios.at(static_cast<size_t>(mode)); }

private:
  std::array<QRadioButton*, 7> m_radios{};
};
