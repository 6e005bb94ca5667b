/*
 * Runs CD drives through an ASPI manager library loaded at run time. WinAspiInit loads the library
 * if needed and then probes the bus, filling one drive record and one empty table of contents per
 * drive found. Device commands are built as a CDB and go through Exec, which turns the manager's
 * asynchronous request into a blocking call. A rip is WinAspiOpenRipper, then WinAspiRipChunk
 * until it reports finished, then WinAspiCloseRipper, with the position kept in the driver object
 * between calls. That object is shared by all the functions without a lock.
 */
#include "cdrom/WinAspi.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "cdrom/Aspi.h"
#include "cdrom/CdAccess.h"
#include "cdrom/MmcCommands.h"
#include "cdrom/OverlapSearch.h"
#include "platform/KernelObjects.h"
#include "platform/MessageBox.h"
#include "platform/SharedLibrary.h"

namespace {

constexpr int kSectorBytes = kCdSectorBytes;
constexpr unsigned kRequestWaitMs = 10000;
constexpr auto kDeviceTypeWait = std::chrono::seconds(10);
constexpr uint8_t kFlagsIn = Aspi::FlagDataIn | Aspi::FlagEventNotify;   // 0x48
constexpr uint8_t kFlagsOut = Aspi::FlagDataOut | Aspi::FlagEventNotify; // 0x50
constexpr uint8_t kDeviceCdRom = 5;
constexpr uint8_t kDeviceWorm = 4;

// Kept apart from Driver so that dropping the driver leaves the manager loaded for the next
// WinAspiInit. The two function pointers are set or cleared together, which is why testing
// sendCommand alone is enough elsewhere.
struct Library {
  SharedLibrary library;
  GetASPI32SupportInfoFn supportInfo = nullptr;
  SendASPI32CommandFn sendCommand = nullptr;
  std::string folder;
};

Library& Lib() {
  static Library lib;
  return lib;
}

// start, end and current are absolute sector numbers, while delivered and total count bytes from
// start. Alignment can shift delivery by part of a sector, so delivered need not be a multiple of
// the sector size.
struct Ripper {
  std::vector<uint8_t> readBuffer;
  std::vector<uint8_t> tail;  // the last bytes delivered, searched for in the next request
  int start = 0;
  int end = 0;
  // First sector of the next request, normally the overlap length before the point delivery has
  // reached.
  int current = 0;
  uint64_t delivered = 0;
  uint64_t total = 0;
  bool firstRequest = true;
  bool open = false;
};

// drives and tocs run in parallel: currentDrive indexes both, so entries must be added and cleared
// together.
struct Driver {
  WinAspiDriveRecord defaultRecord{};
  int currentDrive = 0;
  std::vector<WinAspiDriveRecord> drives;
  std::vector<WinAspiTocRecord> tocs;
  int adapters = 0;
  uint8_t lastStatus = 0;
  Ripper rip;
  int jitterMisses = 0;
  int percent = 0;

  // Overwrites the member defaults, so without a drive the fallback record holds zeros, not 26
  // sectors or speed 32.
  Driver() { std::memset(static_cast<void*>(&defaultRecord), 0, sizeof defaultRecord); }
  bool HasCurrent() const { return currentDrive >= 0 && currentDrive < int(drives.size()); }
  // Falls back to the default record, so settings can be read and written even when no drive was
  // found.
  WinAspiDriveRecord& Current() { return HasCurrent() ? drives[currentDrive] : defaultRecord; }
};

std::unique_ptr<Driver> g_driver;

// One SCSI command through the manager; the request's status (1 success, 2 when it had to be
// aborted after the time-out).
uint8_t Exec(const WinAspiDriveRecord& d, uint8_t flags, const uint8_t* cdb, uint8_t cdbLength,
             void* buffer, uint32_t length) {
  Library& lib = Lib();
  if (!lib.sendCommand) return Aspi::StatusNoAspi;
  AspiExecRequest q;
  std::memset(&q, 0, sizeof q);
  q.header.command = Aspi::CmdExecScsi;
  q.header.adapter = d.adapter;
  q.header.flags = flags;
  q.target = d.target;
  q.lun = d.lun;
  q.bufferLength = length;
  q.buffer = static_cast<uint8_t*>(buffer);
  q.senseLength = 14;
  q.cdbLength = cdbLength;
  // The callers pass 6, 10 or 12 bytes; the length must not exceed the block's cdb array.
  std::memcpy(q.cdb, cdb, cdbLength);
  // The manager may still be inside Set() when the waiter sees the event: it outlives requests.
  thread_local ManualResetEvent event;
  // The event is manual-reset and still signalled from this thread's previous request; without the
  // reset the wait would return at once.
  event.Reset();
  q.event = &event;
  uint8_t status = 0;
  // Only a pending answer is waited for. With any other answer the status in the block is taken as
  // final.
  if (lib.sendCommand(&q) == Aspi::StatusPending && !event.Wait(kRequestWaitMs)) {
    AspiAbortRequest abort;
    std::memset(&abort, 0, sizeof abort);
    abort.header.command = Aspi::CmdAbort;
    abort.header.adapter = d.adapter;
    abort.request = &q;
    lib.sendCommand(&abort);
    // The block and the buffer are the manager's until the request has really ended.
    event.Wait(KernelObjects::kInfinite);
    // Reported as aborted even if the command completed in the meantime, so callers treat the data
    // as not delivered.
    status = Aspi::StatusAborted;
  } else {
    status = q.header.status;
  }
  if (g_driver) g_driver->lastStatus = status;
  return status;
}

// Places the LUN in the top three bits of CDB byte 1, so LUN 3 becomes 0x60.
uint8_t Lun5(const WinAspiDriveRecord& d) { return static_cast<uint8_t>(d.lun << 5); }

bool ReadCd(const WinAspiDriveRecord& d, int lba, int sectors, uint8_t* buffer) {
  // Exec does not report a short transfer. Clearing first makes missing bytes read as zero instead
  // of leaving the previous request's audio, which the overlap search could match.
  std::memset(buffer, 0, static_cast<size_t>(sectors) * kSectorBytes);
  // Address and count are big-endian: LBA 15000 (0x3A98) gives 0, 0, 0x3A, 0x98. The count has two
  // bytes here, which limits a request to 65535 sectors.
  const uint8_t cdb[12] = {mmc::kReadCd, Lun5(d), uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8),
                           uint8_t(lba), 0, uint8_t(sectors >> 8), uint8_t(sectors), 0x10, 0, 0};
  return Exec(d, kFlagsIn, cdb, 12, buffer, static_cast<uint32_t>(sectors * kSectorBytes)) ==
         Aspi::StatusComplete;
}

// A speed below 1 leaves the drive's setting alone. The default 32 gives 5632 kB/s, sent as 0x16,
// 0x00; from 373 upwards the product exceeds 16 bits and is capped. The command's result is
// ignored, so a refusal does not stop the rip.
void SetSpeed(const WinAspiDriveRecord& d) {
  if (d.speed < 1) return;
  const int kbs = std::min(d.speed * 176, 0xFFFF);
  const uint8_t cdb[12] = {mmc::kSetCdSpeed, Lun5(d), uint8_t(kbs >> 8), uint8_t(kbs), uint8_t(kbs >> 8),
                           uint8_t(kbs), 0, 0, 0, 0, 0, 0};
  Exec(d, kFlagsOut, cdb, 12, nullptr, 0);
}

void PreventRemoval(const WinAspiDriveRecord& d, bool prevent) {
  const uint8_t cdb[6] = {mmc::kPreventAllowRemoval, Lun5(d), 0, 0, uint8_t(prevent ? 1 : 0), 0};
  Exec(d, kFlagsOut, cdb, 6, nullptr, 0);
}

// Probes 8 targets with 8 LUNs on each adapter and keeps the CD-ROM and WORM devices that also
// answer INQUIRY. When the manager reports an error, a message is shown and the drive list stays
// empty.
void ScanDrives(Driver& drv) {
  Library& lib = Lib();
  const uint32_t word = lib.supportInfo();
  const uint8_t status = AspiSupportStatus(word);
  if (status != Aspi::StatusComplete) {
    MsgBox::Show(std::string("ASPI for Win32 is not installed correctly\r\n") +
                     WinAspiErrorText(status),
                 {}, MsgBox::IconError);
    return;
  }
  drv.adapters = AspiSupportAdapters(word);
  for (int a = 0; a < drv.adapters; ++a) {
    for (uint8_t target = 0; target < 8; ++target) {
      for (uint8_t lun = 0; lun < 8; ++lun) {
        AspiDeviceTypeRequest t;
        std::memset(&t, 0, sizeof t);
        t.header.command = Aspi::CmdGetDeviceType;
        t.header.adapter = static_cast<uint8_t>(a);
        t.target = target;
        t.lun = lun;
        lib.sendCommand(&t);
        const auto deadline = std::chrono::steady_clock::now() + kDeviceTypeWait;
        while (t.header.status == Aspi::StatusPending && std::chrono::steady_clock::now() < deadline)
          std::this_thread::yield();
        if (t.header.status != Aspi::StatusComplete ||
            (t.deviceType != kDeviceCdRom && t.deviceType != kDeviceWorm))
          continue;
        WinAspiDriveRecord d;
        d.adapter = static_cast<uint8_t>(a);
        d.target = target;
        d.lun = lun;
        uint8_t inquiry[36] = {};
        const uint8_t cdb[6] = {mmc::kInquiry, Lun5(d), 0, 0, 36, 0};
        if (Exec(d, kFlagsIn, cdb, 6, inquiry, sizeof inquiry) != Aspi::StatusComplete) continue;
        // Takes the vendor and product fields of the INQUIRY reply, bytes 8 to 31, and cuts them
        // at the first NUL.
        std::string name(reinterpret_cast<const char*>(inquiry + 8), 24);
        name.resize(std::strlen(name.c_str()));
        // Counts earlier drives whose name contains this one, to keep names distinct: three
        // identical drives become "X", "X(1)" and "X(2)".
        int same = 0;
        for (const WinAspiDriveRecord& other : drv.drives)
          if (std::strstr(other.name, name.c_str())) ++same;
        if (same > 0) name += "(" + std::to_string(same) + ")";
        std::snprintf(d.name, sizeof d.name, "%s", name.c_str());
        drv.drives.push_back(d);
        drv.tocs.emplace_back();
      }
    }
  }
}

}  // namespace

// While a driver object exists only the folder is stored and the library in use stays. Otherwise
// the pointers are cleared before the unload, as they would point into released code, and the next
// WinAspiInit loads afresh.
void WinAspiSetLibraryFolder(const std::string& folder) {
  Library& lib = Lib();
  lib.folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  if (g_driver) return;
  lib.supportInfo = nullptr;
  lib.sendCommand = nullptr;
  lib.library.Unload();
}

bool WinAspiLoad() {
  Library& lib = Lib();
  bool loaded = false;
  std::vector<std::string> names;
  if (!lib.folder.empty()) names = {lib.folder + "wnaspi32_.so", lib.folder + "wnaspi32.so"};
  names.push_back("wnaspi32_.dll");
  names.push_back("wnaspi32.dll");
  // The first library that loads ends the search; its entry points are checked only afterwards.
  for (const std::string& name : names) {
    if (lib.library.Load(name)) {
      loaded = true;
      break;
    }
  }
  if (!loaded) {
    MsgBox::Show(
        "Can't find wnaspi32.dll,\n\r\nplease install an ASPI manager.\n\nElsewhere Trackwright "
        "will use rip modes without ASPI manager.",
        {}, MsgBox::IconWarning);
    return false;
  }
  lib.supportInfo = lib.library.Function<GetASPI32SupportInfoFn>("GetASPI32SupportInfo");
  lib.sendCommand = lib.library.Function<SendASPI32CommandFn>("SendASPI32Command");
  if (lib.supportInfo && lib.sendCommand) return true;
  lib.supportInfo = nullptr;
  lib.sendCommand = nullptr;
  lib.library.Unload();
  MsgBox::Show(
      "Can't use installed wnaspi32.dll,\n\r\nplease re-install the ASPI manager.\n\nElsewhere "
      "Trackwright will use rip modes without ASPI manager.",
      {}, MsgBox::IconWarning);
  return false;
}

bool WinAspiIsLoaded() { return g_driver != nullptr; }

// The driver object is created before loading is tried, so WinAspiIsLoaded is true even after a
// failure. A scan that finds no drive still returns 0. An index outside the list selects drive 0.
int WinAspiInit(int wantedDrive) {
  if (!g_driver) g_driver = std::make_unique<Driver>();
  Driver& drv = *g_driver;
  drv.drives.clear();
  drv.tocs.clear();
  if (!Lib().sendCommand && !WinAspiLoad()) return 1;
  ScanDrives(drv);
  drv.currentDrive = wantedDrive >= 0 && wantedDrive < int(drv.drives.size()) ? wantedDrive : 0;
  return 0;
}

void WinAspiUnload() {
  // The door can only be unlocked while the driver object still exists.
  if (g_driver && g_driver->rip.open) WinAspiCloseRipper();
  g_driver.reset();
}

int WinAspiGetDriveCount() { return g_driver ? static_cast<int>(g_driver->drives.size()) : 1; }

// The index is not checked; one out of range makes Current() use the default record. Change it
// only between rips, because each request and the final unlock go to whichever drive is current
// then.
void WinAspiSetActiveDrive(int index) {
  if (g_driver) g_driver->currentDrive = index;
}

int WinAspiGetActiveDrive() { return g_driver ? g_driver->currentDrive : 1; }

WinAspiDriveRecord WinAspiGetDriveInfo() {
  if (!g_driver) return WinAspiDriveRecord{};
  return g_driver->Current();
}

int WinAspiReadToc() {
  if (!g_driver) return 1;
  Driver& drv = *g_driver;
  if (!drv.HasCurrent()) return 1;
  WinAspiTocRecord& toc = drv.tocs[drv.currentDrive];
  // Emptied first, so a failed read cannot leave the previous disc's entries.
  toc = WinAspiTocRecord{};
  std::vector<uint8_t> reply(2048, 0);
  const WinAspiDriveRecord& d = drv.Current();
  const uint8_t cdb[10] = {mmc::kReadToc, Lun5(d), 0, 0, 0, 0, 1, 0x08, 0x00, 0};
  if (Exec(d, kFlagsIn, cdb, 10, reply.data(), static_cast<uint32_t>(reply.size())) !=
      Aspi::StatusComplete)
    return 1;
  // The length field counts the bytes after itself: two header bytes and eight per descriptor.
  // Twelve tracks and the lead-out give 106, and (106 - 2) / 8 = 13. The count is also held to the
  // record's 200 entries and to what fits the reply.
  const int length = (reply[0] << 8) | reply[1];
  const int count = std::min({(length - 2) / 8, kWinAspiTocEntries, int(reply.size() - 4) / 8});
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = reply.data() + 4 + i * 8;
    toc.adrControl[i] = e[1];
    toc.trackNumber[i] = e[2];
    toc.startLba[i] = (uint32_t{e[4]} << 24) | (uint32_t{e[5]} << 16) | (uint32_t{e[6]} << 8) | e[7];
  }
  toc.count = std::max(0, count);
  return toc.count > 0 ? 0 : 1;
}

int WinAspiGetTocCount() {
  if (!g_driver || !g_driver->HasCurrent()) return -1;
  return g_driver->tocs[g_driver->currentDrive].count - 1;
}

// The lead-out is the last entry, at the index WinAspiGetTocCount returns. Track 3 with
// ADR/control 0x10 at LBA 15000 gives 0x0310 in the high half and 0x3A98 in the low half.
uint64_t WinAspiGetTocEntry(int index) {
  if (!g_driver || !g_driver->HasCurrent()) return 0;
  const WinAspiTocRecord& toc = g_driver->tocs[g_driver->currentDrive];
  if (index < 0 || index >= toc.count) return 0;
  return (uint64_t{toc.trackNumber[index]} * 256 + toc.adrControl[index]) << 32 | toc.startLba[index];
}

int WinAspiOpenRipper(int* bytesPerRequest, int first, int end) {
  if (!g_driver) return 1;
  Driver& drv = *g_driver;
  const WinAspiDriveRecord& d = drv.Current();
  Ripper& r = drv.rip;
  // The default record has 0 sectors per request; at least one is needed for the buffer and the
  // later divisions.
  const int sectors = std::max(1, d.readSectors);
  r.readBuffer.assign(static_cast<size_t>(sectors) * kSectorBytes, 0);
  r.tail.clear();
  r.start = std::max(0, first + d.startOffset);
  // An end before the start becomes an empty rip, which the first chunk call reports as finished.
  r.end = std::max(r.start, end + d.endOffset);
  r.current = r.start;
  r.delivered = 0;
  r.total = static_cast<uint64_t>(r.end - r.start) * kSectorBytes;
  r.firstRequest = true;
  r.open = true;
  PreventRemoval(d, true);
  drv.jitterMisses = 0;
  drv.percent = 0;
  if (bytesPerRequest) *bytesPerRequest = sectors * kSectorBytes;
  return 0;
}

int WinAspiRipChunk(uint8_t* destination, size_t capacity, int* bytesOut) {
  if (bytesOut) *bytesOut = 0;
  if (!g_driver || !g_driver->rip.open || !destination) return kWinAspiRipFailed;
  Driver& drv = *g_driver;
  Ripper& r = drv.rip;
  const WinAspiDriveRecord& d = drv.Current();
  // Taken from the buffer, so changing readSectors during a rip has no effect until the next open.
  const int R = static_cast<int>(r.readBuffer.size() / kSectorBytes);
  // The overlap must leave each request sectors of its own, and the compared tail must lie in it.
  const int H = d.jitterCorrection && d.overlapSectors >= 1 && d.compareSectors >= 1
                    ? std::min(d.overlapSectors, R - 1)
                    : 0;
  const int64_t C = static_cast<int64_t>(std::min(d.compareSectors, H)) * kSectorBytes;

  if (r.firstRequest) {
    SetSpeed(d);
    // Rereads the first sector to keep the disc turning until the time is up. A failed read just
    // ends the spin-up early.
    const auto spinUpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(d.spinUpSeconds);
    while (d.spinUpSeconds > 0 && std::chrono::steady_clock::now() < spinUpEnd &&
           ReadCd(d, r.start, 1, r.readBuffer.data())) {
    }
  }
  // Must come before the percentage, since an empty rip has a total of 0.
  if (r.delivered >= r.total) {
    drv.percent = 100;
    return kWinAspiRipFinished;
  }
  drv.percent = static_cast<int>(r.delivered * 100 / r.total);

  // With start 0 and the defaults, the first request reads sectors 0 to 25 and delivers 61152
  // bytes. The second starts at sector 19, so its next byte is expected at 7 * 2352 = 16464.
  const int M = std::min(R, r.end - r.current);
  const int64_t N = static_cast<int64_t>(M) * kSectorBytes;
  // Where the next byte to deliver lies in this request.
  const int64_t next = static_cast<int64_t>(r.start - r.current) * kSectorBytes +
                       static_cast<int64_t>(r.delivered);
  const bool align = !r.firstRequest && H > 0 && !r.tail.empty();
  int64_t offset = -1;
  bool readOk = false;
  for (int attempt = 0; attempt <= std::max(0, d.retries) && offset < 0; ++attempt) {
    readOk = ReadCd(d, r.current, M, r.readBuffer.data());
    if (!readOk) continue;
    if (!align) {
      offset = next;
      break;
    }
    // In that second request the tail is 2352 bytes and the last accepted position is min(61152,
    // 32928) - 2352 - 4 = 30572.
    const int64_t tailBytes = static_cast<int64_t>(r.tail.size());
    // Only within the overlap, and never so far on that nothing new would follow the tail.
    const int64_t last = std::min<int64_t>(N, 2 * int64_t{H} * kSectorBytes) - tailBytes - 4;
    // The tail is expected at 16464 - 2352 = 14112. If the drive's data is shifted and it turns up
    // at 14120, delivery starts at 16472, directly after the matched bytes.
    const int64_t p = FindOverlap(r.readBuffer.data(), static_cast<size_t>(N), r.tail.data(),
                                  r.tail.size(), next - tailBytes);
    if (p >= 0 && p <= last) {
      offset = p + tailBytes;
    } else {
      // Counts attempts, not requests: with 3 retries one request can add up to 4.
      ++drv.jitterMisses;
    }
  }
  // readOk belongs to the last attempt, so a misaligned read followed by a failed one counts as
  // failed. Neither return changes the position or the tail, so the next call tries the same
  // stretch again.
  if (!readOk) return kWinAspiRipFailed;
  if (offset < 0) return kWinAspiRipJitterMiss;
  // Cleared only after a successful read; until then each call repeats the speed setting and
  // spin-up.
  r.firstRequest = false;

  const uint64_t n = std::min<uint64_t>({static_cast<uint64_t>(N - offset), r.total - r.delivered,
                                         static_cast<uint64_t>(capacity)});
  if (n == 0) return kWinAspiRipFailed;
  std::memcpy(destination, r.readBuffer.data() + offset, static_cast<size_t>(n));
  // The tail ends at the last byte delivered, not the last one read, so a small capacity loses
  // nothing. It may reach back before offset into the overlap.
  const int64_t keep = std::min<int64_t>(C, offset + static_cast<int64_t>(n));
  r.tail.assign(r.readBuffer.data() + offset + n - keep, r.readBuffer.data() + offset + n);
  r.delivered += n;
  // After 61152 bytes from sector 0 this is 26 - 7 = 19. A partly delivered sector is rounded down
  // and so read again.
  r.current = std::max(r.start, r.start + static_cast<int>(r.delivered / kSectorBytes) - H);
  if (bytesOut) *bytesOut = static_cast<int>(n);
  return kWinAspiRipData;
}

int WinAspiCloseRipper() {
  if (!g_driver) return 0;
  Ripper& r = g_driver->rip;
  r.readBuffer.clear();
  r.readBuffer.shrink_to_fit();
  r.tail.clear();
  // Only an open rip holds the lock, so a repeated close sends no command.
  if (r.open) PreventRemoval(g_driver->Current(), false);
  r.open = false;
  return 0;
}

// Capped at 99, so even a finished rip does not show 100; the end is told by WinAspiRipChunk's
// result.
int WinAspiGetPercent() { return g_driver ? std::min(g_driver->percent, 99) : 0; }
int WinAspiGetJitterMisses() { return g_driver ? g_driver->jitterMisses : 0; }
int WinAspiGetSpeed() { return g_driver ? g_driver->Current().speed : 0; }

void WinAspiSetSpeed(int speed) {
  if (!g_driver) return;
  // Without drives the whole default record is cleared again, which also drops a retry count set
  // before.
  if (g_driver->drives.empty()) {
    std::memset(static_cast<void*>(&g_driver->defaultRecord), 0, sizeof g_driver->defaultRecord);
  }
  g_driver->Current().speed = speed;
}

void WinAspiSetRetries(int retries) {
  if (g_driver) g_driver->Current().retries = std::max(0, retries);
}

// Reads twice: the first four bytes give the size, then the complete reply is fetched. A reply
// larger than the buffer is refused, not truncated.
int WinAspiReadCdText(uint8_t* buffer, int length, int* lengthOut) {
  if (lengthOut) *lengthOut = 0;
  if (!g_driver || !g_driver->HasCurrent() || !buffer || length < 4) return 1;
  const WinAspiDriveRecord& d = g_driver->Current();
  const auto read = [&](int allocation) {
    const uint8_t cdb[10] = {mmc::kReadToc, Lun5(d), 5, 0, 0, 0, 1, uint8_t(allocation >> 8),
                             uint8_t(allocation), 0};
    return Exec(d, kFlagsIn, cdb, 10, buffer, static_cast<uint32_t>(allocation)) ==
           Aspi::StatusComplete;
  };
  // If the drive transfers nothing, the length reads as 0 and is rejected below.
  std::memset(buffer, 0, 4);
  if (!read(4)) return 1;
  const int announced = (buffer[0] << 8) | buffer[1];
  // The announced length leaves out its own two bytes, so 1802 means 1804 to read. The sum must
  // also fit the CDB's 16-bit allocation length.
  if (announced < 2 || announced + 2 > length || announced + 2 > 0xFFFF) return 1;
  if (!read(announced + 2)) return 1;
  if (lengthOut) *lengthOut = announced + 2;
  return 0;
}

// Serves both request statuses and the status from GetASPI32SupportInfo. The texts are literals,
// so the caller must not free them.
const char* WinAspiErrorText(int status) {
  switch (status) {
    case 0x00: return "SRB being processed";
    case 0x01: return "SRB completed without error";
    case 0x02: return "SRB aborted";
    case 0x03: return "Unable to abort SRB";
    case 0x04: return "SRB completed with error";
    case 0x80: return "Invalid ASPI command";
    case 0x81: return "Invalid host adapter number";
    case 0x82: return "SCSI device not installed";
    case 0xE0: return "Invalid parameter set in SRB";
    case 0xE1: return "ASPI manager doesn't support";
    case 0xE2: return "Unsupported Windows mode";
    case 0xE3: return "No ASPI managers";
    case 0xE4: return "ASPI for windows failed init";
    case 0xE5: return "No resources available to execute command";
    case 0xE6: return "Buffer size too big to handle";
    case 0xE7: return "The DLLs/EXEs of ASPI don't version check";
    case 0xE8: return "No host adapters to manager";
    case 0xE9: return "Couldn't allocate resources needed to init";
    case 0xEA: return "Call came to ASPI after PROCESS_DETACH";
    case 0xEB: return "The DLL or other components are installed wrong";
    default: return "Unknow ASPI error";
  }
}
