/*
 * Holds what the encoder pages share: a row with the CD drive combo and the WAV format combo, and
 * the steps that carry a choice to the rest of the program. A choice goes first into the drive
 * object or theSettings, then to the items of the track list, and last to the windows that show
 * totals and track details. The handlers do nothing while m_loading is set, and the frame may be
 * null.
 */
#include "app/tabs/EncoderTabPage.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/CommandTable.h"
#include "app/FrameServices.h"
#include "cdrom/ui/DriveCombo.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {
// "22050 Hz Mono", "22050 Hz Stereo", "44100 Hz Mono", "44100 Hz Stereo (default)", "48000 Hz Mono",
// "48000 Hz Stereo".
constexpr int kDefaultWavFormat = 3;
}  // namespace

// Uses activated, which Qt sends only for a choice by the user, so filling a combo or calling
// setCurrentIndex does not run the handler. The index is dropped; handlers read the combo
// themselves. The connection ends when context is destroyed.
void ConnectAccepted(QComboBox* combo, QObject* context, std::function<void()> handler) {
  QObject::connect(combo, qOverload<int>(&QComboBox::activated), context, [handler](int) { handler(); });
}

CEncoderTabPage::CEncoderTabPage(unsigned templateId, int wavFormats, IFrameServices* frame, QWidget* parent)
    : CTABPage(templateId, parent, frame) {
  m_row = new QHBoxLayout;
  m_driveGroup = new QGroupBox(QString::fromUtf8(CLngString(kStrCdRomDriveGroup).GetText().c_str()), this);
  SetControlId(m_driveGroup, kIdcEncoderDriveGroup);
  auto* driveLayout = new QVBoxLayout(m_driveGroup);
  m_driveCombo = new QComboBox(m_driveGroup);
  SetControlId(m_driveCombo, kIdcEncoderDrive);
  m_driveCombo->setMinimumContentsLength(24);
  m_driveCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  driveLayout->addWidget(m_driveCombo);
  auto* wavGroup = new QGroupBox(QStringLiteral("WAV"), this);
  SetControlId(wavGroup, kIdcEncoderWavGroup);
  auto* wavLayout = new QVBoxLayout(wavGroup);
  m_wavCombo = new QComboBox(wavGroup);
  SetControlId(m_wavCombo, kIdcEncoderWav);
  // The index is the WAV format number, from strings with consecutive ids. At most six entries are
  // made, so a wavFormats of 8 still gives formats 0 to 5.
  for (int i = 0; i < wavFormats && i < 6; ++i) m_wavCombo->addItem(QString::fromUtf8(CLngString(kStrFirstWavFormat + i).GetText().c_str()));
  wavLayout->addWidget(m_wavCombo);
  m_row->addWidget(m_driveGroup, 3);
  m_row->addWidget(wavGroup, 2);
  ConnectAccepted(m_driveCombo, this, [this] { OnCdDriveChosen(); });
  ConnectAccepted(m_wavCombo, this, [this] { OnWavFormatChosen(); });
}

void CEncoderTabPage::LoadDriveAndWav() {
  CQtDriveCombo combo(m_driveCombo);
  GetCdDrive()->FillDriveCombo(combo);
  if (theSettings.IsTargetWav()) {
    m_wavCombo->setCurrentIndex(theSettings.GetWavFormat());
    m_wavCombo->setEnabled(!IsBusy());
  } else {
    // Only for show: without a WAV target the combo displays the default format, and the stored
    // format is not touched.
    m_wavCombo->setCurrentIndex(kDefaultWavFormat);
    m_wavCombo->setEnabled(false);
  }
}

void CEncoderTabPage::OnCdDriveChosen() {
  if (m_loading) return;
  CCdDrive* drive = GetCdDrive();
  const int index = m_driveCombo->currentIndex();
  // Choosing the current drive again ends here, before the slow selection and the CD refresh.
  if (index < 0 || index == drive->m_currentDrive) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  drive->SelectDrive(index);
  // The page is reloaded after the switch and before the frame is told, so both work with the new
  // drive.
  LoadFromSettings();
  if (m_frame) {
    m_frame->RefreshTotals();
    m_frame->RedrawInfoBar();
    m_frame->Commands().Execute(kCmdRefreshCd);
  }
  QApplication::restoreOverrideCursor();
}

void CEncoderTabPage::OnWavFormatChosen() {
  if (m_loading) return;
  int format = m_wavCombo->currentIndex();
  // An index outside 0 to 5, such as -1 for no selection, becomes format 3.
  if (format < 0 || format > 5) format = kDefaultWavFormat;
  theSettings.SetWavFormatIndex(format);
  for (CTrackItem* item = theTrackList; item; item = item->next) item->ApplyWavSettings();
  if (m_frame) m_frame->RefreshTotals();
  UpdateTrackInfoWindow(-1);
}

// Takes a plain function, so apply cannot capture anything and has to get its values from shared
// state such as theSettings. The file mask is refreshed before the first item is handled. The next
// pointer is read after apply returns, so apply must not delete the item. An empty list skips the
// loop, but the windows are still updated.
void CEncoderTabPage::ApplyToItems(void (*apply)(CTrackItem&)) {
  theSettings.RefreshFileMask(true);
  for (CTrackItem* item = theTrackList; item; item = item->next) apply(*item);
  UpdateTrackInfoWindow(-1);
  if (m_frame) m_frame->RefreshTotals();
}
