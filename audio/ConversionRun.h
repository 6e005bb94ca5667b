// The current conversion run as the converters see it: its stop flag, the run-wide answers of
// the existing-file check, and how a converter ends the run. The conversion worker
// (audio/ConversionWorker.h) starts the runs and keeps this state.
#pragma once

#include <atomic>

#include "core/Str.h"

class CTrackItem;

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
