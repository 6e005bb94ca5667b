// What every encoder page carries besides its encoder's controls: the CD drive combo and the WAV
// output format combo, with their handlers, and the common way a page's change reaches the track
// items, the status bar and the Track Information window.
#pragma once

#include <QComboBox>
#include <functional>

#include "app/tabs/TabPage.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

class QGroupBox;
class QHBoxLayout;
class CTrackItem;

class CEncoderTabPage : public CTABPage {
  Q_OBJECT
public:
  QComboBox* GetDriveCombo() const { return m_driveCombo; }
  QComboBox* GetWavCombo() const { return m_wavCombo; }

  // Selection accepted in the drive combo: that drive becomes current and the CD is read again.
  void OnCdDriveChosen();
  // Selection accepted in the WAV combo: the WAV format of the settings and of every item.
  void OnWavFormatChosen();

protected:
  // wavFormats: 4 (22050 and 44100 Hz) or 6 (also 48000 Hz).
  CEncoderTabPage(unsigned templateId, int wavFormats, IFrameServices* frame, QWidget* parent);

  // The row with the two groups, for the page's layout.
  QHBoxLayout* DriveAndWavRow() const { return m_row; }
  // Fills the drive combo and selects the WAV format: usable while no run is busy, the WAV
  // combo only when the mode writes WAV (else it shows the default format).
  void LoadDriveAndWav();
  void AddDriveToolTip() { AddToolTip(kIdcEncoderDrive, kStrTipCdDrive); }

  // After a change of the page's encoder settings: the file mask again, the items by apply,
  // the Track Information window and the status bar's totals.
  void ApplyToItems(void (*apply)(CTrackItem&));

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
