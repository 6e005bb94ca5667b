/*
 * Runs the WMA page against the codec library in the program folder and compares what the page
 * shows with what the library lists. A choice on the page goes into the codec's shared settings,
 * from there to the tracks when WMA is the output, and into the profile when the page is
 * destroyed. Two tests follow a choice or the default through a real conversion and decode the
 * result with FFmpeg. The remaining ones cover WMA as the input, the restoring of stored choices
 * and a folder without the library. SetUp has to probe the codec before Open builds a page,
 * because a page built without it has no codec part.
 */
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>
#include <filesystem>
#include <set>

#include "app/tabs/WmaPage.h"
#include "audio/ConversionWorker.h"
#include "core/WavHeader.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "tests/app/tabs/PagesTestSupport.h"
#include "tests/audio/OggWmaTestSupport.h"

namespace {

using pagetest::PagesTest;

class WmaPageTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    SetWmaRuntimeFolder(TW_PROGRAM_DIR);
    theApp.ProbeWmaCodec();
  }
  // The mode is set first so that the page loads for it. If a page is still open, the new one is
  // constructed before the old one is destroyed, so a test that needs the old page's choices in
  // the profile resets it beforehand.
  void Open(int mode) {
    theSettings.SetMode(mode);
    page = std::make_unique<CTABWma>();
    page->InitPage();
    page->show();
    page->OnActivatePage();
  }
  // Destroying the page stores its choices, so it goes while the base fixture is still set up.
  void TearDown() override {
    page.reset();
    PagesTest::TearDown();
  }
  // What the runtime offers for CBR, one pass, as the codec enumerates it.
  static std::vector<WmaFormatRecord> OfferedCbr(std::vector<CStr>& names) {
    std::vector<WmaFormatRecord> records;
    std::string error;
    EXPECT_TRUE(GetApplicationWmaCodec().EnumerateFormats(1, false, records, names, error)) << error;
    return records;
  }
  // A second of a stereo 44.1 kHz tone.
  std::string MakeWav(const std::string& name) {
    std::vector<int16_t> samples(2 * 44100);
    // Dividing by 2 gives the frame number, so left and right carry the same value. The sawtooth
    // repeats after 100 frames, which is 441 Hz, and climbs from -15000 to 14700 in steps of 300.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(((i / 2) % 100) * 300 - 15000);
    WavHeader header;
    // The size is given in bytes: 88200 samples of two bytes make 176400.
    FillWavHeaderForFormat(header, static_cast<uint32_t>(samples.size() * 2), 3);
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    const std::string path = out.File(name);
    testsupport::WriteFile(path, bytes);
    return path;
  }
  // Waits for the worker and then handles the events it left in the queue, so the tracks are up to
  // date for the checks. A failed assertion leaves only this function, which is why callers wrap
  // it in ASSERT_NO_FATAL_FAILURE.
  static void RunToTheEnd() {
    ASSERT_TRUE(StartConversionThread());
    ASSERT_TRUE(guitest::WaitUntil([] { return !IsConversionThreadRunning(); }, 180000));
    QApplication::processEvents();
  }
  std::unique_ptr<CTABWma> page;
};

TEST_F(WmaPageTest, ListsWhatTheMediaFormatLayerOffersAndSaysWhichModesItCannot) {
  Open(ModeWavToWma);
  CWmaSettingsPage* codec = page->GetCodecPage();
  ASSERT_NE(codec, nullptr);
  std::vector<CStr> names;
  const std::vector<WmaFormatRecord> cbr = OfferedCbr(names);
  ASSERT_FALSE(cbr.empty());
  // The codec combo: exactly the codecs with CBR formats.
  std::set<QString> offered;
  // The codec index of a record is its place in the list of names. Many records share a codec, and
  // the set keeps each name once.
  for (const WmaFormatRecord& r : cbr) offered.insert(QString::fromUtf8(names[r.codecIndex].GetText()));
  std::set<QString> shown;
  for (int i = 0; i < codec->GetCodecCombo()->count(); ++i) shown.insert(codec->GetCodecCombo()->itemText(i));
  EXPECT_EQ(shown, offered);

  // The bitrates of the chosen codec above 4 kbit/s, ascending.
  const uint32_t chosen = codec->GetCodecCombo()->currentData().toUInt();
  // The set drops doubles and sorts: the same bitrate may come with several sample rates or
  // channel counts but is one entry in the combo. Records of 64, 48 and 48 give two entries, the
  // first being "48 kbps".
  std::set<uint32_t> values;
  for (const WmaFormatRecord& r : cbr)
    if (r.codecIndex == chosen && r.value > 4) values.insert(r.value);
  ASSERT_EQ(codec->GetBitrateCombo()->count(), static_cast<int>(values.size()));
  EXPECT_EQ(codec->GetBitrateCombo()->itemText(0), QString("%1 kbps").arg(*values.begin()));
  EXPECT_TRUE(codec->GetSlider()->isVisible());

  // Our layer has no VBR and no two-pass formats: those choices are off, and the page says why.
  EXPECT_TRUE(codec->GetModeRadio(0)->isEnabled());
  for (int mode : {1, 2, 3}) {
    EXPECT_FALSE(codec->GetModeRadio(mode)->isEnabled()) << mode;
    EXPECT_FALSE(codec->GetModeRadio(mode)->toolTip().isEmpty());
  }
  auto* note = qobject_cast<QLabel*>(FindControl(codec, kIdcWmaSettingsModeNote));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains("VBR Bitrate Based"));
  // The host's texts on the codec page.
  EXPECT_EQ(qobject_cast<QGroupBox*>(FindControl(codec, kIdcWmaSettingsChannels))->title(), "Chanel Mode");
  EXPECT_EQ(codec->GetChannelRadio(0)->text(), "Mo&no");
}

TEST_F(WmaPageTest, AWavToWmaRunWritesTheFormatChosenOnThePage) {
  Open(ModeWavToWma);
  CWmaSettingsPage* codec = page->GetCodecPage();
  ASSERT_NE(codec, nullptr);
  CTrackItem* item = AddFileItem(MakeWav("tone.wav"), 1);
  item->tags.title = "Tone";
  // The lowest bitrate of the chosen codec, in mono.
  Choose(codec->GetBitrateCombo(), 0);
  // A disabled radio button ignores clicks, so this stops the test here instead of letting a
  // missing mono format show up later as a wrong channel count.
  ASSERT_TRUE(codec->GetChannelRadio(0)->isEnabled());
  QTest::mouseClick(codec->GetChannelRadio(0), Qt::LeftButton);
  // A copy, so the expected values stay put if the shared settings change during the run.
  const WmaEncoderSettings chosen = *GetApplicationWmaCodec().GetSettings();
  EXPECT_EQ(chosen.channels, 1);
  // The page's notice reaches the items.
  ASSERT_TRUE(guitest::WaitUntil([&] { return item->wma.settings.channels == 1; }));
  EXPECT_EQ(item->wma.settings.formatIndex, chosen.formatIndex);
  EXPECT_EQ(item->wma.settings.bitrate, chosen.bitrate);

  ASSERT_NO_FATAL_FAILURE(RunToTheEnd());
  ASSERT_TRUE(item->wma.present);
  std::string name;
  const oggwmatest::Decoded d = oggwmatest::DecodeWithFfmpeg(item->GetWmaPath().ToStdString(), &name);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.channels, 1);
  EXPECT_EQ(d.rate, chosen.sampleRate);
  EXPECT_EQ(name, chosen.codecIndex == 0 ? "wmav1" : "wmav2");
}

TEST_F(WmaPageTest, AnUntouchedPageWritesItsDefaultOf128KbpsStereoAt44100Hz) {
  // The stored choice and the shared settings are both cleared before the page opens, since either
  // would replace the default under test.
  Profile::DeleteValue("Format_WMA", "FormatID");
  Profile::DeleteValue("Format_WMA", "CodecName");
  *GetApplicationWmaCodec().GetSettings() = WmaEncoderSettings{};
  Open(ModeWavToWma);
  CWmaSettingsPage* codec = page->GetCodecPage();
  ASSERT_NE(codec, nullptr);
  std::vector<CStr> names;
  const std::vector<WmaFormatRecord> cbr = OfferedCbr(names);
  const uint32_t shownCodec = codec->GetCodecCombo()->currentData().toUInt();
  // Asks the library itself whether the default combination exists for the codec shown. If it does
  // not, the test is skipped, because the page could not offer it either.
  const bool offered = std::any_of(cbr.begin(), cbr.end(), [&](const WmaFormatRecord& r) {
    return r.codecIndex == shownCodec && r.value == 128 && r.channels == 2 && r.sampleRate == 44100;
  });
  if (!offered) GTEST_SKIP() << "the media-format layer has no 128 kbit/s stereo 44.1 kHz format";
  // What the page shows is what the run writes.
  EXPECT_EQ(codec->GetBitrateCombo()->currentText(), "128 kbps");
  EXPECT_TRUE(codec->GetChannelRadio(1)->isChecked());
  bool rateShown = false;
  // A button counts only if it is both visible and checked, so a rate selected on a hidden button
  // does not pass.
  for (int i = 0; i < 8; ++i)
    rateShown |= codec->GetRateRadio(i)->isVisible() && codec->GetRateRadio(i)->isChecked() &&
                 codec->GetRateRadio(i)->text() == "44100 Hz";
  EXPECT_TRUE(rateShown);

  CTrackItem* item = AddFileItem(MakeWav("tone.wav"), 1);
  ASSERT_NO_FATAL_FAILURE(RunToTheEnd());
  ASSERT_TRUE(item->wma.present);
  std::string name;
  const oggwmatest::Decoded d = oggwmatest::DecodeWithFfmpeg(item->GetWmaPath().ToStdString(), &name);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.rate, 44100);
  // Three percent is 3840, so anything from 124160 to 131840 bits per second passes.
  EXPECT_NEAR(static_cast<double>(d.bitrate), 128000.0, 128000.0 * 0.03);
  EXPECT_EQ(name, shownCodec == 0 ? "wmav1" : "wmav2");
}

TEST_F(WmaPageTest, WmaToWavShowsTheCodecPageDisabledAndOffersSixWavFormats) {
  Open(ModeWmaToWav);
  AddFileItem(out.File("in.wma"), 1);
  // The track was added after the page had opened, so the page is loaded again by hand.
  page->LoadFromSettings();
  CWmaSettingsPage* codec = page->GetCodecPage();
  ASSERT_NE(codec, nullptr);
  EXPECT_TRUE(codec->isVisible());
  EXPECT_FALSE(codec->GetCodecCombo()->isEnabled());
  auto* wav = qobject_cast<QComboBox*>(page->GetDlgItem(kIdcEncoderWav));
  EXPECT_EQ(wav->count(), 6);
  EXPECT_TRUE(wav->isEnabled());
  Choose(wav, 5);
  EXPECT_EQ(theSettings.GetWavFormat(), 5);
  EXPECT_EQ(theTrackList->wav.header.sampleRate, 48000u);
  // A change on the codec page leaves the items alone in this mode.
  const WmaEncoderSettings before = theTrackList->wma.settings;
  page->OnCodecSettingsChanged();
  EXPECT_EQ(theTrackList->wma.settings.formatIndex, before.formatIndex);

  // The mode changes under an open page, and loading must swap the enabled parts without
  // rebuilding it. The WAV combo goes back to the default text although format 5 was chosen above.
  theSettings.SetMode(ModeWavToWma);
  page->LoadFromSettings();
  EXPECT_TRUE(codec->GetCodecCombo()->isEnabled());
  EXPECT_FALSE(wav->isEnabled());
  EXPECT_EQ(wav->currentText(), "44100 Hz Stereo (default)");
  theApp.SetBusy(true);
  page->LoadFromSettings();
  EXPECT_FALSE(codec->GetCodecCombo()->isEnabled());
  EXPECT_FALSE(codec->GetModeRadio(0)->isEnabled());
  // The end of a run must not switch everything on: mode 0 comes back, but mode 2 stays off
  // because the library has no formats for it.
  theApp.SetBusy(false);
  page->LoadFromSettings();
  EXPECT_TRUE(codec->GetModeRadio(0)->isEnabled());
  EXPECT_FALSE(codec->GetModeRadio(2)->isEnabled());
}

TEST_F(WmaPageTest, ThePageStoresItsChoicesAndTheNextOneStartsWithThem) {
  Open(ModeWavToWma);
  CWmaSettingsPage* codec = page->GetCodecPage();
  ASSERT_NE(codec, nullptr);
  // The list ascends, so the last entry is the highest bitrate.
  const int last = codec->GetBitrateCombo()->count() - 1;
  Choose(codec->GetBitrateCombo(), last);
  const WmaEncoderSettings chosen = *GetApplicationWmaCodec().GetSettings();
  const QString codecName = codec->GetCodecCombo()->currentText();
  page.reset();
  EXPECT_EQ(Profile::GetInt("Format_WMA", "FormatID", -1), chosen.formatIndex);
  EXPECT_EQ(Profile::GetString("Format_WMA", "CodecName", ""), codecName.toStdString());
  EXPECT_EQ(Profile::GetInt("Format_WMA", "VBR", -1), 0);

  *GetApplicationWmaCodec().GetSettings() = WmaEncoderSettings{};
  // The shared settings were reset just above, so the values found now can only come from the
  // profile.
  Open(ModeWavToWma);
  const WmaEncoderSettings again = *GetApplicationWmaCodec().GetSettings();
  EXPECT_EQ(again.formatIndex, chosen.formatIndex);
  EXPECT_EQ(again.bitrate, chosen.bitrate);
  EXPECT_EQ(page->GetCodecPage()->GetBitrateCombo()->currentIndex(), last);
}

TEST_F(WmaPageTest, WithoutTheMediaFormatLibraryThePageExplainsInsteadOfFailing) {
  SetWmaRuntimeFolder(out.Str());  // no library there
  theApp.ProbeWmaCodec();
  // Puts the folder back however the test ends, including a failed assertion that returns early.
  // The next SetUp probes the codec again.
  struct Restore {
    ~Restore() { SetWmaRuntimeFolder(TW_PROGRAM_DIR); }
  } restore;
  Open(ModeWavToWma);
  EXPECT_EQ(page->GetCodecPage(), nullptr);
  auto* text = qobject_cast<QLabel*>(page->GetDlgItem(kIdcWmaNoCodec));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isVisible());
  EXPECT_TRUE(text->text().contains("wmvcore.so"));
  // Both calls must get by without a codec page, since the pointer is null here.
  page->LoadFromSettings();
  page->OnCodecSettingsChanged();

  // A run that would write WMA fails with the page's explanation and writes nothing.
  testsupport::ScriptedMessageBox boxes;
  CTrackItem* item = AddFileItem(MakeWav("tone.wav"), 1);
  ASSERT_NO_FATAL_FAILURE(RunToTheEnd());
  EXPECT_FALSE(item->wma.present);
  EXPECT_FALSE(std::filesystem::exists(item->GetWmaPath().GetText()));
  ASSERT_FALSE(boxes.Boxes().empty());
  // The message shown for the failed run is the same text as on the page, word for word.
  EXPECT_EQ(boxes.Boxes()[0].text, text->text().toStdString());
}

}  // namespace
