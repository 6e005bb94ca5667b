/*
 * Drives the CD hardware through the access layer: it lists the drives, keeps the table of
 * contents of the selected one and reads its audio. Init must run first, as it starts the layer
 * and fills the drive table that later calls index with m_currentDrive. RefreshToc then loads the
 * track table from which the track queries answer without touching the drive. Reads and speed
 * calls each open a handle of their own from the current settings and close it on return.
 * m_stateMutex guards the drive and track tables.
 */
#include "cdrom/CdDriveNative.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cdrom/RipOutput.h"
#include "core/WavHeader.h"
#include "platform/Profile.h"
#include "platform/ScsiDevice.h"

namespace {

const char kSection[] = "Settings";

// Frees a sector buffer with the scope.
struct SectorBufferDeleter {
  void operator()(CdSectorBuffer* b) const { CdFreeSectorBuffer(b); }
};
using SectorBufferPtr = std::unique_ptr<CdSectorBuffer, SectorBufferDeleter>;

// Closes a layer handle with the scope.
class DriveHandle {
public:
  explicit DriveHandle(int handle) : m_handle(handle) {}
  ~DriveHandle() {
    // Handle 0 is a failed open and has nothing to close.
    if (m_handle) CdCloseDrive(m_handle);
  }
  // A copy would close the same handle twice.
  DriveHandle(const DriveHandle&) = delete;
  DriveHandle& operator=(const DriveHandle&) = delete;
  int Get() const { return m_handle; }

private:
  int m_handle;
};

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

const char* GetReadMethodCaption(int readMode) {
  static const char* const kCaptions[] = {"Autodetect",         "ATAPI (1)",
                                          "ATAPI (2)",          "SCSI - Generic, read 10",
                                          "SCSI - Plextor",     "SCSI - NEC",
                                          "SCSI - NEC (2)",     "SCSI - Generic (2)"};
  // A number outside 0 to 7 gets an empty caption instead of an index past the eight entries.
  if (readMode < 0 || readMode > 7) return "";
  return kCaptions[readMode];
}

int ReadModeToLayerMethod(int readMode) {
  // The settings list no entry for CdMethodRead10: from there on the layer's numbers are one up.
  return readMode < CdMethodRead10 ? readMode : readMode + 1;
}

CCdDriveNative::CCdDriveNative() = default;

CCdDriveNative::~CCdDriveNative() {
  // An open player device reads through this object, so it has to be closed while the object's own
  // methods still exist.
  if (m_mciDevice) CloseMciDevice(&m_mciDevice);
}

bool CCdDriveNative::Init() {
  CdAccessStartup();
  // SortDriveLetters and OpenCurrentDrive take this mutex again while Init and RefreshToc hold it,
  // so it must be one that the same thread can lock repeatedly.
  std::lock_guard lock(m_stateMutex);
  m_driveTable = CdDriveEnum{};
  m_driveTable.capacity = 8;
  CdEnumDrives(&m_driveTable);
  const int stored = Profile::GetInt(kSection, "WorkCDID", 0);
  // The index Shutdown stored may belong to a longer drive list. One that no longer fits falls
  // back to the first drive.
  m_currentDrive = stored >= 0 && stored < m_driveTable.count ? stored : 0;
  SortDriveLetters();
  return true;
}

void CCdDriveNative::Shutdown() {
  // The player reads through this object: it stops before the table goes.
  CloseMciDevice(&m_mciDevice);
  {
    std::lock_guard lock(m_stateMutex);
    m_driveTable = CdDriveEnum{};
    m_driveTable.count = 0;
    std::memset(m_toc, 0, sizeof m_toc);
  }
  // Init reads this value back, which is how the selection survives the shutdown and restart in
  // Reinit.
  Profile::WriteInt(kSection, "WorkCDID", m_currentDrive);
  CdAccessShutdown();
}

void CCdDriveNative::RefreshToc() {
  OpenMciDevice(&m_mciDevice);
  std::lock_guard lock(m_stateMutex);
  DriveHandle handle(OpenCurrentDrive());
  if (!handle.Get()) {
    m_discPresent = 0;
    // A failed open or read clears the track table, so that no positions of an earlier disc
    // remain.
    std::memset(m_toc, 0, sizeof m_toc);
    return;
  }
  const bool present = CdReadToc(handle.Get(), m_toc) != kCdFailed;
  if (!present) std::memset(m_toc, 0, sizeof m_toc);
  m_discPresent = present ? 1 : 0;
}

void CCdDriveNative::SortDriveLetters() {
  // Each table entry takes the letter of the drive at its address, so that names, door and
  // playback always reach the drive the entry describes.
  std::lock_guard lock(m_stateMutex);
  const std::vector<CdDeviceDescriptor> devices = EnumerateCdDevices();
  const int count = std::min<int>(m_driveTable.count, kMaxDriveLetters);
  for (int i = 0; i < count; ++i) {
    const CdDriveEnumEntry& e = m_driveTable.entries[i];
    for (const CdDeviceDescriptor& d : devices) {
      if (d.host == e.adapter && d.target == e.target && d.lun == e.lun) {
        m_driveLetters[i] = d.letter;
        break;
      }
    }
  }
  // The count never shrinks here, and an entry without a matching device keeps the letter it
  // already had.
  m_driveLetterCount = std::max(m_driveLetterCount, count);
}

CStr CCdDriveNative::GetDriveName(int index) {
  std::lock_guard lock(m_stateMutex);
  if (index < 0 || index >= m_driveTable.count) return CStr();
  const CdDriveEnumEntry& e = m_driveTable.entries[index];
  // LetterOf answers 0 for an entry without a letter, and the name then begins with a question
  // mark.
  const char letter = LetterOf(index) ? LetterOf(index) : '?';
  char raw[64];
  std::snprintf(raw, sizeof raw, "%c: %s %s", letter, e.vendor, e.product);
  // Every pair of spaces becomes one (one pass, left to right).
  std::string name;
  for (size_t i = 0; raw[i]; ++i) {
    name += raw[i];
    // The second space of a pair is skipped and not looked at again, so three or four spaces in a
    // row leave two.
    if (raw[i] == ' ' && raw[i + 1] == ' ') ++i;
  }
  return CStr(name);
}

int CCdDriveNative::GetDriveCount() {
  std::lock_guard lock(m_stateMutex);
  return m_driveTable.count;
}

void CCdDriveNative::SelectDrive(int index) {
  // The index is set first because RefreshToc opens whichever drive it names.
  m_currentDrive = index;
  RefreshToc();
  Profile::WriteInt(kSection, "CDDrv", index);
}

void CCdDriveNative::Reinit() {
  Shutdown();
  Init();
  // Init may have changed m_currentDrive, so the drive selected here is the restored or fallback
  // one. This call also loads its track table.
  SelectDrive(m_currentDrive);
}

CdOpenParams CCdDriveNative::BuildOpenParams() {
  CdOpenParams p{};
  p.size = sizeof(CdOpenParams);
  p.version = 1;
  {
    std::lock_guard lock(m_stateMutex);
    // An index outside the table would leave the address at zero, which could name a real drive.
    // OpenCurrentDrive refuses such an index before it calls this.
    if (m_currentDrive >= 0 && m_currentDrive < m_driveTable.count) {
      const CdDriveEnumEntry& e = m_driveTable.entries[m_currentDrive];
      p.adapter = e.adapter;
      p.target = e.target;
      p.lun = e.lun;
    }
  }
  p.readMethod = static_cast<uint8_t>(ReadModeToLayerMethod(GetReadMethod()));
  p.useJitter = GetUseJitter();
  // The fields are one byte wide. Without the clamp a stored 300 would arrive as 44.
  p.compareSectors = static_cast<uint8_t>(std::clamp(GetJitterCompareSectors(), 0, 255));
  p.overlapSectors = static_cast<uint8_t>(std::clamp(GetJitterOverlapSectors(), 0, 255));
  return p;
}

int CCdDriveNative::OpenCurrentDrive() {
  {
    std::lock_guard lock(m_stateMutex);
    if (m_currentDrive < 0 || m_currentDrive >= m_driveTable.count) return 0;
  }
  const CdOpenParams p = BuildOpenParams();
  return CdOpenDrive(&p);
}

bool CCdDriveNative::ReadChunks(int first, int end, CdProgress* progress, const CdStopFlag* stop,
                                bool jitter, int progressSpan, const ChunkSink& sink) {
  // The state mutex is held only while the drive is being opened, not during the transfer, so
  // track queries from other threads need not wait for a long read.
  DriveHandle handle(OpenCurrentDrive());
  if (!handle.Get()) return false;
  CdSetValue(handle.Get(), CdValueMsf, 0);

  // A retry setting of 0 or less still gives one attempt; otherwise no chunk would ever be read.
  const int attempts = std::max(1, GetReadRetries());
  // The overlap stays at least one sector below the request limit, which keeps the upper bound of
  // the chunk clamp at 1 or more.
  const int overlapSectors =
      jitter ? std::clamp(GetJitterOverlapSectors(), 0, kCdMaxRequestSectors - 1) : 0;
  const int chunk = std::clamp(GetReadSectors(), 1, kCdMaxRequestSectors - overlapSectors);
  // The read buffer has room for the overlap sectors as well: a request that starts that much
  // earlier still delivers a whole chunk of its own.
  SectorBufferPtr buffer(CdAllocSectorBuffer(chunk + overlapSectors));
  SectorBufferPtr overlap(jitter ? CdAllocSectorBuffer(overlapSectors) : nullptr);
  if (!buffer || (jitter && !overlap)) return false;

  const int64_t span = std::max(1, end - first);
  int lba = first;
  while (lba < end) {
    // Progress is set before each chunk and counts the sectors already delivered. For a range of
    // 240 sectors and a span of 50, it shows 25 once 120 are done.
    if (progress) *progress = static_cast<uint8_t>((int64_t(lba) - first) * progressSpan / span);
    bool read = false;
    for (int attempt = 0; attempt < attempts && !read; ++attempt) {
      // The stop flag is checked before each attempt, so a stop also ends a series of retries.
      if (stop && stop->load() != 0) return false;
      // The request is filled in anew for each attempt because the read reports its result in the
      // same fields. A range of 50 sectors with a chunk of 24 asks for 24, 24 and 2.
      buffer->startLba = lba;
      buffer->sectors = std::min(chunk, end - lba);
      buffer->dataOffset = 0;
      buffer->delivered = 0;
      buffer->status = 0;
      const int r = jitter ? CdReadSectorsJitter(handle.Get(), buffer.get(), overlap.get(), stop)
                           : CdReadSectors(handle.Get(), buffer.get(), stop);
      // Success alone is not enough: the block must start at the sector asked for and hold at
      // least one, as an empty delivery would leave lba where it is and loop forever.
      read = r == kCdOk && buffer->sectors > 0 && buffer->startLba == lba;
    }
    // A chunk that could not be read fails the whole read: the audio would have a hole.
    if (!read) return false;
    // A short delivery is accepted, and the next request starts right after it: 20 sectors out of
    // 24 move lba on by 20. The limit keeps audio beyond end from the sink.
    const int n = std::min(buffer->sectors, end - lba);
    if (!sink(buffer->Data() + buffer->dataOffset, static_cast<size_t>(n) * kCdSectorBytes)) {
      return false;
    }
    lba += n;
  }
  // The loop reports only finished chunks before a new one, so the full span is reached here. An
  // empty range comes straight to this point and succeeds.
  if (progress) *progress = static_cast<uint8_t>(progressSpan);
  return true;
}

int CCdDriveNative::GetTrackCount() {
  std::lock_guard lock(m_stateMutex);
  if (!m_discPresent.load()) return 0;
  // Bytes 2 and 3 of the table are the first and last track numbers: 1 and 12 give 12 tracks.
  return static_cast<int>(m_toc[3]) - static_cast<int>(m_toc[2]) + 1;
}

bool CCdDriveNative::IsAudioTrack(int track) {
  if (track < 1 || track > 100) return false;
  std::lock_guard lock(m_stateMutex);
  // The descriptors are 8 bytes each after a 4-byte header, so track 2 has its control bits in
  // byte 13. Bit 0x04 marks a data track. In a cleared table the bit is 0, so the answer has
  // meaning only with a disc present.
  return (m_toc[4 + (track - 1) * 8 + 1] & 0x04) == 0;
}

int CCdDriveNative::GetTrackStart(int track) {
  if (track < 1 || track > 100) return 0;
  std::lock_guard lock(m_stateMutex);
  // The start sector is the big-endian number in the last four bytes of the descriptor. For track
  // 1 these are bytes 8 to 11.
  return static_cast<int>(Be32(m_toc + 4 + (track - 1) * 8 + 4));
}

// A track ends where the next descriptor starts. For the last track that is the lead-out entry,
// which follows it in the table.
int CCdDriveNative::GetTrackEnd(int track) { return GetTrackStart(track + 1); }

CStr CCdDriveNative::GetCdTextTitle(int) { return CStr(); }
CStr CCdDriveNative::GetCdTextAlbum() { return CStr(); }
CStr CCdDriveNative::GetCdTextArtist() { return CStr(); }

void CCdDriveNative::GetTrackStartText(int track, CStr& out) {
  const int start = track >= 1 && track <= 100 ? GetTrackStart(track) : 0;
  FormatTrackTime(static_cast<unsigned>(start) / 75, out);
}

int CCdDriveNative::QuerySpeed(int code) {
  DriveHandle handle(OpenCurrentDrive());
  if (!handle.Get()) return kCdSpeedUnknown;
  int32_t value = 0;
  if (CdQueryValue(handle.Get(), code, &value) != 1) return kCdSpeedUnknown;
  // The division drops the remainder: 8467 KB/s is reported as 48.
  return value / kCdSingleSpeedKBs;
}

int CCdDriveNative::GetSpeed() { return QuerySpeed(CdValueReadSpeed); }
int CCdDriveNative::GetMaxSpeed() { return QuerySpeed(CdValueMaxReadSpeed); }

void CCdDriveNative::SetSpeed(int speed) {
  DriveHandle handle(OpenCurrentDrive());
  if (!handle.Get()) return;
  CdSetValue(handle.Get(), CdValueReadSpeed, speed * kCdSingleSpeedKBs);
}
