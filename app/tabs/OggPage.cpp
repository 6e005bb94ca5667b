/*
 * Edits the Ogg encoder settings without keeping a copy in the page: handlers fetch the record
 * from theSettings, change it, store it and call ApplySettings for the tracks. LoadFromSettings
 * then redraws the controls, except after marker moves and quality edits, which update just what
 * they affect. Mode() decides what the slider means: bitrate columns in the three bitrate modes,
 * five quality levels in VBR. m_loading marks fills made by the page itself, during which nothing
 * is applied to the tracks.
 */
#include "app/tabs/OggPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "controls/MenuImages.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

// The index is also the combo row and, outside VBR, the slider position. The ascending order lets
// OnMarkerMoved order two limits by position.
const int CTABOgg::kBitrates[kBitrateCount] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

namespace {
const char* const kQualityNames[5] = {"Pure", "Below Normal", "Normal", "Above Normal", "Highest     "};
const QColor kMaximumColour(204, 225, 255);
// Mode numbers are positions in m_modes: 0 is CBR, 1 is ABR, 2 is ABR with limits and 3 is VBR.
constexpr int kVbr = 3;
constexpr int kAbrWithLimits = 2;
}  // namespace

CTABOgg::CTABOgg(IFrameServices* frame, QWidget* parent) : CEncoderTabPage(kDlgOggTab, 4, frame, parent) {
  m_helpTopic = "00_tab_ogg.htm";
  auto* layout = new QVBoxLayout(Body());
  layout->addLayout(DriveAndWavRow());

  auto* group = new QGroupBox(QStringLiteral("Ogg Vorbis"), this);
  auto* grid = new QGridLayout(group);
  auto* icon = new QLabel(group);
  SetControlId(icon, kIdcOggIcon);
  icon->setPixmap(ThemeIcon("audio-x-generic").pixmap(32, 32));
  // The order of both arrays fixes the mode numbers that Mode() returns and OnBitrateMode passes
  // on, so they must change together.
  const unsigned ids[4] = {kIdcOggCbr, kIdcOggAbr, kIdcOggAbrLimits, kIdcOggVbr};
  const unsigned texts[4] = {kStrCbrBitrate, kStrAbrBitrate, kStrAbrBitrateWithLimits, kStrVbrBitrate};
  auto* modes = new QVBoxLayout;
  for (int i = 0; i < 4; ++i) {
    m_modes[i] = new QRadioButton(LngText(texts[i]), group);
    SetControlId(m_modes[i], ids[i]);
    modes->addWidget(m_modes[i]);
    connect(m_modes[i], &QRadioButton::clicked, this, [this] { OnBitrateMode(); });
  }
  m_qualityLabel = new QLabel(LngText(kStrQuality), group);
  SetControlId(m_qualityLabel, kIdcOggQualityLabel);
  m_quality = new QLineEdit(group);
  SetControlId(m_quality, kIdcOggQuality);
  // Ten digits are enough for the largest 32-bit value, 4294967295. Larger ten-digit numbers can
  // still be typed and are dropped in OnQualityEdited.
  m_quality->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), m_quality));
  m_quality->setMaximumWidth(m_quality->fontMetrics().horizontalAdvance(QStringLiteral("0000000000000")));
  m_qualityLabel->setBuddy(m_quality);
  // textEdited is not sent for setText, so showing a quality from code does not come back as an
  // edit.
  connect(m_quality, &QLineEdit::textEdited, this, [this] { OnQualityEdited(); });
  auto* quality = new QHBoxLayout;
  quality->addWidget(m_qualityLabel);
  quality->addWidget(m_quality);
  quality->addStretch(1);
  modes->addLayout(quality);
  grid->addWidget(icon, 0, 0, Qt::AlignTop);
  grid->addLayout(modes, 0, 1);

  m_slider = new CMarkerSliderCtrl(group);
  SetControlId(m_slider, kIdcOggSlider);
  m_slider->SetOwner(this);
  grid->addWidget(m_slider, 1, 0, 1, 3);
  auto* combos = new QHBoxLayout;
  m_minLabel = new QLabel(LngText(kStrMinBitrate), group);
  SetControlId(m_minLabel, kIdcOggMinLabel);
  m_min = new QComboBox(group);
  SetControlId(m_min, kIdcOggMin);
  m_maxLabel = new QLabel(LngText(kStrMaxBitrate), group);
  SetControlId(m_maxLabel, kIdcOggMaxLabel);
  m_max = new QComboBox(group);
  SetControlId(m_max, kIdcOggMax);
  m_minLabel->setBuddy(m_min);
  m_maxLabel->setBuddy(m_max);
  for (int kbps : kBitrates) {
    m_min->addItem(QStringLiteral("%1 kbps").arg(kbps));
    m_max->addItem(QStringLiteral("%1 kbps").arg(kbps));
  }
  combos->addWidget(m_minLabel);
  combos->addWidget(m_min);
  combos->addSpacing(12);
  combos->addWidget(m_maxLabel);
  combos->addWidget(m_max);
  combos->addStretch(1);
  grid->addLayout(combos, 2, 0, 1, 3);
  grid->setColumnStretch(2, 1);
  layout->addWidget(group);
  layout->addStretch(1);
  ConnectAccepted(m_min, this, [this] { OnMinimumChosen(); });
  ConnectAccepted(m_max, this, [this] { OnMaximumChosen(); });

  m_loading = true;
  GetWavCombo()->setCurrentIndex(theSettings.GetWavFormat());
  // Only the scale is set up here; markers, checked mode and enabled states come with
  // LoadFromSettings.
  SetupSlider();
  m_loading = false;
}

// A stored mode outside 0 to 3 counts as VBR, so the result can index m_modes directly.
int CTABOgg::Mode() const {
  const int mode = theSettings.GetOgg().bitrateMode;
  return mode >= 0 && mode <= kVbr ? mode : kVbr;
}

bool CTABOgg::IsAbrWithLimits() const { return Mode() == kAbrWithLimits; }

// A bitrate that is not in the table gives 0, the 32 kbps entry.
int CTABOgg::BitrateIndex(int kbps) {
  for (int i = 0; i < kBitrateCount; ++i)
    if (kBitrates[i] == kbps) return i;
  return 0;
}

// Sets the range and tick labels but no markers. Where the mode may have changed, SetMarkers has
// to follow, because position 4 is the top quality in VBR but 64 kbps otherwise.
void CTABOgg::SetupSlider() {
  m_slider->ClearTicks(false);
  m_slider->SetTicFreq(1);
  if (Mode() == kVbr) {
    m_slider->SetRange(0, 4, false);
    for (int i = 0; i < 5; ++i) m_slider->AddTick(i, kQualityNames[i]);
  } else {
    m_slider->SetRange(0, kBitrateCount - 1, false);
    for (int i = 0; i < kBitrateCount; ++i) m_slider->AddTick(i, std::to_string(kBitrates[i]).c_str());
  }
  m_slider->update();
}

void CTABOgg::SetMarkers() {
  const OggEncoderSettings ogg = theSettings.GetOgg();
  m_slider->RemoveAllMarkers();
  const QColor window = palette().color(QPalette::Base);
  if (Mode() == kVbr) {
    // Integer division rounds a typed quality down to the level below it, so the marker can stand
    // for slightly less than the edit shows. The unsigned cast keeps values above the signed range
    // from turning into negative positions.
    m_slider->AddMarker(static_cast<int>(static_cast<uint32_t>(ogg.quality) / kQualityStep), window);
  } else {
    // CBR and ABR also show their single bitrate from minBitrate; a second marker exists only for
    // ABR with limits.
    m_slider->AddMarker(BitrateIndex(ogg.minBitrate), window);
    if (IsAbrWithLimits()) m_slider->AddMarker(BitrateIndex(ogg.maxBitrate), kMaximumColour);
  }
  m_slider->update();
}

// Nothing is enabled unless Ogg is the target and no run is in progress. Beyond that, the minimum
// needs a bitrate mode, the maximum needs limits, and the quality needs VBR.
void CTABOgg::EnableControls() {
  const bool on = theSettings.IsTargetOgg() && !IsBusy();
  const int mode = Mode();
  m_slider->setEnabled(on);
  for (QRadioButton* r : m_modes) r->setEnabled(on);
  m_min->setEnabled(on && mode != kVbr);
  m_minLabel->setEnabled(on && mode != kVbr);
  m_max->setEnabled(on && mode == kAbrWithLimits);
  m_maxLabel->setEnabled(on && mode == kAbrWithLimits);
  m_quality->setEnabled(on && mode == kVbr);
  m_qualityLabel->setEnabled(on && mode == kVbr);
}

// Does not store the record, so callers must update theSettings first.
void CTABOgg::ApplySettings() {
  if (m_loading) return;
  ApplyToItems([](CTrackItem& item) { item.ApplyOggSettings(); });
}

void CTABOgg::LoadFromSettings() {
  m_loading = true;
  LoadDriveAndWav();
  const OggEncoderSettings ogg = theSettings.GetOgg();
  const int mode = Mode();
  m_min->setCurrentIndex(mode == kVbr ? 0 : BitrateIndex(ogg.minBitrate));
  if (mode == kAbrWithLimits) {
    m_max->setCurrentIndex(BitrateIndex(ogg.maxBitrate));
    m_minLabel->setText(LngText(kStrMinBitrate));
    m_maxLabel->setText(LngText(kStrMaxBitrate));
  } else {
    m_minLabel->setText(LngText(kStrBitrate));
  }
  m_modes[mode]->setChecked(true);
  // The quality is a setting of VBR only; the bitrate modes leave it unused.
  m_quality->setText(mode == kVbr ? QString::number(static_cast<uint32_t>(ogg.quality)) : QString());
  SetupSlider();
  SetMarkers();
  EnableControls();
  m_loading = false;
}

// Changes to the chosen mode's own preset, then redraws the page from it. The save comes before
// the load, while theSettings still holds the values of the mode being left.
void CTABOgg::OnBitrateMode() {
  int chosen = Mode();
  for (int i = 0; i < 4; ++i)
    if (m_modes[i]->isChecked()) chosen = i;
  theSettings.SaveOggPreset();
  theSettings.LoadOggPreset(chosen);
  ApplySettings();
  LoadFromSettings();
}

void CTABOgg::OnMinimumChosen() {
  const int v = kBitrates[std::max(0, m_min->currentIndex())];
  OggEncoderSettings ogg = theSettings.GetOgg();
  switch (Mode()) {
    case 0: ogg.SetCbr(v); break;
    case 1: ogg.SetAbr(v); break;
    case kAbrWithLimits: ogg.SetAbrRange(v, kBitrates[std::max(0, m_max->currentIndex())]); break;
    // VBR has no bitrate to set, so nothing is stored or applied.
    default: return;
  }
  theSettings.SetOgg(ogg);
  ApplySettings();
  LoadFromSettings();
}

void CTABOgg::OnMaximumChosen() {
  const int v = kBitrates[std::max(0, m_max->currentIndex())];
  OggEncoderSettings ogg = theSettings.GetOgg();
  // A maximum below the minimum swaps the roles: with 128 to 192 stored, choosing 96 gives 96 to
  // 128.
  if (v < ogg.minBitrate) {
    ogg.maxBitrate = ogg.minBitrate;
    ogg.minBitrate = v;
  } else {
    ogg.maxBitrate = v;
  }
  theSettings.SetOgg(ogg);
  ApplySettings();
  LoadFromSettings();
}

// Turns marker positions into settings. LoadFromSettings is not called, so the markers are not
// removed and rebuilt in response to their own move; just the combos or the quality text are
// updated.
long CTABOgg::OnMarkerMoved(CMarkerSliderCtrl& slider) {
  if (slider.GetMarkerCount() < 1) return 0;
  OggEncoderSettings ogg = theSettings.GetOgg();
  const int first = slider.GetMarkerPos(0);
  switch (Mode()) {
    case 0: ogg.SetCbr(kBitrates[first]); break;
    case 1: ogg.SetAbr(kBitrates[first]); break;
    case kAbrWithLimits: {
      // With a single marker, both limits take its bitrate.
      const int second = slider.GetMarkerCount() > 1 ? slider.GetMarkerPos(1) : first;
      ogg.SetAbrRange(kBitrates[std::min(first, second)], kBitrates[std::max(first, second)]);
      break;
    }
    default:
      // The reverse of the division in SetMarkers: position 3 stores exactly three times
      // kQualityStep.
      ogg.quality = static_cast<int32_t>(static_cast<uint32_t>(first) * kQualityStep);
      m_quality->setText(QString::number(static_cast<uint32_t>(ogg.quality)));
      break;
  }
  theSettings.SetOgg(ogg);
  if (Mode() != kVbr) {
    m_min->setCurrentIndex(BitrateIndex(ogg.minBitrate));
    if (IsAbrWithLimits()) m_max->setCurrentIndex(BitrateIndex(ogg.maxBitrate));
  }
  ApplySettings();
  return 0;
}

void CTABOgg::OnQualityEdited() {
  if (m_loading) return;
  bool ok = false;
  const uint32_t quality = m_quality->text().toUInt(&ok);
  // Empty text or a number above 4294967295 fails to convert, and the stored quality stays as it
  // was.
  if (!ok) return;
  OggEncoderSettings ogg = theSettings.GetOgg();
  // Keeps the 32 bits in a signed field: 3000000000 is held as -1294967296, and the unsigned casts
  // elsewhere turn it back.
  ogg.quality = static_cast<int32_t>(quality);
  theSettings.SetOgg(ogg);
  ApplySettings();
  // Only the slider is redrawn; rewriting the text here would move the cursor while the user
  // types.
  SetupSlider();
  SetMarkers();
}
