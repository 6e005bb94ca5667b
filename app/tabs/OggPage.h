// The Ogg Vorbis encoder page (kDlgOggTab), tab 3 in WAV to OGG, OGG to WAV and CD to OGG: four
// bitrate modes (CBR, ABR, ABR with limits, VBR by quality), each with its own stored record, and
// a slider with markers for the bitrates or the quality.
#pragma once

#include <array>

#include "app/tabs/EncoderTabPage.h"
#include "controls/MarkerSlider.h"

class QLabel;
class QLineEdit;
class QRadioButton;

class CTABOgg : public CEncoderTabPage, public MarkerMovedHandler {
  Q_OBJECT
public:
  static constexpr int kBitrateCount = 14;
  static const int kBitrates[kBitrateCount];
  static constexpr uint32_t kQualityStep = 1073741823u;

  explicit CTABOgg(IFrameServices* frame = nullptr, QWidget* parent = nullptr);
  void LoadFromSettings() override;

  bool IsAbrWithLimits() const;
  static int BitrateIndex(int kbps);
  void SetupSlider();
  void SetMarkers();
  void EnableControls();
  void ApplySettings();
  void OnBitrateMode();
  void OnMinimumChosen();
  void OnMaximumChosen();
  long OnMarkerMoved(CMarkerSliderCtrl& slider) override;
  void OnQualityEdited();

  CMarkerSliderCtrl* GetSlider() const { return m_slider; }

protected:
  void AddToolTips() override { AddDriveToolTip(); }

private:
  int Mode() const;

  std::array<QRadioButton*, 4> m_modes{};
  QLineEdit* m_quality;
  QLabel* m_qualityLabel;
  CMarkerSliderCtrl* m_slider;
  QComboBox* m_min;
  QLabel* m_minLabel;
  QComboBox* m_max;
  QLabel* m_maxLabel;
};
