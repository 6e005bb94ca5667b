/*
 * Checks the MP3 and Ogg encoder pages from the control to the settings and on to the track items.
 * Each test opens a page over the virtual disc in a given mode, works its combos, radio buttons
 * and slider markers, and compares theSettings, theTrackList and what the controls show. Much of
 * it concerns values that do not fit: rates outside a table, a minimum above the maximum, presets
 * with odd numbers. Mode and busy changes are made on the globals, followed by LoadFromSettings.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/tabs/Mp3Page.h"
#include "app/tabs/OggPage.h"
#include "resources/ControlIds.h"
#include "tests/app/tabs/PagesTestSupport.h"

namespace {

using pagetest::PagesTest;

// Reports a wrong id or control type by number and then still returns the null, as gtest's fatal
// assertions cannot be used in a function that returns a value.
template <class W>
W* Control(CTABPage& page, unsigned id) {
  W* w = qobject_cast<W*>(page.GetDlgItem(id));
  EXPECT_NE(w, nullptr) << "control " << id;
  return w;
}

// The slider's markers as a user moves them: the position, then the owner hears of it.
void MoveMarker(MarkerMovedHandler& owner, CMarkerSliderCtrl* slider, int marker, int position) {
  // SetMarkerPos takes the position before the marker index, the reverse of this helper's own
  // order.
  slider->SetMarkerPos(position, marker);
  owner.OnMarkerMoved(*slider);
}

class Mp3PageTest : public PagesTest {
protected:
  // Encoder settings and a presets file have to be in place before this call, as the page takes
  // them up while it is being opened.
  void Open(int mode) {
    theSettings.SetMode(mode);
    AddCdItems();
    page = std::make_unique<CTABMp3>();
    page->InitPage();
    page->show();
    page->OnActivatePage();
  }
  std::unique_ptr<CTABMp3> page;
};

TEST_F(Mp3PageTest, ShowsTheSettingsAndEveryEditReachesSettingsAndItems) {
  Mp3EncoderSettings mp3;
  mp3.Bitrate = 150;  // not in the table
  mp3.ChannelMode = 2;
  mp3.CRC = 1;
  theSettings.SetMp3(mp3);
  Open(ModeCdToMp3);
  auto* min = Control<QComboBox>(*page, kIdcMp3Min);
  // 150 has no entry in the combo, so the page shows 48 kbps; the settings are seen to take that
  // over with the click below.
  EXPECT_EQ(min->currentText(), "48 kbps");
  // The radio button ids run on in the order of the ChannelMode values, so mode 2 is the first id
  // plus 2.
  EXPECT_TRUE(Control<QRadioButton>(*page, kIdcMp3Mono + 2)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(*page, kIdcMp3Crc)->isChecked());
  // The ampersand is Qt's mnemonic mark: the label reads "44.1 kHz" with the H as its shortcut.
  EXPECT_EQ(Control<QRadioButton>(*page, kIdcMp3Rate1 + 1)->text(), "44.1 k&Hz");

  // The next application of the page stores what it shows.
  QTest::mouseClick(Control<QCheckBox>(*page, kIdcMp3Copyright), Qt::LeftButton);
  EXPECT_EQ(theSettings.GetMp3().Bitrate, 48);
  EXPECT_EQ(theSettings.GetMp3().Copyright, 1);
  for (CTrackItem* item = theTrackList; item; item = item->next) {
    EXPECT_EQ(item->mp3.settings.Bitrate, 48);
    EXPECT_EQ(item->mp3.settings.Copyright, 1);
  }
  Choose(min, 8);  // 128 kbps
  EXPECT_EQ(theSettings.GetMp3().Bitrate, 128);
  // Slider positions and combo entries share one index into the bitrate table.
  EXPECT_EQ(page->GetSlider()->GetMarkerPos(0), 8);
  EXPECT_EQ(theTrackList->mp3.settings.Bitrate, 128);
  EXPECT_NE(std::string(theTrackList->GetMp3Path().GetText()).find(".mp3"), std::string::npos);

  // MPEG 2 moves the values to the same places of its tables.
  QTest::mouseClick(Control<QPushButton>(*page, kIdcMp3Mpeg2), Qt::LeftButton);
  EXPECT_EQ(theSettings.GetMp3().MPEGVersion, 1);
  // Entry 8 is kept while the table changes, so 128 becomes 80; likewise the second sample rate
  // goes from 44100 to 22050.
  EXPECT_EQ(theSettings.GetMp3().Bitrate, 80);
  EXPECT_EQ(theSettings.GetMp3().SampleRate, 22050);
  EXPECT_EQ(Control<QRadioButton>(*page, kIdcMp3Rate1 + 1)->text(), "22.05 k&Hz");
  EXPECT_TRUE(Control<QPushButton>(*page, kIdcMp3Mpeg2)->font().bold());

  // The marker moves the bitrate.
  MoveMarker(*page, page->GetSlider(), 0, 11);
  // The same 128 kbps that sat at place 8 for MPEG 1 is at place 11 for MPEG 2.
  EXPECT_EQ(theSettings.GetMp3().Bitrate, 128);
  EXPECT_EQ(min->currentText(), "128 kbps");
}

TEST_F(Mp3PageTest, VbrOrdersTheBitratesAndAMpegVersionOutsideTheTablesIsMpeg1) {
  Mp3EncoderSettings mp3;
  // Shown as MPEG 1 at once; the settings hold 0 in its place after the next edit.
  mp3.MPEGVersion = 7;
  theSettings.SetMp3(mp3);
  Open(ModeWavToMp3);
  EXPECT_TRUE(Control<QPushButton>(*page, kIdcMp3Mpeg1)->isChecked());
  auto* quality = Control<QSpinBox>(*page, kIdcMp3Quality);
  EXPECT_FALSE(quality->isEnabled());
  QTest::mouseClick(Control<QRadioButton>(*page, kIdcMp3Vbr), Qt::LeftButton);
  EXPECT_EQ(theSettings.GetMp3().VBR, 1);
  EXPECT_EQ(theSettings.GetMp3().MPEGVersion, 0);
  EXPECT_TRUE(quality->isEnabled());
  EXPECT_EQ(page->GetSlider()->GetMarkerCount(), 2);
  Choose(Control<QComboBox>(*page, kIdcMp3Max), 8);   // 128
  // The maximum is already 128, so picking 256 as the minimum crosses the two. They are stored in
  // order, 128 and 256, and both combos are redrawn to match.
  Choose(Control<QComboBox>(*page, kIdcMp3Min), 12);  // 256 over that maximum
  EXPECT_EQ(theSettings.GetMp3().VBRMinBitrate, 128);
  EXPECT_EQ(theSettings.GetMp3().VBRMaxBitrate, 256);
  EXPECT_EQ(Control<QComboBox>(*page, kIdcMp3Min)->currentText(), "128 kbps");
  EXPECT_EQ(Control<QComboBox>(*page, kIdcMp3Max)->currentText(), "256 kbps");
  quality->setValue(7);
  EXPECT_EQ(theSettings.GetMp3().VBRQuality, 7);
}

TEST_F(Mp3PageTest, PresetsFillTheirFieldsWithTableValues) {
  const std::string file = out.File("presets.ini");
  testsupport::WriteFile(file,
                         "[Presets]\r\nCount=2\r\n[Preset1]\r\nName=Small\r\nMPEG=1\r\nSampleRate=48000\r\n"
                         "Channels=0\r\nBitrate1=64\r\n[Preset2]\r\nIsVBR=1\r\nVBRQuality=12\r\nBitrate1=320\r\n"
                         "Bitrate2=160\r\n");
  // A static setting that lasts beyond the page and this test, which is why it is set back at the
  // end.
  CTABMp3::SetPresetsFile(file);
  Open(ModeCdToMp3);
  auto* presets = Control<QComboBox>(*page, kIdcMp3Preset);
  // Entry 0 stands for no preset, followed by the two from the file.
  ASSERT_EQ(presets->count(), 3);
  EXPECT_EQ(presets->itemText(1), "Small");
  EXPECT_EQ(presets->itemText(2), "Preset2");  // no name: the section's

  Choose(presets, 1);
  Mp3EncoderSettings s = theSettings.GetMp3();
  EXPECT_EQ(s.MPEGVersion, 1);
  // The file asks for 48000, which is no MPEG 2 rate, so the value comes from the MPEG 2 table
  // instead.
  EXPECT_EQ(s.SampleRate, 24000);  // the third MPEG 2 rate
  EXPECT_EQ(s.ChannelMode, 0);
  EXPECT_EQ(s.Bitrate, 64);
  // Filling the fields must not count as a change by another control, which would put the combo
  // back to entry 0.
  EXPECT_EQ(presets->currentIndex(), 1);
  EXPECT_EQ(theTrackList->mp3.settings.SampleRate, 24000);

  Choose(presets, 2);
  s = theSettings.GetMp3();
  EXPECT_EQ(s.VBR, 1);
  // The file's 12 is not taken over. The 4 is not an upper limit either, as the test above stores
  // a quality of 7.
  EXPECT_EQ(s.VBRQuality, 4);
  EXPECT_EQ(s.VBRMinBitrate, 160);  // ordered by the markers
  EXPECT_EQ(s.VBRMaxBitrate, 320);
  // Another control's change drops the preset.
  QTest::mouseClick(Control<QRadioButton>(*page, kIdcMp3Rate1), Qt::LeftButton);
  EXPECT_EQ(presets->currentIndex(), 0);
  CTABMp3::SetPresetsFile("");
}

// The presets that ship with the program, next to it.
TEST_F(Mp3PageTest, ThePresetsShippedWithTheProgramAreOffered) {
  CTABMp3::SetPresetsFile("");
  const std::string shipped = testsupport::ReadFile(TW_PROGRAM_DIR "/presets.ini");
  // Stops here when the file is absent or different, so that the cause is not mistaken for a fault
  // of the page.
  ASSERT_NE(shipped.find("Name=Radio quality"), std::string::npos);
  Open(ModeCdToMp3);
  auto* presets = Control<QComboBox>(*page, kIdcMp3Preset);
  // The entry for no preset and six from the file.
  ASSERT_EQ(presets->count(), 7);
  EXPECT_EQ(presets->itemText(1), "Radio quality (MPEG2 64 kbps, mono)");
  EXPECT_TRUE(presets->isEnabled());
}

TEST_F(Mp3PageTest, OnlyTheDriveAndWavCombosServeTheModesThatWriteNoMp3AndARunDisablesAll) {
  Open(ModeCdToWav);
  auto* wav = Control<QComboBox>(*page, kIdcEncoderWav);
  auto* drive = Control<QComboBox>(*page, kIdcEncoderDrive);
  EXPECT_FALSE(Control<QComboBox>(*page, kIdcMp3Min)->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*page, kIdcMp3Mpeg1)->isEnabled());
  EXPECT_FALSE(Control<QCheckBox>(*page, kIdcMp3Crc)->isEnabled());
  EXPECT_TRUE(wav->isEnabled());
  EXPECT_TRUE(drive->isEnabled());
  EXPECT_EQ(drive->count(), 1);
  EXPECT_EQ(wav->count(), 4);
  Choose(wav, 0);
  EXPECT_EQ(theSettings.GetWavFormatIndex(), 0);
  // Entry 0 is mono at 22050 Hz, and the choice reaches the items' headers as well as the
  // settings.
  EXPECT_EQ(theTrackList->wav.header.channels, 1);
  EXPECT_EQ(theTrackList->wav.header.sampleRate, 22050u);

  theSettings.SetMode(ModeMp3ToWav);
  page->LoadFromSettings();
  // This mode reads files, so it needs the WAV format but no drive.
  EXPECT_FALSE(drive->isEnabled());
  EXPECT_TRUE(wav->isEnabled());

  theSettings.SetMode(ModeCdToMp3);
  page->LoadFromSettings();
  EXPECT_TRUE(Control<QComboBox>(*page, kIdcMp3Min)->isEnabled());
  EXPECT_FALSE(wav->isEnabled());
  // Entry 0 was chosen earlier, but in this mode the disabled combo shows the last of its four
  // entries.
  EXPECT_EQ(wav->currentIndex(), 3);
  theApp.SetBusy(true);
  page->LoadFromSettings();
  // The element type is spelled out because a bare braced list in a range-for needs all its
  // elements to have the same type.
  for (unsigned id : std::initializer_list<unsigned>{kIdcMp3Min, kIdcMp3Preset, kIdcEncoderDrive})
    EXPECT_FALSE(page->GetDlgItem(id)->isEnabled()) << id;
  EXPECT_FALSE(page->GetSlider()->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*page, kIdcMp3Mpeg2)->isEnabled());
  theApp.SetBusy(false);
  page->LoadFromSettings();
  EXPECT_TRUE(page->GetSlider()->isEnabled());
  EXPECT_TRUE(drive->isEnabled());
}

class OggPageTest : public PagesTest {
protected:
  void Open() {
    theSettings.SetMode(ModeCdToOgg);
    AddCdItems();
    page = std::make_unique<CTABOgg>();
    page->InitPage();
    page->show();
    page->OnActivatePage();
  }
  QRadioButton* Mode(unsigned id) { return Control<QRadioButton>(*page, id); }
  std::unique_ptr<CTABOgg> page;
};

TEST_F(OggPageTest, EachBitrateModeKeepsItsRecordAndTheItemsFollow) {
  Open();
  QTest::mouseClick(Mode(kIdcOggCbr), Qt::LeftButton);
  Choose(Control<QComboBox>(*page, kIdcOggMin), 10);  // 192
  EXPECT_EQ(theSettings.GetOgg().bitrateMode, 0);
  EXPECT_EQ(theSettings.GetOgg().minBitrate, 192);
  // A constant rate has a single value, which also fills the maximum.
  EXPECT_EQ(theTrackList->ogg.settings.maxBitrate, 192);

  QTest::mouseClick(Mode(kIdcOggAbrLimits), Qt::LeftButton);
  OggEncoderSettings s = theSettings.GetOgg();
  // This mode starts from limits of its own, untouched by the 192 chosen for the constant rate.
  EXPECT_EQ(s.minBitrate, 112);
  EXPECT_EQ(s.maxBitrate, 160);
  EXPECT_EQ(s.nominalBitrate, 128);
  EXPECT_EQ(page->GetSlider()->GetMarkerCount(), 2);
  EXPECT_TRUE(page->GetDlgItem(kIdcOggMax)->isEnabled());
  // The limits cross and are put in order as 160 and 320, and the nominal rate becomes their
  // midpoint, (160 + 320) / 2 = 240. The starting nominal of 128 was not the midpoint of 112 and
  // 160, which would be 136.
  Choose(Control<QComboBox>(*page, kIdcOggMin), 13);  // 320 over a maximum of 160
  s = theSettings.GetOgg();
  EXPECT_EQ(s.minBitrate, 160);
  EXPECT_EQ(s.maxBitrate, 320);
  EXPECT_EQ(s.nominalBitrate, 240);
  EXPECT_EQ(theTrackList->ogg.settings.nominalBitrate, 240);

  QTest::mouseClick(Mode(kIdcOggVbr), Qt::LeftButton);
  EXPECT_EQ(page->GetSlider()->GetRangeMax(), 4);
  EXPECT_EQ(page->GetSlider()->GetMarkerPos(0), 2);  // 2147483647: "Normal"
  MoveMarker(*page, page->GetSlider(), 0, 3);
  // The value is above 2147483647, the largest a signed 32-bit integer holds, so it is compared as
  // unsigned; the text field shows it unsigned too.
  EXPECT_EQ(static_cast<uint32_t>(theSettings.GetOgg().quality), 3221225469u);
  EXPECT_EQ(Control<QLineEdit>(*page, kIdcOggQuality)->text(), "3221225469");
  EXPECT_FALSE(page->GetDlgItem(kIdcOggMin)->isEnabled());

  QTest::mouseClick(Mode(kIdcOggCbr), Qt::LeftButton);
  // Two other modes were used in between, and the constant rate still has its 192.
  EXPECT_EQ(Control<QComboBox>(*page, kIdcOggMin)->currentText(), "192 kbps");
  EXPECT_EQ(theSettings.GetOgg().minBitrate, 192);
}

TEST_F(OggPageTest, TheEncoderControlsAreOffDuringARunAndOutsideTheOggModes) {
  Open();
  theApp.SetBusy(true);
  page->LoadFromSettings();
  EXPECT_FALSE(page->GetSlider()->isEnabled());
  EXPECT_FALSE(Mode(kIdcOggVbr)->isEnabled());
  EXPECT_FALSE(page->GetDlgItem(kIdcEncoderDrive)->isEnabled());
  theApp.SetBusy(false);
  page->LoadFromSettings();
  EXPECT_TRUE(page->GetSlider()->isEnabled());
  EXPECT_TRUE(Mode(kIdcOggVbr)->isEnabled());

  // Ogg is only read in this mode, so the encoder controls go off while the WAV format stays open
  // to choice.
  theSettings.SetMode(ModeOggToWav);
  page->LoadFromSettings();
  EXPECT_FALSE(page->GetSlider()->isEnabled());
  EXPECT_TRUE(page->GetDlgItem(kIdcEncoderWav)->isEnabled());
}

}  // namespace
