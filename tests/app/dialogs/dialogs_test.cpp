// The About and System Information dialogs: the product line from the version block, the
// translator credit, the links, Sys. Info hiding the About box while it runs, the report's true
// values, Copy, and the remembered placement.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <cstdlib>

#include "app/dialogs/AboutDlg.h"
#include "app/dialogs/DlgSystemInfo.h"
#include "audio/Mp3Encoder.h"
#include "cdrom/CdDrive.h"
#include "controls/HyperLink.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "tests/support/CdImage.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestSupport.h"

namespace {

// The suite loads the version block and encoder folder once, and each test gets its own one-track
// virtual CD. The environment variable is process-wide, so SetUp sets it before the drive layer
// starts and TearDown clears it for whatever test runs next.
class DialogsTest : public ::testing::Test, public guitest::WithApp {
protected:
  // The application object comes first because Qt allows no widget without one. The version block
  // is read from the built program itself, so the expected texts below follow its real version
  // instead of a copy kept in the test.
  static void SetUpTestSuite() {
    guitest::App();
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/trackwright", true);
    SetMp3EncoderLibraryFolder(TW_PROGRAM_DIR);
  }
  void SetUp() override {
    // The variable has to be set before Init, because the drive list built there takes the virtual
    // CD from it. WithoutDrivesTheReportSaysNone relies on the same order in reverse.
    setenv("TRACKWRIGHT_VIRTUAL_CD", image.CuePath().c_str(), 1);
    GetCdDrive()->Init();
    theSettings.SetMode(ModeCdToOgg);
  }
  void TearDown() override {
    // The drive is released here, while the image still exists: fixture members are destroyed only
    // after TearDown.
    ReleaseCdDrive();
    unsetenv("TRACKWRIGHT_VIRTUAL_CD");
  }
  testsupport::ScopedProfile profile;
  testsupport::CdImage image{testsupport::CdImage::AudioTracks({3000})};
};

TEST_F(DialogsTest, AboutShowsTheVersionBlockTheTranslatorAndTheLinks) {
  // The expected product line is built from the same version object, so an empty version would
  // match itself. This check rules that out first.
  ASSERT_FALSE(theVersionInfo.GetProductVersion().ToStdString().empty());
  CAboutDlg about;
  about.show();
  EXPECT_EQ(about.GetProductLine()->text().toStdString(),
            theVersionInfo.GetInternalName().ToStdString() + " " +
                theVersionInfo.GetProductVersion().ToStdString() + " for Linux");
  EXPECT_EQ(about.GetTranslatorLine()->text().toStdString(), "Translated by " + GetLngAuthor());
  EXPECT_EQ(about.GetWebLink()->text().toStdString(), GetMakerWebSite().ToStdString());
  EXPECT_EQ(about.GetMailLink()->text(), "support@quillware.example");
  guitest::ExpectWhole(&about, "about_dialog");
  guitest::SaveScreenshot(&about, "about_dialog");
}

TEST_F(DialogsTest, SysInfoHidesTheAboutBoxWhileItRunsAndShowsItAgain) {
  CAboutDlg about;
  about.show();
  bool aboutHidden = false;
  // The watcher is registered before the click because the click runs the report dialog modally
  // and returns only once that dialog is closed. The action therefore runs inside the click, the
  // one time the About box can be seen hidden.
  guitest::WhenReady([] { return dynamic_cast<CDlgSystemInfo*>(QApplication::activeModalWidget()); },
                     [&] {
                       aboutHidden = !about.isVisible();
                       QApplication::activeModalWidget()->close();
                     });
  // The dialog's buttons carry their control id, written as a decimal number, as object name.
  QTest::mouseClick(about.findChild<QPushButton*>(QString::number(kIdcAboutSysInfo)), Qt::LeftButton);
  EXPECT_TRUE(aboutHidden);
  EXPECT_TRUE(about.isVisible());
}

TEST_F(DialogsTest, TheReportHoldsThisMachinesValues) {
  testsupport::TempDir output;
  theSettings.SetOutputDir(output.Folder().c_str());
  const std::string report = BuildSystemInfoReport();
  // The lambda reports a missing text without ending the test, so one run lists all the missing
  // parts, each with the whole report beside it.
  const auto has = [&](const std::string& text) {
    EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
  };
  has(theVersionInfo.GetProductName().ToStdString() + " " +
      theVersionInfo.GetProductVersion().ToStdString() + "\r\n\r\n");
  has("MODE: \"CD to OGG.\"");
  has("CD-DRIVES:\r\n" + GetCdDrive()->GetDriveName(0).ToStdString() + " (selected)\r\n");
  has("Read method: Autodetect\r\n");
  has("Read sectors: 24\r\n");
  has("WNASPI:\r\n");
  has("LAME: BladeEnc DLL v.");  // our encoder library next to the program
  has("\r\nWMA:\r\n");
  has("\r\nFREEDB:\r\n");
  has("OS AND HARDWARE:\r\n" + QSysInfo::prettyProductName().toStdString());
  has("percent of memory is in use.");
  has("Free space in the output folder (" + output.Folder() + "): ");
  // The first line feed must sit right behind the first carriage return: with the pair at 20 the
  // line feed is at 21. A bare line feed earlier in the text would give a smaller position and
  // fail.
  EXPECT_EQ(report.find('\n') , report.find("\r\n") + 1);
}

TEST_F(DialogsTest, WithoutDrivesTheReportSaysNone) {
  // SetUp has already opened the virtual CD, so it is released and its variable removed before
  // Init builds the list again. In another order the new list could still hold the disc.
  ReleaseCdDrive();
  unsetenv("TRACKWRIGHT_VIRTUAL_CD");
  GetCdDrive()->Init();
  const std::string report = BuildSystemInfoReport();
  EXPECT_NE(report.find("CD-DRIVES:\r\nNone.\r\n"), std::string::npos);
  EXPECT_EQ(report.find("SELECTED CD-DRIVE"), std::string::npos);
}

TEST_F(DialogsTest, CopyPutsTheReportOnTheClipboardAndThePlacementIsRemembered) {
  {
    CDlgSystemInfo info;
    info.show();
    guitest::ExpectWhole(&info, "system_information");
    guitest::SaveScreenshot(&info, "system_information");
    QTest::mouseClick(info.findChild<QPushButton*>(QString::number(kIdcSystemInfoCopy)), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), info.GetReport());
    EXPECT_NE(info.GetReport().find("\r\n"), std::string::npos);
    // The size differs from the 720 by 480 default checked at the end, so a restored 640 by 400
    // cannot be mistaken for a fresh dialog.
    info.setGeometry(40, 50, 640, 400);
    QTest::mouseClick(info.findChild<QPushButton*>(QString::number(IDOK)), Qt::LeftButton);
  }
  const auto stored = Profile::GetBinary("DlgSystemInfo", "Position");
  // This must be an ASSERT, since the next line dereferences the value.
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 44u);
  CDlgSystemInfo again;
  EXPECT_EQ(again.size(), QSize(640, 400));

  // A value of another size is ignored.
  Profile::WriteBinary("DlgSystemInfo", "Position", "short", 5);
  // Five bytes stand where 44 were stored before, so the dialog opens at its default size and not
  // at the 640 by 400 of the earlier one.
  CDlgSystemInfo fresh;
  EXPECT_EQ(fresh.size(), QSize(720, 480));
}

TEST_F(DialogsTest, TheAboutServiceRunsTheDialog) {
  // The service is one setting for the whole process. The previous one is kept and put back at the
  // end so that later tests find it unchanged.
  IAboutDialogService* previous = SetAboutDialogService(&theAboutDialogService);
  bool shown = false;
  guitest::WhenReady([] { return dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget()); },
                     [&] {
                       shown = true;
                       // ShowAboutDialog blocks until the dialog closes, so without this call the
                       // test would hang.
                       QApplication::activeModalWidget()->close();
                     });
  ShowAboutDialog();
  EXPECT_TRUE(shown);
  SetAboutDialogService(previous);
}

}  // namespace
