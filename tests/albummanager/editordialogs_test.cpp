// The FreeDB Editor's smaller windows: the confirmation with its waiver, the save-changes
// question, and the Database Info window over a generated CDPLAYER.INI and local database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "albummanager/ConfirmDlg.h"
#include "albummanager/DatabaseInfoDlg.h"
#include "controls/ButtonST.h"
#include "controls/Commands.h"
#include "core/Lng.h"
#include "freedb/LocalDatabase.h"
#include "platform/Profile.h"
#include "resources/StringIds.h"
#include "tests/albummanager/AlbumTestSupport.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"

namespace {

// Builds the text a test passes to Ask from a string id. The return value is a string of its own,
// so it stays valid after the temporary CFreedbLngString is gone.
std::string Question(unsigned id) { return CFreedbLngString(id).GetText(); }

// Ask blocks until the dialog is answered, so a test queues its answer with AnswerNext or
// WhenReady first and calls Ask afterwards. The queued step runs inside the dialog's own event
// loop.
class ConfirmDlgTest : public ::testing::Test, public guitest::WithApp {
protected:
  // A waiver lives in the profile, not in the dialog. Left behind, it would let a later test's Ask
  // return true without showing a window.
  void TearDown() override { Profile::DeleteSection("FreeDB"); }
  // Answers the dialog once it is up: ticks the box when asked, then presses the button.
  static void AnswerNext(bool tick, bool yes, const char* screenshot = nullptr) {
    // The cast makes the wait hold out for a CConfirmDlg, so another modal widget that happens to
    // be up is not answered by mistake.
    guitest::WhenReady([] { return dynamic_cast<CConfirmDlg*>(QApplication::activeModalWidget()) != nullptr; },
                       [tick, yes, screenshot] {
                         auto* dlg = dynamic_cast<CConfirmDlg*>(QApplication::activeModalWidget());
                         // The box has to be ticked before the button is pressed, because the
                         // button ends the dialog. The picture comes in between and so shows the
                         // ticked box.
                         if (tick) QTest::mouseClick(dlg->GetCheckBox(), Qt::LeftButton);
                         if (screenshot) guitest::ExpectWhole(dlg, screenshot);
                         if (screenshot) guitest::SaveScreenshot(dlg, screenshot);
                         QTest::mouseClick(yes ? dlg->GetYesButton() : dlg->GetNoButton(), Qt::LeftButton);
                       });
  }
};

TEST_F(ConfirmDlgTest, AWaivedQuestionIsAnsweredYesOnlyAfterAYes) {
  constexpr const char* kValue = "ConfirmationDeleteAlbum";
  {
    CConfirmDlg dlg;
    // Box ticked, then No. The answer must be false and nothing may be remembered, otherwise a
    // refusal would turn into a lasting yes.
    AnswerNext(true, false);
    EXPECT_FALSE(dlg.Ask(Question(kStrConfirmDeleteAlbum), kValue));
  }
  // The third argument is the default, so a missing value and a stored 0 both pass here.
  EXPECT_EQ(Profile::GetInt("FreeDB", kValue, 0), 0) << "a No ignores the box";
  {
    CConfirmDlg dlg;
    AnswerNext(true, true, "freedbeditor_confirm");
    EXPECT_TRUE(dlg.Ask(Question(kStrConfirmDeleteAlbum), kValue));
  }
  EXPECT_EQ(Profile::GetInt("FreeDB", kValue, 0), 1);
  // No answer is queued for this dialog. Ask has to return by itself from the stored 1, as nothing
  // would press a button for it.
  CConfirmDlg waived;
  EXPECT_TRUE(waived.Ask(Question(kStrConfirmDeleteAlbum), kValue));
  EXPECT_FALSE(waived.isVisible()) << "no dialog at all";
}

TEST_F(ConfirmDlgTest, TheDialogFitsItsQuestionAndEscapeIsNo) {
  CConfirmDlg oneLine;
  guitest::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, [&oneLine] {
    EXPECT_EQ(oneLine.GetQuestionLabel()->width(), 200) << "a short question gets the minimum width";
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
  });
  // No value name is given here, so this question has nothing to be waived under. Escape must come
  // back as false, just like No.
  EXPECT_FALSE(oneLine.Ask("Sure?", nullptr));

  CConfirmDlg fourLines;
  guitest::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, [&fourLines] {
    QLabel* text = fourLines.GetQuestionLabel();
    // The height is counted in line spacings of the label's own font, so the check holds whatever
    // font the machine uses.
    EXPECT_EQ(text->height(), 5 * text->fontMetrics().lineSpacing()) << "five lines, one of them empty";
    // This literal is a line of the question. The label must be at least that wide, or the line
    // would wrap and the five-line height would no longer fit.
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance("impossible to submit to FreeDB or copy to Local Database."));
    EXPECT_TRUE(fourLines.GetYesButton()->hasFocus());
    guitest::ExpectWhole(&fourLines, "freedbeditor_confirm_copy");
    guitest::SaveScreenshot(&fourLines, "freedbeditor_confirm_copy");
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
  });
  EXPECT_FALSE(fourLines.Ask(Question(kStrConfirmIncompleteCdPlayerCopy), "ConfirmationCopyToCDPlayer"));
}

// The first three cases index the button array and the fourth falls through to the Escape key,
// which must give the same result as Cancel. The results are the IDYES, IDNO and IDCANCEL codes,
// not QDialog's Accepted and Rejected.
TEST_F(ConfirmDlgTest, TheSaveChangesQuestionAnswersSaveDiscardOrCancel) {
  const struct {
    int button;  // 0 Save, 1 Discard, 2 Cancel, 3 Escape
    int result;
  } cases[] = {{0, IDYES}, {1, IDNO}, {2, static_cast<int>(IDCANCEL)}, {3, static_cast<int>(IDCANCEL)}};
  for (const auto& c : cases) {
    CSaveChangesDlg dlg;
    // Both captures are references. They stay valid because exec below does not return before the
    // callback has answered the dialog, all within the same turn of the loop.
    guitest::WhenReady([&dlg] { return dlg.isVisible(); }, [&dlg, &c] {
      if (c.button == 0) guitest::ExpectWhole(&dlg, "freedbeditor_save_changes");
      if (c.button == 0) guitest::SaveScreenshot(&dlg, "freedbeditor_save_changes");
      CButtonST* buttons[3] = {dlg.GetSaveButton(), dlg.GetDiscardButton(), dlg.GetCancelButton()};
      if (c.button < 3) QTest::mouseClick(buttons[c.button], Qt::LeftButton);
      else QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.exec(), c.result) << c.button;
    EXPECT_EQ(dlg.windowTitle(), "Confirm saving");
  }
}

TEST(FormatSize, ShowsBytesKilobytesAndMegabytes) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 Kbytes (1024 bytes)"},
      {65535, "64.00 Kbytes (65535 bytes)"},
      {70000, "68.36 Kbytes (70000 bytes)"},
      {1048575, "1024.00 Kbytes (1048575 bytes)"},
      {1048576, "1.00 Mbytes (1048576 bytes)"},
      {5000000000ULL, "4768.37 Mbytes (5000000000 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

// Page 0 shows CDPLAYER.INI, page 1 the local database and page 2 the server. Each has its own
// running state, so the tests can watch one page wait while the others are done.
class DatabaseInfoTest : public testsupport::FreedbServerTest, public guitest::WithApp {
protected:
  static std::string PageText(CDatabaseInfoDlg& dlg, int page) {
    return dlg.GetPage(page)->GetEdit()->toPlainText().toStdString();
  }
  // Idle means that the threads are done, not that their text is on the page. A test that reads
  // the server page has to wait for its text as well.
  static bool AllIdle(CDatabaseInfoDlg& dlg) {
    for (int i = 0; i < 3; ++i)
      if (dlg.GetPage(i)->IsRunning()) return false;
    return true;
  }
};

TEST_F(DatabaseInfoTest, ThePagesShowTheCountsOfEachStore) {
  ASSERT_TRUE(Start());
  // 70,000 bytes of CDPLAYER.INI with two albums after the server settings.
  {
    // Appending keeps the server settings that are already in the file, and binary mode keeps the
    // CR LF pairs as written, so the byte count can be planned exactly.
    std::ofstream ini(m_env.CdPlayerIni(), std::ios::app | std::ios::binary);
    for (const char* id : {"0a0b0c01", "0a0b0c02"})
      ini << "[" << id << "]\r\nEntryType=1\r\nartist=A\r\ntitle=T\r\nnumtracks=1\r\n0=One\r\n";
  }
  {
    // Opened at its end, the stream's position is the file size. The writer above sits in its own
    // scope so that its data is flushed before this is read.
    std::ifstream in(m_env.CdPlayerIni(), std::ios::binary | std::ios::ate);
    const auto size = static_cast<size_t>(in.tellg());
    ASSERT_LT(size, 70000u);
    std::ofstream ini(m_env.CdPlayerIni(), std::ios::app | std::ios::binary);
    // The 13 is the 11 bytes of the section line with its CR LF plus the 2 of the closing CR LF.
    // With 300 bytes present, 69687 fill characters follow: 300 + 11 + 69687 + 2 = 70000.
    ini << "[Padding]\r\n" << std::string(70000 - size - 13, 'x') << "\r\n";
  }
  CLocalDatabase db;
  db.LoadSettings();
  ASSERT_TRUE(db.Open(true));
  // Two in rock, one in jazz, one in data and two in soundtrack make the total of 6 and the lines
  // per category checked below.
  const struct {
    const char* category;
    const char* id;
  } albums[] = {{"rock", "2a0b0c01"}, {"rock", "2a0b0c02"}, {"jazz", "2a0b0c03"}, {"data", "2a0b0c04"},
                {"soundtrack", "2a0b0c05"}, {"soundtrack", "2a0b0c06"}};
  for (const auto& a : albums) {
    CAlbumInfo album = albumtest::MakeAlbum(a.category, "Artist", "Title", a.id, {15000, 16000});
    ASSERT_TRUE(db.WriteAlbum(album));
  }
  // The database is closed before the window opens, so that the local page counts finished data.
  db.Close();

  CDatabaseInfoDlg dlg;
  // Every page has its figures: the threads are idle and the server page no longer waits.
  guitest::WhenReady([&dlg] {
    return dlg.isVisible() && AllIdle(dlg) && PageText(dlg, 2).find("Retrieving info") == std::string::npos;
  }, [&dlg] {
    const std::string ini = PageText(dlg, 0);
    // 70000 / 1024 = 68.359, shown as 68.36. The file is deliberately larger than the 65535 bytes
    // given as the maximum on the next line.
    EXPECT_NE(ini.find("File Size:\t\t68.36 Kbytes (70000 bytes)"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Maximal File Size:\t64.00 Kbytes (65535 bytes)"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Tracklists:\t2"), std::string::npos) << ini;
    const std::string local = PageText(dlg, 1);
    // rfind with position 0 compares at the start of the text and nowhere else, so this total must
    // be the first line of the page.
    EXPECT_EQ(local.rfind("Total albums:\t\t6\n", 0), 0u) << local;
    EXPECT_NE(local.find("\tRock:\t\t2\n"), std::string::npos) << local;
    EXPECT_NE(local.find("\tJazz:\t\t1\n"), std::string::npos) << local;
    // Both lines are searched as one string, which proves their order as well as their counts.
    EXPECT_NE(local.find("\tData:\t\t1\n\tSoundtrack:\t2\n"), std::string::npos) << "Data before Soundtrack";
    const std::string server = PageText(dlg, 2);
    // For the server page the labels are checked and not the figures.
    EXPECT_EQ(server.rfind("Total albums:\t\t", 0), 0u) << server;
    EXPECT_NE(server.find("Current users online:\t"), std::string::npos) << server;
    dlg.resize(460, 380);
    dlg.GetTabs()->setCurrentIndex(1);
    guitest::ExpectWhole(&dlg, "freedbeditor_database_info");
    guitest::SaveScreenshot(&dlg, "freedbeditor_database_info");
    // A second Refresh while counting changes nothing.
    QTest::mouseClick(dlg.GetRefreshButton(), Qt::LeftButton);
    // The two clicks on Refresh are followed at once by OK, so the window is asked to close while
    // a count may still be running. The idle check after exec covers that case.
    QTest::mouseClick(dlg.GetRefreshButton(), Qt::LeftButton);
    QTest::mouseClick(dlg.GetOkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(dlg.exec(), static_cast<int>(QDialog::Accepted));
  EXPECT_TRUE(AllIdle(dlg)) << "the window closes only once its pages are done";
  EXPECT_TRUE(Profile::HasValue("FreeDB\\Windows", "DatabaseInfo"));
}

TEST_F(DatabaseInfoTest, AServerThatDoesNotAnswerFailsOnlyItsOwnPageAndOkWaitsForIt) {
  // The server gives no reply to the stat command, which holds the third page in its waiting state
  // while the other two finish.
  ASSERT_TRUE(Start("rule cddbp stat\nsilence\n"));
  CDatabaseInfoDlg dlg;
  // AllIdle would be the wrong condition here: it would hold back until the server page had given
  // up, and the waiting state could no longer be seen.
  guitest::WhenReady([&dlg] { return dlg.isVisible() && !dlg.GetPage(0)->IsRunning() && !dlg.GetPage(1)->IsRunning(); },
                     [&dlg] {
                       EXPECT_TRUE(dlg.GetPage(2)->IsRunning());
                       EXPECT_EQ(PageText(dlg, 2), "Retrieving info ...");
                       dlg.GetTabs()->setCurrentIndex(2);
                       guitest::ExpectWhole(&dlg, "freedbeditor_database_info_server");
                       guitest::SaveScreenshot(&dlg, "freedbeditor_database_info_server");
                       QTest::mouseClick(dlg.GetOkButton(), Qt::LeftButton);
                       EXPECT_TRUE(dlg.isVisible()) << "OK waits for the server page";
                     });
  // OK was pressed while the server page was running. exec still ends with Accepted, but after
  // that page is done.
  EXPECT_EQ(dlg.exec(), static_cast<int>(QDialog::Accepted));
  EXPECT_FALSE(dlg.GetPage(2)->IsRunning());
  // The end of the thread and the new text on the page are separate steps, so the text gets its
  // own wait before it is compared.
  guitest::WaitUntil([&dlg] { return PageText(dlg, 2) != "Retrieving info ..."; });
  EXPECT_EQ(PageText(dlg, 2), "Can't retrieve info!");
  EXPECT_EQ(PageText(dlg, 0).rfind("Location:\t\t" + m_env.CdPlayerIni(), 0), 0u) << "the other pages still count";
}

}  // namespace
