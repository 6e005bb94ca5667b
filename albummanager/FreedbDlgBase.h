// The common base of the freedb windows: a status bar with the online indicator, a progress bar
// and a message part, and the log view into which the album sources write, from any thread.
#pragma once

#include <QDialog>
#include <ctime>
#include <string>

#include "albummanager/LogView.h"
#include "controls/Commands.h"
#include "freedb/FreedbServices.h"

class QLabel;
class QProgressBar;
class QStatusBar;
class QVBoxLayout;

constexpr unsigned WM_FREEDB_LOG_LINE = 1025;

class CFreedbDlgBase : public QDialog, public IFreedbLogWindow, public ICommandTarget {
public:
  explicit CFreedbDlgBase(QWidget* parent = nullptr);
  ~CFreedbDlgBase() override;

  // Shows "Online" or "Offline" in the first status part; the busy flag follows. Returns 1.
  virtual int SetOnline(bool online);
  // The log sink of the album sources; any thread. The line reaches the log on the window's
  // thread as a queued call that carries it by value; a window that is gone by then gets
  // nothing.
  void AddLogLine(const std::string& line) override;
  // The proxy password prompt on the window's thread; a calling worker waits for the answer.
  bool AskProxyPassword(std::string& user, std::string& password) override;
  // A submission with no address of the user's own asks for one (the answer is kept).
  bool AskEmailAddress(std::string& address) override;

  // The third status part.
  void SetStatusText(const std::string& text);
  std::string GetStatusText() const;
  // IDCANCEL and Exit (ID_APP_EXIT) end the window as Cancel does.
  bool OnCancelCommand();
  bool OnCommand(unsigned id) override;

  bool IsBusy() const { return m_busy; }
  // The sink to hand a worker in place of the window itself: its calls reach this base's own
  // operations without a virtual call on the window, so a derived window may cut its workers
  // in its destructor while one of them is logging.
  IFreedbLogWindow& WorkerSink() { return m_workerSink; }
  CLogView* GetLogView() const { return m_logView; }
  QProgressBar* GetProgressBar() const { return m_progress; }
  QStatusBar* GetStatusBar() const { return m_statusBar; }

  // The shown line of a log text: the time stamp "(dd.mm.yyyy, hh:mm:ss) " and the text without
  // its "[INF]", "[ERR]" and "[DBG]" prefixes (tested in that order); level 0 plain, 1 to 3 by
  // the last prefix removed.
  static std::string FormatLogLine(const std::string& text, const std::tm& time, int& level);

protected:
  // The derived window's controls go here, above the status bar; it places the log view too.
  QVBoxLayout* GetContentLayout() const { return m_content; }
  // Adds a finished line to the log on the window's thread.
  void OnLogLine(const std::string& line, int level);

private:
  struct WorkerSinkImpl : public IFreedbLogWindow {
    explicit WorkerSinkImpl(CFreedbDlgBase* w) : owner(w) {}
    void AddLogLine(const std::string& line) override { owner->CFreedbDlgBase::AddLogLine(line); }
    bool AskProxyPassword(std::string& user, std::string& password) override {
      return owner->CFreedbDlgBase::AskProxyPassword(user, password);
    }
    bool AskEmailAddress(std::string& address) override { return owner->CFreedbDlgBase::AskEmailAddress(address); }
    CFreedbDlgBase* owner;
  };

  WorkerSinkImpl m_workerSink{this};
  bool m_busy = false;
  QVBoxLayout* m_content;
  QStatusBar* m_statusBar;
  QLabel* m_onlineIcon;
  QLabel* m_onlineText;
  QProgressBar* m_progress;
  QLabel* m_statusText;
  CLogView* m_logView;
};
