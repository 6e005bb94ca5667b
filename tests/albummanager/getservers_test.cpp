// The server list window against our freedb server: the sites are fetched and listed, the chosen
// one becomes the configured server; a failure and Cancel during the fetch.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "albummanager/GetServersDlg.h"
#include "controls/ButtonST.h"
#include "platform/Profile.h"
#include "tests/albummanager/AlbumTestSupport.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/LayoutCheck.h"

namespace {

using namespace testsupport;

class GetServersTest : public FreedbServerTest, private guitest::WithApp {
protected:
  // With the server stopped again once its ports are known, when it is not to answer.
  void Open(const std::string& script = {}, bool answering = true) {
    std::vector<std::string> sites;
    // Odd numbers become cddbp sites on port 8880 and even ones http sites on port 80 with a CGI
    // path, so both kinds are listed and the row tells which to expect.
    for (int i = 1; i <= 26; ++i)
      sites.push_back("site" + std::to_string(i) + ".example.invalid " + (i % 2 ? "cddbp 8880 -" : "http 80 /~cddb/cddb.cgi") +
                      " N000.00 W000.00 Place " + std::to_string(i));
    m_server.SetSites(sites);
    // The ports are known only once the server has started, so they are written to the profile
    // afterwards, and before the window is created.
    ASSERT_TRUE(Start(script, false));
    Profile::WriteString("FreeDB", "SitesServer", "127.0.0.1");
    Profile::WriteString("FreeDB", "SitesCddbpPort", std::to_string(m_server.CddbpPort()));
    // Stopped only after its port was read, so the window is sent to an address where nothing
    // answers any more.
    if (!answering) m_server.Stop();
    window = std::make_unique<CGetServersDlg>();
    window->OnInitDialog();
    guitest::ShowActive(*window);
  }
  bool WaitClosed() { return guitest::WaitUntil([&] { return !window->isVisible(); }); }
  // The OK button appears when the fetch is over, whether it succeeded or failed, so it serves as
  // the sign for both.
  bool WaitFinished() { return guitest::WaitUntil([&] { return window->GetOkButton()->isVisible(); }); }
  std::string LogText() { return guitest::ItemTexts(*window->GetLogView()); }
  std::unique_ptr<CGetServersDlg> window;
};

TEST_F(GetServersTest, FetchedSitesAreListedAndTheChosenOneBecomesTheServer) {
  Open();
  ASSERT_TRUE(WaitFinished());
  QListWidget* list = window->GetList();
  ASSERT_EQ(list->count(), 26);
  EXPECT_EQ(list->item(0)->text().toStdString(), "01 - site1.example.invalid:8880 (cddbp) Place 1");
  EXPECT_EQ(list->item(25)->text().toStdString(), "26 - site26.example.invalid:80 (http) Place 26");
  EXPECT_FALSE(window->GetCancelButton()->isVisible());
  // Waited for separately, as the log line may arrive later than the buttons change.
  ASSERT_TRUE(guitest::WaitUntil([&] { return LogText().find("Total 26 server(s) retrieved") != std::string::npos; }));
  guitest::ExpectWhole(window.get(), "getservers_list");
  guitest::SaveScreenshot(window.get(), "getservers_list");

  // Row 3 is site4. Its number is even, so the stored server has to be the http one with port 80
  // and the CGI path.
  list->setCurrentRow(3);
  QTest::mouseClick(window->GetOkButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(window->result(), IDOK);
  CCddbOptions stored;
  EXPECT_EQ(stored.GetServerCount(), 26);
  EXPECT_EQ(stored.remoteServer, "site4.example.invalid");
  EXPECT_EQ(stored.remotePort, "80");
  EXPECT_TRUE(stored.useHttp);
  EXPECT_EQ(stored.httpPath, "/~cddb/cddb.cgi");
}

TEST_F(GetServersTest, FailedFetchShowsAnEmptyListAndOkCancels) {
  Open({}, false);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(window->GetList()->count(), 0);
  EXPECT_EQ(window->GetResultCount(), 0);
  guitest::ExpectWhole(window.get(), "getservers_failed");
  guitest::SaveScreenshot(window.get(), "getservers_failed");
  QTest::mouseClick(window->GetOkButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitClosed());
  // With nothing to choose from, OK ends the window with the Cancel result, and the configured
  // server stays as it was.
  EXPECT_EQ(window->result(), IDCANCEL);
  CCddbOptions stored;
  EXPECT_EQ(stored.remoteServer, "127.0.0.1");
}

// The window closes well before the server's delay is over.
TEST_F(GetServersTest, CancelDuringTheFetchClosesWithoutWaitingForTheServer) {
  Open("rule cddbp sites\ndelay 30000\npass\n");
  ASSERT_TRUE(guitest::WaitUntil([&] { return window->IsJobRunning(); }));
  // A running job alone does not show that the server was reached. Waiting until it has recorded
  // the sites command puts the cancel inside the 30-second delay.
  ASSERT_TRUE(guitest::WaitUntil([&] {
    const auto sessions = m_server.Recorded("cddbp");
    return !sessions.empty() && sessions.back().find("sites") != std::string::npos;
  }));
  QTest::mouseClick(window->GetCancelButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(window->result(), IDCANCEL);
  // The closed window is only hidden and still held by the fixture, so its log can be read.
  ASSERT_TRUE(guitest::WaitUntil([&] { return LogText().find("Operation canceled by user") != std::string::npos; }));
}

}  // namespace
