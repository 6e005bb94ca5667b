/*
 * Narrows one list of format records step by step until a format is found for the user's choices.
 * OnInitDialog fills m_formats; from there each step writes its choice to m_settings, filters the
 * list by the choices so far, refills the controls that follow and calls the next step:
 * OnModeChanged, OnCodecChanged, OnMarkerMoved, OnChannelsChanged, OnSampleRateChanged,
 * SelectFormat. A click enters this chain at its own step. The settings record comes from the
 * codec, so SetCodec has to run first and the codec must outlive the page, whose destructor still
 * reads the record.
 */
#include "audio/ui/WmaSettingsPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "core/Lng.h"
#include "core/ui/WindowHelpers.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {

constexpr const char* kSection = "Format_WMA";
constexpr const char* kModeTexts[4] = {"CBR", "CBR 2 pass", "VBR", "VBR Bitrate Based"};
// Runs parallel to kChannelTexts and m_channelRadios: index 2 is 6 channels, shown as "5.1".
constexpr uint32_t kChannelCounts[4] = {1, 2, 6, 8};
constexpr const char* kChannelTexts[4] = {"Mono", "Stereo", "5.1", "7.1"};
constexpr const char* kInitialRates[4] = {"8000", "16000", "22050", "44100"};

// Bitrate mode 0-3 as passes and VBR flag: CBR 1/off, CBR 2 pass 2/off, VBR 1/on, VBR bitrate
// based 2/on.
int PassesOf(int mode) { return (mode & 1) + 1; }
// Gives 0 for modes 0 and 1 and 1 for modes 2 and 3. Mode 1 has 2 passes, so (1 - 2 + 1) / 2 = 0;
// mode 2 has 1 pass, so (2 - 1 + 1) / 2 = 1.
int VbrOf(int mode) { return (mode - PassesOf(mode) + 1) / 2; }

QString Text(const char* text) { return QString::fromUtf8(text); }

}  // namespace

CWmaSettingsPage::CWmaSettingsPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* modes = new QHBoxLayout;
  const unsigned modeIds[4] = {kIdcWmaSettingsCbr, kIdcWmaSettingsCbr2, kIdcWmaSettingsVbr, kIdcWmaSettingsVbr2};
  for (int i = 0; i < 4; ++i) {
    m_modeRadios[i] = new QRadioButton(Text(kModeTexts[i]), this);
    SetControlId(m_modeRadios[i], modeIds[i]);
    modes->addWidget(m_modeRadios[i]);
    // The clicked signal comes from the user and not from setChecked, so the handlers can set
    // radio buttons themselves without starting the chain again.
    connect(m_modeRadios[i], &QRadioButton::clicked, this, [this] { OnModeChanged(); });
  }
  modes->addStretch(1);
  layout->addLayout(modes);

  m_modeNote = new QLabel(this);
  SetControlId(m_modeNote, kIdcWmaSettingsModeNote);
  m_modeNote->setWordWrap(true);
  m_modeNote->hide();
  layout->addWidget(m_modeNote);

  auto* grid = new QGridLayout;
  m_codecLabel = new QLabel(Text("Codec:"), this);
  SetControlId(m_codecLabel, kIdcWmaSettingsCodecLabel);
  m_codecCombo = new QComboBox(this);
  SetControlId(m_codecCombo, kIdcWmaSettingsCodec);
  m_codecCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_bitrateLabel = new QLabel(Text("Bitrate:"), this);
  SetControlId(m_bitrateLabel, kIdcWmaSettingsBitrateLabel);
  m_bitrateCombo = new QComboBox(this);
  SetControlId(m_bitrateCombo, kIdcWmaSettingsBitrate);
  m_bitrateCombo->setMinimumContentsLength(9);
  grid->addWidget(m_codecLabel, 0, 0);
  grid->addWidget(m_codecCombo, 0, 1);
  grid->addWidget(m_bitrateLabel, 1, 0);
  grid->addWidget(m_bitrateCombo, 1, 1);
  grid->setColumnStretch(2, 1);
  layout->addLayout(grid);
  // As with clicked above, activated is sent for a user's choice only; refilling the lists or
  // calling setCurrentIndex in the handlers does not come back here.
  connect(m_codecCombo, qOverload<int>(&QComboBox::activated), this, [this] { OnCodecChanged(); });
  connect(m_bitrateCombo, qOverload<int>(&QComboBox::activated), this, [this] { OnBitrateChanged(); });

  m_slider = new CMarkerSliderCtrl(this);
  SetControlId(m_slider, kIdcWmaSettingsSlider);
  m_slider->SetOwner(this);
  layout->addWidget(m_slider);

  auto* groups = new QHBoxLayout;
  m_channelsGroup = new QGroupBox(Text("Channels"), this);
  SetControlId(m_channelsGroup, kIdcWmaSettingsChannels);
  auto* channels = new QGridLayout(m_channelsGroup);
  for (int i = 0; i < 4; ++i) {
    // The group box is the parent, which makes the channel buttons exclusive among themselves and
    // independent of the mode buttons, whose parent is the page. The ids of the four channel
    // buttons must be consecutive.
    m_channelRadios[i] = new QRadioButton(Text(kChannelTexts[i]), m_channelsGroup);
    SetControlId(m_channelRadios[i], kIdcWmaSettingsMono + i);
    channels->addWidget(m_channelRadios[i], i / 2, i % 2);
    connect(m_channelRadios[i], &QRadioButton::clicked, this, [this] { OnChannelsChanged(); });
  }
  m_ratesGroup = new QGroupBox(Text("Sample Rate"), this);
  SetControlId(m_ratesGroup, kIdcWmaSettingsRates);
  auto* rates = new QGridLayout(m_ratesGroup);
  for (int i = 0; i < kRateRadios; ++i) {
    m_rateRadios[i] = new QRadioButton(i < 4 ? Text(kInitialRates[i]) : QString(), m_ratesGroup);
    // The ids form two runs: buttons 0-3 count up from kIdcWmaSettingsRate1 and buttons 4-7 from
    // kIdcWmaSettingsRate5, so i = 6 gives kIdcWmaSettingsRate5 + 2. The second run stays hidden
    // until OnChannelsChanged has rates for it.
    SetControlId(m_rateRadios[i], i < 4 ? kIdcWmaSettingsRate1 + i : kIdcWmaSettingsRate5 + i - 4);
    m_rateRadios[i]->setVisible(i < 4);
    rates->addWidget(m_rateRadios[i], i / 2, i % 2);
    connect(m_rateRadios[i], &QRadioButton::clicked, this, [this] { OnSampleRateChanged(); });
  }
  groups->addWidget(m_channelsGroup, 1);
  groups->addWidget(m_ratesGroup, 1);
  layout->addLayout(groups);
  layout->addStretch(1);
}

// A page that never went through OnInitDialog writes nothing, so the stored choices survive it.
// "VBR" holds the flag and not the mode: either two-pass mode comes back as the one-pass mode with
// the same flag.
CWmaSettingsPage::~CWmaSettingsPage() {
  if (!m_settings || !m_initialised) return;
  Profile::WriteInt(kSection, "VBR", m_settings->vbr);
  if (m_codecCombo->currentIndex() >= 0)
    Profile::WriteString(kSection, "CodecName", m_codecCombo->currentText().toStdString());
  Profile::WriteInt(kSection, "FormatID", m_settings->formatIndex);
}

// The page only borrows both pointers. With a null codec m_settings is null too, and the handlers
// that write settings return early on that.
void CWmaSettingsPage::SetCodec(CWmaCodec* codec) {
  m_codec = codec;
  m_settings = codec ? codec->GetSettings() : nullptr;
}

// Searches m_formats, so the answer is false for each mode until OnInitDialog has listed the
// formats. Records above 16 bits per sample do not count, the same limit as in Qualifies; the two
// must agree, or a mode could be offered with an empty codec list.
bool CWmaSettingsPage::IsModeOffered(int mode) const {
  return std::any_of(m_formats.begin(), m_formats.end(), [mode](const WmaFormatRecord& r) {
    return r.passes == static_cast<uint32_t>(PassesOf(mode)) &&
           r.vbr == static_cast<uint32_t>(VbrOf(mode)) && r.bitsPerSample <= 16;
  });
}

void CWmaSettingsPage::DisableAll() {
  for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
}

void CWmaSettingsPage::OnInitDialog() {
  // The page uses this one marker, index 0, in its later SetMarkerPos and GetMarkerPos calls, so
  // it is added before anything can move it.
  m_slider->AddMarker(0, palette().color(QPalette::Base));
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  m_slider->SetLabelFont(font);
  m_modeInForce = Profile::GetInt(kSection, "VBR", 0) != 0 ? 2 : 0;
  m_modeRadios[m_modeInForce]->setChecked(true);
  m_initialised = true;
  m_available = m_codec && m_codec->IsAvailable();
  if (!m_available) {
    DisableAll();
    return;
  }
  // Read before the chain runs: OnModeChanged looks for this format once, and SelectFormat then
  // resets the member to -1.
  m_wantedFormat = Profile::GetInt(kSection, "FormatID", 26);
  // Every bitrate mode is asked for its formats; a mode the runtime has none for cannot be
  // chosen, and the page says so instead of leaving the user with an unusable codec.
  for (int mode = 0; mode < 4; ++mode) {
    std::string error;
    // All four modes share the same vectors; each record carries its own passes and VBR flag, by
    // which the later steps tell the modes apart. One failure gives up the whole page: clearing
    // m_available also keeps EnableControls from enabling it again.
    if (!m_codec->EnumerateFormats(PassesOf(mode), VbrOf(mode) != 0, m_formats, m_codecNames, error)) {
      MsgBox::Show(error, {}, MsgBox::OkOnly);
      m_formats.clear();
      m_available = false;
      DisableAll();
      return;
    }
  }
  QStringList missing;
  for (int mode = 0; mode < 4; ++mode) {
    const bool offered = IsModeOffered(mode);
    m_modeRadios[mode]->setEnabled(offered);
    m_modeRadios[mode]->setToolTip(offered ? QString()
                                           : QString::fromUtf8(CLngString(kStrNoCodecFormat).GetText().c_str()));
    if (!offered) missing << Text(kModeTexts[mode]);
  }
  if (!missing.isEmpty()) {
    CLngString note;
    note.LoadFormat(kStrNotOfferedByCodecs, missing.join(QStringLiteral(", ")).toUtf8().constData());
    m_modeNote->setText(QString::fromUtf8(note.GetText().c_str()));
    m_modeNote->show();
  }
  // A stored mode without formats gives way to the first one offered. If none is offered,
  // m_modeInForce stays as it was and the chain runs over empty lists.
  if (!IsModeOffered(m_modeInForce)) {
    for (int mode = 0; mode < 4; ++mode)
      if (IsModeOffered(mode)) {
        m_modeInForce = mode;
        break;
      }
    m_modeRadios[m_modeInForce]->setChecked(true);
  }
  OnModeChanged();
}

void CWmaSettingsPage::EnableControls(bool enable) {
  setUpdatesEnabled(false);
  // This enables every child, even choices the formats do not allow. The mode buttons are
  // therefore corrected right after, and OnModeChanged runs the chain so that OnMarkerMoved does
  // the same for the channel buttons. The chain ends in SelectFormat, so enabling the page also
  // notifies the host.
  for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(enable && m_available);
  if (enable && m_available) {
    for (int mode = 0; mode < 4; ++mode) m_modeRadios[mode]->setEnabled(IsModeOffered(mode));
    OnModeChanged();
  }
  setUpdatesEnabled(true);
  repaint();
}

int CWmaSettingsPage::CheckedMode() const {
  for (int i = 0; i < 4; ++i)
    if (m_modeRadios[i]->isChecked()) return i;
  return -1;
}

// Compares with the passes and VBR flag in m_settings, not with the radio buttons, so
// OnModeChanged has to write both before it filters.
bool CWmaSettingsPage::Qualifies(const WmaFormatRecord& r) const {
  return r.vbr == static_cast<uint32_t>(m_settings->vbr) &&
         r.passes == static_cast<uint32_t>(m_settings->passes) && r.bitsPerSample <= 16;
}

// A record's value is a quality under VBR and a bitrate otherwise, so it is compared with the
// matching setting.
bool CWmaSettingsPage::PassesValueTest(const WmaFormatRecord& r) const {
  return r.value == static_cast<uint32_t>(m_settings->vbr ? m_settings->vbrQuality : m_settings->bitrate);
}

void CWmaSettingsPage::OnModeChanged() {
  if (!m_settings || !m_available) return;
  const int checked = CheckedMode();
  // A checked mode that is not offered is ignored, and the next line moves the check back to the
  // last valid mode.
  if (checked >= 0 && IsModeOffered(checked)) m_modeInForce = checked;
  m_modeRadios[m_modeInForce]->setChecked(true);
  m_settings->passes = PassesOf(m_modeInForce);
  m_settings->vbr = VbrOf(m_modeInForce);

  // Taken before the list is cleared below, so the codec survives a change of mode if the new mode
  // has it too. The stored name serves while the list is still empty.
  const QString chosen = m_codecCombo->currentIndex() >= 0
                             ? m_codecCombo->currentText()
                             : QString::fromStdString(Profile::GetString(kSection, "CodecName", "Windows Media Audio 9"));
  std::set<uint32_t> codecs;
  for (const WmaFormatRecord& r : m_formats) {
    if (!Qualifies(r)) continue;
    codecs.insert(r.codecIndex);
    const bool chosenCodec = r.codecIndex < m_codecNames.size() &&
                             QString::fromUtf8(m_codecNames[r.codecIndex].GetText()) == chosen;
    // Restores the stored format, but only under the stored codec's name; the format index alone
    // is not taken as proof of a match. The value goes into both bitrate and vbrQuality, since
    // OnCodecChanged looks up bitrate in either mode.
    if (m_wantedFormat != -1 && r.formatIndex == static_cast<uint32_t>(m_wantedFormat) && chosenCodec) {
      m_settings->bitrate = static_cast<int32_t>(r.value);
      m_settings->vbrQuality = static_cast<int32_t>(r.value);
      m_settings->channels = static_cast<int32_t>(r.channels);
      m_settings->sampleRate = static_cast<int32_t>(r.sampleRate);
      m_settings->bitsPerSample = static_cast<int32_t>(r.bitsPerSample);
      m_settings->codecIndex = static_cast<int32_t>(r.codecIndex);
      m_settings->formatIndex = static_cast<int32_t>(r.formatIndex);
    }
  }
  if (m_settings->bitrate == 0) {
    // Nothing chosen yet and the stored format is not offered: CD quality where it exists.
    m_settings->bitrate = 128;
    m_settings->channels = 2;
    m_settings->sampleRate = 44100;
  }
  m_codecCombo->clear();
  for (uint32_t c : codecs) {
    const QString name = c < m_codecNames.size() ? QString::fromUtf8(m_codecNames[c].GetText()) : QString();
    // The codec index travels as item data because the list shows only codecs of this mode: with
    // codecs 1 and 3 listed, position 1 stands for codec 3.
    m_codecCombo->addItem(name, c);
    if (name == chosen) m_codecCombo->setCurrentIndex(m_codecCombo->count() - 1);
  }
  if (m_codecCombo->currentIndex() < 0 && m_codecCombo->count() > 0) m_codecCombo->setCurrentIndex(0);
  OnCodecChanged();
}

void CWmaSettingsPage::OnCodecChanged() {
  if (!m_settings) return;
  if (m_codecCombo->currentIndex() >= 0) m_settings->codecIndex = m_codecCombo->currentData().toInt();
  // The set drops duplicates and sorts, so positions on the slider rise with the value. Outside
  // VBR, values of 4 and below are left out.
  std::set<uint32_t> values;
  for (const WmaFormatRecord& r : m_formats)
    if (Qualifies(r) && r.codecIndex == static_cast<uint32_t>(m_settings->codecIndex) &&
        (m_settings->vbr || r.value > 4))
      values.insert(r.value);
  // The slider reports the marker's move at once: with the list still empty the bitrate stays.
  m_values.clear();
  m_slider->SetMarkerPos(0, 0);
  m_values.assign(values.begin(), values.end());
  const bool vbr = m_settings->vbr != 0;
  m_bitrateLabel->setText(vbr ? Text("Quality:") : Text("Bitrate:"));
  m_slider->SetRange(0, std::max<int>(0, static_cast<int>(m_values.size()) - 1), false);
  m_slider->ClearTicks(false);
  m_bitrateCombo->clear();
  // A single value still becomes the chosen bitrate; only the choice is hidden.
  for (size_t i = 0; i < m_values.size(); ++i) {
    const QString number = QString::number(m_values[i]);
    m_slider->AddTick(static_cast<int>(i), number.toUtf8().constData());
    m_bitrateCombo->addItem(vbr ? number : number + QStringLiteral(" kbps"), static_cast<int>(i));
    if (m_values[i] == static_cast<uint32_t>(m_settings->bitrate)) {
      m_slider->SetMarkerPos(static_cast<int>(i), 0);
      m_bitrateCombo->setCurrentIndex(static_cast<int>(i));
    }
  }
  const bool choice = m_values.size() >= 2;
  m_slider->setVisible(choice);
  m_bitrateLabel->setVisible(choice);
  m_bitrateCombo->setVisible(choice);
  m_slider->update();
  // Called directly so that the channels and rates are rebuilt even if the marker has not moved.
  OnMarkerMoved(*m_slider);
}

void CWmaSettingsPage::OnBitrateChanged() {
  if (m_bitrateCombo->currentIndex() < 0) return;
  m_slider->SetMarkerPos(m_bitrateCombo->currentData().toInt(), 0);
  OnMarkerMoved(*m_slider);
}

long CWmaSettingsPage::OnMarkerMoved(CMarkerSliderCtrl& slider) {
  if (!m_settings) return 0;
  const int i = slider.GetMarkerPos(0);
  const bool inside = i >= 0 && i < static_cast<int>(m_values.size());
  // In VBR the value is written to bitrate as well, two lines below, which is how OnCodecChanged
  // finds the position again. With no value at the marker, quality becomes 100 and bitrate stays
  // unchanged.
  if (m_settings->vbr) m_settings->vbrQuality = inside ? static_cast<int32_t>(m_values[i]) : 100;
  m_bitrateCombo->setCurrentIndex(inside ? i : -1);
  if (inside) m_settings->bitrate = static_cast<int32_t>(m_values[i]);

  std::set<uint32_t> counts;
  uint32_t last = 0;
  for (const WmaFormatRecord& r : m_formats)
    if (Qualifies(r) && r.codecIndex == static_cast<uint32_t>(m_settings->codecIndex) && PassesValueTest(r)) {
      counts.insert(r.channels);
      last = r.channels;
    }
  // Keeps the current channel count if this value allows it, else takes that of the last matching
  // record. With 6 chosen and records for 1 and then 2 channels, the result is 2. With no matching
  // record nothing gets checked.
  const uint32_t wanted = counts.count(static_cast<uint32_t>(m_settings->channels)) ? m_settings->channels : last;
  for (int k = 0; k < 4; ++k) {
    m_channelRadios[k]->setEnabled(counts.count(kChannelCounts[k]) != 0 && isEnabled());
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the state is set.
    m_channelRadios[k]->setAutoExclusive(false);
    m_channelRadios[k]->setChecked(kChannelCounts[k] == wanted && counts.count(wanted));
    m_channelRadios[k]->setAutoExclusive(true);
  }
  OnChannelsChanged();
  return 0;
}

void CWmaSettingsPage::OnChannelsChanged() {
  if (!m_settings) return;
  for (int k = 0; k < 4; ++k)
    if (m_channelRadios[k]->isChecked()) m_settings->channels = static_cast<int32_t>(kChannelCounts[k]);
  std::set<uint32_t> rates;
  for (const WmaFormatRecord& r : m_formats)
    if (Qualifies(r) && r.codecIndex == static_cast<uint32_t>(m_settings->codecIndex) && PassesValueTest(r) &&
        r.channels == static_cast<uint32_t>(m_settings->channels))
      rates.insert(r.sampleRate);
  // With no matching record, the rate buttons and m_rates stay as they were.
  if (!rates.empty()) {
    m_rates.clear();
    // The lowest rate is the fallback; the loop moves the check if the current rate is on offer.
    // For 32000, 44100 and 48000 with 44100 set, button 1 ends up checked and buttons 3 to 7 are
    // hidden.
    m_rateRadios[0]->setChecked(true);
    auto it = rates.begin();
    for (int k = 0; k < kRateRadios; ++k) {
      if (it == rates.end()) {
        m_rateRadios[k]->hide();
        continue;
      }
      m_rateRadios[k]->setText(QStringLiteral("%1 Hz").arg(*it));
      m_rateRadios[k]->show();
      m_rates.push_back(*it);
      if (*it == static_cast<uint32_t>(m_settings->sampleRate)) m_rateRadios[k]->setChecked(true);
      ++it;
    }
  }
  OnSampleRateChanged();
}

void CWmaSettingsPage::OnSampleRateChanged() {
  if (!m_settings) return;
  // m_rates[k] belongs to button k. The size test keeps a button without a listed rate from being
  // read past the end of the vector.
  for (int k = 0; k < kRateRadios; ++k)
    if (m_rateRadios[k]->isChecked() && k < static_cast<int>(m_rates.size()))
      m_settings->sampleRate = static_cast<int32_t>(m_rates[k]);
  SelectFormat();
}

void CWmaSettingsPage::SelectFormat() {
  // May come before the search because the notice is only posted: the host hears of it after
  // formatIndex has been updated.
  NotifyParentChanged();
  m_wantedFormat = -1;
  // The first record that fits all choices wins. If none does, formatIndex and bitsPerSample keep
  // their previous values.
  for (const WmaFormatRecord& r : m_formats)
    if (Qualifies(r) && r.codecIndex == static_cast<uint32_t>(m_settings->codecIndex) && PassesValueTest(r) &&
        r.channels == static_cast<uint32_t>(m_settings->channels) &&
        r.sampleRate == static_cast<uint32_t>(m_settings->sampleRate)) {
      m_settings->formatIndex = static_cast<int32_t>(r.formatIndex);
      m_settings->bitsPerSample = static_cast<int32_t>(r.bitsPerSample);
      break;
    }
}

void CWmaSettingsPage::NotifyParentChanged() {
  // Posted, so that the host acts after this page's own handler has finished.
  QTimer::singleShot(0, this, [this] {
    if (m_handler) m_handler->OnCodecSettingsChanged();
  });
}

void InstallWmaSettingsPage() {
  // The order matters: OnInitDialog lists formats through the codec that SetCodec provides. The
  // caller owns the returned page and must destroy it before the codec.
  SetWmaSettingsPageFactory([](CWmaCodec& codec) -> std::unique_ptr<CWmaSettingsPageBase> {
    auto page = std::make_unique<CWmaSettingsPage>();
    page->SetCodec(&codec);
    page->OnInitDialog();
    return page;
  });
}
