// The native CD drive over virtual drives: rips compared byte for byte with the image, the six
// WAV formats, jitter correction, read errors, stop, the chunk loop's edges, the per-drive
// settings, names, speeds and the drive object accessor.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "cdrom/CdAccess.h"
#include "cdrom/CdDrive.h"
#include "cdrom/CdDriveNative.h"
#include "cdrom/CdDriveWinAspi.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/WavHeader.h"
#include "platform/Profile.h"
#include "tests/cdrom/CdTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualCdFaults.h"
#include "tests/support/FakeApplication.h"

using testsupport::CdImage;

namespace {

// Start puts a virtual disc in place, creates and starts the drive over it and selects the entry
// that belongs to that disc. The tests then change settings or inject faults and rip through the
// two helpers below. The shared state (disc, dir, progress, stop and the lastWavOk and
// lastMemoryOk results) comes from DriveRips; protected inheritance keeps it within reach of the
// fixtures derived from this one.
class NativeDriveTest : public ::testing::Test, protected cdtest::DriveRips {
protected:
  void SetUp() override {
    cdtest::UsePrivateKernelObjects();
    // Settings written by an earlier test would otherwise be read back as this test's defaults.
    // The section has to go before a drive is constructed, because the constructor already reads
    // the stored drive index.
    Profile::DeleteSection("Settings");
  }
  void TearDown() override {
    // A test may have released the drive itself, so the pointer can be null here.
    if (drive) drive->Shutdown();
    drive.reset();
  }

  // A native drive with the image's drive selected.
  void Start(const testsupport::CdImageSpec& spec,
             const VirtualCdPersonality& personality = VirtualCdPersonality::Generic()) {
    // The disc comes before the drive object, since the CCdDriveNative constructor already lists
    // the drive letters it finds.
    disc = std::make_unique<cdtest::VirtualDisc>(spec, personality);
    drive = std::make_unique<CCdDriveNative>();
    // The ASSERT macros return from the enclosing function without a value, so Start has to stay
    // void.
    ASSERT_TRUE(drive->Init());
    const CdDeviceDescriptor d = cdtest::DescriptorOf(disc->image.CuePath());
    // The index is found by adapter, target and unit rather than assumed to be 0, because the
    // table may hold other drives too. It stays -1 when nothing matches, which the assertion after
    // the loop catches.
    int index = -1;
    for (int i = 0; i < drive->GetDriveCount(); ++i) {
      const CdDriveEnumEntry& e = drive->DriveTable().entries[i];
      if (e.adapter == d.host && e.target == d.target && e.lun == d.lun) index = i;
    }
    ASSERT_GE(index, 0);
    drive->SelectDrive(index);
    ASSERT_TRUE(drive->m_discPresent.load());
  }

  // Rate 1 asks for the CD samples without resampling. The base class has a function of the same
  // name, which this one hides, so the call has to be qualified.
  std::vector<uint8_t> RipToMemory(int first, int end, bool mono = false, int rate = 1) {
    return DriveRips::RipToMemory(*drive, first, end, mono, rate);
  }
  // The range is in sectors with the end exclusive, as in the memory version. The default here is
  // a real sample rate, because it goes into the WAV header.
  cdtest::WavFile RipToWav(int first, int end, bool mono = false, int rate = 44100) {
    return DriveRips::RipToWav(*drive, first, end, mono, rate);
  }

  std::unique_ptr<CCdDriveNative> drive;
};

using cdtest::ThreeTracksAndData;

// A name that is not listed gets the generic drive, and "Generic" itself relies on that.
VirtualCdPersonality PersonalityNamed(const std::string& name) {
  if (name == "D8") return VirtualCdPersonality::VendorD8();
  if (name == "D4") return VirtualCdPersonality::VendorD4();
  if (name == "Legacy") return VirtualCdPersonality::Legacy();
  return VirtualCdPersonality::Generic();
}

// One combination of drive behaviour, read mode and jitter setting. The personality is a name and
// not an object, so that it can also form part of the test's name.
struct RipCase {
  const char* personality;
  int readMode;
  bool jitter;
};
// Builds a name such as D8ReadMode4Jitter from {"D8", 4, true}. GoogleTest accepts only letters,
// digits and underscores here, and two cases must not produce the same name.
std::string RipName(const ::testing::TestParamInfo<RipCase>& info) {
  return std::string(info.param.personality) + "ReadMode" + std::to_string(info.param.readMode) +
         (info.param.jitter ? "Jitter" : "");
}

class RipEveryTrack : public NativeDriveTest, public ::testing::WithParamInterface<RipCase> {};

// Rips each audio track twice, to a file and to memory, and compares both with the bytes computed
// from the image. Start and end come from the drive's table of contents, so a wrong table shows up
// as well as a wrong read.
TEST_P(RipEveryTrack, GivesTheImageBytesExactly) {
  const RipCase rc = GetParam();
  Start(ThreeTracksAndData(), PersonalityNamed(rc.personality));
  drive->SetReadMethod(rc.readMode);
  drive->SetUseJitter(rc.jitter ? 1 : 0);
  ASSERT_EQ(drive->GetTrackCount(), 4);
  for (int t = 1; t <= 3; ++t) {
    ASSERT_TRUE(drive->IsAudioTrack(t));
    const int first = drive->GetTrackStart(t), end = drive->GetTrackEnd(t);
    EXPECT_EQ(first, static_cast<int>(disc->image.TrackStart(t)));
    const cdtest::WavFile wav = RipToWav(first, end);
    ASSERT_TRUE(lastWavOk) << "track " << t;
    EXPECT_EQ(progress.load(), 100);
    // The size in the header must match the bytes that follow it, so the provisional header has
    // been replaced by the final one.
    EXPECT_EQ(wav.dataSize, wav.data.size());
    // The range runs to the next track's INDEX 01, its pregap included.
    const auto expected = disc->image.ExpectedBytes(first, end);
    EXPECT_TRUE(wav.data == expected) << "track " << t;
    EXPECT_TRUE(RipToMemory(first, end) == expected) << "track " << t;
    // Reading to memory ends at 50 percent, while the complete WAV extraction above ends at 100.
    EXPECT_EQ(progress.load(), 50);
  }
  EXPECT_FALSE(drive->IsAudioTrack(4));
}

// Read modes 0 to 7 each appear at least once, with a drive personality that is expected to serve
// them. Mode 0 runs on three personalities, and jitter correction is repeated on one mode of each
// of those three.
INSTANTIATE_TEST_SUITE_P(
    NativeDrive, RipEveryTrack,
    ::testing::Values(RipCase{"Generic", 0, false}, RipCase{"Generic", 1, false},
                      RipCase{"Generic", 2, false}, RipCase{"Generic", 3, false},
                      RipCase{"D8", 0, false}, RipCase{"D8", 4, false}, RipCase{"D4", 5, false},
                      RipCase{"D4", 6, false}, RipCase{"Legacy", 7, false},
                      RipCase{"Legacy", 0, false}, RipCase{"Generic", 0, true},
                      RipCase{"D8", 4, true}, RipCase{"Legacy", 7, true}),
    RipName);

// Goes through the six formats with the channels in order and exchanged, checking the header
// fields first and then the samples against a separately computed conversion.
TEST_F(NativeDriveTest, EachWavFormatHasItsRateAndLength) {
  Start(CdImage::AudioTracks({151}));
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  for (int swap = 0; swap < 2; ++swap) {
    // The setting stays in force after the inner loop, so the rate 1 check at the end of this pass
    // uses the same order of channels.
    drive->SetSwapChannels(swap);
    for (int format = 0; format < 6; ++format) {
      const WavFormat f = GetWavFormatOf(format);
      const bool mono = f.channels == 1;
      const cdtest::WavFile wav = RipToWav(first, end, mono, static_cast<int>(f.sampleRate));
      ASSERT_TRUE(lastWavOk);
      EXPECT_EQ(wav.channels, f.channels);
      EXPECT_EQ(wav.sampleRate, f.sampleRate);
      // Two bytes per sample: 44100 Hz stereo gives 44100 * 2 * 2 = 176400 bytes per second.
      EXPECT_EQ(wav.byteRate, f.sampleRate * f.channels * 2);
      EXPECT_EQ(wav.bits, 16);
      EXPECT_EQ(wav.dataSize, wav.data.size());
      // The header is 44 bytes, and the RIFF size leaves out the first 8 of them, the tag and the
      // size field itself, which makes 36 plus the data.
      EXPECT_EQ(wav.riffSize, wav.data.size() + 36);
      SCOPED_TRACE("format " + std::to_string(format) + " swap " + std::to_string(swap));
      cdtest::ExpectConvertedFrom(wav.data, Expected(1), mono, static_cast<int>(f.sampleRate),
                                  swap);
      // Memory gets the same samples, resampled or not.
      EXPECT_TRUE(RipToMemory(first, end, mono, static_cast<int>(f.sampleRate)) == wav.data);
    }
    // The whole-track readers' rate 1: the CD samples, exchanged when asked.
    EXPECT_TRUE(RipToMemory(first, end, false, 1) ==
                cdtest::ReferenceConversion(Expected(1), false, 1, swap));
  }
}

// ---- jitter correction ----

class JitterRip : public NativeDriveTest {
protected:
  // With the defaults, 1 sector is compared within an overlap of 3. That leaves 2 sectors, 4704
  // bytes, as the largest forward shift these tests expect to be corrected.
  void StartJitter(int jcs = 1, int jos = 3) {
    Start(CdImage::AudioTracks({700}));
    drive->SetUseJitter(1);
    drive->SetJitterCompareSectors(jcs);
    drive->SetJitterOverlapSectors(jos);
  }
  // Reads after the first one of a rip land `shifts[k]` bytes off, in turn.
  void ShiftLaterReads(std::vector<int> shifts) {
    // The track start is copied into the function, which runs later, during the rip.
    const int first = drive->GetTrackStart(1);
    testsupport::VirtualCdFaults::Of(disc->drive).SetReadShiftFunction([shifts, first](uint64_t k, uint32_t lba, uint32_t) {
      // The first read of a rip is left in place because the later ones are lined up against it.
      // If it were shifted, the whole result would be displaced.
      if (static_cast<int>(lba) <= first) return 0;
      // k counts reads, not chunks, so a chunk that is read again gets the next shift in the list.
      return shifts[k % shifts.size()];
    });
  }
};

TEST_F(JitterRip, ShiftsWithinTheOverlapGiveTheExactBytes) {
  StartJitter();
  // Shifts are in bytes: 4 is one stereo sample and 2352 one sector. The values here are all whole
  // samples, in both directions, and the forward ones go up to the 4704 limit. The function stays
  // installed for the memory rip too.
  ShiftLaterReads({4, -4, 4704, -4704, 1200, 0, -9408, 2352, -2352, 40, 4700});
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  const cdtest::WavFile wav = RipToWav(first, end);
  ASSERT_TRUE(lastWavOk);
  EXPECT_TRUE(wav.data == Expected(1));
  EXPECT_TRUE(RipToMemory(first, end) == Expected(1));
}

TEST_F(JitterRip, WiderOverlapAndCompareLengthsToo) {
  // Comparing 2 sectors within an overlap of 6 leaves 4 sectors, so the first shift below, 4 *
  // 2352 = 9408 bytes, sits exactly on the limit.
  StartJitter(2, 6);
  drive->SetReadSectors(13);
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  // -3 is not a whole sample: that attempt fails and the next one is read again.
  testsupport::VirtualCdFaults::Of(disc->drive).SetReadShiftFunction([first](uint64_t k, uint32_t lba, uint32_t) {
    static const int shifts[] = {4 * 2352, -4 * 2352 + 8, 100, 9404, -3};
    return static_cast<int>(lba) <= first ? 0 : shifts[k % 5];
  });
  EXPECT_TRUE(RipToMemory(first, end) == Expected(1));
}

TEST_F(JitterRip, AShiftBeyondTheOverlapFailsTheRip) {
  StartJitter();
  // 4708 bytes is one stereo sample past the 4704 that the default lengths allow. With a single
  // entry in the list, each retry meets the same shift, so the attempts run out.
  ShiftLaterReads({2 * 2352 + 4});
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  RipToWav(first, end);
  EXPECT_FALSE(lastWavOk);
  // The specific code separates a failed match from a read the drive refused.
  EXPECT_EQ(CdGetLastError(), CdErrNoJitterMatch);
  EXPECT_TRUE(RipToMemory(first, end).empty());
  EXPECT_FALSE(lastMemoryOk);
}

// Two bytes are half a stereo sample, so no whole-sample position can make such a read line up
// with the data before it.
TEST_F(JitterRip, PartSampleShiftsAreRetriedNotDelivered) {
  StartJitter();
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  // One read two bytes off: that attempt fails and the chunk is read again.
  testsupport::VirtualCdFaults::Of(disc->drive).SetReadShiftFunction(
      [first](uint64_t k, uint32_t lba, uint32_t) { return k == 3 && int(lba) > first ? 2 : 0; });
  EXPECT_TRUE(RipToMemory(first, end) == Expected(1));
  // Always two bytes off: no attempt matches.
  ShiftLaterReads({2});
  EXPECT_TRUE(RipToMemory(first, end).empty());
  EXPECT_EQ(CdGetLastError(), CdErrNoJitterMatch);
}

// ---- jitter correction on steady audio ----

// A track of stretches of steady audio between stretches of the position pattern: the compare
// window of a read that lies in steady audio matches at many positions.
enum class Steady { Music, Constant, Dc, Tone, NearSilence };
// A run of one kind of audio. The length is in sectors of 588 stereo frames.
struct Stretch {
  Steady kind;
  uint32_t sectors;
};
// 480 sectors in all. The steady stretches are 40 to 75 sectors long, more than a chunk of 24, so
// some compare windows fall entirely inside steady audio. The track begins and ends with the
// position pattern.
const std::vector<Stretch> kSteadyTrack = {
    {Steady::Music, 50},  {Steady::Constant, 75}, {Steady::Music, 40}, {Steady::Dc, 60},
    {Steady::Music, 30},  {Steady::Tone, 60},     {Steady::Music, 30}, {Steady::NearSilence, 50},
    {Steady::Constant, 40}, {Steady::Music, 45}};

// Adds up the ends of the stretches and returns the first one that lies beyond the frame. Frame
// 29399 is still in the opening 50 sectors (50 * 588 = 29400), while frame 29400 belongs to the
// constant stretch. Frames past the end count as Music.
Steady SteadyKindAt(int64_t frame) {
  int64_t at = 0;
  for (const Stretch& s : kSteadyTrack) {
    at += int64_t(s.sectors) * 588;
    if (frame < at) return s.kind;
  }
  return Steady::Music;
}

uint32_t SteadySample(int64_t frame) {
  // Left goes into the low 16 bits and right into the high 16. Without the casts to uint16_t, the
  // sign bits of a negative left value would overwrite the right channel.
  auto stereo = [](int l, int r) { return uint32_t(uint16_t(l)) | uint32_t(uint16_t(r)) << 16; };
  switch (SteadyKindAt(frame)) {
    case Steady::Constant: return stereo(-1, -1);
    case Steady::Dc: return stereo(1000, -1200);
    case Steady::Tone: {
      // 441 Hz: exactly 100 frames per period.
      const double phase = 2 * 3.14159265358979 * double(frame % 100) / 100;
      // Frame 25 of each period is the peak, giving 12000 on the left and -12000 on the right.
      const int v = int(std::lround(12000 * std::sin(phase)));
      return stereo(v, -v);
    }
    case Steady::NearSilence: {
      const uint32_t h = CdImage::SampleValue(uint64_t(frame));
      // Both channels stay between -1 and 1 but follow the position pattern, so this stretch is
      // very quiet and yet can still show where a read really starts.
      return stereo(int(h % 3) - 1, int((h >> 8) % 3) - 1);
    }
    case Steady::Music: break;
  }
  return CdImage::SampleValue(uint64_t(frame));
}

// One combination of drive, read mode and the three sector counts, with or without displaced
// reads.
struct SteadyCase {
  const char* personality;
  int readMode;
  int readSectors, compareSectors, overlapSectors;
  bool shifted;
};
// {"Generic", 0, 24, 1, 3, true} becomes GenericReadMode0_24_1_3_Shifted. The sector counts are
// needed in the name because the same mode runs with two sets of them.
std::string SteadyName(const ::testing::TestParamInfo<SteadyCase>& info) {
  const SteadyCase& c = info.param;
  return std::string(c.personality) + "ReadMode" + std::to_string(c.readMode) + "_" +
         std::to_string(c.readSectors) + "_" + std::to_string(c.compareSectors) + "_" +
         std::to_string(c.overlapSectors) + (c.shifted ? "_Shifted" : "");
}

class JitterSteadyAudio : public NativeDriveTest, public ::testing::WithParamInterface<SteadyCase> {};

// Jitter correction must not pick a wrong match when many positions look alike. The unshifted
// cases check that correction does no harm to reads that were right; the shifted ones check that
// it still finds the true position where the audio allows that.
TEST_P(JitterSteadyAudio, RipsEqualTheImageBytes) {
  const SteadyCase c = GetParam();
  testsupport::CdImageSpec spec;
  testsupport::CdImageTrack t;
  for (const Stretch& s : kSteadyTrack) t.sectors += s.sectors;
  t.samples = SteadySample;
  spec.tracks = {t};
  Start(spec, PersonalityNamed(c.personality));
  drive->SetReadMethod(c.readMode);
  drive->SetUseJitter(1);
  drive->SetReadSectors(c.readSectors);
  drive->SetJitterCompareSectors(c.compareSectors);
  drive->SetJitterOverlapSectors(c.overlapSectors);
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  int shiftedReads = 0;
  if (c.shifted) {
    // Reads land off by up to the overlap minus the compare length, wherever the audio can show
    // where they really start: a compare window in steady audio matches everywhere in it (a
    // tone: every period, so only shifts below half a period can be told).
    const int most = (c.overlapSectors - c.compareSectors) * 2352;
    const std::vector<int> shifts = {4, -most, 396, -196, most, 2352 - 8, -4, 196, -2352};
    const int jos = c.overlapSectors, jcs = c.compareSectors;
    testsupport::VirtualCdFaults::Of(disc->drive).SetReadShiftFunction([=, &shiftedReads](uint64_t k, uint32_t lba, uint32_t) {
      if (int(lba) <= first) return 0;
      const int shift = shifts[k % shifts.size()];
      // The frames of the compare window.
      const int64_t from = (int64_t(lba) + jos - jcs - first) * 588;
      const int64_t to = (int64_t(lba) + jos - first) * 588;
      bool unique = false, tone = false;
      // A step of 49 frames looks at 12 points per sector. Window and stretches both begin on
      // sector boundaries, so no stretch inside the window can be stepped over.
      for (int64_t f = std::max<int64_t>(from, 0); f < to; f += 49) {
        const Steady kind = SteadyKindAt(f);
        unique |= kind == Steady::Music || kind == Steady::NearSilence;
        tone |= kind == Steady::Tone;
      }
      // Half a period of the tone is 50 frames, or 200 bytes. A shift of 196 bytes (49 frames) can
      // still be told, but 396 bytes (99 frames) looks the same as one frame the other way. One
      // window sector of Music or NearSilence is enough to allow any shift in the list.
      if (!unique && !(tone && std::abs(shift) < 200)) return 0;
      ++shiftedReads;
      return shift;
    });
  }
  const auto expected = Expected(1);
  const cdtest::WavFile wav = RipToWav(first, end);
  ASSERT_TRUE(lastWavOk);
  EXPECT_TRUE(wav.data == expected);
  EXPECT_TRUE(RipToMemory(first, end) == expected);
  if (c.shifted) {
    // The count covers both rips. It guards against a pass in which the conditions above had left
    // nearly every read in place.
    EXPECT_GT(shiftedReads, 20);
  }
  // The installed function refers to the local counter, so it is removed before that counter goes
  // out of scope.
  testsupport::VirtualCdFaults::Of(disc->drive).ClearFaults();
}

// Eight modes, each with and without shifts and with two sets of lengths, give 32 cases. The set
// 24, 1, 3 is the drive's default; 13, 2, 7 makes the overlap more than half of a chunk.
std::vector<SteadyCase> SteadyCases() {
  const std::vector<std::pair<const char*, int>> methods = {
      {"Generic", 0}, {"Generic", 1}, {"Generic", 2}, {"Generic", 3},
      {"D8", 4},      {"D4", 5},      {"D4", 6},      {"Legacy", 7}};
  std::vector<SteadyCase> cases;
  for (const auto& [personality, mode] : methods) {
    for (bool shifted : {false, true}) {
      cases.push_back({personality, mode, 24, 1, 3, shifted});
      cases.push_back({personality, mode, 13, 2, 7, shifted});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(NativeDrive, JitterSteadyAudio, ::testing::ValuesIn(SteadyCases()),
                         SteadyName);

// ---- read errors and stop ----

TEST_F(NativeDriveTest, TransientErrorsWithinTheAttemptsAreAbsorbed) {
  Start(CdImage::AudioTracks({200}));
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  // The sector fails twice, and with the default of 3 attempts the third one succeeds.
  testsupport::VirtualCdFaults::Of(disc->drive).AddTransientReadError(first + 50, 2);
  const cdtest::WavFile wav = RipToWav(first, end);
  EXPECT_TRUE(lastWavOk);
  EXPECT_TRUE(wav.data == Expected(1));
}

TEST_F(NativeDriveTest, AChunkThatFailsEveryAttemptFailsTheRip) {
  Start(CdImage::AudioTracks({200}));
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  // Three failures use up the default setting of 3, which shows that the setting counts all the
  // attempts and not the extra ones after the first.
  testsupport::VirtualCdFaults::Of(disc->drive).AddTransientReadError(first + 50, 3);
  RipToWav(first, end);
  EXPECT_FALSE(lastWavOk);
  // The transient error is removed first, so that the memory rip can fail only because of the
  // permanent one.
  testsupport::VirtualCdFaults::Of(disc->drive).ClearReadErrors();
  testsupport::VirtualCdFaults::Of(disc->drive).AddPermanentReadError(first + 120);
  EXPECT_TRUE(RipToMemory(first, end).empty());
  EXPECT_FALSE(lastMemoryOk);
  // With correction on, the rip takes the separate jitter path, which has to report the bad sector
  // as well.
  drive->SetUseJitter(1);
  RipToWav(first, end);
  EXPECT_FALSE(lastWavOk);
}

TEST_F(NativeDriveTest, StopDuringARipReturnsPromptlyAndKeepsTheFile) {
  Start(CdImage::AudioTracks({2000}));
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  // Slowing the READ CD command (0xBE) keeps the rip going long enough for the other thread to see
  // some progress and stop it midway.
  testsupport::VirtualCdFaults::Of(disc->drive).SetCommandDelay(40, 0xBE);
  std::thread stopper([this] {
    // The wait has a time limit, and stop is set even when it runs out, so that join below cannot
    // hang on a rip that makes no progress.
    testsupport::WaitFor([this] { return progress.load() >= 5; }, 120000);
    stop = 1;
  });
  const cdtest::WavFile wav = RipToWav(first, end);
  stopper.join();
  EXPECT_FALSE(lastWavOk);
  // Stopped where it was: the rest of the track was never read.
  EXPECT_LT(progress.load(), 100);
  // The file is there with the provisional header; deleting it is the caller's decision.
  ASSERT_TRUE(wav.valid);
  EXPECT_EQ(wav.dataSize, 0u);
}

TEST_F(NativeDriveTest, StopDuringTheSecondChunkOfAMemoryReadGivesNothing) {
  Start(CdImage::AudioTracks({100}));
  drive->SetReadSectors(24);
  const int first = drive->GetTrackStart(1);
  // The shift function serves only as a hook into the read here: it returns 0, so the data stays
  // correct. The stop alone has to make the result empty, and not a partial buffer of the chunks
  // already read.
  testsupport::VirtualCdFaults::Of(disc->drive).SetReadShiftFunction([this](uint64_t k, uint32_t, uint32_t) {
    if (k == 1) stop = 1;  // while the second chunk is read
    return 0;
  });
  EXPECT_TRUE(RipToMemory(first, first + 100).empty());
  EXPECT_FALSE(lastMemoryOk);
}

// ---- the chunk loop ----

std::vector<int> ReadLengths(const VirtualCdDrive& d) {
  std::vector<int> n;
  for (const auto& c : d.CommandLog()) {
    // READ CD holds its sector count in bytes 6 to 8 of the command, highest first, so byte 8
    // alone is enough for counts up to 255.
    if (c.cdb[0] == 0xBE) n.push_back(c.cdb[8]);
  }
  return n;
}

TEST_F(NativeDriveTest, ChunksCoverTheRangeExactly) {
  Start(CdImage::AudioTracks({100}));
  // ReadLengths looks at 0xBE commands only, and with read mode 1 the generic drive is read
  // through that command.
  drive->SetReadMethod(1);
  drive->SetReadSectors(24);
  // Starting the drive sends commands of its own, so the log is emptied just before the rip that
  // is measured.
  disc->drive->ClearCommandLog();
  // The end is exclusive: 10 to 35 is 25 sectors, read as one full chunk of 24 and a last one of
  // 1.
  EXPECT_EQ(RipToMemory(10, 35).size(), 25u * 2352);
  EXPECT_EQ(ReadLengths(*disc->drive), (std::vector<int>{24, 1}));
  disc->drive->ClearCommandLog();
  // 48 sectors divide evenly into two chunks, and no read of length zero may follow them.
  EXPECT_EQ(RipToMemory(10, 58).size(), 48u * 2352);
  EXPECT_EQ(ReadLengths(*disc->drive), (std::vector<int>{24, 24}));
}

TEST_F(NativeDriveTest, AnEmptyRangeSendsNoReadAndSucceeds) {
  Start(CdImage::AudioTracks({100}));
  drive->SetReadMethod(1);
  disc->drive->ClearCommandLog();
  EXPECT_TRUE(RipToMemory(20, 20).empty());
  // A failed rip also returns an empty buffer, so only this flag shows that the empty range
  // succeeded.
  EXPECT_TRUE(lastMemoryOk);
  const cdtest::WavFile wav = RipToWav(20, 20);
  EXPECT_TRUE(lastWavOk);
  EXPECT_EQ(wav.dataSize, 0u);
  // The log has not been cleared in between, so this covers both the memory and the file rip.
  EXPECT_TRUE(ReadLengths(*disc->drive).empty());
}

TEST_F(NativeDriveTest, ChunkAndAttemptSettingsOutsideTheirRangeAreClamped) {
  Start(CdImage::AudioTracks({100}));
  drive->SetReadMethod(1);
  // Zero attempts must still mean one, or no sector would ever be read.
  drive->SetReadRetries(0);
  // A chunk length of 0 is raised to 1, so three sectors take three reads. Left at 0, the loop
  // could not advance.
  drive->SetReadSectors(0);
  disc->drive->ClearCommandLog();
  EXPECT_TRUE(RipToMemory(0, 3) == disc->image.ExpectedBytes(0, 3));
  EXPECT_EQ(ReadLengths(*disc->drive), (std::vector<int>{1, 1, 1}));
  // The large value is limited by the range at the latest: 100 sectors arrive in a single read.
  // The exact upper limit is not tested here.
  drive->SetReadSectors(1000);
  disc->drive->ClearCommandLog();
  EXPECT_TRUE(RipToMemory(0, 100) == disc->image.ExpectedBytes(0, 100));
  EXPECT_EQ(ReadLengths(*disc->drive), (std::vector<int>{100}));
}

TEST_F(NativeDriveTest, AMemoryReadLargerThanItsCapacityFails) {
  Start(CdImage::AudioTracks({100}));
  // On entry size tells how much the caller can take: 23520 bytes, while 20 sectors need 47040.
  // The call has to refuse and not cut the data short.
  size_t size = 10 * 2352;
  EXPECT_EQ(drive->ExtractToMemory(0, 20, &progress, &stop, false, 1, &size), nullptr);
}

TEST_F(NativeDriveTest, ReadModeValuesMapToLayerMethods) {
  Start(CdImage::AudioTracks({10}));
  // Modes 0 to 2 keep their number, and from mode 3 on the layer's number is one higher, as no
  // mode maps to layer method 3. Stored mode values depend on this table.
  const int expected[] = {0, 1, 2, 4, 5, 6, 7, 8};
  for (int mode = 0; mode < 8; ++mode) {
    drive->SetReadMethod(mode);
    EXPECT_EQ(drive->BuildOpenParams().readMethod, expected[mode]) << mode;
  }
  EXPECT_STREQ(GetReadMethodCaption(3), "SCSI - Generic, read 10");
  EXPECT_STREQ(GetReadMethodCaption(8), "");
}

// ---- output files ----

TEST_F(NativeDriveTest, AFullDiskFailsTheExtraction) {
  Start(CdImage::AudioTracks({100}));
  // On Linux /dev/full can be opened, but writes to it fail with "no space left", so the failure
  // comes from writing and not from creating the file.
  EXPECT_FALSE(drive->ExtractToWavFile(CStr("/dev/full"), 0, 100, &progress, &stop, false, 44100));
}

TEST_F(NativeDriveTest, AFileThatCannotBeCreatedIsReported) {
  Start(CdImage::AudioTracks({20}));
  testsupport::ScriptedMessageBox boxes;
  const std::string path = dir.File("plain") + "/sub/x.wav";
  // A plain file stands where the path needs a folder, so creating the WAV fails whatever rights
  // the test runs with.
  testsupport::WriteFile(dir.File("plain"), "not a folder");
  EXPECT_FALSE(drive->ExtractToWavFile(CStr(path.c_str()), 0, 20, &progress, &stop, false, 44100));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            "Unable to create a new audio file in selected folder!\r\n\r\nFile to create: " + path);
}

TEST_F(NativeDriveTest, WithoutADiscNothingIsReadOrCreated) {
  Start(CdImage::AudioTracks({20}));
  // The disc is taken out only now because Start insists on one being present.
  disc->drive->SetMediumPresent(false);
  // The drive has to be asked again before it notices the change; this also empties the track
  // list.
  EXPECT_FALSE(drive->ReinitAndCheckDisc());
  EXPECT_EQ(drive->GetTrackCount(), 0);
  const std::string path = dir.File("none.wav");
  EXPECT_FALSE(drive->ExtractToWavFile(CStr(path.c_str()), 0, 20, &progress, &stop, false, 44100));
  EXPECT_FALSE(std::filesystem::exists(path));
  // 100000 bytes is more than the 47040 that 20 sectors need, so the capacity cannot be the reason
  // for the failure below.
  size_t size = 100000;
  EXPECT_EQ(drive->ExtractToMemory(0, 20, &progress, &stop, false, 1, &size), nullptr);
  disc->drive->SetMediumPresent(true);
  EXPECT_TRUE(drive->ReinitAndCheckDisc());
}

TEST_F(NativeDriveTest, ADiscChangeIsSeenByTheNextTableOfContents) {
  Start(CdImage::AudioTracks({20, 30}));
  CdImage other(CdImage::AudioTracks({40, 50, 60}));
  disc->drive->ChangeDisc(other.CuePath());
  EXPECT_TRUE(drive->ReinitAndCheckDisc());
  EXPECT_EQ(drive->GetTrackCount(), 3);
  // The last track has no successor, so its end is the lead-out of the new disc.
  EXPECT_EQ(drive->GetTrackEnd(3), static_cast<int>(other.LeadOut()));
}

// ---- table of contents, times, names, speeds ----

TEST_F(NativeDriveTest, TrackTimesFromTheTableOfContents) {
  // The second length works out as 4500 * 61 / 60 = 4575 sectors, or 61 seconds.
  Start(CdImage::AudioTracks({1000, 4500 * 61 / 60}));
  EXPECT_EQ(drive->GetTrackLengthSeconds(1), 13u);
  unsigned s = 0, f = 0;
  drive->GetTrackLength(1, &s, &f);
  EXPECT_EQ(s, 13u);
  // At 75 sectors per second, 1000 sectors are 13 seconds (975 sectors) with 25 left over. Whole
  // seconds are rounded down.
  EXPECT_EQ(f, 25u);
  // Both output pointers are optional.
  drive->GetTrackLength(1, nullptr, nullptr);
  EXPECT_EQ(drive->GetTrackSizeBytes(1), 1000 * 2352);
  EXPECT_EQ(drive->GetDiscLengthSeconds(), (1000u + 4575u) / 75);
  CStr text;
  drive->GetTrackStartText(2, text);
  EXPECT_EQ(text, "00:13");
  drive->GetTrackEndText(2, text);
  // The disc ends at sector 5575, and 5575 / 75 is 74 whole seconds, shown as 01:14.
  EXPECT_EQ(text, "01:14");
  // Track numbers outside the table, here 0 and 101, give zero and not an error.
  drive->GetTrackStartText(101, text);
  EXPECT_EQ(text, "00:00");
  EXPECT_EQ(drive->GetTrackStart(0), 0);
  EXPECT_EQ(drive->GetTrackStart(101), 0);
  EXPECT_TRUE(drive->GetCdTextTitle(1).IsEmpty());
  EXPECT_TRUE(drive->GetCdTextAlbum().IsEmpty());
}

TEST(FormatTrackTime, HoursOnlyWhenNeeded) {
  CStr s;
  FormatTrackTime(3725, s);
  // 3725 is 3600 + 2 * 60 + 5. Below an hour the hours field is left out, but minutes keep their
  // two digits.
  EXPECT_EQ(s, "01:02:05");
  FormatTrackTime(125, s);
  EXPECT_EQ(s, "02:05");
  FormatTrackTime(0, s);
  EXPECT_EQ(s, "00:00");
}

TEST_F(NativeDriveTest, NamesCarryTheLetterOfTheirDrive) {
  CdImage second(CdImage::AudioTracks({10}));
  Start(CdImage::AudioTracks({10}));
  {
    // Both drives must be visible before the new drive object is made, because its constructor and
    // Init build the letters and the table.
    cdtest::ScopedVirtualDrives env({disc->image.CuePath(), second.CuePath()});
    drive->Shutdown();
    drive = std::make_unique<CCdDriveNative>();
    ASSERT_TRUE(drive->Init());
    const CdDeviceDescriptor a = cdtest::DescriptorOf(disc->image.CuePath());
    const CdDeviceDescriptor b = cdtest::DescriptorOf(second.CuePath());
    ASSERT_GE(drive->GetDriveCount(), 2);
    for (int i = 0; i < drive->GetDriveCount(); ++i) {
      const CdDriveEnumEntry& e = drive->DriveTable().entries[i];
      // Letters are looked up by address, since the order of the table need not follow the order
      // of the images. Entries that belong to neither image get 0 and are skipped.
      const char expected = e.target == a.target && e.adapter == a.host ? a.letter
                            : e.target == b.target && e.adapter == b.host ? b.letter
                                                                          : 0;
      if (!expected) continue;
      EXPECT_EQ(drive->m_driveLetters[i], expected);
      EXPECT_EQ(drive->GetDriveName(i), CStr(std::string(1, expected) + ": TRACKWRT VIRTUAL CD-ROM "));
    }
    // The index just past the last drive gives an empty name.
    EXPECT_TRUE(drive->GetDriveName(drive->GetDriveCount()).IsEmpty());
  }
}

TEST_F(NativeDriveTest, SpeedsInMultiplesOfTheSingleSpeed) {
  Start(CdImage::AudioTracks({10}));
  EXPECT_EQ(drive->GetMaxSpeed(), 40);
  drive->SetSpeed(8);
  EXPECT_EQ(drive->GetSpeed(), 8);
  // One speed step is 176 KB/s, so 8 times comes to 1408.
  EXPECT_EQ(disc->drive->ReadSpeedKBs(), 1408u);
}

TEST_F(NativeDriveTest, SpeedIsUnknownWhenNoDriveAnswers) {
  Start(CdImage::AudioTracks({10}));
  // An index with no drive behind it. Both getters must report unknown, and setting a speed must
  // simply return.
  drive->m_currentDrive = 99;
  EXPECT_EQ(drive->GetSpeed(), kCdSpeedUnknown);
  EXPECT_EQ(drive->GetMaxSpeed(), kCdSpeedUnknown);
  drive->SetSpeed(4);
  // A drive without the capabilities page cannot say either.
  drive->m_currentDrive = 0;
  drive->Shutdown();
  VirtualCdPersonality bare = VirtualCdPersonality::Generic();
  bare.page2A.clear();
  disc->drive->SetPersonality(bare);
  ASSERT_TRUE(drive->Init());
  // The table was rebuilt by Init, so the index is looked up again for the same disc.
  drive->SelectDrive(cdtest::DriveIndexOf(disc->image.CuePath()));
  EXPECT_EQ(drive->GetSpeed(), kCdSpeedUnknown);
  EXPECT_EQ(drive->GetMaxSpeed(), kCdSpeedUnknown);
}

TEST_F(NativeDriveTest, PerDriveSettingsAreKeptByDriveIndex) {
  Start(CdImage::AudioTracks({10}));
  const int i = drive->m_currentDrive;
  // These are the defaults of a drive without stored settings, which hold only because SetUp
  // removed the section. Other tests here count on 3 attempts and on 1 compared of 3 overlapping
  // sectors.
  EXPECT_EQ(drive->GetReadSectors(), 24);
  EXPECT_EQ(drive->GetReadRetries(), 3);
  EXPECT_EQ(drive->GetReadMethod(), 0);
  EXPECT_EQ(drive->GetSwapChannels(), 0);
  EXPECT_EQ(drive->GetUseJitter(), 0);
  EXPECT_EQ(drive->GetJitterCompareSectors(), 1);
  EXPECT_EQ(drive->GetJitterOverlapSectors(), 3);
  drive->SetReadSectors(12);
  drive->SetJitterOverlapSectors(5);
  // The setters write to the profile at once, under a key that ends in the drive index, so the
  // values do not depend on an orderly shutdown.
  EXPECT_EQ(Profile::GetInt("Settings", "RRS" + std::to_string(i), 0), 12);
  EXPECT_EQ(Profile::GetInt("Settings", "JOS" + std::to_string(i), 0), 5);
  EXPECT_EQ(Profile::GetInt("Settings", "CDDrv", -1), i);
  drive->Shutdown();
  // Shutdown records the drive that was in use, under a key separate from the selection checked
  // above.
  EXPECT_EQ(Profile::GetInt("Settings", "WorkCDID", -1), i);
  // Released here so that TearDown does not shut the same drive down a second time.
  drive.reset();
}

TEST_F(NativeDriveTest, StoredDriveIndexBelowZeroSelectsTheFirst) {
  // Written before the object is made, because the constructor is what reads the index and
  // corrects it.
  Profile::WriteInt("Settings", "CDDrv", -1);
  CCdDriveNative d;
  EXPECT_EQ(d.m_currentDrive, 0);
}

TEST_F(NativeDriveTest, AtMostEightDriveLettersAreListed) {
  std::vector<std::unique_ptr<CdImage>> images;
  std::vector<std::string> paths;
  // Nine drives are one more than the list can hold.
  for (int i = 0; i < 9; ++i) {
    images.push_back(std::make_unique<CdImage>(CdImage::AudioTracks({5})));
    paths.push_back(images.back()->CuePath());
  }
  cdtest::ScopedVirtualDrives env(paths);
  CCdDriveNative d;
  EXPECT_EQ(d.m_driveLetterCount, 8);
  const auto all = EnumerateCdDevices();
  // The eight that remain are the first ones of the enumeration, in the same order.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d.m_driveLetters[i], all[i].letter);
}

// ---- the combo box and the accessor ----

class RecordingCombo : public ICdDriveCombo {
public:
  void ResetContent() override { items.clear(), selection = -1; }
  void AddString(const std::string& text) override { items.push_back(text); }
  // An index outside the list clears the selection to -1, as a Windows combo box does, so a stale
  // drive index passed straight through would be noticed.
  void SetCurSel(int index) override { selection = index >= 0 && index < int(items.size()) ? index : -1; }
  int GetCurSel() const override { return selection; }
  void EnableWindow(bool enable) override { enabled = enable; }
  std::vector<std::string> items;
  int selection = -1;
  bool enabled = false;
};

TEST_F(NativeDriveTest, TheDriveComboListsEveryDriveAndFollowsTheRun) {
  Start(CdImage::AudioTracks({10}));
  testsupport::FakeApplication app;
  RecordingCombo combo;
  drive->FillDriveCombo(combo);
  EXPECT_EQ(static_cast<int>(combo.items.size()), drive->GetDriveCount());
  EXPECT_EQ(combo.selection, drive->m_currentDrive);
  EXPECT_EQ(combo.enabled, theSettings.IsSourceCd());
  // While a run is in progress the box must be disabled whatever the source setting says.
  app.busy = true;
  drive->m_currentDrive = 50;
  drive->FillDriveCombo(combo);
  // Drive 50 does not exist, so the first entry is chosen and the box is not left without a
  // selection.
  EXPECT_EQ(combo.selection, 0);
  EXPECT_FALSE(combo.enabled);
}

// The other kind of drive object, as its implementation would register it.
class OtherKindDrive : public CCdDrive {
public:
  // The counter belongs to the test and is only pointed to, so it must outlive the object.
  explicit OtherKindDrive(int* shutdowns) : m_shutdowns(shutdowns) {}
  // The one override with an effect: it lets the test count how often the accessor shuts the
  // object down. The rest return empty values to satisfy the interface.
  void Shutdown() override { ++*m_shutdowns; }
  void RefreshToc() override {}
  CStr GetDriveName(int) override { return CStr(); }
  int GetDriveCount() override { return 0; }
  void SelectDrive(int) override {}
  void Reinit() override {}
  std::unique_ptr<uint8_t[]> ReadToMemory(int, int, CdProgress*, const CdStopFlag*, bool, int,
                                          size_t*) override {
    return nullptr;
  }
  bool ReadToWavFile(FILE*, int, int, CdProgress*, const CdStopFlag*, bool, int) override { return false; }
  bool ReadToWavFileJitter(FILE*, int, int, CdProgress*, const CdStopFlag*, bool, int) override {
    return false;
  }
  std::unique_ptr<uint8_t[]> ReadToMemoryJitter(int, int, CdProgress*, const CdStopFlag*, bool, int,
                                                size_t*) override {
    return nullptr;
  }
  int GetTrackCount() override { return 0; }
  bool IsAudioTrack(int) override { return false; }
  int GetTrackStart(int) override { return 0; }
  int GetTrackEnd(int) override { return 0; }
  CStr GetCdTextTitle(int) override { return CStr(); }
  CStr GetCdTextAlbum() override { return CStr(); }
  CStr GetCdTextArtist() override { return CStr(); }
  void GetTrackStartText(int, CStr&) override {}
  int GetSpeed() override { return 0; }
  int GetMaxSpeed() override { return 0; }
  void SetSpeed(int) override {}

private:
  int* m_shutdowns;
};

// The kind is read from the profile when GetCdDrive is called. If it differs from the existing
// object's kind, that object is shut down and replaced; otherwise the same object is returned.
TEST_F(NativeDriveTest, GetCdDriveShutsTheOldKindDownBeforeMakingTheOther) {
  cdtest::VirtualDisc vd(CdImage::AudioTracks({10}));
  Profile::WriteInt("Settings", "CDDrvInterface", 0);
  // Without a replacement, kind 0 is the drive over the WinAspi layer.
  EXPECT_NE(dynamic_cast<CCdDriveWinAspi*>(GetCdDrive()), nullptr);
  Profile::WriteInt("Settings", "CDDrvInterface", 1);
  CCdDrive* d = GetCdDrive();
  ASSERT_NE(d, nullptr);
  EXPECT_NE(dynamic_cast<CCdDriveNative*>(d), nullptr);
  Profile::WriteInt("Settings", "CDDrvInterface", 0);

  int shutdowns = 0;
  SetWinAspiCdDriveFactory([&] { return std::make_unique<OtherKindDrive>(&shutdowns); });
  // Starting the native drive brings the transport layer up, so that finding it down after the
  // switch means something. The pointer d must not be used after the next GetCdDrive call, which
  // replaces the object.
  d->Init();
  CCdDrive* other = GetCdDrive();
  EXPECT_NE(dynamic_cast<OtherKindDrive*>(other), nullptr);
  // The built-in layer was shut down with its object.
  EXPECT_EQ(CdGetTransportKind(), CdTransportNone);
  // With the setting unchanged, the existing object comes back and the factory is not asked again.
  EXPECT_EQ(GetCdDrive(), other);
  Profile::WriteInt("Settings", "CDDrvInterface", 1);
  CCdDrive* native = GetCdDrive();
  EXPECT_NE(dynamic_cast<CCdDriveNative*>(native), nullptr);
  EXPECT_EQ(shutdowns, 1);
  // The shared object and then the factory are dropped, because the factory refers to the local
  // counter and a later test must not reach it.
  ReleaseCdDrive();
  SetWinAspiCdDriveFactory(nullptr);
}

}  // namespace
