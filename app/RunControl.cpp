// Starting and stopping a conversion run from the window, and the tests that enable the
// commands while idle or busy.
#include <QCoreApplication>
#include <QTimer>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/WaitCursor.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "audio/ConversionWorker.h"
#include "cdrom/CdDrive.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/MainThreadInvoker.h"

void CTrackwrightApp::UpdateFrameTitle() {
  if (CTrackwrightMainFrame* frame = GetMainFrame()) frame->UpdateTitle(IsBusy());
}

void CTrackwrightApp::ToggleConversion() {
  CWaitCursor wait;
  if (IsBusy()) {
    StopConversion();
    return;
  }
  CTrackwrightMainFrame* frame = GetMainFrame();
  if (frame) frame->SyncChecksFromList();
  if (!GetFirstSelectedTrackItem()) return;
  if (theSettings.IsSourceCd() && !GetCdDrive()->ReinitAndCheckDisc()) {
    // No disc: the rows say so and the door opens for one.
    for (CTrackItem* item = theTrackList; item; item = item->next) item->cd.present = false;
    if (frame) frame->OpenCdDoorForDisc();
    return;
  }
  ++m_runId;
  if (!StartConversionThread()) return;
  m_busy.store(true);
  if (frame) frame->StartProgressTimer();
}

void CTrackwrightApp::StopConversion() {
  // A stop asked for while one waits (the exit during the wait of Stop) adds no second wait.
  if (!IsBusy() || m_stopping) return;
  {
    CWaitCursor wait;
    m_stopping = true;
    StopConversionAndWait();
    m_stopping = false;
  }
  // A worker that did not stop in time still walks the list: the program stays busy until it
  // has ended.
  if (IsConversionThreadRunning()) return WatchLeftWorker();
  EndBusyState();
}

void CTrackwrightApp::EndBusyState() {
  m_busy.store(false);
  if (CTrackwrightMainFrame* frame = GetMainFrame()) frame->StopProgressTimer();
}

void CTrackwrightApp::WatchLeftWorker() {
  const unsigned run = m_runId.load();
  QTimer::singleShot(kLeftWorkerPollMs, QCoreApplication::instance(), [this, run] {
    if (run != m_runId.load() || !IsBusy()) return;
    if (IsConversionThreadRunning()) return WatchLeftWorker();
    EndBusyState();
  });
}

void CTrackwrightApp::StopWorkForExit() {
  StopConversion();
  m_lookupManager.CancelLookup();
}

void CTrackwrightApp::OnConversionFinished(bool) {
  // The worker's thread: the window is reached through one queued call, and only when no newer
  // run has started (or the run was stopped) meanwhile.
  const unsigned run = m_runId.load();
  MainThread::Post([this, run] {
    if (run != m_runId.load() || !IsBusy()) return;
    CWaitCursor wait;
    m_busy.store(false);
    if (CTrackwrightMainFrame* frame = GetMainFrame()) {
      frame->StopProgressTimer();
      frame->RestoreWindowOnFinish();
    }
  });
}

bool CTrackwrightApp::CanStart() {
  return !IsBusy() && (HasTrackItemsToConvert(true) || HasTrackItemsToConvert(false));
}

bool CTrackwrightApp::CanRefreshCd() {
  CTrackwrightMainFrame* frame = GetMainFrame();
  if (!theSettings.IsSourceCd() || !frame || !frame->GetView() || IsBusy()) return false;
  return frame->GetView()->GetTabCtrl()->currentIndex() <= 0;
}

bool CTrackwrightApp::CanQueryFreedb() {
  return !IsBusy() && HasTrackItems() && (!theSettings.IsSourceCd() || GetFirstAudioTrackItem());
}
