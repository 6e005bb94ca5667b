// The conversion worker: one background thread per run that turns every checked Track List item
// into the output of the current mode. It makes two passes over theTrackList (1 reading from the
// CD, 0 converting files), checks the free space of each item's target and calls the mode's
// converter. It reports through the items' progress fields and ends a run that finished by
// itself (or that the user cancelled in a question) through
// IApplicationServices::OnConversionFinished, called on the worker thread. A converter that
// throws fails its item: the item stays checked with the error as its status, is not taken again
// in the run, the user is told which item failed and why, and the run ends as a failure.
//
// Threads: the main thread starts and stops runs; the worker never touches a window. Questions
// reach the user through the message-box function and the installed Overwrite File dialog
// service, both of which block only the worker. The worker reads an item's path strings only
// while the item is busy (the main thread leaves the paths of busy items alone); the decisions
// that read the paths of items that are not busy, and every change of an item's paths or WAV
// header, are made on the main thread (MainThread::Invoke).
#pragma once

#include <atomic>

#include "core/Str.h"

class CTrackItem;

// How long the main thread waits for a stopped worker before leaving it to finish on its own.
constexpr int kStopWaitSeconds = 10;

// ---- the run control block ----

// The current run's stop flag: set to 1 by the main thread to ask the worker to stop, read by
// the worker and every converter between steps and once per block in their loops. On the worker
// thread this is always its own run's flag, also after a newer run has started.
std::atomic<int>& GetConversionStopFlag();
inline bool IsConversionStopRequested() { return GetConversionStopFlag().load() != 0; }
// The run-wide answers of the existing-file check ("FES" or the dialog's Overwrite All / Skip
// All); cleared when a run starts. Overwrite all wins over skip all.
bool IsOverwriteAllChosen();
bool IsSkipAllChosen();
void SetOverwriteAllChosen();
void SetSkipAllChosen();

// ---- the main thread's side ----

// Clears the run control block and starts the worker. False when the thread could not be started
// or the worker of an earlier run is still running (one that did not stop in time).
bool StartConversionThread();
// A worker thread exists and has not ended yet.
bool IsConversionThreadRunning();
// Asks the worker to stop and waits for it to end, answering the worker's calls meanwhile (it may
// be waiting for the main thread to answer a question) but not what the user does. A worker that has not
// ended after kStopWaitSeconds is left to finish on its own; it does nothing more to the run.
// The worker does not call OnConversionFinished after a stop.
void StopConversionAndWait();

// ---- the worker's side ----

// The thread body: creates the output folder, makes pass 1 then pass 0, then ends the run.
void ConversionThreadProc();
// One pass (1 reading from the CD, 0 file conversion): sweeps the list from its head until no
// item is queued for the pass any more or the run is stopped or ended. Each item it takes gets
// the free-space check of its target and the mode's converter.
void RunConversionPass(int pass);
// Ends the run from the worker (Cancel in the free-space question or in the Overwrite File
// dialog): nothing more of the item or the run is done; the worker calls OnConversionFinished
// unless a stop was requested. The caller returns at once.
void EndConversionRunFromWorker();
// A stop seen inside a converter: the acknowledge word becomes 1 and nothing more is done; the
// worker ends without OnConversionFinished. The caller returns at once.
void StopConversionWorker();
// The stop flag is set or the run is being ended: converters and loops return.
bool IsConversionRunEnding();

// An item's title, copied on the main thread, which may be editing the tags.
CStr GetItemTitle(const CTrackItem* item);
