// What the tests of the main window share: a virtual disc as the program's CD drive, and the
// window made as the program makes it.
#pragma once

#include <QSize>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "cdrom/CdDrive.h"
#include "core/TrackList.h"

namespace frametest {

// The image becomes the only virtual drive, and the drive object reads the drive list again.
inline void InsertVirtualDisc(const std::string& cuePath) {
  setenv("TRACKWRIGHT_VIRTUAL_CD", cuePath.c_str(), 1);
  GetCdDrive()->Init();
}

// A new window in `frame` (the one it held goes first) with both menus built, at `size` (none:
// the size it gives itself), shown; the events that showing posts are still to run.
inline CTrackwrightMainFrame& ShowMainFrame(std::unique_ptr<CTrackwrightMainFrame>& frame,
                                            QSize size = QSize()) {
  frame = std::make_unique<CTrackwrightMainFrame>(theApp);
  EXPECT_TRUE(frame->Create());
  frame->RebuildMainMenu(true);
  frame->RebuildMainMenu(false);
  if (size.isValid()) frame->resize(size);
  frame->show();
  return *frame;
}

// Closes the window, empties the Track List, lets go of the drive and takes the disc out.
inline void CloseMainFrameAndDisc(std::unique_ptr<CTrackwrightMainFrame>& frame) {
  frame.reset();
  ClearTrackList();
  GetCdDrive()->Shutdown();
  unsetenv("TRACKWRIGHT_VIRTUAL_CD");
}

}  // namespace frametest
