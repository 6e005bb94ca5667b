// Starting and stopping a conversion run from the window, and the tests that enable the
// commands while idle or busy.
#include <QApplication>
#include <QGuiApplication>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "audio/ConversionWorker.h"
#include "cdrom/CdDrive.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/MainThreadInvoker.h"

namespace {

struct WaitCursor {
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

void CTrackwrightApp::UpdateFrameTitle() {
  if (CTrackwrightMainFrame* frame = GetMainFrame()) frame->UpdateTitle(IsBusy());
}

void CTrackwrightApp::ToggleConversion() {
  WaitCursor wait;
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
  if (!IsBusy()) return;
  WaitCursor wait;
  StopConversionAndWait();
  m_busy.store(false);
  if (CTrackwrightMainFrame* frame = GetMainFrame()) frame->StopProgressTimer();
}

void CTrackwrightApp::OnConversionFinished(bool) {
  // The worker's thread: the window is reached through one queued call, and only when no newer
  // run has started (or the run was stopped) meanwhile.
  const unsigned run = m_runId.load();
  MainThread::Post([this, run] {
    if (run != m_runId.load() || !IsBusy()) return;
    WaitCursor wait;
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
