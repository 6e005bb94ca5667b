#include "freedb/FreedbManager.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/FileVersionInfo.h"
#include "freedb/CdPlayerIni.h"
#include "freedb/CddbOptions.h"
#include "freedb/FreedbServices.h"
#include "freedb/FreedbSession.h"
#include "freedb/LocalDatabase.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/WorkerThreads.h"

namespace {

constexpr std::array<uint32_t, 3> kDefaultOrder = {0xFFFF0000u, 0xFFFF0001u, 0xFFFF0002u};

std::atomic<unsigned> g_lastLookupId{0};
std::atomic<int> g_runningLookups{0};

// The failure box: says that the operation failed, what it was, and what went wrong.
void ShowException(const char* operation) {
  std::string reason = "unknown error";
  try {
    throw;
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
  }
  MsgBox::Show(std::string(kFreedbExceptionText) + "\n\n" + operation + " failed: " + reason, {},
               MsgBox::OkOnly | MsgBox::IconError);
}

void LowerThreadPriority() {
  const pid_t thread = ::gettid();
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice + 1);
}

}  // namespace

// What the manager and its retrieval threads share; outlives the manager while a thread runs.
struct CFreedbManager::Core {
  std::mutex mutex;
  unsigned currentId = 0;
  IFreedbLookupTarget* target = nullptr;
};

// One lookup: its own album copy and its own cancel request.
struct CFreedbManager::Lookup {
  unsigned id = 0;
  CAlbumInfo album;
  std::atomic<int> cancel{0};
  bool Cancelled() const { return cancel.load(std::memory_order_acquire) != 0; }
};

namespace {

// The answer, unless the lookup was cancelled or a newer one has started.
void PostResult(CFreedbManager::Core& core, const CFreedbManager::Lookup& lookup, bool found,
                const std::string& failure = {});

// Keeps the last error line of the sources' log, so that a lookup that finds nothing can say why.
class CLastErrorLog : public IFreedbLogWindow {
public:
  void AddLogLine(const std::string& line) override {
    const size_t error = line.find("[ERR]");
    if (error != std::string::npos) m_last = line.substr(error + 5);
  }
  bool AskProxyPassword(std::string&, std::string&) override { return false; }
  bool AskEmailAddress(std::string&) override { return false; }
  const std::string& Last() const { return m_last; }

private:
  std::string m_last;
};

void StoreServerAlbum(CAlbumInfo& album, const CCddbOptions& options) {
  if (options.storeRetrievedInCdPlayer || options.storeSelectedInCdPlayer) {
    CCdPlayerIni ini;
    ini.Open(true);  // a missing file is created by the write
    // The album replaces its old section: track lines of an older entry must not stay.
    ini.DeleteAlbum(album);
    ini.WriteAlbum(album);
    ini.Close();
  }
  if (options.storeRetrievedInLocalDb || options.storeSelectedInLocalDb) {
    CLocalDatabase database;
    database.Open(true);
    database.WriteAlbum(album);
    database.Close();
  }
}

void RetrievalThreadProc(std::shared_ptr<CFreedbManager::Core> core,
                         std::shared_ptr<CFreedbManager::Lookup> lookup,
                         FreedbThreadHandle state) {
  LowerThreadPriority();
  try {
    const std::array<uint32_t, 3> order = CFreedbManager::LoadRetrievingOrder();
    // Before the session, which may still log while it closes.
    CLastErrorLog log;
    CFreedbSession session;
    session.SetLogSink(&log);
    // The cancel request also ends every network wait of the session's sources.
    session.SetStopFlag(&lookup->cancel);
    // Each source is asked about the disc as the caller described it.
    const CAlbumInfo disc(lookup->album);
    bool found = false;
    for (const uint32_t entry : order) {
      if (lookup->Cancelled()) break;
      if ((entry >> 16) == 0) continue;
      const uint32_t source = entry & 0xFFFF;
      if (source > 2) continue;
      const int type = source == 0   ? kSourceCdPlayerIni
                       : source == 1 ? kSourceLocalDatabase
                       : session.GetOptions().useHttp ? kSourceHttp
                                                      : kSourceCddbp;
      session.CreateSource(type);
      if (lookup->Cancelled()) break;
      session.Close();
      if (lookup->Cancelled()) break;
      session.GetResults().Clear();
      if (session.Connect() != 1) continue;
      CAlbumInfo album(disc);
      // A source that knows no such disc passes the lookup on, as a failing one does.
      if (session.Query(album) <= 0 || lookup->Cancelled()) {
        session.Close();
        continue;
      }
      session.TakeFirstMatch(album);
      if (lookup->Cancelled()) break;
      bool complete = album.IsValid() && album.GetTrackCount() > 0;
      if (!complete)
        complete = session.ReadAlbum(album) != 0 && album.IsValid() && album.GetTrackCount() > 0;
      session.Close();
      if (!complete) continue;
      if (type == kSourceCddbp || type == kSourceHttp) StoreServerAlbum(album, session.GetOptions());
      lookup->album.Assign(album);
      found = true;
      break;
    }
    if (!lookup->Cancelled()) PostResult(*core, *lookup, found, found ? std::string() : log.Last());
  } catch (...) {
    ShowException("Looking up the album");
    // The frame still gets its one answer.
    if (!lookup->Cancelled()) PostResult(*core, *lookup, false);
  }
  g_runningLookups.fetch_sub(1);
  state->running.store(false, std::memory_order_release);
}

void PostResult(CFreedbManager::Core& core, const CFreedbManager::Lookup& lookup, bool found,
                const std::string& failure) {
  std::unique_ptr<CAlbumInfo> album;
  if (found) {
    album = std::make_unique<CAlbumInfo>(lookup.album);
    album->SetCompilationDelimiter(lookup.album.GetCompilationDelimiter());
  }
  // Under the lock, so that a lookup started or cancelled meanwhile is seen.
  std::lock_guard lock(core.mutex);
  if (lookup.Cancelled() || core.currentId != lookup.id || core.target == nullptr) return;
  core.target->PostLookupDone(lookup.id, std::move(album), failure);
}

}  // namespace

CFreedbManager::CFreedbManager() : m_core(std::make_shared<Core>()) {
  // The hello line separates its fields by spaces.
  const std::string product = theVersionInfo.GetProductName().ToStdString();
  const std::string version = theVersionInfo.GetFileVersion().ToStdString();
  if (product.find(' ') != std::string::npos || version.find(' ') != std::string::npos)
    MsgBox::Show("Program version should not contain spaces!\nPlease contact developers ASAP!", {},
                 MsgBox::OkOnly | MsgBox::IconError);
}

CFreedbManager::~CFreedbManager() {
  CancelLookup();
  std::lock_guard lock(m_core->mutex);
  m_core->target = nullptr;
  m_core->currentId = 0;
}

std::array<uint32_t, 3> CFreedbManager::LoadRetrievingOrder() {
  const auto value = Profile::GetBinary("FreeDB", "RetrievingOrder");
  if (!value || value->size() != 12) return kDefaultOrder;
  std::array<uint32_t, 3> order{};
  for (size_t i = 0; i < 3; ++i) {
    const uint8_t* p = value->data() + i * 4;
    order[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  return order;
}

int CFreedbManager::StartLookup(CAlbumInfo* album, IFreedbLookupTarget* notify) {
  if (album == nullptr) return 0;
  CancelLookup();
  if (notify == nullptr) {
    try {
      IFreedbDialogs* dialogs = GetFreedbDialogs();
      if (dialogs == nullptr) return 0;
      return dialogs->RunFreedbEditor(*album, kEditorStartGetTrackList) == kDialogOk ? 1 : 0;
    } catch (...) {
      ShowException("The FreeDB Editor");
      return 0;
    }
  }

  auto lookup = std::make_shared<Lookup>();
  lookup->album.Assign(*album);
  lookup->id = g_lastLookupId.fetch_add(1) + 1;
  {
    std::lock_guard lock(m_core->mutex);
    m_core->currentId = lookup->id;
    m_core->target = notify;
  }
  auto state = std::make_shared<FreedbThreadState>();
  g_runningLookups.fetch_add(1);
  try {
    WorkerThreads::Start([core = m_core, lookup, state] { RetrievalThreadProc(core, lookup, state); },
                         [lookup] { lookup->cancel.store(1, std::memory_order_release); });
  } catch (const std::system_error&) {
    g_runningLookups.fetch_sub(1);
    std::lock_guard lock(m_core->mutex);
    m_core->currentId = 0;
    m_core->target = nullptr;
    return 0;
  }
  // A thread that already answered (nothing to try) still counts as started.
  m_thread = state;
  m_lookup = lookup;
  return 1;
}

bool CFreedbManager::CancelLookup() {
  if (!IsThreadStillActive(&m_thread)) return false;
  if (m_lookup) m_lookup->cancel.store(1, std::memory_order_release);
  {
    std::lock_guard lock(m_core->mutex);
    m_core->currentId = 0;
    m_core->target = nullptr;
  }
  m_thread.reset();
  m_lookup.reset();
  return true;
}

unsigned CFreedbManager::GetLookupId() const {
  std::lock_guard lock(m_core->mutex);
  return m_core->currentId;
}

bool CFreedbManager::IsCurrentLookup(unsigned lookupId) const {
  return lookupId != 0 && GetLookupId() == lookupId;
}

bool CFreedbManager::IsLookupRunning() { return IsThreadStillActive(&m_thread); }

int CFreedbManager::GetRunningLookupCount() { return g_runningLookups.load(); }

int CFreedbManager::SubmitAlbum(CAlbumInfo* album) {
  if (album == nullptr) return 0;
  try {
    IFreedbDialogs* dialogs = GetFreedbDialogs();
    if (dialogs == nullptr) return 0;
    return dialogs->RunSubmitAlbum(*album) == kDialogOk ? 1 : 0;
  } catch (...) {
    ShowException("Submitting the album");
    return 0;
  }
}

int CFreedbManager::WriteToCDPlayerIni(CAlbumInfo* album) {
  if (album == nullptr) return 0;
  try {
    CCdPlayerIni ini;
    ini.Open(true);  // a missing file is created by the write
    ini.DeleteAlbum(*album);
    const bool written = ini.WriteAlbum(*album);
    ini.Close();
    return written ? 1 : 0;
  } catch (...) {
    ShowException("Writing the album to CDPLAYER.INI");
    return 0;
  }
}

const std::string& CFreedbManager::GetServerSummary() {
  CCddbOptions options(CCddbOptions::NoLoad{});
  options.SetFile(theCddbOptions.GetFile());
  options.Load();
  const std::string text = "Server : " + options.remoteServer + "\r\nUse port: " +
                           options.remotePort + "\r\nUse email: " + options.emailAddress +
                           "\r\nTime out: " + std::to_string(static_cast<unsigned>(options.timeout)) +
                           "  seconds.";
  m_summary = text;
  return m_summary;
}
