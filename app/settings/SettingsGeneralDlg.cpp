/*
 * Shows the general switches as check boxes and a combo, and writes them back on Save. The values
 * have two homes: the window switches and the encoder settings switch are read and written
 * directly in the profile, the conversion switches go through theSettings. The two delete switches
 * also reach into the track list, so that items already there follow the new choice. Clicks and
 * SetDefaults change only the controls.
 */
#include "app/settings/SettingsGeneralDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/AppSettings.h"
#include "core/ConversionSettings.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/MenuResources.h"
#include "resources/StringIds.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(CLngString(id).GetText()); }

// One on/off value of section "Settings"; the default counts when nothing is stored. SetDefaults
// repeats these defaults by hand, so a change here has to be made there too.
struct RegistrySwitch {
  const char* name;
  int defaultValue;
};
constexpr RegistrySwitch kTray{"MinimizeToSysTray", 0};
constexpr RegistrySwitch kSavePosition{"SavePosAndSize", 1};
constexpr RegistrySwitch kToolTips{"ShowToolTips", 1};
constexpr RegistrySwitch kSaveSettings{"SaveSettings", 1};

// Any number but 0 counts as on, so a stored 2 checks the box; Store writes it back as 1.
bool Stored(const RegistrySwitch& s) { return Profile::GetInt("Settings", s.name, s.defaultValue) != 0; }
void Store(const RegistrySwitch& s, const QCheckBox* box) {
  Profile::WriteInt("Settings", s.name, box->isChecked() ? 1 : 0);
}

}  // namespace

CSettingsGeneralDlg::CSettingsGeneralDlg(QWidget* parent) : CDlgSettingsPage(kDlgSettingsGeneral, kMainAcceleratorId, parent) {}

CSettingsGeneralDlg::~CSettingsGeneralDlg() = default;

void CSettingsGeneralDlg::OnInitDialog() {
  const auto box = [this](unsigned id, unsigned textId) {
    auto* check = new QCheckBox(Text(textId), this);
    check->setObjectName(QString::number(id));
    return check;
  };
  m_tray = box(kIdcGeneralTray, kStrMinimizeToTray);
  m_savePosition = box(kIdcGeneralSavePosition, kStrSaveWindowPlacement);
  m_toolTips = box(kIdcGeneralToolTips, kStrShowTooltips);
  m_extractAll = box(kIdcGeneralExtractAll, kStrExtractAllFirst);
  m_saveSettings = box(kIdcGeneralSaveSettings, kStrSaveEncoderSettings);
  m_deleteSource = box(kIdcGeneralDeleteSource, kStrDeleteSourceFiles);
  m_deleteTemp = box(kIdcGeneralDeleteTemp, kStrDeleteTemporaryWavs);
  auto* existingLabel = new QLabel(Text(kStrIfFileExists), this);
  existingLabel->setObjectName(QString::number(kIdcGeneralExistingLabel));
  m_existing = new QComboBox(this);
  m_existing->setObjectName(QString::number(kIdcGeneralExisting));
  // The combo index is the policy number itself: 0 asks, 1 overwrites, 2 skips. Changing the order
  // would change the meaning of a saved choice.
  for (unsigned id : {kStrExistingAsk, kStrExistingOverwrite, kStrExistingSkip}) m_existing->addItem(Text(id));
  existingLabel->setBuddy(m_existing);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QCheckBox* check : {m_tray, m_savePosition, m_toolTips, m_saveSettings, m_extractAll,
                           m_deleteSource, m_deleteTemp})
    layout->addWidget(check);
  auto* existing = new QHBoxLayout;
  existing->addWidget(existingLabel);
  existing->addWidget(m_existing);
  existing->addStretch();
  layout->addSpacing(6);
  layout->addLayout(existing);
  layout->addStretch();

  // Filled straight from the stored values. No signal of these controls is connected here, so
  // setting them starts nothing.
  m_existing->setCurrentIndex(theSettings.GetExistingFilePolicy());
  m_tray->setChecked(Stored(kTray));
  m_savePosition->setChecked(Stored(kSavePosition));
  m_toolTips->setChecked(Stored(kToolTips));
  m_saveSettings->setChecked(Stored(kSaveSettings));
  m_extractAll->setChecked(theSettings.GetExtractAllFirst());
  m_deleteSource->setChecked(theSettings.GetDeleteInput());
  m_deleteTemp->setChecked(theSettings.GetDeleteTempWav());

  AddLngToolTip(m_savePosition, kStrTipSaveWindowPlacement);
  AddLngToolTip(m_saveSettings, kStrTipSaveEncoderSettings);
  AddLngToolTip(m_tray, kStrTipMinimizeToTray);
  AddLngToolTip(m_toolTips, kStrTipShowTooltips);
  AddLngToolTip(m_extractAll, kStrTipExtractAllFirst);
  AddLngToolTip(m_deleteSource, kStrTipDeleteSourceFiles);
  AddLngToolTip(m_deleteTemp, kStrTipDeleteTemporaryWavs);
}

void CSettingsGeneralDlg::AddLngToolTip(QWidget* control, unsigned textId) {
  CLngString text;
  text.LoadToolTip(textId);
  AddToolTip(control, text.GetText());
}

// CSettingsDlg keeps the same topic for page 0 in its own table; both have to name the same help
// page.
bool CSettingsGeneralDlg::OnCommand(unsigned id) {
  if (id != kCmdHelp) return false;
  OpenHelpTopic("05_misc.htm");
  return true;
}

void CSettingsGeneralDlg::Save() {
  // A null m_tray means that OnInitDialog has not run. There are no controls to read then, and the
  // stored values stay as they are.
  if (m_tray == nullptr) return;
  Store(kTray, m_tray);
  Store(kSavePosition, m_savePosition);
  Store(kToolTips, m_toolTips);
  Store(kSaveSettings, m_saveSettings);
  theSettings.SetExtractAllFirst(m_extractAll->isChecked());
  // A combo without a selection gives -1, which is stored as 0, the asking policy.
  theSettings.SetExistingFilePolicy(std::max(0, m_existing->currentIndex()));
  ApplyDeleteSource();
  ApplyDeleteTemp();
}

// The setting is written in every case. The items are left alone when the list is empty or the
// source is a CD, where the input is a track and not a file to delete. Otherwise each item takes
// the new value, whatever its flag was before.
void CSettingsGeneralDlg::ApplyDeleteSource() {
  const bool on = m_deleteSource->isChecked();
  theSettings.SetDeleteInput(on);
  if (!HasTrackItems() || theSettings.IsSourceCd()) return;
  for (CTrackItem* item = theTrackList; item != nullptr; item = item->next)
    item->GetSourcePart().deleteAfter = on;
}

// Works like ApplyDeleteSource, but only CD to MP3 passes the new value on to the items' WAV
// parts; in another mode just the setting changes.
void CSettingsGeneralDlg::ApplyDeleteTemp() {
  const bool on = m_deleteTemp->isChecked();
  theSettings.SetDeleteTempWav(on);
  if (theSettings.GetMode() != ModeCdToMp3 || !HasTrackItems()) return;
  for (CTrackItem* item = theTrackList; item != nullptr; item = item->next) item->wav.deleteAfter = on;
}

// Nothing is stored here: the user still sees the values and can cancel, and Save writes them on
// OK. The first four match the defaults of the RegistrySwitch constants, and index 0 of the combo
// is the asking policy.
void CSettingsGeneralDlg::SetDefaults() {
  if (m_tray == nullptr) return;
  m_tray->setChecked(false);
  m_savePosition->setChecked(true);
  m_toolTips->setChecked(true);
  m_saveSettings->setChecked(true);
  m_extractAll->setChecked(true);
  m_deleteSource->setChecked(false);
  m_deleteTemp->setChecked(true);
  m_existing->setCurrentIndex(0);
}
