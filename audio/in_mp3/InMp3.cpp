// Our MP3 input plug-in: decodes MPEG audio (Layer I, II and III) with libmpg123 on a thread of
// its own into the host's output module, as 16-bit samples at the stream's rate and channels.
#include <mpg123.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/InputPlugin.h"

#define TW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// winampGetInModule2 fills in the plug-in's half. outMod, SetInfo and EndOfStream come from the
// host and must be in place before Play starts the thread.
InputModule g_module;

// State shared by the host's calls and the decoder thread. Play sets the plain fields before it
// starts the thread and StopPlaying frees the handle after the join, so Decode uses them without
// the mutex. Decode must never take it, since StopPlaying holds it while joining.
struct Player {
  std::mutex mutex;  // Play and Stop
  std::thread thread;
  mpg123_handle* handle = nullptr;
  long rate = 0;
  int channels = 0;
  std::atomic<int> lengthMs{0};
  std::atomic<int64_t> decodedFrames{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> paused{false};
  // -1 means no request. A new request replaces one not yet served.
  std::atomic<int> seekMs{-1};
};
Player g_player;

void Decode() {
  Player& p = g_player;
  OutputModule* out = g_module.outMod;
  // The bitrate first, so that the host knows it once the output is open.
  mpg123_frameinfo info;
  if (mpg123_info(p.handle, &info) == MPG123_OK)
    g_module.SetInfo(info.bitrate, static_cast<int>(p.rate / 1000), p.channels == 2, 1);
  if (out->Open(static_cast<int>(p.rate), p.channels, 16, -1, -1) < 0) {
    g_module.EndOfStream(1);
    return;
  }
  std::vector<unsigned char> buffer(8192);
  bool failed = false;
  while (!p.stop) {
    // Checked ahead of the seek, so a seek made during a pause waits until playing goes on.
    if (p.paused) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // Taken and cleared in one step, so a request arriving meanwhile isn't lost. 1,500 ms at
    // 44,100 Hz seeks to frame 66,150.
    const int seek = p.seekMs.exchange(-1);
    if (seek >= 0) {
      const off_t at = mpg123_seek(p.handle, static_cast<off_t>(int64_t{seek} * p.rate / 1000), SEEK_SET);
      if (at >= 0) p.decodedFrames = at;
      // What the output holds is from before the seek.
      out->Flush(seek);
    }
    size_t done = 0;
    const int r = mpg123_read(p.handle, buffer.data(), buffer.size(), &done);
    // mpg123 can return data along with a result other than MPG123_OK, so the samples go out
    // before the result is judged.
    if (done > 0) {
      if (out->Write(reinterpret_cast<char*>(buffer.data()), static_cast<int>(done)) != 0) return;
      p.decodedFrames += static_cast<int64_t>(done / (2 * p.channels));
    }
    if (r == MPG123_DONE) break;
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
      failed = true;
      break;
    }
  }
  // After a stop the host isn't told that the track ran out, because it ended the playing itself.
  if (!p.stop) g_module.EndOfStream(failed ? 1 : 0);
}

void CloseHandle() {
  if (g_player.handle) {
    mpg123_close(g_player.handle);
    mpg123_delete(g_player.handle);
    g_player.handle = nullptr;
  }
}

// The order matters: the flag ends the loop, the join waits for the thread's last use of handle
// and output, and only then are both closed. It also works when no thread runs.
void StopPlaying() {
  std::lock_guard lock(g_player.mutex);
  g_player.stop = true;
  if (g_player.thread.joinable()) g_player.thread.join();
  CloseHandle();
  if (g_module.outMod) g_module.outMod->Close();
}

int Play(const char* file) {
  // Called before the lock, because StopPlaying takes the same mutex, which isn't recursive.
  StopPlaying();
  std::lock_guard lock(g_player.mutex);
  Player& p = g_player;
  int err = 0;
  p.handle = mpg123_new(nullptr, &err);
  if (!p.handle) return 1;
  mpg123_param(p.handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  int encoding = 0;
  if (mpg123_open(p.handle, file) != MPG123_OK ||
      mpg123_getformat(p.handle, &p.rate, &p.channels, &encoding) != MPG123_OK || p.rate <= 0 ||
      p.channels <= 0) {
    CloseHandle();
    return -1;
  }
  // One output format for the whole stream.
  mpg123_format_none(p.handle);
  mpg123_format(p.handle, p.rate, p.channels, MPG123_ENC_SIGNED_16);
  const off_t samples = mpg123_length(p.handle);
  // An unknown length, negative from mpg123, becomes 0; 441,000 samples at 44,100 Hz give 10,000
  // ms.
  p.lengthMs = samples > 0 ? static_cast<int>(int64_t{samples} * 1000 / p.rate) : 0;
  p.decodedFrames = 0;
  // StopPlaying left this true; without the reset Decode would skip its loop.
  p.stop = false;
  p.paused = false;
  p.seekMs = -1;
  p.thread = std::thread(Decode);
  return 0;
}

void Init() { mpg123_init(); }
void Quit() {
  StopPlaying();
  mpg123_exit();
}
void Pause() { g_player.paused = true; }
void UnPause() { g_player.paused = false; }
int IsPaused() { return g_player.paused ? 1 : 0; }
void Stop() { StopPlaying(); }
int GetLength() { return g_player.lengthMs; }
int GetOutputTime() {
  const long rate = g_player.rate;
  return rate > 0 ? static_cast<int>(g_player.decodedFrames * 1000 / rate) : 0;
}
// Negative times are held at 0, because -1 in seekMs means no request.
void SetOutputTime(int ms) { g_player.seekMs = ms < 0 ? 0 : ms; }
// The extension list decides.
int IsOurFile(const char*) { return 0; }
void Nothing(void*) {}
void NothingInt(int) {}
int InfoBox(const char*, void*) { return 0; }

// An empty name asks about the current track. A named file gets a handle of its own, so the one
// that is playing isn't disturbed.
void GetFileInfo(const char* file, char* title, int* lengthMs) {
  if (title) title[0] = '\0';
  if (!lengthMs) return;
  *lengthMs = 0;
  if (!file || !*file) {
    *lengthMs = g_player.lengthMs;
    return;
  }
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return;
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_open(h, file) == MPG123_OK &&
      mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK && rate > 0) {
    const off_t samples = mpg123_length(h);
    if (samples > 0) *lengthMs = static_cast<int>(int64_t{samples} * 1000 / rate);
  }
  mpg123_close(h);
  mpg123_delete(h);
}

}  // namespace

TW_EXPORT InputModule* winampGetInModule2() {
  InputModule& m = g_module;
  m.version = TW_INPUT_MODULE_VERSION;
  m.description = "Trackwright MPEG audio decoder";
  // An extension list and its description, each ended by a zero; the literal's own closing zero
  // adds the empty string that ends the whole list.
  m.fileExtensions = "mp3;mp2;mp1\0MPEG audio files (*.mp3;*.mp2;*.mp1)\0";
  m.isSeekable = 1;
  m.usesOutputPlugin = 1;
  m.Config = Nothing;
  m.About = Nothing;
  m.Init = Init;
  m.Quit = Quit;
  m.GetFileInfo = GetFileInfo;
  m.InfoBox = InfoBox;
  m.IsOurFile = IsOurFile;
  m.Play = Play;
  m.Pause = Pause;
  m.UnPause = UnPause;
  m.IsPaused = IsPaused;
  m.Stop = Stop;
  m.GetLength = GetLength;
  m.GetOutputTime = GetOutputTime;
  m.SetOutputTime = SetOutputTime;
  m.SetVolume = NothingInt;
  m.SetPan = NothingInt;
  return &m;
}
