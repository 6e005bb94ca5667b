// The window tests of the engine's own windows use the shared window-test support.
#pragma once

#include "tests/support/GuiTest.h"

namespace testsupport {
inline QApplication& GuiApp() { return guitest::App(); }
using guitest::WhenShown;
}  // namespace testsupport
