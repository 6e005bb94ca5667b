/*
 * Keeps four views of the MP3 options in step: the record m_mp3, the table indexes, the controls
 * and the slider markers. A handler reads the controls into the record, updates the indexes, and
 * ApplySettings turns those into kbps and Hz, stores the record and has the track items apply it.
 * Bitrates are held as columns of kBitrates, which are also combo rows and slider positions. Code
 * that changes the record itself must call WriteControls before SetupBitrateSlider or
 * ApplySettings(true), since both read the controls back. While m_loading is set, ApplySettings
 * stops after that read and stores nothing.
 */
#include "app/tabs/Mp3Page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/PrivateProfile.h"
#include "platform/SharedLibrary.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

// Row 0 is MPEG 1 and row 1 is MPEG 2. Both rows ascend, so comparing two columns also compares
// their bitrates, which the minimum and maximum handling relies on. The same column means
// different bitrates: column 8 is 128 kbps in row 0 and 80 kbps in row 1.
const int CTABMp3::kBitrates[2][kBitrateCount] = {
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
// The columns follow the three rate buttons, and each MPEG 2 rate is half the MPEG 1 rate above
// it, so m_rateIndex stays valid when the version changes.
const int CTABMp3::kSampleRates[2][3] = {{32000, 44100, 48000}, {16000, 22050, 24000}};

namespace {
// Must keep the row and column order of kSampleRates. The trailing space separates the number from
// the unit text added by SetRateCaptions.
const char* const kRateLabels[2][3] = {{"32 ", "44.1 ", "48 "}, {"16 ", "22.05 ", "24 "}};
const unsigned kRateUnitTexts[3] = {kStrKhzLabel1, kStrKhzLabel2, kStrKhzLabel3};
// Column used for a bitrate that is not in the table: 48 kbps for MPEG 1, 24 kbps for MPEG 2.
constexpr int kMissingBitrateIndex = 2;
const QColor kMaximumColour(204, 225, 255);

// While empty, GetPresetsFile works out the default path.
std::string g_presetsFile;

// Presets numbered 1 to this count may take their name from the language file; later ones keep the
// name in the presets file.
constexpr int kLngPresetCount = 10;

// The stored MPEG version selects a row of the tables; anything but MPEG 2 is MPEG 1.
int ValidVersion(int version) { return version == 1 ? 1 : 0; }
}  // namespace

// A path given to SetPresetsFile wins. Otherwise theProgramDir is used when it is not empty, and
// SharedLibrary::ProgramDirectory() when it is. The file name is appended directly, so the folder
// has to end with a separator.
std::string CTABMp3::GetPresetsFile() {
  if (!g_presetsFile.empty()) return g_presetsFile;
  const std::string folder = *theProgramDir ? theProgramDir : SharedLibrary::ProgramDirectory();
  return folder + "presets.ini";
}

// An empty path brings the default back. The constructor reads the preset names and OnPresetChosen
// later reads the values, so the path should be set before the page is built for the two to match.
void CTABMp3::SetPresetsFile(const std::string& path) { g_presetsFile = path; }

// Looks for an exact match, not the nearest bitrate: 100 kbps is in neither row and gives column
// 2.
int CTABMp3::BitrateIndex(int version, int kbps) {
  for (int i = 0; i < kBitrateCount; ++i)
    if (kBitrates[ValidVersion(version)][i] == kbps) return i;
  return kMissingBitrateIndex;
}

// An unknown rate gives column 0, which is 32000 Hz or 16000 Hz depending on the version.
int CTABMp3::RateIndex(int version, int hz) {
  for (int i = 0; i < 3; ++i)
    if (kSampleRates[ValidVersion(version)][i] == hz) return i;
  return 0;
}

// Builds the controls first and fills them from the settings afterwards, with m_loading set so
// that the fill is not written back to the settings or the tracks.
CTABMp3::CTABMp3(IFrameServices* frame, QWidget* parent) : CEncoderTabPage(kDlgMp3Tab, 4, frame, parent) {
  m_helpTopic = "00_tab_mp3.htm";
  auto* layout = new QVBoxLayout(Body());
  layout->addLayout(DriveAndWavRow());

  auto* top = new QHBoxLayout;
  // The version buttons and the bitrate-mode radios are two choices, though one parent's.
  auto* versions = new QButtonGroup(this);
  auto* bitrateModes = new QButtonGroup(this);
  for (int v = 0; v < 2; ++v) {
    m_mpeg[v] = new QPushButton(v == 0 ? QStringLiteral("MPEG1") : QStringLiteral("MPEG2"), this);
    SetControlId(m_mpeg[v], v == 0 ? kIdcMp3Mpeg1 : kIdcMp3Mpeg2);
    m_mpeg[v]->setCheckable(true);
    versions->addButton(m_mpeg[v]);
    top->addWidget(m_mpeg[v]);
    // clicked is sent for user clicks but not for setChecked, so WriteControls can set the buttons
    // without running the handler.
    connect(m_mpeg[v], &QPushButton::clicked, this, [this] { OnMpegVersion(); });
  }
  top->addSpacing(12);
  m_presetLabel = new QLabel(LngText(kStrPresets), this);
  SetControlId(m_presetLabel, kIdcMp3PresetLabel);
  m_preset = new QComboBox(this);
  SetControlId(m_preset, kIdcMp3Preset);
  m_preset->setMinimumContentsLength(20);
  m_presetLabel->setBuddy(m_preset);
  top->addWidget(m_presetLabel);
  top->addWidget(m_preset, 1);
  layout->addLayout(top);

  auto* middle = new QHBoxLayout;
  auto* modes = new QVBoxLayout;
  for (int i = 0; i < 2; ++i) {
    m_bitrateMode[i] = new QRadioButton(LngText(i == 0 ? kStrCbrBitrate : kStrVbrBitrate), this);
    SetControlId(m_bitrateMode[i], i == 0 ? kIdcMp3Cbr : kIdcMp3Vbr);
    bitrateModes->addButton(m_bitrateMode[i]);
    modes->addWidget(m_bitrateMode[i]);
    connect(m_bitrateMode[i], &QRadioButton::clicked, this, [this] { OnBitrateMode(); });
  }
  auto* quality = new QHBoxLayout;
  m_qualityLabel = new QLabel(LngText(kStrQuality), this);
  SetControlId(m_qualityLabel, kIdcMp3QualityLabel);
  m_quality = new QSpinBox(this);
  SetControlId(m_quality, kIdcMp3Quality);
  m_quality->setRange(0, 9);
  m_qualityLabel->setBuddy(m_quality);
  quality->addWidget(m_qualityLabel);
  quality->addWidget(m_quality);
  quality->addStretch(1);
  modes->addLayout(quality);
  modes->addStretch(1);
  middle->addLayout(modes);
  // Unlike clicked, valueChanged is also sent when code calls setValue, so this handler has to
  // test m_loading. Without the test, WriteControls would trigger a read of the controls when only
  // some of them are set.
  connect(m_quality, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
    if (!m_loading) ApplySettings(true);
  });

  auto* rateGroup = new QGroupBox(LngText(kStrSampleRate), this);
  SetControlId(rateGroup, kIdcMp3RateGroup);
  auto* rateLayout = new QVBoxLayout(rateGroup);
  for (int i = 0; i < 3; ++i) {
    // Created without text, because the caption depends on the MPEG version; SetRateCaptions fills
    // it in.
    m_rates[i] = new QRadioButton(rateGroup);
    SetControlId(m_rates[i], kIdcMp3Rate1 + i);
    rateLayout->addWidget(m_rates[i]);
    connect(m_rates[i], &QRadioButton::clicked, this, [this] {
      // Entry 0 is the blank one, meaning that no preset describes the current choices any longer.
      m_preset->setCurrentIndex(0);
      ApplySettings(true);
    });
  }
  auto* channelGroup = new QGroupBox(LngText(kStrChannelMode), this);
  SetControlId(channelGroup, kIdcMp3ChannelGroup);
  auto* channelLayout = new QVBoxLayout(channelGroup);
  for (int i = 0; i < 3; ++i) {
    m_channels[i] = new QRadioButton(LngText(kStrChannelMono + i), channelGroup);
    SetControlId(m_channels[i], kIdcMp3Mono + i);
    channelLayout->addWidget(m_channels[i]);
    connect(m_channels[i], &QRadioButton::clicked, this, [this] { ApplySettings(true); });
  }
  auto* flags = new QVBoxLayout;
  const unsigned flagIds[4] = {kIdcMp3Copyright, kIdcMp3Original, kIdcMp3Private, kIdcMp3Crc};
  const unsigned flagTexts[4] = {kStrCopyright, kStrOriginal, kStrPrivate, kStrCrc};
  for (int i = 0; i < 4; ++i) {
    m_flags[i] = new QCheckBox(LngText(flagTexts[i]), this);
    SetControlId(m_flags[i], flagIds[i]);
    flags->addWidget(m_flags[i]);
    connect(m_flags[i], &QCheckBox::clicked, this, [this] { ApplySettings(true); });
  }
  flags->addStretch(1);
  middle->addWidget(rateGroup);
  middle->addWidget(channelGroup);
  middle->addLayout(flags);
  middle->addStretch(1);
  layout->addLayout(middle);

  auto* sliderGroup = new QGroupBox(LngText(kStrBitrate).trimmed(), this);
  SetControlId(sliderGroup, kIdcMp3SliderGroup);
  auto* sliderLayout = new QGridLayout(sliderGroup);
  m_slider = new CMarkerSliderCtrl(sliderGroup);
  SetControlId(m_slider, kIdcMp3Slider);
  // Makes the page the receiver of marker moves, which arrive in OnMarkerMoved.
  m_slider->SetOwner(this);
  m_minLabel = new QLabel(LngText(kStrBitrate), sliderGroup);
  SetControlId(m_minLabel, kIdcMp3MinLabel);
  m_min = new QComboBox(sliderGroup);
  SetControlId(m_min, kIdcMp3Min);
  m_minLabel->setBuddy(m_min);
  m_maxLabel = new QLabel(LngText(kStrMaxBitrate), sliderGroup);
  SetControlId(m_maxLabel, kIdcMp3MaxLabel);
  m_max = new QComboBox(sliderGroup);
  SetControlId(m_max, kIdcMp3Max);
  m_maxLabel->setBuddy(m_max);
  sliderLayout->addWidget(m_slider, 0, 0, 1, 5);
  sliderLayout->addWidget(m_minLabel, 1, 0);
  sliderLayout->addWidget(m_min, 1, 1);
  sliderLayout->addWidget(m_maxLabel, 1, 2);
  sliderLayout->addWidget(m_max, 1, 3);
  sliderLayout->setColumnStretch(4, 1);
  layout->addWidget(sliderGroup);
  layout->addStretch(1);
  ConnectAccepted(m_min, this, [this] { OnBitrateCombo(); });
  ConnectAccepted(m_max, this, [this] { OnBitrateCombo(); });
  ConnectAccepted(m_preset, this, [this] { OnPresetChosen(); });
  // Disabling a group box also disables its children, so SetEnabled needs no list of the rate and
  // channel buttons.
  m_groups = {rateGroup, channelGroup, sliderGroup};

  // Initialisation: the record, its indexes, the combos and the presets.
  m_loading = true;
  m_mp3 = theSettings.GetMp3();
  // The version is later used directly as a table row, for instance in FillBitrateCombos, so it
  // must be 0 or 1 from here on.
  m_mp3.MPEGVersion = ValidVersion(m_mp3.MPEGVersion);
  FindIndexes();
  GetWavCombo()->setCurrentIndex(theSettings.GetWavFormat());
  m_normalFont = m_mpeg[0]->font();
  m_emphasisFont = m_normalFont;
  m_emphasisFont.setBold(true);
  FillBitrateCombos();
  const std::string file = GetPresetsFile();
  // The blank first entry stands for no preset and makes the combo index equal to the preset
  // number: entry 3 is section "Preset3".
  m_preset->addItem(QString());
  // A missing file or key gives 0, which leaves just the blank entry.
  const int count = PrivateProfile::GetInt(file, "Presets", "Count", 0);
  for (int n = 1; n <= count; ++n) {
    const std::string section = "Preset" + std::to_string(n);
    std::string name = PrivateProfile::GetString(file, section, "Name", "", 1000);
    // The names of the shipped presets in the interface language, where its file has them.
    if (n <= kLngPresetCount && !theLngFilePath.empty() &&
        !PrivateProfile::GetString(theLngFilePath, "MP3Presets", std::to_string(kStrFirstMp3Preset + n - 1), "")
             .empty())
      name = CLngString(kStrFirstMp3Preset + n - 1).GetText();
    m_preset->addItem(QString::fromStdString(name.empty() ? section : name));
  }
  // Has to come before SetupBitrateSlider, which starts by reading the controls into the record;
  // buttons not yet checked would overwrite the loaded values with 0.
  WriteControls();
  SetupBitrateSlider();
  m_loading = false;
}

// The tip of m_min depends on the mode, because that combo holds the single bitrate in CBR and the
// lower limit in VBR. OnBitrateMode changes it when the mode changes.
void CTABMp3::AddToolTips() {
  AddDriveToolTip();
  const std::pair<unsigned, unsigned> tips[] = {
      {kIdcEncoderWav, kStrTipWavFormat},  {kIdcMp3Preset, kStrTipPreset}, {kIdcMp3Min, m_mp3.VBR ? kStrTipVbrMinBitrate : kStrTipCbrBitrate}, {kIdcMp3Max, kStrTipVbrMaxBitrate},
      {kIdcMp3Slider, kStrTipBitrateSlider}, {kIdcMp3Quality, kStrTipQuality}, {kIdcMp3Mono, kStrTipMono}, {kIdcMp3Mono + 1, kStrTipJointStereo},
      {kIdcMp3Mono + 2, kStrTipStereo}, {kIdcMp3Cbr, kStrTipCbr}, {kIdcMp3Vbr, kStrTipVbr}, {kIdcMp3Mpeg1, kStrTipMpeg1}, {kIdcMp3Mpeg2, kStrTipMpeg2},
      {kIdcMp3Private, kStrTipMarkPrivate}, {kIdcMp3Crc, kStrTipCrc}, {kIdcMp3Copyright, kStrTipMarkCopyrighted}, {kIdcMp3Original, kStrTipMarkOriginal}};
  for (const auto& [control, text] : tips) AddToolTip(control, text);
}

// Derives the columns from the record's version, rate and bitrates. The constant bitrate and the
// VBR minimum have separate indexes although they share one combo, so each mode can keep its own
// value.
void CTABMp3::FindIndexes() {
  const int v = m_mp3.MPEGVersion;
  m_rateIndex = RateIndex(v, m_mp3.SampleRate);
  m_bitrateIndex = BitrateIndex(v, m_mp3.Bitrate);
  m_minIndex = BitrateIndex(v, m_mp3.VBRMinBitrate);
  m_maxIndex = BitrateIndex(v, m_mp3.VBRMaxBitrate);
}

// Refills both combos from the current version's row. Clearing them loses the selection, which is
// then restored from the indexes, so a caller that wants the user's selection must read it
// beforehand, as OnMpegVersion does.
void CTABMp3::FillBitrateCombos() {
  const int v = m_mp3.MPEGVersion;
  m_min->clear();
  m_max->clear();
  for (int i = 0; i < kBitrateCount; ++i) {
    const QString label = QStringLiteral("%1 kbps").arg(kBitrates[v][i]);
    m_min->addItem(label);
    m_max->addItem(label);
  }
  m_min->setCurrentIndex(m_mp3.VBR ? m_minIndex : m_bitrateIndex);
  m_max->setCurrentIndex(m_maxIndex);
}

void CTABMp3::SetRateCaptions() {
  const int v = m_mp3.MPEGVersion;
  for (int i = 0; i < 3; ++i)
    m_rates[i]->setText(QString::fromUtf8(kRateLabels[v][i]) + LngText(kRateUnitTexts[i]));
}

// Takes everything but the bitrates, whose indexes are maintained by the combo, marker and preset
// handlers. If no rate or channel button is checked, the earlier value stays.
void CTABMp3::ReadControls() {
  m_mp3.MPEGVersion = m_mpeg[1]->isChecked() ? 1 : 0;
  m_mp3.VBR = m_bitrateMode[1]->isChecked() ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    if (m_rates[i]->isChecked()) m_rateIndex = i;
    if (m_channels[i]->isChecked()) m_mp3.ChannelMode = i;
  }
  m_mp3.VBRQuality = m_quality->value();
  m_mp3.Copyright = m_flags[0]->isChecked();
  m_mp3.Original = m_flags[1]->isChecked();
  m_mp3.Private = m_flags[2]->isChecked();
  m_mp3.CRC = m_flags[3]->isChecked();
}

// Needs m_rateIndex to be up to date. The old m_loading value is put back at the end instead of
// false, so a call made during a longer load does not end that load early.
void CTABMp3::WriteControls() {
  const bool wasLoading = m_loading;
  m_loading = true;
  m_mpeg[ValidVersion(m_mp3.MPEGVersion)]->setChecked(true);
  m_bitrateMode[m_mp3.VBR ? 1 : 0]->setChecked(true);
  m_rates[m_rateIndex]->setChecked(true);
  // A stored channel mode outside 0 to 2 has no button, so the buttons are left as they are.
  if (m_mp3.ChannelMode >= 0 && m_mp3.ChannelMode < 3) m_channels[m_mp3.ChannelMode]->setChecked(true);
  m_quality->setValue(m_mp3.VBRQuality);
  m_flags[0]->setChecked(m_mp3.Copyright != 0);
  m_flags[1]->setChecked(m_mp3.Original != 0);
  m_flags[2]->setChecked(m_mp3.Private != 0);
  m_flags[3]->setChecked(m_mp3.CRC != 0);
  SetRateCaptions();
  m_loading = wasLoading;
}

// With exchange set, the record first takes the controls, even during loading. The indexes then
// become real values: with version 1, rate column 1 and bitrate column 8, the record gets 22050 Hz
// and 80 kbps.
void CTABMp3::ApplySettings(bool exchange) {
  if (exchange) ReadControls();
  if (m_loading) return;
  const int v = m_mp3.MPEGVersion;
  m_mp3.SampleRate = kSampleRates[v][m_rateIndex];
  m_mp3.Bitrate = kBitrates[v][m_bitrateIndex];
  m_mp3.VBRMinBitrate = kBitrates[v][m_minIndex];
  m_mp3.VBRMaxBitrate = kBitrates[v][m_maxIndex];
  // The settings are updated before the items are told, since ApplyMp3Settings is given no record
  // of its own.
  theSettings.SetMp3(m_mp3);
  ApplyToItems([](CTrackItem& item) { item.ApplyMp3Settings(); });
}

// Rebuilds the scale and markers for the current version and mode: positions 0 to 13, labelled in
// kbps. VBR gets two markers, minimum first, and CBR gets one; OnBitrateMode and OnMarkerMoved
// check that count.
void CTABMp3::SetupBitrateSlider() {
  ApplySettings(true);
  m_slider->SetRange(0, kBitrateCount - 1, false);
  m_slider->SetTicFreq(1);
  m_slider->ClearTicks(false);
  m_slider->RemoveAllMarkers();
  const QColor window = palette().color(QPalette::Base);
  if (m_mp3.VBR) {
    m_slider->AddMarker(m_minIndex, window);
    m_slider->AddMarker(m_maxIndex, kMaximumColour);
  } else {
    m_slider->AddMarker(m_bitrateIndex, window);
  }
  for (int i = 0; i < kBitrateCount; ++i)
    m_slider->AddTick(i, std::to_string(kBitrates[m_mp3.MPEGVersion][i]).c_str());
  m_slider->update();
}

// Keeps the combo positions, not the bitrates: column 8 changes from 128 kbps to 80 kbps when MPEG
// 2 is chosen.
void CTABMp3::OnMpegVersion() {
  m_preset->setCurrentIndex(0);
  ApplySettings(true);
  SetRateCaptions();
  // Read before FillBitrateCombos clears the combos. A combo without a selection returns -1, which
  // is raised to 0 so that it can index the table.
  const int first = std::max(0, m_min->currentIndex());
  const int second = std::max(0, m_max->currentIndex());
  (m_mp3.VBR ? m_minIndex : m_bitrateIndex) = first;
  m_maxIndex = second;
  FillBitrateCombos();
  SetupBitrateSlider();
  ApplySettings(true);
  m_mpeg[0]->setFont(m_mp3.MPEGVersion == 0 ? m_emphasisFont : m_normalFont);
  m_mpeg[1]->setFont(m_mp3.MPEGVersion == 1 ? m_emphasisFont : m_normalFont);
}

// The quality and maximum controls need both conditions. The minimum combo depends on mp3Controls
// alone, because it is also the bitrate choice in CBR.
void CTABMp3::SetEnabled(bool mp3Controls, bool vbr) {
  for (QWidget* w : m_groups) w->setEnabled(mp3Controls);
  for (QWidget* w : std::initializer_list<QWidget*>{m_preset, m_presetLabel, m_min, m_minLabel, m_slider,
                                                    m_mpeg[0], m_mpeg[1], m_bitrateMode[0], m_bitrateMode[1]})
    w->setEnabled(mp3Controls);
  for (QCheckBox* c : m_flags) c->setEnabled(mp3Controls);
  for (QWidget* w : std::initializer_list<QWidget*>{m_quality, m_qualityLabel, m_maxLabel, m_max})
    w->setEnabled(mp3Controls && vbr);
}

void CTABMp3::OnBitrateMode() {
  ApplySettings(true);
  const bool vbr = m_mp3.VBR != 0;
  // The first version button carries the state last set by SetEnabled, so switching to VBR does
  // not enable controls on a disabled page.
  const bool enabled = m_mpeg[0]->isEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{m_quality, m_qualityLabel, m_maxLabel, m_max})
    w->setEnabled(enabled && vbr);
  // Must be read before the preset combo is reset to the blank entry further down.
  const bool preset = m_preset->currentIndex() > 0;
  if (vbr) {
    m_minLabel->setText(LngText(kStrMinBitrate));
    m_maxLabel->setText(LngText(kStrMaxBitrate));
    // The slider still has the markers from before this call. After a change from CBR there is
    // just one, so the test fails and the stored VBR indexes are kept.
    if (preset && m_slider->GetMarkerCount() >= 2) {
      const int a = m_slider->GetMarkerPos(0), b = m_slider->GetMarkerPos(1);
      m_minIndex = std::min(a, b);
      m_maxIndex = std::max(a, b);
    }
    m_min->setCurrentIndex(m_minIndex);
    m_max->setCurrentIndex(m_maxIndex);
  } else {
    m_minLabel->setText(LngText(kStrBitrate));
    if (preset && m_slider->GetMarkerCount() >= 1) m_bitrateIndex = m_slider->GetMarkerPos(0);
    m_min->setCurrentIndex(m_bitrateIndex);
  }
  CLngString tip;
  tip.LoadToolTip(vbr ? kStrTipVbrMinBitrate : kStrTipCbrBitrate);
  m_min->setToolTip(ToolTipsActive() ? QString::fromUtf8(tip.GetText().c_str()) : QString());
  m_preset->setCurrentIndex(0);
  SetupBitrateSlider();
  ApplySettings(true);
}

// In VBR, limits chosen the wrong way round are exchanged: minimum 192 and maximum 128 (columns 10
// and 8) become 128 and 192, in the combos too. In CBR the maximum combo is not read.
void CTABMp3::OnBitrateCombo() {
  m_preset->setCurrentIndex(0);
  if (m_mp3.VBR) {
    m_minIndex = std::max(0, m_min->currentIndex());
    m_maxIndex = std::max(0, m_max->currentIndex());
    if (m_minIndex > m_maxIndex) {
      std::swap(m_minIndex, m_maxIndex);
      m_min->setCurrentIndex(m_minIndex);
      m_max->setCurrentIndex(m_maxIndex);
    }
  } else {
    m_bitrateIndex = std::max(0, m_min->currentIndex());
  }
  SetupBitrateSlider();
  ApplySettings(true);
}

// Markers may cross, so the lower position is taken as the minimum whichever marker it belongs to.
// The slider is not rebuilt here; its markers stay where the move left them.
long CTABMp3::OnMarkerMoved(CMarkerSliderCtrl& slider) {
  ReadControls();
  if (m_mp3.VBR && slider.GetMarkerCount() >= 2) {
    const int a = slider.GetMarkerPos(0), b = slider.GetMarkerPos(1);
    m_minIndex = std::min(a, b);
    m_maxIndex = std::max(a, b);
    m_min->setCurrentIndex(m_minIndex);
    m_max->setCurrentIndex(m_maxIndex);
  } else if (slider.GetMarkerCount() >= 1) {
    m_bitrateIndex = slider.GetMarkerPos(0);
    m_min->setCurrentIndex(m_bitrateIndex);
  }
  WriteControls();
  ApplySettings(true);
  return 0;
}

void CTABMp3::OnPresetChosen() {
  const int n = m_preset->currentIndex() - 1;
  // The blank entry gives -1 and leaves the settings alone.
  if (n < 0) return;
  const std::string file = GetPresetsFile();
  const std::string section = "Preset" + std::to_string(n + 1);
  m_mp3.MPEGVersion = ValidVersion(PrivateProfile::GetInt(file, section, "MPEG", 0));
  m_mp3.ChannelMode = PrivateProfile::GetInt(file, section, "Channels", 2);
  if (m_mp3.ChannelMode < 0 || m_mp3.ChannelMode > 2) m_mp3.ChannelMode = 2;
  m_mp3.VBR = PrivateProfile::GetInt(file, section, "IsVBR", 0) != 0;
  m_mp3.VBRQuality = PrivateProfile::GetInt(file, section, "VBRQuality", 4);
  if (m_mp3.VBRQuality < 0 || m_mp3.VBRQuality > 9) m_mp3.VBRQuality = 4;
  // Bitrate1 serves as the constant bitrate or the VBR minimum, depending on the preset's mode.
  m_mp3.Bitrate = m_mp3.VBRMinBitrate = PrivateProfile::GetInt(file, section, "Bitrate1", 128);
  m_mp3.VBRMaxBitrate = PrivateProfile::GetInt(file, section, "Bitrate2", 192);
  const int rate = PrivateProfile::GetInt(file, section, "SampleRate", 44100);
  // Only the column is kept, and the row comes from the MPEG key: 44100 with MPEG 2 gives column 1
  // and is stored as 22050 Hz. A rate not listed here falls to column 2.
  m_rateIndex = (rate == 32000 || rate == 16000) ? 0 : (rate == 44100 || rate == 22050) ? 1 : 2;
  m_bitrateIndex = BitrateIndex(m_mp3.MPEGVersion, m_mp3.Bitrate);
  m_minIndex = BitrateIndex(m_mp3.MPEGVersion, m_mp3.VBRMinBitrate);
  m_maxIndex = BitrateIndex(m_mp3.MPEGVersion, m_mp3.VBRMaxBitrate);
  WriteControls();
  FillBitrateCombos();
  SetupBitrateSlider();
  m_preset->setCurrentIndex(n + 1);
  OnBitrateMode();
  // OnBitrateMode has just reset the combo to the blank entry, so the chosen preset is selected
  // again.
  m_preset->setCurrentIndex(n + 1);
  SetRateCaptions();
  m_mpeg[0]->setFont(m_mp3.MPEGVersion == 0 ? m_emphasisFont : m_normalFont);
  m_mpeg[1]->setFont(m_mp3.MPEGVersion == 1 ? m_emphasisFont : m_normalFont);
  for (CTrackItem* item = theTrackList; item; item = item->next) item->ApplyMp3Settings();
}

// Runs the mode and version handlers as if the user had clicked, to update labels, tips and fonts,
// while m_loading keeps them from storing anything. WriteControls must come first because those
// handlers read the controls back.
void CTABMp3::LoadFromSettings() {
  m_loading = true;
  LoadDriveAndWav();
  m_mp3 = theSettings.GetMp3();
  m_mp3.MPEGVersion = ValidVersion(m_mp3.MPEGVersion);
  FindIndexes();
  FillBitrateCombos();
  WriteControls();
  OnBitrateMode();
  OnMpegVersion();
  SetupBitrateSlider();
  // Unlike the stored program, a run in progress also disables the encoder's choices.
  SetEnabled(theSettings.IsTargetMp3() && !IsBusy(), m_mp3.VBR != 0);
  m_loading = false;
}
