// Ending the program while a worker runs: Exit from the menu, the close box and SIGTERM during a
// CD to MP3 run and during a background lookup stop the work before the window goes; a worker
// that does not stop in time keeps the program busy until it ends; the wait for a stopped
// worker takes no command of the user's.
#include "tests/app/run/RunWindowFixture.h"

#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <QCloseEvent>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>

#include "app/CommandTable.h"
#include "app/TerminationSignals.h"
#include "audio/ConversionWorker.h"
#include "audio/ExistingFiles.h"
#include "core/TrackItem.h"
#include "freedb/FreedbManager.h"
#include "platform/WorkerThreads.h"
#include "resources/CommandIds.h"
#include "tests/support/VirtualCdFaults.h"

namespace fs = std::filesystem;
using namespace runtest;

namespace {

enum class Ending { MenuExit, CloseBox, Sigterm };

const char* Name(Ending how) {
  switch (how) {
    case Ending::MenuExit: return "Exit in the Action menu";
    case Ending::CloseBox: return "the close box";
    case Ending::Sigterm: return "SIGTERM";
  }
  return "";
}

class ExitStopTest : public RunWindowFixture {
protected:
  CTrackwrightMainFrame& Open(int mode, const std::vector<uint32_t>& sectors) {
    ClearTrackList();
    [&] { ASSERT_NO_FATAL_FAILURE(workertest::InsertDisc(disc, sectors, mode)); }();
    CTrackwrightMainFrame& f = OpenFrame();
    f.RefreshAll();
    return f;
  }
  static QAction* Item(QMenu* menu, unsigned id) {
    for (QAction* a : menu->actions())
      if (CCommandTable::CommandOf(a) == id) return a;
    return nullptr;
  }
  // Opens a top menu with its Alt key and clicks the item, as a user does. Answers whether the
  // item was enabled in the open menu.
  bool ChooseFromMenu(int topIndex, Qt::Key altKey, unsigned id) {
    QMenu* menu = frame->menuBar()->actions()[topIndex]->menu();
    bool enabled = false;
    bool found = false;
    guitest::WhenReady([menu] { return menu->isVisible(); }, [&, menu] {
      QAction* item = Item(menu, id);
      found = item != nullptr;
      enabled = item && item->isEnabled();
      if (item) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
      if (menu->isVisible()) menu->close();
    });
    QTest::keyClick(frame->menuBar(), altKey, Qt::AltModifier);
    EXPECT_TRUE(guitest::WaitUntil([&] { return found || !menu->isVisible(); }, 60000));
    EXPECT_TRUE(guitest::WaitUntil([menu] { return !menu->isVisible(); }, 60000));
    EXPECT_TRUE(found) << id;
    return enabled;
  }
  // Ends the program the given way; true once the window has gone.
  bool EndProgram(Ending how) {
    switch (how) {
      case Ending::MenuExit:
        ChooseFromMenu(0, Qt::Key_A, kCmdExit);
        break;
      case Ending::CloseBox:
        frame->close();
        break;
      case Ending::Sigterm:
        QuitOnTerminationSignals(guitest::App());
        std::raise(SIGTERM);
        break;
    }
    return guitest::WaitUntil([&] { return !frame->isVisible(); }, 120000);
  }
};

TEST_F(ExitStopTest, EndingTheProgramDuringACdToMp3RunStopsTheRunFirstAndLeavesTheFilesAsStopDoes) {
  for (Ending how : {Ending::MenuExit, Ending::CloseBox, Ending::Sigterm}) {
    SCOPED_TRACE(Name(how));
    CTrackwrightMainFrame& f = Open(ModeCdToMp3, {3000, 3000});
    testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(40);
    Click(kStartButton);
    ASSERT_TRUE(theApp.IsBusy());
    CTrackItem* first = GetFirstTrackItem();
    ASSERT_TRUE(guitest::WaitUntil([&] { return first->GetProgressPercent() > 0; }, 120000));
    const std::string wav = first->GetWavPath().GetText();
    const std::string mp3 = first->GetOutputFilePath().GetText();

    ASSERT_TRUE(EndProgram(how));
    // By the time the window has gone the worker has ended, and the run with it.
    EXPECT_FALSE(IsConversionThreadRunning());
    EXPECT_FALSE(theApp.IsBusy());
    EXPECT_FALSE(f.IsProgressTimerActive());
    // The track being ripped is still to do, and nothing half-made of it is left.
    EXPECT_TRUE(first->checked.load());
    EXPECT_FALSE(fs::exists(wav)) << wav;
    EXPECT_FALSE(fs::exists(mp3)) << mp3;
    EXPECT_TRUE(WorkerThreads::StopAll(std::chrono::seconds(60)));
    frame.reset();
  }
}

TEST_F(ExitStopTest, EndingTheProgramDuringALookupCancelsItAndItsAnswerIsNeverApplied) {
  for (Ending how : {Ending::CloseBox, Ending::Sigterm}) {
    SCOPED_TRACE(Name(how));
    Open(ModeCdToMp3, {18751, 21362, 20000});
    testsupport::FreedbTestServer server;
    // The server takes its time over the query, so the lookup is still on when the window goes.
    ASSERT_NO_FATAL_FAILURE(ServeTheDiscsAlbum(server, "Night Drive", "rule cddbp cddb query\ndelay 20000\npass\n"));

    const std::string title = GetFirstTrackItem()->tags.title.ToStdString();
    ASSERT_TRUE(theApp.QueryDiscInfo(true));
    ASSERT_TRUE(guitest::WaitUntil([&] { return !server.Recorded("cddbp").empty(); }, 60000));
    ASSERT_TRUE(EndProgram(how));
    EXPECT_FALSE(theApp.GetLookupManager().IsLookupRunning());
    // The cancel also ends the lookup's wait for the server.
    EXPECT_TRUE(WorkerThreads::StopAll(std::chrono::seconds(60)));
    EXPECT_EQ(CFreedbManager::GetRunningLookupCount(), 0);
    QApplication::processEvents();
    EXPECT_EQ(GetFirstTrackItem()->tags.title.ToStdString(), title);
    server.Stop();
    frame.reset();
  }
}

// An overwrite question that the worker cannot get past until the test lets it: a worker that
// sees no stop for as long as that.
class StuckOverwriteQuestion : public IOverwriteDialogService {
public:
  int AskOverwrite(const std::string&) override {
    asked = true;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_released; });
    return OverwriteAnswerCancel;
  }
  bool AskRenamedPath(const std::string&, const std::string&, std::string&) override { return false; }
  void Release() {
    {
      std::lock_guard lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }
  std::atomic<bool> asked{false};

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_released = false;
};

TEST_F(ExitStopTest, AWorkerThatIgnoresStopKeepsTheProgramBusyAndTheWaitTakesNoCommand) {
  CTrackwrightMainFrame& f = Open(ModeCdToMp3, {3000, 3000});
  StuckOverwriteQuestion question;
  IOverwriteDialogService* previous = SetOverwriteDialogService(&question);
  struct Restore {
    StuckOverwriteQuestion& question;
    IOverwriteDialogService* previous;
    ~Restore() {
      question.Release();
      SetOverwriteDialogService(previous);
    }
  } restore{question, previous};
  theSettings.SetExistingFilePolicy(0);
  CTrackItem* first = GetFirstTrackItem();
  fs::create_directories(fs::path(first->GetWavPath().GetText()).parent_path());
  testsupport::WriteFile(first->GetWavPath().GetText(), "an earlier rip");
  Click(kStartButton);
  ASSERT_TRUE(theApp.IsBusy());
  ASSERT_TRUE(guitest::WaitUntil([&] { return question.asked.load(); }, 120000));
  const std::vector<CTrackItem*> items = workertest::Items();

  // While Stop waits, the user presses Refresh CD and the close box: neither runs inside it.
  bool triedDuringWait = false;
  QTimer::singleShot(500, &f, [&] {
    triedDuringWait = true;
    QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier);
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);  // as the window system sends it
    QApplication::instance()->notify(&f, &close);
  });
  Click(kStartButton);
  EXPECT_TRUE(triedDuringWait);
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(workertest::Items(), items);

  // Left running after the wait: still busy, and Refresh CD and Clear are refused.
  ASSERT_TRUE(IsConversionThreadRunning());
  EXPECT_TRUE(theApp.IsBusy());
  EXPECT_FALSE(Enabled(kCmdRefreshCd));
  QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(workertest::Items(), items);
  EXPECT_FALSE(ChooseFromMenu(1, Qt::Key_E, kCmdClearStatusAll));
  EXPECT_EQ(workertest::Items(), items);

  // Once the worker has ended, the program is idle again.
  question.Release();
  ASSERT_TRUE(guitest::WaitUntil([] { return !theApp.IsBusy(); }, 120000));
  EXPECT_FALSE(IsConversionThreadRunning());
  EXPECT_FALSE(f.IsProgressTimerActive());
  EXPECT_TRUE(first->checked.load());
  EXPECT_TRUE(Enabled(kCmdRefreshCd));
}

}  // namespace
