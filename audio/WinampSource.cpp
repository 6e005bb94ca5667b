#include "audio/WinampSource.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/MessageBox.h"

namespace {

std::vector<LoadedInputPlugin> g_plugins;
std::atomic<int> g_openWaitMs{kPluginOpenWaitMs};
std::atomic<int> g_stallMs{kPluginStallMs};

CStr Lower(const char* text) {
  std::string s(text ? text : "");
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return CStr(s.c_str());
}

// ---- the host's state, shared by the plug-in's thread and the reading thread ----

constexpr int kWriterWakeFreeBlocks = kPluginBlockCount / 4;
constexpr int kReaderWakeFilledBlocks = 4;

struct Block {
  int length = 0;
  char data[kPluginBlockBytes];
};

struct Host {
  std::mutex mutex;
  // Everything but the two waits below: output opened, stream ended, stop, ring reset.
  std::condition_variable changed;
  // The two sides wake each other in batches, not for every block: the writer when a quarter of
  // the ring is free again, the reader when a few blocks are filled (or the stream ended).
  bool writerWaiting = false;
  bool readerWaiting = false;
  Block blocks[kPluginBlockCount];
  // The writer owns writeIndex and fills blocks; the reader owns readIndex and readOffset.
  int readIndex = 0;
  int writeIndex = 0;
  int readOffset = 0;  // bytes of the block at readIndex already delivered
  int freeBlocks = kPluginBlockCount;
  int64_t bufferedBytes = 0;
  bool stop = false;
  bool outputOpened = false;
  bool ended = false;  // the plug-in wrote its last block
  bool failed = false;
  // What the plug-in opened the output with.
  int rate = 0, channels = 0, bits = 0, bufferMs = 0, prebufferMs = 0;
  std::atomic<int> bitrate{128000};
  std::atomic<bool> inUse{false};
  // Raised by every reset: a write that waited across one holds audio from before it.
  unsigned ringGeneration = 0;

  // Under the mutex.
  void ResetRing() {
    freeBlocks = kPluginBlockCount;
    readIndex = writeIndex = readOffset = 0;
    bufferedBytes = 0;
    ++ringGeneration;
    changed.notify_all();
  }
};

Host& TheHost() {
  static Host host;
  return host;
}

// ---- the output module, called on the plug-in's thread ----

int OutOpen(int rate, int channels, int bits, int bufferMs, int prebufferMs) {
  Host& h = TheHost();
  std::lock_guard lock(h.mutex);
  h.rate = rate;
  h.channels = channels;
  h.bits = bits;
  h.bufferMs = bufferMs;
  h.prebufferMs = prebufferMs;
  h.outputOpened = true;
  h.changed.notify_all();
  return 500;
}

int OutWrite(char* data, int length) {
  Host& h = TheHost();
  if (!data || length <= 0) return 0;
  // A write larger than a block fills as many blocks as it needs.
  int offset = 0;
  std::unique_lock lock(h.mutex);
  const unsigned generation = h.ringGeneration;
  do {
    const int piece = std::min(length - offset, kPluginBlockBytes);
    if (!h.stop && h.freeBlocks < 2) {
      h.writerWaiting = true;
      h.changed.wait(lock, [&] { return h.stop || h.freeBlocks >= kWriterWakeFreeBlocks; });
      h.writerWaiting = false;
    }
    if (h.stop) return 1;
    // The ring was emptied (a seek) while this write waited: the rest is from before the seek.
    if (h.ringGeneration != generation) return 0;
    // Copied under the lock: a flush may reset the ring at any time.
    Block& block = h.blocks[h.writeIndex];
    block.length = piece;
    std::memcpy(block.data, data + offset, static_cast<size_t>(piece));
    h.writeIndex = (h.writeIndex + 1) % kPluginBlockCount;
    --h.freeBlocks;
    h.bufferedBytes += block.length;
    if (h.readerWaiting && kPluginBlockCount - h.freeBlocks >= kReaderWakeFilledBlocks)
      h.changed.notify_all();
    offset += piece;
  } while (offset < length);
  return 0;
}

int OutCanWrite() {
  Host& h = TheHost();
  std::lock_guard lock(h.mutex);
  return h.freeBlocks < 2 ? 0 : kPluginBlockBytes;
}

// A plug-in flushes when it seeks: nothing written before reaches the reader.
void OutFlush(int) {
  Host& h = TheHost();
  std::lock_guard lock(h.mutex);
  h.ResetRing();
}

int OutIsPlaying() {
  Host& h = TheHost();
  std::lock_guard lock(h.mutex);
  return h.freeBlocks != kPluginBlockCount;
}

int OutPause(int pause) { return 1 - pause; }
void OutNothing() {}
void OutNothingWindow(void*) {}
void OutNothingInt(int) {}
int OutZero() { return 0; }

OutputModule& TheOutputModule() {
  static OutputModule out = [] {
    OutputModule m{};
    m.version = 16;
    m.description = "Trackwright decoder output";
    m.id = 33;
    m.Config = OutNothingWindow;
    m.About = OutNothingWindow;
    m.Init = OutNothing;
    m.Quit = OutNothing;
    m.Open = OutOpen;
    m.Close = OutNothing;
    m.Write = OutWrite;
    m.CanWrite = OutCanWrite;
    m.IsPlaying = OutIsPlaying;
    m.Pause = OutPause;
    m.SetVolume = OutNothingInt;
    m.SetPan = OutNothingInt;
    m.Flush = OutFlush;
    m.GetOutputTime = OutZero;
    m.GetWrittenTime = OutZero;
    return m;
  }();
  return out;
}

// ---- the other host callbacks ----

void HostSetInfo(int bitrate, int, int, int) {
  if (bitrate > 0) TheHost().bitrate = bitrate >= 1000 ? bitrate : bitrate * 1000;
}
void HostEndOfStream(int failed) {
  Host& h = TheHost();
  std::lock_guard lock(h.mutex);
  h.ended = true;
  h.failed = failed != 0;
  h.changed.notify_all();
}
int HostOne() { return 1; }
int HostVsaMode(int*, int*) { return 0; }
int HostDspSamples(short*, int count, int, int, int) { return count; }
void HostSaVsaInit(int, int) {}
void HostPcm(void*, int, int, int) {}
void HostSaAdd(void*, int, int) {}
void HostVsaAdd(void*, int) {}
void HostVsaSetInfo(int, int) {}
void HostEq(int, char*, int) {}

void FillHostCallbacks(InputModule& m) {
  m.SAVSAInit = HostSaVsaInit;
  m.SAVSADeInit = OutNothing;
  m.SAAddPCMData = HostPcm;
  m.SAGetMode = HostOne;
  m.SAAdd = HostSaAdd;
  m.VSAAddPCMData = HostPcm;
  m.VSAGetMode = HostVsaMode;
  m.VSAAdd = HostVsaAdd;
  m.VSASetInfo = HostVsaSetInfo;
  m.DspIsActive = OutZero;
  m.DspDoSamples = HostDspSamples;
  m.EQSet = HostEq;
  m.SetInfo = HostSetInfo;
  m.outMod = &TheOutputModule();
  m.EndOfStream = HostEndOfStream;
}

// The extension is one of the list's tokens ("mp3;mp2").
bool ListsExtension(const CStr& list, const CStr& extension) {
  const char* p = list.GetText();
  const size_t n = static_cast<size_t>(extension.GetLength());
  while (*p) {
    const char* end = std::strchr(p, ';');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (length == n && std::strncmp(p, extension.GetText(), n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

}  // namespace

void SetPluginWaitTimes(int openWaitMs, int stallMs) {
  g_openWaitMs = openWaitMs > 0 ? openWaitMs : kPluginOpenWaitMs;
  g_stallMs = stallMs > 0 ? stallMs : kPluginStallMs;
}

// ---- loading ----

std::string GetPluginFolder() { return SharedLibrary::ProgramDirectory() + "Plugins/"; }

int LoadWinampPlugins(void* mainWindow, const std::string& folder) {
  UnloadWinampPlugins();
  std::string dir = folder.empty() ? GetPluginFolder() : folder;
  if (dir.back() != '/') dir += '/';
  TheOutputModule().mainWindow = mainWindow;
  TheOutputModule().instance = nullptr;

  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 6 && name.compare(0, 3, "in_") == 0 &&
          name.compare(name.size() - 3, 3, ".so") == 0)
        names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    LoadedInputPlugin plugin;
    // A path: loaded from exactly this folder, never searched for.
    if (!plugin.library.Load(dir + name)) continue;
    auto get = plugin.library.Function<GetInputModuleFunction>(TW_INPUT_MODULE_ENTRY);
    InputModule* module = get ? get() : nullptr;
    if (!module) continue;
    module->mainWindow = mainWindow;
    module->instance = nullptr;
    if (module->Init) module->Init();
    if (!module->usesOutputPlugin || !module->Play || !module->Stop) {
      if (module->Quit) module->Quit();
      continue;
    }
    plugin.fileName = name.c_str();
    plugin.extensions = Lower(module->fileExtensions);
    plugin.module = module;
    g_plugins.push_back(std::move(plugin));
  }
  return static_cast<int>(g_plugins.size());
}

void UnloadWinampPlugins() {
  for (LoadedInputPlugin& p : g_plugins)
    if (p.module && p.module->Quit) p.module->Quit();
  g_plugins.clear();
}

const std::vector<LoadedInputPlugin>& GetWinampPlugins() { return g_plugins; }

// ---- the source ----

CWinampSource::~CWinampSource() { Close(); }

bool CWinampSource::Open(const CStr& path) {
  Close();
  Host& h = TheHost();
  bool expected = false;
  if (!h.inUse.compare_exchange_strong(expected, true)) {
    m_error = "Another file is being decoded by an input plug-in.";
    return false;
  }
  m_ownsHost = true;
  {
    std::lock_guard lock(h.mutex);
    h.stop = false;
    h.outputOpened = false;
    h.ended = false;
    h.failed = false;
    h.ResetRing();
  }

  // The extension of the file name; "wav" when it has none.
  const CStr name = path.Mid(path.ReverseFind('/') + 1);
  const int dot = name.ReverseFind('.');
  const CStr extension = dot >= 0 ? Lower(name.Mid(dot + 1).GetText()) : CStr("wav");
  bufferSize = 9000;
  fileName = path;

  m_module = nullptr;
  for (const LoadedInputPlugin& p : g_plugins) {
    if ((p.module->IsOurFile && p.module->IsOurFile(path.GetText())) ||
        ListsExtension(p.extensions, extension)) {
      m_module = p.module;
      break;
    }
  }
  if (!m_module) {
    MsgBox::Show("Error 1395", {}, MsgBox::IconError);
    m_error = "No input plug-in takes the file.";
    Close();
    return false;
  }

  FillHostCallbacks(*m_module);
  channels = 2;
  sampleRate = 44100;
  bitsPerSample = 16;
  h.bitrate = 1408000;
  m_bytesRequested = 0;
  if (m_module->Play(path.GetText()) != 0) {
    MsgBox::Show("m_WinAmpProp.pModule->Play: ERROR", {}, MsgBox::IconError);
    m_error = "The input plug-in cannot play the file.";
    m_module = nullptr;
    Close();
    return false;
  }

  std::unique_lock lock(h.mutex);
  const bool opened = h.changed.wait_for(lock, std::chrono::milliseconds(g_openWaitMs.load()),
                                         [&] { return h.outputOpened || h.ended; }) &&
                      h.outputOpened && h.channels > 0 && h.rate > 0 &&
                      (h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32);
  if (!opened) {
    lock.unlock();
    m_error = "The input plug-in did not start decoding the file.";
    Close();
    return false;
  }
  channels = h.channels;
  sampleRate = h.rate;
  bitsPerSample = h.bits;
  lock.unlock();
  SetBitrate(h.bitrate);
  return true;
}

int CWinampSource::Close() {
  Host& h = TheHost();
  if (m_module) {
    {
      // A plug-in thread waiting for room in its write returns.
      std::lock_guard lock(h.mutex);
      h.stop = true;
      h.changed.notify_all();
    }
    m_module->Stop();
    m_module = nullptr;
  }
  percent = 0;
  if (m_ownsHost) {
    m_ownsHost = false;
    h.inUse = false;
  }
  return 1;
}

long CWinampSource::Read(void* buffer, int bytes) {
  if (!m_module || bytes <= 0) return 0;
  Host& h = TheHost();
  m_bytesRequested += static_cast<uint32_t>(bytes);

  const int length = m_module->GetLength();
  std::unique_lock lock(h.mutex);
  if (length > 0) {
    int64_t bufferedMs = h.bufferedBytes * 1000 / (int64_t{channels} * sampleRate);
    bufferedMs /= std::max(1, bitsPerSample / 8);
    lock.unlock();
    const int64_t played = m_module->GetOutputTime() - bufferedMs;
    percent = static_cast<int>(std::clamp<int64_t>(played * 100 / length, 0, 100));
    lock.lock();
  } else {
    percent = 0;
  }

  bool ready = true;
  if (!h.stop && !h.ended && h.freeBlocks == kPluginBlockCount) {
    h.readerWaiting = true;
    ready = h.changed.wait_for(lock, std::chrono::milliseconds(g_stallMs.load()), [&] {
      return h.stop || h.ended || kPluginBlockCount - h.freeBlocks >= kReaderWakeFilledBlocks;
    });
    h.readerWaiting = false;
    // A timed-out wait still takes what came.
    ready = ready || h.freeBlocks < kPluginBlockCount;
  }
  if (h.stop) return 0;
  if (h.freeBlocks == kPluginBlockCount) {
    if (h.ended && !h.failed) return 0;
    m_error = h.ended || ready ? "The input plug-in could not decode the file."
                               : "The input plug-in stopped delivering data.";
    return -1;
  }
  Block& block = h.blocks[h.readIndex];
  // What the caller cannot take stays for the next call.
  const int n = std::min(bytes, block.length - h.readOffset);
  std::memcpy(buffer, block.data + h.readOffset, static_cast<size_t>(n));
  h.readOffset += n;
  h.bufferedBytes -= n;
  if (h.readOffset >= block.length) {
    h.readOffset = 0;
    h.readIndex = (h.readIndex + 1) % kPluginBlockCount;
    ++h.freeBlocks;
    if (h.writerWaiting && h.freeBlocks >= kWriterWakeFreeBlocks) h.changed.notify_all();
  }
  lock.unlock();
  SetBitrate(h.bitrate);
  return n;
}

int CWinampSource::GetDurationMs() { return m_module ? m_module->GetLength() : 0; }
int CWinampSource::GetPositionMs() { return m_module ? m_module->GetOutputTime() : 0; }

void CWinampSource::Flush() {
  if (!m_module) return;
  m_module->Pause();
  {
    Host& h = TheHost();
    std::lock_guard lock(h.mutex);
    h.ResetRing();
  }
  m_module->UnPause();
}

void CWinampSource::Pause() {
  if (m_module) m_module->Pause();
}

void CWinampSource::ShowInfoBox(void* parent) {
  if (m_module && m_module->InfoBox) m_module->InfoBox(fileName.GetText(), parent);
}

int64_t CWinampSource::Seek(int64_t value, char unit) {
  if (!m_module) return 0;
  const int length = m_module->GetLength();
  int64_t ms = 0;
  if (unit == 'e')
    ms = static_cast<int64_t>(static_cast<double>(value) * length * 0.01);
  else if (unit == 'f')
    ms = value;
  // Asked first, so that what the plug-in writes after the reset is from the new place; a write
  // it is blocked in now is dropped by the reset.
  m_module->SetOutputTime(static_cast<int>(ms));
  {
    Host& h = TheHost();
    std::lock_guard lock(h.mutex);
    h.ResetRing();
  }
  m_module->UnPause();
  return ms;
}
