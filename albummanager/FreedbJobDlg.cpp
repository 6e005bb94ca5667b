/*
 * Runs one server operation on a worker thread while the window stays usable. StartJob creates a
 * Job that window and worker share; status texts and the result come back as calls queued for the
 * window's thread, ending in OnJobFinished. Cancel only sets the stop flag, and OnWatchdog closes
 * the window afterwards. Giving up cuts the job from the window before m_job is dropped, because
 * the worker may still hold it.
 */
#include "albummanager/FreedbJobDlg.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "albummanager/LogRelay.h"
#include "core/Lng.h"
#include "freedb/FreedbServices.h"
#include "platform/MessageBox.h"
#include "platform/QueuedCall.h"
#include "freedb/FreedbSession.h"
#include "platform/WorkerThreads.h"
#include "resources/StringIds.h"

namespace {
}

struct CFreedbJobDlg::Job : public CLogRelay {
  CFreedbJobDlg* window = nullptr;
  std::atomic<int> stop{0};
  std::atomic<bool> running{true};
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Holds plain pointers to this job (its log sink) and to stop. As the last member it is
  // destroyed first, while both still exist.
  std::unique_ptr<CFreedbSession> session;

  explicit Job(CFreedbJobDlg* w) : CLogRelay(&w->WorkerSink()), window(w) {}
  // Queues fn for the window's thread; nothing once the window cut the job.
  void Post(std::function<void(CFreedbJobDlg&)> fn) {
    // The lock is held until the call is queued, so CutWindow cannot clear the pointer between the
    // test and its use.
    std::lock_guard guard(m_lock);
    if (window == nullptr) return;
    CFreedbJobDlg* w = window;
    PostQueuedCall(w, [w, fn = std::move(fn)] { fn(*w); });
  }
  void CutWindow() {
    stop = 1;
    Cut();
    std::lock_guard guard(m_lock);
    window = nullptr;
  }
};

CFreedbJobDlg::CFreedbJobDlg(QWidget* parent) : CFreedbDlgBase(parent) {
  m_progressTimer.setInterval(500);
  connect(&m_progressTimer, &QTimer::timeout, this, [this] { OnProgress(); });
  m_watchdog.setInterval(100);
  connect(&m_watchdog, &QTimer::timeout, this, [this] { OnWatchdog(); });
}

CFreedbJobDlg::~CFreedbJobDlg() { AbandonJob(); }

bool CFreedbJobDlg::IsJobRunning() const { return m_job && m_job->running; }

bool CFreedbJobDlg::StartJob(const std::function<void(CFreedbSession&)>& prepare, JobBody body) {
  if (IsJobRunning()) return false;
  auto job = std::make_shared<Job>(this);
  job->session = std::make_unique<CFreedbSession>();
  job->session->SetLogSink(job.get());
  job->session->SetStopFlag(&job->stop);
  if (prepare) prepare(*job->session);
  m_timeout = job->session->GetOptions().timeout;
  m_job = job;
  try {
    WorkerThreads::Start([job, body = std::move(body)] {
      int result = 0;
      try {
        const StatusPoster status = [&job](const std::string& text) {
          job->Post([text](CFreedbJobDlg& w) { w.SetStatusText(text); });
        };
        result = body(*job->session, status);
      } catch (...) {
        // The result keeps its 0 in this case and is still posted below.
        job->Post([](CFreedbJobDlg&) { MsgBox::Show(kFreedbExceptionText); });
      }
      job->Post([job, result](CFreedbJobDlg& w) {
        // Drops a result that was queued before the window abandoned this job.
        if (w.m_job == job) w.OnJobFinished(result);
      });
      job->running = false;
    }, [job] { job->stop = 1; });
  } catch (const std::system_error&) {
    // A job counts as running from its creation, so keeping one without a thread would block every
    // later StartJob.
    m_job.reset();
    return false;
  }
  SetOnline(true);
  GetProgressBar()->setValue(0);
  m_progressTimer.start();
  return true;
}

void CFreedbJobDlg::OnProgress() {
  if (!IsJobRunning()) {
    GetProgressBar()->setValue(0);
    m_progressTimer.stop();
    return;
  }
  const long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - m_job->start)
                                .count();
  // A timeout below 1 second counts as 1, which also rules out a division by zero. With 30
  // seconds, 12000 ms elapsed give 1200000 / 30000 = 40 percent; longer runs stay at 100.
  const long long budget = static_cast<long long>(m_timeout < 1 ? 1 : m_timeout) * 1000;
  GetProgressBar()->setValue(static_cast<int>(std::min(100LL, elapsed * 100 / budget)));
}

void CFreedbJobDlg::AbandonJob() {
  if (m_job) m_job->CutWindow();
  m_job.reset();
}

void CFreedbJobDlg::reject() {
  if (!IsJobRunning()) {
    m_watchdog.stop();
    done(IDCANCEL);
    return;
  }
  // A second Cancel must not reset the tick count, or repeated ones would put off the closing.
  if (m_watchdog.isActive()) return;
  m_job->stop = 1;
  m_watchdogTicks = 0;
  m_watchdog.start();
}

void CFreedbJobDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

void CFreedbJobDlg::OnWatchdog() {
  // Ticks 1 to 9 wait while the job runs; the tenth, or the first after the job has ended, closes
  // the window.
  if (++m_watchdogTicks < kCancelTicks && IsJobRunning()) return;
  m_watchdog.stop();
  AbandonJob();
  const std::string text = CFreedbLngString(kStrOperationCanceled).GetText();
  SetStatusText(text);
  AddLogLine(text);
  SetOnline(false);
  done(IDCANCEL);
}
