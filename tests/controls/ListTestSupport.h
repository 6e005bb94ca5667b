// The list and folder tree tests use the shared window-test support.
#pragma once

#include "tests/support/GuiTest.h"

namespace listtest {
using guitest::App;
using guitest::Click;
using guitest::DoubleClick;
using guitest::DragTo;
using guitest::Key;
using guitest::Mouse;
using guitest::Move;
using guitest::Press;
using guitest::Release;
using guitest::SaveScreenshot;
using guitest::ShowActive;
using guitest::WithApp;
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  return guitest::WaitUntil(condition, timeoutMs);
}
}  // namespace listtest
