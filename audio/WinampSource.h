// The input plug-in host: the plug-ins "in_*.so" of the "Plugins" folder next to the program,
// loaded once at start-up, and the audio source that plays a file through one of them into an
// output module of the host's own. That output module sounds nothing: it hands the decoded PCM
// to the reading converter through a ring of 32 blocks of 8200 bytes.
//
// Threads: the plug-in decodes on its own thread (the output module's Open and Write); the
// converter reads on its thread. All host state is process-wide, so one plug-in source plays at
// a time; another Open fails while one plays.
#pragma once

#include <string>
#include <vector>

#include "audio/AudioSource.h"
#include "audio/InputPlugin.h"
#include "platform/SharedLibrary.h"

// The ring: blocks of 8200 bytes, 32 of them.
constexpr int kPluginBlockBytes = 8200;
constexpr int kPluginBlockCount = 32;
// How long Open waits for the plug-in to open its output, and Read for the next block of a
// stream that has not ended, before the plug-in counts as stalled.
constexpr int kPluginOpenWaitMs = 15000;
constexpr int kPluginStallMs = 10000;
// Tests shorten the waits; 0 restores the default.
void SetPluginWaitTimes(int openWaitMs, int stallMs);

struct LoadedInputPlugin {
  CStr fileName;
  CStr extensions;  // the first text of the extension list, lower-cased
  SharedLibrary library;
  InputModule* module = nullptr;
};

// The folder the plug-ins are loaded from: "Plugins/" next to the program.
std::string GetPluginFolder();
// Loads every "in_*.so" of the folder (the program's Plugins folder when empty) in name order and
// initialises those that decode into the host's output; the others are quit and released.
// Plug-ins loaded before are unloaded first. Answers the number kept.
int LoadWinampPlugins(void* mainWindow, const std::string& folder = {});
// Quits and releases every kept plug-in.
void UnloadWinampPlugins();
const std::vector<LoadedInputPlugin>& GetWinampPlugins();

class CWinampSource : public CAudioSource {
public:
  ~CWinampSource() override;
  // Picks the first plug-in that says the file is its own or lists its extension, starts it and
  // waits until it has opened the output. False (after "Error 1395" when no plug-in takes the
  // file) when the file cannot be played.
  bool Open(const CStr& path) override;
  int Close() override;
  // Up to the count from the ring; 0 at the end of the stream or after Close, -1 when the plug-in
  // failed or stalled.
  long Read(void* buffer, int bytes) override;
  int GetDurationMs() override;
  int GetPositionMs() override;
  void Flush() override;
  void Pause() override;
  void ShowInfoBox(void* parent) override;
  int64_t Seek(int64_t value, char unit) override;

private:
  InputModule* m_module = nullptr;
  bool m_ownsHost = false;
  uint32_t m_bytesRequested = 0;
};
