// The cddbp source against the freedb test server: the dialogue, the replies of each command,
// their error numbers and log lines, and stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "freedb/AlbumList.h"
#include "freedb/CddbOptions.h"
#include "freedb/CddbpSource.h"
#include "platform/Profile.h"
#include "tests/support/FreedbFakes.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/FreedbServer.h"

using namespace testsupport;

namespace {

// Every test follows one path: script the server, start it, prepare a source, open it, then
// compare the lines in m_log and the session text the server recorded. Rules and extra entries go
// in before the server answers a command.
class CddbpTest : public FreedbSourceTest {
protected:
  // The default of 30 keeps a timeout from being mistaken for a prompt end; a test that has to sit
  // out a silent server passes 1 instead.
  void Prepare(CCddbpSource& source, unsigned timeout = 30) { PrepareSource(source, false, timeout); }
  std::string ConnectingLine() const {
    // Port and timeout are read at the moment of the call, so call this after the server has
    // started and the source has been prepared.
    return "[INF]Connecting to 127.0.0.1:" + std::to_string(m_server.CddbpPort()) + ", timeout " +
           std::to_string(m_options.timeout);
  }
};

}  // namespace

TEST_F(CddbpTest, OpenGreetsSaysHelloAndSetsLevel6ThenQuits) {
  ASSERT_TRUE(m_server.Start());
  CCddbpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  // The whole log is compared, so an extra line fails the test as much as a missing one. Each
  // progress text and its outcome must have joined into one line.
  EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{
                               ConnectingLine(), "     Opening connection ... done.",
                               "     Sending handshake ... done.",
                               "     Protocol level negotiations ... done."}));
  EXPECT_TRUE(source.Close());
  EXPECT_FALSE(source.IsOpen());

  // There is one recorded string for each connection, holding the client's commands in the order
  // they came. Close comes first so that "quit" belongs to the record.
  const auto sessions = m_server.Recorded("cddbp");
  ASSERT_EQ(sessions.size(), 1u);
  const std::string hello = "cddb hello " + CNetAlbumSource::GetHelloUserName() + " ";
  // Position 0 means that the hello is the first thing the client sends.
  EXPECT_EQ(sessions[0].find(hello), 0u) << sessions[0];
  const std::string rest = sessions[0].substr(0, sessions[0].find('\n'));
  EXPECT_EQ(std::count(rest.begin(), rest.end(), ' '), 5) << rest;
  EXPECT_NE(sessions[0].find(" Trackwright 1.0.0.1\nproto 6\nquit\n"), std::string::npos)
      << sessions[0];
}

TEST_F(CddbpTest, QueryRepliesAndTheirLogLines) {
  // One row is one query. The frames and the length yield the disc id, and that id also selects
  // the scripted reply, so two rows with replies of their own must not share an id.
  struct Case {
    const char* name;
    std::vector<int> frames;
    int length;
    std::string reply;  // scripted reply lines; empty: the database answers
    bool ok;
    std::vector<std::string> albums;  // "category id artist|title"
    std::string logLine;
  };
  // "No match" is a success with an empty list, while a 500 reply is a failure. In the last row
  // the unreadable line is skipped without failing the query, and "Two", which has no " / ",
  // serves as both artist and title. The inexact row differs from the stored disc in its id:
  // length 819 less 2 seconds of lead-in is 817, hex 331, giving 19033103 instead of 19033203.
  const Case cases[] = {
      {"exact", kFrames, kLength, "", true, {"rock 19033203 Test Artist|Test \xC3\x81lbum"},
       "[INF]     Found exact match"},
      {"inexact", {150, 18950, 40263}, 819, "", true,
       {"rock 19033203 Test Artist|Test \xC3\x81lbum"}, "[INF]     Found 1 matches."},
      {"no match", {150, 5000}, 300, "", true, {}, "[INF]     Nothing found."},
      {"error reply", {150, 6000}, 400, "500 Command syntax error.", false, {},
       "[ERR]Error 133: Invalid server reply."},
      {"exact match with a short id", {150, 7000}, 500, "200 rock 1903320 Artist / Title", false,
       {}, "[ERR]Error 132: Can't parse reply!"},
      {"exact reply without a blank", {150, 7100}, 500, "200", false, {},
       "[ERR]Error 132: Can't parse reply!"},
      {"list with a bad line",
       {150, 8000},
       600,
       "210 Found exact matches, list follows (until terminating `.')\n"
       "rock 0000abcd One / First\nbadline\nmisc 0000abce Two\n.",
       true,
       {"rock 0000abcd One|First", "misc 0000abce Two|Two"},
       "[INF]     Found 2 matches."},
  };
  std::string script;
  std::vector<CAlbumInfo> albums;
  for (const Case& c : cases) {
    albums.push_back(MakeAlbum("", "", c.frames, c.length));
    // The id followed by a blank ties a rule to its own row. The frames 7000 and 7100 with length
    // 500 show that this works: they start in seconds 93 and 94, whose digit sums differ by one,
    // so the ids are 0e01f202 and 0f01f202.
    if (!c.reply.empty())
      script += "rule cddbp cddb query " + albums.back().GetDiscId() + " \nbody\n" + c.reply + "\nend\n";
  }
  ASSERT_TRUE(m_server.Start(script));
  CCddbpSource source;
  Prepare(source);
  // All rows run over this one open source, so a refused or unparsable reply must leave the
  // dialogue in step, or the next row would read the wrong answer.
  ASSERT_TRUE(source.Open(false));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    CAlbumList results;
    // A leftover result goes in first. Since the failing rows expect an empty list too, Query has
    // to clear the list whatever the reply turns out to be.
    results.AddAlbum(MakeAlbum("left", "over", {150}, 10));
    Stopwatch clock;
    EXPECT_EQ(source.Query(albums[i], results), c.ok);
    EXPECT_LT(clock.Ms(), kPromptMs);
    // Each result is flattened to the form used in the table, so one comparison covers the count,
    // the order and the four fields.
    std::vector<std::string> found;
    for (int k = 0; k < results.GetCount(); ++k) {
      const CAlbumInfo& a = results.GetAt(k);
      found.push_back(a.GetCategory() + " " + a.GetDiscId() + " " + a.GetArtist() + "|" + a.GetTitle());
    }
    EXPECT_EQ(found, c.albums);
    EXPECT_TRUE(Contains(m_log.Lines(), c.logLine)) << m_log.Lines().back();
  }
  // One blank between the fields, two before the offsets.
  EXPECT_NE(m_server.Recorded("cddbp")[0].find("\ncddb query 19033203 3  150 18901 40263 820\n"),
            std::string::npos);
}

TEST_F(CddbpTest, ReadFillsTheAlbumFromTheEntry) {
  ASSERT_TRUE(m_server.Start());
  CCddbpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  // This album names only what to read and has no tracks yet, so the three tracks and their start
  // frames checked below come out of the entry's text.
  CAlbumInfo album = EntryToRead();
  ASSERT_TRUE(source.ReadAlbum(album));
  EXPECT_EQ(Describe(album),
            "valid=1 compilation=0 id=19033203 length=820\n"
            "artist=[Test Artist] title=[Test \xC3\x81lbum] year=[1999] category=[rock]\n"
            "extd=[]\n"
            "0: start=150 artist=[] title=[First] extt=[]\n"
            "1: start=18901 artist=[] title=[Second] extt=[]\n"
            "2: start=40263 artist=[] title=[Third] extt=[]\n");
  // The origin is set by the read itself and tells later code that the album came from a server.
  EXPECT_EQ(album.GetOrigin(), kOriginServer);
  EXPECT_TRUE(Contains(m_log.Lines(), "     Retrieving album info for (19033203) ... done."));
}

// The codes 401, 402, 403 and 409 have an error number each, 142 to 145. Other refusals, here 500
// and 501, share 146.
TEST_F(CddbpTest, ReadErrorsMapToTheirNumbers) {
  const struct {
    const char* id;
    const char* reply;
    std::string error;  // empty: none logged
  } cases[] = {
      {"0000000a", "401 rock 0000000a No such CD entry in database.", "[ERR]Error 142: Album not found."},
      {"0000000b", "402 Server error.", "[ERR]Error 143: Server side error."},
      {"0000000c", "403 Database entry is corrupt.", "[ERR]Error 144: Database entry is corrupt."},
      {"0000000d", "409 No handshake.", "[ERR]Error 145: No handshake."},
      {"0000000e", "501 Invalid category: rock", "[ERR]Error 146: Invalid server reply."},
      {"0000000f", "500 Command syntax error: incorrect number of arguments.",
       "[ERR]Error 146: Invalid server reply."},
  };
  std::string script;
  // Every row reads a different id, so its rule can't answer another row's command even though all
  // of them ask for the category rock.
  for (const auto& c : cases)
    script += std::string("rule cddbp cddb read rock ") + c.id + "\nbody\n" + c.reply + "\nend\n";
  ASSERT_TRUE(m_server.Start(script));
  CCddbpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The log grows over the whole loop, so the count is taken before each read. In the third row
    // it goes from 2 to 3, which proves that a failed read logs exactly one error.
    const size_t before = ErrorLines(m_log.Lines()).size();
    CAlbumInfo album = EntryToRead("rock", c.id);
    EXPECT_FALSE(source.ReadAlbum(album));
    const auto errors = ErrorLines(m_log.Lines());
    if (c.error.empty()) {
      EXPECT_EQ(errors.size(), before);
    } else {
      ASSERT_EQ(errors.size(), before + 1);
      EXPECT_EQ(errors.back(), c.error);
    }
  }
}

TEST_F(CddbpTest, AnEntryIsAcceptedOnlyWithItsTerminatingLine) {
  const std::string head = "210 rock 19033203 CD database entry follows (until terminating `.')\n";
  const std::string entry = "# xmcd\n#\nDISCID=19033203\nDTITLE=Cut / Short\nTTITLE0=Only\n";
  // Both rules match the same command and serve once, so the first source gets the first rule and
  // the second source the other. The first reply ends in a closed connection without the "." line;
  // the second has the "." but lacks the line feed after it.
  ASSERT_TRUE(m_server.Start("rule cddbp cddb read rock 19033203\ntimes 1\nclose\nbody\n" + head +
                             entry + "end\n" + "rule cddbp cddb read rock 19033203\ntimes 1\nnofinal\nbody\n" +
                             head + entry + ".\nend\n"));
  {
    CCddbpSource source;
    Prepare(source);
    ASSERT_TRUE(source.Open(false));
    CAlbumInfo album = EntryToRead();
    // The marker shows whether a failed read touched the album. The cut reply did contain DTITLE
    // and TTITLE0, so filling the album line by line would replace the title and add a track.
    album.SetTitle("before");
    Stopwatch clock;
    EXPECT_FALSE(source.ReadAlbum(album));
    // The closed connection has to be noticed at once instead of being waited out until the
    // timeout.
    EXPECT_LT(clock.Ms(), kPromptMs);
    EXPECT_EQ(album.GetTitle(), "before");
    EXPECT_EQ(album.GetTrackCount(), 0);
  }
  {
    // The "." arrives without its line feed, then the server closes: the entry is whole.
    CCddbpSource source;
    Prepare(source);
    ASSERT_TRUE(source.Open(false));
    CAlbumInfo album = EntryToRead();
    Stopwatch clock;
    EXPECT_TRUE(source.ReadAlbum(album));
    EXPECT_LT(clock.Ms(), kPromptMs);
    EXPECT_EQ(album.GetTitle(), "Short");
    EXPECT_EQ(album.TrackAt(0).GetTitle(), "Only");
  }
}

TEST_F(CddbpTest, AlbumWithoutTracksIsLookedForInEveryCategory) {
  // Only blues gets a scripted error; the other categories are answered from the database, where
  // rock holds the disc.
  ASSERT_TRUE(m_server.Start("rule cddbp cddb read blues 19033203\nbody\n402 Server error.\nend\n"));
  CCddbpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  // Without tracks there are no frame offsets to put in a query command, so Query falls back to
  // one "cddb read" per category, using the id alone.
  CAlbumInfo album;
  album.SetDiscId("19033203");
  CAlbumList results;
  // The failure in blues doesn't fail the search, since another category has the disc.
  EXPECT_TRUE(source.Query(album, results));
  ASSERT_EQ(results.GetCount(), 1);
  EXPECT_EQ(results.GetAt(0).GetCategory(), "rock");
  // The result carries the tracks of the entry, because it was read in full and not taken from a
  // match line.
  EXPECT_EQ(results.GetAt(0).GetTrackCount(), 3);
  // Only the server error is logged; the categories without the disc say nothing.
  EXPECT_EQ(ErrorLines(m_log.Lines()), std::vector<std::string>{"[ERR]Error 143: Server side error."});
  const std::string commands = m_server.Recorded("cddbp")[0];
  // All eleven reads must show up in the session, so neither the error in blues nor the hit in
  // rock may cut the search short.
  for (const char* category : {"blues", "classical", "country", "folk", "jazz", "misc", "newage",
                               "reggae", "rock", "soundtrack", "data"})
    EXPECT_NE(commands.find(std::string("cddb read ") + category + " 19033203\n"), std::string::npos)
        << category;
}

TEST_F(CddbpTest, ServerListIsReplacedOnlyByACompleteAnswer) {
  m_server.SetSites({"freedb.example.org cddbp 8880 - N000.00 W000.00 Random server",
                     "freedb.example.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Random server"});
  // Three calls get three answers: a list that is cut off, a 401 refusal and, once both single-use
  // rules are spent, the complete list set above.
  ASSERT_TRUE(m_server.Start(
      "rule cddbp sites\ntimes 1\nclose\nbody\n210 OK, site information follows\n"
      "cut.example.org cddbp 8880 - N000.00 W000.00 Cut\nend\n"
      "rule cddbp sites\ntimes 1\nbody\n401 No site information available.\nend\n"));
  // NoLoad starts the options without reading a settings file, so the old site added next is the
  // only server in the list.
  CCddbOptions options(CCddbOptions::NoLoad{});
  const CServerSite old("old.example.org cddbp 8880 - N000.00 W000.00 Old");
  options.AddServer(&old);
  // A new source is opened for each call because the first rule closes the connection, which
  // leaves nothing to ask on a second time.
  const auto sitesOnce = [&] {
    CCddbpSource source;
    Prepare(source);
    EXPECT_TRUE(source.Open(false));
    return source.GetSites(options);
  };
  // The cut answer held one well-formed site line. It must not reach the options, or an
  // interrupted download would replace a working list by a fragment.
  EXPECT_FALSE(sitesOnce());
  ASSERT_EQ(options.GetServerCount(), 1);
  EXPECT_EQ(options.GetServer(0).host, "old.example.org");
  EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 152: Servers info not retrieved!");

  EXPECT_FALSE(sitesOnce());
  EXPECT_EQ(options.GetServerCount(), 1);

  EXPECT_TRUE(sitesOnce());
  // The count is 2 and not 3: the new list replaces the old site instead of being added to it.
  ASSERT_EQ(options.GetServerCount(), 2);
  EXPECT_EQ(options.GetServer(1).protocol, "http");
  EXPECT_EQ(options.GetServer(1).path, "/~cddb/cddb.cgi");
  EXPECT_EQ(options.GetServer(1).description, "Random server");
  EXPECT_TRUE(Contains(m_log.Lines(), "     Retrieving servers list ... done."));
}

TEST_F(CddbpTest, StatisticsFillTheCountersTheAnswerNames) {
  ASSERT_TRUE(m_server.Start());
  CCddbpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  AlbumStatistics record;
  // The value 77 marks counters that the call did not write, which a 0 could not do, since 0 is a
  // valid count.
  record.fill(77);
  ASSERT_TRUE(source.GetStatistics(record));
  EXPECT_EQ(record[kStatEntries], 1u);
  // A category's counter is the first category's index plus its place in the list blues,
  // classical, country, folk, jazz, misc, newage, reggae, rock. Counting from 0, rock is 8 and
  // misc is 5.
  EXPECT_EQ(record[kStatFirstCategory + 8], 1u);  // rock
  // Misc is reported as 0 and overwrites the 77, unlike classical below, which the answer leaves
  // out.
  EXPECT_EQ(record[kStatFirstCategory + 5], 0u);  // misc
  EXPECT_EQ(record[kStatFirstCategory + 1], 77u);  // classical: not in the answer
  EXPECT_EQ(record[kStatCurrentUsers], 1u);
  EXPECT_EQ(record[kStatMaxUsers], 100u);
  EXPECT_TRUE(Contains(m_log.Lines(), "     Retrieving server statistics ...done."));
}

TEST_F(CddbpTest, StatisticsRefused) {
  ASSERT_TRUE(m_server.Start("rule cddbp stat\nbody\n500 Unrecognized command.\nend\n"));
  CCddbpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  AlbumStatistics record{};
  EXPECT_FALSE(source.GetStatistics(record));
  // A refusal is error 182, while a reply that breaks off is 181.
  EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 182: Server statistics not retrieved!");
}

// The rows walk through the opening in its order: greeting, handshake, protocol level. Each stage
// has its own error range, and a connection closed by the server is logged with the same
// "Receiving timeout." text as a wait that ran out.
TEST_F(CddbpTest, GreetingAndHandshakeErrors) {
  const struct {
    const char* rule;
    std::string error;
  } cases[] = {
      {"rule cddbp greeting\ntimes 1\nbody\n432 Permission denied.\nend\n",
       "[ERR]Error 103: Permission denied"},
      {"rule cddbp greeting\ntimes 1\nbody\n433 No connections allowed: X users allowed, Y currently active.\nend\n",
       "[ERR]Error 104: No more users allowed"},
      {"rule cddbp greeting\ntimes 1\nbody\n434 No connections allowed: system load too high.\nend\n",
       "[ERR]Error 106: Remote server overloaded"},
      {"rule cddbp greeting\ntimes 1\nsilence\n", "[ERR]Error 102: Waiting for welcome timeout"},
      {"rule cddbp cddb hello\ntimes 1\nbody\n431 Handshake not successful, closing connection.\nend\n",
       "[ERR]Error 112: Invalid handshake answer!"},
      {"rule cddbp cddb hello\ntimes 1\nclose\n", "[ERR]Error 111: Receiving timeout."},
      {"rule cddbp proto\ntimes 1\nbody\n501 Illegal CDDB protocol level.\nend\n",
       "[ERR]Error 122: Protocol not supported!"},
      {"rule cddbp proto\ntimes 1\nclose\n", "[ERR]Error 121: Receiving timeout."},
  };
  // The rules apply in turn, one per opening, in this order.
  std::string script;
  for (const auto& c : cases) script += c.rule;
  ASSERT_TRUE(m_server.Start(script));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    CCddbpSource source;
    // The short timeout is for the row with the silent greeting, which can only end by waiting it
    // out.
    Prepare(source, 1);
    EXPECT_FALSE(source.Open(false));
    // A failed opening must leave the source closed at whatever stage it failed, not only when the
    // connection itself was refused.
    EXPECT_FALSE(source.IsOpen());
    // back() on an empty vector is undefined, so a missing error has to end the test here.
    ASSERT_FALSE(ErrorLines(m_log.Lines()).empty());
    EXPECT_EQ(ErrorLines(m_log.Lines()).back(), c.error);
  }
  // Refused greetings get no hello.
  const auto sessions = m_server.Recorded("cddbp");
  // The first three rows are the refused greetings, and their records must be completely empty, so
  // the client sends them no "quit" either.
  ASSERT_GE(sessions.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sessions[i], "");
  // The handshake failure is logged after the progress text.
  EXPECT_TRUE(Contains(m_log.Lines(), "     Sending handshake ... failed."));
}

TEST_F(CddbpTest, ProtocolAnswersThatAreAccepted) {
  // Both answers differ from a plain confirmation of the level, and the session has to go on after
  // each. The rules serve once, so each of the two sources below meets one of them.
  ASSERT_TRUE(m_server.Start(
      "rule cddbp proto\ntimes 1\nbody\n502 CDDB protocol level already 6.\nend\n"
      "rule cddbp proto\ntimes 1\nbody\n200 CDDB protocol level: current 6, supported 6\nend\n"));
  {
    CCddbpSource source;
    Prepare(source);
    EXPECT_TRUE(source.Open(false));
    // A 502 saying that the level is already set counts as success and leaves no error line
    // behind.
    EXPECT_TRUE(ErrorLines(m_log.Lines()).empty());
  }
  {
    CCddbpSource source;
    Prepare(source);
    EXPECT_TRUE(source.Open(false));
    // That text has no line end: the next text logged continues its line.
    CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
    CAlbumList results;
    // The query is here for its log output: it supplies the text that completes the line left open
    // by the protocol answer.
    EXPECT_TRUE(source.Query(album, results));
    EXPECT_TRUE(Contains(m_log.Lines(),
                         "[INF]     Server supports more modern protocol     Retrieving albums list ... done."));
  }
}

// Close reports two things separately: its result says whether the server took leave properly, and
// the connection is gone in either case.
TEST_F(CddbpTest, QuitAnsweredOtherwiseStillCloses) {
  ASSERT_TRUE(m_server.Start("rule cddbp quit\nbody\n530 Not now.\nend\n"));
  CCddbpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  EXPECT_FALSE(source.Close());
  EXPECT_FALSE(source.IsOpen());
}

TEST_F(CddbpTest, ConnectFailureIsError101) {
  ASSERT_TRUE(m_server.Start());
  CCddbpSource source;
  Prepare(source);
  // The port changes after Prepare and still takes effect, so the source reads the options when it
  // opens. The test relies on nothing listening on port 1 of the local machine.
  m_options.remotePort = "1";
  EXPECT_FALSE(source.Open(false));
  EXPECT_TRUE(Contains(m_log.Lines(), "     Opening connection ... failed."));
  EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 101: Can't connect to remote server!");
}

TEST_F(CddbpTest, PortThatIsNoNumberFailsAsAConnectDoes) {
  ASSERT_TRUE(m_server.Start());
  // Letters, an empty text and a number above 65535, the highest port there is, must all end like
  // a refused connection.
  for (const char* port : {"abc", "", "99999"}) {
    SCOPED_TRACE(port);
    // Each round has its own log so that the full text can be compared. It is declared before the
    // source and therefore outlives it.
    RecordingLogWindow log;
    CCddbpSource source;
    Prepare(source);
    // This must follow Prepare, which sets up the source with the fixture's log; the later call
    // wins.
    source.SetLogSink(&log);
    m_options.remotePort = port;
    EXPECT_FALSE(source.Open(false));
    EXPECT_FALSE(source.IsOpen());
    // The progress text is finished on its own line, before the error.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[INF]Connecting to 127.0.0.1:" + std::string(port) + ", timeout 30",
                               "     Opening connection ... failed.",
                               "[ERR]Error 101: Can't connect to remote server!"}));
  }
  // No attempt may have reached the real server, for example through a port cut down to a valid
  // number or a default used for the empty text.
  EXPECT_TRUE(m_server.Recorded("cddbp").empty());
}

// A stop has to work in each place where the source can block: waiting for a reply, connecting,
// and resolving a name. Each part measures that the call returns promptly and doesn't sit out its
// timeout.
TEST_F(CddbpTest, StopEndsASlowReplyAConnectAndANameLookup) {
  ASSERT_TRUE(m_server.Start("rule cddbp cddb query\ndelay 30000\nbody\n202 No match.\nend\n"));
  {
    SCOPED_TRACE("slow reply");
    CCddbpSource source;
    Prepare(source);
    ExpectStopEndsSlowQuery(source, m_stop, m_log);
  }
  // The flag stays set after a stop, so without this reset the next opening would end at once and
  // prove nothing.
  m_stop = 0;
  UnansweredPort port;
  // Where the system can't provide a port that leaves a connect unanswered, this part is skipped
  // instead of failing.
  if (port.Works()) {
    SCOPED_TRACE("connect");
    CCddbpSource source;
    Prepare(source);
    m_options.remotePort = std::to_string(port.Port());
    Stopwatch clock;
    {
      // The flag is raised while Open is already blocked. The inner block makes sure that the
      // helper is finished before the time is checked and the flag is reset.
      DelayedStop stop(m_stop, 150);
      EXPECT_FALSE(source.Open(false));
    }
    EXPECT_LT(clock.Ms(), kPromptMs);
    EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 105: User break.");
  }
  m_stop = 0;
  {
    SCOPED_TRACE("name lookup");
    // The resolver is declared before the source so that it is still there for as long as the
    // source may use it.
    HangingResolver resolver;
    CCddbpSource source;
    Prepare(source);
    m_options.remoteServer = "unreachable.test";
    Stopwatch clock;
    {
      DelayedStop stop(m_stop, 150);
      EXPECT_FALSE(source.Open(false));
    }
    EXPECT_LT(clock.Ms(), kPromptMs);
    // One call proves that the stop came during the lookup and not before it had begun.
    EXPECT_EQ(resolver.Calls(), 1);
    EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 105: User break.");
  }
}

TEST_F(CddbpTest, ServerTextIsShownAsItIsAndLatin1IsReadAsSuch) {
  // The setting has to be stored before LoadSettings reads it. It turns on the [DBG] lines, where
  // the raw server reply can be checked.
  Profile::WriteInt("FreeDB", "Logging", 1);
  // The percent signs would be taken as conversions if the reply were ever used as a format
  // string. The byte C1 before "tulo" is not valid UTF-8, so the text is read as Latin-1, and that
  // letter becomes the two bytes C3 81.
  ASSERT_TRUE(m_server.Start(
      "rule cddbp cddb query\nbody\n200 rock 19033203 %s%n%x / T\xC1tulo %s%n\nend\n"));
  CCddbpSource source;
  Prepare(source);
  source.LoadSettings();
  ASSERT_TRUE(source.Open(false));
  CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
  CAlbumList results;
  ASSERT_TRUE(source.Query(album, results));
  ASSERT_EQ(results.GetCount(), 1);
  EXPECT_EQ(results.GetAt(0).GetArtist(), "%s%n%x");
  EXPECT_EQ(results.GetAt(0).GetTitle(), "T\xC3\x81tulo %s%n");
  EXPECT_TRUE(Contains(m_log.Lines(), "[DBG] <- 200 rock 19033203 %s%n%x / T\xC3\x81tulo %s%n"));
}

TEST_F(CddbpTest, ContinuationLinesKeepTheirBlanks) {
  // DTITLE, TTITLE0 and EXTD are each split over two lines, with blanks at the end of the first
  // part.
  m_server.AddEntry("misc", "0200b401",
                    "# xmcd\n#\n# Track frame offsets:\n#\t150\n#\n# Disc length: 60 seconds\n#\n"
                    "DISCID=0200b401\nDTITLE=The Artist / A long \nDTITLE=title\n"
                    "TTITLE0=Part one \nTTITLE0=part two\nEXTD=Notes  \nEXTD=end\nEXTT0=\n"
                    "PLAYORDER=\n");
  ASSERT_TRUE(m_server.Start());
  CCddbpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  CAlbumInfo album = EntryToRead("misc", "0200b401");
  ASSERT_TRUE(source.ReadAlbum(album));
  // The parts are joined before any trimming. Trimming each line first would give "A longtitle"
  // here and lose both blanks in "Notes  end" below.
  EXPECT_EQ(album.GetTitle(), "A long title");
  EXPECT_EQ(album.TrackAt(0).GetTitle(), "Part one part two");
  EXPECT_EQ(album.GetExtraInfo(), "Notes  end");
}

TEST_F(CddbpTest, IdsWithALeadingZeroGoToTheServerWithEightDigits) {
  m_server.AddEntry("misc", "0a005101",
                    "# xmcd\n#\n# Track frame offsets:\n#\t1425\n#\n# Disc length: 100 seconds\n#\n"
                    "DISCID=0a005101\nDTITLE=Zero / Lead\nTTITLE0=One\nEXTD=\nEXTT0=\nPLAYORDER=\n");
  ASSERT_TRUE(m_server.Start());
  CCddbpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  // The start frame is 19 * 75 = 1425, second 19. Its digit sum 1 + 9 = 10 gives the leading 0a,
  // the playing time 100 - 19 = 81 gives 0051, and one track gives 01.
  CAlbumInfo disc = MakeAlbum("", "", {19 * 75}, 100);
  // This guards the test's premise: if the id did not begin with a zero, the checks below would
  // say nothing about padding.
  ASSERT_EQ(disc.GetDiscId(), "0a005101");
  CAlbumList results;
  ASSERT_TRUE(source.Query(disc, results));
  ASSERT_EQ(results.GetCount(), 1);
  // An album that carries the id as older files wrote it is read with eight digits too.
  CAlbumInfo entry = EntryToRead("misc", "a005101");
  ASSERT_TRUE(source.ReadAlbum(entry));
  EXPECT_EQ(entry.GetTitle(), "Lead");
  const std::string commands = m_server.Recorded("cddbp")[0];
  EXPECT_NE(commands.find("cddb query 0a005101 1  1425 100\n"), std::string::npos) << commands;
  EXPECT_NE(commands.find("cddb read misc 0a005101\n"), std::string::npos) << commands;
}

TEST_F(CddbpTest, RepliesCutBeforeTheirEndFail) {
  const std::string query = "cddb query 19033203";
  // The first three replies stop without their "." line and the connection closes. The last one is
  // complete, but its body is no entry, so it must fail for its content and not for its length.
  ASSERT_TRUE(m_server.Start(
      "rule cddbp " + query + "\nclose\nbody\n211 Found inexact matches, list follows\n"
      "rock 19033203 Test Artist / One\nend\n"
      "rule cddbp stat\nclose\nbody\n210 OK, status information follows\n"
      "Database entries: 5\nend\n"
      "rule cddbp cddb read rock\nclose\nbody\n210 rock 19033203 CD database entry follows\n"
      "# xmcd\nDTITLE=A / B\nend\n"
      "rule cddbp cddb read misc\nbody\n210 misc 19033203 CD database entry follows\n"
      "not an entry\n.\nend\n"));
  // A step wraps one command in a function that returns the source's own result, so that the four
  // commands share one loop of checks.
  struct Step {
    const char* name;
    std::function<bool(CCddbpSource&)> run;
    std::string error;
  };
  AlbumStatistics record;
  record.fill(7);
  const Step steps[] = {
      {"match list",
       [](CCddbpSource& s) {
         CAlbumInfo disc = MakeAlbum("", "", kFrames, kLength);
         CAlbumList results;
         const bool ok = s.Query(disc, results);
         // The cut list had already delivered one match line, and that line must not appear as a
         // result.
         EXPECT_EQ(results.GetCount(), 0);
         return ok;
       },
       "[ERR]Error 131: Receiving timeout."},
      {"statistics", [&](CCddbpSource& s) { return s.GetStatistics(record); },
       "[ERR]Error 181: Receiving timeout."},
      {"entry",
       [](CCddbpSource& s) {
         CAlbumInfo album = EntryToRead();
         return s.ReadAlbum(album);
       },
       "[ERR]Error 141: Receiving timeout."},
      {"no entry",
       [](CCddbpSource& s) {
         CAlbumInfo album = EntryToRead("misc");
         return s.ReadAlbum(album);
       },
       "[ERR]Error 144: Database entry is corrupt."},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Clearing the log for each step lets the check below demand exactly one error and not just
    // the right last one.
    m_log.Clear();
    CCddbpSource source;
    Prepare(source);
    ASSERT_TRUE(source.Open(false));
    EXPECT_FALSE(step.run(source));
    const auto lines = m_log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(ErrorLines(lines), std::vector<std::string>{step.error});
    // The progress line ends in "failed.", never in "done.".
    EXPECT_EQ(lines[lines.size() - 2].find("done."), std::string::npos) << lines[lines.size() - 2];
  }
  // Counters never sent keep the caller's values.
  EXPECT_EQ(record[kStatEntries], 7u);
}

TEST_F(CddbpTest, StopDuringAnEntryIsAUserBreak) {
  // The reply is sent in pieces, so the stop falls while ReadAlbum is in the middle of the entry
  // and waiting for the rest.
  ASSERT_TRUE(m_server.Start("rule cddbp cddb read rock\nsplit 120 20000\nbody\n"
                             "210 rock 19033203 CD database entry follows\n" +
                             RockEntry() + ".\nend\n"));
  CCddbpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  CAlbumInfo album = EntryToRead();
  Stopwatch clock;
  {
    DelayedStop stop(m_stop, 300);
    EXPECT_FALSE(source.ReadAlbum(album));
  }
  EXPECT_LT(clock.Ms(), kPromptMs);
  // The stop must be told apart from a broken connection: error 105, not the 141 of an entry that
  // was cut off.
  EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 105: User break.");
}

TEST_F(CddbpTest, ServersCannotMakeTheClientHoldUnboundedMemory) {
  std::string longList = "rule cddbp cddb query\nbody\n211 Found inexact matches, list follows\n";
  // With "<=" the loop writes one line more than the limit, the smallest list that has to be
  // refused.
  for (size_t i = 0; i <= kMaxListLines; ++i) longList += "rock 19033203 Artist / Album\n";
  longList += ".\nend\n";
  const std::string longLine(kMaxReplyLine + 10, 'x');
  std::string longField = "rule cddbp cddb read misc\nbody\n210 misc 19033203 entry follows\n# xmcd\n";
  const std::string piece(60000, 'y');
  // The pieces are continuations of one field, and the loop stops once their sum exceeds the
  // limit. With a limit of 150000 it would write three pieces, 180000 characters in all.
  for (size_t n = 0; n <= kXmcdMaxField; n += piece.size()) longField += "TTITLE0=" + piece + "\n";
  longField += ".\nend\n";
  // Each block below uses a different command, so all three oversized replies fit in one script
  // without getting in each other's way.
  ASSERT_TRUE(m_server.Start(longList + "rule cddbp stat\nbody\n210 OK\n" + longLine + "\n.\nend\n" +
                             longField));
  {
    SCOPED_TRACE("list");
    CCddbpSource source;
    Prepare(source);
    ASSERT_TRUE(source.Open(false));
    CAlbumInfo disc = MakeAlbum("", "", kFrames, kLength);
    CAlbumList results;
    EXPECT_FALSE(source.Query(disc, results));
    // The lines before the limit were valid matches, yet none are handed over: an oversized list
    // fails as a whole.
    EXPECT_EQ(results.GetCount(), 0);
    EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 131: Server reply too large.");
  }
  {
    SCOPED_TRACE("line");
    CCddbpSource source;
    Prepare(source);
    ASSERT_TRUE(source.Open(false));
    AlbumStatistics record{};
    EXPECT_FALSE(source.GetStatistics(record));
    // The number is the one of a cut statistics reply, 181; only the text tells that size was the
    // cause. The same holds for 131 and 141.
    EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 181: Server reply too large.");
  }
  {
    SCOPED_TRACE("continuations");
    CCddbpSource source;
    Prepare(source);
    ASSERT_TRUE(source.Open(false));
    CAlbumInfo album = EntryToRead("misc");
    EXPECT_FALSE(source.ReadAlbum(album));
    EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 141: Server reply too large.");
  }
}
