// The freedb facade of the main window: looks up the disc in the drive on a retrieval thread
// (CDPLAYER.INI, the local album database and the freedb server in the order of
// "RetrievingOrder"), stores an album found on a server as the store settings say, and answers
// each lookup once through the receiver the application hands in. Also submits an album, writes
// one into CDPLAYER.INI and sums up the connection settings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "freedb/AlbumInfo.h"
#include "freedb/FreedbServices.h"

// Message number of the lookup answer (WM_USER + 5), kept as a named constant.
constexpr unsigned WM_FREEDB_LOOKUP_DONE = 1029;

// The receiver of lookup answers (the main frame). Called on the retrieval thread: it queues
// the answer to its own thread and returns; it must not wait for the main thread.
class IFreedbLookupTarget {
public:
  virtual ~IFreedbLookupTarget() = default;
  // The answer to one lookup: the album found, a copy the receiver owns, or null when none
  // was found; then the failure the sources logged last ("Error 102: ..."), empty when they
  // simply knew no such disc. The receiver drops an answer whose id is no longer the manager's
  // current one (CFreedbManager::IsCurrentLookup), since a newer lookup may have started meanwhile.
  virtual void PostLookupDone(unsigned lookupId, std::unique_ptr<CAlbumInfo> album,
                              const std::string& failure) = 0;
};

class CFreedbManager {
public:
  // Checks that the hello line's program fields hold no spaces (a message box when they do).
  CFreedbManager();
  CFreedbManager(const CFreedbManager&) = delete;
  CFreedbManager& operator=(const CFreedbManager&) = delete;
  // Cancels a running lookup, which then answers nothing; does not wait for it.
  virtual ~CFreedbManager();

  // Cancels the running lookup, then with a receiver starts a retrieval thread on a copy of
  // the album and answers 1; the lookup's id is then GetLookupId(). Without a receiver the
  // FreeDB Editor works on the album itself: 1 when the user accepted it. 0 for a null album.
  int StartLookup(CAlbumInfo* album, IFreedbLookupTarget* notify);
  // Asks the running lookup to stop (it then answers nothing); true when one was running.
  bool CancelLookup();
  // The Submit Album window; 1 when the album was submitted.
  int SubmitAlbum(CAlbumInfo* album);
  // Replaces the album's section of CDPLAYER.INI; the result of the write.
  int WriteToCDPlayerIni(CAlbumInfo* album);
  // "Server : ...\r\nUse port: ...\r\nUse email: ...\r\nTime out: ...  seconds." of the
  // stored settings.
  const std::string& GetServerSummary();

  // The id of the lookup started last; 0 before the first and after a cancel.
  unsigned GetLookupId() const;
  bool IsCurrentLookup(unsigned lookupId) const;
  // Whether this manager's lookup thread still runs.
  bool IsLookupRunning();
  // Retrieval threads of every manager that have not ended yet (cancelled ones included).
  static int GetRunningLookupCount();

  // The three entries of "RetrievingOrder" (section "FreeDB"): source number in the low 16
  // bits (0 CDPLAYER.INI, 1 local database, 2 server), used when the high 16 bits are not 0.
  // The default order when the value is missing or not 12 bytes long.
  static std::array<uint32_t, 3> LoadRetrievingOrder();

  struct Lookup;
  struct Core;

private:
  std::string m_summary;
  std::shared_ptr<Core> m_core;
  std::shared_ptr<Lookup> m_lookup;
  FreedbThreadHandle m_thread;
};
