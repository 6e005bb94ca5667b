// The windows of loading files into the Track List: the wait cursor, a progress window with
// Cancel for a long folder scan (the window stays responsive meanwhile), the Skip Files window,
// and the Add Files dialog.
#pragma once

#include <memory>

#include "core/TrackListLoader.h"

class QProgressDialog;
class QWidget;

class CTrackListLoadUi : public ITrackListLoadUi {
public:
  // The scan shows its progress window when it runs longer than this.
  static constexpr int kProgressDelayMs = 700;

  CTrackListLoadUi();
  ~CTrackListLoadUi() override;

  void BeginWait() override;
  void EndWait() override;
  bool ContinueScan(int done, int total) override;
  void ShowSkippedFiles(const CStrPtrVector& names) override;

  QProgressDialog* GetProgressWindow() const { return m_progress.get(); }

private:
  std::unique_ptr<QProgressDialog> m_progress;
  int m_waits = 0;
};

// The Add Files command: a multi-select dialog for the mode's source files in the input folder,
// then AddFilesToTrackList. Nothing happens on Cancel, in a CD mode or during a run.
void RunAddFilesDialog(QWidget* owner);
