// What the window tests of a run share: a tray the test can see, the program's drive object over
// a virtual disc, freedb kept on a closed port until a test starts the server, and clicks on the
// Main Bar's buttons.
#pragma once

// The drive layer's headers come before Qt's, whose keywords they use as names.
#include "tests/audio/DiscTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/bars/MainBar.h"
#include "audio/Mp3Encoder.h"
#include "controls/TrayIcon.h"
#include "core/AppSettings.h"
#include "core/TrackList.h"
#include "tests/app/MainFrameTestSupport.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/FreedbServer.h"
#include "tests/support/GuiTest.h"

namespace runtest {

class FakeTray : public TrayShell {
public:
  bool IsAvailable() const override { return true; }
  bool Add(const TrayIconData&) override { return shown = true; }
  bool Modify(const TrayIconData&, unsigned) override { return ++changes, true; }
  bool Delete(const TrayIconData&) override { return !(shown = false); }
  bool shown = false;
  int changes = 0;
};

// The Main Bar's buttons: column 0 (Refresh or Open) and column 3 (Start/Stop).
inline const QPoint kFirstButton{36, 25};
inline const QPoint kStartButton{204, 25};

class RunWindowFixture : public ::testing::Test, public guitest::WithApp {
protected:
  void SetUp() override {
    previousTray = SetTrayShell(&tray);
    SetApplicationServices(&theApp);
    theSettings.Load();
    // Until a test starts the freedb server, lookups fail at once on a closed port.
    testsupport::WriteFile(env.CdPlayerIni(), "[CDDB]\r\nRemoteServer=127.0.0.1\r\nRemotePort=9\r\n");
    SetMp3EncoderLibraryFolder(TW_PROGRAM_DIR);
    theSettings.SetOutputDir(out.Folder().c_str());
    theSettings.SetExistingFilePolicy(1);
  }
  void TearDown() override {
    if (theApp.IsBusy()) theApp.StopConversion();
    frame.reset();
    workertest::StopWorkerAndClearList();
    ReleaseCdDrive();
    disc.reset();
    SetMp3EncoderLibraryFolder("");
    SetApplicationServices(nullptr);
    SetTrayShell(previousTray);
    theSettings.Load();
  }
  // The program's drive object over a virtual disc with the tracks (in sectors), list empty.
  void InsertDisc(const std::vector<uint32_t>& sectors, int mode) {
    ASSERT_NO_FATAL_FAILURE(workertest::InsertDisc(disc, sectors, mode));
    ClearTrackList();
  }
  CTrackwrightMainFrame& OpenFrame() {
    frametest::ShowMainFrame(frame, QSize(900, 620));
    QApplication::processEvents();
    return *frame;
  }
  void Click(QPoint where) {
    QWidget* bar = frame->GetMainBar();
    QTest::mouseMove(bar, where);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, where);
  }
  bool Enabled(unsigned id) { return frame->Commands().Query(id).enabled; }
  // The server started (with the script) knowing the album of the disc in the list, and the
  // options pointed at it.
  void ServeTheDiscsAlbum(testsupport::FreedbTestServer& server, const std::string& albumTitle,
                          const std::string& script = {}) {
    CAlbumInfo album;
    ASSERT_TRUE(theApp.BuildDiscRecord(album));
    album.ComputeDiscId();
    std::string entry = testsupport::RockEntry(albumTitle);
    const std::string id = album.GetDiscId();
    entry.replace(entry.find("19033203"), 8, id);
    server.AddEntry("rock", id, entry);
    ASSERT_TRUE(server.Start(script));
    env.SaveOptions(server, false);
  }

  testsupport::ScopedProfile profile;
  testsupport::FreedbEnvironment env;
  testsupport::TempDir out;
  FakeTray tray;
  TrayShell* previousTray = nullptr;
  std::unique_ptr<cdtest::VirtualDisc> disc;
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

}  // namespace runtest
