// The control tests use the shared window-test support.
#pragma once

#include "tests/support/GuiTest.h"

namespace controlstest {
using guitest::App;
using guitest::At;
using guitest::Grab;
using guitest::Px;
using guitest::SaveScreenshot;
using guitest::WhenReady;
using guitest::WithApp;
}  // namespace controlstest
