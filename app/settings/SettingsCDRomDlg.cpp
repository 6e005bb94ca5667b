/*
 * Builds the page that edits the reading settings of the CD drives, one drive at a time.
 * OnInitDialog creates the controls and fills them from the current drive; choosing another drive
 * puts the controls' values aside in m_edited, selects that drive in the shared CD drive object
 * and shows its values. m_loaded keeps what the drive object held, so that Save can go through
 * m_edited and hand over only what differs. Looking at a drive really selects it, so Save and the
 * destructor lead back to the drive that was current at the start, as long as no run is on.
 */
#include "app/settings/SettingsCDRomDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/FrameServices.h"
#include "cdrom/CdDrive.h"
#include "cdrom/ui/DriveCombo.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/MenuResources.h"
#include "resources/StringIds.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(CLngString(id).GetText()); }

// The position in this table is the read method number. The combo is filled from the strings that
// start at kStrFirstReadMethod and its index is stored as the method, so both lists must keep the
// same order and length.
constexpr const char* kReadMethods[] = {"Autodetect",     "ATAPI (1)",       "ATAPI (2)",
                                        "SCSI - Generic, read 10", "SCSI - Plextor",
                                        "SCSI - NEC",     "SCSI - NEC (2)",  "SCSI - Generic (2)"};

// Shows the wait cursor for as long as the object lives. The destructor takes it back on every way
// out of the scope, so the calls on Qt's stack of override cursors stay paired.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The controls are made in OnInitDialog, not here. Until that has run the control pointers are
// null, which Save and the destructor test through m_drive.
CSettingsCDRomDlg::CSettingsCDRomDlg(IApplicationControl& app, QWidget* parent)
    : CDlgSettingsPage(kDlgSettingsCdRom, kMainAcceleratorId, parent), m_app(app) {}

// A null m_drive means that OnInitDialog never ran. m_initialDrive is then still 0, and without
// the test a page that was never opened would switch the program to drive 0.
CSettingsCDRomDlg::~CSettingsCDRomDlg() {
  // Looking at another drive's settings must not leave it the current drive.
  if (m_drive != nullptr && GetCdDrive()->m_currentDrive != m_initialDrive && !m_app.IsBusy())
    GetCdDrive()->SelectDrive(m_initialDrive);
}

const char* CSettingsCDRomDlg::GetReadMethodName(int method) {
  return method >= 0 && method < static_cast<int>(std::size(kReadMethods)) ? kReadMethods[method] : "";
}

bool CSettingsCDRomDlg::IsEditable() const { return !m_app.IsBusy() && theSettings.IsSourceCd(); }

void CSettingsCDRomDlg::OnInitDialog() {
  m_initialDrive = m_shownDrive = GetCdDrive()->m_currentDrive;
  // The setting is the reverse of the check box: 0 means checked. With nothing stored the default
  // 1 leaves the box clear. Save writes it back with the same reversal.
  m_useWinAspi = Profile::GetInt("Settings", "CDDrvInterface", 1) == 0;

  auto* driveLabel = new QLabel(QString::fromUtf8(CLngString(kStrCdRom).GetText().c_str()), this);
  driveLabel->setObjectName(QString::number(kIdcCdRomDriveLabel));
  QFont bold = driveLabel->font();
  bold.setBold(true);
  driveLabel->setFont(bold);
  m_drive = new QComboBox(this);
  m_drive->setObjectName(QString::number(kIdcCdRomDrive));
  driveLabel->setBuddy(m_drive);

  // Labels and spins carry their control id in decimal as the object name, which is how a control
  // can be found by its id.
  const auto label = [this](unsigned id, unsigned textId, QWidget* buddy) {
    auto* l = new QLabel(Text(textId), this);
    l->setObjectName(QString::number(id));
    l->setBuddy(buddy);
    return l;
  };
  const auto spin = [this](unsigned id, int low, int high) {
    auto* s = new QSpinBox(this);
    s->setObjectName(QString::number(id));
    s->setRange(low, high);
    s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return s;
  };
  m_readMethod = new QComboBox(this);
  m_readMethod->setObjectName(QString::number(kIdcCdRomReadMethod));
  // The names in the interface language; the system report keeps the English ones.
  for (unsigned i = 0; i < std::size(kReadMethods); ++i) m_readMethod->addItem(Text(kStrFirstReadMethod + i));
  // The range 1 to 1 only holds the place. ReadDrive sets the real upper limit from the drive, so
  // it has to run before a speed is shown.
  m_speed = spin(kIdcCdRomSpeed, 1, 1);
  m_readSectors = spin(kIdcCdRomReadSectors, 1, 29);
  m_retries = spin(kIdcCdRomRetries, 0, 10);
  m_overlap = spin(kIdcCdRomOverlap, 0, 29);
  m_compare = spin(kIdcCdRomCompare, 0, 10);
  m_swap = new QCheckBox(Text(kStrSwapChannels), this);
  m_swap->setObjectName(QString::number(kIdcCdRomSwap));
  m_jitter = new QCheckBox(Text(kStrEnableJitterCorrection), this);
  m_jitter->setObjectName(QString::number(kIdcCdRomJitter));
  m_winAspi = new QCheckBox(Text(kStrUseWinAspi), this);
  m_winAspi->setObjectName(QString::number(kIdcCdRomWinAspi));
  QLabel* methodLabel = label(kIdcCdRomReadMethodLabel, kStrReadMethod, m_readMethod);
  QLabel* speedLabel = label(kIdcCdRomSpeedLabel, kStrCdSpeed, m_speed);
  QLabel* sectorsLabel = label(kIdcCdRomReadSectorsLabel, kStrReadSectors, m_readSectors);
  QLabel* retriesLabel = label(kIdcCdRomRetriesLabel, kStrNumberOfRetries, m_retries);
  QLabel* overlapLabel = label(kIdcCdRomOverlapLabel, kStrReadOverlap, m_overlap);
  QLabel* compareLabel = label(kIdcCdRomCompareLabel, kStrSectorsComparison, m_compare);

  auto* grid = new QGridLayout;
  grid->addWidget(driveLabel, 0, 0);
  grid->addWidget(m_drive, 0, 1, 1, 3);
  grid->addWidget(methodLabel, 1, 0);
  grid->addWidget(m_readMethod, 1, 1, 1, 3);
  grid->addWidget(speedLabel, 2, 0);
  grid->addWidget(m_speed, 2, 1);
  grid->addWidget(sectorsLabel, 3, 0);
  grid->addWidget(m_readSectors, 3, 1);
  grid->addWidget(retriesLabel, 4, 0);
  grid->addWidget(m_retries, 4, 1);
  grid->addWidget(m_swap, 5, 0, 1, 4);
  grid->addWidget(m_jitter, 6, 0, 1, 4);
  auto* jitterGrid = new QGridLayout;
  jitterGrid->setContentsMargins(24, 0, 0, 0);
  jitterGrid->addWidget(overlapLabel, 0, 0);
  jitterGrid->addWidget(m_overlap, 0, 1);
  jitterGrid->addWidget(compareLabel, 1, 0);
  jitterGrid->addWidget(m_compare, 1, 1);
  jitterGrid->setColumnStretch(2, 1);
  grid->addLayout(jitterGrid, 7, 0, 1, 4);
  grid->setColumnStretch(3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(grid);
  layout->addSpacing(8);
  layout->addWidget(m_winAspi);
  layout->addStretch();

  m_editable = {driveLabel,   m_drive,       methodLabel, m_readMethod, speedLabel, m_speed,
                sectorsLabel, m_readSectors, retriesLabel, m_retries,   m_swap,     m_jitter};
  // These four depend on the jitter box as well as on IsEditable, so they stay out of m_editable
  // and UpdateEnabling treats them apart.
  m_jitterControls = {overlapLabel, m_overlap, compareLabel, m_compare};

  // ReadDrive needs m_speed to exist and must come before ShowValues; otherwise the 1 to 1 range
  // would cut any speed down to 1.
  const DriveValues values = ReadDrive();
  m_loaded[m_shownDrive] = values;
  ShowValues(values);
  m_winAspi->setChecked(m_useWinAspi);
  CQtDriveCombo combo(m_drive);
  GetCdDrive()->FillDriveCombo(combo);
  UpdateEnabling();

  AddLngToolTip(m_readSectors, kStrTipReadSectors);
  AddLngToolTip(m_overlap, kStrTipReadOverlap);
  AddLngToolTip(m_swap, kStrTipSwapChannels);
  AddLngToolTip(m_jitter, kStrTipJitterCorrection);
  AddLngToolTip(m_retries, kStrTipNumberOfRetries);
  AddLngToolTip(m_compare, kStrTipSectorsComparison);
  AddLngToolTip(m_speed, kStrTipCdSpeed);
  AddLngToolTip(m_readMethod, kStrTipReadMethod);
  AddLngToolTip(m_winAspi, kStrTipUseWinAspi);

  // Connected after the controls are filled, so the first setChecked does not come through here;
  // the direct call of UpdateEnabling above covers the opening state. Later the signal also fires
  // when ShowValues changes the box for another drive.
  connect(m_jitter, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  connect(m_drive, &QComboBox::activated, this, [this](int index) { OnDriveChanged(index); });
}

void CSettingsCDRomDlg::AddLngToolTip(QWidget* control, unsigned textId) {
  CLngString text;
  text.LoadToolTip(textId);
  AddToolTip(control, text.GetText());
}

bool CSettingsCDRomDlg::OnCommand(unsigned id) {
  if (id != kCmdHelp) return false;
  OpenHelpTopic("05_cd-rom_drive.htm");
  return true;
}

// Reads the settings of the drive that is selected now, so SelectDrive has to come first. It also
// changes the page: the speed spin gets this drive's range, which can clamp the speed still shown
// there. Values worth keeping must be taken with ReadControls before this call.
CSettingsCDRomDlg::DriveValues CSettingsCDRomDlg::ReadDrive() {
  CCdDrive* drive = GetCdDrive();
  DriveValues v;
  v.swap = drive->GetSwapChannels() != 0;
  v.jitter = drive->GetUseJitter() != 0;
  v.compare = drive->GetJitterCompareSectors();
  v.overlap = drive->GetJitterOverlapSectors();
  v.readSectors = drive->GetReadSectors();
  v.speed = drive->GetSpeed();
  v.retries = drive->GetReadRetries();
  v.readMethod = drive->GetReadMethod();
  // A maximum speed of 0 or less still gives the valid range 1 to 1.
  m_speed->setRange(1, std::max(1, drive->GetMaxSpeed()));
  return v;
}

// Clamping has an effect on Save. If a drive held 40 read sectors, the spin would show 29,
// ReadControls would return 29, and since that differs from the loaded 40 it would be written to
// the drive even if the user touched nothing.
void CSettingsCDRomDlg::ShowValues(const DriveValues& v) {
  // The spins clamp what they are given to their ranges.
  m_speed->setValue(v.speed);
  m_readSectors->setValue(v.readSectors);
  m_retries->setValue(v.retries);
  m_overlap->setValue(v.overlap);
  m_compare->setValue(v.compare);
  m_swap->setChecked(v.swap);
  m_jitter->setChecked(v.jitter);
  // A method number without a combo entry is shown as entry 0, and Save then stores 0 for it.
  m_readMethod->setCurrentIndex(v.readMethod >= 0 && v.readMethod < 8 ? v.readMethod : 0);
}

CSettingsCDRomDlg::DriveValues CSettingsCDRomDlg::ReadControls() const {
  // A typed value outside a spin's range is clamped to it before it reaches the drive.
  const auto value = [](QSpinBox* s) {
    bool ok = false;
    const int typed = s->cleanText().toInt(&ok);
    return ok ? std::clamp(typed, s->minimum(), s->maximum()) : s->value();
  };
  DriveValues v;
  v.speed = value(m_speed);
  v.readSectors = value(m_readSectors);
  v.retries = value(m_retries);
  v.overlap = value(m_overlap);
  v.compare = value(m_compare);
  v.swap = m_swap->isChecked();
  v.jitter = m_jitter->isChecked();
  v.readMethod = m_readMethod->currentIndex();
  return v;
}

// Calls a setter only for a value that differs from the loaded one. The setters work on the
// selected drive, so the caller selects it first.
void CSettingsCDRomDlg::PushToDrive(const DriveValues& v, const DriveValues& loaded) {
  CCdDrive* drive = GetCdDrive();
  if (v.swap != loaded.swap) drive->SetSwapChannels(v.swap);
  if (v.compare != loaded.compare) drive->SetJitterCompareSectors(v.compare);
  if (v.overlap != loaded.overlap) drive->SetJitterOverlapSectors(v.overlap);
  if (v.readSectors != loaded.readSectors) drive->SetReadSectors(v.readSectors);
  if (v.speed != loaded.speed) drive->SetSpeed(v.speed);
  if (v.jitter != loaded.jitter) drive->SetUseJitter(v.jitter);
  if (v.retries != loaded.retries) drive->SetReadRetries(v.retries);
  if (v.readMethod != loaded.readMethod) drive->SetReadMethod(v.readMethod);
}

void CSettingsCDRomDlg::OnDriveChanged(int index) {
  // The activated signal also comes when the user picks the entry already shown; that must not
  // reload the page. The combo index is used directly as the drive index.
  if (index < 0 || index == m_shownDrive || !IsEditable()) return;
  WaitCursor wait;
  // The edits are put aside before the switch, because ReadDrive below changes the speed range and
  // ShowValues overwrites the controls.
  m_edited[m_shownDrive] = ReadControls();
  GetCdDrive()->SelectDrive(index);
  // Read back from the drive object, so the maps are keyed by the drive that is really selected.
  m_shownDrive = GetCdDrive()->m_currentDrive;
  // Loaded values are taken only at the first visit, so they stay the basis for the comparison in
  // Save.
  if (m_loaded.find(m_shownDrive) == m_loaded.end()) m_loaded[m_shownDrive] = ReadDrive();
  else ReadDrive();  // the speed range of this drive
  // Edits from an earlier visit win over the loaded values. Going from drive 0 to 1 and back to 0
  // shows what was typed for drive 0, though nothing has been saved.
  const auto edited = m_edited.find(m_shownDrive);
  ShowValues(edited != m_edited.end() ? edited->second : m_loaded[m_shownDrive]);
  UpdateEnabling();
}

void CSettingsCDRomDlg::UpdateEnabling() {
  const bool editable = IsEditable();
  for (QWidget* w : m_editable) w->setEnabled(editable);
  // The speed spin's arrows follow the back end the page was opened with.
  m_speed->setButtonSymbols(m_useWinAspi ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
  for (QWidget* w : m_jitterControls) w->setEnabled(editable && m_jitter->isChecked());
  // The back end cannot change under a run that uses the drive.
  m_winAspi->setEnabled(!m_app.IsBusy());
}

void CSettingsCDRomDlg::Save() {
  if (m_drive == nullptr) return;
  // Stands before the IsEditable test because the back end may also be chosen when the mode does
  // not read a CD. Only the setting is written here; CSettingsDlg::Run compares it and starts the
  // back end.
  if (!m_app.IsBusy())
    Profile::WriteInt("Settings", "CDDrvInterface", m_winAspi->isChecked() ? 0 : 1);
  if (!IsEditable()) return;
  WaitCursor wait;
  // The drive on show is not in m_edited yet, or only with values from an earlier visit.
  m_edited[m_shownDrive] = ReadControls();
  CCdDrive* drive = GetCdDrive();
  for (const auto& [index, values] : m_edited) {
    // The entry exists for each edited drive, since a drive's values are loaded before it can be
    // shown and edited.
    const DriveValues& loaded = m_loaded[index];
    if (values == loaded) continue;
    // Drives without changes were skipped above, so a drive is selected only when there is
    // something to write to it.
    if (drive->m_currentDrive != index) drive->SelectDrive(index);
    PushToDrive(values, loaded);
    m_loaded[index] = values;
  }
  if (drive->m_currentDrive != m_initialDrive) drive->SelectDrive(m_initialDrive);
  m_shownDrive = m_initialDrive;
}
