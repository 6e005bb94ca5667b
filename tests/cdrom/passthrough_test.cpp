// The pass-through emulation of the ASPI entry points over virtual drives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "cdrom/Aspi.h"
#include "cdrom/CdPassThrough.h"
#include "tests/cdrom/CdTestSupport.h"
#include "tests/support/VirtualCdFaults.h"

using testsupport::CdImage;

namespace {

// Sends ASPI requests to SptiSendCommand, which finds the drive by adapter, target and lun in a
// table filled by SptiScanDrivesFrom. Each test describes its own virtual drive, scans it and then
// checks the request block that comes back. VirtualCdDrive::ForImage reaches that same drive by
// its cue path, so faults and command counts concern the one being addressed. The scan keeps the
// drive's INQUIRY reply, so a personality has to be set beforehand. A second scan over a filled
// table does nothing, so TearDown empties it after each test.
class PassThroughTest : public ::testing::Test {
protected:
  void TearDown() override { SptiShutdown(); }

  static CdDeviceDescriptor Virtual(const std::string& cue, char letter, int host, int target) {
    CdDeviceDescriptor d;
    d.kind = CdDeviceDescriptor::Kind::Virtual;
    d.path = cue;
    d.letter = letter;
    d.host = host;
    d.target = target;
    return d;
  }

  // Builds a request with everything not named here zero. The buffer is only pointed to and has to
  // outlive the call. The command is copied into the fixed cdb array, so it must fit there.
  static AspiExecRequest Exec(const CdDeviceDescriptor& d, std::vector<uint8_t> cdb, uint8_t flags,
                              uint8_t* buffer, uint32_t length) {
    AspiExecRequest q;
    std::memset(&q, 0, sizeof q);
    q.header.command = Aspi::CmdExecScsi;
    q.header.adapter = static_cast<uint8_t>(d.host);
    q.header.flags = flags;
    q.target = static_cast<uint8_t>(d.target);
    q.lun = static_cast<uint8_t>(d.lun);
    q.buffer = buffer;
    q.bufferLength = length;
    q.senseLength = 14;
    q.cdbLength = static_cast<uint8_t>(cdb.size());
    std::memcpy(q.cdb, cdb.data(), cdb.size());
    return q;
  }
};

TEST_F(PassThroughTest, AdaptersReachEveryPortAndAnswerTheFixedInquiry) {
  CdImage image(CdImage::AudioTracks({20}));
  // The only drive sits on port 3: ports 0 to 3 are adapters, so the drive is reachable.
  ASSERT_EQ(SptiScanDrivesFrom({Virtual(image.CuePath(), 'D', 3, 2)}), 1);
  EXPECT_EQ(SptiScanDrivesFrom({}), 0);  // already scanned
  // The low byte is the number of adapters, 4, and the byte above it the status, 1 for complete.
  EXPECT_EQ(SptiSupportInfo(), 0x0104u);

  AspiAdapterInquiry q;
  std::memset(&q, 0, sizeof q);
  q.header.command = Aspi::CmdAdapterInquiry;
  q.header.adapter = 0;
  EXPECT_EQ(SptiSendCommand(&q), Aspi::StatusComplete);
  EXPECT_EQ(q.adapterCount, 4);
  EXPECT_EQ(q.adapterScsiId, 7);
  // The text fields are 16 bytes with no terminator, hence the explicit length.
  EXPECT_EQ(std::string(q.managerId, 16), "QWASPI v0.000001");
  EXPECT_EQ(std::string(q.adapterId, 16), "SCSI Adapter 0  ");
  EXPECT_EQ(q.adapterUnique[3], 8);
  uint32_t maxTransfer;
  // Copied out because a 4-byte number inside a byte array cannot simply be read through a cast
  // pointer.
  std::memcpy(&maxTransfer, q.adapterUnique + 4, 4);
  EXPECT_EQ(maxTransfer, 65536u);
  // Four adapters are numbered 0 to 3, so 4 is the first invalid one.
  q.header.adapter = 4;
  EXPECT_EQ(SptiSendCommand(&q), Aspi::StatusInvalidAdapter);

  AspiDeviceTypeRequest t;
  std::memset(&t, 0, sizeof t);
  t.header.command = Aspi::CmdGetDeviceType;
  t.header.adapter = 3;
  t.target = 2;
  EXPECT_EQ(SptiSendCommand(&t), Aspi::StatusComplete);
  // 5 is the SCSI device type of a CD-ROM drive.
  EXPECT_EQ(t.deviceType, 5);
  // The adapter exists but this target is empty, which is a different status from a wrong adapter.
  t.target = 1;
  EXPECT_EQ(SptiSendCommand(&t), Aspi::StatusNoDevice);
  EXPECT_EQ(t.deviceType, 0x1F);
}

TEST_F(PassThroughTest, NoDrivesMeansNoAdapters) {
  EXPECT_EQ(SptiScanDrivesFrom({}), 0);
  // Status E8, no adapters, over a count of 0.
  EXPECT_EQ(SptiSupportInfo(), 0xE800u);
  EXPECT_EQ(SptiSendCommand(nullptr), Aspi::StatusError);
}

TEST_F(PassThroughTest, InquiryIsAnsweredWithTheWholeCachedReply) {
  CdImage image(CdImage::AudioTracks({20}));
  auto drive = VirtualCdDrive::ForImage(image.CuePath());
  VirtualCdPersonality p = VirtualCdPersonality::Generic();
  p.vendorSpecific = "ABCDEFGHIJKLMNOPQRST";
  drive->SetPersonality(p);
  const auto d = Virtual(image.CuePath(), 'E', 0, 0);
  ASSERT_EQ(SptiScanDrivesFrom({d}), 1);
  // Drops the INQUIRY sent by the scan, so the count below covers this request alone.
  drive->ClearCommandLog();
  uint8_t reply[120];
  // A filler that shows which bytes the reply has overwritten.
  std::memset(reply, 0xEE, sizeof reply);
  auto q = Exec(d, {0x12, 0, 0, 0, 100, 0}, 0x48, reply, 100);
  EXPECT_EQ(SptiSendCommand(&q), Aspi::StatusComplete);
  EXPECT_EQ(drive->CommandCount(0x12), 0u);  // from the table
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 8), 8), "TRACKWRT");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 36), 20), "ABCDEFGHIJKLMNOPQRST");
  // The drive's reply is 96 bytes: the rest of the caller's buffer keeps what it had.
  EXPECT_EQ(reply[96], 0xEE);
  EXPECT_EQ(reply[99], 0xEE);
}

TEST_F(PassThroughTest, ACheckConditionIsAnErrorWithItsSense) {
  CdImage image(CdImage::AudioTracks({40}));
  auto drive = VirtualCdDrive::ForImage(image.CuePath());
  drive->Reset();
  // Sector 5 lies inside the ten sectors requested from 0, so the whole request fails.
  testsupport::VirtualCdFaults::Of(drive).AddPermanentReadError(5);
  const auto d = Virtual(image.CuePath(), 'D', 0, 0);
  ASSERT_EQ(SptiScanDrivesFrom({d}), 1);
  std::vector<uint8_t> data(10 * 2352, 0);
  auto q = Exec(d, {0xBE, 0, 0, 0, 0, 0, 0, 0, 10, 0x10, 0, 0}, 0x48, data.data(),
                static_cast<uint32_t>(data.size()));
  EXPECT_EQ(SptiSendCommand(&q), Aspi::StatusError);
  EXPECT_EQ(q.targetStatus, 0x02);
  // The low four bits of sense byte 2 are the sense key; byte 12 below is the additional code, 11
  // for an unrecovered read error.
  EXPECT_EQ(q.senseArea[2] & 0x0F, 0x03);  // medium error
  EXPECT_EQ(q.senseArea[12], 0x11);
}

TEST_F(PassThroughTest, AChangedDiscIsProbedAgainAndTheRequestSentOnceMore) {
  CdImage image(CdImage::AudioTracks({40}));
  auto drive = VirtualCdDrive::ForImage(image.CuePath());
  drive->Reset();
  const auto d = Virtual(image.CuePath(), 'D', 0, 0);
  ASSERT_EQ(SptiScanDrivesFrom({d}), 1);
  // The next command meets a unit attention instead of being carried out. The caller must not
  // notice: the request below has to come back complete.
  drive->RaiseUnitAttention();
  std::vector<uint8_t> data(2 * 2352, 0);
  auto q = Exec(d, {0xBE, 0, 0, 0, 0, 7, 0, 0, 2, 0x10, 0, 0}, 0x48, data.data(),
                static_cast<uint32_t>(data.size()));
  EXPECT_EQ(SptiSendCommand(&q), Aspi::StatusComplete);
  EXPECT_EQ(data, image.ExpectedBytes(7, 9));
  // The block describes the second, successful attempt, with nothing left over from the first.
  EXPECT_EQ(q.residual, 0u);

  // Any other failure is not retried.
  drive->ClearCommandLog();
  drive->SetTrayOpen(true);
  q = Exec(d, {0x00, 0, 0, 0, 0, 0}, 0x40, nullptr, 0);
  EXPECT_EQ(SptiSendCommand(&q), Aspi::StatusError);
  EXPECT_EQ(q.senseArea[2] & 0x0F, 0x02);  // not ready
  // A count of 1 proves that the request went out a single time.
  EXPECT_EQ(drive->CommandCount(0x00), 1u);
}

TEST_F(PassThroughTest, ShortTransfersReportTheirResidual) {
  CdImage image(CdImage::AudioTracks({40}));
  auto drive = VirtualCdDrive::ForImage(image.CuePath());
  drive->Reset();
  testsupport::VirtualCdFaults::Of(drive).SetShortTransfer(2352, 1, 0xBE);
  const auto d = Virtual(image.CuePath(), 'D', 0, 0);
  ASSERT_EQ(SptiScanDrivesFrom({d}), 1);
  std::vector<uint8_t> data(3 * 2352, 0);
  auto q = Exec(d, {0xBE, 0, 0, 0, 0, 0, 0, 0, 3, 0x10, 0, 0}, 0x48, data.data(),
                static_cast<uint32_t>(data.size()));
  EXPECT_EQ(SptiSendCommand(&q), Aspi::StatusComplete);
  // One of three sectors arrived, leaving 4704 bytes. The status is still complete, so a caller
  // learns of the gap from the residual alone.
  EXPECT_EQ(q.residual, 2u * 2352);
}

TEST_F(PassThroughTest, LookupsStayConsistentWhileAChangedDiscIsProbedAgain) {
  CdImage image(CdImage::AudioTracks({20}));
  auto drive = VirtualCdDrive::ForImage(image.CuePath());
  VirtualCdPersonality p = VirtualCdPersonality::Generic();
  p.vendorSpecific = "ABCDEFGHIJKLMNOPQRST";
  drive->SetPersonality(p);
  drive->Reset();
  const auto d = Virtual(image.CuePath(), 'D', 1, 2);
  ASSERT_EQ(SptiScanDrivesFrom({d}), 1);
  // Removes the scan's own INQUIRY, so the final count holds just the probes caused by disc
  // changes.
  drive->ClearCommandLog();

  // One thread keeps changing the disc, so that each of its commands meets a unit attention and
  // the drive is probed again; the others ask for the device type and the cached INQUIRY reply
  // meanwhile. The drive must be found, with its whole reply, every time.
  constexpr int kChanges = 150;
  std::atomic<bool> go{false};
  std::atomic<bool> done{false};
  std::atomic<int> changeFailures{0};
  std::thread changer([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kChanges; ++i) {
      drive->ChangeDisc(image.CuePath());
      // This command meets the attention raised by the change and sets off the new probe. It
      // should still complete, through the repeat.
      auto q = Exec(d, {0x00, 0, 0, 0, 0, 0}, 0x40, nullptr, 0);
      if (SptiSendCommand(&q) != Aspi::StatusComplete) ++changeFailures;
    }
    done.store(true);
  });

  struct Seen {
    int lookups = 0;
    int missing = 0;
    int wrongReply = 0;
  };
  // One slot per reader, so the counters need no lock. The vector keeps its size while the threads
  // hold references into it.
  std::vector<Seen> seen(3);
  std::vector<std::thread> readers;
  for (Seen& s : seen) {
    readers.emplace_back([&, &s = s] {
      while (!go.load()) std::this_thread::yield();
      // Tested at the end, so a reader that starts late still makes at least one lookup.
      do {
        AspiDeviceTypeRequest t;
        std::memset(&t, 0, sizeof t);
        t.header.command = Aspi::CmdGetDeviceType;
        t.header.adapter = 1;
        t.target = 2;
        if (SptiSendCommand(&t) != Aspi::StatusComplete || t.deviceType != 5) ++s.missing;

        // Fresh and zeroed each round, so a reply from the round before cannot hide a missing one.
        uint8_t reply[100] = {};
        auto q = Exec(d, {0x12, 0, 0, 0, 100, 0}, 0x48, reply, sizeof reply);
        if (SptiSendCommand(&q) != Aspi::StatusComplete) {
          ++s.missing;
        } else if (std::memcmp(reply + 8, "TRACKWRT", 8) != 0 ||
                   std::memcmp(reply + 36, "ABCDEFGHIJKLMNOPQRST", 20) != 0) {
          ++s.wrongReply;
        }
        ++s.lookups;
      } while (!done.load());
    });
  }
  // Released once the threads have been created, so that lookups and disc changes overlap.
  go.store(true);
  // The changer sets done as it ends, which lets the readers finish. Their counters are read after
  // the joins.
  changer.join();
  for (std::thread& r : readers) r.join();

  EXPECT_EQ(changeFailures.load(), 0);
  // 150 changes give 150 probes. The readers' INQUIRY requests add nothing, as they are answered
  // from the table.
  EXPECT_EQ(drive->CommandCount(0x12), size_t{kChanges});  // one probe per changed disc
  for (const Seen& s : seen) {
    EXPECT_GT(s.lookups, 0);
    EXPECT_EQ(s.missing, 0);
    EXPECT_EQ(s.wrongReply, 0);
  }
}

}  // namespace
