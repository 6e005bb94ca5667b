// The freedb test server answers as a real freedb server does: sessions recorded against one
// are replayed line by line, and the answers that hide client faults when they differ (error
// texts, malformed arguments, repeated commands, exact and fuzzy matching, listing order,
// entries without year and genre) are checked one by one.
#include <gtest/gtest.h>

#include <algorithm>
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

struct Exchange {
  std::string command;
  std::vector<std::string> reply;  // every line, "." included for lists
  bool unordered = false;          // a listing whose order is the directory's
};

const Exchange kHello = {"cddb hello tester localhost tw 0.1",
                         {"200 Hello and welcome tester@localhost running tw 0.1."}};

class Client : public CLineSocket {
public:
  // Connects and reads the greeting.
  explicit Client(int port) {
    SetTimeout(20);
    EXPECT_TRUE(Create());
    EXPECT_TRUE(Connect("127.0.0.1", static_cast<unsigned>(port)));
    EXPECT_TRUE(ReadLine(greeting));
  }
  std::string greeting;
  // The reply lines as the client reads them (Latin-1 of the low levels as UTF-8), up to "."
  // for lists.
  std::vector<std::string> Ask(const std::string& command) {
    EXPECT_TRUE(SendLine(command));
    std::vector<std::string> lines;
    std::string line;
    if (!ReadLine(line)) return lines;
    lines.push_back(line);
    const bool list = line.size() >= 3 && line[0] == '2' && line[1] == '1';
    while (list && ReadLine(line)) {
      lines.push_back(line);
      if (line == ".") break;
    }
    return lines;
  }
  bool Closed() {
    std::string line;
    return !ReadLine(line);
  }
};

class TestServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_server.AddEntry("rock", "19033203", kRecordedEntry);
    m_server.AddCategory("misc");
  }
  void Replay(Client& client, const std::vector<Exchange>& exchanges) {
    for (const Exchange& e : exchanges) {
      SCOPED_TRACE(e.command);
      std::vector<std::string> got = client.Ask(e.command);
      std::vector<std::string> want = e.reply;
      if (e.unordered) {
        std::sort(got.begin() + 1, got.end());
        std::sort(want.begin() + 1, want.end());
      }
      EXPECT_EQ(got, want);
    }
  }
  FreedbTestServer m_server;
};

}  // namespace

TEST_F(TestServerTest, RecordedSessionAtLevelOneThenSix) {
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
  EXPECT_EQ(client.greeting.rfind("201 localhost CDDBP server v1.5.2PL0 ready at ", 0), 0u)
      << client.greeting;
  const std::vector<std::string> entry = {
      "210 rock 19033203 CD database entry follows (until terminating `.')",
      "# xmcd", "#", "# Track frame offsets:", "#\t150", "#\t18901", "#\t40263", "#",
      "# Disc length: 820 seconds", "#", "# Revision: 0",
      "# Processed by: cddbd v1.5.2PL0 Copyright (c) Steve Scherf et al.",
      "# Submitted via: handmade 1.0", "#", "DISCID=19033203",
      // Level 1 knows neither year nor genre.
      "DTITLE=Test Artist / Test M\xC3\x81lbum", "TTITLE0=First", "TTITLE1=Second",
      "TTITLE2=Third", "EXTD=", "EXTT0=", "EXTT1=", "EXTT2=", "PLAYORDER=", "."};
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

TEST_F(TestServerTest, RecordedFuzzyMatchesAndErrors) {
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
  const std::vector<std::string> fuzzy = {
      "211 Found inexact matches, list follows (until terminating `.')",
      "rock 19033203 Test Artist / Test M\xC3\x81lbum", "."};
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
  EXPECT_TRUE(client.Closed());
}

TEST_F(TestServerTest, MalformedArgumentsAreRefusedNotGuessed) {
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
  const std::string count = "500 Command syntax error: incorrect number of arguments.";
  Replay(client, {
                     kHello,
                     {"proto abc", {"500 Command syntax error: invalid protocol level."}},
                     {"proto 6 7", {count}},
                     {"proto 6", {"201 OK, CDDB protocol level now: 6"}},
                     {"proto 6", {"502 Protocol level already 6."}},
                     // Category names are exact, and a malformed id is no read of id 0.
                     {"cddb read ROCK 19033203", {"501 Invalid category: ROCK"}},
                     {"cddb read rock xyz", {"500 Command syntax error: invalid disc ID."}},
                     {"cddb read rock 123456789", {"500 Command syntax error: invalid disc ID."}},
                     {"cddb query xyz 1 150 60", {"500 Command syntax error: invalid disc ID."}},
                     {"cddb query 19033203 2 150 60", {count}},
                     {"cddb frobnicate", {"500 Unrecognized command."}},
                 });
}

TEST_F(TestServerTest, ExactMatchesNeedTheOffsetsToFit) {
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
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
  for (const std::string command :
       {"cddb query 19033203 3 150 18901 40263 820", "cddb read rock 19033203"}) {
    SCOPED_TRACE(command);
    Client client(m_server.CddbpPort());
    client.Ask(kHello.command);
    client.Ask(command);
    const std::vector<std::string> again = client.Ask(command);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].rfind("502 ", 0), 0u) << again[0];
    EXPECT_TRUE(client.Closed());
  }
}

TEST_F(TestServerTest, EntriesAreServedWithYearAndGenreAndCorruptOnesRefused) {
  m_server.AddEntry("misc", "0a005101",
                    "# xmcd\n#\nDISCID=0a005101\nDTITLE=No / Year\nTTITLE0=One\nEXTD=\nEXTT0=\n"
                    "PLAYORDER=\n");
  m_server.AddEntry("misc", "0b005101", "not an entry\n");
  ASSERT_TRUE(m_server.Start());
  Client client(m_server.CddbpPort());
  client.Ask(kHello.command);
  client.Ask("proto 6");
  const std::vector<std::string> entry = client.Ask("cddb read misc 0a005101");
  const std::vector<std::string> expected = {
      "210 misc 0a005101 CD database entry follows (until terminating `.')",
      "# xmcd", "#", "DISCID=0a005101", "DTITLE=No / Year", "DYEAR=", "DGENRE=", "TTITLE0=One",
      "EXTD=", "EXTT0=", "PLAYORDER=", "."};
  EXPECT_EQ(entry, expected);
  EXPECT_EQ(client.Ask("cddb read misc 0b005101"),
            std::vector<std::string>{"403 Database entry is corrupt."});
}
