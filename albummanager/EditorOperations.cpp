/*
 * Runs album searches and retrievals on background threads and reports to the window through
 * events. Start creates a fresh Shared block, owned jointly by the object and the threads, and
 * runs one of three operations on a main worker. The searches add hits to a numbered list and
 * queue those from the server, whose track lists the main worker and extra retrievers then fetch,
 * each over its own session. Events are posted to the window's thread and dropped once the owner
 * has cut the block. Stopping is cooperative: threads, sessions and stores share one flag.
 */
#include "albummanager/EditorOperations.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "albummanager/AlbumsTreeCtrl.h"
#include "albummanager/LogRelay.h"
#include "core/Lng.h"
#include "freedb/AlbumInfo.h"
#include "freedb/AlbumList.h"
#include "freedb/CdPlayerIni.h"
#include "freedb/FreedbServices.h"
#include "freedb/FreedbSession.h"
#include "freedb/LocalDatabase.h"
#include "platform/MainThreadInvoker.h"
#include "platform/WorkerThreads.h"
#include "resources/StringIds.h"

namespace {


// The text must take exactly two unsigned numbers; a result over 511 characters is cut off.
std::string Format(unsigned id, unsigned a, unsigned b) {
  const std::string format = CFreedbLngString(id).GetText();
  char text[512];
  std::snprintf(text, sizeof text, format.c_str(), a, b);
  return text;
}

}  // namespace

// Everything one operation uses; its threads hold a share of it, so an abandoned operation
// finishes on what it has. The owner's side (events, log sink) is cut on abandoning.
struct CEditorOperations::Shared : public CLogRelay {
  EditorOperationEvents events;
  // Set by Abandon and tested when a posted event is about to run, so events already queued are
  // dropped too.
  std::atomic<bool> cut{false};

  std::atomic<int> stop{0};
  std::atomic<int> state{kOperationIdle};
  std::atomic<int> albumCount{0};
  std::atomic<int> retrieved{0};
  std::atomic<int> failed{0};
  std::atomic<int> workers{0};
  std::atomic<int> activeThreads{0};
  std::atomic<bool> running{true};
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int maxThreads = 5;

  // The found albums, numbered by arrival; the retrieval queue points into them.
  std::mutex matchesLock;
  // Held by pointer so that an album keeps its address when the vector grows: numberOf and the
  // queue refer to it by that address.
  std::vector<std::unique_ptr<CAlbumInfo>> matches;
  std::map<const CAlbumInfo*, int> numberOf;
  CAlbumQueue queue;

  // Runs fn with the owner's events on the window's thread, unless the owner gave up by then.
  void Emit(std::function<void(EditorOperationEvents&)> fn, const std::shared_ptr<Shared>& self) {
    // The captured self keeps the block alive until the event has run, even if operation and owner
    // have let go of it.
    MainThread::Post([self, fn = std::move(fn)] {
      if (!self->cut) fn(self->events);
    });
  }

  // The session is given pointers to this block's log relay and stop flag, so it must not outlive
  // the block.
  std::unique_ptr<CFreedbSession> MakeSession() {
    auto session = std::make_unique<CFreedbSession>();
    session->SetLogSink(this);
    session->SetStopFlag(&stop);
    return session;
  }
};

namespace {

using Shared = CEditorOperations::Shared;

// The number returned is the album's index in matches, counted from 0; later events name the album
// by it. List and map change under one lock so that they agree.
int AddFound(const std::shared_ptr<Shared>& s, const CAlbumInfo& album, bool announce) {
  auto copy = std::make_unique<CAlbumInfo>();
  copy->Assign(album);
  int number;
  {
    std::lock_guard guard(s->matchesLock);
    number = static_cast<int>(s->matches.size());
    s->numberOf[copy.get()] = number;
    s->matches.push_back(std::move(copy));
  }
  if (announce) {
    // The window gets a copy of its own and so shares no album object with the retrievers.
    auto shown = std::make_shared<CAlbumInfo>();
    shown->Assign(album);
    s->Emit([shown](EditorOperationEvents& e) { if (e.onAlbumFound) e.onAlbumFound(*shown); }, s);
  }
  return number;
}

void EmitState(const std::shared_ptr<Shared>& s, int number, int state) {
  s->Emit([number, state](EditorOperationEvents& e) { if (e.onAlbumState) e.onAlbumState(number, state); }, s);
}

void EmitStatus(const std::shared_ptr<Shared>& s, std::string text) {
  s->Emit([text = std::move(text)](EditorOperationEvents& e) { if (e.onStatus) e.onStatus(text); }, s);
}

// Retrieves the track list of a found album into a copy of its own and hands the copy over.
bool RetrieveOne(const std::shared_ptr<Shared>& s, CFreedbSession& session, const CAlbumInfo& album) {
  int number;
  {
    std::lock_guard guard(s->matchesLock);
    auto it = s->numberOf.find(&album);
    number = it == s->numberOf.end() ? -1 : it->second;
  }
  auto copy = std::make_shared<CAlbumInfo>();
  copy->Assign(album);
  // An album that already has its tracks counts as a success, without a server request or any
  // event.
  if (copy->IsValid() && copy->GetTrackCount() > 0) return true;
  EmitState(s, number, kStateRetrieving);
  if (session.ReadAlbum(*copy) == 1 && copy->GetTrackCount() > 0) {
    s->Emit([number, copy](EditorOperationEvents& e) {
      if (e.onAlbumRetrieved) e.onAlbumRetrieved(number, *copy);
    }, s);
    return true;
  }
  // An album interrupted by a stop goes back to the state without tracks and is not counted as
  // failed.
  if (s->stop != 0) {
    EmitState(s, number, kStateNoTracks);
  } else {
    ++s->failed;
    EmitState(s, number, kStateFailed);
  }
  return false;
}

// Derived from what is left: of 10 albums with 4 still queued and 1 failed, 5 count as retrieved.
// An album just taken from the queue is therefore included while its retrieval still runs. The
// parts are read one after another, hence the floor of 0.
void UpdateRetrieved(Shared& s) {
  s.retrieved = std::max(0, s.albumCount - static_cast<int>(s.queue.GetCount()) - s.failed);
}

void RetrieveWorker(std::shared_ptr<Shared> s) {
  try {
    std::unique_ptr<CFreedbSession> session = s->MakeSession();
    // A retriever that cannot connect just ends; the queue is left to the others.
    if (session->Connect() == 1) {
      while (s->stop == 0) {
        CAlbumInfo* album = s->queue.PopFront();
        if (album == nullptr) break;
        UpdateRetrieved(*s);
        RetrieveOne(s, *session, *album);
      }
      session->Close();
    }
  } catch (...) {
    // An exception leaving a std::thread would end the program, so it is reported here and the
    // thread finishes normally.
    s->Emit([](EditorOperationEvents& e) { if (e.onException) e.onException(kFreedbExceptionText); }, s);
  }
  --s->activeThreads;
}

// Spreads the retrieval of the found albums first..first+count-1 over the retrievers.
void RetrieveAlbums(const std::shared_ptr<Shared>& s, CFreedbSession& session, int first, int count) {
  if (session.IsStopRequested() || count <= 0) return;
  s->failed = 0;
  s->retrieved = 0;
  s->albumCount = count;
  s->state = kOperationRetrieving;
  // The number includes the calling thread, which is why the loop below starts at 1: 5 retrievers
  // mean 4 extra threads.
  const int retrievers = CEditorOperations::RetrieverCount(session.GetSourceType(), count, s->maxThreads);
  {
    std::lock_guard guard(s->matchesLock);
    for (int i = first; i < first + count && s->stop == 0; ++i) s->queue.PushBack(s->matches[static_cast<size_t>(i)].get());
  }
  std::vector<std::thread> workers;
  for (int i = 1; i < retrievers; ++i) {
    // Counted before the start, because the worker itself counts down when it ends; a failed start
    // takes the count back.
    ++s->activeThreads;
    try {
      workers.emplace_back(RetrieveWorker, s);
    } catch (const std::system_error&) {
      --s->activeThreads;
      // If the system gives no more threads, those already started and this one share the work.
      break;
    }
  }
  s->workers = static_cast<int>(workers.size());
  while (s->stop == 0) {
    CAlbumInfo* album = s->queue.PopFront();
    if (album == nullptr) break;
    UpdateRetrieved(*s);
    RetrieveOne(s, session, *album);
  }
  // Waits even after a stop, so the final count and the caller's finishing event come after the
  // retrievers' own events.
  for (std::thread& worker : workers) worker.join();
  UpdateRetrieved(*s);
}

// Takes every match of the session's result list in as a found album; how many were taken.
int TakeMatches(const std::shared_ptr<Shared>& s, CFreedbSession& session, int origin) {
  // A negative origin leaves the one that the match already carries.
  int taken = 0;
  CAlbumInfo match;
  while (s->stop == 0 && session.TakeFirstMatch(match) == 1) {
    if (origin >= 0) match.SetOrigin(origin);
    AddFound(s, match, true);
    ++taken;
  }
  return taken;
}

// The hits of one store of the program's own, opened without waiting for its lock.
int QueryStore(const std::shared_ptr<Shared>& s, CAlbumSource& store, CAlbumInfo& album, int origin) {
  store.LoadSettings();
  store.SetStopFlag(&s->stop);
  store.SetLogSink(s.get());
  // A store that cannot be opened counts as one without hits, and the search goes on with the
  // next.
  if (!store.Open(false)) return 0;
  CAlbumList results;
  int found = 0;
  if (store.Query(album, results)) {
    for (int i = 0; i < results.GetCount(); ++i) {
      CAlbumInfo hit;
      // Copied because the result list ends with this function.
      hit.Assign(results.GetAt(i));
      hit.SetOrigin(origin);
      AddFound(s, hit, true);
      ++found;
    }
  }
  store.Close();
  return found;
}

void DiscIdSearch(const std::shared_ptr<Shared>& s, CAlbumInfo album) {
  s->state = kOperationSearching;
  int found = 0;
  {
    CCdPlayerIni ini;
    found += QueryStore(s, ini, album, kOriginCdPlayerIni);
  }
  {
    CLocalDatabase database;
    found += QueryStore(s, database, album, kOriginLocalDatabase);
  }
  s->retrieved = 0;
  // -1 stands for a server that gave no answer, unlike 0 for an answer without hits.
  int count = -1;
  EmitStatus(s, CFreedbLngString(kStrConnectingToServer).GetText());
  std::unique_ptr<CFreedbSession> session = s->MakeSession();
  if (s->stop == 0 && session->Connect() == 1) {
    EmitStatus(s, CFreedbLngString(kStrRetrievingAlbumsList).GetText());
    count = session->Query(album);
    if (count > 0) {
      found += count;
      // Taken in a statement of its own, before TakeMatches lengthens the list; the order in which
      // arguments are evaluated is not fixed. After 2 local hits, 3 server matches get the numbers
      // 2 to 4 and first is 2.
      const int first = static_cast<int>(s->matches.size());
      RetrieveAlbums(s, *session, first, TakeMatches(s, *session, kOriginServer));
    }
    session->Close();
  }
  s->state = kOperationIdle;
  const unsigned retrieved = static_cast<unsigned>(s->retrieved.load());
  std::string message;
  bool log = found > 0;
  // Local hits count as retrieved. With 2 local hits and 4 of 5 server albums retrieved, found is
  // 7 and the second number 4 + 7 - 5 = 6. Without a server answer count is -1 and must not be
  // subtracted, or 2 local hits would read as 3 retrieved.
  if (found > 0 && count == -1) message = Format(kStrAlbumsFoundRetrieved, found, retrieved + found);
  else if (found > 0) message = Format(kStrAlbumsFoundRetrieved, found, retrieved + found - count);
  else if (count == -1) message = CFreedbLngString(kStrOperationFailed).GetText();
  else message = Format(kStrAlbumsFoundRetrieved, 0, retrieved);
  s->Emit([message, log](EditorOperationEvents& e) { if (e.onFinished) e.onFinished(message, log); }, s);
}

void TextSearch(const std::shared_ptr<Shared>& s, std::string words, std::array<bool, 4> fields) {
  s->state = kOperationSearching;
  EmitStatus(s, CFreedbLngString(kStrConnectingToServer).GetText());
  std::unique_ptr<CFreedbSession> session = s->MakeSession();
  int count = -1;
  s->retrieved = 0;
  if (s->stop == 0 && session->Connect() == 1) {
    EmitStatus(s, CFreedbLngString(kStrSendingSearchQuery).GetText());
    count = session->WebSearch(words, fields[0], fields[1], fields[2], fields[3]);
    // The list of a new operation is empty, so the matches start at number 0.
    if (count > 0) RetrieveAlbums(s, *session, 0, TakeMatches(s, *session, -1));
    session->Close();
  }
  s->state = kOperationIdle;
  // A search that got an answer is marked for the log even with no hits; the disc id search marks
  // only those that found something.
  const bool log = count != -1;
  const std::string message = log ? Format(kStrAlbumsFoundRetrieved, count, s->retrieved) : CFreedbLngString(kStrOperationFailed).GetText();
  s->Emit([message, log](EditorOperationEvents& e) { if (e.onFinished) e.onFinished(message, log); }, s);
}

void SingleRetrieval(const std::shared_ptr<Shared>& s, CAlbumInfo album) {
  s->state = kOperationRetrieving;
  s->albumCount = 1;
  s->retrieved = 0;
  // The album becomes number 0 without an onAlbumFound event; its state and result events use that
  // number.
  AddFound(s, album, false);
  EmitStatus(s, CFreedbLngString(kStrConnectingToServer).GetText());
  std::unique_ptr<CFreedbSession> session = s->MakeSession();
  if (s->stop == 0 && session->Connect() == 1) {
    if (RetrieveOne(s, *session, *s->matches.front())) s->retrieved = 1;
    session->Close();
  }
  s->state = kOperationIdle;
  const bool log = s->retrieved == 1;
  const std::string message = log ? Format(kStrAlbumsFoundRetrieved, 1, 1) : CFreedbLngString(kStrOperationFailed).GetText();
  s->Emit([message, log](EditorOperationEvents& e) { if (e.onFinished) e.onFinished(message, log); }, s);
}

}  // namespace

CEditorOperations::CEditorOperations(IFreedbLogWindow* logSink) : m_logSink(logSink) {}

// Does not wait for the threads; they finish on their own share of the block.
CEditorOperations::~CEditorOperations() { Abandon(); }

// A CDDBP server gets one retriever per three albums: 2 albums give 1, 10 give 3, and 30 give 10,
// cut to 5 if maxThreads is 5. Other sources get one per album up to the same limit, and a limit
// below 1 counts as 1.
int CEditorOperations::RetrieverCount(int sourceType, int albumCount, int maxThreads) {
  if (albumCount <= 0) return 0;
  int n = sourceType == kSourceCddbp ? std::max(1, albumCount / 3) : albumCount;
  return std::min(n, std::max(1, maxThreads));
}

// Maps progress to 0..10000, the lower half for searching and the upper for retrieving, with time
// moving the position inside the current step. With 4 albums a step is 1250; after 2 of them it
// runs from 7500 to 8750, and 15 s of a 30 s timeout give 8125.
int CEditorOperations::ProgressPosition(int state, int retrieved, int albumCount, long long elapsedMs,
                                        int timeoutSeconds) {
  long long lo, hi;
  if (state == kOperationSearching) {
    lo = 0;
    hi = 5000;
  } else if (state == kOperationRetrieving) {
    const long long slice = albumCount > 0 ? std::max(1, 5000 / albumCount) : 5000;
    lo = slice * retrieved + 5000;
    hi = slice * (retrieved + 1) + 5000;
  } else {
    return 10000;
  }
  // The lower limit of 1 also keeps the division below from dividing by zero.
  const long long budget = static_cast<long long>(std::clamp(timeoutSeconds, 1, 999)) * 1000;
  const long long position = lo + std::max(0LL, elapsedMs) * (hi - lo) / budget;
  // Capped at the end of the step, so that a slow server does not push the position into the next
  // one.
  return static_cast<int>(std::min({position, hi, 10000LL}));
}

bool CEditorOperations::Start(int maxThreads, std::function<void(const std::shared_ptr<Shared>&)> body) {
  if (IsRunning()) return false;
  // A finished operation may still have events on their way; they are delivered.
  auto s = std::make_shared<Shared>();
  // The events are copied, so handlers changed later apply only to the next operation.
  s->events = events;
  s->SetTarget(m_logSink);
  s->maxThreads = maxThreads;
  s->stop = 0;
  s->activeThreads = 1;
  m_shared = s;
  try {
    WorkerThreads::Start([s, body = std::move(body)] {
      try {
        body(s);
      } catch (...) {
        // The owner gets onFinished after an exception too, and so learns that the operation is
        // over.
        s->state = kOperationIdle;
        s->Emit([](EditorOperationEvents& e) {
          if (e.onException) e.onException(kFreedbExceptionText);
          if (e.onFinished) e.onFinished(CFreedbLngString(kStrOperationFailed).GetText(), false);
        }, s);
      }
      --s->activeThreads;
      // Cleared last, so a new Start is refused until this operation has posted its final events.
      s->running = false;
    }, [s] { s->stop = 1; });
  } catch (const std::system_error&) {
    // Nothing was started: the caller learns of it by the false alone, as no event is sent.
    s->activeThreads = 0;
    s->running = false;
    return false;
  }
  return true;
}

bool CEditorOperations::StartDiscIdSearch(const CAlbumInfo& album, int maxThreads) {
  // The thread works on a copy, since the caller may change or destroy its album once this call
  // returns.
  auto query = std::make_shared<CAlbumInfo>();
  query->Assign(album);
  return Start(maxThreads, [query](const std::shared_ptr<Shared>& s) { DiscIdSearch(s, *query); });
}

bool CEditorOperations::StartTextSearch(const std::string& words, const std::array<bool, 4>& fields,
                                        int maxThreads) {
  return Start(maxThreads, [words, fields](const std::shared_ptr<Shared>& s) { TextSearch(s, words, fields); });
}

bool CEditorOperations::StartRetrieval(const CAlbumInfo& album) {
  auto copy = std::make_shared<CAlbumInfo>();
  copy->Assign(album);
  return Start(1, [copy](const std::shared_ptr<Shared>& s) { SingleRetrieval(s, *copy); });
}

bool CEditorOperations::IsRunning() const { return m_shared && m_shared->running; }

void CEditorOperations::RequestStop() {
  if (m_shared) m_shared->stop = 1;
}

bool CEditorOperations::IsStopRequested() const { return m_shared && m_shared->stop != 0; }

void CEditorOperations::Abandon() {
  if (!m_shared) return;
  // Stop ends the work early, cut drops events still queued, and Cut detaches the log. Only then
  // is the share released, after which the getters answer as for an idle object.
  m_shared->stop = 1;
  m_shared->cut = true;
  m_shared->Cut();
  m_shared.reset();
}

// Has an effect only while track lists are being fetched; a retriever that asks for its next album
// then gets this one first.
void CEditorOperations::RetrieveNext(int found) {
  if (!m_shared || m_shared->state != kOperationRetrieving) return;
  CAlbumInfo* album = nullptr;
  {
    // The lock covers only the look-up. Albums are not removed from matches during an operation,
    // so the pointer holds after it is released.
    std::lock_guard guard(m_shared->matchesLock);
    if (found >= 0 && static_cast<size_t>(found) < m_shared->matches.size())
      album = m_shared->matches[static_cast<size_t>(found)].get();
  }
  m_shared->queue.MoveToFront(album);
}

int CEditorOperations::GetState() const { return m_shared ? m_shared->state.load() : kOperationIdle; }
int CEditorOperations::GetAlbumCount() const { return m_shared ? m_shared->albumCount.load() : 0; }
int CEditorOperations::GetRetrievedCount() const { return m_shared ? m_shared->retrieved.load() : 0; }
int CEditorOperations::GetFailedCount() const { return m_shared ? m_shared->failed.load() : 0; }
int CEditorOperations::GetLastWorkerCount() const { return m_shared ? m_shared->workers.load() : 0; }
int CEditorOperations::GetActiveThreadCount() const { return m_shared ? m_shared->activeThreads.load() : 0; }

long long CEditorOperations::GetElapsedMs() const {
  if (!m_shared) return 0;
  // Counted from the creation of the block, on a clock that changes of the system time do not
  // affect.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               m_shared->start)
      .count();
}
