// The log sink a freedb worker is given in place of its window: it passes the lines and the
// prompts on until the window cuts it, after which a worker that outlived the window reaches
// nothing of it.
#pragma once

#include <mutex>
#include <string>

#include "freedb/FreedbServices.h"
#include "platform/MainThreadInvoker.h"

class CLogRelay : public IFreedbLogWindow {
public:
  explicit CLogRelay(IFreedbLogWindow* target = nullptr) : m_target(target) {}

  void SetTarget(IFreedbLogWindow* target) {
    std::lock_guard guard(m_lock);
    m_target = target;
  }
  void Cut() { SetTarget(nullptr); }

  void AddLogLine(const std::string& line) override {
    std::lock_guard guard(m_lock);
    if (m_target != nullptr) m_target->AddLogLine(line);
  }
  // The window is looked up on the main thread, where it is cut when it goes, in the same call
  // that asks: a window that is gone by then is not asked. The prompt runs inside the window's
  // own event loop, so the window stays while it is open.
  bool AskProxyPassword(std::string& user, std::string& password) override {
    bool answer = false;
    MainThread::Invoke([&] {
      if (IFreedbLogWindow* target = Target()) answer = target->AskProxyPassword(user, password);
    });
    return answer;
  }
  bool AskEmailAddress(std::string& address) override {
    bool answer = false;
    MainThread::Invoke([&] {
      if (IFreedbLogWindow* target = Target()) answer = target->AskEmailAddress(address);
    });
    return answer;
  }

protected:
  IFreedbLogWindow* Target() {
    std::lock_guard guard(m_lock);
    return m_target;
  }
  std::mutex m_lock;

private:
  IFreedbLogWindow* m_target;
};
