/*
 * Opens the main window in a chosen conversion mode, walks its tabs and checks that the controls
 * fit, saving a picture of the window for the tabs it shoots. Open builds the window together with
 * tracks that suit the mode, and Shoot works on whatever window Open left in the shared frame, so
 * Open has to come first. The last two tests use the same window for a layout check over the modes
 * and tabs and for limits on its default size.
 */
#include <QScreen>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "app/tabs/TabPage.h"
#include "controls/TrayIcon.h"
#include "tests/app/tabs/PagesTestSupport.h"
#include "tests/support/LayoutCheck.h"

namespace {

// Reports that there is no tray, yet answers true to each request, so a call that comes anyway
// counts as done and changes nothing.
class NoTray : public TrayShell {
public:
  bool IsAvailable() const override { return false; }
  bool Add(const TrayIconData&) override { return true; }
  bool Modify(const TrayIconData&, unsigned) override { return true; }
  bool Delete(const TrayIconData&) override { return true; }
};

class PageScreenshotTest : public pagetest::PagesTest {
protected:
  // The runtime folder is set before the probe, which looks for the codec there. The tray is
  // exchanged here because the window is created later, in Open.
  void SetUp() override {
    PagesTest::SetUp();
    SetWmaRuntimeFolder(TW_PROGRAM_DIR);
    theApp.ProbeWmaCodec();
    CTrackwrightApp::WriteFactoryTemplates();
    previousTray = SetTrayShell(&tray);
  }
  // The window goes first, while the test's tray is still installed. The previous tray must be
  // back before the fixture dies, or the global pointer would outlive the tray member.
  void TearDown() override {
    frame.reset();
    SetTrayShell(previousTray);
    PagesTest::TearDown();
  }
  // The old window is destroyed before the mode and the track list change under it, so a reference
  // from an earlier call is invalid after the next one.
  CTrackwrightMainFrame& Open(int mode) {
    frame.reset();
    ClearTrackList();
    theSettings.SetMode(mode);
    if (theSettings.IsSourceCd()) {
      AddCdItems();
    } else {
      AddFileItem(out.File("Song.wav"), 1);
    }
    frame = std::make_unique<CTrackwrightMainFrame>(theApp);
    EXPECT_TRUE(frame->Create());
    frame->RebuildMainMenu(true);
    frame->show();
    QApplication::processEvents();
    return *frame;
  }
  // Every visible control of the page lies inside it and has at least the room it asks for.
  static void ExpectNothingCutOff(CTABPage* page, const std::string& name) {
    const QRect area = page->rect();
    for (QWidget* w : page->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(page) || w->isWindow() || qobject_cast<QWidget*>(w->parent()) == nullptr) continue;
      // The inner parts of combo and spin boxes are sized by their owners.
      if (w->inherits("QComboBoxPrivateContainer") || w->parent()->inherits("QComboBox") ||
          w->parent()->inherits("QAbstractSpinBox") || w->parent()->inherits("CMaskCombo"))
        continue;
      // A nested control's position is relative to its own parent, so its corner is mapped to the
      // page before the two rectangles are compared.
      const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
      EXPECT_TRUE(area.contains(r)) << name << ": " << w->metaObject()->className() << " "
                                    << CTABPage::GetControlId(w) << " lies outside the page";
      const QSize minimum = w->minimumSizeHint();
      if (minimum.isValid() && !w->inherits("QAbstractScrollArea")) {
        // One pixel of tolerance: with a minimum of 100, a width of 99 passes and 98 fails. Scroll
        // areas are left out because their content may be larger than they are.
        EXPECT_GE(w->width() + 1, minimum.width())
            << name << ": " << w->metaObject()->className() << " " << CTABPage::GetControlId(w) << " is cut";
      }
    }
  }
  void Shoot(int tab, const std::string& name) {
    CSettingsTabCtrl* tabs = frame->GetView()->GetTabCtrl();
    tabs->SelectTab(tab);
    QApplication::processEvents();
    CTABPage* page = tabs->GetPage(tab);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    ExpectNothingCutOff(page, name);
    guitest::SaveScreenshot(frame.get(), name);
  }
  NoTray tray;
  TrayShell* previousTray = nullptr;
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

TEST_F(PageScreenshotTest, EveryPageInACdModeAtTheDefaultWindowSize) {
  Open(ModeCdToMp3);
  Shoot(1, "tab_id3_cd_to_mp3");
  Shoot(2, "tab_filename_cd_to_mp3");
  Shoot(3, "tab_mp3_cd_to_mp3");
  Open(ModeCdToOgg);
  Shoot(3, "tab_ogg_cd_to_ogg");
  Open(ModeCdToWma);
  Shoot(3, "tab_wma_cd_to_wma");
  Open(ModeCdToWav);
  Shoot(3, "tab_mp3_cd_to_wav");
}

TEST_F(PageScreenshotTest, EveryPageInAFileModeAtTheDefaultWindowSize) {
  Open(ModeWavToMp3);
  Shoot(1, "tab_id3_wav_to_mp3");
  Shoot(2, "tab_filename_wav_to_mp3");
  Shoot(3, "tab_mp3_wav_to_mp3");
  Open(ModeWavToOgg);
  Shoot(1, "tab_id3_wav_to_ogg");
  Shoot(3, "tab_ogg_wav_to_ogg");
  Open(ModeWavToWma);
  Shoot(3, "tab_wma_wav_to_wma");
  Open(ModeWmaToWav);
  Shoot(3, "tab_wma_wma_to_wav");
}

TEST_F(PageScreenshotTest, ThePagesDuringARun) {
  Open(ModeCdToMp3);
  // The flag is set by hand and no conversion runs. It lives in the application, which outlasts
  // this window, so it is cleared at the end; a failed assertion in Shoot leaves only Shoot and
  // still gets there.
  theApp.SetBusy(true);
  frame->RefreshAll();
  Shoot(3, "tab_mp3_during_run");
  Shoot(1, "tab_id3_during_run");
  theApp.SetBusy(false);
}

// The window at its default size in every mode, on every tab: nothing clipped, cut or overlapping.
TEST_F(PageScreenshotTest, NothingIsCutOrOverlapsInAnyModeOnAnyTab) {
  for (int mode = 0; mode < ModeCount; ++mode) {
    CTrackwrightMainFrame& window = Open(mode);
    CSettingsTabCtrl* tabs = window.GetView()->GetTabCtrl();
    for (int tab = 0; tab < tabs->count(); ++tab) {
      tabs->SelectTab(tab);
      QApplication::processEvents();
      const std::string where = "mode " + std::to_string(mode) + " tab " + std::to_string(tab);
      EXPECT_EQ(guitest::JoinLines(guitest::LayoutFaults(&window, where)), "");
    }
  }
}

// The default size fits the smallest screen the program is made for, with room for a panel.
TEST_F(PageScreenshotTest, TheDefaultSizeFitsA1024x768Screen) {
  CTrackwrightMainFrame& window = Open(ModeCdToMp3);
  EXPECT_LE(window.frameGeometry().width(), 1024);
  // The frame geometry includes the title bar and borders. With 40 pixels kept for the panel, 728
  // remain for the height.
  EXPECT_LE(window.frameGeometry().height(), 768 - 40);
  EXPECT_GE(window.width(), window.minimumSizeHint().width());
  EXPECT_GE(window.height(), window.minimumSizeHint().height());
}

}  // namespace
