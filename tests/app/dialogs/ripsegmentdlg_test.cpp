// The CD segment dialog over virtual discs: the lists and first positions, clamping, names and
// the length line, the markers, play and loop, OK and Cancel with their settings; and a segment
// made in the dialog ripped to WAV and to MP3 with exactly its samples.
// Before any Qt header: the drive layer has a member named like a Qt keyword.
#include "tests/cdrom/CdTestSupport.h"

#include "app/dialogs/RipSegmentDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "audio/ConversionWorker.h"
#include "cdrom/CdAudioPlayer.h"
#include "cdrom/CdDrive.h"
#include "controls/ButtonST.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/audio/WorkerTestSupport.h"
#include "tests/support/CdImage.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestSupport.h"

namespace {

using Position = CRipSegmentDlg::Position;
using testsupport::CdImage;

// The tests put a virtual disc into the last drive with Insert and then build the dialog with
// Open. The dialog keeps a pointer to the fixture's item, so TearDown destroys it before the item
// goes.
class SegmentTest : public ::testing::Test, public guitest::WithApp {
protected:
  void SetUp() override {
    cdtest::UsePrivateKernelObjects();
    theSettings.Load();
    theSettings.SetWavFormatIndex(3);  // the CD's own samples
    workertest::UseWorkerTestSettings(out.Folder(), true);
  }
  void TearDown() override {
    // The order matters: the dialog goes first because it uses the item and the drive, then a
    // running conversion is stopped before the track list it works on is cleared. The drive is
    // released before the disc behind it.
    dialog.reset();
    if (IsConversionThreadRunning()) StopConversionAndWait();
    ClearTrackList();
    ReleaseCdDrive();
    disc.reset();
    workertest::RestoreSettingsAfterWorkerTest();
  }
  // The disc in the selected drive.
  void Insert(const testsupport::CdImageSpec& spec, int mode = ModeCdToWav) {
    // The function returns void because the ASSERT macros need that. They leave only this
    // function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    theSettings.SetMode(mode);
    ReleaseCdDrive();
    // Assigning the new disc without this reset would construct it while the old one still
    // existed.
    disc.reset();  // its drive list goes before the new one's
    disc = std::make_unique<cdtest::VirtualDisc>(spec);
    CCdDrive* drive = GetCdDrive();
    drive->Init();
    // The virtual drive comes after the real ones.
    ASSERT_GT(drive->GetDriveCount(), 0);
    // With one real drive the count is 2 and the virtual drive has index 1; with none it has index
    // 0.
    drive->SelectDrive(drive->GetDriveCount() - 1);
    ASSERT_TRUE(drive->ReinitAndCheckDisc());
  }
  // Calls OnInitDialog by hand and shows the dialog without a modal loop, so the test keeps
  // control and can set fields and call handlers directly. The item must be set before the
  // initialisation.
  CRipSegmentDlg& Open() {
    dialog = std::make_unique<CRipSegmentDlg>();
    dialog->SetSegmentItem(&item);
    EXPECT_TRUE(dialog->OnInitDialog());
    dialog->show();
    return *dialog;
  }
  // Finds a control by its object name. The result is null when no control of that type has the
  // name, and the callers use it unchecked.
  template <typename T>
  T* Child(const char* name) {
    return dialog->findChild<T*>(name);
  }
  QStringList Tracks(const char* combo) {
    QStringList names;
    auto* c = Child<QComboBox>(combo);
    for (int i = 0; i < c->count(); ++i) names << c->itemText(i);
    return names;
  }
  // Qt sends activated only when a user picks an entry, not when code changes the index. It is
  // therefore emitted by hand so that the dialog reacts as it would to a real choice.
  void Choose(const char* combo, int index) {
    auto* c = Child<QComboBox>(combo);
    c->setCurrentIndex(index);
    emit c->activated(index);
  }
  QString Name() { return Child<QLineEdit>("FileName")->text(); }

  testsupport::ScopedProfile profile;
  testsupport::TempDir out;
  workertest::FakeApplication app;
  std::unique_ptr<cdtest::VirtualDisc> disc;
  std::unique_ptr<CRipSegmentDlg> dialog;
  CTrackItem item{nullptr};
};

TEST_F(SegmentTest, OpensWithEveryAudioTrackAndTheFirstTwoTracksAsTheStretch) {
  ASSERT_NO_FATAL_FAILURE(Insert(CdImage::AudioTracks(std::vector<uint32_t>(10, 900))));
  CRipSegmentDlg& d = Open();
  QStringList expected;
  for (int t = 1; t <= 10; ++t) expected << QString("Track %1").arg(t);
  EXPECT_EQ(Tracks("StartTrack"), expected);
  EXPECT_EQ(Tracks("EndTrack"), expected);
  EXPECT_EQ(Child<QComboBox>("StartTrack")->currentText(), "Track 1");
  EXPECT_EQ(Child<QComboBox>("EndTrack")->currentText(), "Track 2");
  // The three fields are not negative, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(d.GetStart().minutes + d.GetStart().seconds + d.GetStart().frames, 0);
  // Each half of the name reads track, minutes, seconds, frames. The stretch runs from the start
  // of track 1 to the start of track 2.
  EXPECT_EQ(Name(), "CDSegment 1.0.0.0 - 2.0.0.0");
  // Track 1 has 900 sectors: at 75 a second that is 12 seconds, and at 2352 bytes each it is
  // 2116800 bytes, or 2.02 MB of 1048576 bytes.
  EXPECT_EQ(d.GetLengthText(), "Play Time: 0:12  .  Size: 2.02  MB");
  guitest::ExpectWhole(&d, "rip_segment_dialog");
  guitest::SaveScreenshot(&d, "rip_segment_dialog");
}

TEST_F(SegmentTest, ANameLengthAndSizeInsideOneTrack) {
  ASSERT_NO_FATAL_FAILURE(Insert(CdImage::AudioTracks({900, 900, 15415, 900})));
  CRipSegmentDlg& d = Open();
  // The end is moved first. It starts out in track 2, so choosing track 3 as the start before it
  // would put the start after the end, and such a choice is undone. Index 2 is track 3.
  Choose("EndTrack", 2);
  Choose("StartTrack", 2);
  Child<QSpinBox>("StartMinutes")->setValue(1);
  Child<QSpinBox>("StartSeconds")->setValue(20);
  Child<QSpinBox>("EndMinutes")->setValue(2);
  Child<QSpinBox>("EndSeconds")->setValue(5);
  Child<QSpinBox>("EndFrames")->setValue(10);
  QTest::mouseClick(Child<CButtonST>("UniqueName"), Qt::LeftButton);
  // With both ends in one track the name gives the track once, in front, and the positions shrink
  // to minutes, seconds and frames.
  EXPECT_EQ(Name(), "Track3Segment 1.20.0 - 2.5.10");
  // 2:05.10 is 125 * 75 + 10 = 9385 sectors and 1:20.0 is 80 * 75 = 6000, which leaves 3385.
  EXPECT_EQ(d.SectorOf(d.GetEnd()) - d.SectorOf(d.GetStart()), 3385);
  // 3385 sectors are 45 whole seconds with 10 frames dropped, and 3385 * 2352 = 7961520 bytes, or
  // 7.59 MB.
  EXPECT_EQ(d.GetLengthText(), "Play Time: 0:45  .  Size: 7.59  MB");
}

TEST_F(SegmentTest, PositionsStayInsideTheirTrackAndTheirFields) {
  // Track 3 lasts 3:25.40.
  ASSERT_NO_FATAL_FAILURE(Insert(CdImage::AudioTracks({900, 900, 15415, 900})));
  CRipSegmentDlg& d = Open();
  // A Position lists track, minutes, seconds and frames. The limit works from the largest field
  // down: 4:10.0 becomes 3:10.0, already inside the track, so its seconds stay. 4:30.50 becomes
  // 3:30.50, then 3:25.50, then 3:25.40.
  struct Case {
    Position in, out;
  } cases[] = {
      {{3, 1, 25, 60}, {3, 1, 25, 60}}, {{3, 3, 25, 60}, {3, 3, 25, 40}},
      {{3, 4, 10, 0}, {3, 3, 10, 0}},   {{3, 4, 30, 50}, {3, 3, 25, 40}},
  };
  for (const Case& c : cases) {
    Position p = c.in;
    // ClampToTrack changes its argument, so it gets a copy and the failure message can still show
    // the input.
    d.ClampToTrack(p);
    EXPECT_EQ(std::tie(p.minutes, p.seconds, p.frames), std::tie(c.out.minutes, c.out.seconds, c.out.frames))
        << c.in.minutes << ":" << c.in.seconds << "." << c.in.frames;
  }
  // Typed values: minutes above the track's become its minutes; frames stop at 74.
  Choose("EndTrack", 3);
  ASSERT_EQ(d.GetEnd().track, 4);
  Child<QSpinBox>("EndMinutes")->setValue(75);
  EXPECT_EQ(Child<QSpinBox>("EndMinutes")->value(), 0);  // track 4 is 12 s long
  Child<QSpinBox>("StartMinutes")->setValue(75);
  EXPECT_EQ(Child<QSpinBox>("StartMinutes")->value(), 0);  // track 1 as well
  Child<QSpinBox>("StartFrames")->setValue(90);
  EXPECT_EQ(Child<QSpinBox>("StartFrames")->value(), 74);
  // A start after the end is undone.
  Choose("EndTrack", 1);
  // Index 3 asks for track 4 while the end stands in track 2. The box must go back to the track it
  // showed before.
  Choose("StartTrack", 3);
  EXPECT_EQ(Child<QComboBox>("StartTrack")->currentText(), "Track 1");
}

TEST_F(SegmentTest, TrackNumbersAreTheDiscsOwnAfterADataTrack) {
  testsupport::CdImageSpec spec;
  // The data track is number 1 on the disc but is not offered, so index 0 of the lists means track
  // 2. Code that takes a list index for a track number would be off by one here.
  spec.tracks = {{.sectors = 1200, .data = true}, {.sectors = 900}, {.sectors = 900}};
  ASSERT_NO_FATAL_FAILURE(Insert(spec));
  CRipSegmentDlg& d = Open();
  EXPECT_EQ(Tracks("StartTrack"), (QStringList{"Track 2", "Track 3"}));
  EXPECT_EQ(Name(), "CDSegment 2.0.0.0 - 3.0.0.0");
  EXPECT_EQ(d.SectorOf(d.GetStart()), GetCdDrive()->GetTrackStart(2));
}

TEST_F(SegmentTest, TheEndMarkerAtTheRightEndIsTheEndOfTheLastTrack) {
  ASSERT_NO_FATAL_FAILURE(Insert(CdImage::AudioTracks({900, 900, 1000})));
  CRipSegmentDlg& d = Open();
  auto* slider = Child<CMarkerSliderCtrl>("SegmentSlider");
  // Marker 1 is the end marker. Setting its position from code is followed by a direct call of the
  // handler, which makes the dialog take over the new place.
  slider->SetMarkerPos(slider->GetRangeMax(), 1);
  d.OnMarkerMoved(*slider);
  EXPECT_EQ(d.GetEnd().track, 3);
  // The end is cut to a whole second by the integer division: a last sector of 2799, for example,
  // would give 37 * 75 = 2775. Rounding down keeps the end inside the track.
  EXPECT_EQ(d.SectorOf(d.GetEnd()), (GetCdDrive()->GetTrackEnd(3) / 75) * 75);
  EXPECT_LE(d.SectorOf(d.GetEnd()), GetCdDrive()->GetTrackEnd(3));
}

TEST_F(SegmentTest, PlayStopsAfterTheDurationUnlessItLoops) {
  // The factory is set before the dialog exists, so playing needs no sound device. It is shared by
  // the process and is reset at the end of the test.
  SetCdAudioOutputFactory([] { return std::make_unique<CNullAudioOutput>(); });
  ASSERT_NO_FATAL_FAILURE(Insert(CdImage::AudioTracks({900, 900})));
  CRipSegmentDlg& d = Open();
  d.SetPositions({1, 0, 0, 0}, {1, 0, 3, 0});
  auto* play = Child<CButtonST>("PlayButton");
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop);
    Child<QCheckBox>("Loop")->setChecked(loop);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(d.IsPlaying());
    EXPECT_EQ(play->text(), "St&op");
    // The timer's handler is called directly, so the test does not wait for real seconds.
    for (int tick = 0; tick < 4; ++tick) d.OnPlayTimer();  // 3 seconds, then the end
    EXPECT_EQ(d.IsPlaying(), loop);
    EXPECT_EQ(play->text(), loop ? "St&op" : "&Play");
    // The looping pass is still playing, so this click stops it. In the other pass the button has
    // turned back to Play and a click would start it again.
    if (loop) QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_FALSE(d.IsPlaying());
  }
  SetCdAudioOutputFactory(nullptr);
}

TEST_F(SegmentTest, OkRefusesAnEmptyStretchAndCancelKeepsOnlyTheDeleteChoice) {
  ASSERT_NO_FATAL_FAILURE(Insert(CdImage::AudioTracks({900, 900})));
  testsupport::ScriptedMessageBox boxes;
  CRipSegmentDlg& d = Open();
  // Start and end are the same position, a stretch of no sectors. The refusal must leave the
  // dialog open, so the start has to lie strictly before the end.
  d.SetPositions({1, 0, 5, 0}, {1, 0, 5, 0});
  d.accept();
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "A segment must end after its start.");

  Child<QCheckBox>("DeleteAll")->setChecked(true);
  Child<QCheckBox>("AutoName")->click();
  QTest::mouseClick(Child<CButtonST>("Cancel"), Qt::LeftButton);
  // The default of 0 differs from the expected 1, so the check passes only if Cancel really stored
  // the choice.
  EXPECT_EQ(Profile::GetInt("Settings", "DelAllOnAddSegment", 0), 1);
  EXPECT_EQ(Profile::GetInt("SettingsFileFormat", "AutoSegmentFileName", 0), 0);
}

// The Extract CD Segment command: the dialog, driven as a user would, then a run of the mode.
TEST_F(SegmentTest, ASegmentRipsExactlyItsSamplesToWavAndMp3) {
  for (int mode : {ModeCdToWav, ModeCdToMp3}) {
    SCOPED_TRACE(mode);
    // Both modes run in one test, so each pass starts with an empty list and an empty output
    // folder. Otherwise the first pass's WAV file could satisfy the checks of the second.
    ClearTrackList();
    std::filesystem::remove_all(out.Path());
    std::filesystem::create_directories(out.Path());
    // The MP3 run writes a WAV file on its way. It has to be kept because its samples are compared
    // below.
    theSettings.SetDeleteTempWav(false);
    ASSERT_NO_FATAL_FAILURE(Insert(CdImage::AudioTracks({4000, 3000, 2000}), mode));
    CTrackItem* tail = nullptr;
    AppendTrackItem(new CTrackItem(nullptr), tail);  // an item that "Delete all tracks" removes
    // Registered before the command, which runs the dialog modally and returns only after the OK
    // click inside this action.
    guitest::WhenReady([] { return dynamic_cast<CRipSegmentDlg*>(QApplication::activeModalWidget()); },
                       [] {
                         auto* d = static_cast<CRipSegmentDlg*>(QApplication::activeModalWidget());
                         auto field = [d](const char* name, int v) { d->findChild<QSpinBox*>(name)->setValue(v); };
                         auto* end = d->findChild<QComboBox*>("EndTrack");
                         // The end goes to track 3 before the start goes to track 2, so the start
                         // never passes the end on the way.
                         end->setCurrentIndex(2);
                         emit end->activated(2);
                         auto* start = d->findChild<QComboBox*>("StartTrack");
                         start->setCurrentIndex(1);
                         emit start->activated(1);
                         field("StartSeconds", 10);
                         field("StartFrames", 30);
                         field("EndSeconds", 2);
                         d->findChild<QCheckBox*>("DeleteAll")->setChecked(true);
                         // The positions were changed after the dialog had made its first name, so
                         // the button is used to build the name from the final ones.
                         QTest::mouseClick(d->findChild<CButtonST*>("UniqueName"), Qt::LeftButton);
                         QTest::mouseClick(d->findChild<CButtonST*>("OK"), Qt::LeftButton);
                       });
    CRipSegmentDlg::OnExtractCdSegment(nullptr);
    // One item means two things happened: the placeholder was deleted and the segment was added.
    ASSERT_EQ(GetTrackItemCount(), 1);
    CTrackItem* segment = theTrackList;
    // The start is 10 * 75 + 30 = 780 sectors into track 2 and the end 150 sectors into track 3.
    // With 3000 sectors in track 2 the segment has 3000 - 780 + 150 = 2370.
    const uint32_t a = disc->image.TrackStart(2) + 10 * 75 + 30;
    const uint32_t b = disc->image.TrackStart(3) + 2 * 75;
    EXPECT_EQ(segment->cd.startSector, a);
    EXPECT_EQ(segment->cd.endSector, b);
    EXPECT_TRUE(segment->cd.isSegment);
    EXPECT_EQ(segment->tags.title, CStr("CDSegment 2.0.10.30 - 3.0.2.0"));
    // A segment across several tracks takes the number of the track it starts in.
    EXPECT_EQ(segment->tags.track, 2);

    ASSERT_TRUE(StartConversionThread());
    ASSERT_TRUE(guitest::WaitUntil([] { return !IsConversionThreadRunning(); }, 180000));
    QApplication::processEvents();
    const cdtest::WavFile wav = cdtest::ReadWav(segment->GetWavPath().GetText());
    ASSERT_TRUE(wav.valid) << segment->GetWavPath().GetText();
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print over five megabytes of samples on a
    // mismatch. The end sector itself is not part of the segment.
    EXPECT_TRUE(wav.data == disc->image.ExpectedBytes(a, b));
    if (mode == ModeCdToMp3) {
      const mp3test::Decoded d = mp3test::DecodeMp3(segment->GetMp3Path().GetText());
      ASSERT_TRUE(d.ok);
      // A sector holds 588 stereo samples, so 2370 sectors give 1393560. An MP3 stream comes in
      // frames of 1152 samples and the encoder pads it, hence the margin of three frames, 3456
      // samples.
      EXPECT_NEAR(static_cast<double>(d.Frames()), (b - a) * 588.0, 3 * 1152.0);
    }
  }
}

}  // namespace
