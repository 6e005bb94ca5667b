// The WinAspi back end (the layer over our ASPI manager library and CCdDriveWinAspi) over virtual
// drives: every track rips to the image's bytes and to what the native back end rips, jitter
// within the overlap is corrected, read errors and misses fail the rip, stop, the request
// pattern, CD-Text, names, speeds, and a missing manager library.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cdrom/CdDrive.h"
#include "cdrom/CdDriveNative.h"
#include "cdrom/CdDriveWinAspi.h"
#include "cdrom/WinAspi.h"
#include "platform/Profile.h"
#include "platform/SharedLibrary.h"
#include "tests/cdrom/CdTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualCdFaults.h"

using testsupport::CdImage;

namespace {

// Puts a virtual disc behind the ASPI layer and works CCdDriveWinAspi over it. Start mounts the
// image, finds its adapter, target and lun among the drives the layer lists and selects that
// drive. The tests then rip through the inherited helpers, which leave their outcome in progress,
// lastWavOk and lastMemoryOk, and compare the bytes with those computed from the image. Faults and
// Reads work on the same virtual drive, so a test can disturb the reads and also see which
// requests were sent. Both dereference disc, so Start has to come first.
class WinAspiDriveTest : public ::testing::Test, protected cdtest::DriveRips {
protected:
  void SetUp() override {
    cdtest::UsePrivateKernelObjects();
    // Tests here write CDDrvInterface to this section, and a value left behind would pick the back
    // end for a later test.
    Profile::DeleteSection("Settings");
    WinAspiSetLibraryFolder(TW_PROGRAM_DIR);
  }
  void TearDown() override {
    // The drive goes before WinAspiUnload because it works through that layer. It is null in a
    // test that never calls Start.
    if (drive) drive->Shutdown();
    drive.reset();
    WinAspiUnload();
    WinAspiSetLibraryFolder("");
  }

  // The WinAspi drive with the image's drive selected.
  void Start(const testsupport::CdImageSpec& spec) {
    disc = std::make_unique<cdtest::VirtualDisc>(spec);
    drive = std::make_unique<CCdDriveWinAspi>();
    ASSERT_TRUE(drive->Init());
    const CdDeviceDescriptor d = cdtest::DescriptorOf(disc->image.CuePath());
    int index = -1;
    // The order of the layer's list is not assumed. WinAspiGetDriveInfo has no index and reports
    // on the active drive, so each one is made active in turn and its address compared. The loop
    // leaves the last drive active, not the matching one, so SelectDrive must follow.
    for (int i = 0; i < drive->GetDriveCount(); ++i) {
      WinAspiSetActiveDrive(i);
      const WinAspiDriveRecord r = WinAspiGetDriveInfo();
      if (r.adapter == d.host && r.target == d.target && r.lun == d.lun) index = i;
    }
    ASSERT_GE(index, 0);
    drive->SelectDrive(index);
    ASSERT_TRUE(drive->m_discPresent.load());
  }

  using DriveRips::RipToMemory;
  // Sectors run from first up to but not including end, so (500, 505) is five sectors. Declaring
  // this overload would hide the inherited ones without the using line above.
  std::vector<uint8_t> RipToMemory(int first, int end) { return RipToMemory(*drive, first, end); }
  testsupport::VirtualCdFaults& Faults() { return testsupport::VirtualCdFaults::Of(disc->drive); }
  // Reads after the first one of a rip land `shifts[k]` bytes off, in turn.
  void ShiftLaterReads(std::vector<int> shifts) {
    const int first = drive->GetTrackStart(1);
    Faults().SetReadShiftFunction([shifts, first](uint64_t k, uint32_t lba, uint32_t) {
      // The opening read has nothing before it to be aligned with, so a shift there could not be
      // corrected and would move the whole rip.
      if (static_cast<int>(lba) <= first) return 0;
      // The shift follows the running read count, not the position. A request read again therefore
      // gets the next shift of the list, or the same one if the list has a single entry.
      return shifts[k % shifts.size()];
    });
  }
  // Start and length of every READ CD sent.
  std::vector<std::pair<int, int>> Reads() const {
    std::vector<std::pair<int, int>> reads;
    for (const auto& c : disc->drive->CommandLog()) {
      if (c.cdb[0] != 0xBE) continue;
      // The start is big-endian in bytes 2 to 5 and the length in bytes 7 and 8: 00 00 00 13 with
      // 00 1A gives {19, 26}. Byte 6, the top of the length, is left out, so this holds for
      // requests below 65536 sectors.
      reads.emplace_back((c.cdb[2] << 24) | (c.cdb[3] << 16) | (c.cdb[4] << 8) | c.cdb[5],
                         (c.cdb[7] << 8) | c.cdb[8]);
    }
    return reads;
  }

  std::unique_ptr<CCdDriveWinAspi> drive;
};

using cdtest::ThreeTracksAndData;

TEST_F(WinAspiDriveTest, EveryTrackRipsToTheSameBytesAsWithTheNativeBackEnd) {
  Start(ThreeTracksAndData());
  ASSERT_EQ(drive->GetTrackCount(), 4);
  CCdDriveNative native;
  ASSERT_TRUE(native.Init());
  // The index found by Start belongs to the ASPI layer's list, so the native drive is looked up by
  // its cue path.
  native.SelectDrive(cdtest::DriveIndexOf(disc->image.CuePath()));
  for (int t = 1; t <= 3; ++t) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(drive->IsAudioTrack(t));
    const int first = drive->GetTrackStart(t), end = drive->GetTrackEnd(t);
    EXPECT_EQ(first, native.GetTrackStart(t));
    EXPECT_EQ(end, native.GetTrackEnd(t));
    // Taken from the image, so an error common to both back ends still shows.
    const auto expected = disc->image.ExpectedBytes(first, end);
    const cdtest::WavFile wav = RipToWav(*drive, first, end);
    ASSERT_TRUE(lastWavOk);
    EXPECT_EQ(progress.load(), 100);
    EXPECT_TRUE(wav.data == expected);
    EXPECT_TRUE(RipToMemory(first, end) == expected);
    // A finished memory rip leaves progress at 50, where the WAV rip above ends at 100.
    EXPECT_EQ(progress.load(), 50);
    // The WAV formats and the channel swap, in memory and in files, as the native drive has them.
    for (const bool swap : {false, true}) {
      drive->SetSwapChannels(swap);
      for (const auto& [mono, rate] : {std::pair{false, 44100}, {true, 22050}, {false, 48000}}) {
        EXPECT_TRUE(RipToWav(*drive, first, end, mono, rate).data ==
                    RipToWav(native, first, end, mono, rate).data);
        EXPECT_TRUE(RipToMemory(*drive, first, end, mono, rate) ==
                    RipToMemory(native, first, end, mono, rate));
      }
    }
    // Off again before the next track, whose first comparison is with the image's unswapped bytes.
    drive->SetSwapChannels(0);
  }
  EXPECT_FALSE(drive->IsAudioTrack(4));
  native.Shutdown();
}

TEST_F(WinAspiDriveTest, RequestsOverlapBySevenSectorsAndCoverTheRangeExactly) {
  Start(CdImage::AudioTracks({1100}));
  disc->drive->ClearCommandLog();
  EXPECT_TRUE(RipToMemory(0, 1000) == disc->image.ExpectedBytes(0, 1000));
  const auto reads = Reads();
  ASSERT_GE(reads.size(), 3u);
  // A request is 26 sectors and the next starts 7 before its end: 0 + 26 - 7 = 19, then 19 + 26 -
  // 7 = 38.
  EXPECT_EQ(reads[0], (std::pair{0, 26}));
  EXPECT_EQ(reads[1], (std::pair{19, 26}));
  EXPECT_EQ(reads[2], (std::pair{38, 26}));
  // The track goes on to 1100, so a read past the range would succeed and go unnoticed in the
  // bytes. Stepping by 19, a request at 988 has to be cut to 12 sectors.
  for (const auto& [lba, n] : reads) EXPECT_LE(lba + n, 1000);
  // A rip shorter than the overlap reads only its own sectors.
  disc->drive->ClearCommandLog();
  EXPECT_TRUE(RipToMemory(500, 505) == disc->image.ExpectedBytes(500, 505));
  EXPECT_EQ(Reads(), (std::vector<std::pair<int, int>>{{500, 5}}));
  disc->drive->ClearCommandLog();
  // An empty range gives no bytes, just as a failed rip does; lastMemoryOk is what tells the two
  // apart.
  EXPECT_TRUE(RipToMemory(20, 20).empty());
  EXPECT_TRUE(lastMemoryOk);
  EXPECT_TRUE(Reads().empty());
}

TEST_F(WinAspiDriveTest, ShiftsWithinTheOverlapGiveTheExactBytes) {
  Start(CdImage::AudioTracks({700}));
  // The overlap is 7 * 2352 = 16464 bytes. The largest shift here is 6 * 2352 = 14112, and each
  // one is a multiple of 4, the size of a stereo sample.
  ShiftLaterReads({4, -4, 4704, -4704, 1200, 0, -9408, 2352, -2352, 40, 4700, 6 * 2352});
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  EXPECT_TRUE(RipToWav(*drive, first, end).data == Expected(1));
  EXPECT_TRUE(lastWavOk);
  EXPECT_TRUE(RipToMemory(first, end) == Expected(1));
  // Zero misses shows that the shifted reads were placed as they came, not replaced by reading
  // again.
  EXPECT_EQ(WinAspiGetJitterMisses(), 0);
}

TEST_F(WinAspiDriveTest, AJitterMissIsNeverTakenAsAMatch) {
  Start(CdImage::AudioTracks({700}));
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  // Beyond the overlap, or part of a sample: no position matches and the rip fails.
  for (const int shift : {8 * 2352 + 4, 2}) {
    SCOPED_TRACE(shift);
    // The overlap is 16464 bytes and the first shift 18820; the second is half of a 4-byte sample.
    // With one entry in the list a repeated read is shifted by the same amount, so retries cannot
    // help.
    ShiftLaterReads({shift});
    RipToWav(*drive, first, end);
    EXPECT_FALSE(lastWavOk);
    EXPECT_TRUE(RipToMemory(first, end).empty());
    EXPECT_FALSE(lastMemoryOk);
  }
  // One read off: that attempt misses and the request is read again.
  const uint64_t third = Faults().ReadCount() + 3;
  Faults().SetReadShiftFunction([first, third](uint64_t k, uint32_t lba, uint32_t) {
    return k == third && int(lba) > first ? 2 : 0;
  });
  EXPECT_TRUE(RipToMemory(first, end) == Expected(1));
  // The misses of the failed rips above are not included, so the count starts anew with a rip.
  EXPECT_EQ(WinAspiGetJitterMisses(), 1);
}

TEST_F(WinAspiDriveTest, AFailedReadIsAnErrorNeverSilence) {
  Start(CdImage::AudioTracks({200}));
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  // Requests start at 0, 19, 38 and 57, so sector 50 lies in the one from 38 to 63 alone and its
  // failures all fall on that request. Two failures are survived and three are not: a request gets
  // three attempts.
  Faults().AddTransientReadError(first + 50, 2);
  EXPECT_TRUE(RipToWav(*drive, first, end).data == Expected(1));
  EXPECT_TRUE(lastWavOk);
  Faults().ClearReadErrors();
  Faults().AddTransientReadError(first + 50, 3);
  RipToWav(*drive, first, end);
  EXPECT_FALSE(lastWavOk);
  Faults().ClearReadErrors();
  Faults().AddPermanentReadError(first + 120);
  // Sector 120 comes after several good requests; what they delivered must not be returned as a
  // shortened result.
  EXPECT_TRUE(RipToMemory(first, end).empty());
  EXPECT_FALSE(lastMemoryOk);
}

TEST_F(WinAspiDriveTest, StopDuringARipReturnsWithoutTheRest) {
  Start(CdImage::AudioTracks({2000}));
  const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
  // At 19 new sectors a request, the 2000 sectors take about 105 reads. The delay on each keeps
  // the rip running long enough for the other thread to stop it midway.
  Faults().SetCommandDelay(20, 0xBE);
  std::thread stopper([this] {
    testsupport::WaitFor([this] { return progress.load() >= 5; }, 120000);
    // Set even if the wait runs out, so the rip ends and the join below returns.
    stop = 1;
  });
  const cdtest::WavFile wav = RipToWav(*drive, first, end);
  stopper.join();
  EXPECT_FALSE(lastWavOk);
  EXPECT_LT(progress.load(), 100);
  ASSERT_TRUE(wav.valid);
  // The file keeps a valid header that declares no data, so a stopped rip does not pass for a
  // short track.
  EXPECT_EQ(wav.dataSize, 0u);
  // stop is still 1, which ends this rip too.
  EXPECT_TRUE(RipToMemory(first, end).empty());
}

TEST_F(WinAspiDriveTest, AMemoryReadLargerThanItsCapacityFails) {
  Start(CdImage::AudioTracks({100}));
  // On entry the size is the capacity of the buffer: 23520 bytes, while 20 sectors need 47040.
  size_t size = 10 * 2352;
  EXPECT_EQ(drive->ExtractToMemory(0, 20, &progress, &stop, false, 1, &size), nullptr);
}

TEST_F(WinAspiDriveTest, WithoutADiscTheTableIsEmptyAndNothingIsRead) {
  Start(CdImage::AudioTracks({20, 30}));
  disc->drive->SetMediumPresent(false);
  EXPECT_FALSE(drive->ReinitAndCheckDisc());
  EXPECT_EQ(drive->GetTrackCount(), 0);
  // Lookups in the emptied table answer 0, not the values of the disc that was taken out.
  EXPECT_EQ(drive->GetTrackStart(1), 0);
  EXPECT_FALSE(drive->IsAudioTrack(1));
  EXPECT_TRUE(RipToMemory(0, 20).empty());
  disc->drive->SetMediumPresent(true);
  EXPECT_TRUE(drive->ReinitAndCheckDisc());
  EXPECT_EQ(drive->GetTrackCount(), 2);
  // Valid numbers are 1 and 2 here; 0, 3 and 250 lie outside and give 0 without touching the
  // table's neighbours.
  EXPECT_EQ(drive->GetTrackStart(0), 0);
  EXPECT_EQ(drive->GetTrackEnd(3), 0);
  EXPECT_EQ(drive->GetTrackStart(250), 0);
  EXPECT_EQ(drive->GetTrackEnd(2), static_cast<int>(disc->image.LeadOut()));
}

TEST_F(WinAspiDriveTest, CdTextOfTheDisc) {
  auto spec = CdImage::AudioTracks({50, 50, 50});
  spec.title = "An Album With A Long Name";
  spec.performer = "The Performer";
  spec.tracks[0].title = "First";
  // 31 characters at 12 to a pack need three packs.
  spec.tracks[1].title = "A Second Title That Spans Packs";
  Start(spec);
  EXPECT_EQ(drive->GetCdTextAlbum(), "An Album With A Long Name");
  EXPECT_EQ(drive->GetCdTextArtist(), "The Performer");
  EXPECT_EQ(drive->GetCdTextTitle(1), "First");
  EXPECT_EQ(drive->GetCdTextTitle(2), "A Second Title That Spans Packs");
  EXPECT_EQ(drive->GetCdTextTitle(3), "");
  EXPECT_EQ(drive->GetCdTextTitle(9), "");
  // The texts go with the shutdown. TearDown calls Shutdown a second time, which has to be
  // harmless.
  drive->Shutdown();
  EXPECT_EQ(drive->GetCdTextAlbum(), "");
}

TEST(WinAspiCdText, ATextEndingInsideAPackContinuesInTheNext) {
  // Titles of tracks 1 and 2: "ABCDEFGHIJ" ends in pack 1, "XYZ..." starts there and ends in
  // pack 2.
  std::vector<uint8_t> data(4, 0);
  // The array reference accepts a literal of exactly 12 characters plus its terminator, so a wrong
  // length does not compile. With the 4-byte head and two closing bytes a pack is 18 bytes. Those
  // two, the checksum, stay zero, so the parser must not insist on them.
  const auto pack = [&](uint8_t type, uint8_t track, const char (&text)[13]) {
    const uint8_t head[4] = {type, track, 0, 0};
    data.insert(data.end(), head, head + 4);
    data.insert(data.end(), text, text + 12);
    data.push_back(0);
    data.push_back(0);
  };
  // The zero after J ends track 1. The X behind it belongs to track 2, although the head says 1.
  pack(0x80, 1, "ABCDEFGHIJ\0X");
  // The head names track 2, whose first letter came with the previous pack, so YZ has to be
  // appended to X.
  pack(0x80, 2, "YZ\0\0\0\0\0\0\0\0\0\0");
  pack(0x81, 0, "Who\0\0\0\0\0\0\0\0\0");
  CCdDriveWinAspi d;
  d.ParseCdText(data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(d.GetCdTextTitle(1), "ABCDEFGHIJ");
  EXPECT_EQ(d.GetCdTextTitle(2), "XYZ");
  EXPECT_EQ(d.GetCdTextArtist(), "Who");
}

TEST_F(WinAspiDriveTest, NamesSpeedsAndTheDriveObjectKind) {
  Start(CdImage::AudioTracks({20}));
  const int index = drive->m_currentDrive;
  const CStr name = drive->GetDriveName(index);
  EXPECT_EQ(name[0], drive->GetDriveLetter());
  EXPECT_EQ(std::string(name.GetText()).find("  "), std::string::npos);
  EXPECT_EQ(drive->GetSpeed(), 32);
  drive->SetSpeed(8);
  EXPECT_EQ(drive->GetMaxSpeed(), 9);
  // Cleared after SetSpeed, so a speed command found below was sent by the rip itself.
  disc->drive->ClearCommandLog();
  RipToMemory(0, 10);
  // Holds the verdict on the last speed command in the log. Speed 8 is 8 * 176 = 1408 kB/s, bytes
  // 05 80.
  bool sent = false;
  for (const auto& c : disc->drive->CommandLog())
    if (c.cdb[0] == 0xBB) sent = ((c.cdb[2] << 8) | c.cdb[3]) == 8 * 176;
  EXPECT_TRUE(sent);

  Profile::WriteInt("Settings", "CDDrvInterface", 0);
  // The setting is read when the drive is asked for, so the second call swaps the object made by
  // the first.
  EXPECT_NE(dynamic_cast<CCdDriveWinAspi*>(GetCdDrive()), nullptr);
  Profile::WriteInt("Settings", "CDDrvInterface", 1);
  EXPECT_NE(dynamic_cast<CCdDriveNative*>(GetCdDrive()), nullptr);
  // This shared object is not the fixture's drive, and TearDown would leave it alive.
  ReleaseCdDrive();
}

TEST_F(WinAspiDriveTest, WithoutAManagerLibraryTheBuiltInLayerIsChosenForTheNextStart) {
  WinAspiSetLibraryFolder(dir.Folder());
  // The program folder of the test holds no manager and none is on the library path.
  if (SharedLibrary().Load("wnaspi32.dll") || SharedLibrary().Load("wnaspi32_.dll"))
    GTEST_SKIP() << "a manager library is installed";
  testsupport::ScriptedMessageBox boxes;
  Profile::WriteInt("Settings", "CDDrvInterface", 0);
  CCdDriveWinAspi d;
  EXPECT_FALSE(d.Init());
  // It was set to 0 above, so the 1 was written by the failing Init.
  EXPECT_EQ(Profile::GetInt("Settings", "CDDrvInterface", 0), 1);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            "Can't find wnaspi32.dll,\n\r\nplease install an ASPI manager.\n\nElsewhere "
            "Trackwright will use rip modes without ASPI manager.");
  EXPECT_EQ(boxes.Boxes()[0].style, MsgBox::IconWarning);
  // The empty driver object stays: no drives, nothing read.
  EXPECT_TRUE(d.Init());
  EXPECT_EQ(d.GetDriveCount(), 0);
  d.Shutdown();
}

TEST(WinAspiLayer, ErrorTexts) {
  EXPECT_STREQ(WinAspiErrorText(1), "SRB completed without error");
  EXPECT_STREQ(WinAspiErrorText(0xE8), "No host adapters to manager");
  // A code without a text of its own gets the fallback.
  EXPECT_STREQ(WinAspiErrorText(0x55), "Unknow ASPI error");
}

}  // namespace
