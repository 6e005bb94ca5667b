// The "CD-ROM Drive" settings page: the reading settings that the CD drive object keeps per
// drive, and the choice of the CD access back end ("CDDrvInterface"). Values reach the drive
// object and the setting on OK (Save) only; choosing another drive in the combo only chooses
// whose settings are edited.
#pragma once

#include <map>

#include "controls/DlgSettingsPage.h"

class IApplicationControl;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

class CSettingsCDRomDlg : public CDlgSettingsPage {
public:
  // The reading settings of one drive.
  struct DriveValues {
    int speed = 0;
    int readSectors = 0;
    int retries = 0;
    int overlap = 0;
    int compare = 0;
    bool swap = false;
    bool jitter = false;
    int readMethod = 0;
    bool operator==(const DriveValues&) const = default;
  };

  CSettingsCDRomDlg(IApplicationControl& app, QWidget* parent);
  ~CSettingsCDRomDlg() override;

  void Save() override;
  bool OnCommand(unsigned id) override;

  // The name of a read method (0-7); empty for any other number.
  static const char* GetReadMethodName(int method);
  // Whether the page may change anything now: no run, and the mode reads a CD.
  bool IsEditable() const;

protected:
  void OnInitDialog() override;

private:
  DriveValues ReadDrive();
  void PushToDrive(const DriveValues& values, const DriveValues& loaded);
  void ShowValues(const DriveValues& values);
  DriveValues ReadControls() const;
  void OnDriveChanged(int index);
  void UpdateEnabling();
  void AddLngToolTip(QWidget* control, unsigned textId);

  IApplicationControl& m_app;
  int m_initialDrive = 0;
  int m_shownDrive = 0;
  bool m_useWinAspi = false;
  // Per drive index: the values as the drive object held them, and as edited.
  std::map<int, DriveValues> m_loaded;
  std::map<int, DriveValues> m_edited;

  QComboBox* m_drive = nullptr;
  QComboBox* m_readMethod = nullptr;
  QSpinBox* m_speed = nullptr;
  QSpinBox* m_readSectors = nullptr;
  QSpinBox* m_retries = nullptr;
  QSpinBox* m_overlap = nullptr;
  QSpinBox* m_compare = nullptr;
  QCheckBox* m_swap = nullptr;
  QCheckBox* m_jitter = nullptr;
  QCheckBox* m_winAspi = nullptr;
  std::vector<QWidget*> m_editable;
  std::vector<QWidget*> m_jitterControls;
};
