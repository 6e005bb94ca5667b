/*
 * Sends raw SCSI command blocks to a CD drive simulated in the process and compares status, sense
 * data and bytes with a disc image whose expected contents can be computed for a given position.
 * Small builders turn sector numbers into command bytes, In, Out and NoData hand them to Execute,
 * and HasSense, Good and SameBytes judge the outcome. The drive keeps state between commands, such
 * as block length, tray, last sense, a pending unit attention and injected faults, so the order of
 * commands within a test matters. Further tests cover CUE sheet parsing, finding drives in made-up
 * dev and sys trees, and decoding the results of the Linux SG_IO call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <scsi/sg.h>
#include <thread>

#include "platform/ScsiDevice.h"
#include "platform/VirtualCdDrive.h"
#include "tests/support/CdImage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualCdFaults.h"

using testsupport::CdImage;
using testsupport::CdImageSpec;
using testsupport::CdImageTrack;
using Bytes = std::vector<uint8_t>;

namespace {

// Bytes in a raw CD sector: 588 stereo samples of 4 bytes each.
constexpr uint32_t kSector = 2352;

// ---- Commands -----------------------------------------------------------------------------------

ScsiResult In(ScsiDevice& d, const Bytes& cdb, Bytes& buffer, unsigned timeoutMs = 5000) {
  // The size of the buffer is the transfer length offered to the drive, so callers size it for the
  // reply they expect, or deliberately too small or too large.
  return d.Execute(cdb, ScsiDirection::In, buffer.data(), buffer.size(), timeoutMs);
}
ScsiResult Out(ScsiDevice& d, const Bytes& cdb, Bytes data, unsigned timeoutMs = 5000) {
  // The list was taken by value, so the constant lists below can be passed while Execute works on
  // a copy.
  return d.Execute(cdb, ScsiDirection::Out, data.data(), data.size(), timeoutMs);
}
ScsiResult NoData(ScsiDevice& d, const Bytes& cdb, unsigned timeoutMs = 5000) {
  return d.Execute(cdb, ScsiDirection::None, nullptr, 0, timeoutMs);
}

// Most significant byte first, as SCSI wants it: 300 becomes 00 00 01 2C.
Bytes Lba4(uint32_t lba) { return {uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba)}; }

// The count has 24 bits, and the expected sector type sits in bits 2 to 4 of byte 1, so type 1
// (CD-DA) is sent as 0x04. In the flags, 0x10 asks for user data, 0x20 for the header, 0xF8 for
// the whole sector, and 0x02 adds C2 error bits.
Bytes ReadCdCdb(uint32_t lba, uint32_t n, uint8_t flags = 0x10, uint8_t expected = 0, uint8_t sub = 0) {
  const Bytes a = Lba4(lba);
  return {0xBE, uint8_t(expected << 2), a[0], a[1], a[2], a[3], uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n),
          flags, sub, 0};
}
// The same read addressed by minute, second and frame. The end is exclusive. Addresses start 150
// frames before sector 0, so sector 300 becomes 450 frames, which is 00:06:00.
Bytes ReadCdMsfCdb(uint32_t lba, uint32_t end, uint8_t flags = 0x10) {
  auto msf = [](uint32_t l) {
    const uint32_t a = l + 150;
    return Bytes{uint8_t(a / 4500), uint8_t((a / 75) % 60), uint8_t(a % 75)};
  };
  const Bytes s = msf(lba), e = msf(end);
  return {0xB9, 0, 0, s[0], s[1], s[2], e[0], e[1], e[2], flags, 0, 0};
}
// The count has 16 bits here, while READ(12) below carries 32.
Bytes Read10Cdb(uint32_t lba, uint32_t n) {
  const Bytes a = Lba4(lba);
  return {0x28, 0, a[0], a[1], a[2], a[3], 0, uint8_t(n >> 8), uint8_t(n), 0};
}
Bytes Read12Cdb(uint32_t lba, uint32_t n) {
  const Bytes a = Lba4(lba), c = Lba4(n);
  return {0xA8, 0, a[0], a[1], a[2], a[3], c[0], c[1], c[2], c[3], 0, 0};
}
// Laid out like READ(12), with a sub-code selector in byte 10.
Bytes D8Cdb(uint32_t lba, uint32_t n, uint8_t sub = 0) {
  const Bytes a = Lba4(lba), c = Lba4(n);
  return {0xD8, 0, a[0], a[1], a[2], a[3], c[0], c[1], c[2], c[3], sub, 0};
}
// Laid out like READ(10) under a different operation code.
Bytes D4Cdb(uint32_t lba, uint32_t n) {
  const Bytes a = Lba4(lba);
  return {0xD4, 0, a[0], a[1], a[2], a[3], 0, uint8_t(n >> 8), uint8_t(n), 0};
}
// Byte 1 chooses between MSF and sector addresses, byte 6 is the first track wanted, and bytes 7
// and 8 limit the length of the answer.
Bytes TocCdb(bool msf, uint8_t format, uint8_t track, uint16_t alloc) {
  return {0x43, uint8_t(msf ? 0x02 : 0x00), format, 0, 0, 0, track, uint8_t(alloc >> 8), uint8_t(alloc), 0};
}
const Bytes kTur = {0x00, 0, 0, 0, 0, 0};
// MODE SENSE(10) for page 0x3F, which stands for all pages, with an allocation length of 0x0100 =
// 256 bytes. It is sent as 12 bytes.
const Bytes kModeSenseAll = {0x5A, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
// The MODE SELECT(6) parameter lists the read methods send.
const Bytes kSelect2352Cdb = {0x15, 0x00, 0x00, 0x00, 0x0C, 0x00};
// A 4-byte header whose last byte announces an 8-byte block descriptor. The descriptor ends with
// the block length 0x000930 = 2352. Together they make the 0x0C bytes named in the command.
const Bytes kSelect2352 = {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x30};
// Length 0x14 = 20: header, block descriptor and one page of 8 bytes.
const Bytes kSelectPageCdb = {0x15, 0x10, 0x00, 0x00, 0x14, 0x00};
const Bytes kSelectPage23 = {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x30,
                             0x23, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
// The same header and descriptor, followed by page 0x01 with 6 parameter bytes starting with 0x20
// and 0x07.
const Bytes kSelectPage01 = {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x30,
                             0x01, 0x06, 0x20, 0x07, 0x00, 0x00, 0x00, 0x00};
const Bytes kSelectMethod7Cdb = {0x15, 0x10, 0x00, 0x00, 0x08, 0x00};
// The command announces 8 bytes, so 0x09 0x30 at positions 10 and 11 lie beyond the list. The
// header gives a descriptor length of 0, hence no block length is set.
const Bytes kSelectMethod7 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x30};
// Sets density code 0x53 and a block length of 0x000800 = 2048.
const Bytes kSelectRestore = {0x00, 0x00, 0x00, 0x08, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00};

::testing::AssertionResult HasSense(const ScsiResult& r, uint8_t key, uint8_t asc, uint8_t ascq) {
  // Sense codes count only if the command reached the drive and came back with CHECK CONDITION, so
  // transport error and status are compared first.
  if (r.transportError != ScsiTransportError::None || r.status != ScsiStatus::CheckCondition ||
      r.sense.key != key || r.sense.asc != asc || r.sense.ascq != ascq) {
    // Gives key, code and qualifier in hex. An invalid field in the command, for example, reads
    // 5/24/00.
    char want[32];
    std::snprintf(want, sizeof want, "%X/%02X/%02X", key, asc, ascq);
    return ::testing::AssertionFailure() << "want CHECK CONDITION " << want << ", got " << r.Describe();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Good(const ScsiResult& r) {
  if (r.Ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << r.Describe();
}

// The first differing byte, so that a mismatch of a megabyte reads as one line.
::testing::AssertionResult SameBytes(const uint8_t* got, const Bytes& want) {
  // Compares as many bytes as are wanted. This form gets a bare pointer, so the caller must make
  // sure that many bytes exist behind it.
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i])
      return ::testing::AssertionFailure() << "byte " << i << " (sector " << i / kSector << " + " << i % kSector
                                           << "): got " << int(got[i]) << ", want " << int(want[i]);
  return ::testing::AssertionSuccess();
}
::testing::AssertionResult SameBytes(const Bytes& got, const Bytes& want) {
  // A longer buffer is accepted and its tail ignored; callers that care about the exact size check
  // the transferred count.
  if (got.size() < want.size())
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size();
  return SameBytes(got.data(), want);
}

// Four tracks: plain audio, audio behind a PREGAP of silence, audio with an INDEX 00 pregap held in
// the file, and a data track behind a PREGAP; CD-Text for the disc and the tracks.
CdImageSpec MixedDisc() {
  // In sectors: track 1 fills 0 to 299, the PREGAP of track 2 lies at 300 and its music at 450 to
  // 649, track 3 has INDEX 00 at 650 and INDEX 01 at 725, and track 4 has its PREGAP at 825 and
  // its data from 975 to the lead-out at 1075.
  CdImageSpec spec;
  spec.title = "Album Title";
  spec.performer = "The Band";
  CdImageTrack t1;
  t1.sectors = 300;
  t1.title = "First";
  t1.performer = "Alice";
  CdImageTrack t2;
  t2.sectors = 200;
  t2.pregapSectors = 150;
  // No performer here, so the CD-Text needs an empty entry between those of tracks 1 and 3.
  t2.title = "Second";
  CdImageTrack t3;
  t3.sectors = 100;
  t3.index0Sectors = 75;
  // 40 characters, while a CD-Text pack carries 12, so the title runs over several packs.
  t3.title = "Third, with a title longer than one pack";
  t3.performer = "Bob & Carol";
  CdImageTrack t4;
  t4.sectors = 100;
  t4.pregapSectors = 150;
  t4.data = true;
  spec.tracks = {t1, t2, t3, t4};
  return spec;
}

class VirtualDrive : public ::testing::Test {
protected:
  // Has to stay ahead of the drive: members are constructed in order, and the drive is built from
  // this image's sheet.
  CdImage image{MixedDisc()};
  std::shared_ptr<VirtualCdDrive> drive = std::make_shared<VirtualCdDrive>(image.CuePath());

  Bytes ReadOk(const Bytes& cdb, size_t bytes) {
    // Filled with 0xAA so that bytes the drive did not write differ from the zeros of silence.
    Bytes buffer(bytes, 0xAA);
    const ScsiResult r = In(*drive, cdb, buffer);
    EXPECT_TRUE(Good(r));
    EXPECT_EQ(r.transferred, bytes);
    return buffer;
  }
  // Returns void because the ASSERT macros need that. A failure leaves this helper, not the test
  // that called it.
  void SelectOk(const Bytes& cdb, const Bytes& params) { ASSERT_TRUE(Good(Out(*drive, cdb, params))); }
};

// ---- The image fixture itself -----------------------------------------------------------------------

TEST(CdImageFixture, SamplesAreDistinctNonZeroAndInvertible) {
  // The indexes lie on both sides of a sector boundary (588 samples) and of the 16-bit limit. Zero
  // is excluded because it is what silence looks like.
  for (uint64_t i : {0ull, 1ull, 587ull, 588ull, 65535ull, 65536ull, 200000000ull}) {
    EXPECT_NE(CdImage::SampleValue(i), 0u);
    EXPECT_EQ(CdImage::SampleIndexOf(CdImage::SampleValue(i)), i);
  }
  // With no value repeated in 100000 samples, about 170 sectors, a read from a wrong position
  // cannot match by chance there.
  std::map<uint32_t, uint64_t> seen;
  for (uint64_t i = 0; i < 100000; ++i) ASSERT_TRUE(seen.emplace(CdImage::SampleValue(i), i).second) << i;
}

TEST(CdImageFixture, LayoutAndFileContents) {
  CdImage image(MixedDisc());
  EXPECT_EQ(image.TrackStart(1), 0u);
  // TrackFirst includes the gap before a track and TrackStart is its INDEX 01. For track 2 that is
  // 300 and 300 + 150 = 450.
  EXPECT_EQ(image.TrackFirst(2), 300u);
  EXPECT_EQ(image.TrackStart(2), 450u);
  EXPECT_EQ(image.TrackFirst(3), 650u);
  EXPECT_EQ(image.TrackStart(3), 725u);
  EXPECT_EQ(image.TrackStart(4), 825u + 150u);
  EXPECT_EQ(image.LeadOut(), 1075u);
  // The BIN holds everything but the PREGAP silence.
  const std::string bin = testsupport::ReadFile(image.BinPath());
  // The 300 sectors left out are the two PREGAPs of 150 each. The INDEX 00 part of track 3 is in
  // the file and counts.
  ASSERT_EQ(bin.size(), size_t(1075 - 300) * kSector);
  const Bytes first = image.ExpectedBytes(0, 300);
  EXPECT_EQ(std::memcmp(bin.data(), first.data(), first.size()), 0);
  const Bytes pregap = image.ExpectedBytes(300, 450);
  EXPECT_TRUE(std::all_of(pregap.begin(), pregap.end(), [](uint8_t b) { return b == 0; }));
}

// ---- CUE sheets ---------------------------------------------------------------------------------------

TEST(CueSheet, FilesGapsAndFlagsMakeTheDiscLayout) {
  testsupport::TempDir dir;
  // One file holds ones and the other twos, so a single byte tells which file it came from, and 0
  // means that it came from neither.
  testsupport::WriteFile(dir.File("a.bin"), std::string(100 * kSector, '\x01'));
  testsupport::WriteFile(dir.File("b.bin"), std::string(50 * kSector - 100, '\x02'));  // a short last sector
  // The sheet mixes a byte order mark, both kinds of line ends, lower-case keywords and a file
  // name without quotes, and has to load nevertheless.
  testsupport::WriteFile(dir.File("disc.cue"),
                         "\xEF\xBB\xBFREM made by hand\r\n"
                         "catalog 1234567890123\r\n"
                         "file \"a.bin\" binary\r\n"
                         "  track 01 audio\r\n"
                         "    flags DCP PRE\r\n"
                         "    index 01 00:00:00\r\n"
                         "  TRACK 02 AUDIO\n"
                         "    INDEX 00 00:00:40\n"
                         "    INDEX 01 00:00:60\n"
                         "    POSTGAP 00:00:10\n"
                         "FILE b.bin BINARY\n"
                         "  TRACK 03 MODE1/2352\n"
                         "    PREGAP 00:02:00\n"
                         "    INDEX 01 00:00:00\n");
  std::string error;
  auto disc = VirtualCdDisc::Load(dir.File("disc.cue"), &error);
  ASSERT_TRUE(disc) << error;
  const auto& t = disc->Tracks();
  ASSERT_EQ(t.size(), 3u);
  // 0x02 for permitted copying (DCP) plus 0x01 for pre-emphasis (PRE).
  EXPECT_EQ(t[0].control, 0x03);
  // The file offsets 00:00:40 and 00:00:60 are disc sectors here too, as nothing comes before this
  // file.
  EXPECT_EQ(t[1].firstLba, 40u);
  EXPECT_EQ(t[1].startLba, 60u);
  // 100 sectors of a.bin and 10 of POSTGAP end at 110. Two seconds of PREGAP, 150 sectors, put the
  // track's start at 260, and 50 sectors of b.bin put the lead-out at 310.
  EXPECT_EQ(t[2].firstLba, 110u) << "after the POSTGAP";
  EXPECT_EQ(t[2].startLba, 260u) << "after the PREGAP";
  EXPECT_FALSE(t[2].audio);
  EXPECT_EQ(t[2].control, 0x04);
  EXPECT_EQ(disc->LeadOutLba(), 310u);
  // Sector 105 lies in the POSTGAP and belongs to the track before it, while 110 opens the PREGAP
  // and belongs to the track after it.
  EXPECT_EQ(disc->TrackOfSector(105).number, 2);
  EXPECT_EQ(disc->TrackOfSector(110).number, 3);
  EXPECT_FALSE(disc->HasCdText());
  EXPECT_TRUE(disc->CdTextPacks().empty());

  auto byteAt = [&](int64_t position) {
    // Starts as 0xEE, so a read that reports success without storing a byte does not look like
    // silence.
    uint8_t b = 0xEE;
    EXPECT_TRUE(disc->ReadBytes(position, &b, 1));
    return int(b);
  };
  EXPECT_EQ(byteAt(99 * int64_t(kSector) + 2351), 1);
  EXPECT_EQ(byteAt(100 * int64_t(kSector)), 0) << "POSTGAP";
  EXPECT_EQ(byteAt(200 * int64_t(kSector)), 0) << "PREGAP";
  EXPECT_EQ(byteAt(260 * int64_t(kSector)), 2);
  // b.bin lacks its final 100 bytes, so its last real byte is 101 before the lead-out.
  EXPECT_EQ(byteAt(310 * int64_t(kSector) - 101), 2);
  EXPECT_EQ(byteAt(310 * int64_t(kSector) - 100), 0) << "the missing end of the last sector";
  // Positions outside the disc read as zeros and still succeed. Reads shifted across the start of
  // the disc rely on this.
  EXPECT_EQ(byteAt(-1), 0);
  EXPECT_EQ(byteAt(310 * int64_t(kSector)), 0);
}

TEST(CueSheet, BadSheetsAreRefusedWithAReason) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("x.bin"), std::string(10 * kSector, '\0'));
  // Each sheet is paired with a piece of text its error must contain, so rewording a message can
  // break a case. A time has frames 0 to 74, and x.bin has sectors 0 to 9, which makes 00:00:75
  // and INDEX 01 at 00:00:10 just too large. 954437 minutes are 4294966500 frames: one such gap
  // still fits in 32 bits, two do not.
  const std::pair<const char*, const char*> cases[] = {
      {"TRACK 01 AUDIO\nINDEX 01 00:00:00\n", "TRACK before FILE"},
      {"FILE \"x.bin\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "BINARY"},
      {"FILE \"gone.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "gone.bin"},
      {"FILE \"x.bin\" BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n", "mode"},
      {"FILE \"x.bin\" BINARY\nTRACK 01 AUDIO\n", "INDEX 01"},
      {"FILE \"x.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", "time"},
      // Gaps beyond what a disc can address would wrap the sector numbers of the layout.
      {"FILE \"x.bin\" BINARY\nTRACK 01 AUDIO\nPREGAP 954437:00:00\nINDEX 01 00:00:00\n"
       "TRACK 02 AUDIO\nPREGAP 954437:00:00\nINDEX 01 00:00:05\n", "PREGAP"},
      {"FILE \"x.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:00:05\n", "track number"},
      {"FILE \"x.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:05\nTRACK 02 AUDIO\nINDEX 01 00:00:02\n", "indexes"},
      {"FILE \"x.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:10\n", "indexes"},
      {"REM nothing\n", "no tracks"},
  };
  for (const auto& [sheet, reason] : cases) {
    SCOPED_TRACE(sheet);
    testsupport::WriteFile(dir.File("bad.cue"), sheet);
    // Declared inside the loop, so a reason left over from the sheet before cannot satisfy the
    // check.
    std::string error;
    EXPECT_FALSE(VirtualCdDisc::Load(dir.File("bad.cue"), &error));
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(VirtualCdDisc::Load(dir.File("none.cue"), &error));
  EXPECT_FALSE(error.empty());
}

// ---- Identity, readiness, sense -----------------------------------------------------------------------

TEST_F(VirtualDrive, InquiryAnswersThePersonality) {
  VirtualCdPersonality p = VirtualCdPersonality::Generic();
  p.vendor = "ACME";
  p.product = "CD-9000";
  p.revision = "2.5";
  p.vendorSpecific = "SERIAL0123456789ABCD";
  drive->SetPersonality(p);

  // Four bytes longer than the 96-byte reply, so both the residual and the untouched tail can be
  // seen.
  Bytes reply(100, 0xEE);
  const ScsiResult r = In(*drive, {0x12, 0, 0, 0, 100, 0}, reply);
  ASSERT_TRUE(Good(r));
  EXPECT_EQ(r.transferred, 96u);
  EXPECT_EQ(r.residual, 4u);
  // Device type 5 is a CD drive, and 0x80 in the next byte marks removable media.
  EXPECT_EQ(reply[0], 0x05);
  EXPECT_EQ(reply[1], 0x80);
  // Vendor, product and revision are fixed fields of 8, 16 and 4 characters, filled up with
  // blanks.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&reply[8]), 28), "ACME    CD-9000         2.5 ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&reply[36]), 20), "SERIAL0123456789ABCD");
  EXPECT_EQ(reply[96], 0xEE) << "bytes past the reply stay as they were";

  const auto id = drive->Identity();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->deviceType, 5);
  EXPECT_EQ(id->vendor, "ACME");
  EXPECT_EQ(id->product, "CD-9000");
  // Identity gives the fields without the blanks that pad them in the reply.
  EXPECT_EQ(id->revision, "2.5");

  Bytes page(64);
  EXPECT_TRUE(HasSense(In(*drive, {0x12, 1, 0x80, 0, 64, 0}, page), 5, 0x24, 0x00)) << "no vital product data";
}

TEST_F(VirtualDrive, ReadinessAndRequestSense) {
  // A key of 0 stands for a ready drive, where no sense is expected.
  struct Case {
    const char* what;
    std::function<void(VirtualCdDrive&)> set;
    uint8_t key, asc, ascq;
  } cases[] = {
      {"ready", [](VirtualCdDrive&) {}, 0, 0, 0},
      {"tray open", [](VirtualCdDrive& d) { d.SetTrayOpen(true); }, 2, 0x3A, 0x02},
      {"no medium", [](VirtualCdDrive& d) { d.SetMediumPresent(false); }, 2, 0x3A, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the case before; otherwise the tray would still be open when the missing medium is
    // tried.
    drive->Reset();
    c.set(*drive);
    const ScsiResult tur = NoData(*drive, kTur);
    Bytes toc(804);
    const ScsiResult read = In(*drive, TocCdb(false, 0, 0, 804), toc);
    Bytes sense(18);
    // REQUEST SENSE succeeds even on a drive that is not ready, because the condition comes back
    // as data.
    const ScsiResult rs = In(*drive, {0x03, 0, 0, 0, 18, 0}, sense);
    ASSERT_TRUE(Good(rs));
    EXPECT_EQ(rs.transferred, 18u);
    // Response code 0x70 is the fixed format: the key is in the low half of byte 2, and the code
    // and its qualifier are in bytes 12 and 13.
    EXPECT_EQ(sense[0] & 0x7F, 0x70);
    if (c.key == 0) {
      EXPECT_TRUE(Good(tur));
      EXPECT_TRUE(Good(read));
      EXPECT_EQ(sense[2], 0);
      continue;
    }
    EXPECT_TRUE(HasSense(tur, c.key, c.asc, c.ascq));
    EXPECT_TRUE(HasSense(read, c.key, c.asc, c.ascq));
    EXPECT_EQ(sense[2] & 0x0F, c.key);
    EXPECT_EQ(sense[12], c.asc);
    EXPECT_EQ(sense[13], c.ascq);
  }
}

TEST_F(VirtualDrive, RequestSenseHandsOverTheLastErrorOnce) {
  Bytes buffer(kSector * 2);
  // Starts on the last sector and runs one past the end, so the whole command is refused as out of
  // range.
  ASSERT_TRUE(HasSense(In(*drive, ReadCdCdb(image.LeadOut() - 1, 2), buffer), 5, 0x21, 0x00));
  Bytes sense(18);
  ASSERT_TRUE(Good(In(*drive, {0x03, 0, 0, 0, 18, 0}, sense)));
  EXPECT_EQ(sense[2], 5);
  EXPECT_EQ(sense[12], 0x21);
  ASSERT_TRUE(Good(In(*drive, {0x03, 0, 0, 0, 18, 0}, sense)));
  EXPECT_EQ(sense[2], 0) << "the sense is given once";
}

TEST_F(VirtualDrive, ImageThatDoesNotLoadIsAnEmptyDrive) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("bad.cue"), "FILE \"missing.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
  // The constructor does not report the missing file. The drive exists without a disc, and the
  // reason waits in LoadError.
  auto empty = std::make_shared<VirtualCdDrive>(dir.File("bad.cue"));
  EXPECT_FALSE(empty->Disc());
  EXPECT_NE(empty->LoadError().find("missing.bin"), std::string::npos);
  EXPECT_TRUE(HasSense(NoData(*empty, kTur), 2, 0x3A, 0x01));
  Bytes reply(96);
  EXPECT_TRUE(Good(In(*empty, {0x12, 0, 0, 0, 96, 0}, reply))) << "the drive itself answers";
}

TEST_F(VirtualDrive, UnitAttentionComesOnceAndSkipsInquiry) {
  drive->RaiseUnitAttention();
  Bytes reply(96);
  // INQUIRY works while the attention is pending and does not use it up, so the next command still
  // reports it. Reporting clears it.
  EXPECT_TRUE(Good(In(*drive, {0x12, 0, 0, 0, 96, 0}, reply)));
  EXPECT_TRUE(HasSense(NoData(*drive, kTur), 6, 0x28, 0x00));
  EXPECT_TRUE(Good(NoData(*drive, kTur)));

  // A disc change: the unit attention, then the new disc's table of contents.
  CdImage other(CdImage::AudioTracks({500, 600}));
  drive->ChangeDisc(other.CuePath());
  Bytes toc(804);
  // The command that reports the change delivers no table, so a reader has to send it again.
  EXPECT_TRUE(HasSense(In(*drive, TocCdb(false, 0, 0, 804), toc), 6, 0x28, 0x00));
  ASSERT_TRUE(Good(In(*drive, TocCdb(false, 0, 0, 804), toc)));
  EXPECT_EQ(toc[3], 2);
  // The 4-byte header and two 8-byte track entries put the third entry, the lead-out, at 20 and
  // its address at 24. 500 + 600 sectors give 1100.
  EXPECT_EQ((toc[24] << 24) | (toc[25] << 16) | (toc[26] << 8) | toc[27], 1100) << "the new lead-out";
}

TEST_F(VirtualDrive, StartStopUnitMovesTheTrayUnlessRemovalIsPrevented) {
  // In byte 4, bit 1 asks for a tray movement and bit 0 picks the direction, so 2 opens and 3
  // closes.
  const Bytes eject = {0x1B, 0, 0, 0, 0x02, 0}, load = {0x1B, 0, 0, 0, 0x03, 0};
  const Bytes prevent = {0x1E, 0, 0, 0, 0x01, 0}, allow = {0x1E, 0, 0, 0, 0x00, 0};

  ASSERT_TRUE(Good(NoData(*drive, prevent)));
  EXPECT_TRUE(drive->RemovalPrevented());
  Bytes pages(256);
  ASSERT_TRUE(Good(In(*drive, {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 1, 0, 0}, pages)));
  // The page follows an 8-byte header, as 0x08 in the command leaves out the block descriptor. The
  // byte is 0x29 on an unlocked drive, and the lock adds 0x02.
  EXPECT_EQ(pages[8 + 6], 0x2B) << "page 0x2A shows the lock state";
  // Refused with "medium removal prevented", and the tray stays where it was.
  EXPECT_TRUE(HasSense(NoData(*drive, eject), 5, 0x53, 0x02));
  EXPECT_FALSE(drive->TrayOpen());

  ASSERT_TRUE(Good(NoData(*drive, allow)));
  ASSERT_TRUE(Good(NoData(*drive, eject)));
  EXPECT_TRUE(drive->TrayOpen());
  EXPECT_TRUE(HasSense(NoData(*drive, kTur), 2, 0x3A, 0x02));
  ASSERT_TRUE(Good(NoData(*drive, load)));
  EXPECT_FALSE(drive->TrayOpen());
  EXPECT_TRUE(HasSense(NoData(*drive, kTur), 6, 0x28, 0x00)) << "a loaded disc announces itself";
  EXPECT_TRUE(Good(NoData(*drive, kTur)));
}

TEST_F(VirtualDrive, PauseResume) {
  // Bit 0 of byte 8 chooses: 0 pauses and 1 resumes.
  ASSERT_TRUE(Good(NoData(*drive, {0x4B, 0, 0, 0, 0, 0, 0, 0, 0x00, 0})));
  EXPECT_TRUE(drive->Paused());
  ASSERT_TRUE(Good(NoData(*drive, {0x4B, 0, 0, 0, 0, 0, 0, 0, 0x01, 0})));
  EXPECT_FALSE(drive->Paused());
  drive->SetMediumPresent(false);
  EXPECT_TRUE(HasSense(NoData(*drive, {0x4B, 0, 0, 0, 0, 0, 0, 0, 0x00, 0}), 2, 0x3A, 0x01));
}

TEST_F(VirtualDrive, UnknownAndMalformedCommands) {
  Bytes buffer(kSector * 2, 0);
  // This drive does not implement operation 0x25, so it answers with an invalid operation code.
  EXPECT_TRUE(HasSense(In(*drive, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, buffer), 5, 0x20, 0x00));
  EXPECT_TRUE(HasSense(In(*drive, {0xBE, 0, 0, 0, 0, 0}, buffer), 5, 0x24, 0x00)) << "READ CD in 6 bytes";
  EXPECT_TRUE(HasSense(In(*drive, ReadCdCdb(0, 1, 0x10, 0, 0x02), buffer), 5, 0x24, 0x00)) << "sub-channel";

  const size_t logged = drive->CommandCount();
  // No SCSI command block is seven bytes long, so Execute rejects the request before the simulated
  // drive or its log sees it.
  const Bytes seven = {0x00, 0, 0, 0, 0, 0, 0};
  const ScsiResult bad = NoData(*drive, seven);
  EXPECT_EQ(bad.transportError, ScsiTransportError::InvalidRequest);
  EXPECT_EQ(drive->CommandCount(), logged) << "a malformed request never reaches the drive";
  // A length of 16 without a buffer contradicts itself and is rejected the same way.
  EXPECT_EQ(drive->Execute(kTur, ScsiDirection::In, nullptr, 16, 1000).transportError,
            ScsiTransportError::InvalidRequest);

  // Data the drive sends with no data-in buffer, and a buffer too small for the read.
  EXPECT_EQ(NoData(*drive, {0x12, 0, 0, 0, 96, 0}).transportError, ScsiTransportError::Host);
  // Room for one of the two sectors asked for. That one is delivered and counted, then the overrun
  // ends the command with a host error.
  Bytes small(kSector, 0xAA);
  const ScsiResult over = In(*drive, ReadCdCdb(0, 2), small);
  EXPECT_EQ(over.transportError, ScsiTransportError::Host);
  EXPECT_EQ(over.hostStatus, ScsiHostStatus::Error);
  EXPECT_EQ(over.transferred, kSector);
}

// ---- Table of contents and CD-Text ------------------------------------------------------------------

TEST_F(VirtualDrive, TocInLbaAndMsf) {
  for (bool msf : {false, true}) {
    SCOPED_TRACE(msf ? "MSF" : "LBA");
    // 804 bytes are the largest table: a 4-byte header plus 8 bytes for each of 99 tracks and the
    // lead-out.
    Bytes toc(804, 0xFF);
    // The command as the access layer sends it.
    const ScsiResult r = In(*drive, {0x43, uint8_t(msf ? 2 : 0), 0, 0, 0, 0, 0, 0x03, 0x24, 0}, toc);
    ASSERT_TRUE(Good(r));
    const size_t length = (toc[0] << 8) | toc[1];
    // The length field does not count its own two bytes: 2 for the first and last track number and
    // 5 entries of 8 make 42, while 44 bytes are transferred.
    EXPECT_EQ(length, 2u + 5 * 8);
    EXPECT_EQ(r.transferred, length + 2);
    EXPECT_EQ(toc[2], 1);
    EXPECT_EQ(toc[3], 4);
    // The low half is the control field, where 4 marks data. The lead-out repeats the value of the
    // last track.
    const uint8_t controls[] = {0x10, 0x10, 0x10, 0x14, 0x14};
    const uint8_t numbers[] = {1, 2, 3, 4, 0xAA};
    for (int i = 0; i < 5; ++i) {
      const uint8_t* e = &toc[4 + 8 * i];
      EXPECT_EQ(e[1], controls[i]) << i;
      EXPECT_EQ(e[2], numbers[i]) << i;
      const uint32_t lba = i < 4 ? image.TrackStart(i + 1) : image.LeadOut();
      if (msf) {
        // Track 2 starts at sector 450, which makes 600 frames and therefore 00:08:00.
        const uint32_t a = lba + 150;
        EXPECT_EQ(Bytes(e + 4, e + 8), (Bytes{0, uint8_t(a / 4500), uint8_t(a / 75 % 60), uint8_t(a % 75)})) << i;
      } else {
        EXPECT_EQ(uint32_t((e[4] << 24) | (e[5] << 16) | (e[6] << 8) | e[7]), lba) << i;
      }
    }
  }
}

TEST_F(VirtualDrive, TocFromAStartingTrack) {
  Bytes toc(804);
  // The answer starts at the track asked for and runs to the lead-out, here 3, 4 and 0xAA.
  ASSERT_TRUE(Good(In(*drive, TocCdb(false, 0, 3, 804), toc)));
  EXPECT_EQ((toc[0] << 8) | toc[1], 2 + 3 * 8);
  EXPECT_EQ(toc[4 + 2], 3);
  EXPECT_EQ(toc[4 + 8 + 2], 4);
  EXPECT_EQ(toc[4 + 16 + 2], 0xAA);
  // 0xAA as starting track gives the lead-out alone, whereas 5, one past the last track, is
  // refused.
  ASSERT_TRUE(Good(In(*drive, TocCdb(false, 0, 0xAA, 804), toc)));
  EXPECT_EQ((toc[0] << 8) | toc[1], 2 + 8);
  EXPECT_TRUE(HasSense(In(*drive, TocCdb(false, 0, 5, 804), toc), 5, 0x24, 0x00));
  EXPECT_TRUE(HasSense(In(*drive, TocCdb(false, 2, 0, 804), toc), 5, 0x24, 0x00)) << "full TOC is not offered";

  // The allocation length cuts the answer, the length field still tells the whole.
  Bytes head(4);
  const ScsiResult r = In(*drive, TocCdb(false, 0, 0, 4), head);
  ASSERT_TRUE(Good(r));
  EXPECT_EQ(r.transferred, 4u);
  EXPECT_EQ((head[0] << 8) | head[1], 2 + 5 * 8);
}

TEST_F(VirtualDrive, SessionInfo) {
  Bytes info(12);
  ASSERT_TRUE(Good(In(*drive, TocCdb(false, 1, 0, 12), info)));
  // Ten bytes follow the length field, and both the first and the last session are 1. The entry
  // after them names track 1 and its start at sector 0.
  EXPECT_EQ(Bytes(info.begin(), info.begin() + 4), (Bytes{0x00, 0x0A, 1, 1}));
  EXPECT_EQ(info[5], 0x10);
  EXPECT_EQ(info[6], 1);
  EXPECT_EQ(Bytes(info.begin() + 8, info.end()), (Bytes{0, 0, 0, 0}));
}

// CRC-16 with polynomial 0x1021, start 0 (the check value of "123456789" is 0x31C3); CD-Text
// stores it inverted.
uint16_t Crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i)
    for (int bit = 7; bit >= 0; --bit) {
      // Bits go in from the highest down. The polynomial is applied when the bit leaving the
      // register differs from the incoming data bit, so no extra zero bytes are needed at the end.
      const bool top = ((crc >> 15) & 1) != ((p[i] >> bit) & 1);
      crc = uint16_t(crc << 1);
      if (top) crc ^= 0x1021;
    }
  return crc;
}

TEST_F(VirtualDrive, CdTextPacksParseBack) {
  ASSERT_EQ(Crc16(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x31C3);

  // As a reader asks: the length first, then all of it.
  Bytes head(4);
  ASSERT_TRUE(Good(In(*drive, {0x43, 0, 0x05, 0, 0, 0, 0x01, 0x00, 0x04, 0}, head)));
  const size_t length = (head[0] << 8) | head[1];
  // The length covers two reserved bytes and then whole packs of 18: a 4-byte header, 12 bytes of
  // text and a 2-byte CRC.
  ASSERT_EQ((length - 2) % 18, 0u);
  Bytes all(length + 2);
  ASSERT_TRUE(Good(In(*drive, TocCdb(false, 5, 0, uint16_t(length + 2)), all)));
  const size_t packs = (length - 2) / 18;

  std::map<uint8_t, std::string> text;  // by pack type, all text bytes in order
  std::map<uint8_t, int> counts;
  Bytes sizeInfo;
  for (size_t i = 0; i < packs; ++i) {
    const uint8_t* p = &all[4 + 18 * i];
    SCOPED_TRACE("pack " + std::to_string(i));
    EXPECT_EQ(p[2], i) << "sequence numbers run on";
    // The CRC covers the 16 bytes before it. It is stored high byte first, and the XOR undoes the
    // inversion.
    EXPECT_EQ(((p[16] << 8) | p[17]) ^ 0xFFFF, Crc16(p, 16));
    EXPECT_EQ(p[3] & 0xF0, 0) << "block 0, single-byte characters";
    ++counts[p[0]];
    // Packs of type 0x8F hold size information instead of text. They are numbered 0, 1, 2 among
    // themselves and their 12 bytes each are joined for the checks at the end.
    if (p[0] == 0x8F) {
      EXPECT_EQ(p[1], counts[0x8F] - 1);
      sizeInfo.insert(sizeInfo.end(), p + 4, p + 16);
      continue;
    }
    // Track number and character position name the first text byte of the pack.
    const std::string& sofar = text[p[0]];
    // Strings run on across packs, each ended by a zero, with the disc's own first. The zeros so
    // far therefore give the track number: "Album Title" and its zero fill one pack exactly, so
    // the next pack starts with track 1 at position 0.
    const size_t strings = size_t(std::count(sofar.begin(), sofar.end(), '\0'));
    const size_t lastZero = sofar.rfind('\0');
    const size_t position = lastZero == std::string::npos ? sofar.size() : sofar.size() - lastZero - 1;
    EXPECT_EQ(p[1], strings) << "the track of the first character";
    // The position has four bits and stops at 15. The long title of track 3 enters its third pack
    // at character 23, which is recorded as 15.
    EXPECT_EQ(p[3] & 0x0F, std::min<size_t>(position, 15));
    text[p[0]].append(reinterpret_cast<const char*>(p + 4), 12);
  }
  auto split = [](std::string s) {
    while (!s.empty() && s.back() == '\0') s.pop_back();
    std::vector<std::string> out(1);
    for (char c : s) {
      if (c == '\0') out.emplace_back();
      else out.back() += c;
    }
    return out;
  };
  EXPECT_EQ(split(text[0x80]), (std::vector<std::string>{"Album Title", "First", "Second",
                                                          "Third, with a title longer than one pack"}));
  EXPECT_EQ(split(text[0x81]), (std::vector<std::string>{"The Band", "Alice", "", "Bob & Carol"}));

  ASSERT_EQ(sizeInfo.size(), 36u);
  EXPECT_EQ(sizeInfo[1], 1);
  EXPECT_EQ(sizeInfo[2], 4);
  // Bytes 4 to 19 count the packs of each type from 0x80 to 0x8F, indexed by the low half of the
  // type, so the last one counts the three size packs themselves.
  EXPECT_EQ(sizeInfo[4 + 0x0], counts[0x80]);
  EXPECT_EQ(sizeInfo[4 + 0x1], counts[0x81]);
  EXPECT_EQ(sizeInfo[4 + 0xF], 3);
  EXPECT_EQ(sizeInfo[20], packs - 1) << "last sequence number of block 0";
  EXPECT_EQ(sizeInfo[28], 0x09);
}

TEST(VirtualDriveCdText, DiscWithoutCdTextAnswersAnEmptyList) {
  CdImage image(CdImage::AudioTracks({100}));
  VirtualCdDrive drive(image.CuePath());
  Bytes reply(64, 0xFF);
  const ScsiResult r = In(drive, TocCdb(false, 5, 0, 64), reply);
  ASSERT_TRUE(Good(r));
  // The bare header: a length of 2 and the two reserved bytes. Missing CD-Text is thus not an
  // error to the reader.
  EXPECT_EQ(r.transferred, 4u);
  EXPECT_EQ((reply[0] << 8) | reply[1], 2);
}

// ---- Mode pages -------------------------------------------------------------------------------------

TEST_F(VirtualDrive, ModeSenseAllPagesBehindTheBlockDescriptor) {
  ASSERT_TRUE(Good(NoData(*drive, {0xBB, 0x00, 0x05, 0x80, 0, 0, 0, 0, 0, 0, 0, 0})));  // 8 x 176
  Bytes buffer(256, 0xFF);
  const ScsiResult r = In(*drive, kModeSenseAll, buffer);
  ASSERT_TRUE(Good(r));
  // The length field leaves out its own two bytes, so they are added to find the end of the reply.
  const size_t end = 2 + ((buffer[0] << 8) | buffer[1]);
  EXPECT_EQ(r.transferred, end);
  const size_t bd = (buffer[6] << 8) | buffer[7];
  ASSERT_EQ(bd, 8u);
  EXPECT_EQ((buffer[8 + 5] << 16) | (buffer[8 + 6] << 8) | buffer[8 + 7], 2048);

  std::map<uint8_t, Bytes> pages;
  Bytes order;
  // A page's second byte gives the length after its 2-byte header, so adding 2 steps to the next
  // page. The mask removes the upper flag bits from the page code.
  for (size_t at = 8 + bd; at < end; at += buffer[at + 1] + 2) {
    order.push_back(buffer[at] & 0x3F);
    pages[buffer[at] & 0x3F] = Bytes(buffer.begin() + long(at), buffer.begin() + long(at + buffer[at + 1] + 2));
  }
  EXPECT_EQ(order, (Bytes{0x01, 0x0D, 0x0E, 0x2A}));
  const Bytes& p2a = pages[0x2A];
  ASSERT_GE(p2a.size(), 20u);
  EXPECT_EQ(p2a[6], 0x29);
  EXPECT_EQ((p2a[8] << 8) | p2a[9], 7056);
  EXPECT_EQ((p2a[14] << 8) | p2a[15], 1408) << "SET CD SPEED sets the current read speed";
  // Page 0x0D gives 60 seconds to a minute and 75 frames to a second.
  EXPECT_EQ((pages[0x0D][4] << 8) | pages[0x0D][5], 60);
  EXPECT_EQ((pages[0x0D][6] << 8) | pages[0x0D][7], 75);

  // Beyond the maximum (and "as fast as you can") the drive runs at its maximum.
  ASSERT_TRUE(Good(NoData(*drive, {0xBB, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(drive->ReadSpeedKBs(), 7056u);
  // 0x4000 asks for 16384 kB/s, which is held at the maximum of 7056.
  ASSERT_TRUE(Good(NoData(*drive, {0xBB, 0x00, 0x40, 0x00, 0, 0, 0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(drive->ReadSpeedKBs(), 7056u);
}

TEST_F(VirtualDrive, ModeSenseVariants) {
  Bytes buffer(256);
  // MODE SENSE(6) of one page without block descriptor.
  ASSERT_TRUE(Good(In(*drive, {0x1A, 0x08, 0x0D, 0, 255, 0}, buffer)));
  // The 6-byte command has a 4-byte header with a one-byte length that leaves itself out: 3 more
  // header bytes and an 8-byte page.
  EXPECT_EQ(buffer[0], 3 + 8);
  EXPECT_EQ(buffer[3], 0);
  EXPECT_EQ(buffer[4], 0x0D);
  // MODE SENSE(6) with block descriptor.
  ASSERT_TRUE(Good(In(*drive, {0x1A, 0x00, 0x01, 0, 255, 0}, buffer)));
  EXPECT_EQ(buffer[3], 8);
  EXPECT_EQ(buffer[4 + 8], 0x01);
  EXPECT_TRUE(HasSense(In(*drive, {0x1A, 0, 0x05, 0, 255, 0}, buffer), 5, 0x24, 0x00)) << "page not offered";
  // The two top bits of the page byte select which values are wanted; both set means saved ones,
  // which the drive does not keep.
  EXPECT_TRUE(HasSense(In(*drive, {0x1A, 0, 0xC0 | 0x3F, 0, 255, 0}, buffer), 5, 0x39, 0x00)) << "saved values";

  // A drive without page 0x2A lists the other three.
  VirtualCdPersonality p = VirtualCdPersonality::Generic();
  p.page2A.clear();
  drive->SetPersonality(p);
  ASSERT_TRUE(Good(In(*drive, kModeSenseAll, buffer)));
  // Header 8, block descriptor 8, then pages 0x01, 0x0D and 0x0E with 12, 8 and 16 bytes: 52 in
  // total.
  EXPECT_EQ(2 + ((buffer[0] << 8) | buffer[1]), 8 + 8 + 12 + 8 + 16);
  EXPECT_TRUE(HasSense(In(*drive, {0x1A, 0, 0x2A, 0, 255, 0}, buffer), 5, 0x24, 0x00));
}

TEST_F(VirtualDrive, ModeSelectBlockLengthDecidesWhatRead10And12Return) {
  // The ten sectors 445 to 454 are five of silence and five of music.
  const uint32_t lba = image.TrackStart(2) - 5;  // across the PREGAP silence into track 2
  const Bytes expected = image.ExpectedBytes(lba, lba + 10);
  const uint32_t dataLba = image.TrackStart(4) + 3;
  const Bytes dataSector = image.ExpectedBytes(dataLba, dataLba + 1);
  // A mode 1 sector begins with 12 sync bytes and a 4-byte header, so its 2048 bytes of user data
  // are 16 to 2063.
  const Bytes userData(dataSector.begin() + 16, dataSector.begin() + 2064);

  for (const auto& read : {Read10Cdb, Read12Cdb}) {
    SCOPED_TRACE(read(0, 0)[0] == 0x28 ? "READ(10)" : "READ(12)");
    // Brings the block length back to 2048 for the second command, as the round before ended with
    // raw blocks.
    drive->Reset();
    Bytes buffer(10 * kSector, 0xAA);
    // An audio sector has no 2048-byte form, so the drive answers "illegal mode for this track"
    // instead of cutting it.
    EXPECT_TRUE(HasSense(In(*drive, read(lba, 10), buffer), 5, 0x64, 0x00)) << "audio in 2048-byte blocks";
    EXPECT_TRUE(SameBytes(ReadOk(read(dataLba, 1), 2048), userData));

    SelectOk(kSelect2352Cdb, kSelect2352);
    EXPECT_EQ(drive->BlockLength(), 2352u);
    Bytes sense(256);
    ASSERT_TRUE(Good(In(*drive, kModeSenseAll, sense)));
    EXPECT_EQ((sense[13] << 16) | (sense[14] << 8) | sense[15], 2352);
    // The same command block that was refused above now succeeds, as the block length set earlier
    // decides what a sector yields.
    EXPECT_TRUE(SameBytes(ReadOk(read(lba, 10), 10 * kSector), expected));
    EXPECT_TRUE(SameBytes(ReadOk(read(dataLba, 1), kSector), dataSector)) << "data sectors come raw too";

    SelectOk(kSelect2352Cdb, kSelectRestore);
    EXPECT_EQ(drive->BlockLength(), 2048u);
    EXPECT_EQ(drive->DensityCode(), 0x53);
    EXPECT_TRUE(HasSense(In(*drive, read(lba, 10), buffer), 5, 0x64, 0x00));

    // MODE SELECT(10) does the same.
    SelectOk({0x55, 0x10, 0, 0, 0, 0, 0, 0, 16, 0},
             {0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30});
    EXPECT_TRUE(SameBytes(ReadOk(read(lba, 10), 10 * kSector), expected));
  }
}

TEST_F(VirtualDrive, ModeSelectPagesOfTheReadMethods) {
  // Page 0x23 is a vendor page: a drive that does not know it refuses the whole list.
  EXPECT_TRUE(HasSense(Out(*drive, kSelectPageCdb, kSelectPage23), 5, 0x26, 0x00));
  // The block length of 2352 stood ahead of the unknown page, so the list has to be checked as a
  // whole before a part of it is applied.
  EXPECT_EQ(drive->BlockLength(), 2048u) << "a refused list changes nothing";

  drive->SetPersonality(VirtualCdPersonality::Legacy());
  SelectOk(kSelectPageCdb, kSelectPage23);
  SelectOk(kSelectPageCdb, kSelectPage01);
  EXPECT_EQ(drive->BlockLength(), 2352u);
  Bytes page(64);
  ASSERT_TRUE(Good(In(*drive, {0x1A, 0x08, 0x01, 0, 64, 0}, page)));
  // The drive's page has 10 parameter bytes and the list sent 6. The shorter page is accepted, its
  // values are taken over, and the page keeps its own length.
  EXPECT_EQ(Bytes(page.begin() + 4, page.begin() + 8), (Bytes{0x01, 0x0A, 0x20, 0x07}));

  // The list of method 7 (header without block descriptor, then nothing to change).
  drive->Reset();
  EXPECT_TRUE(Good(Out(*drive, kSelectMethod7Cdb, kSelectMethod7)));
  EXPECT_EQ(drive->BlockLength(), 2048u);
}

TEST_F(VirtualDrive, ModeSelectRefusals) {
  // Code 0x26 means a bad value in the list and 0x1A a list of the wrong length. Length 2000 is
  // 0x07D0; the page that is too long claims 12 bytes where the drive's page 0x0D has 6; the page
  // cut off claims 10 and brings 2.
  struct Case {
    const char* what;
    Bytes cdb, params;
    uint8_t asc;
  } cases[] = {
      {"block length 2000", kSelect2352Cdb, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x07, 0xD0}, 0x26},
      {"block descriptor of 7", {0x15, 0, 0, 0, 11, 0}, {0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}, 0x26},
      {"page 0x2A is not changeable", {0x15, 0x10, 0, 0, 8, 0}, {0, 0, 0, 0, 0x2A, 0x02, 0, 0}, 0x26},
      {"page longer than the drive's", {0x15, 0x10, 0, 0, 18, 0},
       {0, 0, 0, 0, 0x0D, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x26},
      {"page cut off", {0x15, 0x10, 0, 0, 8, 0}, {0, 0, 0, 0, 0x01, 0x0A, 0, 0}, 0x1A},
      {"header cut off", {0x15, 0x10, 0, 0, 3, 0}, {0, 0, 0}, 0x1A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(HasSense(Out(*drive, c.cdb, c.params), 5, c.asc, 0x00));
  }
  EXPECT_TRUE(HasSense(Out(*drive, {0x15, 0x11, 0, 0, 12, 0}, kSelect2352), 5, 0x24, 0x00)) << "save pages";
  // 20 bytes are announced and 12 supplied, so the transfer fails and there is no sense to look
  // at.
  EXPECT_EQ(Out(*drive, {0x15, 0, 0, 0, 20, 0}, kSelect2352).transportError, ScsiTransportError::Host)
      << "the list is longer than the buffer";

  drive->SetPersonality(VirtualCdPersonality::VendorD8());
  EXPECT_TRUE(HasSense(Out(*drive, kSelect2352Cdb, kSelect2352), 5, 0x26, 0x00)) << "no raw blocks";
  EXPECT_EQ(drive->BlockLength(), 2048u);
}

// ---- Reads --------------------------------------------------------------------------------------------

TEST_F(VirtualDrive, ReadCdDeliversTheImage) {
  // Starts at sector 430, so the read covers 20 sectors of silence and the first 20 of track 2.
  const uint32_t lba = image.TrackStart(2) - 20;
  const Bytes expected = image.ExpectedBytes(lba, lba + 40);
  // Audio has no sync, header or error correction fields, so asking for them in addition to user
  // data still gives 2352 bytes per sector.
  for (uint8_t flags : {0x10, 0xF0, 0xF8}) {
    SCOPED_TRACE(flags);
    EXPECT_TRUE(SameBytes(ReadOk(ReadCdCdb(lba, 40, flags), 40 * kSector), expected));
  }
  EXPECT_TRUE(SameBytes(ReadOk(ReadCdCdb(lba, 40, 0x10, 1), 40 * kSector), expected)) << "expecting CD-DA";
  EXPECT_TRUE(SameBytes(ReadOk(ReadCdMsfCdb(lba, lba + 40), 40 * kSector), expected));
  // The INDEX 00 part of track 3 comes from the file.
  EXPECT_TRUE(SameBytes(ReadOk(ReadCdCdb(image.TrackFirst(3), 80), 80 * kSector),
                        image.ExpectedBytes(image.TrackFirst(3), image.TrackFirst(3) + 80)));
  // The last sector of the last audio track.
  EXPECT_TRUE(SameBytes(ReadOk(ReadCdCdb(image.TrackFirst(4) - 1, 1), kSector),
                        image.ExpectedBytes(image.TrackFirst(4) - 1, image.TrackFirst(4))));

  // With C2 requested, each sector is followed by 294 bytes, one bit for each of its 2352 bytes.
  // The second sector therefore starts at 2646.
  const Bytes twoWithC2 = ReadOk(ReadCdCdb(10, 2, 0x12), 2 * (kSector + 294));
  EXPECT_TRUE(SameBytes(twoWithC2, image.ExpectedBytes(10, 11)));
  EXPECT_TRUE(SameBytes(twoWithC2.data() + kSector + 294, image.ExpectedBytes(11, 12)));
}

TEST_F(VirtualDrive, ReadCdSectorTypesAndRange) {
  const uint32_t data = image.TrackStart(4);
  const Bytes raw = image.ExpectedBytes(data, data + 2);
  Bytes buffer(2 * kSector);
  // A stated sector type must match what is on the disc, otherwise the read is refused; type 0 in
  // the other reads accepts what is there.
  EXPECT_TRUE(HasSense(In(*drive, ReadCdCdb(data, 2, 0x10, 1), buffer), 5, 0x64, 0x00)) << "CD-DA expected";
  EXPECT_TRUE(HasSense(In(*drive, ReadCdCdb(0, 2, 0x10, 2), buffer), 5, 0x64, 0x00)) << "mode 1 expected";
  EXPECT_TRUE(HasSense(In(*drive, ReadCdCdb(data, 1, 0x10, 4), buffer), 5, 0x64, 0x00)) << "no mode 2 here";
  EXPECT_TRUE(SameBytes(ReadOk(ReadCdCdb(data, 2, 0xF8, 2), 2 * kSector), raw));
  // With type 2, mode 1, the flags decide the size: 0xF8 gives the raw 2352 bytes, 0x10 the 2048
  // of user data, and 0x30 puts the 4-byte header in front, 2052 in all.
  const Bytes user = ReadOk(ReadCdCdb(data, 1, 0x10, 2), 2048);
  EXPECT_TRUE(SameBytes(user, Bytes(raw.begin() + 16, raw.begin() + 2064)));
  const Bytes headerAndUser = ReadOk(ReadCdCdb(data, 1, 0x30, 2), 2052);
  EXPECT_TRUE(SameBytes(headerAndUser, Bytes(raw.begin() + 12, raw.begin() + 2064)));

  const uint32_t end = image.LeadOut();
  EXPECT_TRUE(HasSense(In(*drive, ReadCdCdb(end - 1, 2), buffer), 5, 0x21, 0x00));
  // The end address is exclusive, so end + 1 asks for one sector beyond the disc.
  EXPECT_TRUE(HasSense(In(*drive, ReadCdMsfCdb(end - 1, end + 1), buffer), 5, 0x21, 0x00));
  EXPECT_TRUE(HasSense(In(*drive, ReadCdMsfCdb(20, 10), buffer), 5, 0x24, 0x00)) << "end before start";
  EXPECT_TRUE(Good(In(*drive, ReadCdCdb(end - 1, 1), buffer)));
  // With a count of zero, the lead-out itself is an acceptable address.
  EXPECT_TRUE(Good(In(*drive, ReadCdCdb(end, 0), buffer))) << "nothing to read";
}

TEST_F(VirtualDrive, VendorReadsPerPersonality) {
  // Begins in the INDEX 00 part of track 3 and crosses into the track after two sectors.
  const uint32_t lba = image.TrackStart(3) - 2;
  const Bytes expected = image.ExpectedBytes(lba, lba + 8);
  // The flags tell which read commands a personality answers. READ CD and its MSF form go
  // together, and the legacy drive answers none of the four.
  struct Case {
    const char* name;
    VirtualCdPersonality personality;
    bool readCd, d8, d4;
  } cases[] = {
      {"generic", VirtualCdPersonality::Generic(), true, false, false},
      {"D8", VirtualCdPersonality::VendorD8(), false, true, false},
      {"D4", VirtualCdPersonality::VendorD4(), false, false, true},
      {"legacy", VirtualCdPersonality::Legacy(), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drive->SetPersonality(c.personality);
    const std::pair<Bytes, bool> commands[] = {
        {ReadCdCdb(lba, 8), c.readCd}, {ReadCdMsfCdb(lba, lba + 8), c.readCd}, {D8Cdb(lba, 8), c.d8}, {D4Cdb(lba, 8), c.d4}};
    for (const auto& [cdb, supported] : commands) {
      SCOPED_TRACE(int(cdb[0]));
      Bytes buffer(8 * kSector, 0xAA);
      const ScsiResult r = In(*drive, cdb, buffer);
      if (supported) {
        EXPECT_TRUE(Good(r));
        EXPECT_TRUE(SameBytes(buffer, expected));
      } else {
        // An operation the personality lacks has to look like an unknown command, which lets a
        // caller tell it from a failed read.
        EXPECT_TRUE(HasSense(r, 5, 0x20, 0x00));
      }
    }
  }
  drive->SetPersonality(VirtualCdPersonality::VendorD8());
  Bytes buffer(kSector);
  EXPECT_TRUE(HasSense(In(*drive, D8Cdb(image.TrackStart(4), 1), buffer), 5, 0x64, 0x00)) << "audio only";
  EXPECT_TRUE(HasSense(In(*drive, D8Cdb(0, 1, 1), buffer), 5, 0x24, 0x00)) << "sub-code";
}

TEST_F(VirtualDrive, DriveThatLeavesTheBufferUntouched) {
  VirtualCdPersonality p = VirtualCdPersonality::Generic();
  // Such a drive reports success and a full transfer without storing data, so only a pattern
  // filled in beforehand gives it away.
  p.readCdLeavesBuffer = true;
  drive->SetPersonality(p);
  Bytes buffer(4 * kSector, 0xAA);
  const ScsiResult r = In(*drive, ReadCdCdb(0, 4), buffer);
  ASSERT_TRUE(Good(r));
  EXPECT_EQ(r.transferred, 4 * kSector);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAA; }));
}

// ---- Faults -------------------------------------------------------------------------------------------

TEST_F(VirtualDrive, TransientReadErrorFailsNTimesThenReads) {
  testsupport::VirtualCdFaults::Of(drive).AddTransientReadError(110, 2);
  const Bytes expected = image.ExpectedBytes(100, 120);
  Bytes before(20 * kSector);
  // This read covers 111 to 119, so it must not use up one of the two failures set for sector 110.
  EXPECT_TRUE(Good(In(*drive, ReadCdCdb(111, 9), before))) << "a read past the sector does not touch it";
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    Bytes buffer(20 * kSector, 0xAA);
    const ScsiResult r = In(*drive, ReadCdCdb(100, 20), buffer);
    EXPECT_TRUE(HasSense(r, 3, 0x11, 0x00));
    EXPECT_TRUE(r.sense.informationValid);
    // The information field names the sector that failed, which need not be the first one asked
    // for.
    EXPECT_EQ(r.sense.information, 110u);
    EXPECT_EQ(r.transferred, 10 * kSector) << "the sectors before the bad one came";
    EXPECT_TRUE(SameBytes(buffer.data(), Bytes(expected.begin(), expected.begin() + 10 * kSector)));
  }
  // The third read of the sector succeeds because both failures are spent.
  EXPECT_TRUE(SameBytes(ReadOk(ReadCdCdb(100, 20), 20 * kSector), expected));
}

TEST_F(VirtualDrive, PermanentReadErrorStaysUntilCleared) {
  testsupport::VirtualCdFaults::Of(drive).AddPermanentReadError(5);
  // The fault belongs to the sector, so both forms of READ CD run into it and repeating does not
  // help.
  for (const Bytes& cdb : {ReadCdCdb(0, 10), ReadCdMsfCdb(0, 10)}) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      Bytes buffer(10 * kSector);
      const ScsiResult r = In(*drive, cdb, buffer);
      EXPECT_TRUE(HasSense(r, 3, 0x11, 0x00));
      EXPECT_EQ(r.sense.information, 5u);
    }
  }
  testsupport::VirtualCdFaults::Of(drive).ClearReadErrors();
  EXPECT_TRUE(SameBytes(ReadOk(ReadCdCdb(0, 10), 10 * kSector), image.ExpectedBytes(0, 10)));
}

TEST_F(VirtualDrive, ReadShiftsFromAList) {
  // Whole samples and odd bytes, forward and back, and one reaching before the disc's start.
  const std::vector<int> shifts = {0, 4, -8, 1, -3, 2352 * 2 + 6, -100};
  testsupport::VirtualCdFaults::Of(drive).SetReadShifts(shifts);
  const uint32_t lbas[] = {200, 200, 200, 200, 200, 200, 0};
  for (size_t k = 0; k < shifts.size(); ++k) {
    SCOPED_TRACE("read " + std::to_string(k) + ", shift " + std::to_string(shifts[k]));
    const Bytes got = ReadOk(ReadCdCdb(lbas[k], 12), 12 * kSector);
    EXPECT_TRUE(SameBytes(got, image.ExpectedBytesAt(int64_t(lbas[k]) * kSector + shifts[k], 12 * kSector)));
  }
  EXPECT_EQ(testsupport::VirtualCdFaults::Of(drive).ReadCount(), shifts.size());
  EXPECT_TRUE(SameBytes(ReadOk(ReadCdCdb(200, 12), 12 * kSector), image.ExpectedBytes(200, 212)))
      << "past the list reads are not shifted";
}

TEST_F(VirtualDrive, ReadShiftsFromAFunctionForEveryAudioRead) {
  drive->SetPersonality(VirtualCdPersonality::VendorD4());
  // The function gets the number of the read, its first sector and its length, and returns a shift
  // in bytes. Using all three roles keeps mixed-up arguments from going unnoticed.
  testsupport::VirtualCdFaults::Of(drive).SetReadShiftFunction([](uint64_t index, uint32_t lba, uint32_t sectors) {
    return static_cast<int>(index % 3) * 4 - static_cast<int>(sectors);
  });
  for (uint64_t k = 0; k < 6; ++k) {
    const uint32_t lba = 50 + uint32_t(k) * 7, n = 3 + uint32_t(k);
    // The same formula computed apart from the drive. The first reads give 0 - 3 = -3, 4 - 4 = 0
    // and 8 - 5 = 3.
    const int shift = int(k % 3) * 4 - int(n);
    EXPECT_TRUE(SameBytes(ReadOk(D4Cdb(lba, n), n * kSector),
                          image.ExpectedBytesAt(int64_t(lba) * kSector + shift, n * kSector)))
        << k;
  }
  // A read of cooked data sectors is never shifted.
  drive->SetPersonality(VirtualCdPersonality::Generic());
  // The shift function is still in place. For one sector it returns -1, 3 or 7, never 0, so a
  // shift applied here would be visible.
  const uint32_t data = image.TrackStart(4);
  const Bytes raw = image.ExpectedBytes(data, data + 1);
  EXPECT_TRUE(SameBytes(ReadOk(ReadCdCdb(data, 1, 0x10, 2), 2048), Bytes(raw.begin() + 16, raw.begin() + 2064)));
}

TEST_F(VirtualDrive, ShortTransfer) {
  // One READ CD is to stop after 1000 bytes.
  testsupport::VirtualCdFaults::Of(drive).SetShortTransfer(1000, 1, 0xBE);
  Bytes buffer(2 * kSector, 0xAA);
  const ScsiResult r = In(*drive, ReadCdCdb(0, 2), buffer);
  // The status is good all the same, so the shortfall shows only in the counts: 4704 - 1000 = 3704
  // bytes are missing.
  ASSERT_TRUE(Good(r));
  EXPECT_EQ(r.transferred, 1000u);
  EXPECT_EQ(r.residual, 2 * kSector - 1000);
  const Bytes first = image.ExpectedBytes(0, 1);
  EXPECT_TRUE(SameBytes(buffer.data(), Bytes(first.begin(), first.begin() + 1000)));
  EXPECT_EQ(buffer[1000], 0xAA);
  Bytes toc(804);
  EXPECT_EQ(In(*drive, TocCdb(false, 0, 0, 804), toc).transferred, 4u + 5 * 8) << "other commands are whole";
  EXPECT_TRUE(SameBytes(ReadOk(ReadCdCdb(0, 2), 2 * kSector), image.ExpectedBytes(0, 2))) << "only once";
}

TEST_F(VirtualDrive, SlowCommandsAndTimeOuts) {
  // Delays TEST UNIT READY, operation 0x00, by 300 ms. That is within the first time-out of 5000
  // ms and beyond the 100 ms used further down.
  testsupport::VirtualCdFaults::Of(drive).SetCommandDelay(300, 0x00);
  const ScsiResult slow = NoData(*drive, kTur, 5000);
  EXPECT_TRUE(Good(slow));
  EXPECT_GE(slow.durationMs, 300u);
  EXPECT_TRUE(Good(NoData(*drive, {0x1E, 0, 0, 0, 0, 0}, 100))) << "only the chosen command is slow";

  // A command that would outlast its time-out fails with the time-out, after it.
  const auto before = std::chrono::steady_clock::now();
  const ScsiResult late = NoData(*drive, kTur, 100);
  // Measured on the caller's side, so a time-out reported too early would fail too.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  EXPECT_EQ(late.transportError, ScsiTransportError::Timeout);
  EXPECT_EQ(late.hostStatus, ScsiHostStatus::TimeOut);
}

TEST_F(VirtualDrive, HangingCommandsWaitForTheirTimeOut) {
  // One READ CD is to hang. The short time-out of 120 ms keeps the wait brief.
  testsupport::VirtualCdFaults::Of(drive).HangCommands(1, 0xBE);
  Bytes buffer(kSector, 0xAA);
  const auto before = std::chrono::steady_clock::now();
  const ScsiResult hung = In(*drive, ReadCdCdb(0, 1), buffer, 120);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(120));
  EXPECT_EQ(hung.transportError, ScsiTransportError::Timeout);
  EXPECT_EQ(hung.transferred, 0u);
  EXPECT_EQ(buffer[0], 0xAA) << "an aborted read writes nothing";
  EXPECT_TRUE(Good(In(*drive, ReadCdCdb(0, 1), buffer))) << "one command hung";

  // A hang released from another thread lets the command run.
  testsupport::VirtualCdFaults::Of(drive).HangCommands();
  std::thread release([&] {
    // Leaves the main thread time to enter the command before the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testsupport::VirtualCdFaults::Of(drive).ReleaseHangs();
  });
  // The time-out is far longer than the hang, so success here comes from the release and not from
  // the clock.
  const ScsiResult released = In(*drive, ReadCdCdb(0, 1), buffer, 60000);
  // The thread uses the drive of this fixture by reference, so it has to end before the test does.
  release.join();
  EXPECT_TRUE(Good(released));
  EXPECT_TRUE(SameBytes(buffer, image.ExpectedBytes(0, 1)));
}

TEST_F(VirtualDrive, CommandLog) {
  drive->ClearCommandLog();
  NoData(*drive, kTur);
  Bytes buffer(kSector * 2);
  In(*drive, ReadCdCdb(0, 2), buffer);
  In(*drive, ReadCdCdb(image.LeadOut(), 1), buffer);
  EXPECT_EQ(drive->CommandCount(), 3u);
  // Counted by operation code. The read past the lead-out is included, as refused commands are
  // logged together with their result.
  EXPECT_EQ(drive->CommandCount(0xBE), 2u);
  const auto log = drive->CommandLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].cdb, ReadCdCdb(0, 2));
  EXPECT_EQ(log[1].direction, ScsiDirection::In);
  EXPECT_EQ(log[1].length, 2 * kSector);
  EXPECT_EQ(log[1].result.transferred, 2 * kSector);
  EXPECT_EQ(log[2].result.sense.asc, 0x21);
}

// ---- One drive per image, enumeration -----------------------------------------------------------------

TEST(VirtualDriveRegistry, EveryOpenOfAnImageSharesTheDrive) {
  CdImage image(CdImage::AudioTracks({100}));
  // Another spelling of the same path. Both must lead to one drive, so the path cannot be compared
  // as plain text.
  const std::string dotted = std::filesystem::path(image.CuePath()).parent_path().string() + "/./disc.cue";
  auto drive = VirtualCdDrive::ForImage(image.CuePath());
  EXPECT_EQ(VirtualCdDrive::ForImage(dotted), drive);

  CdDeviceDescriptor d;
  d.kind = CdDeviceDescriptor::Kind::Virtual;
  d.path = dotted;
  auto first = OpenScsiDevice(d), second = OpenScsiDevice(d);
  ASSERT_TRUE(first && second);
  // Changed through the shared drive and seen through a handle that was opened separately.
  drive->SetTrayOpen(true);
  EXPECT_TRUE(HasSense(NoData(*first, kTur), 2, 0x3A, 0x02));
  drive->SetTrayOpen(false);
  // Closing the tray leaves one unit attention for the whole drive. The second handle takes it, so
  // the first one finds the drive ready.
  EXPECT_TRUE(HasSense(NoData(*second, kTur), 6, 0x28, 0x00)) << "the state is the drive's, not the handle's";
  EXPECT_TRUE(Good(NoData(*first, kTur)));
  EXPECT_EQ(drive->CommandCount(0x00), 3u);
}

TEST(CdEnumeration, VirtualDrivesFromTheEnvironmentFollowTheRealOnes) {
  CdImage a(CdImage::AudioTracks({100})), b(CdImage::AudioTracks({200}));
  // The doubled colon leaves an empty entry, which must not turn into a drive.
  const std::string list = a.CuePath() + "::" + b.CuePath();
  ::setenv("TRACKWRIGHT_VIRTUAL_CD", list.c_str(), 1);
  const auto drives = EnumerateCdDevices();
  ::unsetenv("TRACKWRIGHT_VIRTUAL_CD");

  ASSERT_GE(drives.size(), 2u);
  // The machine running this may have real drives, so positions are counted from the two virtual
  // ones at the end.
  const size_t real = drives.size() - 2;
  for (size_t i = 0; i < drives.size(); ++i) {
    EXPECT_EQ(drives[i].letter, char('D' + i));
    EXPECT_EQ(drives[i].kind, i < real ? CdDeviceDescriptor::Kind::Real : CdDeviceDescriptor::Kind::Virtual);
  }
  EXPECT_EQ(drives[real].path, a.CuePath());
  EXPECT_EQ(drives[real + 1].path, b.CuePath());
  EXPECT_EQ(drives[real].displayName, "Virtual CD (disc.cue)");
  EXPECT_EQ(drives[real + 1].target, drives[real].target + 1);

  auto device = OpenScsiDevice(drives[real + 1]);
  ASSERT_TRUE(device);
  Bytes toc(804);
  ASSERT_TRUE(Good(In(*device, TocCdb(false, 0, 0, 804), toc)));
  // Behind the 4-byte header and the single track entry comes the lead-out; byte 7 of its entry is
  // the lowest of the address, and 200 fits in it.
  EXPECT_EQ(toc[4 + 8 + 7], 200) << "the second image's lead-out";
}

TEST(CdEnumeration, RealDrivesAreTheSrNodesOfTypeFive) {
  testsupport::TempDir root;
  namespace fs = std::filesystem;
  const fs::path dev = root.Path() / "dev", sys = root.Path() / "sys";
  fs::create_directories(dev);
  fs::create_directories(sys / "devices");
  // The address reads host, channel, target, unit. Type 5 is a CD drive, so sr1 with type 0 must
  // be left out, and sr10 must sort after sr2 by number rather than by text.
  struct Node {
    const char* name;
    const char* type;
    const char* address;
  } nodes[] = {{"sr0", "5", "1:0:0:0"}, {"sr1", "0", "2:0:0:0"}, {"sr2", "5", "3:0:1:0"}, {"sr10", "5", "4:0:0:0"}};
  for (const Node& n : nodes) {
    testsupport::WriteFile((dev / n.name).string(), "");
    const fs::path target = sys / "devices" / n.address;
    fs::create_directories(target);
    testsupport::WriteFile((target / "type").string(), std::string(n.type) + "\n");
    testsupport::WriteFile((target / "vendor").string(), "VENDOR  \n");
    testsupport::WriteFile((target / "model").string(), std::string("MODEL ") + n.name + "\n");
    fs::create_directories(sys / "block" / n.name);
    // The link is relative to the folder that holds it, so two steps up from sys/block/sr0 lead to
    // sys, as in the real sysfs.
    fs::create_symlink(fs::path("../../devices") / n.address, sys / "block" / n.name / "device");
  }
  // Neither name is "sr" followed by a number, so both nodes have to be ignored.
  testsupport::WriteFile((dev / "sg0").string(), "");
  testsupport::WriteFile((dev / "srx").string(), "");

  const auto drives = EnumerateCdDevicesIn(dev.string(), sys.string(), "/x/one.cue:/x/two.cue");
  ASSERT_EQ(drives.size(), 5u);
  const char* paths[] = {"sr0", "sr2", "sr10"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(drives[i].kind, CdDeviceDescriptor::Kind::Real);
    EXPECT_EQ(drives[i].path, (dev / paths[i]).string());
    EXPECT_EQ(drives[i].letter, 'D' + i);
  }
  // The blanks and line ends of the vendor and model files are trimmed before the name is put
  // together.
  EXPECT_EQ(drives[0].displayName, "VENDOR MODEL sr0 (" + (dev / "sr0").string() + ")");
  // Taken from the address 3:0:1:0 of sr2.
  EXPECT_EQ(drives[1].host, 3);
  EXPECT_EQ(drives[1].target, 1);
  EXPECT_EQ(drives[3].kind, CdDeviceDescriptor::Kind::Virtual);
  EXPECT_EQ(drives[3].letter, 'G');
  // The real drives sit on hosts 1, 3 and 4, so the first free one after them is 5.
  EXPECT_EQ(drives[3].host, 5) << "virtual drives sit on the host after the real ones";
  EXPECT_EQ(drives[4].path, "/x/two.cue");

  // Letters end at 'Z'.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "/x/" + std::to_string(i) + ".cue:";
  const auto lots = EnumerateCdDevicesIn(dev.string(), sys.string(), many);
  // D to Z are 23 letters. Three go to real drives, so 20 of the 30 images fit and the rest are
  // left out.
  ASSERT_EQ(lots.size(), 23u);
  EXPECT_EQ(lots.back().letter, 'Z');
  // Index 11 is the ninth virtual drive. Targets 0 to 7 of host 5 are taken, so it opens host 6.
  EXPECT_EQ(lots[3 + 8].host, 6) << "eight virtual targets per host";
  EXPECT_EQ(lots[3 + 8].target, 0);
}

// ---- SG_IO ----------------------------------------------------------------------------------------------

TEST(SgIo, OpenFailsCleanlyWithoutADevice) {
  int error = 0;
  EXPECT_FALSE(SgIoScsiDevice::Open("/nonexistent/sr9", &error));
  EXPECT_EQ(error, ENOENT);
  CdDeviceDescriptor d;
  d.path = "/nonexistent/sr9";
  EXPECT_FALSE(OpenScsiDevice(d, &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(SgIo, ACommandToSomethingThatIsNoScsiDeviceFailsInTheTransport) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("plain"), "not a drive");
  auto device = SgIoScsiDevice::Open(dir.File("plain"));
  // Opening a plain file succeeds. That it is no SCSI device comes out with the first command,
  // when the system call fails.
  ASSERT_TRUE(device);
  const ScsiResult r = NoData(*device, kTur);
  EXPECT_EQ(r.transportError, ScsiTransportError::System);
  EXPECT_NE(r.systemError, 0);
  EXPECT_FALSE(r.Ok());
  EXPECT_FALSE(device->Identity());
  // Five bytes are not a command length either, and this is rejected here just as by the virtual
  // drive.
  EXPECT_EQ(device->Execute(Bytes(5, 0), ScsiDirection::None, nullptr, 0, 0).transportError,
            ScsiTransportError::InvalidRequest);
}

TEST(SgIo, DecodesTheHeader) {
  // 0xF0 is the fixed format 0x70 with the bit that marks the information field as valid. Bytes 3
  // to 6 hold 0x04D2 = 1234, and byte 7 announces 10 more bytes, 18 in all.
  uint8_t sense[32] = {0xF0, 0, 0x03, 0x00, 0x00, 0x04, 0xD2, 10, 0, 0, 0, 0, 0x11, 0x05};
  // Host status 0x03 and driver status 0x06 are time-outs. Driver bit 0x08 merely says that sense
  // data came along, so alone it is no transport error, while 0x04 beside it is. A residual of
  // 1000 on 64 bytes must give 0 transferred, not a wrapped number.
  struct Case {
    const char* what;
    int direction;
    unsigned length;
    int resid;
    uint8_t status, host, driver, senseLength;
    int rc, err;
    ScsiTransportError transport;
    size_t transferred;
  } cases[] = {
      {"good read", SG_DXFER_FROM_DEV, 100, 4, 0, 0, 0, 0, 0, 0, ScsiTransportError::None, 96},
      {"no data", SG_DXFER_NONE, 0, 0, 0, 0, 0, 0, 0, 0, ScsiTransportError::None, 0},
      {"check condition", SG_DXFER_FROM_DEV, 2352, 2352, 0x02, 0, 0x08, 18, 0, 0, ScsiTransportError::None, 0},
      {"host time-out", SG_DXFER_FROM_DEV, 2352, 2352, 0, 0x03, 0, 0, 0, 0, ScsiTransportError::Timeout, 0},
      {"driver time-out", SG_DXFER_FROM_DEV, 2352, 2352, 0, 0, 0x06, 0, 0, 0, ScsiTransportError::Timeout, 0},
      {"host error", SG_DXFER_TO_DEV, 12, 0, 0, 0x07, 0, 0, 0, 0, ScsiTransportError::Host, 12},
      {"driver error", SG_DXFER_FROM_DEV, 64, 64, 0x02, 0, 0x04 | 0x08, 18, 0, 0, ScsiTransportError::Driver, 0},
      {"ioctl failed", SG_DXFER_FROM_DEV, 64, 0, 0, 0, 0, 0, -1, EIO, ScsiTransportError::System, 0},
      {"residual beyond the length", SG_DXFER_FROM_DEV, 64, 1000, 0, 0, 0, 0, 0, 0, ScsiTransportError::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sg_io_hdr_t hdr{};
    hdr.dxfer_direction = c.direction;
    hdr.dxfer_len = c.length;
    hdr.resid = c.resid;
    hdr.status = c.status;
    // The kernel's older form of the status is shifted right by one bit, so 0x02 becomes 1.
    hdr.masked_status = c.status >> 1;
    hdr.host_status = c.host;
    hdr.driver_status = c.driver;
    hdr.sbp = sense;
    hdr.mx_sb_len = sizeof sense;
    hdr.sb_len_wr = c.senseLength;
    hdr.duration = 7;
    const ScsiResult r = DecodeSgIoResult(hdr, c.rc, c.err);
    EXPECT_EQ(r.transportError, c.transport);
    EXPECT_EQ(r.requested, c.length);
    EXPECT_EQ(r.transferred, c.transferred);
    // The residual follows from the bytes transferred, not from the header: the failed ioctl has
    // resid 0 but still leaves 64 bytes missing.
    EXPECT_EQ(r.residual, c.length - c.transferred);
    // When the call itself failed the header was not filled in, so the checks of its status fields
    // are skipped.
    if (c.rc < 0) {
      EXPECT_EQ(r.systemError, c.err);
      continue;
    }
    EXPECT_EQ(r.durationMs, 7u);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.hostStatus, c.host);
    EXPECT_EQ(r.driverStatus, c.driver);
    EXPECT_EQ(r.Ok(), c.transport == ScsiTransportError::None && c.status == 0);
    // The sense buffer holds the same bytes in each case, so whether sense is present has to
    // follow from the length written.
    EXPECT_EQ(r.sense.Present(), c.senseLength > 0);
    if (c.senseLength) {
      EXPECT_EQ(r.sense.length, 18);
      EXPECT_EQ(r.sense.key, 3);
      EXPECT_EQ(r.sense.asc, 0x11);
      EXPECT_EQ(r.sense.ascq, 0x05);
      EXPECT_TRUE(r.sense.informationValid);
      EXPECT_EQ(r.sense.information, 1234u);
    }
  }
}

TEST(SgIo, DecodesBothSenseFormats) {
  // Response code 0x70 without the top bit, so the information field must not be taken as valid.
  const uint8_t fixed[] = {0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x28, 0x00, 0, 0, 0, 0};
  ScsiSense s = DecodeSense(fixed, sizeof fixed);
  EXPECT_EQ(s.responseCode, 0x70);
  EXPECT_EQ(s.key, 6);
  EXPECT_EQ(s.asc, 0x28);
  EXPECT_FALSE(s.informationValid);

  // The descriptor format has key, code and qualifier in bytes 1 to 3. From byte 8 on comes an
  // information descriptor of type 0 with 10 more bytes: 0x80 marks it valid, and an 8-byte number
  // ends in 0x1234.
  const uint8_t descriptor[] = {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 12,
                                0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
  s = DecodeSense(descriptor, sizeof descriptor);
  EXPECT_EQ(s.key, 5);
  EXPECT_EQ(s.asc, 0x24);
  EXPECT_EQ(s.ascq, 0x00);
  EXPECT_TRUE(s.informationValid);
  EXPECT_EQ(s.information, 0x1234u);

  EXPECT_FALSE(DecodeSense(nullptr, 0).Present());
  // 40 bytes go in, more than the decoded record keeps.
  const uint8_t longer[40] = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A};
  EXPECT_EQ(DecodeSense(longer, sizeof longer).length, 32) << "cut to the sense area";
}

}  // namespace
