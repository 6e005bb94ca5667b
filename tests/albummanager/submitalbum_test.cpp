// The Submission window against our freedb server: the form's corrections reach the server
// exactly as shown, a refusal keeps the window open with the server's reason in the log, Cancel
// during a slow submission closes the window, and the configured server stays as it was.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "albummanager/AlbumInfoForm.h"
#include "albummanager/SubmitAlbumDlg.h"
#include "controls/ButtonST.h"
#include "tests/albummanager/AlbumTestSupport.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/LayoutCheck.h"

namespace {

using namespace testsupport;

// Takes the base class of the window, as the log view is all it needs.
std::string LogText(CFreedbDlgBase& window) { return guitest::ItemTexts(*window.GetLogView()); }

class SubmitAlbumTest : public FreedbServerTest, private guitest::WithApp {
protected:
  // A complete, valid album with three tracks, so the form opens ready for submission unless a
  // test spoils a field before calling Open.
  SubmitAlbumTest() {
    album = MakeAlbum("Test Artist", "Test Album", kFrames, kLength);
    album.SetCategory("rock");
    album.SetYear("1999");
    for (int i = 0; i < 3; ++i) album.GetTrack(i).SetTitle("Song " + std::to_string(i + 1));
  }
  // The window shown as its opener shows it, pointed at the server's web site.
  void Open(const std::string& script = {}) {
    // The server has to be running before the web site setting can point at it, and both have to
    // be done before the window is created.
    ASSERT_TRUE(Start(script, false));
    FreedbEnvironment::PointWebSiteAt(m_server);
    window = std::make_unique<CSubmitAlbumDlg>(&album);
    window->OnInitDialog();
    guitest::ShowActive(*window);
  }
  bool WaitClosed() { return guitest::WaitUntil([&] { return !window->isVisible(); }); }
  // The server records every http request, so only those that begin with the submit POST are kept;
  // rfind with position 0 is a test for a prefix.
  std::vector<std::string> Submissions() const {
    std::vector<std::string> posts;
    for (const std::string& request : m_server.Recorded("http"))
      if (request.rfind("POST /~cddb/submit.cgi", 0) == 0) posts.push_back(request);
    return posts;
  }

  // The window holds a pointer to this album, so the album is declared first and destroyed last.
  CAlbumInfo album;
  std::unique_ptr<CSubmitAlbumDlg> window;
};

TEST_F(SubmitAlbumTest, CorrectedAlbumIsSubmittedExactlyAndOkEndsTheWindow) {
  Open();
  CButtonST* submit = window->GetSubmitButton();
  EXPECT_TRUE(submit->isEnabled());
  EXPECT_FALSE(window->GetOkButton()->isVisible());
  guitest::ExpectWhole(window.get(), "submitalbum_editing");
  guitest::SaveScreenshot(window.get(), "submitalbum_editing");

  QLineEdit* title = window->GetForm()->GetTitleEdit();
  // Typing then replaces "Test Album" as a whole instead of adding to it.
  title->selectAll();
  QTest::keyClicks(title, QString::fromUtf8("Corrected \xC3\x81lbum"));
  QTest::mouseClick(submit, Qt::LeftButton);
  ASSERT_TRUE(guitest::WaitUntil([&] { return window->GetOkButton()->isVisible(); }));
  EXPECT_FALSE(submit->isVisible());
  EXPECT_FALSE(window->GetCancelButton()->isVisible());
  guitest::ExpectWhole(window.get(), "submitalbum_submitted");
  guitest::SaveScreenshot(window.get(), "submitalbum_submitted");
  ASSERT_TRUE(guitest::WaitUntil([&] { return LogText(*window).find("Album submitted successfully") != std::string::npos; }));

  const std::vector<std::string> posts = Submissions();
  ASSERT_EQ(posts.size(), 1u);
  const std::string& request = posts[0];
  EXPECT_NE(request.find("\r\nCategory: rock\r\n"), std::string::npos) << request;
  // A CDDB disc id ends with the number of tracks, here 03 for the three songs, and the 0332
  // before it is the playing time in seconds in hex, 818.
  EXPECT_NE(request.find("\r\nDiscid: 19033203\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nUser-Email: tester@example.invalid\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nCharset: "), std::string::npos) << request;
  // The first empty line ends the headers, and adding 4 skips its two line breaks, so the body
  // begins with the xmcd text itself.
  const std::string body = request.substr(request.find("\r\n\r\n") + 4);
  EXPECT_EQ(body.rfind("# xmcd", 0), 0u) << body;
  // The bytes C3 81 are the accented capital in UTF-8, so this also checks that the title is sent
  // in that encoding.
  EXPECT_NE(body.find("DTITLE=Test Artist / Corrected \xC3\x81lbum"), std::string::npos) << body;
  // Track titles are numbered from 0 in xmcd, so TTITLE2 is the third track.
  EXPECT_NE(body.find("TTITLE2=Song 3"), std::string::npos) << body;
  EXPECT_NE(body.find("DYEAR=1999"), std::string::npos) << body;
  EXPECT_EQ(album.GetTitle(), "Corrected \xC3\x81lbum") << "the caller's album holds the correction";

  // The submission's server was this window's own: the configured one is unchanged.
  CCddbOptions stored;
  EXPECT_EQ(stored.remoteServer, "127.0.0.1");
  EXPECT_EQ(stored.remotePort, std::to_string(m_server.CddbpPort()));
  EXPECT_FALSE(stored.useHttp);

  QTest::mouseClick(window->GetOkButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(window->result(), IDOK);
}

TEST_F(SubmitAlbumTest, InvalidEditsDisableSubmitAndNeverReachTheAlbum) {
  // Set before Open, so the form starts out invalid and Submit has to be disabled without any
  // edit.
  album.SetTitle("");
  Open();
  EXPECT_FALSE(window->GetSubmitButton()->isEnabled());
  QLineEdit* artist = window->GetForm()->GetArtistEdit();
  artist->selectAll();
  QTest::keyClick(artist, Qt::Key_Delete);
  // The emptied artist stays in the form alone, and the album keeps its last valid name.
  EXPECT_EQ(album.GetArtist(), "Test Artist");
  QTest::keyClicks(artist, "New Artist");
  // The title was the last field missing. Once it is filled, Submit is enabled and the album holds
  // both new values.
  QTest::keyClicks(window->GetForm()->GetTitleEdit(), "Now Titled");
  EXPECT_TRUE(window->GetSubmitButton()->isEnabled());
  EXPECT_EQ(album.GetArtist(), "New Artist");
  EXPECT_EQ(album.GetTitle(), "Now Titled");
}

TEST_F(SubmitAlbumTest, RefusedSubmissionShowsTheReasonAndKeepsTheWindowOpen) {
  // The refusal stands in the reply's body, so the window has to read the code 501 there to tell
  // it from a success.
  Open("rule http post /~cddb/submit.cgi\nbody\n501 Invalid header information [category].\nend\n");
  QTest::mouseClick(window->GetSubmitButton(), Qt::LeftButton);
  // Both conditions are needed: the job must have ended and the form must be ready for another
  // attempt.
  ASSERT_TRUE(guitest::WaitUntil([&] { return !window->IsJobRunning() && window->GetSubmitButton()->isEnabled(); }));
  ASSERT_TRUE(guitest::WaitUntil([&] { return LogText(*window).find("Invalid header information [category]") != std::string::npos; }))
      << LogText(*window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->GetCancelButton()->isVisible());
  EXPECT_FALSE(window->GetOkButton()->isVisible());
  // One click makes one request; a refusal is not sent again by itself.
  EXPECT_EQ(Submissions().size(), 1u);
  guitest::ExpectWhole(window.get(), "submitalbum_refused");
  guitest::SaveScreenshot(window.get(), "submitalbum_refused");
  QTest::mouseClick(window->GetCancelButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(window->result(), IDCANCEL);
}

// The window closes well before the server's delay is over.
TEST_F(SubmitAlbumTest, CancelDuringASlowSubmissionClosesWithoutWaitingForTheServer) {
  Open("rule http post /~cddb/submit.cgi\ndelay 30000\npass\n");
  QTest::mouseClick(window->GetSubmitButton(), Qt::LeftButton);
  // Waits until the server has recorded the POST, so the cancel falls inside the 30-second delay
  // and not before the request went out.
  ASSERT_TRUE(guitest::WaitUntil([&] { return !Submissions().empty(); }));
  // Escape goes to the window itself and has to give the same result as the Cancel button.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(window->result(), IDCANCEL);
  ASSERT_TRUE(guitest::WaitUntil([&] { return LogText(*window).find("Operation canceled by user") != std::string::npos; }));
}

}  // namespace
