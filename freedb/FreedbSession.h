// The object through which every freedb operation runs: it owns one album source of the
// current type (0 cddbp server, 1 HTTP server, 2 CDPLAYER.INI, 3 local album database), the
// result list of the last queries and searches, and its own copy of the connection options,
// and hands the caller's log sink and stop request to whichever source it holds.
//
// Results in the freedb client: the session's operations answer 1 (or a count) for success and 0
// (or -1 where a count is answered) for failure, the album sources true / false, and the source
// logs why; callers compare with those values. The session and the sources show no message;
// CreateSource throws std::bad_alloc for a type it does not know, as for memory it cannot get.
// The lookup manager (FreedbManager.h) tells the user when an exception ends its work.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "freedb/AlbumList.h"
#include "freedb/AlbumSource.h"
#include "freedb/CddbOptions.h"

class IFreedbLogWindow;

enum FreedbSourceType : int {
  kSourceCddbp = 0,
  kSourceHttp = 1,
  kSourceCdPlayerIni = 2,
  kSourceLocalDatabase = 3,
};

class CFreedbSession {
public:
  // A cddbp source, then ApplySettings.
  CFreedbSession();
  CFreedbSession(const CFreedbSession&) = delete;
  CFreedbSession& operator=(const CFreedbSession&) = delete;
  virtual ~CFreedbSession();

  // Reloads the session's connection options from CDPLAYER.INI; a server session follows the
  // options' HTTP switch (cddbp or HTTP); then the source reloads its settings.
  void ApplySettings();
  // While connected only remembers the type for the next Connect; otherwise replaces the
  // source. Throws std::bad_alloc for a type above 3.
  void CreateSource(int type);
  int GetSourceType() const { return m_type; }
  // Opens the source (without its lock); 1 on success or when already connected.
  int Connect();
  // Closes an open source, logging around it.
  void Close();
  bool IsConnected() const { return m_connected; }

  // The number of matches in the result list after the source added its matches to it
  // (earlier matches stay ahead of them); -1 when not connected or the query failed.
  int Query(CAlbumInfo& album);
  // Moves the first match into the album; 0 when there is none.
  int TakeFirstMatch(CAlbumInfo& album);
  int ReadAlbum(CAlbumInfo& album);
  // Only while connected to a server: fetches the server list, saves it to CDPLAYER.INI and
  // answers the number of servers (0 on failure).
  int GetServerList();
  // Always over HTTP: the session's own source when it is one, else a temporary one.
  int SubmitAlbum(CAlbumInfo& album);
  // Matches go to the result list; their number, or -1.
  int WebSearch(std::string& words, bool byArtist, bool byTitle, bool byTrack, bool byRest);

  // A non-null sink replaces the remembered one; the remembered sink goes to the source.
  void SetLogSink(IFreedbLogWindow* sink);
  void SetStopFlag(const std::atomic<int>* stopFlag);
  // Changes the server of this session's options only (not saved).
  void SetServer(const char* host, const char* port);
  bool IsStopRequested() const;

  CAlbumSource& GetSource() { return *m_source; }
  CAlbumList& GetResults() { return m_results; }
  CCddbOptions& GetOptions() { return *m_options; }

private:
  std::unique_ptr<CAlbumSource> MakeSource(int type);

  bool m_connected = false;
  CAlbumList m_results;
  IFreedbLogWindow* m_logSink = nullptr;
  const std::atomic<int>* m_stopFlag = nullptr;
  std::unique_ptr<CCddbOptions> m_options;
  std::unique_ptr<CAlbumSource> m_source;
  int m_type = kSourceCddbp;
  int m_pendingType = kSourceCddbp;
};
