// What every encoder page carries besides its encoder's controls: the CD drive combo (4003 in
// group 2197) and the WAV output format combo (2196), with their handlers, and the common way a
// page's change reaches the track items, the status bar and the Track Information window.
#pragma once

#include <QComboBox>
#include <functional>

#include "app/tabs/TabPage.h"
#include "cdrom/CdDrive.h"
#include "resources/StringIds.h"

class QGroupBox;
class QHBoxLayout;
class CTrackItem;

// The drive list's combo box for the drive object.
class CQtDriveCombo : public ICdDriveCombo {
public:
  explicit CQtDriveCombo(QComboBox* combo) : m_combo(combo) {}
  void ResetContent() override { m_combo->clear(); }
  void AddString(const std::string& text) override { m_combo->addItem(QString::fromStdString(text)); }
  void SetCurSel(int index) override { m_combo->setCurrentIndex(index); }
  int GetCurSel() const override { return m_combo->currentIndex(); }
  void EnableWindow(bool enable) override { m_combo->setEnabled(enable); }

private:
  QComboBox* m_combo;
};

class CEncoderTabPage : public CTABPage {
  Q_OBJECT
public:
  enum : unsigned { IDC_DRIVE_GROUP = 2197, IDC_DRIVE = 4003, IDC_WAV_GROUP = 2198, IDC_WAV = 2196 };

  QComboBox* GetDriveCombo() const { return m_driveCombo; }
  QComboBox* GetWavCombo() const { return m_wavCombo; }

  // Selection accepted in the drive combo: that drive becomes current and the CD is read again.
  void OnCdDriveChosen();
  // Selection accepted in the WAV combo: the WAV format of the settings and of every item.
  void OnWavFormatChosen();

protected:
  // wavFormats: 4 (22050 and 44100 Hz) or 6 (also 48000 Hz).
  CEncoderTabPage(unsigned templateId, int wavFormats, QWidget* parent);

  // The row with the two groups, for the page's layout.
  QHBoxLayout* DriveAndWavRow() const { return m_row; }
  // Fills the drive combo and selects the WAV format: usable while no run is busy, the WAV
  // combo only when the mode writes WAV (else it shows the default format).
  void LoadDriveAndWav();
  void AddDriveToolTip() { AddToolTip(IDC_DRIVE, kStrTipCdDrive); }

  // After a change of the page's encoder settings: the file mask again, the items by apply,
  // the Track Information window and the status bar's totals.
  static void ApplyToItems(void (*apply)(CTrackItem&));
  static bool IsBusy();

  bool m_loading = false;

private:
  QHBoxLayout* m_row;
  QGroupBox* m_driveGroup;
  QComboBox* m_driveCombo;
  QComboBox* m_wavCombo;
};

// Runs the handler when the user accepts a selection (mouse or keyboard), never when the page
// selects an item itself.
void ConnectAccepted(QComboBox* combo, QObject* context, std::function<void()> handler);
