// What the page tests share: a profile of their own, a virtual CD in the drive, the
// application's WMA codec over our media-format library, and track items of either kind.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <cstdlib>
#include <dlfcn.h>

#include "app/TrackwrightApp.h"
#include "audio/WmaCodec.h"
#include "cdrom/CdDrive.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "core/ui/WindowHelpers.h"
#include "platform/Profile.h"
#include "tests/audio/WorkerTestSupport.h"
#include "tests/support/CdImage.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace pagetest {

class PagesTest : public ::testing::Test, public guitest::WithApp {
protected:
  static void SetUpTestSuite() {
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/trackwright", true);
    // The media-format library and what it loads stay for the process: unloading them between
    // tests would orphan what their initialisers allocated.
    static void* pinned = dlopen(TW_PROGRAM_DIR "/wmvcore.so", RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
  }
  void SetUp() override {
    setenv("TRACKWRIGHT_VIRTUAL_CD", image.CuePath().c_str(), 1);
    GetCdDrive()->Init();
    previousApp = SetApplicationServices(&theApp);
    theSettings.Load();
    theSettings.SetOutputDir(CStr(out.Folder()));
  }
  void TearDown() override {
    theApp.SetBusy(false);
    ClearTrackList();
    theCdState = CdStateNoDisc;
    GetCdDrive()->Shutdown();
    unsetenv("TRACKWRIGHT_VIRTUAL_CD");
    SetApplicationServices(previousApp);
  }

  // One item per track of the disc, as the CD refresh makes them.
  void AddCdItems() {
    // Another test process may hold the drive layer's lock for a moment.
    CCdDrive* drive = GetCdDrive();
    ASSERT_TRUE(guitest::WaitUntil([drive] {
      ClearTrackList();
      workertest::FillTrackListFromDisc(drive);
      return HasTrackItems();
    }, 60000));
    theCdState = CdStateAudio;
  }
  static CTrackItem* AddFileItem(const std::string& path, int number) {
    return workertest::AddFileItem(path, number);
  }

  // A user's choice in a combo: the item, then the accepted selection.
  static void Choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }

  testsupport::ScopedProfile profile;
  testsupport::TempDir out;
  testsupport::CdImage image{[] {
    auto spec = testsupport::CdImage::AudioTracks({7500, 9000});
    spec.title = "Night Drive";
    spec.performer = "The Testers";
    return spec;
  }()};
  IApplicationServices* previousApp = nullptr;
};

}  // namespace pagetest
