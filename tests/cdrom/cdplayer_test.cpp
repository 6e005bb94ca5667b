// CD playback and the drive door through the CD audio player, over virtual drives with a null
// audio output.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cdrom/CdAudioPlayer.h"
#include "platform/Profile.h"
#include "tests/cdrom/CdTestSupport.h"

using testsupport::CdImage;

namespace {

// Keeps what it is given; plays as fast as it is written.
class RecordingOutput : public CNullAudioOutput {
public:
  // The sink and its mutex stay the caller's and must outlive the output; nothing here frees them.
  explicit RecordingOutput(std::vector<uint8_t>* sink, std::mutex* m, uint64_t rate)
      : CNullAudioOutput(rate), m_sink(sink), m_mutex(m) {}
  size_t Write(const uint8_t* data, size_t bytes, const std::atomic<bool>& cancel) override {
    // The base class does the pacing and heeds cancel, and may take less than it is given.
    // Recording just n bytes keeps the sink equal to what was played. The lock comes afterwards,
    // so a test reading the sink is not held up by a paced write.
    const size_t n = CNullAudioOutput::Write(data, bytes, cancel);
    std::lock_guard lock(*m_mutex);
    m_sink->insert(m_sink->end(), data, data + n);
    return n;
  }

private:
  std::vector<uint8_t>* m_sink;
  std::mutex* m_mutex;
};

// Gathers the notifications that arrive from the player and lets the test thread block until
// enough have come.
class Notifications : public ICdPlaybackListener {
public:
  void OnCdPlaybackNotify(unsigned flags, uint32_t id) override {
    std::lock_guard lock(m_mutex);
    m_events.emplace_back(flags, id);
    m_cv.notify_all();
  }
  // count is the total since the test began, not the number of new events, so one that arrived
  // before the call is not lost. A test expecting a second event waits for 2. Returns false when
  // the limit passes.
  bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, limit, [&] { return m_events.size() >= count; });
  }
  // Returns a copy, so the caller can look at it without the lock while more events arrive.
  std::vector<std::pair<unsigned, uint32_t>> Events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::pair<unsigned, uint32_t>> m_events;
};

// Opens a native drive on a virtual disc with recording outputs. The listener and the output
// factory point into the fixture, so TearDown shuts the drive down first and then takes both away,
// before the members they use are destroyed.
class CdPlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    cdtest::UsePrivateKernelObjects();
    Profile::DeleteSection("Settings");
    previousListener = SetCdPlaybackListener(&notifications);
  }
  void TearDown() override {
    if (drive) drive->Shutdown();
    drive.reset();
    SetCdPlaybackListener(previousListener);
    SetCdAudioOutputFactory(nullptr);
  }
  // Playback into `played`; rate 0 plays as fast as the audio is read.
  void Start(const testsupport::CdImageSpec& spec, uint64_t rate) {
    disc = std::make_unique<cdtest::VirtualDisc>(spec);
    // The factory is asked when a play starts, not when the drive is opened: a test can replace it
    // after Start and the next PlayTrack uses the new one.
    SetCdAudioOutputFactory([this, rate] {
      return std::make_unique<RecordingOutput>(&played, &playedMutex, rate);
    });
    drive = cdtest::OpenNativeDrive(disc->image.CuePath());
    ASSERT_TRUE(drive);
    ASSERT_TRUE(drive->m_discPresent.load());
  }
  size_t PlayedBytes() {
    std::lock_guard lock(playedMutex);
    return played.size();
  }

  Notifications notifications;
  ICdPlaybackListener* previousListener = nullptr;
  std::unique_ptr<cdtest::VirtualDisc> disc;
  std::unique_ptr<CCdDriveNative> drive;
  std::mutex playedMutex;
  std::vector<uint8_t> played;
};

TEST_F(CdPlayerTest, PlaysFromThePositionToTheEndOfTheDiscAndTellsTheMainWindow) {
  Start(CdImage::AudioTracks({300, 200, 160}), 0);
  drive->PlayTrack(1, 0, 2);  // track 2, from 0:02
  // The notification marks the end of the play, so the recorded bytes are complete from here on.
  ASSERT_TRUE(notifications.WaitFor(1));
  const auto events = notifications.Events();
  EXPECT_EQ(events[0].first, kCdNotifySuccessful);
  EXPECT_EQ(events[0].second, drive->m_mciDevice);
  // Two seconds at 75 sectors a second are 150 sectors. What should be heard is the last 50
  // sectors of track 2 and the 160 of track 3.
  const int from = drive->GetTrackStart(2) + 150;
  std::lock_guard lock(playedMutex);
  EXPECT_TRUE(played == disc->image.ExpectedBytes(from, disc->image.LeadOut()));
}

TEST_F(CdPlayerTest, AnOutputThatCannotBeOpenedEndsThePlayAtOnceWithItsReason) {
  Start(CdImage::AudioTracks({300, 200}), 0);
  SetCdAudioOutputFactory([] { return std::make_unique<CFailingAudioOutput>("the device is busy"); });
  drive->PlayTrack(0, 0, 0);
  ASSERT_TRUE(notifications.WaitFor(1));
  const auto events = notifications.Events();
  EXPECT_EQ(events[0].first, kCdNotifyFailure);
  EXPECT_EQ(events[0].second, drive->m_mciDevice);
  // The device stays open after the failure, which is why its id can still be asked for the
  // reason.
  EXPECT_FALSE(CdPlayer::IsPlaying(drive->m_mciDevice));
  EXPECT_EQ(CdPlayer::GetOutputError(drive->m_mciDevice), "the device is busy");
  EXPECT_EQ(PlayedBytes(), 0u);
  // A working output again: the next play has no error.
  SetCdAudioOutputFactory([this] { return std::make_unique<RecordingOutput>(&played, &playedMutex, 0); });
  drive->PlayTrack(1, 0, 0);
  // The failed play has already counted as one event.
  ASSERT_TRUE(notifications.WaitFor(2));
  EXPECT_EQ(notifications.Events()[1].first, kCdNotifySuccessful);
  EXPECT_EQ(CdPlayer::GetOutputError(drive->m_mciDevice), "");
}

TEST_F(CdPlayerTest, PositionIsReportedWithinTheTrack) {
  // 176400 bytes a second is real time, 75 sectors of 2352 bytes, so the play barely moves before
  // the pause. Track 2 lasts 146 seconds and so contains 2:10.
  Start(CdImage::AudioTracks({200, 11000}), 176400);
  drive->PlayTrack(1, 2, 10);
  drive->TogglePause(1);  // holds the position
  int minutes = -1, seconds = -1;
  // Counted from the start of the track, not of the disc: 130 seconds * 75 = 9750 sectors. The 200
  // sectors of track 1 are not in it.
  EXPECT_EQ(drive->GetPlayPosition(&minutes, &seconds), 9750);
  EXPECT_EQ(minutes, 2);
  EXPECT_EQ(seconds, 10);
}

TEST_F(CdPlayerTest, ATrackIndexBeyondTheDiscPlaysNothing) {
  Start(CdImage::AudioTracks({100, 100, 100}), 0);
  // Indexes count from 0, so 3 would be a fourth track on a disc of three.
  drive->PlayTrack(3, 0, 0);
  EXPECT_NE(drive->m_mciDevice, 0u);  // the device was opened anew
  EXPECT_FALSE(CdPlayer::IsPlaying(drive->m_mciDevice));
  // Gives a play started by mistake time to show itself, as it would run on another thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(notifications.Events().empty());
  EXPECT_EQ(PlayedBytes(), 0u);
}

TEST_F(CdPlayerTest, PauseThenResumeToTheEndOfThatTrackThenPauseAgain) {
  // Index 5 is the long track: 4000 sectors are 53 seconds at real time, so the resumed play
  // cannot run out before it is checked.
  Start(CdImage::AudioTracks({100, 100, 100, 100, 100, 4000, 100}), 176400);
  drive->PlayTrack(2, 0, 0);
  drive->TogglePause(2);
  EXPECT_TRUE(CdPlayer::IsPaused(drive->m_mciDevice));
  drive->TogglePause(5);  // another track: paused again, not resumed
  EXPECT_TRUE(CdPlayer::IsPaused(drive->m_mciDevice));
  EXPECT_FALSE(CdPlayer::IsPlaying(drive->m_mciDevice));
  drive->TogglePause(5);  // resumes
  EXPECT_TRUE(CdPlayer::IsPlaying(drive->m_mciDevice));
  drive->TogglePause(5);
  EXPECT_TRUE(CdPlayer::IsPaused(drive->m_mciDevice));
  EXPECT_FALSE(CdPlayer::IsPlaying(drive->m_mciDevice));
}

TEST_F(CdPlayerTest, ResumePlaysOnlyToTheEndOfThePausedTrack) {
  // 320 sectors are 4.27 seconds. The end of the resumed play is cut to whole seconds, so it stops
  // at 0:04, frame 0, and leaves the last 20 sectors.
  Start(CdImage::AudioTracks({100, 320, 100}), 0);
  drive->PlayTrack(0, 0, 0);
  drive->TogglePause(1);  // pauses wherever the play stands
  // The result is ignored on purpose. At full speed the play may have ended before the pause or
  // been caught by it, so an event may or may not come; the count taken next is the base for the
  // later wait.
  notifications.WaitFor(1, std::chrono::milliseconds(2000));
  const size_t before = notifications.Events().size();
  {
    std::lock_guard lock(playedMutex);
    played.clear();
  }
  // Resume runs from the paused position to the end of track 2's whole seconds.
  drive->TogglePause(1);
  ASSERT_TRUE(notifications.WaitFor(before + 1));
  uint32_t tmsf = 0;
  ASSERT_TRUE(CdPlayer::GetPosition(drive->m_mciDevice, &tmsf));
  EXPECT_EQ(TmsfTrack(tmsf), 2);
  EXPECT_EQ(TmsfMinutes(tmsf) * 60 + TmsfSeconds(tmsf), 4);
  EXPECT_EQ(TmsfFrames(tmsf), 0);
}

TEST_F(CdPlayerTest, StopEndsThePlayAndClosesTheDevice) {
  Start(CdImage::AudioTracks({4000}), 176400);
  drive->PlayTrack(0, 0, 0);
  // Kept because StopPlayback sets m_mciDevice to 0, while the notification still carries the old
  // id.
  const uint32_t id = drive->m_mciDevice;
  EXPECT_TRUE(CdPlayer::IsPlaying(id));
  drive->StopPlayback();
  EXPECT_EQ(drive->m_mciDevice, 0u);
  ASSERT_TRUE(notifications.WaitFor(1));
  EXPECT_EQ(notifications.Events()[0].first, kCdNotifyAborted);
  EXPECT_EQ(notifications.Events()[0].second, id);
  EXPECT_EQ(CdPlayer::OpenCount(), 0);
}

TEST_F(CdPlayerTest, TheDoorOpensAndClosesThroughTheDrive) {
  Start(CdImage::AudioTracks({100}), 0);
  drive->SetDoorOpen(true);
  EXPECT_TRUE(disc->drive->TrayOpen());
  drive->SetDoorOpen(false);
  EXPECT_FALSE(disc->drive->TrayOpen());
  EXPECT_EQ(CdPlayer::OpenCount(), 1);  // only the device of the last table read
}

TEST_F(CdPlayerTest, ADoorWithoutADeviceShowsTheErrorAndSendsNothing) {
  Start(CdImage::AudioTracks({100}), 0);
  testsupport::ScriptedMessageBox boxes;
  // An index without a drive has no letter to open a device by, so the failure comes before a
  // command could be sent.
  drive->m_currentDrive = 7;  // no drive, no letter
  disc->drive->ClearCommandLog();
  drive->SetDoorOpen(true);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Error:\nUnable to open media device.");
  // Only the icon part of the style is compared; the other bits are left open.
  EXPECT_EQ(boxes.Boxes()[0].style & MsgBox::IconMask, MsgBox::IconError);
  EXPECT_FALSE(disc->drive->TrayOpen());
  EXPECT_EQ(disc->drive->CommandCount(0x1B), 0u);
}

TEST_F(CdPlayerTest, DevicesOfOneLetterShareUnlessOneIsExclusive) {
  Start(CdImage::AudioTracks({100}), 0);
  const char letter = drive->GetDriveLetter();
  const uint32_t a = CdPlayer::Open(letter, true, drive.get());
  ASSERT_NE(a, 0u);
  // An exclusive open is refused while shared devices of that letter are open.
  EXPECT_EQ(CdPlayer::Open(letter, false, drive.get()), 0u);
  // The refused attempt must leave no claim behind, or this shared open would fail too.
  const uint32_t b = CdPlayer::Open(letter, true, drive.get());
  EXPECT_NE(b, 0u);
  // The character after Z is no drive letter.
  EXPECT_EQ(CdPlayer::Open('Z' + 1, true, drive.get()), 0u);
  CdPlayer::Close(a);
  CdPlayer::Close(b);
}

}  // namespace
