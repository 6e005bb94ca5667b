#include "audio/ConversionWorker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/Mp3Encoder.h"
#include "audio/Mp3ToWav.h"
#include "audio/OggVorbis.h"
#include "audio/Ripping.h"
#include "audio/WmaConversion.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/SystemUtils.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/MainThreadInvoker.h"
#include "platform/MessageBox.h"
#include "platform/WorkerThreads.h"

namespace {

// One run's control block. The worker keeps its own, so that a worker that did not stop in time
// goes on seeing its stop flag after the main thread has moved on.
struct RunControl {
  std::atomic<int> stop{0};
  std::atomic<int> acknowledge{0};
  std::atomic<bool> overwriteAll{false};
  std::atomic<bool> skipAll{false};
  // Cancelled from the worker, or a stop seen inside a converter: nothing more is done.
  std::atomic<bool> ending{false};
  // A converter failed with an exception: the run ends as a failure.
  std::atomic<bool> failed{false};
  // Target folders that could not be made (the worker's alone): the user is told once each.
  std::set<std::string> unmakeableFolders;
  // Items whose WAV this run ripped as a temporary file (the worker's alone).
  std::vector<CTrackItem*> temporaryWavs;
  // A thread was started for the run / its body has returned.
  bool started = false;
  std::atomic<bool> finished{false};
};

std::mutex g_runMutex;  // guards g_run
std::shared_ptr<RunControl> g_run = std::make_shared<RunControl>();
thread_local RunControl* t_run = nullptr;

// The worker's own block; on other threads the current run's.
RunControl& Run() {
  if (t_run) return *t_run;
  std::lock_guard lock(g_runMutex);
  return *g_run;
}

std::shared_ptr<RunControl> CurrentRun() {
  std::lock_guard lock(g_runMutex);
  return g_run;
}

bool Ending() {
  RunControl& run = Run();
  return run.stop.load() != 0 || run.ending.load();
}

// The steps an item needs, decided on the main thread when the pass takes it.
struct ItemSteps {
  bool extraction = false;
  bool fileConversion = false;
};

// An item whose conversion failed in this run keeps its check mark but is not taken again.
bool IsQueued(const CTrackItem& item, bool readingPass) {
  return item.IsQueuedForPass(readingPass) && item.conversionError.IsEmpty();
}

// Decisions about an item that is not busy read its paths, which the main thread may be
// rewriting; they are made on the main thread, which marks the item busy in the same call so
// that its paths stay as they are until the converter is done with it.
bool TakeItem(CTrackItem* item, bool readingPass, ItemSteps& steps) {
  bool taken = false;
  MainThread::Invoke([&] {
    if (!IsQueued(*item, readingPass)) return;
    steps.extraction = item->NeedsExtraction();
    steps.fileConversion = item->NeedsFileConversion();
    item->busy = true;
    taken = true;
  });
  return taken;
}

// The second step of CD to MP3 after its rip.
bool TakeForEncoding(CTrackItem* item) {
  bool taken = false;
  MainThread::Invoke([&] {
    if (!item->NeedsFileConversion()) return;
    item->busy = true;
    taken = true;
  });
  return taken;
}

bool HasItemsToConvert(bool readingPass) {
  bool any = false;
  MainThread::Invoke([&] {
    for (const CTrackItem* item = GetFirstTrackItem(); item && !any; item = item->next)
      any = IsQueued(*item, readingPass);
  });
  return any;
}

// The text of the exception being handled.
std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    if (*e.what()) return e.what();
  } catch (...) {
  }
  return "unknown error";
}

// A converter threw: the item keeps its check mark and shows the error, the user is told which
// item failed and why, and the run ends as a failure.
void MarkItemFailed(CTrackItem* item, const std::string& error) {
  Run().failed = true;
  item->checked = true;
  MainThread::Invoke([&] { item->conversionError = ("Failed: " + error).c_str(); });
}

void ReportFailedItem(CTrackItem* item, const std::string& error) {
  MarkItemFailed(item, error);
  CStr title;
  CStr target;
  MainThread::Invoke([&] {
    title = item->tags.title;
    target = item->GetOutputFilePath();
  });
  if (Ending()) return;  // a stop asks nothing more
  MsgBox::Show("Unable to convert the \"" + title.ToStdString() + "\" track into the file:\n\n" +
                   target.ToStdString() + "\n\n" + error,
               {}, MsgBox::IconError);
}

// The mount point of the file system that holds the folder (or its nearest existing ancestor).
std::string MountPointOf(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  while (::stat(path.c_str(), &st) != 0) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return folder;
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  const dev_t device = st.st_dev;
  while (path != "/") {
    const size_t slash = path.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat up;
    if (::stat(parent.c_str(), &up) != 0 || up.st_dev != device) break;
    path = parent;
  }
  return path;
}

int WholeMegabytes(double bytes) {
  const double mb = bytes / 1048576.0;
  if (mb < 1.0) return 1;
  return mb >= 2147483647.0 ? 2147483647 : static_cast<int>(mb);
}

// Makes the item's target folder. One that cannot be made fails the item, which keeps its check
// mark; the user hears of each such folder once in a run, with the system's reason.
bool MakeTargetFolder(CTrackItem* item, const CStr& folder) {
  const int error = MakeFolderPath(folder);
  if (error == 0) return true;
  const std::string reason = std::error_code(error, std::generic_category()).message();
  MarkItemFailed(item, "Unable to create the folder \"" + folder.ToStdString() + "\": " + reason);
  if (!Ending() && Run().unmakeableFolders.insert(folder.ToStdString()).second)
    MsgBox::Show("Unable to create the output folder:\n\n" + folder.ToStdString() + "\n\n" + reason, {},
                 MsgBox::IconError);
  return false;
}

// Repeats until the target has room or the user cancels. False when the item is not to be
// converted now: its folder cannot be made, or the run was cancelled (ended from the worker)
// or stopped.
bool CheckFreeSpace(CTrackItem* item) {
  if (!MakeTargetFolder(item, item->GetTargetPart().folder)) return false;
  for (;;) {
    const CTrackFormatInfo& target = item->GetTargetPart();
    const CStr folder = target.folder;
    const double required = static_cast<double>(target.size.load());
    const double free = GetFreeDiskSpace(folder);
    if (free >= required) return true;
    if (Ending()) return false;  // a stop asks nothing more
    char text[1024];
    std::snprintf(text, sizeof text,
                  "There's not enough free space on destination drive.\n\nDrive %s:\n\tFree:\t\t"
                  "%d  MB\n\tRequired:\t%d  MB  (minimal)",
                  MountPointOf(folder.ToStdString()).c_str(), WholeMegabytes(free),
                  WholeMegabytes(required));
    item->busy = true;
    const int answer = MsgBox::Show(text, {}, MsgBox::IconError | MsgBox::RetryCancel);
    if (answer != MsgBox::Retry) {
      item->busy = false;
      EndConversionRunFromWorker();
      return false;
    }
  }
}

void ConvertItem(CTrackItem* item, const ItemSteps& steps) {
  if (!CheckFreeSpace(item)) return;
  switch (theSettings.GetMode()) {
    case ModeCdToWav:
      if (steps.extraction) RipCdToWav(item);
      break;
    case ModeCdToMp3: {
      bool encode = steps.fileConversion;
      if (steps.extraction) {
        RipCdToWav(item);
        if (item->wav.present.load() && item->wav.deleteAfter) Run().temporaryWavs.push_back(item);
        // With "ExtractAllBeforeEncode" every track is ripped in pass 1 and encoded in pass 0.
        if (theSettings.GetExtractAllFirst() || Ending()) break;
        encode = TakeForEncoding(item);
      }
      if (encode && !Ending()) ConvertWavToMp3(item);
      break;
    }
    case ModeWavToMp3:
      if (steps.fileConversion) ConvertWavToMp3(item);
      break;
    case ModeWavToOgg:
      if (steps.fileConversion) ConvertWavToOgg(item);
      break;
    case ModeOggToWav:
      if (steps.fileConversion) ConvertOggToWav(item);
      break;
    case ModeCdToOgg:
      if (steps.extraction) ConvertCdToOgg(item);
      break;
    case ModeCdToWma:
      if (steps.extraction) ConvertCdToWma(item);
      break;
    case ModeWmaToWav:
      if (steps.fileConversion) ConvertWmaToWav(item);
      break;
    case ModeWavToWma:
      if (steps.fileConversion) ConvertWavToWma(item);
      break;
    case ModeMp3ToWav:
      if (steps.fileConversion) ConvertMp3ToWav(item);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- the run control block ----

std::atomic<int>& GetConversionStopFlag() { return Run().stop; }
bool IsOverwriteAllChosen() { return Run().overwriteAll.load(); }
bool IsSkipAllChosen() { return Run().skipAll.load(); }
void SetOverwriteAllChosen() { Run().overwriteAll = true; }
void SetSkipAllChosen() { Run().skipAll = true; }

// ---- the main thread's side ----

bool StartConversionThread() {
  std::lock_guard lock(g_runMutex);
  // Only one worker at a time, also when the last one did not stop in time.
  if (g_run->started && !g_run->finished.load()) return false;
  // A new run tries again what failed in the last one.
  for (CTrackItem* item = GetFirstTrackItem(); item; item = item->next)
    item->conversionError.Empty();
  auto run = std::make_shared<RunControl>();
  run->started = true;
  try {
    WorkerThreads::Start(
        [run] {
          t_run = run.get();
          ConversionThreadProc();
          t_run = nullptr;
          run->finished = true;
        },
        [run] { run->stop = 1; });
  } catch (const std::system_error&) {
    return false;
  }
  g_run = run;
  return true;
}

bool IsConversionThreadRunning() {
  std::lock_guard lock(g_runMutex);
  // Also a worker that was left to finish on its own.
  return g_run->started && !g_run->finished.load();
}

void StopConversionAndWait() {
  std::shared_ptr<RunControl> run = CurrentRun();
  if (!run->started) return;
  if (!run->finished.load()) {
    run->acknowledge = 0;
    run->stop = 1;
    // The worker may be waiting for the main thread (a question to the user), which goes on
    // answering while it waits.
    if (!MainThread::WaitUntil([&run] { return run->finished.load(); },
                               std::chrono::seconds(kStopWaitSeconds)))
      return;  // left to finish on its own: it keeps its stop flag and does nothing more
  }
  run->stop = 0;
  run->acknowledge = 0;
}

// ---- the worker's side ----

namespace {

// A run that ends early leaves none of the temporary WAVs it ripped behind; their tracks are
// ripped again by the next run.
void DeleteTemporaryWavs(RunControl& run) {
  for (CTrackItem* item : run.temporaryWavs)
    MainThread::Invoke([item] {
      if (!item->wav.present.load() || !item->wav.deleteAfter) return;
      ::unlink(item->GetWavPath().GetText());
      item->wav.present = false;
      item->EstimateMp3Size();
    });
  run.temporaryWavs.clear();
}

}  // namespace

void ConversionThreadProc() {
  RunControl& run = Run();
  try {
    CreateFolderPath(theSettings.GetOutputFolder());
    RunConversionPass(1);
    RunConversionPass(0);
    if (Ending()) DeleteTemporaryWavs(run);
  } catch (...) {
    // Nothing escapes the thread; the run ends, as a failure.
    run.failed = true;
    if (run.stop.load() == 0)
      MsgBox::Show("The conversion stopped after an error:\n\n" + CurrentExceptionText(), {},
                   MsgBox::IconError);
  }
  run.acknowledge = run.stop.load();
  if (run.stop.load() == 0) {
    if (IApplicationServices* app = GetApplicationServices())
      app->OnConversionFinished(run.failed.load());
  }
}

void RunConversionPass(int pass) {
  const bool readingPass = pass != 0;
  while (!Ending() && HasItemsToConvert(readingPass)) {
    // The list is not changed while a run is active; only its items' fields are.
    for (CTrackItem* item = GetFirstTrackItem(); item; item = item->next) {
      if (Ending()) return;
      ItemSteps steps;
      if (!TakeItem(item, readingPass, steps)) continue;
      std::string error;
      try {
        ConvertItem(item, steps);
      } catch (...) {
        error = CurrentExceptionText();
      }
      item->busy = false;
      if (!error.empty()) ReportFailedItem(item, error);
    }
  }
}

void EndConversionRunFromWorker() { Run().ending = true; }

void StopConversionWorker() {
  RunControl& run = Run();
  run.acknowledge = 1;
  run.ending = true;
}

bool IsConversionRunEnding() { return Ending(); }

CStr GetItemTitle(const CTrackItem* item) {
  CStr title;
  MainThread::Invoke([&] { title = item->tags.title; });
  return title;
}
