// The CD access layer over virtual drives through its pass-through transport: enumeration,
// handles and the shared slot table (across processes too), the table of contents, the read
// methods with preparation, restore and autodetection, the mode-page queries and the set codes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "cdrom/CdAccess.h"
#include "platform/Profile.h"
#include "tests/cdrom/CdTestSupport.h"
#include "tests/support/VirtualCdFaults.h"

using testsupport::CdImage;

namespace {

// Each test puts its virtual drives into the environment first and then calls CdAccessStartup
// itself, so the fixture does no more than set the kernel object prefix before the test and shut
// the layer down after it. Discs that are locals of a test body are gone by the time TearDown
// runs, so the tests close their handles themselves.
class CdAccessTest : public ::testing::Test {
protected:
  // The prefix is set just when the environment has none. A child started by a test therefore
  // keeps its parent's prefix and sees the same slot table, which the two-process test at the end
  // relies on.
  void SetUp() override { cdtest::UsePrivateKernelObjects(); }
  void TearDown() override { CdAccessShutdown(); }

  // Builds a record the open accepts: size 12 and version 1 are checked there, and the test of bad
  // records shows 11 and 2 being refused. Method 0 leaves the choice of read method to detection
  // at the first read; jcs and jos are the sectors to compare and to overlap in jitter correction.
  static CdOpenParams Params(const CdDeviceDescriptor& d, int method = 0, int jcs = 1, int jos = 3) {
    CdOpenParams p{};
    p.size = 12;
    p.version = 1;
    p.adapter = static_cast<uint8_t>(d.host);
    p.target = static_cast<uint8_t>(d.target);
    p.lun = static_cast<uint8_t>(d.lun);
    p.readMethod = static_cast<uint8_t>(method);
    p.compareSectors = static_cast<uint8_t>(jcs);
    p.overlapSectors = static_cast<uint8_t>(jos);
    return p;
  }

  // Returns a handle from 1 to 16, or 0 with the reason in CdGetLastError. The image must already
  // be in the virtual drive list, because DescriptorOf records a test failure when it finds no
  // such drive.
  static int Open(const std::string& cue, int method = 0) {
    const CdOpenParams p = Params(cdtest::DescriptorOf(cue), method);
    return CdOpenDrive(&p);
  }

  // Reads [lba, lba + n) with the slot's method; empty on failure.
  static std::vector<uint8_t> Read(int handle, int lba, int n) {
    // The allocation fixes the capacity; the range to read is set separately in startLba and
    // sectors.
    CdSectorBuffer* b = CdAllocSectorBuffer(n);
    b->startLba = lba;
    b->sectors = n;
    std::vector<uint8_t> out;
    // A good return code is not enough, the buffer's own status must be 1 as well. The audio
    // starts at dataOffset and is `delivered` bytes long, so neither the start of Data() nor the
    // sector count is used to find it.
    if (CdReadSectors(handle, b, nullptr) == kCdOk && b->status == 1) {
      out.assign(b->Data() + b->dataOffset, b->Data() + b->dataOffset + b->delivered);
    }
    // The bytes were copied into `out` above, so the buffer can be released here on success and
    // failure alike.
    CdFreeSectorBuffer(b);
    return out;
  }
};

TEST_F(CdAccessTest, EnumerationFillsTheEntryFromTheDrive) {
  VirtualCdPersonality personality = VirtualCdPersonality::Generic();
  personality.vendorSpecific = "VS-BYTES-0123456789A";
  cdtest::VirtualDisc disc(CdImage::AudioTracks({100}), personality);
  ASSERT_TRUE(CdAccessStartup());
  EXPECT_EQ(CdGetTransportKind(), CdTransportPassThrough);

  CdDriveEnum record;
  EXPECT_EQ(CdEnumDrives(&record), 1);
  const CdDeviceDescriptor d = cdtest::DescriptorOf(disc.image.CuePath());
  // The entry is looked up by adapter, target and LUN and not taken from index 0, since real
  // drives of the machine come first in the enumeration.
  const CdDriveEnumEntry* entry = nullptr;
  for (int i = 0; i < record.count; ++i) {
    const CdDriveEnumEntry& e = record.entries[i];
    if (e.adapter == d.host && e.target == d.target && e.lun == d.lun) entry = &e;
  }
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->vendor, "TRACKWRT");
  EXPECT_STREQ(entry->product, "VIRTUAL CD-ROM  ");
  EXPECT_STREQ(entry->revision, "1.00");
  EXPECT_STREQ(entry->vendorSpecific, "VS-BYTES-0123456789A");
  char name[80];
  // The product keeps its padding to 16 characters, so the name has three spaces before the "v":
  // two from the padded product and one separator.
  std::snprintf(name, sizeof name, "TRACKWRT, VIRTUAL CD-ROM   v1.00 (%d:%d:%d)", d.host, d.target,
                d.lun);
  EXPECT_STREQ(entry->name, name);
}

// Nine drives are offered to a record that declares room for eight, so the enumeration has to stop
// on the capacity and not on the end of the drive list.
TEST_F(CdAccessTest, EnumerationStopsAtTheRecordsCapacity) {
  std::vector<std::unique_ptr<CdImage>> images;
  std::vector<std::string> paths;
  for (int i = 0; i < 9; ++i) {
    auto spec = CdImage::AudioTracks({10});
    images.push_back(std::make_unique<CdImage>(spec));
    paths.push_back(images.back()->CuePath());
  }
  cdtest::ScopedVirtualDrives env(paths);
  ASSERT_TRUE(CdAccessStartup());
  // The record really has room for 12 entries but announces 8. The last four are memory the test
  // owns, where an overrun can be seen without damaging anything else.
  CdDriveEnumRecord<12> record;
  record.capacity = 8;
  uint8_t* raw = &record.capacity;
  // The entries begin two bytes after the capacity field, so this offset is that of entry 8, the
  // first one beyond the announced capacity.
  std::memset(raw + 2 + 8 * sizeof(CdDriveEnumEntry), 0x5A, 4 * sizeof(CdDriveEnumEntry));
  CdEnumDrives(raw);
  EXPECT_EQ(record.count, 8);
  // Nothing is written past the capacity.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&record.entries[8])[0], 0x5A);
}

// One field is spoiled at a time and put right before the next, so each refusal has a single
// possible cause.
TEST_F(CdAccessTest, OpenRejectsMissingAndBadRecordsAndNonDrives) {
  cdtest::VirtualDisc disc(CdImage::AudioTracks({50}));
  ASSERT_TRUE(CdAccessStartup());
  EXPECT_EQ(CdOpenDrive(nullptr), 0);
  EXPECT_EQ(CdGetLastError(), CdErrNoOpenParams);
  CdOpenParams p = Params(cdtest::DescriptorOf(disc.image.CuePath()));
  p.size = 11;
  EXPECT_EQ(CdOpenDrive(&p), 0);
  EXPECT_EQ(CdGetLastError(), CdErrBadOpenParams);
  p.size = 12;
  p.version = 2;
  EXPECT_EQ(CdOpenDrive(&p), 0);
  EXPECT_EQ(CdGetLastError(), CdErrBadOpenParams);
  p.version = 1;
  p.lun = 7;  // nothing there
  EXPECT_EQ(CdOpenDrive(&p), 0);
  EXPECT_EQ(CdGetLastError(), CdErrNotCdRom);
}

TEST_F(CdAccessTest, OneDriveIsOpenOnceAndBadHandlesAreRefused) {
  cdtest::VirtualDisc disc(CdImage::AudioTracks({50}));
  ASSERT_TRUE(CdAccessStartup());
  const int h = Open(disc.image.CuePath());
  ASSERT_GE(h, 1);
  ASSERT_LE(h, 16);
  EXPECT_EQ(Open(disc.image.CuePath()), 0);
  EXPECT_EQ(CdGetLastError(), CdErrDriveInUse);
  EXPECT_EQ(CdCloseDrive(h), 1);
  // 0 and 17 lie just outside the handle range 1 to 16, -3 is negative, and h itself was closed a
  // line earlier, so a second close of the same handle must be refused too.
  for (int bad : {0, 17, h, -3}) EXPECT_EQ(CdCloseDrive(bad), 0) << bad;
  const int again = Open(disc.image.CuePath());
  EXPECT_GE(again, 1);
  EXPECT_EQ(CdCloseDrive(again), 1);
  // The handle was valid a moment ago; a closed one has to be refused by reads as well as by
  // close.
  uint8_t toc[kCdTocBytes];
  EXPECT_EQ(CdReadToc(again, toc), kCdFailed);
  EXPECT_EQ(CdGetLastError(), CdErrBadHandle);
}

// A drive can be open just once, so filling 16 slots takes 16 different drives. The seventeenth
// open uses yet another drive, otherwise the error would be CdErrDriveInUse and not
// CdErrNoFreeSlot.
TEST_F(CdAccessTest, TheSeventeenthOpenFindsNoSlot) {
  std::vector<std::unique_ptr<CdImage>> images;
  std::vector<std::string> paths;
  for (int i = 0; i < 17; ++i) {
    images.push_back(std::make_unique<CdImage>(CdImage::AudioTracks({5})));
    paths.push_back(images.back()->CuePath());
  }
  cdtest::ScopedVirtualDrives env(paths);
  ASSERT_TRUE(CdAccessStartup());
  std::vector<int> handles;
  for (int i = 0; i < 16; ++i) {
    handles.push_back(Open(paths[i]));
    EXPECT_GE(handles.back(), 1) << i;
  }
  EXPECT_EQ(Open(paths[16]), 0);
  EXPECT_EQ(CdGetLastError(), CdErrNoFreeSlot);
  for (int h : handles) EXPECT_EQ(CdCloseDrive(h), 1);
}

TEST_F(CdAccessTest, TableOfContentsInLbaAndMsf) {
  auto spec = CdImage::AudioTracks({300, 150});
  spec.tracks[1].pregapSectors = 75;
  spec.tracks.push_back({});
  spec.tracks.back().sectors = 200;
  spec.tracks.back().data = true;
  cdtest::VirtualDisc disc(spec);
  ASSERT_TRUE(CdAccessStartup());
  const int h = Open(disc.image.CuePath());
  ASSERT_GE(h, 1);
  uint8_t toc[kCdTocBytes] = {};
  ASSERT_EQ(CdReadToc(h, toc), kCdOk);
  EXPECT_EQ(toc[2], 1);
  EXPECT_EQ(toc[3], 3);
  // Track descriptors are 8 bytes each from offset 4, with the address in bytes 4 to 7, high byte
  // first. Index k counts from 0, so track t is at t - 1.
  auto start = [&](int k) {
    const uint8_t* d = toc + 4 + 8 * k;
    return (uint32_t(d[4]) << 24) | (uint32_t(d[5]) << 16) | (uint32_t(d[6]) << 8) | d[7];
  };
  for (int t = 1; t <= 3; ++t) EXPECT_EQ(start(t - 1), disc.image.TrackStart(t)) << t;
  // The descriptor after the last track is the lead-out; with three tracks that is index 3.
  EXPECT_EQ(start(3), disc.image.LeadOut());
  EXPECT_EQ(toc[4 + 8 * 2 + 1] & 0x04, 0x04);  // the data track
  EXPECT_EQ(toc[4 + 1] & 0x04, 0);

  // Code 0x24 switches the table of contents to minute, second, frame addresses. The query code 36
  // on the next line is the same number in decimal and reads the setting back.
  ASSERT_EQ(CdSetValue(h, 0x24, 1), 1);
  EXPECT_EQ(CdQueryValue(h, 36, nullptr), 1);
  ASSERT_EQ(CdReadToc(h, toc), kCdOk);
  // MSF addresses run 150 frames ahead of the LBA, with 75 frames to a second and 4500 to a
  // minute. An LBA of 375, for example, becomes 525, which is 0 minutes, 7 seconds, 0 frames.
  const uint32_t a = disc.image.TrackStart(2) + 150;
  EXPECT_EQ(toc[4 + 8 + 5], a / 4500);
  EXPECT_EQ(toc[4 + 8 + 6], (a / 75) % 60);
  EXPECT_EQ(toc[4 + 8 + 7], a % 75);
  CdCloseDrive(h);
}

// Queries answer in two ways: yes/no codes through the return value, with the output set to 0, and
// codes with a value through the output, with 1 returned. The output is preset or left over from
// an earlier query, so a missing write shows up.
TEST_F(CdAccessTest, QueriesAnswerFromTheModePagesAndSetsReachTheDrive) {
  cdtest::VirtualDisc disc(CdImage::AudioTracks({50}));
  ASSERT_TRUE(CdAccessStartup());
  const int h = Open(disc.image.CuePath());
  ASSERT_GE(h, 1);
  int32_t v = -1;
  // Page 0x2A comes after the drive's block descriptor.
  EXPECT_EQ(CdQueryValue(h, 24, &v), 1);
  EXPECT_EQ(v, 1);  // byte 6 = 0x29: tray
  EXPECT_EQ(CdQueryValue(h, 1, &v), 1);
  EXPECT_EQ(v, 0);  // bits answer as the result, out stays 0
  EXPECT_EQ(CdQueryValue(h, 4, &v), 0);   // writes CD-R: no
  EXPECT_EQ(CdQueryValue(h, 13, nullptr), 1);  // CD-DA commands
  EXPECT_EQ(CdQueryValue(h, 20, nullptr), 1);  // lock
  EXPECT_EQ(CdQueryValue(h, 29, &v), 1);
  EXPECT_EQ(v, 7056);
  EXPECT_EQ(CdQueryValue(h, 33, &v), 1);  // page 0x0D is there
  EXPECT_EQ(CdQueryValue(h, 99, &v), 0);
  EXPECT_EQ(v, 0);

  // The log is emptied so that the loop below sees no commands from the open or the queries.
  disc.drive->ClearCommandLog();
  // 8 * 176 is 1408, or 0x0580, so the speed command 0xBB must carry 0x05 in byte 2 and 0x80 in
  // byte 3, high byte first.
  EXPECT_EQ(CdSetValue(h, 0x20, 8 * 176), 1);
  bool sent = false;
  for (const auto& c : disc.drive->CommandLog()) {
    if (c.cdb[0] == 0xBB) {
      sent = true;
      EXPECT_EQ(c.cdb[2], 0x05);
      EXPECT_EQ(c.cdb[3], 0x80);
    }
  }
  EXPECT_TRUE(sent);
  // Set code 0x20 and query code 32 are the same number, so this reads back the speed just set.
  // Codes 0x25 to 0x27 pair with 37 to 39 below in the same way.
  EXPECT_EQ(CdQueryValue(h, 32, &v), 1);
  EXPECT_EQ(v, 1408);

  EXPECT_EQ(CdSetValue(h, 0x25, 5), 1);
  EXPECT_EQ(CdSetValue(h, 0x26, 2), 1);
  EXPECT_EQ(CdSetValue(h, 0x27, 77), 1);
  // 0x21 is 33, which answers as a query above but cannot be set.
  EXPECT_EQ(CdSetValue(h, 0x21, 1), 0);
  EXPECT_EQ(CdQueryValue(h, 37, &v), 1);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(CdQueryValue(h, 38, &v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(CdQueryValue(h, 39, &v), 1);
  EXPECT_EQ(v, 77);
  CdCloseDrive(h);
}

// With page 0x2A removed, both kinds of query must return 0 and clear the output instead of
// leaving the -1 in it.
TEST_F(CdAccessTest, QueriesOfAMissingPageAnswerZero) {
  VirtualCdPersonality personality = VirtualCdPersonality::Generic();
  personality.page2A.clear();
  cdtest::VirtualDisc disc(CdImage::AudioTracks({50}), personality);
  ASSERT_TRUE(CdAccessStartup());
  const int h = Open(disc.image.CuePath());
  ASSERT_GE(h, 1);
  int32_t v = -1;
  EXPECT_EQ(CdQueryValue(h, 29, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(CdQueryValue(h, 1, &v), 0);
  EXPECT_EQ(CdQueryValue(h, 34, &v), 1);  // page 0x0D still answers
  CdCloseDrive(h);
}

// One drive type with one fixed read method. `personality` is a name that PersonalityNamed
// understands and also becomes part of the test's name.
struct MethodCase {
  const char* personality;
  int method;
  bool works;
};
// Names such as "GenericMethod1" must be unique within the suite and free of punctuation, as
// GoogleTest requires.
std::string MethodName(const ::testing::TestParamInfo<MethodCase>& info) {
  return std::string(info.param.personality) + "Method" + std::to_string(info.param.method);
}

// A name that is not listed falls back to Generic, so a new personality needs its own line here
// before a case can use it.
VirtualCdPersonality PersonalityNamed(const std::string& name) {
  if (name == "D8") return VirtualCdPersonality::VendorD8();
  if (name == "D4") return VirtualCdPersonality::VendorD4();
  if (name == "Legacy") return VirtualCdPersonality::Legacy();
  return VirtualCdPersonality::Generic();
}

class ReadMethods : public CdAccessTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(ReadMethods, ReadTheImageBytesOrFailCleanly) {
  const MethodCase mc = GetParam();
  cdtest::VirtualDisc disc(CdImage::AudioTracks({120, 80}), PersonalityNamed(mc.personality));
  ASSERT_TRUE(CdAccessStartup());
  const int h = Open(disc.image.CuePath(), mc.method);
  // The open succeeds even for a method the drive cannot perform; the failure comes at the read.
  ASSERT_GE(h, 1);
  // Sectors 100 to 126 cross from the first track, which has 120 sectors, into the second: 20
  // sectors from one and 7 from the other.
  const auto got = Read(h, 100, 27);
  if (mc.works) {
    EXPECT_EQ(got, disc.image.ExpectedBytes(100, 127));
    EXPECT_EQ(Read(h, 0, 1), disc.image.ExpectedBytes(0, 1));
  } else {
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(CdGetLastError(), CdErrAspiFailed);
  }
  EXPECT_EQ(CdCloseDrive(h), 1);
  // Whatever the method changed is put back at close.
  EXPECT_EQ(disc.drive->BlockLength(), 2048u);
}

INSTANTIATE_TEST_SUITE_P(
    CdAccess, ReadMethods,
    ::testing::Values(MethodCase{"Generic", 1, true}, MethodCase{"Generic", 2, true},
                      MethodCase{"Generic", 3, true}, MethodCase{"Generic", 4, true},
                      MethodCase{"Generic", 5, false}, MethodCase{"Generic", 6, false},
                      MethodCase{"Generic", 8, false}, MethodCase{"D8", 5, true},
                      MethodCase{"D8", 1, false}, MethodCase{"D8", 4, false},
                      MethodCase{"D4", 6, true}, MethodCase{"D4", 7, true},
                      MethodCase{"Legacy", 8, true}, MethodCase{"Legacy", 4, true},
                      MethodCase{"Legacy", 2, false}),
    MethodName);

// Method 8 changes the drive's mode at the first read and leaves it changed between reads, hence
// 2352 while the handle is open. Closing must bring back the block length as well as the density
// code.
TEST_F(CdAccessTest, PreparedMethodsRestoreTheDriveAtClose) {
  cdtest::VirtualDisc disc(CdImage::AudioTracks({60}), VirtualCdPersonality::Legacy());
  ASSERT_TRUE(CdAccessStartup());
  const int h = Open(disc.image.CuePath(), 8);
  ASSERT_EQ(Read(h, 0, 10), disc.image.ExpectedBytes(0, 10));
  EXPECT_EQ(disc.drive->BlockLength(), 2352u);
  CdCloseDrive(h);
  EXPECT_EQ(disc.drive->BlockLength(), 2048u);
  EXPECT_EQ(disc.drive->DensityCode(), 0x53);
}

// `leavesBuffer` makes the drive accept READ CD without writing data, and `expected` is the method
// number the slot must hold after detection.
struct DetectCase {
  const char* personality;
  bool leavesBuffer;
  int expected;
};
// The suffix keeps the two Legacy cases apart, which would otherwise share one name.
std::string DetectName(const ::testing::TestParamInfo<DetectCase>& info) {
  return std::string(info.param.personality) + (info.param.leavesBuffer ? "ReadCdWritesNothing" : "");
}

class Autodetection : public CdAccessTest, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(Autodetection, FindsTheFirstMethodThatReallyReads) {
  const DetectCase dc = GetParam();
  VirtualCdPersonality p = PersonalityNamed(dc.personality);
  // A drive that reports success but leaves the buffer untouched would pass a check of the status
  // alone, so detection has to look at the data too.
  if (dc.leavesBuffer) {
    p.readCd = true;
    p.readCdLeavesBuffer = true;
  }
  cdtest::VirtualDisc disc(CdImage::AudioTracks({90}), p);
  ASSERT_TRUE(CdAccessStartup());
  const int h = Open(disc.image.CuePath(), 0);
  ASSERT_GE(h, 1);
  // The slot was opened with method 0, so this first read runs the detection and must still return
  // the right sectors.
  EXPECT_EQ(Read(h, 10, 20), disc.image.ExpectedBytes(10, 30));
  CdDriveSlot slot;
  ASSERT_TRUE(CdGetSlot(h, &slot));
  EXPECT_EQ(slot.readMethod, dc.expected);
  EXPECT_EQ(Read(h, 40, 5), disc.image.ExpectedBytes(40, 45));
  CdCloseDrive(h);
  EXPECT_EQ(disc.drive->BlockLength(), 2048u);
}

// The expected numbers pin the order of trial, which is not numeric. Generic can read with methods
// 1 to 4 and must end on 2, Legacy can use 4 and 8 and must end on 8. When READ CD writes nothing,
// Generic has to go on to 4.
INSTANTIATE_TEST_SUITE_P(CdAccess, Autodetection,
                         ::testing::Values(DetectCase{"Generic", false, 2},
                                           DetectCase{"D8", false, 5}, DetectCase{"D4", false, 6},
                                           DetectCase{"Legacy", false, 8},
                                           DetectCase{"Legacy", true, 8},
                                           DetectCase{"Generic", true, 4}),
                         DetectName);

TEST_F(CdAccessTest, AFailedCandidatePutsTheBlockLengthBack) {
  // Method 8 prepares the drive, then its reads come back short: it is rejected, and so is
  // every other method; the drive must not stay at 2352-byte blocks.
  VirtualCdPersonality p = VirtualCdPersonality::Legacy();
  cdtest::VirtualDisc disc(CdImage::AudioTracks({90}), p);
  // Each command with opcode 0x28 transfers 1000 bytes, less than a single 2352-byte sector.
  testsupport::VirtualCdFaults::Of(disc.drive).SetShortTransfer(1000, testsupport::VirtualCdFaults::kAlways, 0x28);
  ASSERT_TRUE(CdAccessStartup());
  const int h = Open(disc.image.CuePath(), 0);
  EXPECT_TRUE(Read(h, 0, 4).empty());
  EXPECT_EQ(disc.drive->BlockLength(), 2048u);
  CdDriveSlot slot;
  ASSERT_TRUE(CdGetSlot(h, &slot));
  // A failed detection leaves the method at 0, still undecided, and does not store the last
  // candidate tried.
  EXPECT_EQ(slot.readMethod, 0);
  CdCloseDrive(h);
}

TEST_F(CdAccessTest, DetectionStopsWhenAsked) {
  cdtest::VirtualDisc disc(CdImage::AudioTracks({90}));
  ASSERT_TRUE(CdAccessStartup());
  const int h = Open(disc.image.CuePath(), 0);
  CdSectorBuffer* b = CdAllocSectorBuffer(4);
  b->sectors = 4;
  // The flag is up before either call. The slot has method 0, so the plain read goes through
  // detection as well and both calls must give up.
  std::atomic<int> stop{1};
  EXPECT_EQ(CdDetectReadMethod(h, b, &stop), kCdFailed);
  EXPECT_EQ(CdReadSectors(h, b, &stop), kCdFailed);
  CdFreeSectorBuffer(b);
  CdCloseDrive(h);
}

TEST_F(CdAccessTest, GoodStatusWithMissingDataOrACheckConditionIsNoRead) {
  cdtest::VirtualDisc disc(CdImage::AudioTracks({90}));
  ASSERT_TRUE(CdAccessStartup());
  // A fixed method keeps detection out of the way, so the fault on opcode 0xBE hits the command
  // this read sends and no other method can step in.
  const int h = Open(disc.image.CuePath(), 1);
  // Five of the ten sectors arrive, once. The first read must be refused as a whole and not return
  // half its data; the second, with the fault used up, succeeds.
  testsupport::VirtualCdFaults::Of(disc.drive).SetShortTransfer(5 * 2352, 1, 0xBE);
  EXPECT_TRUE(Read(h, 0, 10).empty());
  EXPECT_EQ(Read(h, 0, 10), disc.image.ExpectedBytes(0, 10));
  // Sector 33 lies inside the range 30 to 39, so one bad sector fails the whole read.
  testsupport::VirtualCdFaults::Of(disc.drive).AddPermanentReadError(33);
  EXPECT_TRUE(Read(h, 30, 10).empty());
  EXPECT_EQ(CdGetLastError(), CdErrAspiFailed);
  CdCloseDrive(h);
}

TEST_F(CdAccessTest, BuffersTooSmallForTheRequestAreRefused) {
  cdtest::VirtualDisc disc(CdImage::AudioTracks({90}));
  ASSERT_TRUE(CdAccessStartup());
  const int h = Open(disc.image.CuePath(), 1);
  CdSectorBuffer* b = CdAllocSectorBuffer(4);
  // One sector more than the capacity of 4. The request for 0 sectors below is refused as well.
  b->sectors = 5;
  EXPECT_EQ(CdReadSectors(h, b, nullptr), kCdFailed);
  EXPECT_EQ(CdGetLastError(), CdErrBufferTooSmall);
  b->sectors = 0;
  EXPECT_EQ(CdReadSectors(h, b, nullptr), kCdFailed);
  CdFreeSectorBuffer(b);
  CdCloseDrive(h);
}

// ---- jitter correction at the layer ----

class JitterLayer : public CdAccessTest {
protected:
  // Method 1 with one compare sector and three overlap sectors. The main buffer has room for 10 +
  // 3 sectors because a later chunk starts three sectors early; larger chunks in a test would need
  // a larger buffer.
  void Start(const testsupport::CdImageSpec& spec) {
    disc = std::make_unique<cdtest::VirtualDisc>(spec);
    ASSERT_TRUE(CdAccessStartup());
    const CdOpenParams p = Params(cdtest::DescriptorOf(disc->image.CuePath()), 1, 1, 3);
    handle = CdOpenDrive(&p);
    ASSERT_GE(handle, 1);
    buffer = CdAllocSectorBuffer(10 + 3);
    overlap = CdAllocSectorBuffer(3);
  }
  // The handle has to be closed before the base class shuts the layer down. The disc is a member
  // here, so its drive still exists at that point.
  void TearDown() override {
    CdFreeSectorBuffer(buffer);
    CdFreeSectorBuffer(overlap);
    if (handle) CdCloseDrive(handle);
    CdAccessTest::TearDown();
  }
  // Alignment moves dataOffset and changes the delivered size, so both are reset before a new
  // chunk. The overlap buffer is left alone on purpose: it carries the end of the previous chunk,
  // which the next one is matched against.
  int ReadAt(int lba, int n) {
    buffer->startLba = lba;
    buffer->sectors = n;
    buffer->dataOffset = 0;
    buffer->delivered = 0;
    return CdReadSectorsJitter(handle, buffer, overlap, nullptr);
  }
  std::vector<uint8_t> Delivered() const {
    return {buffer->Data() + buffer->dataOffset, buffer->Data() + buffer->dataOffset + buffer->delivered};
  }
  std::unique_ptr<cdtest::VirtualDisc> disc;
  int handle = 0;
  CdSectorBuffer* buffer = nullptr;
  CdSectorBuffer* overlap = nullptr;
};

TEST_F(JitterLayer, FirstChunkIsReadAsAskedAndLeavesItsTailInTheOverlap) {
  Start(CdImage::AudioTracks({100}));
  ASSERT_EQ(ReadAt(0, 10), kCdOk);
  EXPECT_EQ(Delivered(), disc->image.ExpectedBytes(0, 10));
  // With one compare sector, the last sector of the chunk 0 to 9 is kept, which is sector 9 with
  // its 2352 bytes.
  EXPECT_EQ(overlap->startLba, 9);
  EXPECT_EQ(overlap->sectors, 1);
  EXPECT_EQ(overlap->delivered, 2352);
}

TEST_F(JitterLayer, NextChunkStartsEarlierAndIsAlignedOnTheOverlap) {
  Start(CdImage::AudioTracks({100}));
  ASSERT_EQ(ReadAt(0, 10), kCdOk);
  // The drive lands 700 samples late on the next read.
  testsupport::VirtualCdFaults::Of(disc->drive).SetReadShifts({0, 2800});
  disc->drive->ClearCommandLog();
  // The read starts at sector 7 but its data begins 2800 bytes late. Sector 9, held in the
  // overlap, is then found 2 * 2352 - 2800 = 1904 bytes in, and the wanted sector 10 follows at
  // byte 4256.
  ASSERT_EQ(ReadAt(10, 10), kCdOk);
  const auto log = disc->drive->CommandLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().cdb[5], 7);  // started JOS sectors early
  EXPECT_EQ(buffer->startLba, 10);
  // The comparison uses the sector count the layer reports, since a chunk read with extra sectors
  // may deliver more than the 10 asked for.
  EXPECT_EQ(Delivered(), disc->image.ExpectedBytes(10, 10 + buffer->sectors));
  EXPECT_GE(buffer->sectors, 10);
}

TEST_F(JitterLayer, SilenceIsNotAligned) {
  auto spec = CdImage::AudioTracks({100});
  spec.tracks[0].silent = true;
  Start(spec);
  ASSERT_EQ(ReadAt(0, 10), kCdOk);
  disc->drive->ClearCommandLog();
  ASSERT_EQ(ReadAt(10, 10), kCdOk);
  // Silence matches at any offset and so cannot show where the drive landed. The read therefore
  // starts at sector 10 as asked, without the three sectors of overlap.
  EXPECT_EQ(disc->drive->CommandLog().back().cdb[5], 10);
  EXPECT_EQ(buffer->sectors, 10);
}

TEST_F(JitterLayer, AShiftBeyondTheOverlapFindsNoMatch) {
  Start(CdImage::AudioTracks({100}));
  ASSERT_EQ(ReadAt(0, 10), kCdOk);
  testsupport::VirtualCdFaults::Of(disc->drive).SetReadShifts({0, 3 * 2352});
  // Starting at sector 7 and landing three sectors late, the data begins at sector 10. The compare
  // sector 9 is not in it, so there is nothing to match.
  EXPECT_EQ(ReadAt(10, 10), kCdFailed);
  EXPECT_EQ(CdGetLastError(), CdErrNoJitterMatch);
  // Half a sample off is no match either: the audio would come out garbled.
  testsupport::VirtualCdFaults::Of(disc->drive).SetReadShifts({0, 0, 2});
  // A shift of two bytes is one 16-bit value, which would exchange left and right. A match has to
  // fall on a multiple of 4 bytes.
  EXPECT_EQ(ReadAt(10, 10), kCdFailed);
  EXPECT_EQ(CdGetLastError(), CdErrNoJitterMatch);
}

// ---- two processes ----

TEST_F(CdAccessTest, ADriveHeldByAnotherProcessIsInUseUntilThatProcessEnds) {
  // The same test body runs in both processes, and the role from the environment picks the part.
  // The child inherits the virtual drive list and the kernel object prefix, so it opens the very
  // drive the parent will try.
  if (cdtest::ChildRole() == "hold") {
    ASSERT_TRUE(CdAccessStartup());
    const char* cue = std::getenv("TW_CD_IMAGE");
    const int h = Open(cue);
    // The parent cleans up after this process, which never gets to do it itself.
    cdtest::TellParent(Profile::GetFile());
    cdtest::TellParent(h > 0 ? "opened" : "failed " + std::to_string(CdGetLastError()));
    // The drive stays open while the child sleeps. The parent normally kills it long before; the
    // limit ends the child if the parent is gone.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return;
  }
  if (!cdtest::ChildRole().empty()) GTEST_SKIP();
  cdtest::VirtualDisc disc(CdImage::AudioTracks({50}));
  ASSERT_TRUE(CdAccessStartup());
  // The child is started with this test's full name as its filter, so the string must change along
  // with the test's name.
  cdtest::Child child = cdtest::StartChild(
      "CdAccessTest.ADriveHeldByAnotherProcessIsInUseUntilThatProcessEnds", "hold",
      {"TW_CD_IMAGE=" + disc.image.CuePath()});
  const std::string childProfile = child.ReadLine();
  const std::string opened = child.ReadLine();
  // Removes the folder that holds the child's profile file. An empty line means the child never
  // reported a path, and then nothing is deleted; the error code keeps a failed removal from
  // throwing.
  auto cleanup = [&] {
    if (childProfile.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(childProfile).parent_path(), ec);
  };
  // The assertion below leaves the test at once, so a child that failed to open the drive must be
  // killed, reaped and cleaned up before it.
  if (opened != "opened") {
    child.Kill();
    child.Wait();
    cleanup();
  }
  ASSERT_EQ(opened, "opened");
  EXPECT_EQ(Open(disc.image.CuePath()), 0);
  EXPECT_EQ(CdGetLastError(), CdErrDriveInUse);
  // SIGKILL gives the child no chance to close its handle, so its slot is still marked as taken
  // when it dies. Waiting makes sure the process is really gone before the drive is opened again.
  child.Kill();
  EXPECT_EQ(child.Wait(), -SIGKILL);
  cleanup();
  const int h = Open(disc.image.CuePath());
  EXPECT_GE(h, 1);
  // Reading the table of contents shows that the drive taken over from the dead process works and
  // was not merely given a handle.
  uint8_t toc[kCdTocBytes];
  EXPECT_EQ(CdReadToc(h, toc), kCdOk);
  CdCloseDrive(h);
}

}  // namespace
