// The "Misc" settings page: window behaviour switches of section "Settings" and four conversion
// switches of theSettings. Everything changes on OK (Save), nothing on a click.
#pragma once

#include "controls/DlgSettingsPage.h"

class QCheckBox;
class QComboBox;

class CSettingsGeneralDlg : public CDlgSettingsPage {
public:
  explicit CSettingsGeneralDlg(QWidget* parent = nullptr);
  ~CSettingsGeneralDlg() override;

  void Save() override;
  void SetDefaults() override;
  // F1 on the page opens its help topic.
  bool OnCommand(unsigned id) override;

protected:
  void OnInitDialog() override;

private:
  void AddLngToolTip(QWidget* control, unsigned textId);
  // The items follow the switches: the source part's delete flag by "DAE" in the file modes,
  // the temporary WAV's by "DAETemp" in CD to MP3.
  void ApplyDeleteSource();
  void ApplyDeleteTemp();

  QCheckBox* m_tray = nullptr;
  QCheckBox* m_savePosition = nullptr;
  QCheckBox* m_toolTips = nullptr;
  QCheckBox* m_saveSettings = nullptr;
  QCheckBox* m_extractAll = nullptr;
  QCheckBox* m_deleteSource = nullptr;
  QCheckBox* m_deleteTemp = nullptr;
  QComboBox* m_existing = nullptr;
};
