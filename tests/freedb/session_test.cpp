// CFreedbSession over the test server, CDPLAYER.INI and the local database.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "freedb/CddbOptions.h"
#include "freedb/FreedbSession.h"
#include "tests/support/FreedbFakes.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/FreedbServer.h"

using namespace testsupport;

namespace {

// Reads the settings afresh from the file, so a test sees what was saved and not what a session or
// theCddbOptions holds in memory.
std::unique_ptr<CCddbOptions> StoredOptions(const std::string& file) {
  auto options = std::make_unique<CCddbOptions>(CCddbOptions::NoLoad{});
  options->SetFile(file);
  options->Load();
  return options;
}

class SessionTest : public FreedbServerTest {
protected:

  // Sessions keep using the sink they were given; as a fixture member it outlives the sessions
  // declared inside the tests.
  RecordingLogWindow m_log;
};

}  // namespace

TEST_F(SessionTest, QueryWithoutConnectionFails) {
  ASSERT_TRUE(Start());
  CFreedbSession session;
  CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
  // -1 stands apart from a match count, which is what a query over a connection returns.
  EXPECT_EQ(session.Query(album), -1);
  EXPECT_TRUE(session.GetResults().IsEmpty());
}

TEST_F(SessionTest, ServerSessionsFollowTheHttpSwitchOthersKeepTheirType) {
  ASSERT_TRUE(Start());
  CFreedbSession session;
  EXPECT_EQ(session.GetSourceType(), kSourceCddbp);
  // Saving alone is not what switches the session under test; ApplySettings is called to take the
  // new value over.
  m_env.SaveOptions(m_server, true);
  session.ApplySettings();
  EXPECT_EQ(session.GetSourceType(), kSourceHttp);
  // From here the session is no server session, so the HTTP switch must leave its type alone.
  session.CreateSource(kSourceCdPlayerIni);
  m_env.SaveOptions(m_server, false);
  session.ApplySettings();
  EXPECT_EQ(session.GetSourceType(), kSourceCdPlayerIni);
  // 4 is no source type. The throw must leave the present source in place, as the next line
  // checks.
  EXPECT_THROW(session.CreateSource(4), std::bad_alloc);
  EXPECT_EQ(session.GetSourceType(), kSourceCdPlayerIni);
}

TEST_F(SessionTest, TypeAskedForWhileConnectedWaitsForTheNextConnect) {
  ASSERT_TRUE(Start());
  CFreedbSession session;
  session.SetLogSink(&m_log);
  ASSERT_EQ(session.Connect(), 1);
  // The request is only remembered: replacing the source now would drop the open connection.
  session.CreateSource(kSourceCdPlayerIni);
  EXPECT_EQ(session.GetSourceType(), kSourceCddbp);
  // Connecting again while connected succeeds, but does not count as the next connect.
  EXPECT_EQ(session.Connect(), 1);
  EXPECT_EQ(session.GetSourceType(), kSourceCddbp);
  session.Close();
  EXPECT_TRUE(Contains(m_log.Lines(), "     Closing connection ...done."));
  // Only after Close does Connect build the source asked for earlier.
  ASSERT_EQ(session.Connect(), 1);
  EXPECT_EQ(session.GetSourceType(), kSourceCdPlayerIni);
}

TEST_F(SessionTest, CloseWithoutConnectionLogsNothing) {
  ASSERT_TRUE(Start());
  CFreedbSession session;
  session.SetLogSink(&m_log);
  session.Close();
  EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(SessionTest, MatchesOfEarlierQueriesStayAheadOfNewOnes) {
  // The rule answers the first query only, with three inexact matches. The second query gets the
  // server's normal answer, one match.
  ASSERT_TRUE(Start(
      "rule cddbp cddb query\ntimes 1\nbody\n211 Found inexact matches, list follows\n"
      "rock 0000000a One / A\nrock 0000000b Two / B\nrock 0000000c Three / C\n.\nend\n"));
  CFreedbSession session;
  ASSERT_EQ(session.Connect(), 1);
  CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
  EXPECT_EQ(session.Query(album), 3);
  CAlbumInfo match;
  ASSERT_EQ(session.TakeFirstMatch(match), 1);
  EXPECT_EQ(match.GetDiscId(), "0000000a");
  EXPECT_EQ(session.GetResults().GetCount(), 2);
  // Two matches left over plus one new one. The list is now 0000000b, 0000000c, 19033203.
  EXPECT_EQ(session.Query(album), 3);
  ASSERT_EQ(session.TakeFirstMatch(match), 1);
  EXPECT_EQ(match.GetDiscId(), "0000000b");
  // A failed read returns 0 and leaves the remaining matches in the list.
  ASSERT_EQ(session.ReadAlbum(match), 0);  // the server has no such entry
  ASSERT_EQ(session.TakeFirstMatch(match), 1);
  // The take before this one removed 0000000c; this one reaches the match of the second query.
  ASSERT_EQ(session.TakeFirstMatch(match), 1);
  EXPECT_EQ(match.GetDiscId(), "19033203");
  ASSERT_EQ(session.ReadAlbum(match), 1);
  EXPECT_EQ(match.GetTrackCount(), 3);
  // The list is empty now, which gives 0.
  EXPECT_EQ(session.TakeFirstMatch(match), 0);
}

TEST_F(SessionTest, SubmissionOfALocalDatabaseSessionGoesThroughATemporaryHttpSource) {
  ASSERT_TRUE(Start());
  FreedbEnvironment::PointWebSiteAt(m_server);
  CFreedbSession session;
  session.SetLogSink(&m_log);
  // A local database cannot send a submission, so the session needs an HTTP source for this one
  // call.
  session.CreateSource(kSourceLocalDatabase);
  CAlbumInfo album = MakeAlbum("Artist", "Title", kFrames, kLength);
  album.SetCategory("rock");
  EXPECT_EQ(session.SubmitAlbum(album), 1);
  // The session has its own type back after the submission.
  EXPECT_EQ(session.GetSourceType(), kSourceLocalDatabase);
  ASSERT_EQ(m_server.Recorded("http").size(), 1u);
  // Position 0 means that the request begins with this text.
  EXPECT_EQ(m_server.Recorded("http")[0].find("POST /~cddb/submit.cgi "), 0u);
  EXPECT_TRUE(Contains(m_log.Lines(), "     Submitting album to server ... done."));

  std::string words = "test";
  EXPECT_EQ(session.WebSearch(words, true, false, false, false), 1);
  EXPECT_EQ(session.GetResults().GetAt(0).GetDiscId(), "19033203");
}

TEST_F(SessionTest, ServerListIsSavedWithTheConfiguredServer) {
  m_server.SetSites({"one.example.org cddbp 8880 - N000.00 W000.00 One",
                     "two.example.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Two"});
  ASSERT_TRUE(Start());
  CFreedbSession session;
  // The list comes from the server, so 0 is returned without a connection.
  EXPECT_EQ(session.GetServerList(), 0);  // not connected
  ASSERT_EQ(session.Connect(), 1);
  // A server chosen for this session only must not become the configured one.
  session.SetServer("elsewhere.example.org", "9999");
  EXPECT_EQ(session.GetServerList(), 2);
  const auto storedOptions = StoredOptions(m_env.CdPlayerIni());
  const CCddbOptions& stored = *storedOptions;
  // The file keeps the server from the settings although the session now names another; only the
  // site list may be new in it.
  EXPECT_EQ(stored.remoteServer, "127.0.0.1");
  EXPECT_EQ(stored.remotePort, std::to_string(m_server.CddbpPort()));
  ASSERT_EQ(stored.GetServerCount(), 2);
  EXPECT_EQ(stored.GetServer(1).host, "two.example.org");
  EXPECT_EQ(session.GetOptions().GetServerCount(), 2);
  // Saving the list must not undo the session's own choice, nor may that choice reach the shared
  // theCddbOptions.
  EXPECT_EQ(session.GetOptions().remoteServer, "elsewhere.example.org");
  EXPECT_NE(theCddbOptions.remoteServer, "elsewhere.example.org");
}

TEST_F(SessionTest, ServerEntriesThatWouldNotReadBackAsTheyCameAreLeftOut) {
  // Of the seven lines only the first and the last may survive. Each one between them has a flaw
  // that would change or lose a field on the way through the file.
  m_server.SetSites({
      "one.example.org cddbp 8880 - N000.00 W000.00 One",
      "0",                                                       // a host and nothing else
      "\"q.example.org cddbp 8880 - N000.00 W000.00 Quoted\"",   // quotes around the line
      "cr.example.org cddbp 8880 - N000.00 W000.00 Line\rbreak",  // a line break inside
      "short.example.org http 80 /~cddb/cddb.cgi N000.00 W000.00",  // no description
      "long.example.org cddbp 8880 - N000.00 W000.00 " + std::string(300, 'd'),
      "two.example.org http 80 /~cddb/cddb.cgi S033.52 E151.13 Sydney, \"quoted\" words",
  });
  ASSERT_TRUE(Start());
  CFreedbSession session;
  ASSERT_EQ(session.Connect(), 1);
  ASSERT_EQ(session.GetServerList(), 2);
  const CCddbOptions& fetched = session.GetOptions();
  EXPECT_EQ(fetched.GetServer(0).host, "one.example.org");
  // Quotes inside a description are kept; only the entry with quotes around the whole line was
  // dropped.
  EXPECT_EQ(fetched.GetServer(1).description, "Sydney, \"quoted\" words");
  // What was saved reads back field by field as it was fetched.
  const auto stored = StoredOptions(m_env.CdPlayerIni());
  ASSERT_EQ(stored->GetServerCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const CServerSite& a = fetched.GetServer(i);
    const CServerSite& b = stored->GetServer(i);
    // std::tie compares all seven fields at once, so a shift between neighbouring fields would
    // show up too.
    EXPECT_EQ(std::tie(a.host, a.protocol, a.port, a.path, a.latitude, a.longitude, a.description),
              std::tie(b.host, b.protocol, b.port, b.path, b.latitude, b.longitude, b.description))
        << "entry " << i;
  }
}

TEST_F(SessionTest, SetServerChangesThisSessionOnly) {
  ASSERT_TRUE(Start());
  CFreedbSession changed;
  changed.SetServer("127.0.0.1", "1");
  // A null host makes the call do nothing: the port stays "1" and does not become "2".
  changed.SetServer(nullptr, "2");
  EXPECT_EQ(changed.GetOptions().remotePort, "1");
  EXPECT_EQ(changed.Connect(), 0);
  CFreedbSession other;
  // A new session starts from the stored settings, untouched by the first one's SetServer.
  EXPECT_EQ(other.Connect(), 1);
}
