// Helpers of the conversion worker tests: the main thread's event loop, a fake application
// object that records the end of a run, a scripted Overwrite File dialog, and Track List items
// built as the main window builds them (from files, or from a disc's table of contents).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/ConversionWorker.h"
#include "audio/ExistingFiles.h"
#include "audio/Mp3Encoder.h"
#include "cdrom/CdDrive.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/Playlists.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/MainThreadInvoker.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TestSupport.h"

namespace workertest {

// The main thread's event loop: questions and item decisions of the worker run there.
inline QCoreApplication& App() {
  static int argc = 1;
  static char arg0[] = "worker_test";
  static char* argv[] = {arg0, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The application object, busy while a worker runs.
class FakeApplication : public testsupport::FakeApplication {
public:
  FakeApplication() { isBusy = [] { return IsConversionThreadRunning(); }; }
};

// The Overwrite File dialog with scripted answers, answered on the main thread as the real one.
class ScriptedOverwriteDialog : public IOverwriteDialogService {
public:
  ScriptedOverwriteDialog() : m_previous(SetOverwriteDialogService(this)) {}
  ~ScriptedOverwriteDialog() override { SetOverwriteDialogService(m_previous); }

  void Answer(int answer) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
  }
  void RenameTo(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_renames.push_back(path);
  }
  // Runs on the worker before the question goes to the main thread.
  std::function<void()> beforeAsking;

  int AskOverwrite(const std::string& question) override {
    if (beforeAsking) beforeAsking();
    int answer = OverwriteAnswerCancel;
    MainThread::Invoke([&] {
      // As the real dialog: a stop that came first answers Cancel without asking.
      if (IsConversionStopRequested()) return;
      std::lock_guard lock(m_mutex);
      m_questions.push_back(question);
      if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
      }
    });
    return answer;
  }
  bool AskRenamedPath(const std::string& initialPath, const std::string& filter,
                      std::string& chosenPath) override {
    bool chosen = false;
    MainThread::Invoke([&] {
      std::lock_guard lock(m_mutex);
      m_renameQuestions.push_back(initialPath + "|" + filter);
      if (!m_renames.empty()) {
        chosenPath = m_renames.front();
        m_renames.pop_front();
        chosen = !chosenPath.empty();
      }
    });
    return chosen;
  }
  std::vector<std::string> Questions() const {
    std::lock_guard lock(m_mutex);
    return m_questions;
  }
  std::vector<std::string> RenameQuestions() const {
    std::lock_guard lock(m_mutex);
    return m_renameQuestions;
  }

private:
  mutable std::mutex m_mutex;
  std::deque<int> m_answers;
  std::deque<std::string> m_renames;
  std::vector<std::string> m_questions;
  std::vector<std::string> m_renameQuestions;
  IOverwriteDialogService* m_previous;
};

// The settings the worker fixtures start from: output into the folder, existing files asked
// about, an M3U playlist "list" with full paths, and the build's own MP3 encoder library.
inline void UseWorkerTestSettings(const std::string& outputFolder, bool playlistInSameFolder) {
  theSettings.SetOutputDir(outputFolder.c_str());
  theSettings.SetExistingFilePolicy(0);
  CPlaylistOptions playlist = theSettings.GetPlaylistOptions();
  playlist.disabled = 0;
  playlist.type = PlaylistM3u;
  playlist.fullPaths = 1;
  playlist.sameFolder = playlistInSameFolder ? 1 : 0;
  playlist.nameTemplate = "list";
  theSettings.SetPlaylistOptions(playlist);
  SetMp3EncoderLibraryFolder(TW_PROGRAM_DIR);
}

// What a test leaves behind: a worker that still runs is stopped and the list emptied.
inline void StopWorkerAndClearList() {
  if (IsConversionThreadRunning()) StopConversionAndWait();
  ClearTrackList();
}

// The settings as they were before the fixture changed them.
inline void RestoreSettingsAfterWorkerTest() {
  SetMp3EncoderLibraryFolder("");
  theSettings.Load();
}

// Pumps the main thread's events until the worker has ended (each turn calls onTurn); false
// when it is still running after the time-out.
inline bool WaitForWorker(const std::function<void()>& onTurn = {}, int seconds = 180) {
  App();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (IsConversionThreadRunning()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (onTurn) onTurn();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  QCoreApplication::processEvents();
  return true;
}

// Pumps events until the condition holds; false on time-out.
inline bool PumpUntil(const std::function<bool()>& condition, int seconds = 120) {
  App();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

// Starts a run and waits for its end.
inline ::testing::AssertionResult RunConversion(const std::function<void()>& onTurn = {}) {
  App();
  if (!StartConversionThread()) return ::testing::AssertionFailure() << "no worker started";
  if (!WaitForWorker(onTurn)) return ::testing::AssertionFailure() << "the run did not end";
  return ::testing::AssertionSuccess();
}

// Starts a run and stops it (waiting for the worker's end) once the item is busy and at least
// `percent` done: a stop in the middle of the item's work.
inline ::testing::AssertionResult StopRunAt(const CTrackItem& item, int percent) {
  App();
  if (!StartConversionThread()) return ::testing::AssertionFailure() << "no worker started";
  if (!PumpUntil([&] { return item.busy && item.percent >= percent; }))
    return ::testing::AssertionFailure() << "the item never got to " << percent << "%";
  StopConversionAndWait();
  return ::testing::AssertionSuccess();
}

// A run during which no file can grow past `bytes`: writes beyond fail as on a full disk.
inline ::testing::AssertionResult RunConversionOnAFullDisk(rlim_t bytes) {
  struct rlimit old;
  if (::getrlimit(RLIMIT_FSIZE, &old) != 0) return ::testing::AssertionFailure() << "getrlimit";
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = old;
  small.rlim_cur = bytes;
  ::testing::AssertionResult ran = ::testing::AssertionFailure() << "setrlimit";
  if (::setrlimit(RLIMIT_FSIZE, &small) == 0) {
    ran = RunConversion();
    ::setrlimit(RLIMIT_FSIZE, &old);
  }
  ::sigaction(SIGXFSZ, &previous, nullptr);
  return ran;
}

// An input file item of the current mode, appended to the list with the current settings.
inline CTrackItem* AddFileItem(const std::string& path, int trackNumber) {
  auto* item = new CTrackItem(path.c_str());
  item->tags.track = trackNumber;
  CTrackItem* tail = GetLastTrackItem();
  AppendTrackItem(item, tail);
  item->EstimateWavSize();
  item->ApplyMp3Settings();
  item->UpdateOutputNames();
  return item;
}

// The CD refresh of the main window: one item per track of the disc in the drive.
inline void FillTrackListFromDisc(CCdDrive* drive) {
  CTrackItem* tail = GetLastTrackItem();
  drive->RefreshToc();
  for (int t = 1; t <= drive->GetTrackCount(); ++t) {
    auto* item = new CTrackItem("");
    item->cd.present = true;
    item->cd.trackIndex = t - 1;
    item->cd.isAudio = drive->IsAudioTrack(t);
    item->cd.startSector = static_cast<uint32_t>(drive->GetTrackStart(t));
    item->cd.endSector = static_cast<uint32_t>(drive->GetTrackEnd(t));
    item->cd.byteLength = (item->cd.endSector - item->cd.startSector) * 2352;
    item->SetPlayTime(static_cast<int>(item->cd.endSector - item->cd.startSector), false);
    item->tags.track = t;
    item->tags.title = CStr(("Track " + std::to_string(t)).c_str());
    AppendTrackItem(item, tail);
    item->ApplyWavSettings();
    item->ApplyMp3Settings();
    item->UpdateOutputNames();
  }
}

inline std::vector<CTrackItem*> Items() {
  std::vector<CTrackItem*> items;
  for (CTrackItem* i = GetFirstTrackItem(); i; i = i->next) items.push_back(i);
  return items;
}

}  // namespace workertest
