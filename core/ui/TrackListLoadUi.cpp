/*
 * Shows the wait cursor, the scan progress and the refused files while the loader works, and
 * starts a load from files the user picks. Waits are counted, so nested BeginWait and EndWait
 * pairs share one override cursor. ContinueScan creates the progress window when called with 0,
 * updates it on later calls, and drops it when done reaches total or the user cancels.
 */
#include "core/ui/TrackListLoadUi.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>

#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "core/ui/SkipFilesDlg.h"
#include "resources/StringIds.h"

CTrackListLoadUi::CTrackListLoadUi() = default;
CTrackListLoadUi::~CTrackListLoadUi() = default;

void CTrackListLoadUi::BeginWait() {
  if (m_waits++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CTrackListLoadUi::EndWait() {
  // A call without a matching BeginWait is ignored, so the count cannot go below zero.
  if (m_waits > 0 && --m_waits == 0) QApplication::restoreOverrideCursor();
}

bool CTrackListLoadUi::ContinueScan(int done, int total) {
  // An empty scan (0 of 0) ends here too, without a window being made.
  if (done >= total) {
    m_progress.reset();
    return true;
  }
  if (done == 0) {
    // Modal: while the scan lets the window breathe, nothing else can reach the list.
    m_progress = std::make_unique<QProgressDialog>(QString::fromUtf8(CLngString(kStrLoadingFiles).GetText().c_str()),
                                                   QString::fromUtf8(CCommonButtonsText(kStrButtonCancel).GetText().c_str()), 0, total,
                                                   QApplication::activeWindow());
    m_progress->setObjectName("ScanProgress");
    m_progress->setWindowTitle("Trackwright");
    m_progress->setWindowModality(Qt::ApplicationModal);
    m_progress->setMinimumDuration(kProgressDelayMs);
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
  }
  // A scan that did not begin with 0 has no window and simply goes on.
  if (!m_progress) return true;
  m_progress->setValue(done);
  // Until the modal window stands, the user's input waits: nothing may reach the list meanwhile.
  QApplication::processEvents(m_progress->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  if (m_progress->wasCanceled()) {
    m_progress.reset();
    return false;
  }
  return true;
}

void CTrackListLoadUi::ShowSkippedFiles(const CStrPtrVector& names) {
  CSkipFilesDlg dialog(QApplication::activeWindow());
  dialog.SetSkippedFiles(names);
  // The wait cursor of a load does not stand over the window.
  const int waits = m_waits;
  // EndWait lowers m_waits, so both loops run on the saved count: with 2 waits the second EndWait
  // restores the cursor, and afterwards the first BeginWait sets it again.
  for (int i = 0; i < waits; ++i) EndWait();
  dialog.exec();
  for (int i = 0; i < waits; ++i) BeginWait();
}

void RunAddFilesDialog(QWidget* owner) {
  IApplicationServices* app = GetApplicationServices();
  if ((app && app->IsBusy()) || theSettings.IsSourceCd()) return;
  const QString extension = QString::fromUtf8(GetSourceFileExtension());
  // Both spellings are listed for file systems that tell them apart: wav gives "WAV Files (*.wav
  // *.WAV)".
  const QString filter = extension.toUpper() + " Files (*." + extension + " *." + extension.toUpper() + ")";
  const QStringList chosen = QFileDialog::getOpenFileNames(
      owner, QString(), QString::fromUtf8(theSettings.GetInputDir().GetText()), filter);
  if (chosen.isEmpty()) return;
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(chosen.size()));
  for (const QString& path : chosen) paths.push_back(path.toStdString());
  AddFilesToTrackList(paths);
}
