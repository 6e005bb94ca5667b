// An input plug-in for the host tests whose behaviour is chosen by the file's extension:
// "big" writes the file's bytes in one write of any size and ends; "stall" writes one block and
// then delivers nothing more; "mute" never opens the output; "fail" writes one block and reports
// a decoding error; "dsp" checks that the host's DSP callback answers the samples it was given.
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
  std::string block(1000, '\7');
  if (out->Write(block.data(), static_cast<int>(block.size())) != 0) return;
  if (kind == "fail") return g_module.EndOfStream(1);
  WaitForStop();
}

int Play(const char* file) {
  g_stop = false;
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
void NothingInt(int) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) InputModule* winampGetInModule2() {
  g_module.version = TW_INPUT_MODULE_VERSION;
  g_module.description = "Trackwright test plug-in";
  g_module.fileExtensions = "big;stall;mute;fail;dsp\0Test files\0";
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
  g_module.SetOutputTime = NothingInt;
  return &g_module;
}
