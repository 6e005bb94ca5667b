// The conversion worker: one background thread per run that turns every checked Track List item
// into the output of the current mode. It makes two passes over theTrackList (1 reading from the
// CD, 0 converting files), checks the free space of each item's target and calls the mode's
// converter. It reports through the items' progress fields and ends a run that finished by
// itself (or that the user cancelled in a question) through
// IApplicationServices::OnConversionFinished, called on the worker thread. A converter that
// throws fails its item: the item stays checked with the error as its status, is not taken again
// in the run, the user is told which item failed and why, and the run ends as a failure.
//
// Results in the audio layer: the converters answer nothing; each ends its item itself (check
// mark, status and a message through MsgBox::Show), and a stop or a Cancel ends the run through
// ConversionRun.h. Encoders, decoders and sources answer false (a read: -1) with the reason in
// Error() or LastError(); what a converter throws fails its item, as above.
//
// Threads: the main thread starts and stops runs; the worker never touches a window. Questions
// reach the user through the message-box function and the installed Overwrite File dialog
// service, both of which block only the worker. The worker reads an item's path strings only
// while the item is busy (the main thread leaves the paths of busy items alone); the decisions
// that read the paths of items that are not busy, and every change of an item's paths or WAV
// header, are made on the main thread (MainThread::Invoke).
#pragma once

#include "audio/ConversionRun.h"

// How long the main thread waits for a stopped worker before leaving it to finish on its own.
constexpr int kStopWaitSeconds = 10;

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