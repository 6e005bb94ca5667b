// Our ASPI manager library: its two entry points over virtual drives, and the access layer using
// it as its library transport when it is installed as "wnaspi32_.so".
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "cdrom/Aspi.h"
#include "cdrom/CdAccess.h"
#include "platform/KernelObjects.h"
#include "platform/Profile.h"
#include "platform/SharedLibrary.h"
#include "tests/cdrom/CdTestSupport.h"
#include "tests/support/VirtualCdFaults.h"

using testsupport::CdImage;

namespace {

// Loads the manager library directly and sends it requests, then checks how the drive access layer
// picks its transport. In the direct test a request goes out, returns as pending, and signals an
// event once the background work is done; its status and data are read only after that. The layer
// tests that need the library under its installed name start this test program again as a child
// process, which reports its findings line by line to the parent.
std::string ManagerPath() {
  const char* dir = std::getenv("TW_PROGRAM_DIR");
  const std::string folder = dir ? std::string(dir) + "/" : SharedLibrary::ProgramDirectory() + "../../bin/";
  return folder + "wnaspi32.so";
}

class WnAspiTest : public ::testing::Test {
protected:
  void SetUp() override {
    cdtest::UsePrivateKernelObjects();
    // Settings stored in this section by an earlier run must not influence the test. The fixture
    // for the layer tests inherits this set-up, so it also runs in their child processes.
    Profile::DeleteSection("Settings");
    if (!std::filesystem::exists(ManagerPath())) GTEST_SKIP() << "no " << ManagerPath();
  }
};

TEST_F(WnAspiTest, EntryPointsAnswerAndRunCommandsInTheBackground) {
  cdtest::VirtualDisc disc(CdImage::AudioTracks({60}));
  const CdDeviceDescriptor d = cdtest::DescriptorOf(disc.image.CuePath());
  SharedLibrary lib;
  ASSERT_TRUE(lib.Load(ManagerPath())) << lib.LastError();
  auto info = lib.Function<GetASPI32SupportInfoFn>("GetASPI32SupportInfo");
  auto send = lib.Function<SendASPI32CommandFn>("SendASPI32Command");
  // Both pointers are called below, so the test stops here if either name was not found.
  ASSERT_TRUE(info && send);
  const uint32_t word = info();
  EXPECT_EQ(AspiSupportStatus(word), Aspi::StatusComplete);
  // Adapters are numbered from 0, so the count must be greater than the number of the one that
  // holds the drive.
  EXPECT_GT(AspiSupportAdapters(word), d.host);

  AspiDeviceTypeRequest t;
  // Zeroed first, so that fields not set below have a known value. The other requests are prepared
  // in the same way.
  std::memset(&t, 0, sizeof t);
  t.header.command = Aspi::CmdGetDeviceType;
  t.header.adapter = static_cast<uint8_t>(d.host);
  t.target = static_cast<uint8_t>(d.target);
  EXPECT_EQ(send(&t), Aspi::StatusComplete);
  EXPECT_EQ(t.deviceType, 5);

  std::vector<uint8_t> data(4 * 2352, 0);
  AspiExecRequest q;
  std::memset(&q, 0, sizeof q);
  q.header.command = Aspi::CmdExecScsi;
  q.header.adapter = static_cast<uint8_t>(d.host);
  q.header.flags = 0x48;
  q.target = static_cast<uint8_t>(d.target);
  // The request holds only a pointer to the buffer. Both must stay alive and unmoved until the
  // event is set, because the manager fills them from another thread.
  q.buffer = data.data();
  q.bufferLength = static_cast<uint32_t>(data.size());
  q.senseLength = 14;
  q.cdbLength = 12;
  // Start 10 and count 4 match the four sectors of the buffer and the comparison with sectors 10
  // up to, but not including, 14.
  const uint8_t cdb[12] = {0xBE, 0, 0, 0, 0, 10, 0, 0, 4, 0x10, 0, 0};
  std::memcpy(q.cdb, cdb, 12);
  // Lives on after the test: the manager's thread may still be leaving Set() when Wait returns.
  static ManualResetEvent event;
  // The event stays set until it is reset. Without this before each command, the next wait would
  // return at once because of the previous one.
  event.Reset();
  q.event = &event;
  EXPECT_EQ(send(&q), Aspi::StatusPending);
  ASSERT_TRUE(event.Wait(5000));
  EXPECT_EQ(q.header.status, Aspi::StatusComplete);
  EXPECT_EQ(data, disc.image.ExpectedBytes(10, 14));

  // A command that hangs: the abort marks it, and it completes, aborted, once the drive answers.
  testsupport::VirtualCdFaults::Of(disc.drive).HangCommands(1, 0xBE);
  event.Reset();
  EXPECT_EQ(send(&q), Aspi::StatusPending);
  EXPECT_FALSE(event.Wait(200));
  AspiAbortRequest a;
  std::memset(&a, 0, sizeof a);
  a.header.command = Aspi::CmdAbort;
  a.request = &q;
  EXPECT_EQ(send(&a), Aspi::StatusComplete);
  // The abort request itself is complete, but the aborted command is not: its request and buffer
  // are still in use until the event is set.
  EXPECT_FALSE(event.IsSet());
  testsupport::VirtualCdFaults::Of(disc.drive).ReleaseHangs();
  ASSERT_TRUE(event.Wait(10000));
  EXPECT_EQ(q.header.status, Aspi::StatusAborted);

  // A CHECK CONDITION comes back as an error with its sense.
  testsupport::VirtualCdFaults::Of(disc.drive).AddPermanentReadError(11);
  event.Reset();
  EXPECT_EQ(send(&q), Aspi::StatusPending);
  ASSERT_TRUE(event.Wait(5000));
  EXPECT_EQ(q.header.status, Aspi::StatusError);
  EXPECT_EQ(q.targetStatus, 2);
  EXPECT_EQ(q.senseArea[2] & 0x0F, 3);
}

// The layer loads the library only under its installed name; a child process runs with it on
// its library path.
class WnAspiLayerTest : public WnAspiTest {
protected:
  // The dynamic loader reads LD_LIBRARY_PATH when a process starts, so the folder is handed to a
  // child and not set in the running test.
  std::vector<std::string> InstalledEnvironment(const std::string& folder) {
    std::filesystem::create_symlink(ManagerPath(), folder + "/wnaspi32_.so");
    return {"LD_LIBRARY_PATH=" + folder};
  }
};

TEST_F(WnAspiLayerTest, TheInstalledLibraryIsTheTransportAndRipsExactly) {
  // The same test body runs in two processes. The parent has no role and goes on to the part
  // below; the child, started with the role "rip", does the work here and returns.
  if (cdtest::ChildRole() == "rip") {
    ASSERT_TRUE(CdAccessStartup());
    if (CdGetTransportKind() != CdTransportLibrary) {
      // Sends the number instead of the expected word, so the parent's failure message shows which
      // transport was chosen.
      cdtest::TellParent("kind " + std::to_string(CdGetTransportKind()));
      return;
    }
    cdtest::TellParent("library");
    const std::string cue = std::getenv("TW_CD_IMAGE");
    auto drive = cdtest::OpenNativeDrive(cue);
    ASSERT_TRUE(drive);
    auto v = VirtualCdDrive::ForImage(cue);
    const int first = drive->GetTrackStart(1), end = drive->GetTrackEnd(1);
    // Goes in as the room allowed, with 20000 bytes to spare, and comes back as the length ripped.
    // That is why it is set again before the second rip.
    size_t size = static_cast<size_t>(end - first) * 2352 + 20000;
    CdStopFlag stop{0};
    auto pcm = drive->ExtractToMemory(first, end, nullptr, &stop, false, 1, &size);
    ASSERT_TRUE(pcm);
    // Compared with the image file itself.
    const std::string bin = testsupport::ReadFile(cue.substr(0, cue.size() - 4) + ".bin");
    // The sizes are compared first, so memcmp runs only when both sides have that many bytes.
    const bool same = size == bin.size() && std::memcmp(pcm.get(), bin.data(), size) == 0;
    cdtest::TellParent(same ? "same" : "different");

    // A read that hangs times out, is aborted and completed before its buffers go; the chunk
    // is read again and the rip is still exact.
    testsupport::VirtualCdFaults::Of(v).HangCommands(1, 0xBE);
    const auto t0 = std::chrono::steady_clock::now();
    size = static_cast<size_t>(end - first) * 2352 + 20000;
    pcm = drive->ExtractToMemory(first, end, nullptr, &stop, false, 1, &size);
    const auto waited = std::chrono::steady_clock::now() - t0;
    const bool again = pcm && size == bin.size() && std::memcmp(pcm.get(), bin.data(), size) == 0;
    // The elapsed time proves that the hang was really waited out; an exact rip that came back
    // sooner would not have met it.
    cdtest::TellParent(again && waited >= std::chrono::milliseconds(3900) ? "recovered" : "lost");
    drive->Shutdown();
    return;
  }
  if (!cdtest::ChildRole().empty()) GTEST_SKIP();
  testsupport::TempDir lib;
  cdtest::VirtualDisc disc(CdImage::AudioTracks({400}));
  auto env = InstalledEnvironment(lib.Str());
  env.push_back("TW_CD_IMAGE=" + disc.image.CuePath());
  cdtest::Child child = cdtest::StartChild(
      "WnAspiLayerTest.TheInstalledLibraryIsTheTransportAndRipsExactly", "rip", env);
  // The lines are read in the order in which the child sends them. The temporary folder and the
  // disc live until the end of the test, so they outlast the child.
  EXPECT_EQ(child.ReadLine(), "library");
  EXPECT_EQ(child.ReadLine(), "same");
  EXPECT_EQ(child.ReadLine(), "recovered");
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(WnAspiLayerTest, ALibraryWithoutTheEntryPointsLeavesNoTransport) {
  if (cdtest::ChildRole() == "foreign") {
    CdAccessStartup();
    CdDriveEnum record;
    // Read before the drives are listed, so that it belongs to the startup.
    const int error = CdGetLastError();
    CdEnumDrives(&record);
    cdtest::TellParent(std::to_string(CdGetTransportKind()) + " " + std::to_string(error) + " " +
                       std::to_string(record.count));
    return;
  }
  if (!cdtest::ChildRole().empty()) GTEST_SKIP();
  // Any library without the two entry points, installed under the manager's name.
  const std::string foreign = "/lib/x86_64-linux-gnu/libz.so.1";
  if (!std::filesystem::exists(foreign)) GTEST_SKIP() << "no " << foreign;
  testsupport::TempDir lib;
  std::filesystem::create_symlink(foreign, lib.File("wnaspi32_.so"));
  cdtest::VirtualDisc disc(CdImage::AudioTracks({10}));
  cdtest::Child child = cdtest::StartChild(
      "WnAspiLayerTest.ALibraryWithoutTheEntryPointsLeavesNoTransport", "foreign",
      {"LD_LIBRARY_PATH=" + lib.Str()});
  // Transport kind, error and number of drives, in the order the child joins them.
  EXPECT_EQ(child.ReadLine(), "0 -2 0");
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(WnAspiLayerTest, WithoutTheInstalledNameTheLayerEmulates) {
  cdtest::VirtualDisc disc(CdImage::AudioTracks({10}));
  ASSERT_TRUE(CdAccessStartup());
  EXPECT_EQ(CdGetTransportKind(), CdTransportPassThrough);
  // The layer was started in the test process itself here, not in a child, so it is shut down
  // again for the tests that follow.
  CdAccessShutdown();
}

}  // namespace
