// The common base of the album sources (CDPLAYER.INI, the local album database, the freedb
// servers): the interface the freedb session drives, the source's lock, the log with its line
// discipline, the stop request, and the xmcd entry format, written and read here only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <semaphore>
#include <string>
#include <thread>

#include "freedb/AlbumInfo.h"

class CAlbumList;
class IFreedbLogWindow;

// Fourteen counters of database statistics (the local database: total albums, the eleven
// categories, bytes of the entry files, bytes they take on disk).
using AlbumStatistics = std::array<uint64_t, 14>;

// Longest xmcd line before its line end.
constexpr size_t kXmcdMaxLine = 250;
// Most tracks an entry can describe.
constexpr int kXmcdMaxTracks = 99;
// Longest text that the lines of one key may make together.
constexpr size_t kXmcdMaxField = 1u << 20;

class CAlbumSource {
public:
  CAlbumSource();
  CAlbumSource(const CAlbumSource&) = delete;
  CAlbumSource& operator=(const CAlbumSource&) = delete;
  virtual ~CAlbumSource();

  // With wait, waits for the source's lock, which the calling thread then holds until its
  // Close. Without wait the lock is not taken (a private source). True on success.
  virtual bool Open(bool wait);
  // Gives back the lock only when this thread's Open took it.
  virtual bool Close();
  // Adds each album matching the album's disc id to the list (AddAlbum).
  virtual bool Query(CAlbumInfo& album, CAlbumList& results) = 0;
  // Fills the album (at least disc id and category set) with the whole entry.
  virtual bool ReadAlbum(CAlbumInfo& album) = 0;
  virtual bool WriteAlbum(CAlbumInfo& album) = 0;
  virtual bool DeleteAlbum(CAlbumInfo& album);
  // Hands every album of the store to the sink; false by default (no store to list).
  virtual bool EnumerateAlbums(CAlbumList& sink);

  virtual void SetLogSink(IFreedbLogWindow* sink) { m_logSink = sink; }
  // The int is set by another thread to ask the source to stop; null: never stopped.
  virtual void SetStopFlag(const std::atomic<int>* stopFlag) { m_stopFlag = stopFlag; }
  IFreedbLogWindow* GetLogSink() const { return m_logSink; }

  // Collects text into log lines: text without "\r\n" waits for the rest of its line; while a
  // stop is requested an error line reads as error 105 "User break.".
  virtual void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Reads "Logging" of section "FreeDB".
  virtual void LoadSettings();
  virtual bool IsStopped() const;
  // Direction -1 a line received, 1 a line sent, other a note. Shown only with "Logging" 1,
  // just before the next finished log line.
  virtual void DebugTrace(int direction, const std::string& text);

  // The album as an xmcd entry, lines ended by LF.
  virtual bool WriteXmcd(std::string& out, const CAlbumInfo& album);
  // Fills the album from the lines of ReadLine. True when the entry began with "# xmcd" (and,
  // where the format has one, ended with its terminating line "."). A text that continuation
  // lines grow beyond kXmcdMaxField ends the parse with false.
  virtual bool ParseXmcd(CAlbumInfo& album);
  // Of the last ParseXmcd: whether its terminating line was read, and whether a text grew
  // beyond the limit.
  bool LastEntryTerminated() const { return m_entryTerminated; }
  bool LastEntryTooLarge() const { return m_entryTooLarge; }
  // Splits every track title at the delimiter into track artist and title; false (nothing
  // changed) when a title lacks it.
  virtual bool SplitCompilation(CAlbumInfo& album, const std::string& delimiter);
  // The next line of the entry being read, without its line end; false at the end.
  virtual bool ReadLine(std::string& out);

  // One keyed line or, for long values, several, escaped and at most 250 characters each.
  static void WriteXmcdKey(std::string& out, const char* key, const char* value);
  static std::string EscapeXmcd(const std::string& value);
  static std::string UnescapeXmcd(const std::string& line);

  bool IsLogging() const { return m_logging != 0; }

protected:
  // Entries read from a freedb server end with a line "."; local files have no such line.
  virtual bool EntryEndsWithDot() const { return false; }

private:
  std::binary_semaphore m_lock{1};
  std::atomic<std::thread::id> m_lockOwner{};
  IFreedbLogWindow* m_logSink = nullptr;
  const std::atomic<int>* m_stopFlag = nullptr;
  int32_t m_logging = 0;
  std::string m_partialLine;
  std::string m_debugBuffer;
  bool m_entryTerminated = false;
  bool m_entryTooLarge = false;
};
