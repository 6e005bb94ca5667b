// The HTTP source against the freedb test server: the cddb commands as GET requests, directly
// and through the proxy, the proxy password prompt, the web search and the submission.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "freedb/AlbumList.h"
#include "freedb/CddbOptions.h"
#include "freedb/HttpSource.h"
#include "tests/support/FreedbFakes.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/FreedbServer.h"

using namespace testsupport;

namespace {

std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

std::string Escaped(std::string text) {
  CHttpConnection::UrlEscape(text);
  return text;
}

// The header block of a recorded request, as name -> value.
std::vector<std::pair<std::string, std::string>> Headers(const std::string& request) {
  std::vector<std::pair<std::string, std::string>> headers;
  // Skips the request line. The loop then takes one line at a time and stops at the empty line
  // that ends the head, where end equals pos. The pairs keep their order and any duplicates, so a
  // comparison also checks the sequence of headers.
  size_t pos = request.find("\r\n") + 2;
  for (size_t end; (end = request.find("\r\n", pos)) != std::string::npos && end != pos; pos = end + 2) {
    const std::string line = request.substr(pos, end - pos);
    const size_t colon = line.find(": ");
    headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  return headers;
}

// Adds the proxy settings and the target address to the shared source fixture. The source works on
// m_options itself rather than on a snapshot, so a test can change the options after Prepare and
// the next call sees the change.
class HttpSourceTest : public FreedbSourceTest {
protected:
  void Prepare(CHttpSource& source, unsigned timeout = 30) { PrepareSource(source, true, timeout); }
  // Called after Prepare in these tests, and before the call that is to use the proxy.
  void UseProxy(const std::string& user, const std::string& password) {
    m_options.useProxy = true;
    m_options.proxyServer = "127.0.0.1";
    m_options.proxyPort = std::to_string(m_server.ProxyPort());
    m_options.proxyAuthentication = true;
    m_options.proxyUser = user;
    m_options.proxyPassword = password;
  }
  std::string Target() const { return "http://127.0.0.1:" + std::to_string(m_server.HttpPort()); }
};

}  // namespace

TEST_F(HttpSourceTest, EachCommandIsOneGetOfTheCddbScript) {
  ASSERT_TRUE(m_server.Start());
  CHttpSource source;
  Prepare(source);
  // Open succeeds without any network traffic, so an unreachable server is noticed only by the
  // first command.
  ASSERT_TRUE(source.Open(false));
  // Opening only remembers the server.
  EXPECT_EQ(m_log.Lines(), std::vector<std::string>{"[INF]Connecting to 127.0.0.1:" +
                                                    std::to_string(m_server.HttpPort()) +
                                                    ", timeout 30"});
  EXPECT_TRUE(m_server.Recorded("http").empty());

  CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
  CAlbumList results;
  ASSERT_TRUE(source.Query(album, results));
  ASSERT_EQ(results.GetCount(), 1);
  EXPECT_EQ(results.GetAt(0).GetCategory(), "rock");
  EXPECT_EQ(results.GetAt(0).GetTitle(), "Test \xC3\x81lbum");
  EXPECT_TRUE(Contains(m_log.Lines(), "[INF]     Found exact match"));

  CAlbumInfo read = EntryToRead();
  ASSERT_TRUE(source.ReadAlbum(read));
  EXPECT_EQ(read.GetTrackCount(), 3);
  EXPECT_EQ(read.TrackAt(2).GetTitle(), "Third");
  EXPECT_EQ(read.GetYear(), "1999");

  AlbumStatistics record{};
  ASSERT_TRUE(source.GetStatistics(record));
  EXPECT_EQ(record[kStatEntries], 1u);
  EXPECT_TRUE(source.Close());

  const auto requests = m_server.Recorded("http");
  // Query, read and statistics make one request each; Open and Close add none.
  ASSERT_EQ(requests.size(), 3u);
  // The first command has no earlier connection to name the host by.
  const std::string hello = Escaped(CNetAlbumSource::GetHelloUserName() + " hostname Trackwright 1.0.0.1");
  // The disc id follows from the offsets. The tracks start at 2, 252 and 536 seconds, whose digits
  // add up to 2 + 9 + 14 = 25 = 0x19; the playing time is 820 - 2 = 818 = 0x0332 seconds, and
  // there are 3 tracks, giving 19033203. The two blanks before 150 survive as "++".
  EXPECT_EQ(FirstLine(requests[0]),
            "GET /~cddb/cddb.cgi?cmd=cddb+query+19033203+3++150+18901+40263+820&hello=" + hello +
                "&proto=6 HTTP/1.1");
  EXPECT_EQ(FirstLine(requests[1]).find("GET /~cddb/cddb.cgi?cmd=cddb+read+rock+19033203&hello="), 0u);
  // After the first connection the placeholder is replaced, so it must be gone from the second
  // command.
  EXPECT_EQ(FirstLine(requests[1]).find("+hostname+"), std::string::npos);
  EXPECT_EQ(FirstLine(requests[2]).find("GET /~cddb/cddb.cgi?cmd=stat&hello="), 0u);
}

TEST_F(HttpSourceTest, ContinuationLinesKeepTheirBlanksInEveryFraming) {
  // TTITLE0 appears twice, and the second value continues the first. Losing the blank at the end
  // of "Part one " would give "Part onepart two".
  const std::string entry =
      "210 rock 19033203 CD database entry follows (until terminating `.')\n"
      "# xmcd\n#\nDISCID=19033203\nDTITLE=A / B\nTTITLE0=Part one \nTTITLE0=part two\n.\nend\n";
  // One reply with a length, one in small chunks and packets, and one that ends when the
  // connection closes.
  const char* const framings[] = {"", "chunked 7\nsplit 5 1\n", "nolength\n"};
  std::string script;
  // Each framing gets its own rule for the same command. "times 1" uses a rule up after one reply,
  // so the three reads below meet the framings in this order.
  for (const char* framing : framings)
    script += std::string("rule http cddb read rock 19033203\ntimes 1\n") + framing + "body\n" + entry;
  ASSERT_TRUE(m_server.Start(script));
  for (const char* framing : framings) {
    SCOPED_TRACE(framing);
    CHttpSource source;
    Prepare(source);
    ASSERT_TRUE(source.Open(false));
    CAlbumInfo album = EntryToRead();
    ASSERT_TRUE(source.ReadAlbum(album));
    EXPECT_EQ(album.TrackAt(0).GetTitle(), "Part one part two");
  }
}

TEST_F(HttpSourceTest, ChunkedAndSplitRepliesReadAsOverCddbp) {
  // Chunks of 7 bytes sent in packets of 5 cut through lines and chunk headers, so the source has
  // to join the pieces before it can parse them.
  ASSERT_TRUE(m_server.Start(
      "rule http cddb read rock 19033203\nchunked 7\nsplit 5 1\nbody\n"
      "210 rock 19033203 CD database entry follows (until terminating `.')\n"
      "# xmcd\n#\nDISCID=19033203\nDTITLE=Chunked / Entry\nTTITLE0=One \xC3\xA9\nTTITLE1=Two\n.\nend\n"));
  CHttpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  CAlbumInfo album = EntryToRead();
  Stopwatch clock;
  ASSERT_TRUE(source.ReadAlbum(album));
  EXPECT_LT(clock.Ms(), kPromptMs);
  // DTITLE is divided at " / " into artist and title.
  EXPECT_EQ(album.GetArtist(), "Chunked");
  EXPECT_EQ(album.TrackAt(0).GetTitle(), "One \xC3\xA9");
  EXPECT_EQ(album.TrackAt(1).GetTitle(), "Two");
}

TEST_F(HttpSourceTest, ThroughTheProxyWithBasicAuthorisation) {
  ASSERT_TRUE(m_server.Start({}, "user:pa ss"));
  {
    CHttpSource source;
    Prepare(source);
    UseProxy("user", "pa ss");
    ASSERT_TRUE(source.Open(false));
    CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
    CAlbumList results;
    ASSERT_TRUE(source.Query(album, results));
    EXPECT_EQ(results.GetCount(), 1);
  }
  const std::string proxyLine = "[INF]Connecting through proxy 127.0.0.1:" + std::to_string(m_server.ProxyPort());
  const auto lines = m_log.Lines();
  // The proxy line is logged once for the whole session of Open and Query, not once for each
  // request.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), proxyLine), 1);
  const auto requests = m_server.Recorded("proxy");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(FirstLine(requests[0]).find("GET " + Target() + "/~cddb/cddb.cgi?cmd=cddb+query+"), 0u);
  EXPECT_NE(requests[0].find("\r\nProxy-Authorization: Basic dXNlcjpwYSBzcw==\r\n"),
            std::string::npos);

  // The proxy's refusal is an answer the query does not accept.
  CHttpSource refused;
  Prepare(refused);
  UseProxy("user", "wrong");
  ASSERT_TRUE(refused.Open(false));
  CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
  CAlbumList results;
  // The 407 passes through the connection as an ordinary response; the query then rejects it
  // because it is not a successful cddb answer.
  EXPECT_FALSE(refused.Query(album, results));
  EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 133: Invalid server reply.");
}

TEST_F(HttpSourceTest, ProxyPasswordIsAskedOnlyUntilACommandHasConnected) {
  ASSERT_TRUE(m_server.Start({}, "user:pa ss"));
  CHttpSource source;
  Prepare(source);
  UseProxy("someone", "wrong");
  m_options.askProxyPassword = true;
  // The prepared answer replaces the wrong credentials set above, and the query further down can
  // succeed only with it.
  m_log.Answer(true, "user", "pa ss");
  ASSERT_TRUE(source.Open(false));
  EXPECT_EQ(m_log.Asked(), 1);
  // The answer is written back into the options, so later calls use it as well.
  EXPECT_EQ(m_options.proxyUser, "user");
  EXPECT_EQ(m_options.proxyPassword, "pa ss");
  ASSERT_TRUE(source.Open(false));
  EXPECT_EQ(m_log.Asked(), 2);  // nothing has connected yet
  CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
  CAlbumList results;
  // This is the first real connection; from here on the source stops asking.
  ASSERT_TRUE(source.Query(album, results));
  EXPECT_EQ(results.GetCount(), 1);
  ASSERT_TRUE(source.Open(false));
  EXPECT_EQ(m_log.Asked(), 2);

  // A cancelled prompt leaves the stored texts as they were.
  CHttpSource other;
  Prepare(other);
  UseProxy("user", "pa ss");
  m_options.askProxyPassword = true;
  m_log.Answer(false);
  // A new source asks again, since having connected is remembered by each source for itself.
  // Cancelling the prompt does not make Open fail.
  ASSERT_TRUE(other.Open(false));
  EXPECT_EQ(m_log.Asked(), 3);
  EXPECT_EQ(m_options.proxyPassword, "pa ss");
  // Without a log window nobody is asked.
  CHttpSource silent;
  FreedbEnvironment::Configure(m_options, m_server, true);
  silent.SetOptions(&m_options);
  ASSERT_TRUE(silent.Open(false));
  EXPECT_EQ(m_log.Asked(), 3);
}

TEST_F(HttpSourceTest, ErrorRepliesInTheBodyMapToTheirNumbers) {
  // The first two errors stand in the cddb line inside the body, while the third is the HTTP
  // status itself. Both kinds have to end in an error number of the command that was sent.
  ASSERT_TRUE(m_server.Start(
      "rule http cddb query\nbody\n500 Command syntax error.\nend\n"
      "rule http cddb read rock 0000000b\nbody\n402 Server error.\nend\n"
      "rule http stat\nstatus HTTP/1.1 500 Internal Server Error\nbody\n<html>oops</html>\nend\n"));
  CHttpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
  CAlbumList results;
  // The same kind of failure gets a different number depending on the command: 133 for a query,
  // 143 or 142 for a read, 152 for the site list and 182 for the statistics.
  EXPECT_FALSE(source.Query(album, results));
  EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 133: Invalid server reply.");
  CAlbumInfo read = EntryToRead("rock", "0000000b");
  EXPECT_FALSE(source.ReadAlbum(read));
  EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 143: Server side error.");
  // No rule covers this id and the server has no such entry, so its own answer leads to "Album not
  // found" instead of the scripted server error.
  read.SetDiscId("0000000a");
  EXPECT_FALSE(source.ReadAlbum(read));
  EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 142: Album not found.");
  CCddbOptions sites(CCddbOptions::NoLoad{});
  EXPECT_FALSE(source.GetSites(sites));  // the server has no site information
  EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 152: Servers info not retrieved!");
  AlbumStatistics record{};
  EXPECT_FALSE(source.GetStatistics(record));
  EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 182: Server statistics not retrieved!");
}

TEST_F(HttpSourceTest, UnreachableServerAndStop) {
  // The delayed reply serves the second block, where the query has to be still waiting when the
  // stop arrives.
  ASSERT_TRUE(m_server.Start("rule http cddb query\ndelay 30000\nbody\n202 No match.\nend\n"));
  {
    CHttpSource source;
    Prepare(source);
    // Changed after Prepare, so the source tries a port where no test server listens. Open still
    // succeeds because it does not connect.
    m_options.remotePort = "1";
    ASSERT_TRUE(source.Open(false));
    CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
    CAlbumList results;
    EXPECT_FALSE(source.Query(album, results));
    EXPECT_TRUE(Contains(m_log.Lines(), "     Retrieving albums list ... failed."));
    EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 130: Sending query failed.");
  }
  {
    CHttpSource source;
    Prepare(source);
    ExpectStopEndsSlowQuery(source, m_stop, m_log);
  }
}

TEST_F(HttpSourceTest, WebSearchReadsTheResultRows) {
  m_server.AddEntry("misc", "0000abcd", RockEntry());  // the same title once more
  m_server.AddEntry("misc", "0000abce", RockEntry("Other One"));
  ASSERT_TRUE(m_server.Start());
  // The web site has settings of its own, apart from the server in m_options, so the search has to
  // be directed to the test server separately.
  FreedbEnvironment::PointWebSiteAt(m_server);
  CHttpSource source;
  Prepare(source);

  CAlbumList results;
  std::string words = "test \xC3\x81lbum";
  // The four flags choose the fields artist, title, track and rest, in this order; here only the
  // title is searched. No Open is needed before a web search.
  ASSERT_TRUE(source.WebSearch(words, false, true, false, false, results));
  // The words are escaped in place. They have to be assigned anew before another search, or they
  // would be escaped twice.
  EXPECT_EQ(words, "test+%c3%81lbum");
  // "Other One" does not match, which leaves the misc entry and the rock entry with the same
  // title.
  ASSERT_EQ(results.GetCount(), 2);
  // The second disc of the group takes the names of the row above it.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(results.GetAt(i).GetArtist(), "Test Artist");
    EXPECT_EQ(results.GetAt(i).GetTitle(), "Test \xC3\x81lbum");
  }
  EXPECT_EQ(results.GetAt(0).GetCategory(), "misc");
  EXPECT_EQ(results.GetAt(0).GetDiscId(), "0000abcd");
  EXPECT_EQ(results.GetAt(1).GetCategory(), "rock");
  EXPECT_EQ(results.GetAt(1).GetDiscId(), "19033203");
  EXPECT_TRUE(Contains(m_log.Lines(), "     Sending search query ... done."));
  EXPECT_TRUE(Contains(m_log.Lines(), "     Receiving search results ... done."));
  EXPECT_TRUE(Contains(m_log.Lines(), "[INF]     Found 2 matches."));
  ASSERT_EQ(m_server.Recorded("http").size(), 1u);
  EXPECT_EQ(FirstLine(m_server.Recorded("http")[0]),
            "GET /freedb_search.php?words=test+%c3%81lbum&allfields=NO&grouping=none"
            "&fields=title&allcats=YES HTTP/1.1");

  CAlbumList one;
  words = "other";
  ASSERT_TRUE(source.WebSearch(words, true, true, true, true, one));
  ASSERT_EQ(one.GetCount(), 1);
  EXPECT_EQ(one.GetAt(0).GetTitle(), "Other One");
  EXPECT_TRUE(Contains(m_log.Lines(), "[INF]     Found exact match"));
  // Each chosen field adds a "fields" parameter of its own, so the name is repeated.
  EXPECT_NE(FirstLine(m_server.Recorded("http")[1])
                .find("&fields=artist&fields=title&fields=track&fields=rest&allcats=YES"),
            std::string::npos);

  // No field chosen: nothing is sent and the list stays.
  words = "anything";
  // Choosing no field counts as success, not as an error. The list keeps the one album of the
  // search before, and the request count stays at 2.
  ASSERT_TRUE(source.WebSearch(words, false, false, false, false, one));
  EXPECT_EQ(one.GetCount(), 1);
  EXPECT_EQ(m_server.Recorded("http").size(), 2u);
}

TEST_F(HttpSourceTest, CommandsAfterAWebSearchStillGoToTheServer) {
  // Two servers run side by side, one as the web site and one for the cddb commands, so the
  // recordings show which of them a request reached.
  FreedbTestServer site;
  site.AddEntry("rock", "19033203", RockEntry());
  ASSERT_TRUE(site.Start());
  ASSERT_TRUE(m_server.Start());
  FreedbEnvironment::PointWebSiteAt(site);
  CHttpSource source;
  Prepare(source);
  ASSERT_TRUE(source.Open(false));
  CAlbumList results;
  std::string words = "test";
  // The search connects to the other host between Open and Query. The server remembered by Open
  // must survive this, or the query would go to the web site.
  ASSERT_TRUE(source.WebSearch(words, true, false, false, false, results));
  EXPECT_EQ(results.GetCount(), 1);
  CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
  ASSERT_TRUE(source.Query(album, results));
  EXPECT_EQ(site.Recorded("http").size(), 1u);
  EXPECT_EQ(m_server.Recorded("http").size(), 1u);
}

TEST_F(HttpSourceTest, SubmissionSendsHeadersAndAnEntryThatParsesBack) {
  ASSERT_TRUE(m_server.Start());
  FreedbEnvironment::PointWebSiteAt(m_server);
  CHttpSource source;
  Prepare(source);
  // The title literal is split because the "c" of "code" would otherwise be read as part of the
  // hex escape.
  CAlbumInfo album = MakeAlbum("Caf\xC3\xA9 Artist", "\xC3\x9Cn\xC3\xAF" "code Title", kFrames, kLength);
  album.SetCategory("rock");
  album.SetYear("2001");
  // A null title is accepted; the next line sets the text that is sent.
  album.GetTrack(1).SetTitle(nullptr);
  album.GetTrack(1).SetTitle("Zw\xC3\xB6lf");
  // Submit works without a preceding Open.
  ASSERT_TRUE(source.Submit(album));
  EXPECT_TRUE(Contains(m_log.Lines(), "     Submitting album to server ... done."));

  const auto requests = m_server.Recorded("http");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(FirstLine(requests[0]), "POST /~cddb/submit.cgi HTTP/1.1");
  // The body starts after the first empty line, 4 bytes past the place where the search finds it.
  const std::string body = requests[0].substr(requests[0].find("\r\n\r\n") + 4);
  using Header = std::pair<std::string, std::string>;
  // Compares names, values and order of all headers. Content-Length is checked against the bytes
  // that arrived, so counting characters would fail with these accented texts.
  EXPECT_EQ(Headers(requests[0]),
            (std::vector<Header>{{"Host", "127.0.0.1:" + std::to_string(m_server.HttpPort())},
                                 {"Connection", "close"},
                                 {"Category", "rock"},
                                 {"Discid", "19033203"},
                                 {"User-Email", "tester@example.invalid"},
                                 {"Submit-Mode", "submit"},
                                 {"Charset", "UTF-8"},
                                 {"X-Cddbd-Note", "Trackwright"},
                                 {"Content-Length", std::to_string(body.size())}}));
  TextAlbumSource reader(body);
  CAlbumInfo parsed;
  ASSERT_TRUE(reader.ParseXmcd(parsed));
  // The category travels in a header and not in the parsed entry, so it is set by hand before the
  // two albums are compared.
  parsed.SetCategory("rock");
  EXPECT_EQ(Describe(parsed), Describe(album));
}

TEST_F(HttpSourceTest, SubmissionWithTheBuiltInAddressAsksForTheUsersOwn) {
  ASSERT_TRUE(m_server.Start());
  FreedbEnvironment::PointWebSiteAt(m_server);
  CAlbumInfo album = MakeAlbum("Artist", "Title", kFrames, kLength);
  album.SetCategory("rock");
  {
    SCOPED_TRACE("cancelled");
    CHttpSource source;
    Prepare(source);
    // Set after Prepare, which fills in a different address. The built-in address is what makes
    // the source ask.
    m_options.submitEmailAddress = kDefaultSubmitAddress;
    EXPECT_FALSE(source.Submit(album));
    // No answer was prepared, so the question counts as cancelled. It was asked once with an empty
    // proposal; the built-in address is not offered.
    EXPECT_EQ(m_log.AddressQuestions(), std::vector<std::string>{""});
    EXPECT_EQ(ErrorLines(m_log.Lines()).back(),
              "[ERR]Error 176: No e-mail address of your own to submit with.");
    EXPECT_TRUE(m_server.Recorded("http").empty());
  }
  {
    SCOPED_TRACE("not an address");
    CHttpSource source;
    Prepare(source);
    m_options.submitEmailAddress = kDefaultSubmitAddress;
    m_log.AnswerAddress("no address");
    // An answer that is not an e-mail address stops the submission before anything is sent.
    EXPECT_FALSE(source.Submit(album));
    EXPECT_TRUE(m_server.Recorded("http").empty());
  }
  {
    SCOPED_TRACE("answered");
    CHttpSource source;
    Prepare(source);
    m_options.submitEmailAddress = kDefaultSubmitAddress;
    m_log.AnswerAddress("me@example.org");
    ASSERT_TRUE(source.Submit(album));
    const auto requests = m_server.Recorded("http");
    // Exactly one request also confirms that the two blocks above sent nothing.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("\r\nUser-Email: me@example.org\r\n"), std::string::npos);
    EXPECT_EQ(m_options.submitEmailAddress, "me@example.org");
    // Constructed without loading and then loaded explicitly, so the address found here comes from
    // the stored settings and not from m_options.
    CCddbOptions stored(CCddbOptions::NoLoad{});
    stored.Load();
    EXPECT_EQ(stored.submitEmailAddress, "me@example.org");
    // Asked once: the next submission uses the kept address.
    ASSERT_TRUE(source.Submit(album));
    // One question for each of the three blocks; the second submission in this block adds none.
    EXPECT_EQ(m_log.AddressQuestions().size(), 3u);
  }
}

TEST_F(HttpSourceTest, SubmissionOfADiscIdWithALeadingZeroHasEightDigits) {
  ASSERT_TRUE(m_server.Start());
  FreedbEnvironment::PointWebSiteAt(m_server);
  CHttpSource source;
  Prepare(source);
  CAlbumInfo album = MakeAlbum("Artist", "Title", kFrames, kLength);
  album.SetCategory("rock");
  // As an older CDPLAYER.INI section names it; the submit script takes only eight digits.
  album.SetDiscId("a005101");
  ASSERT_TRUE(source.Submit(album));
  const auto requests = m_server.Recorded("http");
  ASSERT_EQ(requests.size(), 1u);
  // "a005101" has seven digits and gets one zero in front. The header and the DISCID line of the
  // entry must both show the padded form.
  EXPECT_NE(requests[0].find("\r\nDiscid: 0a005101\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("\nDISCID=0a005101\n"), std::string::npos);
}

TEST_F(HttpSourceTest, SubmissionRefusedOrUnreachable) {
  // The refusal comes as a cddb code in the body, so the source has to read the reply before it
  // can report error 175.
  ASSERT_TRUE(m_server.Start("rule http POST /~cddb/submit.cgi\nbody\n500 Invalid entry.\nend\n"));
  CAlbumInfo album = MakeAlbum("Artist", "Title", kFrames, kLength);
  album.SetCategory("rock");
  {
    FreedbEnvironment::PointWebSiteAt(m_server);
    CHttpSource source;
    Prepare(source);
    EXPECT_FALSE(source.Submit(album));
    EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 175: Server rejects submission.");
    // The server's reason follows.
    const std::vector<std::string> lines = m_log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("500 Invalid entry.") != std::string::npos; }));
  }
  {
    // The submission takes its port from the web site settings, not from m_options.remotePort, so
    // this is the value to change. The connection then fails with error 171, distinct from the
    // rejection above.
    Profile::WriteString("FreeDB", "WebPort", "1");
    CHttpSource source;
    Prepare(source);
    EXPECT_FALSE(source.Submit(album));
    EXPECT_TRUE(Contains(m_log.Lines(), "     Submitting album to server ... failed."));
    EXPECT_EQ(ErrorLines(m_log.Lines()).back(), "[ERR]Error 171: Can't connect to remote server!");
  }
}

TEST_F(HttpSourceTest, SubmissionGoesThroughTheProxy) {
  ASSERT_TRUE(m_server.Start({}, "user:pa ss"));
  FreedbEnvironment::PointWebSiteAt(m_server);
  CHttpSource source;
  Prepare(source);
  UseProxy("user", "pa ss");
  CAlbumInfo album = MakeAlbum("Artist", "Title", kFrames, kLength);
  album.SetCategory("rock");
  ASSERT_TRUE(source.Submit(album));
  ASSERT_EQ(m_server.Recorded("proxy").size(), 1u);
  // As with the commands, the proxy is given the full URL of the target, here in a POST.
  EXPECT_EQ(FirstLine(m_server.Recorded("proxy")[0]), "POST " + Target() + "/~cddb/submit.cgi HTTP/1.1");
}
