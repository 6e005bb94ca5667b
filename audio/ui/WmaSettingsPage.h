// The WMA settings page (kDlgWmaSettings): what the media-format runtime offers, chosen in a cascade of
// bitrate mode, codec, bitrate or quality, channels and sample rate. Every choice goes at once
// into the codec's settings record; the host hears of it through kCmdWmaSettingsChanged. The
// choices of mode, codec and format are kept in "Format_WMA".
#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "audio/WmaCodec.h"
#include "controls/MarkerSlider.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

// The host of the page: told after each change of the chosen format (kCmdWmaSettingsChanged).
class WmaSettingsChangedHandler {
public:
  virtual ~WmaSettingsChangedHandler() = default;
  virtual void OnCodecSettingsChanged() = 0;
};

class CWmaSettingsPage : public QWidget, public CWmaSettingsPageBase, public MarkerMovedHandler {
public:
  static constexpr unsigned kTemplateId = kDlgWmaSettings;

  explicit CWmaSettingsPage(QWidget* parent = nullptr);
  // Stores "VBR", "CodecName" and "FormatID".
  ~CWmaSettingsPage() override;

  void SetCodec(CWmaCodec* codec);
  // Lists the formats and chooses the stored ones; once, after SetCodec.
  void OnInitDialog();
  void EnableControls(bool enable) override;
  void SetChangedHandler(WmaSettingsChangedHandler* handler) { m_handler = handler; }

  // The formats found, in enumeration order, and the codec names by codec index.
  const std::vector<WmaFormatRecord>& GetFormats() const { return m_formats; }
  const std::vector<CStr>& GetCodecNames() const { return m_codecNames; }
  // Whether the runtime offers any format for the bitrate mode 0-3.
  bool IsModeOffered(int mode) const;

  void OnModeChanged();
  void OnCodecChanged();
  void OnBitrateChanged();
  long OnMarkerMoved(CMarkerSliderCtrl& slider) override;
  void OnChannelsChanged();
  void OnSampleRateChanged();

  QRadioButton* GetModeRadio(int mode) const { return m_modeRadios[mode]; }
  QRadioButton* GetChannelRadio(int i) const { return m_channelRadios[i]; }
  QRadioButton* GetRateRadio(int i) const { return m_rateRadios[i]; }
  QComboBox* GetCodecCombo() const { return m_codecCombo; }
  QComboBox* GetBitrateCombo() const { return m_bitrateCombo; }
  CMarkerSliderCtrl* GetSlider() const { return m_slider; }
  QLabel* GetBitrateLabel() const { return m_bitrateLabel; }

private:
  bool Qualifies(const WmaFormatRecord& r) const;
  bool PassesValueTest(const WmaFormatRecord& r) const;
  int CheckedMode() const;
  void SelectFormat();
  void NotifyParentChanged();
  void DisableAll();

  CWmaCodec* m_codec = nullptr;
  WmaEncoderSettings* m_settings = nullptr;
  std::array<QRadioButton*, 4> m_modeRadios{};
  int m_modeInForce = 0;
  QLabel* m_codecLabel = nullptr;
  QComboBox* m_codecCombo = nullptr;
  QLabel* m_bitrateLabel = nullptr;
  QComboBox* m_bitrateCombo = nullptr;
  CMarkerSliderCtrl* m_slider = nullptr;
  QLabel* m_modeNote = nullptr;
  QGroupBox* m_channelsGroup = nullptr;
  QGroupBox* m_ratesGroup = nullptr;
  std::array<QRadioButton*, 4> m_channelRadios{};
  // Every rate of the format is offered: a music rate is never left out for lack of room.
  static constexpr int kRateRadios = 8;
  std::array<QRadioButton*, kRateRadios> m_rateRadios{};
  std::vector<WmaFormatRecord> m_formats;
  std::vector<CStr> m_codecNames;
  std::vector<uint32_t> m_values;
  std::vector<uint32_t> m_rates;
  int m_wantedFormat = -1;
  bool m_initialised = false;
  bool m_available = false;
  WmaSettingsChangedHandler* m_handler = nullptr;
};

// Installs the factory through which the application's codec creates this page.
void InstallWmaSettingsPage();
