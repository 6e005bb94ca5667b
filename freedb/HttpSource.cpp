/*
 * Speaks the cddb protocol over HTTP and uses the freedb web site for searches and submissions.
 * OpenSession only stores the server, path, port and time-out; SendCommand then opens a new
 * connection for each command and puts the command into a GET query. WebSearch and Submit connect
 * through OpenWebConnection, which leaves those stored values alone. Proxy settings are taken from
 * the shared options before either kind of connection, and the proxy password is not asked for
 * again once a connection has been opened.
 */
#include "freedb/HttpSource.h"

#include <vector>

#include "core/FileVersionInfo.h"
#include "freedb/AlbumList.h"
#include "freedb/CddbOptions.h"
#include "freedb/FreedbServices.h"
#include "platform/Profile.h"
#include "platform/Utf8.h"
#include "resources/StringIds.h"

namespace {

// Time-out for connections to the web site, used instead of the m_timeout that OpenSession stored.
constexpr unsigned kWebTimeout = 30;

}  // namespace

CHttpSource::CHttpSource() = default;

CHttpSource::~CHttpSource() = default;

std::string CHttpSource::GetWebHost() {
  const std::string host = Profile::GetString("FreeDB", "WebHost", kDefaultFreedbWebHost);
  // The default also covers an entry that is present but empty, so callers always get a host to
  // connect to.
  return host.empty() ? kDefaultFreedbWebHost : host;
}

std::string CHttpSource::GetWebPort() {
  const std::string port = Profile::GetString("FreeDB", "WebPort", kDefaultFreedbWebPort);
  return port.empty() ? kDefaultFreedbWebPort : port;
}

void CHttpSource::SetUpProxy() {
  CCddbOptions& options = GetOptions();
  // A proxy switched off in the options no longer applies.
  ClearProxy();
  if (!options.useProxy) return;
  LogText(kStrLogConnectingThroughProxy, options.proxyServer.c_str(), options.proxyPort.c_str());
  SetProxy(options.proxyServer.c_str(), options.proxyPort.c_str());
  if (!options.proxyAuthentication) return;
  // Without a log sink there is no window to ask through, and the stored pair is used. Cancel has
  // the same effect, since the options change only on OK.
  if (options.askProxyPassword && !m_passwordAsked && GetLogSink() != nullptr) {
    std::string user = options.proxyUser;
    std::string password = options.proxyPassword;
    if (GetLogSink()->AskProxyPassword(user, password)) {
      options.proxyUser = user;
      options.proxyPassword = password;
    }
  }
  SetProxyAuth(options.proxyUser.c_str(), options.proxyPassword.c_str());
}

// Opens no connection. SendCommand does that per command, because each request asks the server to
// close afterwards. The last parameter is not used.
bool CHttpSource::OpenSession(const char* host, const char* path, const char* port,
                              unsigned timeout, bool) {
  if (host == nullptr || path == nullptr || port == nullptr) return false;
  SetUpProxy();
  m_host = host;
  m_path = path;
  m_port = port;
  m_timeout = timeout;
  return true;
}

bool CHttpSource::SendCommand(const std::string& text) {
  // The hello fields name the previous connection's local end while it is still open.
  std::string hello;
  BuildHelloArgs(hello);
  hello.erase(0, 11);  // "cddb hello "
  UrlEscape(hello);
  std::string command = text;
  // Only the values are escaped, not the "&" and "=" that separate them: "cddb query" is sent as
  // "cmd=cddb+query".
  UrlEscape(command);
  const std::string request = m_path + "?cmd=" + command + "&hello=" + hello + "&proto=6";
  // The base class's version is named explicitly, as this class's own OpenSession would merely
  // store the values again.
  if (!CNetAlbumSource::OpenSession(m_host.c_str(), m_path.c_str(), m_port.c_str(), m_timeout,
                                    true))
    return false;
  // Set only after the connection was opened, so a failed attempt lets the next SetUpProxy ask for
  // the password again.
  m_passwordAsked = true;
  return SendRequest(request.c_str(), false);
}

bool CHttpSource::OpenWebConnection(const std::string& host) {
  // The web site's port and time-out apply to this connection only: the cddb commands that
  // follow still go to the configured server.
  SetUpProxy();
  if (!CNetAlbumSource::OpenSession(host.c_str(), "", GetWebPort().c_str(), kWebTimeout, true))
    return false;
  m_passwordAsked = true;
  return true;
}

bool CHttpSource::WebSearch(std::string& words, bool byArtist, bool byTitle, bool byTrack,
                            bool byRest, CAlbumList& results) {
  // With no field chosen there is nothing to search: this counts as success and leaves the list as
  // it is.
  if (!byArtist && !byTitle && !byTrack && !byRest) return true;
  if (!Create()) {
    LogText(kStrLogSendingSearch);
    LogFailure(160, "Can't create socket!");
    return false;
  }
  const std::string webHost = GetWebHost();
  if (!OpenWebConnection(webHost)) {
    CTcpSocket::Close();
    LogText(kStrLogSendingSearch);
    LogFailure(161, "Can't connect to remote server!");
    return false;
  }
  LogText(kStrLogSendingSearch);
  // Escapes the caller's string itself, so it comes back in its escaped form.
  UrlEscape(words);
  std::string path = "/freedb_search.php?words=" + words + "&allfields=NO&grouping=none";
  if (byArtist) path += "&fields=artist";
  if (byTitle) path += "&fields=title";
  if (byTrack) path += "&fields=track";
  if (byRest) path += "&fields=rest";
  path += "&allcats=YES";
  if (!SendRequest(path.c_str(), false)) {
    CTcpSocket::Close();
    LogFailure(162, "Sending request failed!");
    return false;
  }
  LogText(kStrLogDone);
  LogText(kStrLogReceivingSearch);

  // The site's links name it as the Host line did.
  std::string link = "http://" + webHost;
  // GetTargetPort answers the web site's port even when the connection goes through a proxy.
  if (GetTargetPort() != 80) link += ":" + std::to_string(GetTargetPort());
  link += "/freedb_search_fmt.php?cat=";
  std::string previousArtist, previousTitle;
  std::string line;
  while (ReadReplyLine(line)) {
    if (line == "</html>" || line == "</table><table border=0 align=right valign=top width=250>")
      break;
    // A result is expected on one line. After the link, the text rock&id=1a2b">A / B</a> yields
    // category "rock", disc ID "1a2b" and row "A / B"; a line lacking one of these marks is
    // skipped.
    size_t at = line.find(link);
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + link.size());
    at = rest.find("&id=");
    if (at == std::string::npos) continue;
    const std::string category = rest.substr(0, at);
    rest.erase(0, at + 4);
    at = rest.find("\">");
    if (at == std::string::npos) continue;
    const std::string discId = rest.substr(0, at);
    rest.erase(0, at + 2);
    at = rest.find("</a>");
    if (at == std::string::npos) continue;
    const std::string row = rest.substr(0, at);

    std::string artist = row, title = row;
    // The first " / " divides the row, so "A / B / C" gives artist "A" and title "B / C". Without
    // a divider the whole row serves as both artist and title.
    const size_t split = row.find(" / ");
    if (split != std::string::npos) {
      artist = row.substr(0, split);
      title = row.substr(split + 3);
      if (title.empty()) title = artist;
    }
    // Further discs of a group are shown small, under the row that names them.
    if (row.find("<font size=-1>") != std::string::npos) {
      artist = previousArtist;
      title = previousTitle;
    }
    // Stored after the substitution above, so several small rows in succession all inherit the
    // names of the same full row.
    previousArtist = artist;
    previousTitle = title;
    CAlbumInfo album;
    album.SetCategory(category);
    album.SetDiscId(discId);
    album.SetArtist(artist);
    album.SetTitle(title);
    results.AddAlbum(album);
  }
  CTcpSocket::Close();
  LogText(kStrLogDone);
  const int count = results.GetCount();
  if (count == 0)
    LogText(kStrLogNothingFound);
  else if (count == 1)
    LogText(kStrLogFoundExactMatch);
  else
    LogText(kStrLogFoundMatches, static_cast<unsigned>(count));
  return true;
}

bool CHttpSource::AskSubmitAddress() {
  CCddbOptions& options = GetOptions();
  if (options.HasOwnSubmitAddress()) return true;
  // The question starts from what the user typed before, never from the built-in address.
  std::string address = options.submitEmailAddress;
  if (address == kDefaultSubmitAddress) address.clear();
  // The checks run in this order because the dialog fills in the address that IsUsableAddress then
  // tests. Cancel or an unusable address leaves the options unchanged.
  if (GetLogSink() == nullptr || !GetLogSink()->AskEmailAddress(address) ||
      !CCddbOptions::IsUsableAddress(address))
    return false;
  options.submitEmailAddress = address;
  // Asked once: the answer is the setting from now on.
  options.SaveSubmitAddress();
  return true;
}

bool CHttpSource::Submit(CAlbumInfo& album) {
  // Asked before a socket is created, so no connection is held open while the user types.
  if (!AskSubmitAddress()) {
    LogText(kStrLogSubmitting);
    LogFailure(176, "No e-mail address of your own to submit with.");
    return false;
  }
  if (!Create()) {
    LogText(kStrLogSubmitting);
    LogFailure(170, "Can't create socket!");
    return false;
  }
  if (!OpenWebConnection(GetWebHost())) {
    CTcpSocket::Close();
    LogText(kStrLogSubmitting);
    LogFailure(171, "Can't connect to remote server!");
    return false;
  }
  LogText(kStrLogSubmitting);
  std::string entry;
  if (!WriteXmcd(entry, album)) {
    CTcpSocket::Close();
    LogFailure(172, "Problems during creating query!");
    return false;
  }
  // The Charset line promises UTF-8.
  entry = Utf8::FromExternal(entry);
  const std::vector<std::string> headers = {
      "Category: " + album.GetCategory(),
      "Discid: " + FullDiscId(album.GetDiscId()),
      "User-Email: " + GetOptions().submitEmailAddress,
      "Submit-Mode: submit",
      "Charset: UTF-8",
      "X-Cddbd-Note: " + theVersionInfo.GetProductName().ToStdString(),
      "Content-Length: " + std::to_string(entry.size()),
  };
  if (!SendRequest(kFreedbSubmitPath, true, headers, entry)) {
    CTcpSocket::Close();
    LogFailure(173, "Sending request failed!");
    return false;
  }
  std::string line;
  if (!ReadReplyLine(line)) {
    CTcpSocket::Close();
    LogFailure(174, "Receiving result timeout.");
    return false;
  }
  // The first reply line decides the outcome and is already held in a local string, so the
  // connection can go before it is examined.
  CTcpSocket::Close();
  // Any code other than 200 counts as a rejection.
  if (ParseReplyCode(line) == 200) {
    LogText(kStrLogDone);
    return true;
  }
  LogFailure(175, "Server rejects submission.");
  // The server's own answer says why.
  Log("[INF]\t%s\r\n", line.c_str());
  return false;
}
