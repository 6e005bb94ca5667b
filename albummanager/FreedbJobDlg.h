// The base of the small freedb windows that run one server operation on a worker thread (the
// server list, the submission): the job's own freedb session, the progress timer (999, 500 ms)
// and the watchdog after Cancel (998, 100 ms) that closes the window within about a second.
//
// The worker never touches the window: its status texts and its result are posted to the
// window's thread, its log lines go through the job, which the window cuts when it goes. A job
// that does not stop is left to finish on its own with its result dropped.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "albummanager/FreedbDlgBase.h"

class CFreedbSession;

class CFreedbJobDlg : public CFreedbDlgBase {
public:
  // Ticks of the watchdog after Cancel before the window closes regardless.
  static constexpr int kCancelTicks = 10;

  explicit CFreedbJobDlg(QWidget* parent = nullptr);
  ~CFreedbJobDlg() override;

  bool IsJobRunning() const;
  // Cancel, Escape and the close box: a running job is asked to stop and the window closes
  // from the watchdog; otherwise at once with IDCANCEL.
  void reject() override;

  struct Job;
  // What a job's body may do besides using its session: post a status text to the window.
  using StatusPoster = std::function<void(const std::string& text)>;
  using JobBody = std::function<int(CFreedbSession& session, const StatusPoster& status)>;

protected:
  // Starts the body on a worker with a session of its own (the connection options read now,
  // then prepare changes the session's copy on the window's thread); the body's result
  // reaches OnJobFinished. False when a job runs or no thread could be started.
  bool StartJob(const std::function<void(CFreedbSession&)>& prepare, JobBody body);
  virtual void OnJobFinished(int result) = 0;
  void closeEvent(QCloseEvent* event) override;
  // Gives up on a running job: nothing of it reaches the window any more.
  void AbandonJob();

private:
  void OnProgress();
  void OnWatchdog();

  std::shared_ptr<Job> m_job;
  int m_watchdogTicks = 0;
  int m_timeout = 30;
  QTimer m_progressTimer;  // 999
  QTimer m_watchdog;       // 998
};
