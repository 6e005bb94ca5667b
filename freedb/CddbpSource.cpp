/*
 * Talks to a freedb server in its line-based text protocol: opens a session, looks discs up, reads
 * entries, and fetches the server list and statistics. A request goes through Exchange, which
 * sends the command and leaves the first answer line in m_response; its three-digit code then
 * decides whether a list or an xmcd entry follows, up to a line ".". CNetAlbumSource holds this
 * common part, while CCddbpSource adds sending over a plain connection, the greeting at the start
 * and "quit" at the end. Results are handed over only after an answer has arrived complete, and
 * failures are logged under numbers grouped by request.
 */
#include "freedb/CddbpSource.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "freedb/AlbumList.h"
#include "freedb/CddbOptions.h"
#include "freedb/FreedbServices.h"
#include "resources/StringIds.h"

namespace {

constexpr size_t kMaxUserName = 255;

// Leaves port as it was when it returns false.
bool ParsePort(const char* text, unsigned& port) {
  // strtoul itself would accept leading blanks and a sign, so the first character must be a digit.
  // A number too large for it comes back as the highest value and fails the range check below.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (value > 0xFFFF) return false;
  port = static_cast<unsigned>(value);
  return true;
}

// Changes A to Z alone, whatever the locale, and leaves the bytes of UTF-8 characters as they are.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

}  // namespace

// ---- CNetAlbumSource ----------------------------------------------------------------------------

CNetAlbumSource::CNetAlbumSource() : m_options(&theCddbOptions) {}

CNetAlbumSource::~CNetAlbumSource() = default;

// Null returns to the global options, so the pointer is never null. The object is not copied and
// must outlive its use here.
void CNetAlbumSource::SetOptions(CCddbOptions* options) {
  m_options = options != nullptr ? options : &theCddbOptions;
}

bool CNetAlbumSource::IsStopped() const { return CAlbumSource::IsStopped(); }

void CNetAlbumSource::DebugTrace(int direction, const std::string& text) {
  CAlbumSource::DebugTrace(direction, text);
}

// The xmcd parser of the base class takes its lines from this method, so an entry is parsed
// straight from the connection.
bool CNetAlbumSource::ReadLine(std::string& out) { return CHttpConnection::ReadLine(out); }

// Nothing is stored on or removed from a server through this class.
bool CNetAlbumSource::WriteAlbum(CAlbumInfo&) { return false; }

bool CNetAlbumSource::DeleteAlbum(CAlbumInfo&) { return false; }

// Open does not take the source's lock here, so there is no lock to give back.
bool CNetAlbumSource::Close() { return true; }

// Without a transport no command can go out, and Exchange reports a failed send. CCddbpSource
// brings its own version.
bool CNetAlbumSource::SendCommand(const std::string&) { return false; }

// The arguments must match the placeholders of the text in number and type. Nothing converts
// variable arguments, which is why callers cast to unsigned and pass C strings.
void CNetAlbumSource::LogText(unsigned id, ...) {
  CFreedbLngString text;
  va_list args;
  va_start(args, id);
  text.LoadFormatV(id, args);
  va_end(args);
  // The text is final here; it is never a format again.
  Log("%s", text.GetText().c_str());
}

void CNetAlbumSource::LogError(unsigned number, const char* message) {
  LogText(kStrLogError, number, message);
}

// For a step that was announced in the log and did not succeed. Where the step before was already
// reported as done, LogError is used alone.
void CNetAlbumSource::LogFailure(unsigned number, const char* message) {
  LogText(kStrLogFailed);
  LogError(number, message);
}

// Uses two error numbers: sendError when the command cannot be sent and the next one when no
// answer comes, so 130 also takes 131. After true, m_response holds the first answer line,
// whatever its code; the caller must check that.
bool CNetAlbumSource::Exchange(const std::string& command, unsigned sendError) {
  if (!SendCommand(command)) {
    LogFailure(sendError, "Sending query failed.");
    return false;
  }
  if (!ReadReplyLine(m_response)) {
    LogCutReply(sendError + 1);
    return false;
  }
  return true;
}

// Trims both ends, so that callers can compare with "." and look for keys at the start of a line.
// A line of blanks is still a line: it gives an empty text and true, while false means that no
// line came.
bool CNetAlbumSource::ReadReplyLine(std::string& out) {
  if (!ReadLine(out)) return false;
  const char* const blanks = " \t\r\n\v\f";
  const size_t first = out.find_first_not_of(blanks);
  if (first == std::string::npos) {
    out.clear();
  } else {
    out.erase(out.find_last_not_of(blanks) + 1);
    out.erase(0, first);
  }
  return true;
}

// True only when the closing "." was read. After false the lines may hold part of the list and
// must not be used. Without a message, the logged reason is chosen by LogCutReply.
bool CNetAlbumSource::ReadList(std::vector<std::string>& lines, unsigned number,
                               const char* message) {
  lines.clear();
  std::string line;
  while (ReadReplyLine(line)) {
    // Tested before the limit, so a list of exactly kMaxListLines lines is still accepted.
    if (line == ".") return true;
    if (lines.size() == kMaxListLines) {
      FailTooLarge();
      break;
    }
    lines.push_back(line);
  }
  if (message != nullptr)
    LogFailure(number, message);
  else
    LogCutReply(number);
  return false;
}

void CNetAlbumSource::LogCutReply(unsigned number) {
  LogFailure(number, ReplyTooLarge() ? "Server reply too large." : "Receiving timeout.");
}

// Looks at the first three characters alone: "210 OK" gives 210, while "21" and "2x0" give 0,
// which matches no case of the callers.
unsigned CNetAlbumSource::ParseReplyCode(const std::string& line) {
  if (line.size() < 3) return 0;
  unsigned code = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return code;
}

// Takes "rock 0a0b0c0d Artist / Title" apart into category, disc id, artist and title. Both checks
// come before the first setter, so a line that is refused leaves the album unchanged.
bool CNetAlbumSource::ParseMatchLine(const std::string& line, CAlbumInfo& album) {
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  const std::string rest = line.substr(blank + 1);
  // Disc ids of servers have exactly eight digits.
  if (rest.find(' ') != 8) return false;
  const std::string text = rest.substr(9);
  // The first " / " divides: "A / B / C" is artist "A" and title "B / C". Without one, the whole
  // text serves as both artist and title.
  const size_t split = text.find(" / ");
  album.SetCategory(line.substr(0, blank));
  album.SetDiscId(rest.substr(0, 8));
  album.SetArtist(split == std::string::npos ? text : text.substr(0, split));
  album.SetTitle(split == std::string::npos ? text : text.substr(split + 3));
  return true;
}

// Asks the user database for the effective user first, then the variable USER, and ends with
// "unknown", so the result is never empty.
std::string CNetAlbumSource::GetHelloUserName() {
  std::string name;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The name found points into the buffer, so it is copied into the string while the buffer still
  // exists.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name)
    name = found->pw_name;
  if (name.empty())
    if (const char* user = std::getenv("USER")) name = user;
  if (name.size() > kMaxUserName) name.resize(kMaxUserName);
  // Spaces separate the fields of the hello line; one inside the name would push the host, program
  // and version out of place.
  for (char& c : name)
    if (c == ' ') c = '_';
  // The hello line needs all four fields.
  return name.empty() ? "unknown" : name;
}

// The fields after "cddb hello" have a fixed order: user, host, program name, program version.
void CNetAlbumSource::BuildHelloArgs(std::string& out) const {
  out = "cddb hello " + GetHelloUserName() + " " + GetLocalName() + " " +
        theVersionInfo.GetProductName().ToStdString() + " " +
        theVersionInfo.GetFileVersion().ToStdString();
}

// The wait argument has no effect, because the lock of CAlbumSource is not used for a server
// session.
bool CNetAlbumSource::Open(bool) {
  const CCddbOptions& options = GetOptions();
  LogText(kStrLogConnectingTo, options.remoteServer.c_str(), options.remotePort.c_str(),
          static_cast<unsigned>(options.timeout));
  return OpenSession(options.remoteServer.c_str(), options.httpPath.c_str(),
                     options.remotePort.c_str(), static_cast<unsigned>(options.timeout), false);
}

// Connects without exchanging any protocol line. The path is checked for null but not otherwise
// used here. With quiet set, these steps write nothing to the log.
bool CNetAlbumSource::OpenSession(const char* host, const char* path, const char* port,
                                  unsigned timeout, bool quiet) {
  if (host == nullptr || path == nullptr || port == nullptr) return false;
  if (!quiet) LogText(kStrLogOpeningConnection);
  if (!Create()) {
    if (!quiet) LogFailure(100, "Can't create socket!");
    return false;
  }
  unsigned portNumber = 0;
  // Create has already made the socket by now, so leaving at this point has to close it.
  if (!ParsePort(port, portNumber)) {
    // No server can be reached on it: reported and cleaned up as a refused connect.
    CTcpSocket::Close();
    if (!quiet) LogFailure(101, "Can't connect to remote server!");
    return false;
  }
  SetTimeout(timeout);
  const bool connected = CHttpConnection::Connect(host, portNumber);
  if (quiet) return connected;
  if (connected)
    LogText(kStrLogDone);
  else
    LogFailure(101, "Can't connect to remote server!");
  return connected;
}

// With tracks, the server matches by disc id, start frames and length. Without tracks there is no
// timing to send, so the disc id is read from every category in turn. True means that the question
// was answered, even with an empty list.
bool CNetAlbumSource::Query(CAlbumInfo& album, CAlbumList& results) {
  LogText(kStrLogRetrievingAlbums);
  results.Clear();
  if (album.GetTrackCount() == 0) {
    // Most categories will not have the disc, so the misses of ReadAlbum stay out of the log until
    // the flag is reset below. A stop request ends the loop but keeps the albums found so far.
    m_quietRead = true;
    Log("\r\n");
    for (const char* name : theCategoryNames) {
      if (IsStopped()) break;
      CAlbumInfo candidate;
      candidate.SetDiscId(FullDiscId(album.GetDiscId()));
      candidate.SetCategory(AsciiLower(name));
      if (ReadAlbum(candidate)) results.AddAlbum(candidate);
    }
    m_quietRead = false;
    return true;
  }

  std::string offsets;
  for (int i = 0; i < album.GetTrackCount(); ++i)
    offsets += " " + std::to_string(static_cast<uint32_t>(album.TrackAt(i).GetStartFrame()));
  char head[64];
  std::snprintf(head, sizeof head, " %u ", static_cast<unsigned>(album.GetTrackCount()));
  const std::string command = "cddb query " + FullDiscId(album.GetDiscId()) + head + offsets +
                              " " + std::to_string(static_cast<uint32_t>(album.GetDiscLength()));
  if (!Exchange(command, 130)) return false;

  switch (ParseReplyCode(m_response)) {
    case 200: {
      const size_t blank = m_response.find(' ');
      CAlbumInfo match;
      // An exact match stands on the answer line itself, as in "200 rock 0a0b0c0d Artist / Title",
      // so the code is cut off before parsing.
      if (blank == std::string::npos || !ParseMatchLine(m_response.substr(blank + 1), match)) {
        LogFailure(132, "Can't parse reply!");
        return false;
      }
      results.AddAlbum(match);
      LogText(kStrLogDone);
      LogText(kStrLogFoundExactMatch);
      return true;
    }
    case 210:
    case 211: {
      // Part of a list is no answer: the disc may be the match that was cut off.
      std::vector<std::string> lines;
      if (!ReadList(lines, 131)) return false;
      for (const std::string& line : lines) {
        CAlbumInfo match;
        // Lines that are no match line are passed over, so the number logged below counts the
        // albums and not the lines.
        if (ParseMatchLine(line, match)) results.AddAlbum(match);
      }
      LogText(kStrLogDone);
      LogText(kStrLogFoundMatches, static_cast<unsigned>(results.GetCount()));
      return true;
    }
    // No match is a valid answer, not a failure: true with an empty list.
    case 202:
      LogText(kStrLogDone);
      LogText(kStrLogNothingFound);
      return true;
    default:
      LogFailure(133, "Invalid server reply.");
      return false;
  }
}

// Needs the category and disc id of the album, which form the request. The album's content is
// replaced only after the entry has been parsed in full.
bool CNetAlbumSource::ReadAlbum(CAlbumInfo& album) {
  if (!m_quietRead) LogText(kStrLogRetrievingAlbumInfo, album.GetDiscId().c_str());
  album.SetOrigin(kOriginServer);
  const std::string command =
      "cddb read " + album.GetCategory() + " " + FullDiscId(album.GetDiscId());
  if (!Exchange(command, 140)) return false;

  switch (ParseReplyCode(m_response)) {
    case 210: {
      // The entry is read into a record of its own, so that a broken answer leaves the album
      // as it was.
      CAlbumInfo entry;
      entry.SetDiscId(album.GetDiscId());
      entry.SetCategory(album.GetCategory());
      entry.SetOrigin(kOriginServer);
      if (!ParseXmcd(entry)) {
        // The order separates three causes: a text beyond the limit, an entry that arrived
        // complete but could not be parsed, and an answer that broke off before its last line.
        if (LastEntryTooLarge())
          LogFailure(141, "Server reply too large.");
        else if (LastEntryTerminated())
          LogFailure(144, "Database entry is corrupt.");
        else
          LogCutReply(141);
        return false;
      }
      if (!m_quietRead) LogText(kStrLogDone);
      album.Assign(entry);
      album.SetCompilationDelimiter(entry.GetCompilationDelimiter());
      return true;
    }
    case 401:
      // While Query tries all categories, this is the expected answer for most of them.
      if (!m_quietRead) LogFailure(142, "Album not found.");
      return false;
    case 402:
      LogFailure(143, "Server side error.");
      return false;
    case 403:
      LogFailure(144, "Database entry is corrupt.");
      return false;
    case 409:
      LogFailure(145, "No handshake.");
      return false;
    case 501:
      // A category this server does not have: nothing to say while every category is tried.
      if (!m_quietRead) LogFailure(146, "Invalid server reply.");
      return false;
    default:
      // 500 (a command the server refuses), or no reply code at all.
      LogFailure(146, "Invalid server reply.");
      return false;
  }
}

// Replaces the server list in options once the answer is complete; any earlier failure leaves the
// old list. The change is made in memory and has to be saved by the caller.
bool CNetAlbumSource::GetSites(CCddbOptions& options) {
  LogText(kStrLogRetrievingServers);
  if (!Exchange("sites", 150)) return false;
  if (ParseReplyCode(m_response) != 210) {
    LogFailure(152, "Servers info not retrieved!");
    return false;
  }
  // A list cut short would replace the known servers by part of them.
  std::vector<std::string> lines;
  if (!ReadList(lines, 152, "Servers info not retrieved!")) return false;
  options.ClearServers();
  for (const std::string& line : lines) {
    // An entry the settings file cannot hold as it came (odd blanks, quotes, line breaks, bytes
    // that are not UTF-8, missing fields) would come back changed: it is left out.
    const CServerSite site(line.c_str());
    if (CCddbOptions::CanStoreServer(site)) options.AddServer(&site);
  }
  LogText(kStrLogDone);
  return true;
}

bool CNetAlbumSource::GetStatistics(AlbumStatistics& record) {
  LogText(kStrLogRetrievingStatistics);
  if (!Exchange("stat", 180)) return false;
  if (ParseReplyCode(m_response) != 210) {
    LogFailure(182, "Server statistics not retrieved!");
    return false;
  }
  // Counters of a cut answer are not the server's: the record keeps its values.
  std::vector<std::string> lines;
  if (!ReadList(lines, 181)) return false;
  ParseStatistics(lines, record);
  LogText(kStrLogDone);
  return true;
}

// The position of a key in the table is the index of its counter: "rock: 1234" sets record[9] to
// 1234. Lines may come in any order, and counters without a line keep their values. The last two
// hold current and maximum users, unlike in the statistics of the local database.
void CNetAlbumSource::ParseStatistics(const std::vector<std::string>& lines,
                                      AlbumStatistics& record) {
  static const char* const kKeys[] = {
      "Database entries:", "blues:", "classical:", "country:", "folk:", "jazz:", "misc:",
      "newage:", "reggae:", "rock:", "soundtrack:", "data:", "current users:", "max users:",
  };
  // Ties the table to the size of the record, since the loop uses the same index for both.
  static_assert(std::size(kKeys) == std::tuple_size_v<AlbumStatistics>);
  for (const std::string& line : lines) {
    for (size_t i = 0; i < std::size(kKeys); ++i) {
      // Lines arrive trimmed, so a counter's key stands at the start of its line.
      const std::string key = kKeys[i];
      if (line.compare(0, key.size(), key) != 0) continue;
      const char* digits = line.c_str() + key.size();
      while (*digits == ' ' || *digits == '\t') ++digits;
      // A key without a number after it leaves its counter alone.
      if (*digits < '0' || *digits > '9') continue;
      record[i] = static_cast<uint32_t>(std::strtoul(digits, nullptr, 10));
    }
  }
}

// ---- CCddbpSource -------------------------------------------------------------------------------

CCddbpSource::CCddbpSource() = default;

CCddbpSource::~CCddbpSource() = default;

bool CCddbpSource::SendCommand(const std::string& text) { return SendLine(text); }

// Runs the opening in the order the protocol demands: the server greets first, then the client
// introduces itself, then the protocol level is set. True means that the session is ready for
// commands.
bool CCddbpSource::OpenSession(const char* host, const char* path, const char* port,
                               unsigned timeout, bool quiet) {
  if (!CNetAlbumSource::OpenSession(host, path, port, timeout, quiet)) return false;
  // Every failure after the connect goes through here, so false leaves no connection open behind
  // it.
  const auto fail = [&] {
    CTcpSocket::Close();
    return false;
  };
  if (!ReadReplyLine(m_response)) {
    LogError(102, "Waiting for welcome timeout");
    return fail();
  }
  // Only these refusals end the session at the greeting. With any other code the handshake is
  // tried, and its answer decides.
  switch (ParseReplyCode(m_response)) {
    case 432: LogError(103, "Permission denied"); return fail();
    case 433: LogError(104, "No more users allowed"); return fail();
    case 434: LogError(106, "Remote server overloaded"); return fail();
    default: break;
  }

  LogText(kStrLogSendingHandshake);
  std::string hello;
  BuildHelloArgs(hello);
  if (!Exchange(hello, 110)) return fail();
  if (ParseReplyCode(m_response) != 200) {
    LogFailure(112, "Invalid handshake answer!");
    return fail();
  }
  LogText(kStrLogDone);

  LogText(kStrLogProtocolLevel);
  // Level 6 is the one at which texts are sent as UTF-8, so a server that refuses it is not used.
  if (!Exchange("proto 6", 120)) return fail();
  switch (ParseReplyCode(m_response)) {
    case 201:
    // 502: the server already speaks level 6.
    case 502:
      LogText(kStrLogDone);
      return true;
    // Accepted like 201, with one more text in the log.
    case 200:
      LogText(kStrLogDone);
      LogText(kStrLogModernProtocol);
      return true;
    default:
      LogFailure(122, "Protocol not supported!");
      return fail();
  }
}

// Says goodbye before closing, and closes the socket whether or not the server answers. The answer
// goes into a local string, so m_response keeps the last reply.
bool CCddbpSource::Close() {
  bool ok = false;
  std::string line;
  // 230 is the server's code for a session closed as asked; anything else, or no answer, makes the
  // result false.
  if (SendLine("quit") && ReadReplyLine(line)) ok = ParseReplyCode(line) == 230;
  CTcpSocket::Close();
  return ok;
}
