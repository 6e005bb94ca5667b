// The MP3 encoder page (kDlgMp3Tab), tab 3 in CD to WAV, CD to MP3, WAV to MP3 and MP3 to WAV: MPEG
// version, constant or variable bitrate (a slider with markers and two combos), sample rate,
// channel mode, the header flags, and named presets from "presets.ini" next to the program.
// Every change goes at once into the settings and every track item.
#pragma once

#include <QFont>
#include <array>
#include <string>

#include "app/tabs/EncoderTabPage.h"
#include "controls/MarkerSlider.h"
#include "core/AppSettings.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CTABMp3 : public CEncoderTabPage, public MarkerMovedHandler {
  Q_OBJECT
public:
  static constexpr int kBitrateCount = 14;
  static const int kBitrates[2][kBitrateCount];
  static const int kSampleRates[2][3];

  explicit CTABMp3(IFrameServices* frame = nullptr, QWidget* parent = nullptr);
  void LoadFromSettings() override;

  void ApplySettings(bool exchange);
  void SetupBitrateSlider();
  void OnMpegVersion();
  void OnBitrateMode();
  void OnBitrateCombo();
  long OnMarkerMoved(CMarkerSliderCtrl& slider) override;
  void OnPresetChosen();

  // "presets.ini" next to the program; tests name another file.
  static std::string GetPresetsFile();
  static void SetPresetsFile(const std::string& path);

  CMarkerSliderCtrl* GetSlider() const { return m_slider; }

protected:
  void AddToolTips() override;

private:
  static int BitrateIndex(int version, int kbps);
  static int RateIndex(int version, int hz);
  // The page's controls into the record (the framework's exchange from the controls) and back.
  void ReadControls();
  void WriteControls();
  void FillBitrateCombos();
  void SetRateCaptions();
  void SetEnabled(bool mp3Controls, bool vbr);
  void FindIndexes();

  Mp3EncoderSettings m_mp3;
  int m_rateIndex = 0;
  int m_bitrateIndex = 0;
  int m_minIndex = 0;
  int m_maxIndex = 0;
  QFont m_normalFont;
  QFont m_emphasisFont;
  std::array<QPushButton*, 2> m_mpeg{};
  QComboBox* m_preset;
  QLabel* m_presetLabel;
  std::array<QRadioButton*, 2> m_bitrateMode{};
  std::array<QRadioButton*, 3> m_rates{};
  std::array<QRadioButton*, 3> m_channels{};
  QSpinBox* m_quality;
  QLabel* m_qualityLabel;
  CMarkerSliderCtrl* m_slider;
  QComboBox* m_min;
  QLabel* m_minLabel;
  QComboBox* m_max;
  QLabel* m_maxLabel;
  std::array<QCheckBox*, 4> m_flags{};  // Copyright, Original, Private, CRC
  std::vector<QWidget*> m_groups;
};
