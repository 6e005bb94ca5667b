// The Settings dialog and its Misc and CD-ROM Drive pages over two virtual drives: every value
// round-trips, nothing is applied before OK, typed values are clamped, the CD back end stays
// put while a run uses the drive, and the dialog reopens on the page it was closed on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>

#include "albummanager/FreedbConnectionPage.h"
#include "app/TrackwrightApp.h"
#include "app/settings/SettingsCDRomDlg.h"
#include "app/settings/SettingsDlg.h"
#include "app/settings/SettingsGeneralDlg.h"
#include "cdrom/CdDrive.h"
#include "cdrom/WinAspi.h"
#include "controls/BarPainter.h"
#include "controls/PageSelectorList.h"
#include "controls/SettingsPageFrame.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "freedb/CddbOptions.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "tests/support/CdImage.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestSupport.h"

namespace {

// Controls carry their numeric id as object name. A missing one is reported, yet null is still
// returned, so callers that use the result at once rely on the control being there.
template <typename T>
T* Child(QWidget* parent, unsigned id) {
  T* child = parent->findChild<T*>(QString::number(id));
  EXPECT_NE(child, nullptr) << id;
  return child;
}

// The click goes near the left edge because a check box reacts only on its mark and its text; the
// middle of a wide one could miss both.
void Click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void AddItem(CTrackItem* item) {
  CTrackItem* tail = GetLastTrackItem();
  AppendTrackItem(item, tail);
}

// Sends real key presses, so the spin box checks each one, unlike a text set directly in its edit
// field.
void Type(QSpinBox* spin, const char* text) {
  QLineEdit* edit = spin->findChild<QLineEdit*>();
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

class SettingsTest : public ::testing::Test, public guitest::WithApp {
protected:
  void SetUp() override {
    savedCddbFile = theCddbOptions.GetFile();
    // The options are pointed at a file in the temporary folder, so the tests do not write to the
    // one set before; TearDown puts the old name back.
    theCddbOptions.SetFile(dir.File("CDPLAYER.INI"));
    // Both images are named here, separated by a colon, before Init looks for drives. The first
    // becomes drive 0 and the second drive 1.
    setenv("TRACKWRIGHT_VIRTUAL_CD", (first.CuePath() + ":" + second.CuePath()).c_str(), 1);
    // The second back end's ASPI manager lies next to the program, not next to the test.
    WinAspiSetLibraryFolder(TW_PROGRAM_DIR);
    GetCdDrive()->Init();
    theSettings.SetMode(ModeCdToMp3);
  }
  void TearDown() override {
    // The dialog goes first, as its pages work on the drive and the list that are released below.
    dialog.reset();
    // One test ends with the busy flag still set, which would lock the drive values for the next.
    theApp.SetBusy(false);
    ClearTrackList();
    ReleaseCdDrive();
    unsetenv("TRACKWRIGHT_VIRTUAL_CD");
    WinAspiSetLibraryFolder("");
    theCddbOptions.SetFile(savedCddbFile);
  }
  // Shown without a modal loop, so the test keeps control. On a second call the new dialog is
  // built before the old one is destroyed, and it reads the stored values afresh.
  CSettingsDlg& Open() {
    dialog = std::make_unique<CSettingsDlg>(theApp);
    dialog->show();
    QApplication::processEvents();
    return *dialog;
  }
  QWidget* Page(int i) { return dialog->GetPage(i); }

  testsupport::ScopedProfile profile;
  testsupport::TempDir dir;
  testsupport::ScriptedMessageBox boxes;
  testsupport::CdImage first{testsupport::CdImage::AudioTracks({3000, 2000})};
  // The lambda lets the description be changed before the member is built from it: the second
  // image gets a name of its own.
  testsupport::CdImage second{[] {
    auto spec = testsupport::CdImage::AudioTracks({1500});
    spec.name = "second";
    return spec;
  }()};
  std::string savedCddbFile;
  std::unique_ptr<CSettingsDlg> dialog;
};

// ---- Misc ---------------------------------------------------------------------------------------

TEST_F(SettingsTest, MiscShowsStoredValuesAndDefaultsAndOkWritesThem) {
  // Every value stored here differs from the default that the Default button brings back below, so
  // a control that ignored either source would show. SavePosAndSize is left out on purpose, to
  // meet its default.
  Profile::WriteInt("Settings", "MinimizeToSysTray", 1);
  Profile::WriteInt("Settings", "ShowToolTips", 0);
  theSettings.SetExistingFilePolicy(2);
  theSettings.SetExtractAllFirst(false);
  theSettings.SetDeleteInput(true);
  theSettings.SetDeleteTempWav(false);
  Open();
  QWidget* misc = Page(0);
  EXPECT_TRUE(Child<QCheckBox>(misc, kIdcGeneralTray)->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(misc, kIdcGeneralSavePosition)->isChecked());  // missing: its default
  EXPECT_FALSE(Child<QCheckBox>(misc, kIdcGeneralToolTips)->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(misc, kIdcGeneralSaveSettings)->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(misc, kIdcGeneralExtractAll)->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(misc, kIdcGeneralDeleteSource)->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(misc, kIdcGeneralDeleteTemp)->isChecked());
  EXPECT_EQ(Child<QComboBox>(misc, kIdcGeneralExisting)->currentText(), "Skip");

  // Default changes the controls only; Cancel keeps every value.
  boxes.Answer(MsgBox::Yes);
  // The confirmation appears during this click, so its answer has to be lined up beforehand.
  Click(Child<QPushButton>(dialog.get(), kIdcSettingsDefault));
  EXPECT_FALSE(Child<QCheckBox>(misc, kIdcGeneralTray)->isChecked());
  EXPECT_EQ(Child<QComboBox>(misc, kIdcGeneralExisting)->currentIndex(), 0);
  dialog->reject();
  EXPECT_EQ(Profile::GetInt("Settings", "MinimizeToSysTray", 0), 1);
  EXPECT_EQ(theSettings.GetExistingFilePolicy(), 2);
  EXPECT_TRUE(theSettings.GetDeleteInput());

  Open();
  boxes.Answer(MsgBox::Yes);
  Click(Child<QPushButton>(dialog.get(), kIdcSettingsDefault));
  Click(Child<QPushButton>(dialog.get(), IDOK));
  // With -1 as the fallback, a missing entry fails: OK must really write even those values that
  // equal the defaults.
  EXPECT_EQ(Profile::GetInt("Settings", "MinimizeToSysTray", -1), 0);
  EXPECT_EQ(Profile::GetInt("Settings", "ShowToolTips", -1), 1);
  EXPECT_EQ(Profile::GetInt("Settings", "SavePosAndSize", -1), 1);
  EXPECT_EQ(Profile::GetInt("Settings", "SaveSettings", -1), 1);
  EXPECT_TRUE(theSettings.GetExtractAllFirst());
  EXPECT_FALSE(theSettings.GetDeleteInput());
  EXPECT_TRUE(theSettings.GetDeleteTempWav());
  EXPECT_EQ(theSettings.GetExistingFilePolicy(), 0);
}

TEST_F(SettingsTest, DeleteSwitchesReachTheItemsOnOkOnlyAndOnTheSourceSide) {
  theSettings.SetDeleteTempWav(false);
  AddItem(new CTrackItem(nullptr));
  Open();
  Click(Child<QCheckBox>(Page(0), kIdcGeneralDeleteTemp));
  Click(Child<QCheckBox>(Page(0), kIdcGeneralDeleteSource));
  EXPECT_FALSE(theTrackList->wav.deleteAfter);  // a click applies nothing
  EXPECT_FALSE(theSettings.GetDeleteTempWav());
  Click(Child<QPushButton>(dialog.get(), IDOK));
  EXPECT_TRUE(theSettings.GetDeleteTempWav());
  EXPECT_TRUE(theSettings.GetDeleteInput());
  // OK also reaches the items already in the list, beyond the setting itself.
  EXPECT_TRUE(theTrackList->wav.deleteAfter);

  // In OGG to WAV the source is the OGG file, and the WAV written is kept.
  ClearTrackList();
  theSettings.SetMode(ModeOggToWav);
  theSettings.SetDeleteInput(false);
  AddItem(new CTrackItem("/music/a.ogg"));
  // Cleared by hand, so that a true value after OK could come only from the dialog.
  theTrackList->wav.deleteAfter = false;
  Open();
  Click(Child<QCheckBox>(Page(0), kIdcGeneralDeleteSource));
  Click(Child<QPushButton>(dialog.get(), IDOK));
  EXPECT_TRUE(theTrackList->ogg.deleteAfter);
  EXPECT_FALSE(theTrackList->wav.deleteAfter);
  // The flag is answered for the source part of the mode, which is the OGG file here.
  EXPECT_TRUE(theTrackList->GetDeleteInputFlag());
}

// ---- CD-ROM Drive -------------------------------------------------------------------------------

TEST_F(SettingsTest, CdRomPageWritesOnlyChangedValuesOnOkAndClampsTypedOnes) {
  CCdDrive* drive = GetCdDrive();
  // The drive is chosen and given its value before the dialog opens, because the page is expected
  // to show them.
  drive->SelectDrive(0);
  drive->SetReadSectors(20);
  Open();
  dialog->GetFrame()->SelectPage(1);
  QWidget* cd = Page(1);
  EXPECT_EQ(Child<QComboBox>(cd, kIdcCdRomDrive)->count(), 2);
  EXPECT_EQ(Child<QSpinBox>(cd, kIdcCdRomReadSectors)->value(), 20);
  EXPECT_EQ(Child<QComboBox>(cd, kIdcCdRomReadMethod)->count(), 8);
  Child<QSpinBox>(cd, kIdcCdRomRetries)->setValue(7);
  Type(Child<QSpinBox>(cd, kIdcCdRomReadSectors), "99");
  // Only the upper bound is checked, as what remains in the field depends on which of the typed
  // digits the spin box accepted.
  EXPECT_LE(Child<QSpinBox>(cd, kIdcCdRomReadSectors)->value(), 29);
  // A pasted text is not checked by the spin: it is clamped when it is read.
  Child<QSpinBox>(cd, kIdcCdRomReadSectors)->findChild<QLineEdit*>()->setText("99");
  Child<QComboBox>(cd, kIdcCdRomReadMethod)->setCurrentIndex(3);
  EXPECT_EQ(drive->GetReadRetries(), 3);  // nothing before OK
  EXPECT_FALSE(Profile::HasValue("Settings", "RAR0"));
  guitest::ExpectWhole(dialog.get(), "settings_cdrom");
  guitest::SaveScreenshot(dialog.get(), "settings_cdrom");
  Click(Child<QPushButton>(dialog.get(), IDOK));
  EXPECT_EQ(drive->GetReadRetries(), 7);
  // The pasted 99 is cut down to the upper limit of 29.
  EXPECT_EQ(drive->GetReadSectors(), 29);
  EXPECT_EQ(drive->GetReadMethod(), 3);
  EXPECT_FALSE(Profile::HasValue("Settings", "UseJitter0"));  // unchanged: not written
  EXPECT_FALSE(Profile::HasValue("Settings", "JCS0"));
}

TEST_F(SettingsTest, EditingTheSecondDriveStoresItsValuesAndLeavesTheFirstCurrent) {
  CCdDrive* drive = GetCdDrive();
  drive->SelectDrive(0);
  Open();
  QWidget* cd = Page(1);
  // Changed before the other drive is chosen, so the page has to keep this edit across the switch.
  Child<QSpinBox>(cd, kIdcCdRomRetries)->setValue(5);  // drive 1, before the switch
  auto* combo = Child<QComboBox>(cd, kIdcCdRomDrive);
  combo->setCurrentIndex(1);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // sends it itself to make the page switch drives.
  emit combo->activated(1);
  Child<QSpinBox>(cd, kIdcCdRomReadSectors)->setValue(11);
  Click(Child<QPushButton>(dialog.get(), IDOK));
  // The dialog is destroyed before the checks, so that anything it does to the drive when closing
  // has been done.
  dialog.reset();
  EXPECT_EQ(drive->m_currentDrive, 0);
  // The entry names end in the index of the drive: RAR0 holds the retries of the first drive, RRS1
  // the sectors of the second. RRS0 stays missing because that value was not touched.
  EXPECT_EQ(Profile::GetInt("Settings", "RAR0", -1), 5);
  EXPECT_EQ(Profile::GetInt("Settings", "RRS1", -1), 11);
  EXPECT_FALSE(Profile::HasValue("Settings", "RRS0"));
}

TEST_F(SettingsTest, InAFileModeOrDuringARunTheDriveValuesAreLocked) {
  theSettings.SetMode(ModeWavToMp3);
  Open();
  QWidget* cd = Page(1);
  EXPECT_FALSE(Child<QSpinBox>(cd, kIdcCdRomReadSectors)->isEnabled());
  EXPECT_FALSE(Child<QComboBox>(cd, kIdcCdRomDrive)->isEnabled());
  // A file mode locks the values of the drive but leaves the back end switch free; a run, as
  // below, locks both.
  EXPECT_TRUE(Child<QCheckBox>(cd, kIdcCdRomWinAspi)->isEnabled());
  Click(Child<QPushButton>(dialog.get(), IDOK));
  // OK on the locked page stores nothing for the drive.
  EXPECT_FALSE(Profile::HasValue("Settings", "RRS0"));

  theSettings.SetMode(ModeCdToWav);
  // The flag alone imitates a run; no worker is started.
  theApp.SetBusy(true);
  Open();
  EXPECT_FALSE(Child<QSpinBox>(Page(1), kIdcCdRomReadSectors)->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>(Page(1), kIdcCdRomWinAspi)->isEnabled());
}

TEST_F(SettingsTest, TheBackEndChangesOnOkOnlyAndNeverUnderARun) {
  // OK through the frame's command: the setting stays switched.
  guitest::WhenReady([] { return dynamic_cast<CSettingsDlg*>(QApplication::activeModalWidget()); },
                     [] {
                       // The plain cast is enough, since the condition above has already checked
                       // the type of the active dialog.
                       auto* d = static_cast<CSettingsDlg*>(QApplication::activeModalWidget());
                       d->GetFrame()->SelectPage(1);
                       Click(d->GetPage(1)->findChild<QCheckBox*>(QString::number(kIdcCdRomWinAspi)));
                       EXPECT_TRUE(Child<QCheckBox>(d->GetPage(1), kIdcCdRomWinAspi)->isChecked());
                       // The box is switched by now, but the entry must not exist before OK.
                       EXPECT_FALSE(Profile::HasValue("Settings", "CDDrvInterface"));
                       Click(d->findChild<QPushButton*>(QString::number(IDOK)));
                     });
  // Run returns only when the dialog is closed. The steps above are therefore set up first and
  // carried out from inside its event loop.
  CSettingsDlg::Run(theApp, nullptr);
  EXPECT_EQ(Profile::GetInt("Settings", "CDDrvInterface", 1), 0);
  EXPECT_EQ(CSettingsDlg::GetLastPage(), 1);
  // The drive is fetched anew, as the switch puts another object in its place.
  EXPECT_GT(GetCdDrive()->GetDriveCount(), 0);  // the new object is started

  // Closed without OK: back as it was.
  guitest::WhenReady([] { return dynamic_cast<CSettingsDlg*>(QApplication::activeModalWidget()); },
                     [] {
                       auto* d = static_cast<CSettingsDlg*>(QApplication::activeModalWidget());
                       EXPECT_EQ(d->GetFrame()->GetShownPage(), 1);  // reopens where it closed
                       Click(d->GetPage(1)->findChild<QCheckBox*>(QString::number(kIdcCdRomWinAspi)));
                       // The box was switched back just before, so an entry still at 0 afterwards
                       // shows that closing without OK dropped the change.
                       d->reject();
                     });
  CSettingsDlg::Run(theApp, nullptr);
  EXPECT_EQ(Profile::GetInt("Settings", "CDDrvInterface", 1), 0);
}

// ---- The dialog ---------------------------------------------------------------------------------

TEST_F(SettingsTest, OkSavesEveryPageEvenThoseNeverShownAndCancelSavesNone) {
  Open();
  dialog->reject();
  // Only the presence of the entries is asked for, here and after OK, because the question is
  // whether a page was saved and not with what value.
  EXPECT_FALSE(Profile::HasValue("FreeDB", "TreeFormat"));
  EXPECT_FALSE(Profile::HasValue("FreeDB", "RetrievingOrder"));
  Open();
  Click(Child<QPushButton>(dialog.get(), IDOK));
  EXPECT_TRUE(Profile::HasValue("FreeDB", "TreeFormat"));
  EXPECT_TRUE(Profile::HasValue("FreeDB", "RetrievingOrder"));
  EXPECT_TRUE(Profile::HasValue("FreeDB", "MaxThreadsCount"));
  EXPECT_TRUE(Profile::HasValue("Settings", "ShowToolTips"));
}

TEST_F(SettingsTest, EveryPageShowsWithItsTitleAndTheClickedIconSelectsIt) {
  Open();
  CSettingsPageFrame& frame = *dialog->GetFrame();
  // Both arrays follow the order of the pages and are indexed up to kPageCount, so a new page
  // needs an entry in each.
  const char* titles[] = {"Misc Settings", "CD-ROM Drive Settings", "Retrieving Order Settings",
                          "Internet Connection Settings", "Advanced Settings"};
  const char* names[] = {"settings_misc", "settings_cdrom_page", "settings_retrieve",
                         "settings_connection", "settings_advanced"};
  for (int i = 0; i < CSettingsDlg::kPageCount; ++i) {
    // The point is taken from the item's own rectangle, and the mouse moves there before it
    // clicks, as a user's would.
    const QPoint at = frame.GetSelector()->GetItemRect(i).center();
    QTest::mouseMove(frame.GetSelector(), at);
    QTest::mouseClick(frame.GetSelector(), Qt::LeftButton, {}, at);
    EXPECT_EQ(frame.GetShownPage(), i);
    EXPECT_EQ(frame.GetCaption()->text().toStdString(), titles[i]);
    EXPECT_TRUE(Page(i)->isVisible());
    guitest::ExpectWhole(dialog.get(), names[i]);
    guitest::SaveScreenshot(dialog.get(), names[i]);
  }
  // No page has the index -1; after the last page was shown, the frame has to fall back to the
  // first one, which is then also the page remembered on closing.
  frame.SelectPage(-1);
  EXPECT_TRUE(Page(0)->isVisible());
  dialog->reject();
  EXPECT_EQ(CSettingsDlg::GetLastPage(), 0);
}

}  // namespace
