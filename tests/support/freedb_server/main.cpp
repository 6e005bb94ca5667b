// A small freedb server for the tests: cddbp, HTTP (cddb.cgi, submit.cgi, the web search page)
// and an HTTP proxy, each on an ephemeral port of 127.0.0.1, over a database folder of
// category sub-folders holding xmcd entries named by disc id. It answers as a real cddbd 1.5.2
// does (its texts, its refusal of malformed arguments, of corrupt entries and of a query or read
// repeated on one connection, exact matches only where the offsets fit too, fuzzy matches by
// track and disc lengths, listings in directory order, Latin-1 below level 6, the commands a
// cddb.cgi request cannot carry);
// a script can replace any reply (code and text, delay, silence, closing without the final line
// end, split packets, chunked bodies).
//
//   freedb_server --db DIR [--script FILE] [--record DIR] [--proxy-auth USER:PASSWORD]
//
// Prints "cddbp <port>", "http <port>" and "proxy <port>" on standard output, then serves until
// killed. With --record every cddbp line and every HTTP request received is saved in DIR
// ("cddbp-N.txt", "http-N.txt", "proxy-N.txt", N counting from 1 in arrival order).
//
// Script: rules, each starting with "rule <cddbp|http|proxy|any> <match>", where match is the
// start of a cddbp command, of the decoded cmd of a cddb.cgi request, or of "<METHOD> <path>"
// of any other request ("greeting" for the cddbp greeting, "*" for anything), letter case
// ignored. Then, one per line: "times N", "delay MS", "silence", "close", "nofinal",
// "split BYTES [PAUSE_MS]", "chunked BYTES", "nolength", "status LINE", "header LINE", "raw",
// "lf", "pass" (after the delay the usual reply, in place of the rule's own) and "body" followed
// by the reply lines up to a line "end".
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- Options and script -------------------------------------------------------------------------

struct Rule {
  std::string listener;  // cddbp, http, proxy, any
  std::string match;     // lower-case
  int times = -1;        // uses left; -1 unlimited
  int delayMs = 0;
  bool silence = false;
  bool close = false;
  bool noFinal = false;
  // Piece size in bytes; 0 sends the reply in one go.
  size_t split = 0;
  int splitPauseMs = 30;
  // Size of the chunks of an HTTP body; 0 sends it unchunked.
  size_t chunked = 0;
  bool noLength = false;
  // Takes the place of the usual HTTP status line unless empty.
  std::string status;
  std::vector<std::string> headers;
  // The body lines are the whole HTTP response, so they must bring their own status line and
  // headers.
  bool raw = false;
  bool lf = false;
  bool pass = false;
  std::vector<std::string> body;
};

struct Options {
  fs::path db;
  fs::path record;
  std::string proxyAuth;  // "user:password", empty: none required
};

// Filled by main before the first connection thread starts and only read afterwards, which is why
// no lock guards it.
Options g_options;
// The list itself is fixed once the script is loaded; what changes later is the uses left in a
// rule, under g_rulesMutex.
std::vector<Rule> g_rules;
std::mutex g_rulesMutex;
// One counter serves the three listeners, so a number is not used twice: a cddbp connection
// followed by an HTTP request gives cddbp-1.txt and http-2.txt.
std::atomic<int> g_recordSeq{0};
std::mutex g_recordMutex;
const char* const kHostName = "localhost";

std::string Lower(std::string s) {
  // Through unsigned char, since tolower is undefined for the negative values that bytes above
  // 0x7F have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The prefix must be lower-case already, as LoadScript stores it. A text shorter than the prefix
// does not match, and an empty prefix matches any text.
bool StartsWithNoCase(const std::string& text, const std::string& lowerPrefix) {
  return Lower(text.substr(0, lowerPrefix.size())) == lowerPrefix;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Reads the script line by line: the first word is the key, the rest of the line its value less
// one leading blank. Settings go to the rule opened last. False, on which main gives up, means a
// file that does not open, a setting before the first rule or an unknown key.
bool LoadScript(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  Rule* rule = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::string rest;
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (key == "rule") {
      g_rules.emplace_back();
      // Taken anew after each emplace_back, because growing the vector may move the rules and
      // leave an older pointer dangling.
      rule = &g_rules.back();
      std::istringstream parts(rest);
      parts >> rule->listener;
      std::string match;
      std::getline(parts, match);
      // One blank parts the listener from the match; the rest is kept as written, since FindRule
      // compares it literally with the start of the command.
      if (!match.empty() && match[0] == ' ') match.erase(0, 1);
      rule->match = Lower(match);
      continue;
    }
    if (rule == nullptr) return false;
    if (key == "times") rule->times = std::atoi(rest.c_str());
    else if (key == "delay") rule->delayMs = std::atoi(rest.c_str());
    else if (key == "silence") rule->silence = true;
    else if (key == "close") rule->close = true;
    else if (key == "nofinal") rule->noFinal = true;
    else if (key == "split") {
      std::istringstream parts(rest);
      parts >> rule->split;
      int pause = 0;
      // "split 5" has no second number, so the extraction fails and the default pause of 30 ms
      // stays.
      if (parts >> pause) rule->splitPauseMs = pause;
    } else if (key == "chunked") rule->chunked = std::strtoul(rest.c_str(), nullptr, 10);
    else if (key == "nolength") rule->noLength = true;
    else if (key == "status") rule->status = rest;
    else if (key == "header") rule->headers.push_back(rest);
    else if (key == "raw") rule->raw = true;
    else if (key == "lf") rule->lf = true;
    else if (key == "pass") rule->pass = true;
    else if (key == "body") {
      // Body lines are taken in this inner loop, past the checks above, so empty lines, lines
      // starting with '#' and lines that look like keys become part of the reply.
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "end") break;
        rule->body.push_back(line);
      }
    } else {
      return false;
    }
  }
  return true;
}

// The first rule of the listener that matches, its use counted; nullopt when none.
std::optional<Rule> FindRule(const std::string& listener, const std::string& text) {
  // The lock makes finding a rule and counting its use one step, so that two connections cannot
  // both take the last use. The caller gets a copy and works with it after the lock is gone,
  // through delays that may be long.
  std::lock_guard lock(g_rulesMutex);
  for (Rule& rule : g_rules) {
    if (rule.listener != listener && rule.listener != "any") continue;
    // A used-up rule is passed over, which lets rules of the same match follow one another: with
    // "times 2" on the first, the third such command gets the second rule.
    if (rule.times == 0) continue;
    if (rule.match != "*" && !StartsWithNoCase(text, rule.match)) continue;
    // The unlimited -1 must not be counted, and neither may it reach 0.
    if (rule.times > 0) --rule.times;
    return rule;
  }
  return std::nullopt;
}

std::string RuleText(const Rule& rule) {
  const char* end = rule.lf ? "\n" : "\r\n";
  std::string text;
  for (const std::string& line : rule.body) text += line + end;
  // Takes off the last line end only, two bytes or one under "lf": the lines "210 ok" and "." are
  // sent as "210 ok", CR LF, ".". An empty body has nothing to take off.
  if (rule.noFinal && !text.empty()) text.erase(text.size() - std::strlen(end));
  return text;
}

// Appends the bytes to the file of one connection or request. A caller that records in several
// steps passes seq, starting at 0: the first call draws a number and stores it there, and later
// calls add to the same file. Without seq, each call gets a file of its own.
void Record(const std::string& kind, const std::string& bytes, int* seq = nullptr) {
  if (g_options.record.empty()) return;
  int n = seq != nullptr && *seq > 0 ? *seq : ++g_recordSeq;
  if (seq != nullptr) *seq = n;
  std::lock_guard lock(g_recordMutex);
  std::ofstream out(g_options.record / (kind + "-" + std::to_string(n) + ".txt"),
                    std::ios::binary | std::ios::app);
  out << bytes;
}

// ---- Sockets ------------------------------------------------------------------------------------

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void Sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sends the bytes as the rule says (split into pieces with pauses between).
bool SendAsRule(int fd, const std::string& data, const Rule* rule) {
  if (rule == nullptr || rule->split == 0) return SendAll(fd, data);
  // Ten bytes at a split of 4 go out as 4, 4 and 2, with a pause before the second and the third
  // piece. Serve turns on TCP_NODELAY, so the small pieces are not held back to be joined.
  for (size_t pos = 0; pos < data.size(); pos += rule->split) {
    if (pos > 0) Sleep(rule->splitPauseMs);
    if (!SendAll(fd, data.substr(pos, rule->split))) return false;
  }
  return true;
}

// Waits until the client closes (or a minute passes).
void WaitForClose(int fd) {
  char buffer[1024];
  // 600 waits of 100 ms make the minute when the client stays quiet. What it still sends is read
  // and dropped, since unread data would hide the end of the stream; recv returning 0 or an error
  // ends the wait.
  for (int i = 0; i < 600; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
    }
  }
}

// Opens a listening socket on the loopback address and gives its port back through the parameter.
// -1 means failure, with errno left for main's perror.
int Listen(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The zeroed port asks the system to pick a free one, so servers of tests running side by side
  // do not collide; getsockname below then tells which port it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0)
    return -1;
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// ---- Text helpers -------------------------------------------------------------------------------

// The base letters of U+0100 to U+017F (Latin Extended-A), '?' for the ligatures and the kra.
constexpr char kLatinExtendedABase[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLlL"
    "lLlNnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
// 128 letters and the closing zero: a letter lost from the table would shift the ones after it,
// and this stops the build.
static_assert(sizeof kLatinExtendedABase == 0x80 + 1);

// UTF-8 to ISO 8859-1, as a server at a protocol level below 6 sends: a letter of Latin
// Extended-A becomes its base letter ("Dvo\xC5\x99\xC3\xA1k" is "Dvor\xE1k"), anything else
// that Latin-1 lacks '?'.
std::string ToLatin1(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the sequence. 0 marks a byte that cannot start one, such
    // as a stray continuation byte.
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                                   : (c & 0xF8) == 0xF0 ? 4 : 0;
    bool whole = length > 0 && i + length <= text.size();
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // For C5 99, 0xC5 gives 5 and 0x99 adds 0x19, so v is 5 << 6 | 0x19 = 0x159, and entry 0x59 of
    // the table is 'r'.
    unsigned v = length == 1 ? c : c & (0x7Fu >> length);
    for (size_t k = 1; whole && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      v = v << 6 | (next & 0x3Fu);
    }
    if (!whole) {
      out += '?';
      // Steps over one byte, not the announced length, so that valid text right after a broken
      // sequence is still read.
      ++i;
      continue;
    }
    out += v < 0x100 ? static_cast<char>(v) : v < 0x180 ? kLatinExtendedABase[v - 0x100] : '?';
    i += length;
  }
  return out;
}

// Decodes a form value: '+' is a blank and %XX a byte, so "a%20b+c" becomes "a b c". A '%' without
// two hexadecimal digits after it is copied as it stands.
std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits a query string or form body at '&' and decodes the values; names stay as sent. A
// multimap, because the search form may repeat "fields". A name without '=' gets an empty value,
// and empty pairs, as in "a=1&&b=2", are dropped.
std::multimap<std::string, std::string> QueryParams(const std::string& query) {
  std::multimap<std::string, std::string> params;
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    const std::string pair = query.substr(pos, amp - pos);
    const size_t eq = pair.find('=');
    if (!pair.empty())
      params.emplace(eq == std::string::npos ? pair : pair.substr(0, eq),
                     eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1)));
    // With no further '&' this lands one past the end and stops the loop; an empty query makes one
    // pass that adds nothing.
    pos = amp + 1;
  }
  return params;
}

// Encodes the proxy credentials for comparison with the header. Three bytes form 24 bits, read as
// four 6-bit indexes: "a:b" is 0x613A62, giving 24, 19, 41, 34 and so "YTpi".
std::string Base64(const std::string& text) {
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(text[i]) << 16 |
                       static_cast<unsigned char>(text[i + 1]) << 8 |
                       static_cast<unsigned char>(text[i + 2]);
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    out += a[(v >> 6) & 63];
    out += a[v & 63];
  }
  // One or two bytes are left over. The missing ones count as zero bits and the output is filled
  // to four characters: "a" becomes "YQ==", while two bytes need a single '='.
  if (i < text.size()) {
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    out += i + 1 < text.size() ? a[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// ---- The database -------------------------------------------------------------------------------

struct Entry {
  std::string category;
  std::string discId;
  bool valid = false;              // parses as an xmcd entry
  bool hasYear = false, hasGenre = false;
  std::vector<std::string> lines;  // without line ends
  std::vector<unsigned> offsets;
  unsigned length = 0;
  // DTITLE lines are joined without a separator, so a title spread over several lines becomes one
  // again.
  std::string dtitle;
  std::string tracks;  // every track title, for the web search
  std::string rest;    // the other fields, for the web search
};

// In directory order, as a real server lists them: never sorted.
std::vector<std::string> Categories() {
  std::vector<std::string> names;
  // With the error_code a database folder that cannot be read gives an empty list instead of an
  // exception. Plain files beside the categories, such as the sites.txt that Sites reads, are left
  // out.
  std::error_code error;
  for (const auto& item : fs::directory_iterator(g_options.db, error))
    if (item.is_directory()) names.push_back(item.path().filename().string());
  return names;
}

// A disc id as servers take it: one to eight hexadecimal digits.
bool ParseDiscId(const std::string& text, unsigned long& value) {
  if (text.empty() || text.size() > 8) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  value = std::strtoul(text.c_str(), nullptr, 16);
  return true;
}

// Takes digits alone, so no sign and no blank. At most nine of them keeps the value below
// 1,000,000,000, which fits the unsigned and int types that callers cast it to.
bool ParseNumber(const std::string& text, unsigned long& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  value = std::strtoul(text.c_str(), nullptr, 10);
  return true;
}

// Reads one entry file in a single pass, gathering its lines for Read, its table of contents for
// Query and its texts for SearchPage. nullopt means the file did not open; a file that opens but
// does not parse comes back with valid false, which lets Read tell 403 from 401.
std::optional<Entry> LoadEntry(const std::string& category, const std::string& discId) {
  std::ifstream in(g_options.db / category / discId, std::ios::binary);
  if (!in) return std::nullopt;
  Entry entry;
  entry.category = category;
  entry.discId = discId;
  bool inOffsets = false;
  // An entry that does not parse (no xmcd header, a line that is neither a comment nor a field
  // of the format, no disc id or title) is corrupt, not served.
  bool parses = true, hasId = false, hasTitle = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // No line has been stored yet, so this is the first one, which must carry the xmcd mark. Later
    // lines can only turn the result to false.
    if (entry.lines.empty()) parses = line.rfind("# xmcd", 0) == 0;
    if (!line.empty() && line[0] != '#') {
      const std::string key = line.substr(0, line.find('='));
      // True for the name followed by at least one digit and nothing else: "TTITLE0" passes for
      // "TTITLE", but "TTITLE" and "TTITLEx" do not.
      const auto indexed = [&](const char* name) {
        const size_t n = std::strlen(name);
        return key.size() > n && key.compare(0, n, name) == 0 &&
               key.find_first_not_of("0123456789", n) == std::string::npos;
      };
      parses = parses && line.find('=') != std::string::npos &&
               (key == "DISCID" || key == "DTITLE" || key == "DYEAR" || key == "DGENRE" ||
                key == "EXTD" || key == "PLAYORDER" || indexed("TTITLE") || indexed("EXTT"));
      hasId = hasId || key == "DISCID";
      hasTitle = hasTitle || key == "DTITLE";
    }
    entry.lines.push_back(line);
    if (line.rfind("DYEAR=", 0) == 0) entry.hasYear = true;
    if (line.rfind("DGENRE=", 0) == 0) entry.hasGenre = true;
    if (line.rfind("# Track frame offsets:", 0) == 0) {
      // From here a comment line with a number, such as "# 150", is the start of one track, in
      // file order. The first comment line without a number ends the list and is then examined
      // like other lines.
      inOffsets = true;
      continue;
    }
    if (inOffsets) {
      const char* p = line.c_str() + 1;
      while (*p == ' ' || *p == '\t') ++p;
      if (line[0] == '#' && *p >= '0' && *p <= '9') {
        entry.offsets.push_back(static_cast<unsigned>(std::strtoul(p, nullptr, 10)));
        continue;
      }
      inOffsets = false;
    }
    unsigned seconds = 0;
    if (std::sscanf(line.c_str(), "# Disc length: %u", &seconds) == 1) entry.length = seconds;
    const size_t eq = line.find('=');
    if (line[0] == '#' || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "DTITLE")
      entry.dtitle += value;
    else if (key.rfind("TTITLE", 0) == 0)
      entry.tracks += value + "\n";
    else if (key != "DISCID" && key != "PLAYORDER")
      entry.rest += value + "\n";
  }
  entry.valid = parses && hasId && hasTitle;
  return entry;
}

// Reads the whole database from disk on every call. Nothing is cached, so a test may add or change
// entries while the server runs, and the order of the result is that of the directories.
std::vector<Entry> AllEntries() {
  std::vector<Entry> entries;
  for (const std::string& category : Categories()) {
    std::error_code error;
    std::vector<std::string> ids;
    for (const auto& item : fs::directory_iterator(g_options.db / category, error))
      if (item.is_regular_file()) ids.push_back(item.path().filename().string());
    for (const std::string& id : ids)
      if (auto entry = LoadEntry(category, id)) entries.push_back(std::move(*entry));
  }
  return entries;
}

// ---- The cddbp command engine -------------------------------------------------------------------

struct Session {
  // Set by a successful handshake; query, read and lscat are refused until then.
  bool hello = false;
  bool http = false;  // a cddb.cgi request, not a cddbp connection
  // Connections start at level 1 and move with "proto"; an HTTP request sets it from its proto
  // parameter.
  int level = 1;
  std::string lastQuery;  // disc id and arguments of the last query, "" before one
  std::string lastRead;   // "category discid" of the last read
};

// A real server names no reason.
const char kSyntaxError[] = "500 Command syntax error.";

struct Reply {
  // Without line ends, which Join adds. A reply of several lines holds its own closing ".".
  std::vector<std::string> lines;
  // Ends a cddbp connection once the lines are sent. HTTP has no use for it, as a connection there
  // carries one request.
  bool close = false;
};

std::string Encode(const std::string& text, const Session& session) {
  return session.level >= 6 ? text : ToLatin1(text);
}

std::string Greeting() {
  char date[64];
  const std::time_t now = std::time(nullptr);
  // localtime_r fills the caller's struct, needed because connections run on threads of their own.
  // It is not bound to read the time zone settings, so main calls tzset beforehand.
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", &local);
  return std::string("201 ") + kHostName + " CDDBP server v1.5.2PL0 ready at " + date;
}

// Track lengths in frames (the last one up to the disc's end) of a table of contents.
std::vector<long> TrackLengths(const std::vector<unsigned>& offsets, unsigned seconds) {
  std::vector<long> lengths;
  for (size_t i = 0; i < offsets.size(); ++i) {
    // A CD second has 75 frames. Offsets 150 and 15000 on a disc of 300 s give 15000 - 150 = 14850
    // and 22500 - 15000 = 7500. Signed, because a query may name an end that lies before its last
    // track.
    const long end = i + 1 < offsets.size() ? static_cast<long>(offsets[i + 1]) : static_cast<long>(seconds) * 75;
    lengths.push_back(end - static_cast<long>(offsets[i]));
  }
  return lengths;
}

// A fuzzy match: as many tracks, every track and the disc within 900 frames of the query's,
// the tracks on average within 225.
bool Near(const Entry& entry, const std::vector<unsigned>& offsets, unsigned seconds) {
  // Makes the two length lists equally long, which the loop below relies on. Lengths are compared,
  // not offsets, so a disc whose tracks all start a little later can still match.
  if (entry.offsets.size() != offsets.size()) return false;
  const std::vector<long> a = TrackLengths(entry.offsets, entry.length);
  const std::vector<long> b = TrackLengths(offsets, seconds);
  long total = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const long difference = std::labs(a[i] - b[i]);
    if (difference > 900) return false;
    total += difference;
  }
  // In whole seconds: a difference of 12 s is 900 frames and passes, 13 s is 975 and does not.
  if (std::labs((static_cast<long>(entry.length) - static_cast<long>(seconds)) * 75) > 900) return false;
  // The average without a division: ten tracks may differ by 2250 frames together.
  return total <= 225 * static_cast<long>(a.size());
}

Reply Query(const std::vector<std::string>& w, Session& session) {
  // cddb query discid ntrks off_1 ... off_n nsecs
  if (w.size() < 5) return {{kSyntaxError}};
  unsigned long idValue = 0, count = 0;
  if (!ParseDiscId(w[2], idValue)) return {{kSyntaxError}};
  // Four words come before the offsets and one after them, so a disc of 2 tracks needs 7 words.
  // This check keeps w[4 + i] below within the vector.
  if (!ParseNumber(w[3], count) || count == 0 || w.size() != 5 + count) return {{kSyntaxError}};
  char id[16];
  // Eight lower-case digits with leading zeros is the form compared with the entries' file names:
  // "A0B" becomes "00000a0b".
  std::snprintf(id, sizeof id, "%08lx", idValue);
  // The same query again on one connection is refused, and the connection ends.
  std::string query = id;
  // Track count, offsets and length are part of the comparison, so the same disc id with another
  // table of contents is a new query.
  for (size_t i = 3; i < w.size(); ++i) query += " " + w[i];
  if (session.lastQuery == query)
    return {{std::string("502 Already performed a query for disc ID: ") + id}, true};
  session.lastQuery = query;
  std::vector<unsigned> offsets;
  for (unsigned long i = 0; i < count; ++i) {
    unsigned long offset = 0;
    if (!ParseNumber(w[4 + i], offset)) return {{kSyntaxError}};
    offsets.push_back(static_cast<unsigned>(offset));
  }
  unsigned long seconds = 0;
  if (!ParseNumber(w.back(), seconds)) return {{kSyntaxError}};
  std::vector<const Entry*> exact, inexact;
  // Must outlive the two pointer lists and stay unchanged while they are in use, as they point
  // into it.
  const std::vector<Entry> entries = AllEntries();
  for (const Entry& entry : entries) {
    // An exact match also needs the tracks to start where the query says.
    if (entry.discId == id && entry.offsets == offsets)
      exact.push_back(&entry);
    else if (Near(entry, offsets, static_cast<unsigned>(seconds)))
      inexact.push_back(&entry);
  }
  const auto matchLine = [&](const Entry* e) {
    return Encode(e->category + " " + e->discId + " " + e->dtitle, session);
  };
  // Lists of exact matches came with level 4; below it the first match is the answer.
  if (exact.size() == 1 || (exact.size() > 1 && session.level < 4))
    return {{"200 " + matchLine(exact[0])}};
  // The fuzzy index holds the entries last scanned first.
  std::reverse(inexact.begin(), inexact.end());
  Reply reply;
  // Exact matches hide the fuzzy ones. Even a single fuzzy match is sent as a list, so the client
  // can see that it is inexact.
  const std::vector<const Entry*>& list = exact.empty() ? inexact : exact;
  if (list.empty()) return {{std::string("202 No match for disc ID ") + id + "."}};
  reply.lines.push_back(exact.empty()
                            ? "211 Found inexact matches, list follows (until terminating `.')"
                            : "210 Found exact matches, list follows (until terminating `.')");
  for (const Entry* e : list) reply.lines.push_back(matchLine(e));
  reply.lines.push_back(".");
  return reply;
}

// Answers a read, checking the category before the disc id and both before the file is looked for.
// The id is brought to the eight-digit form, so "A0B" finds the file "00000a0b" and counts as the
// same read.
Reply Read(const std::vector<std::string>& w, Session& session) {
  if (w.size() != 4) return {{kSyntaxError}};
  // Category names are exact: "ROCK" is no category.
  const std::string& category = w[2];
  const std::vector<std::string> categories = Categories();
  if (std::find(categories.begin(), categories.end(), category) == categories.end())
    return {{"501 Invalid category: " + w[2]}};
  unsigned long idValue = 0;
  if (!ParseDiscId(w[3], idValue)) return {{kSyntaxError}};
  char id[16];
  std::snprintf(id, sizeof id, "%08lx", idValue);
  const std::string key = category + " " + id;
  if (session.lastRead == key) return {{"502 Already read " + key}, true};
  // Noted before the lookup, so a read that finds nothing counts too: asking again gets 502, not a
  // second 401.
  session.lastRead = key;
  const std::optional<Entry> entry = LoadEntry(category, id);
  if (!entry) return {{"401 " + key + " No such CD entry in database."}};
  if (!entry->valid) return {{"403 " + key + " CD database entry corrupt."}};
  Reply reply;
  reply.lines.push_back("210 " + key + " CD database entry follows (until terminating `.')");
  for (const std::string& line : entry->lines) {
    // Levels below 5 know neither year nor genre.
    if (session.level < 5 && (line.rfind("DYEAR=", 0) == 0 || line.rfind("DGENRE=", 0) == 0))
      continue;
    if (line.rfind("# Submitted via:", 0) == 0)
      reply.lines.push_back("# Processed by: cddbd v1.5.2PL0 Copyright (c) Steve Scherf et al.");
    // From level 5 on every entry has both, empty where the entry lacks them.
    if (session.level >= 5 && line.rfind("TTITLE", 0) == 0 && reply.lines.back().rfind("TTITLE", 0) != 0) {
      // Reached at the first title line, when the line sent before it was not a title. The missing
      // fields thus land just ahead of the titles, while those the entry has were copied at their
      // own place. lines.back() exists because the status line is already in.
      if (!entry->hasYear) reply.lines.push_back("DYEAR=");
      if (!entry->hasGenre) reply.lines.push_back("DGENRE=");
    }
    reply.lines.push_back(Encode(line, session));
  }
  reply.lines.push_back(".");
  return reply;
}

Reply Stat(const Session& session) {
  Reply reply;
  reply.lines = {"210 OK, status information follows (until terminating `.')",
                 "Server status:",
                 "    current proto: " + std::to_string(session.level),
                 "    max proto: 6",
                 std::string("    interface: ") + (session.http ? "http" : "cddbp"),
                 "    gets: no",
                 "    puts: no",
                 "    updates: no",
                 "    posting: no",
                 "    validation: accepted",
                 "    quotes: yes",
                 "    strip ext: no",
                 "    secure: yes",
                 "    current users: 1",
                 "    max users: 100"};
  // Loaded once and used for both the total and the counts by category, so the two agree even if
  // files change meanwhile.
  const std::vector<Entry> entries = AllEntries();
  reply.lines.push_back("Database entries: " + std::to_string(entries.size()));
  reply.lines.push_back("Database entries by category:");
  for (const std::string& category : Categories()) {
    const auto n = std::count_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.category == category; });
    reply.lines.push_back("    " + category + ": " + std::to_string(n));
  }
  reply.lines.push_back(".");
  return reply;
}

// Each site line's six fields (host, protocol, port, address, latitude, longitude) are sent
// one blank apart, the description after them as it was written.
Reply Sites() {
  std::ifstream in(g_options.db / "sites.txt");
  // The file is optional; without it the answer is a 401 and not an empty list.
  if (!in) return {{"401 No site information available."}};
  Reply reply;
  reply.lines.push_back("210 OK, site information follows (until terminating `.')");
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string sent;
    size_t pos = 0;
    // Takes up to six fields, skipping the blanks and tabs between them. "host  cddbp   8880" goes
    // out with single blanks, while the description after the sixth field keeps its inner spacing.
    // A line with fewer fields is sent with those it has.
    for (int field = 0; field < 6; ++field) {
      const size_t start = line.find_first_not_of(" \t", pos);
      if (start == std::string::npos) break;
      // At the last word find_first_of returns npos, which min turns into the end of the line.
      pos = std::min(line.find_first_of(" \t", start), line.size());
      sent += (sent.empty() ? "" : " ") + line.substr(start, pos - start);
    }
    const size_t description = line.find_first_not_of(" \t", pos);
    if (description != std::string::npos) sent += " " + line.substr(description);
    // Empty lines of the file are dropped.
    if (!sent.empty()) reply.lines.push_back(sent);
  }
  reply.lines.push_back(".");
  return reply;
}

// A complete reply, status line and closing "." included, sent as it stands. It is text alone:
// some commands it names, such as GET and PUT, have no branch in Command and get its 500.
const char* const kHelpText[] = {
    "210 OK, help information follows (until terminating `.')",
    "The following commands are supported:",
    "",
    "CDDB <subcmd> (valid subcmds: HELLO LSCAT QUERY READ UNLINK WRITE)",
    "DISCID <ntrks> <off_1> <off_2> <...> <off_n> <nsecs>",
    "GET <file>",
    "HELP [command [subcmd]]",
    "LOG [-l lines] [get [-f flag]] [start_time [end_time]] | [day [days]]",
    "MOTD",
    "PROTO [level]",
    "PUT <file>",
    "QUIT",
    "SITES",
    "STAT",
    "UPDATE",
    "VALIDATE",
    "VER",
    "WHOM",
    "",
    "This is a CDDB protocol (CDDBP) CD Database Server, used for",
    "finding and retrieving CDDB format Compact Disc data.",
    "",
    "If you have questions or comments, send email to: info@freedb.org.",
    "."};

// discid ntrks off_1 ... off_n nsecs: the disc id of that table of contents.
Reply DiscId(const std::vector<std::string>& w) {
  unsigned long count = 0;
  // Two words come before the offsets and one after them. A count of 0 is refused, as numbers[0]
  // below needs a first track.
  if (w.size() < 3 || !ParseNumber(w[1], count) || count == 0 || w.size() != 3 + count)
    return {{kSyntaxError}};
  std::vector<unsigned long> numbers;
  for (size_t i = 2; i < w.size(); ++i) {
    unsigned long value = 0;
    if (!ParseNumber(w[i], value)) return {{kSyntaxError}};
    numbers.push_back(value);
  }
  // Adds the decimal digits: 200 gives 2, 198 gives 18.
  const auto digitSum = [](unsigned long n) {
    unsigned long sum = 0;
    for (; n > 0; n /= 10) sum += n % 10;
    return sum;
  };
  unsigned long sum = 0;
  for (unsigned long i = 0; i < count; ++i) sum += digitSum(numbers[i] / 75);
  const unsigned long seconds = numbers.back();
  const unsigned long first = numbers[0] / 75;
  // Guards the unsigned subtraction, which would wrap to a huge number if the disc ended before
  // its first track.
  const unsigned long played = seconds > first ? seconds - first : 0;
  char id[16];
  // Digit sum modulo 255 in the top byte, playing time in the middle two, track count in the
  // lowest. Offsets 150 and 15000 with 300 s: the starts are 2 and 200 s, so the sum is 2 + 2 = 4,
  // the time 298 = 0x12A, the id 04012a02. The mask keeps oversized input to eight digits.
  std::snprintf(id, sizeof id, "%08lx", ((sum % 0xFF) << 24 | played << 8 | count) & 0xFFFFFFFFul);
  return {{std::string("200 Disc ID is ") + id}};
}

// Runs one command line for both a cddbp connection and a cddb.cgi request and returns the reply
// without sending it. Verb and sub-command are matched in any letter case; the other words reach
// the handlers as typed. The session carries handshake, level and the last query and read from one
// command to the next.
Reply Command(const std::string& line, Session& session) {
  const std::vector<std::string> w = Words(line);
  if (w.empty()) return {{"500 Unrecognized command."}};
  const std::string verb = Lower(w[0]);
  const std::string sub = w.size() > 1 ? Lower(w[1]) : "";
  if (verb == "cddb" && sub == "hello") {
    // Asked before the word count, so a second hello gets 402 however it is written.
    if (session.hello) return {{"402 Already shook hands."}};
    if (w.size() != 6) return {{kSyntaxError}};
    session.hello = true;
    return {{"200 Hello and welcome " + w[2] + "@" + w[3] + " running " + w[4] + " " + w[5] + "."}};
  }
  if (verb == "cddb" && (sub == "query" || sub == "read" || sub == "lscat")) {
    // The three database commands share this check; those further down, such as "ver" and "stat",
    // work without a handshake.
    if (!session.hello) return {{"409 No handshake."}};
    if (sub == "query") return Query(w, session);
    if (sub == "read") return Read(w, session);
    Reply reply;
    reply.lines.push_back("210 OK, category list follows (until terminating `.')");
    for (const std::string& c : Categories()) reply.lines.push_back(c);
    reply.lines.push_back(".");
    return reply;
  }
  if (verb == "proto") {
    if (w.size() == 1)
      return {{"200 CDDB protocol level: current " + std::to_string(session.level) +
               ", supported 6"}};
    if (w.size() > 2) return {{kSyntaxError}};
    unsigned long value = 0;
    if (!ParseNumber(w[1], value)) return {{kSyntaxError}};
    const int level = value > 100 ? 100 : static_cast<int>(value);
    if (level < 1 || level > 6) return {{"501 Illegal CDDB protocol level."}};
    // Setting the current level again is an error, so "proto 1" on a fresh connection gets 502.
    if (level == session.level)
      return {{"502 CDDB protocol level already " + std::to_string(level) + "."}};
    session.level = level;
    return {{"201 OK, CDDB protocol level now: " + std::to_string(level)}};
  }
  if (verb == "sites") return Sites();
  if (verb == "stat") return Stat(session);
  if (verb == "ver") return {{"200 cddbd v1.5.2PL0 Copyright (c) 1996-2006 Steve Scherf et al."}};
  if (verb == "whom") return {{"401 No user information available."}};
  if (verb == "motd") return {{"401 No message of the day available."}};
  if (verb == "help") return {std::vector<std::string>(std::begin(kHelpText), std::end(kHelpText))};
  if (verb == "discid") return DiscId(w);
  // The final true makes ServeCddbp hang up after sending the line.
  if (verb == "quit") return {{std::string("230 ") + kHostName + " Closing connection.  Goodbye."}, true};
  return {{"500 Unrecognized command."}};
}

// Ends every line with CR LF, the last one included, as a client reads up to a line end.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// ---- cddbp --------------------------------------------------------------------------------------

// Sends a rule's reply; false when the connection is to end.
bool ReplyByRule(int fd, const Rule& rule) {
  // The delay comes first and so also holds back a reply that is split or cut short.
  Sleep(rule.delayMs);
  if (rule.silence) {
    WaitForClose(fd);
    return false;
  }
  SendAsRule(fd, RuleText(rule), &rule);
  // A reply without its last line end also ends the connection: the client then sees it cut off
  // instead of waiting for more.
  return !(rule.close || rule.noFinal);
}

void ServeCddbp(int fd) {
  int seq = 0;
  // Recording no bytes draws the number at once and creates the file, so connections are numbered
  // as they arrive even if the client sends nothing.
  Record("cddbp", "", &seq);
  // A "*" rule matches here as well, so the greeting takes the first use of one that has a count.
  if (auto rule = FindRule("cddbp", "greeting")) {
    if (!ReplyByRule(fd, *rule)) return;
  } else {
    SendAll(fd, Greeting() + "\r\n");
  }
  Session session;
  std::string buffer;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    buffer.append(chunk, static_cast<size_t>(n));
    // One recv may bring several commands or part of one. Complete lines are served in turn and
    // the rest waits in the buffer: after "ver\r\nsta" the "ver" is answered and "sta" stays until
    // its line end comes.
    for (size_t lf; (lf = buffer.find('\n')) != std::string::npos;) {
      std::string line = buffer.substr(0, lf);
      // Recorded before CR and LF are cut off, so the file shows the bytes as the client sent
      // them.
      Record("cddbp", buffer.substr(0, lf + 1), &seq);
      buffer.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (auto rule = FindRule("cddbp", line)) {
        if (rule->pass) {
          Sleep(rule->delayMs);
        } else {
          if (!ReplyByRule(fd, *rule)) return;
          // Command does not see a line answered by the script, so the session stays as it was:
          // after a scripted reply to "cddb hello" a real query still gets 409. A "pass" rule, in
          // contrast, falls through to Command.
          continue;
        }
      }
      const Reply reply = Command(line, session);
      SendAll(fd, Join(reply.lines));
      if (reply.close) return;
    }
  }
}

// ---- HTTP ---------------------------------------------------------------------------------------

struct Request {
  std::string raw;
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Names match in any letter case and the first of several equal headers wins. A missing header
  // and an empty one both give "", so HasHeader exists to tell them apart.
  std::string Header(const std::string& name) const {
    for (const auto& h : headers)
      if (Lower(h.first) == Lower(name)) return h.second;
    return {};
  }
  bool HasHeader(const std::string& name) const {
    for (const auto& h : headers)
      if (Lower(h.first) == Lower(name)) return true;
    return false;
  }
};

// Reads one request: the head up to the first empty line, then the body by its Content-Length. The
// bytes gather in request.raw, which the callers record unchanged. False means the client closed
// or failed before the head was complete.
bool ReadRequest(int fd, Request& request) {
  std::string& raw = request.raw;
  char chunk[4096];
  size_t headEnd = std::string::npos;
  size_t separator = 0;
  while (headEnd == std::string::npos) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    raw.append(chunk, static_cast<size_t>(n));
    // Clients that end lines with a bare LF are served too; the separator's length tells where the
    // body starts.
    if ((headEnd = raw.find("\r\n\r\n")) != std::string::npos)
      separator = 4;
    else if ((headEnd = raw.find("\n\n")) != std::string::npos)
      separator = 2;
  }
  std::istringstream head(raw.substr(0, headEnd));
  std::string line;
  std::getline(head, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream first(line);
  first >> request.method >> request.target >> request.version;
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    request.headers.emplace_back(line.substr(0, colon), value);
  }
  const size_t bodyStart = headEnd + separator;
  // A missing header gives "", which strtoul reads as 0, so such a request has no body to wait
  // for.
  const size_t length = static_cast<size_t>(std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10));
  while (raw.size() < bodyStart + length) {
    pollfd p{fd, POLLIN, 0};
    // A client that goes quiet for 2 s in the middle of its body is not waited for any longer. The
    // request is then handled with what came, and the submit branch compares sizes to notice it.
    if (::poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    raw.append(chunk, static_cast<size_t>(n));
  }
  // Takes everything after the head, surplus bytes beyond Content-Length included.
  request.body = raw.substr(bodyStart);
  return true;
}

// Each piece gets its size in hexadecimal on a line before it, and a piece of size 0 closes the
// body: "hello" in chunks of 2 is sent as 2 "he", 2 "ll", 1 "o", 0. The size must be above 0, or
// the loop would not advance; Respond checks that.
std::string Chunk(const std::string& body, size_t size) {
  std::string out;
  char head[32];
  for (size_t pos = 0; pos < body.size(); pos += size) {
    const std::string piece = body.substr(pos, size);
    std::snprintf(head, sizeof head, "%zx\r\n", piece.size());
    out += head + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// A response with the given body, shaped by the rule when there is one.
void Respond(int fd, const std::string& body, const Rule* rule, const std::string& status = "HTTP/1.1 200 OK",
             const std::string& type = "text/plain; charset=UTF-8") {
  if (rule != nullptr) {
    Sleep(rule->delayMs);
    if (rule->silence) {
      WaitForClose(fd);
      return;
    }
    // Left before a head is built, so the rule's status, headers and chunking have no effect on a
    // raw response.
    if (rule->raw) {
      SendAsRule(fd, body, rule);
      return;
    }
  }
  std::string head = (rule != nullptr && !rule->status.empty() ? rule->status : status) + "\r\n";
  head += "Content-Type: " + type + "\r\n";
  std::string payload = body;
  // Chunking replaces Content-Length, since the two contradict each other. With "nolength" neither
  // is sent, and the client finds the end of the body when Serve closes the connection.
  if (rule != nullptr && rule->chunked > 0) {
    head += "Transfer-Encoding: chunked\r\n";
    payload = Chunk(body, rule->chunked);
  } else if (rule == nullptr || !rule->noLength) {
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  head += "Connection: close\r\n";
  if (rule != nullptr)
    for (const std::string& h : rule->headers) head += h + "\r\n";
  head += "\r\n";
  // Head and body go out as one string, so the split counts from the first byte of the status line
  // and may cut through a header.
  SendAsRule(fd, head + payload, rule);
}

// Builds the result page by a plain scan: each search word must occur somewhere in the fields the
// form selected, as part of a word and in any letter case. The words may be found in different
// fields. Without words or fields nothing is listed.
std::string SearchPage(const std::multimap<std::string, std::string>& params, const std::string& host) {
  const auto words = Words(Lower(params.count("words") ? params.find("words")->second : ""));
  std::vector<std::string> fields;
  for (auto [it, end] = params.equal_range("fields"); it != end; ++it) fields.push_back(it->second);
  std::string page = "<html>\n<head><title>freedb search results</title></head>\n<body>\n"
                     "<table border=0 width=100%>\n";
  std::map<std::string, int> seen;
  for (const Entry& entry : AllEntries()) {
    // "Artist / Title" is cut at the first " / ", three characters long. A title without it counts
    // as both artist and title, so it is found under either field.
    const size_t split = entry.dtitle.find(" / ");
    const std::string artist = split == std::string::npos ? entry.dtitle : entry.dtitle.substr(0, split);
    const std::string title = split == std::string::npos ? entry.dtitle : entry.dtitle.substr(split + 3);
    std::string text;
    for (const std::string& f : fields) {
      if (f == "artist") text += artist + "\n";
      if (f == "title") text += title + "\n";
      if (f == "track") text += entry.tracks;
      if (f == "rest") text += entry.rest;
    }
    text = Lower(text);
    bool all = !words.empty();
    for (const std::string& w : words) all = all && text.find(w) != std::string::npos;
    if (!all) continue;
    // Built from the Host header of the request, so a link leads back to the address and port the
    // client used, though the port differs from run to run.
    const std::string link = "<a href=\"http://" + host + "/freedb_search_fmt.php?cat=" +
                             entry.category + "&id=" + entry.discId + "\">";
    // Further discs of the same name are listed small under the first.
    if (seen[entry.dtitle]++ == 0)
      page += "<tr><td>" + link + entry.dtitle + "</a></td></tr>\n";
    else
      page += "<tr><td>" + link + "<font size=-1>" + entry.category + "</font></a></td></tr>\n";
  }
  page += "</table><table border=0 align=right valign=top width=250>\n<tr><td>freedb</td></tr>\n"
          "</table>\n</body>\n</html>\n";
  return page;
}

// Serves one request, and Serve closes afterwards. The path picks the branch: cddb.cgi runs a
// protocol command, submit.cgi checks a submission, the search page is built from the database,
// and the rest gets a 404. The script is asked ahead of these branches' own checks, so it can
// answer malformed requests too.
void ServeHttp(int fd) {
  Request request;
  if (!ReadRequest(fd, request)) return;
  Record("http", request.raw);
  const size_t question = request.target.find('?');
  const std::string path = request.target.substr(0, question);
  const std::string query = question == std::string::npos ? "" : request.target.substr(question + 1);

  if (path == "/~cddb/cddb.cgi") {
    // A POST carries the same form in its body that a GET has after the '?'.
    const std::string& form = request.method == "POST" ? request.body : query;
    const auto params = QueryParams(form);
    const std::string cmd = params.count("cmd") ? params.find("cmd")->second : "";
    if (auto rule = FindRule("http", cmd)) {
      if (!rule->pass) {
        Respond(fd, RuleText(*rule), &*rule);
        return;
      }
      Sleep(rule->delayMs);
    }
    Session session;
    session.http = true;
    const int requested =
        params.count("proto") ? std::atoi(params.find("proto")->second.c_str()) : 1;
    // Texts below level 6 are Latin-1, and the reply says so; from level 6 on it names none.
    const std::string type = requested >= 6 ? "text/plain" : "text/plain; charset=ISO-8859-1";
    const auto answer = [&](const std::string& text) {
      Respond(fd, text, nullptr, "HTTP/1.1 200 OK", type);
    };
    // The form must begin with the command; other parameters ahead of it make the request
    // malformed, even with a cmd further on.
    if (form.rfind("cmd=", 0) != 0) {
      answer(std::string(kSyntaxError) + "\r\n");
      return;
    }
    if (requested < 1 || requested > 6) {
      answer("501 Illegal CDDB protocol level.\r\n");
      return;
    }
    session.level = requested;
    const std::string hello = params.count("hello") ? params.find("hello")->second : "";
    // The handshake runs through the usual command. UrlDecode has made blanks of the '+' signs, so
    // "user+host+client+1.0" supplies the four words it needs; a missing hello parameter supplies
    // none and ends in its syntax error.
    const Reply greeted = Command("cddb hello " + hello, session);
    if (greeted.lines.empty() || greeted.lines[0].rfind("200", 0) != 0) {
      answer(Join(greeted.lines));
      return;
    }
    // Commands of a connection make no sense in a request of their own.
    const std::vector<std::string> words = Words(cmd);
    const std::string verb = Lower(words.empty() ? "" : words[0]);
    if (verb == "quit" || verb == "proto") {
      answer("500 Unsupported http mode command.\r\n");
      return;
    }
    if (verb == "cddb" && words.size() > 1 && Lower(words[1]) == "hello") {
      answer("500 Unsupported CGI mode command.\r\n");
      return;
    }
    // The session was made for this request, so the refusal of a repeated query or read does not
    // arise over HTTP.
    answer(Join(Command(cmd, session).lines));
    return;
  }

  // Uses the whole target with its query string, so a rule can match the path alone, as a prefix,
  // or go on into the parameters.
  const std::string requestKey = request.method + " " + request.target;
  if (auto rule = FindRule("http", requestKey)) {
    if (!rule->pass) {
      Respond(fd, RuleText(*rule), &*rule, "HTTP/1.1 200 OK", "text/html");
      return;
    }
    Sleep(rule->delayMs);
  }
  if (path == "/~cddb/submit.cgi" && request.method == "POST") {
    static const char* const kRequired[] = {"Category", "Discid", "User-Email", "Submit-Mode",
                                            "Charset", "Content-Length"};
    // Presence is all that is asked of most of these; an empty value passes here.
    for (const char* name : kRequired)
      if (!request.HasHeader(name)) {
        Respond(fd, "500 Missing required header information.\r\n", nullptr);
        return;
      }
    // Compares the bytes received with those announced, which catches both a body cut short and
    // one with surplus bytes.
    if (request.body.size() != std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10) ||
        request.body.rfind("# xmcd", 0) != 0) {
      Respond(fd, "501 Invalid header information.\r\n", nullptr);
      return;
    }
    // The submit script takes only disc ids of eight digits.
    const std::string discId = request.Header("Discid");
    unsigned long value = 0;
    // The length is checked apart because ParseDiscId also takes shorter ids.
    if (discId.size() != 8 || !ParseDiscId(discId, value)) {
      Respond(fd, "501 Invalid header information [disc ID]\r\n", nullptr);
      return;
    }
    // Nothing is stored in the database. A test that wants to see the submission finds the raw
    // request in the --record folder.
    Respond(fd, "200 OK, submission has been received.\r\n", nullptr);
    return;
  }
  if (path == "/freedb_search.php" && request.method == "GET") {
    Respond(fd, SearchPage(QueryParams(query), request.Header("Host")), nullptr, "HTTP/1.1 200 OK",
            "text/html");
    return;
  }
  Respond(fd, "<html><head><title>404 Not Found</title></head><body>Not Found</body></html>\r\n",
          nullptr, "HTTP/1.1 404 Not Found", "text/html");
}

// ---- Proxy --------------------------------------------------------------------------------------

void ServeProxy(int fd) {
  Request request;
  if (!ReadRequest(fd, request)) return;
  Record("proxy", request.raw);
  if (auto rule = FindRule("proxy", request.method + " " + request.target)) {
    Respond(fd, RuleText(*rule), &*rule);
    return;
  }
  if (!g_options.proxyAuth.empty() &&
      request.Header("Proxy-Authorization") != "Basic " + Base64(g_options.proxyAuth)) {
    const std::string body =
        "<html><head><title>407 Proxy Authentication Required</title></head></html>\r\n";
    SendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\n"
                "Proxy-Authenticate: Basic realm=\"freedb test proxy\"\r\n"
                "Content-Type: text/html\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    return;
  }
  // "http://host[:port]/path"
  const std::string& url = request.target;
  if (url.rfind("http://", 0) != 0) {
    SendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const size_t slash = url.find('/', 7);
  const std::string authority = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
  const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  const size_t colon = authority.find(':');
  const std::string host = authority.substr(0, colon);
  const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);

  addrinfo hints{};
  // IPv4 alone, which makes the cast of the first result to sockaddr_in valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int upstream = -1;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &result) == 0 && result != nullptr) {
    const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    // Only the loopback: the tests must not reach anything else.
    if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) {
      upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (upstream >= 0 && ::connect(upstream, result->ai_addr, result->ai_addrlen) != 0) {
        ::close(upstream);
        // Marks the failed connection, so it shares the 502 below with a host that does not
        // resolve or lies outside the loopback.
        upstream = -1;
      }
    }
    ::freeaddrinfo(result);
  }
  if (upstream < 0) {
    SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  // The upstream server expects the path where the proxy was given the URL. The two proxy headers
  // are meant for this hop and are left out; the others pass on in their order.
  std::string forward = request.method + " " + path + " " + request.version + "\r\n";
  for (const auto& h : request.headers)
    if (Lower(h.first) != "proxy-authorization" && Lower(h.first) != "proxy-connection")
      forward += h.first + ": " + h.second + "\r\n";
  forward += "\r\n" + request.body;
  SendAll(upstream, forward);
  char chunk[4096];
  // Relays until the upstream server closes, without looking at lengths. That suits this program's
  // own HTTP listener, whose usual responses end with the connection.
  for (;;) {
    const ssize_t n = ::recv(upstream, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    if (!SendAll(fd, std::string(chunk, static_cast<size_t>(n)))) break;
  }
  ::close(upstream);
}

void Serve(int fd, const std::string& kind) {
  // Without it the system may hold small packets back and join them, and the pieces of a "split"
  // rule would not arrive one by one.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (kind == "cddbp")
    ServeCddbp(fd);
  else if (kind == "http")
    ServeHttp(fd);
  else
    ServeProxy(fd);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

// Returns the exit status, so that main can write "return Usage()".
int Usage() {
  std::fprintf(stderr,
               "usage: freedb_server --db DIR [--script FILE] [--record DIR] "
               "[--proxy-auth USER:PASSWORD]\n");
  return 2;
}

}  // namespace

// Reads options and script, opens the listeners, prints their ports and then accepts for good.
// Options and rules must be complete before the first accept, as the connection threads use them
// from then on.
int main(int argc, char** argv) {
  // Never outlive the test that started us.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGPIPE, SIG_IGN);
  ::tzset();
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // All options take a value, so a last argument standing alone is an error whatever its name.
    if (i + 1 >= argc) return Usage();
    if (arg == "--db") g_options.db = argv[++i];
    else if (arg == "--script") script = argv[++i];
    else if (arg == "--record") g_options.record = argv[++i];
    else if (arg == "--proxy-auth") g_options.proxyAuth = argv[++i];
    else return Usage();
  }
  if (g_options.db.empty()) return Usage();
  if (!script.empty() && !LoadScript(script)) {
    std::fprintf(stderr, "freedb_server: cannot read the script %s\n", script.c_str());
    return 2;
  }
  const char* const kinds[] = {"cddbp", "http", "proxy"};
  int listeners[3];
  // The index ties listeners, kinds and, further down, fds together; the three arrays must keep
  // the same order.
  for (int i = 0; i < 3; ++i) {
    int port = 0;
    listeners[i] = Listen(port);
    if (listeners[i] < 0) {
      std::perror("freedb_server: listen");
      return 1;
    }
    std::printf("%s %d\n", kinds[i], port);
  }
  // Standard output to a pipe is buffered in full, so without the flush a test waiting for the
  // port numbers would not get them.
  std::fflush(stdout);
  pollfd fds[3];
  for (int i = 0; i < 3; ++i) fds[i] = {listeners[i], POLLIN, 0};
  for (;;) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    for (int i = 0; i < 3; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      const int client = ::accept4(listeners[i], nullptr, nullptr, SOCK_CLOEXEC);
      // A client may be gone before it is accepted; the loop just goes on with the others.
      if (client < 0) continue;
      // A thread per connection keeps a rule's delay or silence from holding up other clients.
      // Detached, since nothing waits for it; it takes over the socket, which Serve closes.
      std::thread(Serve, client, std::string(kinds[i])).detach();
    }
  }
}
