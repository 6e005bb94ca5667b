// The FreeDB Editor's operation thread: a search by disc id (CDPLAYER.INI, the local database,
// then the server) or by text, or the retrieval of one track list, and the retrieval
// coordinator that spreads the track lists of many matches over worker threads, each with a
// freedb session and connection options of its own.
//
// The threads never touch a window: what they find reaches the owner as copies, in order, on the
// window's thread (the events below). A stop asks every session to end its waits (their sockets
// look at the request between polls of at most 100 ms); the coordinator joins its workers. An
// operation that does not end is abandoned: its events are dropped and it finishes on its own
// with everything it uses.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "freedb/FreedbServices.h"

class CAlbumInfo;

// Operation states.
enum EditorOperationState : int { kOperationIdle = 0, kOperationSearching = 1, kOperationRetrieving = 3 };

// What the operation tells its owner, always on the window's thread. A found album is numbered
// by its arrival (0, 1, ...); the other events name it by that number.
struct EditorOperationEvents {
  std::function<void(const CAlbumInfo& album)> onAlbumFound;
  std::function<void(int found, int state)> onAlbumState;
  std::function<void(int found, const CAlbumInfo& album)> onAlbumRetrieved;
  std::function<void(const std::string& text)> onStatus;
  std::function<void(const std::string& message)> onException;
  // The completion message and whether it also belongs in the log.
  std::function<void(const std::string& message, bool log)> onFinished;
};

class CEditorOperations {
public:
  // The log sink receives the sessions' lines from any thread; it must outlive this object or
  // be cut with Abandon/the destructor first.
  explicit CEditorOperations(IFreedbLogWindow* logSink);
  ~CEditorOperations();
  CEditorOperations(const CEditorOperations&) = delete;
  CEditorOperations& operator=(const CEditorOperations&) = delete;

  EditorOperationEvents events;

  // The number of retrievers for a retrieval of albumCount albums: every album its own over
  // HTTP, one per three albums (at least one) over cddbp, at most maxThreads. The coordinator
  // is one of them; the others are worker threads.
  static int RetrieverCount(int sourceType, int albumCount, int maxThreads);
  // The progress position in hundredths of a percent (0-10000) of an operation that started
  // elapsedMs ago; timeoutSeconds is the connection time-out.
  static int ProgressPosition(int state, int retrieved, int albumCount, long long elapsedMs,
                              int timeoutSeconds);

  // Each starts the operation thread on copies of what it is given; false when one still runs.
  // The stop request is cleared here, on the caller's thread, before the thread starts.
  bool StartDiscIdSearch(const CAlbumInfo& album, int maxThreads);
  bool StartTextSearch(const std::string& words, const std::array<bool, 4>& fields, int maxThreads);
  bool StartRetrieval(const CAlbumInfo& album);

  bool IsRunning() const;
  // Asks the running operation, its workers and their sessions to stop.
  void RequestStop();
  bool IsStopRequested() const;
  // Gives up on an operation that did not stop: nothing of it reaches the owner any more.
  void Abandon();
  // Moves a found album that waits for its retrieval to the front of the queue.
  void RetrieveNext(int found);

  int GetState() const;
  int GetAlbumCount() const;
  int GetRetrievedCount() const;
  int GetFailedCount() const;
  long long GetElapsedMs() const;
  // How many retrieval workers the last retrieval started (the coordinator not counted).
  int GetLastWorkerCount() const;
  // How many of them, and of the operation threads, run now.
  int GetActiveThreadCount() const;

  struct Shared;

private:
  bool Start(int maxThreads, std::function<void(const std::shared_ptr<Shared>&)> body);

  IFreedbLogWindow* m_logSink;
  std::shared_ptr<Shared> m_shared;
};
