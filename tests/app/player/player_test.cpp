// The player over the main window: CD tracks of a virtual disc and WAV files played into a
// capturing output, with pause, seek, previous, next, play all and the shown time.
#include "app/player/Player.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QToolBar>
#include <mutex>
#include <vorbis/vorbisfile.h>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/PlayerState.h"
#include "app/StatusBar.h"
#include "app/View.h"
#include "app/player/FilePlayer.h"
#include "cdrom/CdDrive.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "audio/AudioSource.h"
#include "audio/WinampSource.h"
#include "resources/CommandIds.h"
#include "tests/app/MainFrameTestSupport.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/CdImage.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace {

// Keeps every byte it is given, paced like a real output at `rate` bytes per second.
class CapturingOutput : public CNullAudioOutput {
public:
  struct Sink {
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    std::vector<size_t> starts;  // where each play's bytes begin
  };
  CapturingOutput(Sink* sink, uint64_t rate) : CNullAudioOutput(rate), m_sink(sink) {}
  bool Start(int sampleRate, int channels) override {
    std::lock_guard lock(m_sink->mutex);
    m_sink->starts.push_back(m_sink->bytes.size());
    return CNullAudioOutput::Start(sampleRate, channels);
  }
  size_t Write(const uint8_t* data, size_t bytes, const std::atomic<bool>& cancel) override {
    const size_t n = CNullAudioOutput::Write(data, bytes, cancel);
    std::lock_guard lock(m_sink->mutex);
    m_sink->bytes.insert(m_sink->bytes.end(), data, data + n);
    return n;
  }

private:
  Sink* m_sink;
};

// 16-bit stereo 44.1 kHz WAV with the sample values v(i) = seed + i.
std::vector<uint8_t> WriteWav(const std::string& path, int frames, int seed) {
  std::vector<uint8_t> pcm;
  for (int i = 0; i < frames * 2; ++i) {
    const auto v = static_cast<uint16_t>(seed + i);
    pcm.push_back(static_cast<uint8_t>(v & 0xFF));
    pcm.push_back(static_cast<uint8_t>(v >> 8));
  }
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string f = "RIFF";
  le(f, 36 + static_cast<uint32_t>(pcm.size()), 4);
  f += "WAVEfmt ";
  le(f, 16, 4); le(f, 1, 2); le(f, 2, 2); le(f, 44100, 4); le(f, 176400, 4); le(f, 4, 2); le(f, 16, 2);
  f += "data";
  le(f, static_cast<uint32_t>(pcm.size()), 4);
  f.append(pcm.begin(), pcm.end());
  testsupport::WriteFile(path, f);
  return pcm;
}

class PlayerTest : public ::testing::Test, public guitest::WithApp {
protected:
  void SetUp() override {
    frametest::InsertVirtualDisc(image.CuePath());
  }
  void TearDown() override {
    frametest::CloseMainFrameAndDisc(frame);
    SetCdAudioOutputFactory(nullptr);
    thePlayerState = 0;
    theCdState = CdStateNoDisc;
  }
  void UseOutput(uint64_t rate) {
    SetCdAudioOutputFactory([this, rate] { return std::make_unique<CapturingOutput>(&sink, rate); });
  }
  CPlayer& Open(int mode) {
    theSettings.SetMode(mode);
    frametest::ShowMainFrame(frame);
    // The tests insert and change discs themselves.
    frame->GetMediaWatcher().Stop();
    QApplication::processEvents();
    return *frame->GetView()->GetPlayer();
  }
  // One item per track of the disc, as the Track List holds them.
  void AddCdItems() {
    CCdDrive* drive = GetCdDrive();
    // The frame's first look at the drive may still hold it.
    ASSERT_TRUE(guitest::WaitUntil([drive] { return drive->ReinitAndCheckDisc(); }));
    // The rows the window read from the disc at start make way for the test's own.
    ClearTrackList();
    CTrackItem* tail = nullptr;
    theCdState = CdStateAudio;  // as Refresh CD leaves it
    for (int t = 1; t <= drive->GetTrackCount(); ++t) {
      auto* item = new CTrackItem(nullptr);
      item->cd.present = true;
      item->cd.isAudio = drive->IsAudioTrack(t);
      item->cd.trackIndex = t - 1;
      item->SetPlayTime(drive->GetTrackEnd(t) - drive->GetTrackStart(t), false);
      item->tags.title.Format("Song %d", t);
      AppendTrackItem(item, tail);
    }
    frame->RefreshAll();
  }
  std::vector<uint8_t> Captured() {
    std::lock_guard lock(sink.mutex);
    return sink.bytes;
  }
  QString Message() const { return frame->GetStatusBar()->GetMessageText(); }

  testsupport::ScopedProfile profile;
  testsupport::CdImage image{testsupport::CdImage::AudioTracks({300, 11000, 450})};
  CapturingOutput::Sink sink;
  std::unique_ptr<CTrackwrightMainFrame> frame;
};

TEST_F(PlayerTest, PlayAllSendsTheDiscInOrderAndStopsWhenItEnds) {
  UseOutput(0);
  CPlayer& player = Open(ModeCdToWav);
  ASSERT_NO_FATAL_FAILURE(AddCdItems());
  player.OnPlayAll();
  EXPECT_EQ(theTrackList->playState, PlayCd);
  EXPECT_TRUE(player.IsTimerActive());
  // The drive reports the end of the disc; the player stops and clears its display.
  ASSERT_TRUE(guitest::WaitUntil([] { return thePlayerState.load() == 0; }));
  EXPECT_FALSE(player.GetCurrentItem());
  EXPECT_FALSE(player.IsTimerActive());
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(frame->GetPositionSlider()->GetMarkerPos(0), 0);
  // The disc plays on from track 1; when a slow read lets the timer see the next track begin,
  // that track is started again from its start. Each play sends the disc's samples in order from
  // the start of a track, the tracks never go back, and a play reaches the end of the disc.
  const std::vector<uint8_t> played = Captured();
  std::lock_guard lock(sink.mutex);
  ASSERT_FALSE(sink.starts.empty());
  int track = 1;
  bool reachedEnd = false;
  for (size_t i = 0; i < sink.starts.size(); ++i) {
    SCOPED_TRACE(i);
    const auto from = played.begin() + static_cast<long>(sink.starts[i]);
    const auto to = i + 1 < sink.starts.size() ? played.begin() + static_cast<long>(sink.starts[i + 1]) : played.end();
    bool matched = false;
    for (; track <= image.TrackCount() && !matched; ++track) {
      const std::vector<uint8_t> disc = image.ExpectedBytes(image.TrackStart(track), image.LeadOut());
      if (static_cast<size_t>(to - from) > disc.size() || !std::equal(from, to, disc.begin())) continue;
      matched = true;
      reachedEnd = reachedEnd || static_cast<size_t>(to - from) == disc.size();
      if (i == 0) {
        EXPECT_EQ(track, 1);
      }
    }
    --track;  // the next play may start this track again
    EXPECT_TRUE(matched);
  }
  EXPECT_TRUE(reachedEnd);
}

TEST_F(PlayerTest, PauseSeekAndTheShownTime) {
  UseOutput(176400);
  CPlayer& player = Open(ModeCdToWav);
  ASSERT_NO_FATAL_FAILURE(AddCdItems());
  frame->GetPlayerBar()->show();
  CTrackItem* second = theTrackList->next;
  // Play one starts at the selected row, or the first: skip to track 2 with Next.
  player.OnPlay();
  ASSERT_EQ(thePlayerState.load(), 1);
  player.OnPlayNext();
  ASSERT_EQ(player.GetCurrentItem(), second);
  EXPECT_EQ(theTrackList->playState, PlayIdle);
  EXPECT_EQ(second->playState, PlayCd);

  // Dragging shows the Rewind texts; the timer leaves the display alone until the release.
  player.OnPositionScroll(CPlayer::ThumbTrack, 75);
  EXPECT_TRUE(player.IsDragging());
  EXPECT_EQ(player.GetRowStatusText(), "Rewind 01:15");
  EXPECT_EQ(Message(), "Rewind \"Song 2\" (01:15/02:26)");
  player.OnPlayerTimer();
  EXPECT_EQ(player.GetRowStatusText(), "Rewind 01:15");
  player.OnPositionScroll(CPlayer::ThumbPosition, 75);
  EXPECT_FALSE(player.IsDragging());

  // Pause holds the position the seek went to; a second Pause restores the state it saved.
  player.OnPause();
  EXPECT_EQ(thePlayerState.load(), 3);
  EXPECT_EQ(second->playState, PlayPaused);
  player.OnPlayerTimer();
  EXPECT_TRUE(player.GetRowStatusText().startsWith("Pause: 01:1")) << player.GetRowStatusText().toStdString();
  EXPECT_TRUE(Message().startsWith("Pause \"Song 2\" (01:1")) << Message().toStdString();
  EXPECT_TRUE(Message().endsWith("/02:26)"));
  EXPECT_EQ(frame->GetPositionSlider()->GetRangeMax(), 146);
  EXPECT_GE(frame->GetPositionSlider()->GetMarkerPos(0), 75);
  guitest::SaveScreenshot(frame.get(), "player_bar_paused");
  player.OnPause();
  EXPECT_EQ(thePlayerState.load(), 1);
  EXPECT_EQ(second->playState, PlayCd);
  player.OnPlayerTimer();
  EXPECT_TRUE(player.GetRowStatusText().startsWith("Play: 01:")) << player.GetRowStatusText().toStdString();
  EXPECT_TRUE(frame->IsPlayerEnabled(kCmdStopPlaying));  // Stop
  EXPECT_TRUE(frame->IsPlayerEnabled(kCmdPause));  // Pause
  EXPECT_FALSE(frame->IsPlayerEnabled(kCmdExtractSegment));  // no segment while playing
  guitest::SaveScreenshot(frame->GetPlayerBar(), "player_bar_playing");
  guitest::SaveScreenshot(frame.get(), "player_playing");

  // Previous goes back to track 1; before the first item it plays the same item again.
  player.OnPlayPrevious();
  EXPECT_EQ(player.GetCurrentItem(), theTrackList);
  player.OnPlayPrevious();
  EXPECT_EQ(player.GetCurrentItem(), theTrackList);
  EXPECT_EQ(theTrackList->playState, PlayCd);

  player.OnPlayerStop();
  EXPECT_EQ(thePlayerState.load(), 0);
  EXPECT_EQ(theTrackList->playState, PlayIdle);
}

TEST_F(PlayerTest, TheEndOfATrackStartsTheNextWhenPlayingAllAndStopsAPlayOne) {
  // Ten times the real pace: track 1 (4 s) ends before the first tick.
  UseOutput(1764000);
  CPlayer& player = Open(ModeCdToWav);
  ASSERT_NO_FATAL_FAILURE(AddCdItems());
  CTrackItem* second = theTrackList->next;
  player.OnPlayAll();
  ASSERT_EQ(thePlayerState.load(), 2);
  ASSERT_TRUE(guitest::WaitUntil([&] { return player.GetCurrentItem() == second; }));
  EXPECT_EQ(thePlayerState.load(), 2);
  EXPECT_EQ(theTrackList->playState, PlayIdle);
  EXPECT_EQ(second->playState, PlayCd);
  player.OnPlayerStop();

  player.OnPlay();  // track 1 again, play one
  ASSERT_EQ(thePlayerState.load(), 1);
  ASSERT_TRUE(guitest::WaitUntil([] { return thePlayerState.load() == 0; }));
  EXPECT_FALSE(player.GetCurrentItem());
  EXPECT_EQ(second->playState, PlayIdle);
}

TEST_F(PlayerTest, PlayAllSkipsDataTracksAndClearingTheListStopsThePlayer) {
  UseOutput(176400);
  CPlayer& player = Open(ModeCdToWav);
  ASSERT_NO_FATAL_FAILURE(AddCdItems());
  theTrackList->cd.isAudio = false;  // a data track first
  player.OnPlayAll();
  EXPECT_EQ(player.GetCurrentItem(), theTrackList->next);
  // The timer moves the slider's marker with the position; that is no seek.
  CMarkerSliderCtrl* slider = frame->GetPositionSlider();
  ASSERT_TRUE(guitest::WaitUntil([&] {
    player.OnPlayerTimer();
    return slider->GetMarkerPos(0) >= 2;
  }));
  {
    std::lock_guard lock(sink.mutex);
    EXPECT_EQ(sink.starts.size(), 1u);
  }
  ClearTrackList();
  EXPECT_EQ(thePlayerState.load(), 0);
  EXPECT_FALSE(player.GetCurrentItem());
  EXPECT_FALSE(player.IsTimerActive());
}

class FilePlayerTest : public PlayerTest {
protected:
  void AddWav(const std::string& name, int frames, int seed) {
    const std::string path = dir.File(name);
    expected.push_back(WriteWav(path, frames, seed));
    CTrackItem* tail = GetLastTrackItem();
    auto* item = new CTrackItem(path.c_str());
    item->SetPlayTime(frames / 44100 > 0 ? frames / 44100 : 1, true);
    AppendTrackItem(item, tail);
  }
  testsupport::TempDir dir;
  std::vector<std::vector<uint8_t>> expected;
};

// What a decoder of its own makes of a file: the samples the player must send.
std::vector<uint8_t> DecodeOgg(const std::string& path) {
  std::vector<uint8_t> pcm;
  OggVorbis_File f;
  if (ov_fopen(path.c_str(), &f) != 0) return pcm;
  char buffer[4096];
  int section = 0;
  long n;
  while ((n = ov_read(&f, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) pcm.insert(pcm.end(), buffer, buffer + n);
  ov_clear(&f);
  return pcm;
}

std::vector<uint8_t> DecodeWithSource(const std::string& path) {
  std::vector<uint8_t> pcm;
  std::unique_ptr<CAudioSource> source = CreateAudioSource(CStr(path.c_str()));
  if (!source || !source->Open(CStr(path.c_str()))) return pcm;
  uint8_t buffer[4096];
  long n;
  while ((n = source->Read(buffer, sizeof buffer)) > 0) pcm.insert(pcm.end(), buffer, buffer + n);
  source->Close();
  return pcm;
}

TEST_F(FilePlayerTest, WavFilesPlayInOrderThroughTheProgramsOwnPlayer) {
  Profile::WriteInt("Settings", "ExternalPlayerID", 2);
  UseOutput(0);
  CPlayer& player = Open(ModeWavToMp3);
  AddWav("one.wav", 4410, 100);
  AddWav("two.wav", 2205, 9000);
  frame->RefreshAll();
  ASSERT_EQ(frame->GetPlayerKind(), PlayerWav);
  player.OnPlayAll();
  ASSERT_EQ(thePlayerState.load(), 5);
  EXPECT_EQ(theTrackList->playState, PlayWav);
  ASSERT_TRUE(guitest::WaitUntil([] { return thePlayerState.load() == 0; }));
  std::vector<uint8_t> both = expected[0];
  both.insert(both.end(), expected[1].begin(), expected[1].end());
  EXPECT_TRUE(Captured() == both);
}

// Without a sound device the user hears why, from the Play button, and the player goes back to
// rest: for a CD track and for a file of the program's own player.
TEST_F(FilePlayerTest, AnAudioOutputThatCannotBeOpenedIsReportedAndResetsThePlayer) {
  Profile::WriteInt("Settings", "ExternalPlayerID", 2);
  SetCdAudioOutputFactory([] { return std::make_unique<CFailingAudioOutput>("no sound output device was found"); });
  struct Case {
    int mode;
    int kind;
  } cases[] = {{ModeCdToWav, PlayerCd}, {ModeWavToMp3, PlayerWav}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    testsupport::ScriptedMessageBox boxes;
    CPlayer& player = Open(c.mode);
    if (c.kind == PlayerCd) {
      ASSERT_NO_FATAL_FAILURE(AddCdItems());
    } else {
      AddWav("one.wav", 4410, 100);
      frame->RefreshAll();
    }
    ASSERT_EQ(frame->GetPlayerKind(), c.kind);
    QToolBar* bar = frame->GetPlayerBar();
    bar->show();
    frame->Commands().UpdateActions();
    QWidget* play = bar->widgetForAction(frame->Commands().ActionFor(kCmdPlaySelected));
    ASSERT_TRUE(play);
    ASSERT_TRUE(play->isEnabled());
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(guitest::WaitUntil([&] { return !boxes.Boxes().empty(); }, 30000));
    EXPECT_NE(boxes.Boxes()[0].text.find("no sound output device was found"), std::string::npos)
        << boxes.Boxes()[0].text;
    if (c.kind == PlayerCd) {
      EXPECT_EQ(boxes.Boxes()[0].text, "The audio output could not be opened: no sound output device was found");
    }
    EXPECT_EQ(thePlayerState.load(), 0);
    EXPECT_FALSE(player.GetCurrentItem());
    EXPECT_FALSE(player.IsTimerActive());
    EXPECT_EQ(theTrackList->playState, PlayIdle);
    EXPECT_EQ(Message(), "");
    // Nothing more comes later.
    QTest::qWait(300);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    frame.reset();
    ClearTrackList();
  }
}

TEST_F(FilePlayerTest, Mp3AndOggFilesPlayThroughTheProgramsOwnPlayer) {
  Profile::WriteInt("Settings", "ExternalPlayerID", 2);
  ASSERT_EQ(LoadWinampPlugins(nullptr, std::string(TW_PROGRAM_DIR) + "/Plugins"), 1);
  UseOutput(0);
  struct Case {
    int mode;
    const char* name;
    int kind;
  } cases[] = {{ModeMp3ToWav, "tone.mp3", PlayerMp3}, {ModeOggToWav, "tone.ogg", PlayerOgg}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame.reset();
    ClearTrackList();
    {
      std::lock_guard lock(sink.mutex);
      sink.bytes.clear();
      sink.starts.clear();
    }
    const std::string path = dir.File(c.name);
    audiofiles::Mp3Spec spec;
    spec.seconds = 1.0;
    if (c.kind == PlayerMp3) testsupport::WriteFile(path, audiofiles::EncodeMp3(spec));
    else ASSERT_TRUE(audiofiles::WriteOgg(path, 44100, 2, 1.0, {}));
    CPlayer& player = Open(c.mode);
    CTrackItem* tail = nullptr;
    auto* item = new CTrackItem(path.c_str());
    item->SetPlayTime(1, true);
    AppendTrackItem(item, tail);
    frame->RefreshAll();
    ASSERT_EQ(frame->GetPlayerKind(), c.kind);
    player.OnPlay();
    ASSERT_EQ(item->playState, c.kind + 1);
    ASSERT_TRUE(guitest::WaitUntil([] { return thePlayerState.load() == 0; }));
    const std::vector<uint8_t> want = c.kind == PlayerMp3 ? DecodeWithSource(path) : DecodeOgg(path);
    ASSERT_GT(want.size(), 100000u);
    EXPECT_TRUE(Captured() == want) << Captured().size() << " bytes, " << want.size() << " expected";
  }
  UnloadWinampPlugins();
}

TEST_F(FilePlayerTest, FileSeekPauseAndPosition) {
  Profile::WriteInt("Settings", "ExternalPlayerID", 2);
  UseOutput(176400);
  CPlayer& player = Open(ModeWavToMp3);
  AddWav("long.wav", 44100 * 20, 0);
  frame->RefreshAll();
  player.OnPlay();
  ASSERT_EQ(thePlayerState.load(), 4);
  player.OnPositionScroll(CPlayer::ThumbPosition, 12);
  player.OnPause();
  EXPECT_EQ(thePlayerState.load(), 6);
  CFilePlayer* own = player.GetExternalPlayer().GetFilePlayer();
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->IsPaused());
  EXPECT_GE(own->PositionMs(), 12000);
  player.OnPlayerTimer();
  EXPECT_TRUE(player.GetRowStatusText().startsWith("Pause: 00:1")) << player.GetRowStatusText().toStdString();
  EXPECT_EQ(own->LengthMs(), 20000);
  player.OnPlayerStop();
  // What was played after the seek starts at second 12 of the file.
  const std::vector<uint8_t> played = Captured();
  std::lock_guard lock(sink.mutex);
  ASSERT_EQ(sink.starts.size(), 2u);
  const size_t after = played.size() - sink.starts[1];
  ASSERT_GT(after, 0u);
  const size_t from = 12 * 176400;
  EXPECT_TRUE(std::equal(played.begin() + static_cast<long>(sink.starts[1]), played.end(),
                         expected[0].begin() + static_cast<long>(from)));
}

TEST_F(FilePlayerTest, APlayerThatCannotStartResetsTheDisplayAndSaysWhy) {
  testsupport::ScriptedMessageBox boxes;
  UseOutput(0);
  CPlayer& player = Open(ModeWavToMp3);
  AddWav("one.wav", 4410, 100);
  frame->RefreshAll();
  struct Case {
    int playerId;
    const char* says;
  } cases[] = {{0, "no player for files is chosen"}, {2, ""}};
  // No player chosen.
  Profile::WriteInt("Settings", "ExternalPlayerID", cases[0].playerId);
  player.OnPlay();
  EXPECT_EQ(thePlayerState.load(), 0);
  EXPECT_FALSE(player.GetCurrentItem());
  EXPECT_EQ(theTrackList->playState, PlayIdle);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find(cases[0].says), std::string::npos) << boxes.Boxes()[0].text;
  // The program's own player, with a file that is not a WAV file.
  testsupport::WriteFile(theTrackList->GetWavPath().GetText(), "not a wave file at all, just text");
  Profile::WriteInt("Settings", "ExternalPlayerID", cases[1].playerId);
  player.OnPlay();
  EXPECT_EQ(thePlayerState.load(), 0);
  EXPECT_EQ(theTrackList->playState, PlayIdle);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_NE(boxes.Boxes()[1].text.find("one.wav\" cannot be played"), std::string::npos) << boxes.Boxes()[1].text;
}

TEST_F(FilePlayerTest, PlayWavOpensTheSelectedFileOnTheDesktop) {
  CPlayer& player = Open(ModeWavToMp3);
  AddWav("one.wav", 441, 1);
  QStringList opened;
  player.SetOpenHook([&](const QString& path) { return opened << path, true; });
  EXPECT_TRUE(player.CanPlayFile(kCmdPlayWav));
  EXPECT_FALSE(player.CanPlayFile(kCmdPlayMp3));  // no MP3 yet
  frame->Commands().Execute(kCmdPlayWav);
  EXPECT_EQ(opened, QStringList{QString::fromStdString(dir.File("one.wav"))});
}

}  // namespace
