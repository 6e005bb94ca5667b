// The album source that reaches a freedb server over HTTP: every cddb command is one GET of the
// server's cddb script on a connection of its own, and the reply lines are the lines of the
// response body. Also the two operations that exist only over HTTP, on the freedb web site:
// submitting an album and searching by words.
#pragma once

#include <string>

#include "freedb/CddbpSource.h"

// The freedb web site of submissions and web searches, unless section "FreeDB" holds
// "WebHost" and "WebPort".
constexpr const char kDefaultFreedbWebHost[] = "gnudb.org";
constexpr const char kDefaultFreedbWebPort[] = "80";
constexpr const char kFreedbSubmitPath[] = "/~cddb/submit.cgi";

class CHttpSource : public CNetAlbumSource {
public:
  CHttpSource();
  ~CHttpSource() override;

  // Sets up the proxy as the options say (asking the log window for the proxy password once,
  // when the options want that), then remembers the server; makes no connection.
  bool OpenSession(const char* host, const char* path, const char* port, unsigned timeout,
                   bool quiet) override;
  // One request for one cddb command, on a new connection.
  bool SendCommand(const std::string& text) override;
  // Searches the web site's chosen fields for the words (escaped in place) and appends the
  // albums found to the list. True at once when no field is chosen.
  virtual bool WebSearch(std::string& words, bool byArtist, bool byTitle, bool byTrack,
                         bool byRest, CAlbumList& results);
  // Posts the album as an xmcd entry to the web site's submission script. Without an e-mail
  // address of the user's own (the built-in one is refused), the log window asks for one
  // first and the answer is kept in the options and their file; without an answer nothing is
  // sent.
  virtual bool Submit(CAlbumInfo& album);

  static std::string GetWebHost();
  static std::string GetWebPort();

private:
  void SetUpProxy();
  // True when the options hold an address of the user's own, asking for one when they do not.
  bool AskSubmitAddress();
  // A new connection to the web site, quietly; false when it cannot be made.
  bool OpenWebConnection(const std::string& host);

  std::string m_path;
  std::string m_host;
  std::string m_port;
  unsigned m_timeout = 30;
  bool m_passwordAsked = false;
};
