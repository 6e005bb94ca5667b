// The freedb test server answers as a real freedb server does: sessions recorded against one
// are replayed line by line, and the answers that hide client faults when they differ (error
// texts, malformed arguments, repeated commands, exact and fuzzy matching, listing order,
// entries without year and genre, the informational commands, texts below level 6, the HTTP
// interface) are checked one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "freedb/TcpSocket.h"
#include "tests/support/FreedbServer.h"

using testsupport::FreedbTestServer;

namespace {

// The entry the recorded server held (UTF-8 in the file).
const char kRecordedEntry[] =
    "# xmcd\n#\n# Track frame offsets:\n#\t150\n#\t18901\n#\t40263\n#\n"
    "# Disc length: 820 seconds\n#\n# Revision: 0\n# Submitted via: handmade 1.0\n#\n"
    "DISCID=19033203\nDTITLE=Test Artist / Test M\xC3\x81lbum\nDYEAR=1999\nDGENRE=Rock\n"
    "TTITLE0=First\nTTITLE1=Second\nTTITLE2=Third\nEXTD=\nEXTT0=\nEXTT1=\nEXTT2=\nPLAYORDER=\n";

// A reply must match line for line, so its length counts too. The flag comes last with a default,
// so ordinary exchanges can be written as just a command and its reply.
struct Exchange {
  std::string command;
  std::vector<std::string> reply;  // every line, "." included for lists
  bool unordered = false;          // a listing whose order is the directory's
};

// Kept apart from the sessions because a query sent before it is refused with 409. The four words
// after "cddb hello" are user, host, client and version, and the answer echoes them.
const Exchange kHello = {"cddb hello tester localhost tw 0.1",
                         {"200 Hello and welcome tester@localhost running tw 0.1."}};

// A failed connection is reported but does not stop the constructor, so the object exists anyway,
// and the checks on its replies then fail as well.
class Client : public CLineSocket {
public:
  // Connects and reads the greeting.
  explicit Client(int port) {
    // Set before connecting, so that a server that stops answering fails the test instead of
    // blocking it.
    SetTimeout(20);
    EXPECT_TRUE(Create());
    EXPECT_TRUE(Connect("127.0.0.1", static_cast<unsigned>(port)));
    // The greeting comes unasked. Left unread, it would be taken for the reply to the first
    // command, and every later reply would be off by one.
    EXPECT_TRUE(ReadLine(greeting));
  }
  std::string greeting;
  // The reply lines as the client reads them (Latin-1 of the low levels as UTF-8), up to "."
  // for lists.
  std::vector<std::string> Ask(const std::string& command) {
    // Sends one command and waits for its whole reply, so the next call starts at a fresh status
    // line. A reply left half read would shift all those after it.
    EXPECT_TRUE(SendLine(command));
    std::vector<std::string> lines;
    std::string line;
    // An empty result means that no status line came. It differs from every expected reply, but a
    // caller that indexes into the result has to check its size first.
    if (!ReadLine(line)) return lines;
    lines.push_back(line);
    // The second digit tells whether lines follow the status line: 210 and 211 open a list, while
    // 200, 202, 230, 401 or 502 stand alone. The size test keeps the two index accesses within the
    // line.
    const bool list = line.size() >= 3 && line[0] == '2' && line[1] == '1';
    // The loop also ends when a read fails. A list that was cut off then lacks its "." and does
    // not compare equal to the expected one.
    while (list && ReadLine(line)) {
      lines.push_back(line);
      if (line == ".") break;
    }
    return lines;
  }
  // Takes any failed read as the end of the connection and consumes a line if there still is one.
  // Ask it after the last expected reply has been read.
  bool Closed() {
    std::string line;
    return !ReadLine(line);
  }
};

class TestServerTest : public ::testing::Test {
protected:
  // Loads the data but does not start the server. Each test calls Start itself, after adding the
  // entries or sites it needs. The category misc stays empty here, so that a category without
  // entries shows up in the listings.
  void SetUp() override {
    m_server.AddEntry("rock", "19033203", kRecordedEntry);
    m_server.AddCategory("misc");
  }
  // Runs all commands over the one connection passed in. Handshake, protocol level and last
  // command carry over from one exchange to the next, so their order is part of the test.
  void Replay(Client& client, const std::vector<Exchange>& exchanges) {
    for (const Exchange& e : exchanges) {
      // Names the command in the failure message, as all exchanges share the same comparison
      // below.
      SCOPED_TRACE(e.command);
      std::vector<std::string> got = client.Ask(e.command);
      std::vector<std::string> want = e.reply;
      if (e.unordered) {
        // The status line keeps its place. What follows is sorted in both lists, the final "."
        // included, so missing, extra or doubled lines still show while the order does not count.
        std::sort(got.begin() + 1, got.end());
        std::sort(want.begin() + 1, want.end());
      }
      EXPECT_EQ(got, want);
    }
  }
  // GoogleTest builds a new fixture object for every test, so entries added by one test are not
  // seen by another.
  FreedbTestServer m_server;
};

}  // namespace

// The connection starts at level 1, where the entry is read without year and genre, and goes up to
// 6 halfway through.
TEST_F(TestServerTest, RecordedSessionAtLevelOneThenSix) {
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // What follows "ready at" is not compared.
  EXPECT_EQ(client.greeting.rfind("201 localhost CDDBP server v1.5.2PL0 ready at ", 0), 0u)
      << client.greeting;
  // Differs from the stored entry in two ways: the server puts its "Processed by" line after the
  // revision, and DYEAR and DGENRE are missing.
  const std::vector<std::string> entry = {
      "210 rock 19033203 CD database entry follows (until terminating `.')",
      "# xmcd", "#", "# Track frame offsets:", "#\t150", "#\t18901", "#\t40263", "#",
      "# Disc length: 820 seconds", "#", "# Revision: 0",
      "# Processed by: cddbd v1.5.2PL0 Copyright (c) Steve Scherf et al.",
      "# Submitted via: handmade 1.0", "#", "DISCID=19033203",
      // Level 1 knows neither year nor genre.
      "DTITLE=Test Artist / Test M\xC3\x81lbum", "TTITLE0=First", "TTITLE1=Second",
      "TTITLE2=Third", "EXTD=", "EXTT0=", "EXTT1=", "EXTT2=", "PLAYORDER=", "."};
  // The refused query leaves the connection open and does not count as asked: the same line is
  // answered after the handshake, though a true repeat would end the connection. The two lists
  // that name categories are compared without order. The status must count this one user and the
  // one entry in rock.
  Replay(client,
         {
             {"cddb query 19033203 3 150 18901 40263 820", {"409 No handshake."}},
             kHello,
             {"proto", {"200 CDDB protocol level: current 1, supported 6"}},
             {"cddb query 19033203 3 150 18901 40263 820",
              {"200 rock 19033203 Test Artist / Test M\xC3\x81lbum"}},
             {"cddb read rock 19033203", entry},
             {"proto 6", {"201 OK, CDDB protocol level now: 6"}},
             {"cddb lscat",
              {"210 OK, category list follows (until terminating `.')", "misc", "rock", "."},
              true},
             {"sites", {"401 No site information available."}},
             {"stat",
              {"210 OK, status information follows (until terminating `.')", "Server status:",
               "    current proto: 6", "    max proto: 6", "    interface: cddbp", "    gets: no",
               "    puts: no", "    updates: no", "    posting: no", "    validation: accepted",
               "    quotes: yes", "    strip ext: no", "    secure: yes", "    current users: 1",
               "    max users: 100", "Database entries: 1", "Database entries by category:",
               "    misc: 0", "    rock: 1", "."},
              true},
             {"ver", {"200 cddbd v1.5.2PL0 Copyright (c) 1996-2006 Steve Scherf et al."}},
         });
}

// The fuzzy query differs from the entry by 49 frames in the second offset and by one second in
// the length. Its track lengths at 75 frames a second are therefore off by 49, 49 and 75 frames,
// near enough for a 211 list.
TEST_F(TestServerTest, RecordedFuzzyMatchesAndErrors) {
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
  const std::vector<std::string> fuzzy = {
      "211 Found inexact matches, list follows (until terminating `.')",
      "rock 19033203 Test Artist / Test M\xC3\x81lbum", "."};
  // An unknown category gives 501, a missing entry in a known one 401, and neither ends the
  // session. The fuzzy query is sent a second time after other commands and must be answered in
  // full again. An immediate repeat is a different case, tested further down.
  Replay(client, {
                     kHello,
                     {"proto 6", {"201 OK, CDDB protocol level now: 6"}},
                     {"cddb query 19033103 3 150 18950 40263 819", fuzzy},
                     {"cddb query 12345678 2 150 5000 300", {"202 No match for disc ID 12345678."}},
                     {"cddb read jazz 19033203", {"501 Invalid category: jazz"}},
                     {"cddb read rock 0000abcd", {"401 rock 0000abcd No such CD entry in database."}},
                     {"cddb query 19033103 3 150 18950 40263 819", fuzzy},
                     {"proto 9", {"501 Illegal CDDB protocol level."}},
                     {"quit", {"230 localhost Closing connection.  Goodbye."}},
                 });
  // The goodbye line has been read by now, so nothing may follow it.
  EXPECT_TRUE(client.Closed());
}

// All commands share one connection, so each refusal must also leave the session usable for the
// next line.
TEST_F(TestServerTest, MalformedArgumentsAreRefusedNotGuessed) {
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
  // A real server names no reason.
  const std::string syntax = "500 Command syntax error.";
  // The refused "proto 6 7" must not change the level, or the following "proto 6" would get 502
  // instead of 201. The id 123456789 has nine digits, one too many. "2 150 60" announces two
  // tracks but gives one offset and the length, so the count does not fit the arguments. A second
  // handshake gets 402, not a syntax error.
  Replay(client, {
                     kHello,
                     {"proto abc", {syntax}},
                     {"proto 6 7", {syntax}},
                     {"proto 6", {"201 OK, CDDB protocol level now: 6"}},
                     {"proto 6", {"502 CDDB protocol level already 6."}},
                     // Category names are exact, and a malformed id is no read of id 0.
                     {"cddb read ROCK 19033203", {"501 Invalid category: ROCK"}},
                     {"cddb read rock xyz", {syntax}},
                     {"cddb read rock 123456789", {syntax}},
                     {"cddb query xyz 1 150 60", {syntax}},
                     {"cddb query 19033203 2 150 60", {syntax}},
                     {"cddb hello a b c", {"402 Already shook hands."}},
                     {"discid 2 150 60", {syntax}},
                     {"discid 1 x 60", {syntax}},
                     {"cddb frobnicate", {"500 Unrecognized command."}},
                 });
}

// The id alone is not enough for an exact match: the track count and the offsets must fit as well.
TEST_F(TestServerTest, ExactMatchesNeedTheOffsetsToFit) {
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
  // Moving the second offset from 18901 to 25000 changes two track lengths by 6099 frames, too far
  // even for a fuzzy match. In the query for 11111111 the lengths differ by 800, 800 and 75
  // frames, about 558 on average, so it fails on the average alone. In the one for 11111112
  // everything after the first track moves by 150 frames, the end included, so the differences are
  // 150, 0 and 0.
  Replay(client, {
                     kHello,
                     {"proto 6", {"201 OK, CDDB protocol level now: 6"}},
                     {"cddb query 19033203 3 150 18901 40263 820",
                      {"200 rock 19033203 Test Artist / Test M\xC3\x81lbum"}},
                     // The same id with tracks that lie elsewhere: no match at all.
                     {"cddb query 19033203 3 150 25000 40263 820",
                      {"202 No match for disc ID 19033203."}},
                     {"cddb query 19033203 2 150 18901 820", {"202 No match for disc ID 19033203."}},
                     // Fuzzy: lengths within 900 frames each, but 250 on average is too far.
                     {"cddb query 11111111 3 150 19701 40263 821",
                      {"202 No match for disc ID 11111111."}},
                     {"cddb query 11111112 3 150 19051 40413 822",
                      {"211 Found inexact matches, list follows (until terminating `.')",
                       "rock 19033203 Test Artist / Test M\xC3\x81lbum", "."}},
                 });
}

TEST_F(TestServerTest, TheSameQueryOrReadTwiceEndsTheConnection) {
  ASSERT_TRUE(m_server.Start());
  // An answer of just "502 " is compared as a prefix, a longer one as a whole line.
  const struct {
    std::string command, answer;
  } cases[] = {
      {"cddb query 19033203 3 150 18901 40263 820", "502 "},
      // With no final dot.
      {"cddb read rock 19033203", "502 Already read rock 19033203"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The server closes the connection at the repeat, so each command needs its own.
    Client client(m_server.CddbpPort());
    client.Ask(kHello.command);
    client.Ask(c.command);
    // Nothing may be sent between the two identical commands, as the repeat is meant to be
    // immediate. The first answer is of no interest here.
    const std::vector<std::string> again = client.Ask(c.command);
    // Also guards the access to the first line below. A read that was answered again would give
    // the whole entry instead of one line.
    ASSERT_EQ(again.size(), 1u);
    if (c.answer.size() > 4)
      EXPECT_EQ(again[0], c.answer);
    else
      EXPECT_EQ(again[0].rfind(c.answer, 0), 0u) << again[0];
    EXPECT_TRUE(client.Closed());
  }
}

// An entry that lacks the two fields is still valid and gets them empty, while a damaged one is
// refused when it is read, not when the server starts.
TEST_F(TestServerTest, EntriesAreServedWithYearAndGenreAndCorruptOnesRefused) {
  m_server.AddEntry("misc", "0a005101",
                    "# xmcd\n#\nDISCID=0a005101\nDTITLE=No / Year\nTTITLE0=One\nEXTD=\nEXTT0=\n"
                    "PLAYORDER=\n");
  m_server.AddEntry("misc", "0b005101", "not an entry\n");
  // An xmcd header over lines that do not parse.
  m_server.AddEntry("misc", "deadbeef",
                    "# xmcd\n#\nDISCID=deadbeef\nDTITLE=A / B\nthis is no field\nTTITLE0=One\n");
  // Well formed but without a DISCID line, which counts as corrupt too.
  m_server.AddEntry("misc", "0c005101", "# xmcd\n#\nDTITLE=No / Id\nTTITLE0=One\n");
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
  client.Ask(kHello.command);
  // Needed for the expected DYEAR and DGENRE lines, which level 1 leaves out.
  client.Ask("proto 6");
  const std::vector<std::string> entry = client.Ask("cddb read misc 0a005101");
  // The two empty fields are placed right after DTITLE. This entry has no revision comment, and no
  // "Processed by" line is expected either.
  const std::vector<std::string> expected = {
      "210 misc 0a005101 CD database entry follows (until terminating `.')",
      "# xmcd", "#", "DISCID=0a005101", "DTITLE=No / Year", "DYEAR=", "DGENRE=", "TTITLE0=One",
      "EXTD=", "EXTT0=", "PLAYORDER=", "."};
  EXPECT_EQ(entry, expected);
  // Each literal is turned into a std::string here, so that the + below joins text instead of
  // adding to a pointer.
  for (const std::string id : {"0b005101", "deadbeef", "0c005101"}) {
    SCOPED_TRACE(id);
    // The refusal is a single line that echoes category and id, and the connection stays open for
    // the next id.
    EXPECT_EQ(client.Ask("cddb read misc " + id),
              std::vector<std::string>{"403 misc " + id + " CD database entry corrupt."});
  }
}

namespace {

// An entry of the recorded disc's layout (as RockEntry's) with its own disc id and title.
std::string SameLayoutEntry(const std::string& discId, const std::string& dtitle) {
  // Offsets and length equal those of the recorded entry, so a query that finds one by its layout
  // finds the other too. The id is written as given and need not be the one these offsets yield.
  return "# xmcd\n#\n# Track frame offsets:\n#\t150\n#\t18901\n#\t40263\n#\n"
         "# Disc length: 820 seconds\n#\n# Revision: 0\n#\nDISCID=" + discId + "\nDTITLE=" +
         dtitle + "\nTTITLE0=First\nTTITLE1=Second\nTTITLE2=Third\nEXTD=\nEXTT0=\nEXTT1=\n"
         "EXTT2=\nPLAYORDER=\n";
}

// The categories in the order the server scans them: its database folder's.
std::vector<std::string> ScanOrder(const FreedbTestServer& server) {
  // The order of a directory iteration is unspecified, so it is read from the same folder instead
  // of being assumed. Plain files are skipped, as a category is a folder.
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(server.Dir().Path() / "db"))
    if (item.is_directory()) names.push_back(item.path().filename().string());
  return names;
}

// The status is the whole HTTP status line. The CDDB code is the start of the first body line.
struct HttpAnswer {
  std::string status, contentType;
  std::vector<std::string> body;
};

// The target goes into the request line as it is, so the caller has to write blanks as "+".
HttpAnswer HttpGet(int port, const std::string& target) {
  HttpAnswer answer;
  CLineSocket socket;
  socket.SetTimeout(20);
  EXPECT_TRUE(socket.Create());
  EXPECT_TRUE(socket.Connect("127.0.0.1", static_cast<unsigned>(port)));
  EXPECT_TRUE(socket.SendLine("GET " + target + " HTTP/1.0"));
  EXPECT_TRUE(socket.SendLine("Host: 127.0.0.1"));
  // The empty line ends the request headers; without it the server would go on waiting for more.
  EXPECT_TRUE(socket.SendLine(""));
  std::string line;
  if (!socket.ReadLine(answer.status)) return answer;
  // Reads up to the blank line that separates headers and body and keeps just the content type,
  // whose name with colon and blank is 14 characters long. The body is then read until the server
  // closes the connection, so a "." line in it is kept like any other.
  while (socket.ReadLine(line) && !line.empty())
    if (line.rfind("Content-Type: ", 0) == 0) answer.contentType = line.substr(14);
  while (socket.ReadLine(line)) answer.body.push_back(line);
  return answer;
}

// A target is this prefix, the command with "+" for blanks, the parameters below and the level.
// Handshake and level travel with each request, as there is no session to keep them.
const std::string kCgi = "/~cddb/cddb.cgi?cmd=";
const std::string kHelloParam = "&hello=tester+localhost+tw+0.1&proto=";

}  // namespace

TEST_F(TestServerTest, InformationalCommandsAnswerAsTheRealServer) {
  // The sites have to be set before the start. The first checks that double blanks survive in the
  // description, the second that several blanks between the fields become one.
  m_server.SetSites({"one.example.org cddbp 8880 - N000.00 W000.00 Two  blanks  kept",
                     "two.example.org  http  80  /~cddb/cddb.cgi  N001.00  W002.00  Spread out"});
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
  // For 19033203 the offsets 150, 18901 and 40263 start at seconds 2, 252 and 536. Their digits
  // add up to 2 + 9 + 14 = 25, hex 19. The playing time 820 - 2 = 818 is hex 0332, and the track
  // count is 03. The disc "1 150 2" gives digit sum 2, time 0 and one track, hence 02000001.
  Replay(client,
         {
             kHello,
             {"whom", {"401 No user information available."}},
             {"motd", {"401 No message of the day available."}},
             {"discid 1 150 2", {"200 Disc ID is 02000001"}},
             {"discid 3 150 18901 40263 820", {"200 Disc ID is 19033203"}},
             {"sites",
              {"210 OK, site information follows (until terminating `.')",
               "one.example.org cddbp 8880 - N000.00 W000.00 Two  blanks  kept",
               "two.example.org http 80 /~cddb/cddb.cgi N001.00 W002.00 Spread out", "."}},
         });
  // The help text is checked by samples: its status line, one usage line and the end.
  const std::vector<std::string> help = client.Ask("help");
  ASSERT_GE(help.size(), 3u);
  EXPECT_EQ(help.front(), "210 OK, help information follows (until terminating `.')");
  EXPECT_NE(std::find(help.begin(), help.end(), "DISCID <ntrks> <off_1> <off_2> <...> <off_n> <nsecs>"),
            help.end());
  EXPECT_EQ(help.back(), ".");
}

// Both orders follow from the scan of the category folders, but they run in opposite directions.
TEST_F(TestServerTest, MatchesInSeveralCategoriesComeInTheServersOrder) {
  // The same id exactly in two categories; every entry of the layout is a fuzzy match of
  // another id.
  m_server.AddEntry("misc", "23047204", SameLayoutEntry("23047204", "Shared Artist / Shared Disc"));
  m_server.AddEntry("blues", "23047204", SameLayoutEntry("23047204", "Shared Artist / Shared Disc"));
  m_server.AddEntry("jazz", "19033204", SameLayoutEntry("19033204", "Near / One"));
  ASSERT_TRUE(m_server.Start());
  // Read after all entries have been added, so that every category folder is there.
  const std::vector<std::string> order = ScanOrder(m_server);
  // Exact: the first category scanned.
  const auto scanned = [&](const std::string& a, const std::string& b) {
    // True if the first category is scanned before the second.
    return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
  };
  const std::string first = scanned("misc", "blues") ? "misc" : "blues";
  const std::string second = first == "misc" ? "blues" : "misc";
  const std::string exact = "cddb query 23047204 3 150 18901 40263 820";
  // Fuzzy: the index holds the entries last scanned first.
  const std::map<std::string, std::string> near = {
      {"misc", "misc 23047204 Shared Artist / Shared Disc"},
      {"blues", "blues 23047204 Shared Artist / Shared Disc"},
      {"jazz", "jazz 19033204 Near / One"},
      {"rock", "rock 19033203 Test Artist / Test M\xC3\x81lbum"}};
  std::vector<std::string> fuzzy = {"211 Found inexact matches, list follows (until terminating `.')"};
  for (auto it = order.rbegin(); it != order.rend(); ++it) fuzzy.push_back(near.at(*it));
  fuzzy.push_back(".");
  // These levels lie on either side of a change: up to 3 only the first exact match is named, with
  // 200, and from 4 on all of them are listed under 210.
  for (const int level : {3, 4}) {
    SCOPED_TRACE(level);
    Client client(m_server.CddbpPort());
    const std::vector<std::string> exactAnswer =
        level < 4 ? std::vector<std::string>{"200 " + first + " 23047204 Shared Artist / Shared Disc"}
                  : std::vector<std::string>{
                        "210 Found exact matches, list follows (until terminating `.')",
                        first + " 23047204 Shared Artist / Shared Disc",
                        second + " 23047204 Shared Artist / Shared Disc", "."};
    // The order matters here, so the exchanges are not marked as unordered. The accented letter in
    // the rock title exists in Latin-1, so the fuzzy list reads the same below level 6 as at 6.
    Replay(client, {kHello,
                    {"proto " + std::to_string(level),
                     {"201 OK, CDDB protocol level now: " + std::to_string(level)}},
                    {exact, exactAnswer},
                    {"cddb query 19033103 3 150 18950 40263 819", fuzzy}});
  }
  // The same order over HTTP.
  const HttpAnswer answer = HttpGet(
      m_server.HttpPort(), kCgi + "cddb+query+19033103+3+150+18950+40263+819" + kHelloParam + "6");
  // The body holds the status line and the closing "." just as the socket reply does, so the same
  // list serves for both.
  EXPECT_EQ(answer.body, fuzzy);
}

TEST_F(TestServerTest, TextsBelowLevelSixAreApproximatedInLatin1) {
  // A letter of Latin Extended-A becomes its base letter; what has none, '?'.
  m_server.AddEntry("classical", "19033205",
                    SameLayoutEntry("19033205", "Dvo\xC5\x99\xC3\xA1k / \xC5\x81\xC3\xB3" "d\xC5\xBA \xE6\x97\xA5"));
  ASSERT_TRUE(m_server.Start());
  const std::string query = "cddb query 19033205 3 150 18901 40263 820";
  // The letter d after an escape stands in a literal of its own, because the compiler would
  // otherwise read it as a further hex digit. Letters that Latin-1 has, such as the accented a and
  // o, keep their accents at the low levels.
  const struct {
    int level;
    std::string title;  // as the client reads it, in UTF-8
  } cases[] = {
      {1, "Dvor\xC3\xA1k / L\xC3\xB3" "dz ?"},
      {5, "Dvor\xC3\xA1k / L\xC3\xB3" "dz ?"},
      {6, "Dvo\xC5\x99\xC3\xA1k / \xC5\x81\xC3\xB3" "d\xC5\xBA \xE6\x97\xA5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    Client client(m_server.CddbpPort());
    client.Ask(kHello.command);
    // A new connection is already at level 1, and asking for the current level is an error.
    if (c.level > 1) client.Ask("proto " + std::to_string(c.level));
    EXPECT_EQ(client.Ask(query), std::vector<std::string>{"200 classical 19033205 " + c.title});
  }
}

TEST_F(TestServerTest, TheHttpInterfaceAnswersAsTheRealServer) {
  ASSERT_TRUE(m_server.Start());
  // A refused command still yields a normal page with the CDDB error as its text. The content type
  // names ISO-8859-1 at levels 1 and 5 but not at 6, nor for the illegal level 9. The parameters
  // must come in order: with hello before cmd the request is refused.
  const struct {
    const char* name;
    std::string target;
    std::string contentType;
    std::vector<std::string> body;  // empty: only its first line's code is checked
    std::string code;
  } cases[] = {
      {"proto", kCgi + "proto+6" + kHelloParam + "6", "text/plain",
       {"500 Unsupported http mode command."}, ""},
      {"quit", kCgi + "quit" + kHelloParam + "5", "text/plain; charset=ISO-8859-1",
       {"500 Unsupported http mode command."}, ""},
      {"hello in cmd", kCgi + "cddb+hello+a+b+c+d" + kHelloParam + "6", "text/plain",
       {"500 Unsupported CGI mode command."}, ""},
      {"hello first", "/~cddb/cddb.cgi?hello=tester+localhost+tw+0.1&cmd=ver&proto=6",
       "text/plain", {}, "500"},
      {"level 1", kCgi + "ver" + kHelloParam + "1", "text/plain; charset=ISO-8859-1",
       {"200 cddbd v1.5.2PL0 Copyright (c) 1996-2006 Steve Scherf et al."}, ""},
      {"level 9", kCgi + "ver" + kHelloParam + "9", "text/plain",
       {"501 Illegal CDDB protocol level."}, ""},
      {"level 1 text", kCgi + "cddb+query+19033203+3+150+18901+40263+820" + kHelloParam + "1",
       "text/plain; charset=ISO-8859-1", {"200 rock 19033203 Test Artist / Test M\xC3\x81lbum"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer answer = HttpGet(m_server.HttpPort(), c.target);
    // Holds for the error cases too, as CDDB errors are reported in the body and not in the HTTP
    // status.
    EXPECT_EQ(answer.status, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.contentType, c.contentType);
    if (!c.body.empty()) {
      EXPECT_EQ(answer.body, c.body);
    } else {
      ASSERT_FALSE(answer.body.empty());
      // The blank is compared as well, so that the code must be exactly three digits long.
      EXPECT_EQ(answer.body[0].substr(0, 4), c.code + " ") << answer.body[0];
    }
  }
  // The status names the interface the request came through.
  const HttpAnswer stat = HttpGet(m_server.HttpPort(), kCgi + "stat" + kHelloParam + "6");
  EXPECT_NE(std::find(stat.body.begin(), stat.body.end(), "    interface: http"), stat.body.end());
  // The same command over the socket reports cddbp, so the server must not give one fixed text for
  // both.
  EXPECT_EQ(std::find(stat.body.begin(), stat.body.end(), "    interface: cddbp"), stat.body.end());
}
