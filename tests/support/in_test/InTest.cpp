// An input plug-in for the host tests whose behaviour is chosen by the file's extension:
// "big" writes the file's bytes in one write of any size and ends; "stall" writes one block and
// then delivers nothing more; "mute" never opens the output; "fail" writes one block and reports
// a decoding error; "dsp" checks that the host's DSP callback answers the samples it was given;
// "seek" fills the ring with blocks of 'A' until its write blocks, and after a seek flushes and
// writes eight blocks of 'B' and ends (a seek is taken only while its write is blocked).
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "audio/InputPlugin.h"

namespace {

InputModule g_module;
std::thread g_thread;
std::atomic<bool> g_stop{false};
std::atomic<int> g_seekTo{-1};
std::atomic<bool> g_inWrite{false};
std::string g_kind;

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

void WaitForStop() {
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void Run(std::string path) {
  const std::string kind = Extension(path);
  if (kind == "mute") return WaitForStop();
  OutputModule* out = g_module.outMod;
  out->Open(8000, 1, 16, -1, -1);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (kind == "dsp") {
    std::string samples(4000, '\1');
    const int n = g_module.DspDoSamples(reinterpret_cast<short*>(samples.data()), 2000, 16, 1, 8000);
    if (n != 2000) return g_module.EndOfStream(1);
  }
  if (kind == "big" || kind == "dsp") {
    if (out->Write(bytes.data(), static_cast<int>(bytes.size())) != 0) return;
    return g_module.EndOfStream(0);
  }
  if (kind == "seek") {
    std::string block(1000, 'A');
    int after = 0;
    while (!g_stop && after < 8) {
      const int to = g_seekTo.exchange(-1);
      if (to >= 0) {
        out->Flush(to);
        block.assign(1000, 'B');
      }
      g_inWrite = true;
      const int stopped = out->Write(block.data(), static_cast<int>(block.size()));
      g_inWrite = false;
      if (stopped != 0) return;
      if (block[0] == 'B') ++after;
    }
    if (!g_stop) g_module.EndOfStream(0);
    return WaitForStop();
  }
  std::string block(1000, '\7');
  if (out->Write(block.data(), static_cast<int>(block.size())) != 0) return;
  if (kind == "fail") return g_module.EndOfStream(1);
  WaitForStop();
}

// The seek of a "seek" file waits (a bounded time) until the plug-in's write is blocked on a full ring.
void SetOutputTime(int ms) {
  if (g_kind == "seek") {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(g_inWrite && g_module.outMod->CanWrite() == 0) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  g_seekTo = ms;
}

int Play(const char* file) {
  g_stop = false;
  g_seekTo = -1;
  g_kind = Extension(file);
  g_thread = std::thread(Run, std::string(file));
  return 0;
}

void Stop() {
  g_stop = true;
  if (g_thread.joinable()) g_thread.join();
}

int IsOurFile(const char*) { return 0; }
int Zero() { return 0; }
void Nothing() {}

}  // namespace

extern "C" __attribute__((visibility("default"))) InputModule* winampGetInModule2() {
  g_module.version = TW_INPUT_MODULE_VERSION;
  g_module.description = "Trackwright test plug-in";
  g_module.fileExtensions = "big;stall;mute;fail;dsp;seek\0Test files\0";
  g_module.usesOutputPlugin = 1;
  g_module.Init = Nothing;
  g_module.Quit = Stop;
  g_module.IsOurFile = IsOurFile;
  g_module.Play = Play;
  g_module.Pause = Nothing;
  g_module.UnPause = Nothing;
  g_module.Stop = Stop;
  g_module.GetLength = Zero;
  g_module.GetOutputTime = Zero;
  g_module.SetOutputTime = SetOutputTime;
  return &g_module;
}
