// The network album sources: CNetAlbumSource holds the freedb command dialogue shared by both
// (query, read, server list, statistics, with their log lines and numbered errors);
// CCddbpSource speaks it over one cddbp connection kept from Open to Close.
#pragma once

#include <string>
#include <vector>

#include "freedb/AlbumSource.h"
#include "freedb/HttpConnection.h"

class CCddbOptions;

// Counters of a server's "stat" answer, in this order.
enum ServerStatisticsIndex : size_t {
  kStatEntries = 0,   // "Database entries:"
  kStatFirstCategory = 1,  // "blues:" ... "data:", eleven counters
  kStatCurrentUsers = 12,
  kStatMaxUsers = 13,
};

// More entries than any list of a server holds (matches, sites, statistics lines).
constexpr size_t kMaxListLines = 10000;

class CNetAlbumSource : public CHttpConnection, public CAlbumSource {
public:
  CNetAlbumSource();
  ~CNetAlbumSource() override;

  // ---- album-source side ----
  // Logs the server settings and opens the session (the network sources take no lock).
  bool Open(bool wait) override;
  // True; the connection is closed by the subclass that keeps one.
  bool Close() override;
  // Empties the list, then adds the albums that match the album's disc. An album without
  // tracks is looked for in every category.
  bool Query(CAlbumInfo& album, CAlbumList& results) override;
  // Fills the album (its category and disc id set) with the server's entry. The album is
  // changed only when a whole entry was read.
  bool ReadAlbum(CAlbumInfo& album) override;
  // A server is read-only here.
  bool WriteAlbum(CAlbumInfo& album) override;
  bool DeleteAlbum(CAlbumInfo& album) override;
  // One line of the server's answer (both bases read through here).
  bool ReadLine(std::string& out) override;
  // The stop request of the album source, also asked by every wait of the connection.
  bool IsStopped() const override;
  // Every line sent (" -> ") and received (" <- ") goes to the debug log.
  void DebugTrace(int direction, const std::string& text) override;

  // ---- connection side ----
  // Host, path and port text must be given (the path is not used here). Connects; logs the
  // progress unless quiet.
  virtual bool OpenSession(const char* host, const char* path, const char* port, unsigned timeout,
                           bool quiet);
  // The server's list of sites; it replaces the options' server list only once the whole
  // answer has been read.
  virtual bool GetSites(CCddbOptions& options);
  // Counters of the "stat" answer into the record; counters the answer lacks keep their value.
  // The record is changed only when the whole answer was read.
  virtual bool GetStatistics(AlbumStatistics& record);
  // Sends one command; the base sends nothing and answers false.
  virtual bool SendCommand(const std::string& text);
  // "cddb hello" with user, host, client name and client version.
  void BuildHelloArgs(std::string& out) const;

  // The connection options the source reads and, for the proxy prompt, writes:
  // theCddbOptions unless set. Not owned.
  void SetOptions(CCddbOptions* options);
  CCddbOptions& GetOptions() const { return *m_options; }
  // The last line read from the server.
  const std::string& GetResponse() const { return m_response; }

  // The first three characters as a number; 0 when they are none.
  static unsigned ParseReplyCode(const std::string& line);
  // "category discid artist / title", the disc id of exactly eight characters.
  static bool ParseMatchLine(const std::string& line, CAlbumInfo& album);
  // The login name for the hello line: blanks as "_", at most 255 characters, "unknown" when
  // there is none.
  static std::string GetHelloUserName();

protected:
  bool EntryEndsWithDot() const override { return true; }
  // The counters of the statistics lines into the record.
  static void ParseStatistics(const std::vector<std::string>& lines, AlbumStatistics& record);
  // Logs a language text formatted with the arguments.
  void LogText(unsigned id, ...);
  // "failed." and the numbered error.
  void LogFailure(unsigned number, const char* message);
  void LogError(unsigned number, const char* message);
  // Sends the command and reads the first answer line into the response; on failure logs
  // "failed." and the error numbered sendError (not sent) or sendError + 1 (no answer).
  bool Exchange(const std::string& command, unsigned sendError);
  // A status or list line: ReadLine with the blanks at both ends removed.
  bool ReadReplyLine(std::string& out);
  // The lines of a list answer up to its ".", at most kMaxListLines. A list cut, stalled or
  // too long fails: "failed." and the error numbered number are logged, with the message given
  // or as LogCutReply.
  bool ReadList(std::vector<std::string>& lines, unsigned number, const char* message = nullptr);
  // "failed." and error number for a reply that ended early: "Receiving timeout.", or, when
  // it went beyond the limits, "Server reply too large.".
  void LogCutReply(unsigned number);

  std::string m_response;
  bool m_quietRead = false;

private:
  CCddbOptions* m_options;
};

class CCddbpSource : public CNetAlbumSource {
public:
  CCddbpSource();
  ~CCddbpSource() override;

  // Connects, reads the greeting, says hello and sets protocol level 6.
  bool OpenSession(const char* host, const char* path, const char* port, unsigned timeout,
                   bool quiet) override;
  // One line.
  bool SendCommand(const std::string& text) override;
  // "quit", then the connection is closed; true only when the server answered 230.
  bool Close() override;
};
