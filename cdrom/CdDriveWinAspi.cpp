/*
 * Runs a CD drive through the WinAspi layer: it starts and stops the layer, selects a drive,
 * answers queries on tracks, CD-Text and speed, and rips sectors into a sink. The layer has one
 * active drive, so a look at another one switches to it and back. Init does nothing once the layer
 * is loaded, while Reinit unloads it first to start afresh on m_currentDrive. Layer calls run
 * under m_mutex, which is recursive because methods holding it call others that lock it again.
 */
#include "cdrom/CdDriveWinAspi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "cdrom/WinAspi.h"
#include "platform/Profile.h"
#include "platform/ScsiDevice.h"

namespace {

const char kSection[] = "Settings";
constexpr int kSectorBytes = 2352;
// Room for the 4 header bytes and 2048 packs: 4 + 2048 * 18 = 36868.
constexpr int kCdTextBufferBytes = 36868;
constexpr int kCdTextPackBytes = 18;
constexpr uint8_t kPackTitle = 0x80;
constexpr uint8_t kPackPerformer = 0x81;

}  // namespace

CCdDriveWinAspi::CCdDriveWinAspi() = default;

CCdDriveWinAspi::~CCdDriveWinAspi() {
  // This also zeroes the id, so the base destructor does not close the device a second time.
  if (m_mciDevice) CloseMciDevice(&m_mciDevice);
}

void CCdDriveWinAspi::WriteInterfaceBuiltIn() { Profile::WriteInt(kSection, "CDDrvInterface", 1); }

bool CCdDriveWinAspi::Init() {
  std::lock_guard lock(m_mutex);
  if (WinAspiIsLoaded()) return true;
  if (WinAspiInit(m_currentDrive) != 0) {
    SortDriveLetters();
    WriteInterfaceBuiltIn();
    return false;
  }
  SortDriveLetters();
  ReadCdText();
  return true;
}

void CCdDriveWinAspi::Shutdown() {
  CloseMciDevice(&m_mciDevice);
  std::lock_guard lock(m_mutex);
  WinAspiUnload();
  m_cdTextTitles.clear();
  m_cdTextPresent = false;
  m_cdTextAlbum.Empty();
  m_cdTextPerformer.Empty();
}

void CCdDriveWinAspi::RefreshToc() {
  {
    std::lock_guard lock(m_mutex);
    Init();
    m_discPresent = WinAspiReadToc() == 0 ? 1 : 0;
  }
  // Opened after the inner lock is released, since this call needs no layer access.
  OpenMciDevice(&m_mciDevice);
}

// Pairs the layer's drives with system letters by adapter, target and unit number.
// WinAspiGetDriveInfo reports on the active drive, so each drive is made active in turn and the
// former one restored at the end. A drive without a match keeps the letter it had.
void CCdDriveWinAspi::SortDriveLetters() {
  std::lock_guard lock(m_mutex);
  if (!WinAspiIsLoaded()) return;
  const std::vector<CdDeviceDescriptor> devices = EnumerateCdDevices();
  const int count = std::min(WinAspiGetDriveCount(), kMaxDriveLetters);
  const int current = WinAspiGetActiveDrive();
  for (int i = 0; i < count; ++i) {
    WinAspiSetActiveDrive(i);
    const WinAspiDriveRecord r = WinAspiGetDriveInfo();
    for (const CdDeviceDescriptor& d : devices) {
      if (d.host == r.adapter && d.target == r.target && d.lun == r.lun) {
        m_driveLetters[i] = d.letter;
        break;
      }
    }
  }
  WinAspiSetActiveDrive(current);
  m_driveLetterCount = std::max(m_driveLetterCount, count);
}

CStr CCdDriveWinAspi::GetDriveName(int index) {
  std::lock_guard lock(m_mutex);
  if (!WinAspiIsLoaded() || index < 0 || index >= WinAspiGetDriveCount()) return CStr();
  const int current = WinAspiGetActiveDrive();
  WinAspiSetActiveDrive(index);
  const WinAspiDriveRecord r = WinAspiGetDriveInfo();
  WinAspiSetActiveDrive(current);
  const char letter = LetterOf(index) ? LetterOf(index) : '?';
  const std::string raw = std::string(1, letter) + ": " + r.name;
  std::string name;
  // Each pair of spaces shrinks to one, so a run of four leaves two.
  for (size_t i = 0; i < raw.size(); ++i) {
    name += raw[i];
    if (raw[i] == ' ' && i + 1 < raw.size() && raw[i + 1] == ' ') ++i;
  }
  return CStr(name);
}

int CCdDriveWinAspi::GetDriveCount() {
  std::lock_guard lock(m_mutex);
  if (!Init()) {
    WriteInterfaceBuiltIn();
    return 0;
  }
  return WinAspiGetDriveCount();
}

void CCdDriveWinAspi::SelectDrive(int index) {
  {
    std::lock_guard lock(m_mutex);
    // Set before Reinit, which starts the layer on this drive.
    m_currentDrive = index;
    WinAspiSetActiveDrive(index);
  }
  Reinit();
  Profile::WriteInt(kSection, "CDDrv", index);
}

void CCdDriveWinAspi::Reinit() {
  std::lock_guard lock(m_mutex);
  WinAspiUnload();
  if (WinAspiInit(m_currentDrive) != 0) {
    m_discPresent = 0;
    WriteInterfaceBuiltIn();
    return;
  }
  SortDriveLetters();
  m_discPresent = WinAspiGetDriveCount() > 0 && WinAspiReadToc() == 0 ? 1 : 0;
}

bool CCdDriveWinAspi::ReadChunks(int first, int end, CdProgress* progress, const CdStopFlag* stop,
                                 bool, int progressSpan, const ChunkSink& sink) {
  // Held for the whole rip: other threads calling a method that takes the lock wait until it ends.
  std::lock_guard lock(m_mutex);
  if (!WinAspiIsLoaded() || !m_discPresent.load()) return false;
  // A request that failed is tried again as often as the drive's read attempts allow.
  WinAspiSetRetries(std::max(1, GetReadRetries()) - 1);
  int bytesPerRequest = 0;
  if (WinAspiOpenRipper(&bytesPerRequest, first, end) != 0 || bytesPerRequest <= 0) {
    WinAspiCloseRipper();
    return false;
  }
  const size_t capacity = static_cast<size_t>(bytesPerRequest);
  // A failed allocation gives null, which skips the loop but still closes the ripper.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[capacity]);
  bool ok = block != nullptr;
  while (ok) {
    if (stop && stop->load() != 0) {
      ok = false;
      break;
    }
    int bytes = 0;
    const int r = WinAspiRipChunk(block.get(), capacity, &bytes);
    if (r == kWinAspiRipFinished) break;
    // A read that failed or did not align fails the rip: the audio would have a hole or a seam.
    if (r != kWinAspiRipData) {
      ok = false;
      break;
    }
    ok = sink(block.get(), static_cast<size_t>(bytes));
    // The layer's percentage scaled to the caller's share: 50 with a progressSpan of 80 gives 40.
    if (progress) *progress = static_cast<uint8_t>(WinAspiGetPercent() * progressSpan / 100);
  }
  WinAspiCloseRipper();
  if (ok && progress) *progress = static_cast<uint8_t>(progressSpan);
  return ok;
}

int CCdDriveWinAspi::GetTrackCount() {
  std::lock_guard lock(m_mutex);
  if (!Init() || !m_discPresent.load()) return 0;
  return std::max(0, WinAspiGetTocCount());
}

// Call with m_mutex held. The table has one entry more than there are tracks, which ends the last
// track. With 10 tracks, track 11 passes when one entry is needed, but track 10 is the last that
// passes when two are.
bool CCdDriveWinAspi::ValidTrack(int track, int entriesNeeded) {
  return track >= 1 && track + entriesNeeded - 1 <= WinAspiGetTocCount() + 1;
}

bool CCdDriveWinAspi::IsAudioTrack(int track) {
  std::lock_guard lock(m_mutex);
  if (!ValidTrack(track, 1)) return false;
  // The upper half of an entry holds the control bits, where 0x04 marks a data track; the lower
  // half is the start sector.
  return ((WinAspiGetTocEntry(track - 1) >> 32) & 0x04) == 0;
}

int CCdDriveWinAspi::GetTrackStart(int track) {
  std::lock_guard lock(m_mutex);
  if (!ValidTrack(track, 1)) return 0;
  return static_cast<int>(WinAspiGetTocEntry(track - 1) & 0xFFFFFFFFu);
}

int CCdDriveWinAspi::GetTrackEnd(int track) {
  std::lock_guard lock(m_mutex);
  if (!ValidTrack(track, 2)) return 0;
  // Index track is the entry after the track's own, so the end is exclusive: the sector where the
  // next track starts.
  return static_cast<int>(WinAspiGetTocEntry(track) & 0xFFFFFFFFu);
}

CStr CCdDriveWinAspi::GetCdTextTitle(int track) {
  std::lock_guard lock(m_mutex);
  if (!m_cdTextPresent || track < 1 || track > static_cast<int>(m_cdTextTitles.size())) return CStr();
  return m_cdTextTitles[static_cast<size_t>(track - 1)];
}

CStr CCdDriveWinAspi::GetCdTextAlbum() {
  std::lock_guard lock(m_mutex);
  return m_cdTextPresent ? m_cdTextAlbum : CStr();
}

CStr CCdDriveWinAspi::GetCdTextArtist() {
  std::lock_guard lock(m_mutex);
  return m_cdTextPresent ? m_cdTextPerformer : CStr();
}

void CCdDriveWinAspi::GetTrackStartText(int track, CStr& out) {
  FormatTrackTime(static_cast<unsigned>(GetTrackStart(track)) / 75, out);
}

int CCdDriveWinAspi::GetSpeed() {
  std::lock_guard lock(m_mutex);
  return WinAspiGetSpeed();
}

int CCdDriveWinAspi::GetMaxSpeed() {
  std::lock_guard lock(m_mutex);
  return WinAspiGetSpeed() + 1;
}

void CCdDriveWinAspi::SetSpeed(int speed) {
  std::lock_guard lock(m_mutex);
  WinAspiSetSpeed(speed);
}

void CCdDriveWinAspi::ReadCdText() {
  m_cdTextTitles.clear();
  m_cdTextPresent = false;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCdTextBufferBytes]);
  int length = 0;
  if (!buffer || WinAspiReadCdText(buffer.get(), kCdTextBufferBytes, &length) != 0) return;
  ParseCdText(buffer.get(), length);
}

void CCdDriveWinAspi::ParseCdText(const uint8_t* data, int length) {
  m_cdTextTitles.clear();
  m_cdTextAlbum.Empty();
  m_cdTextPerformer.Empty();
  // Kept across packs, since a text may begin in one pack and end in a later one.
  std::string text;
  if (length > 3) {
    // An incomplete last pack is left out: 40 bytes give (40 - 4) / 18 = 2 packs.
    const int packs = (length - 4) / kCdTextPackBytes;
    for (int i = 0; i < packs; ++i) {
      const uint8_t* pack = data + 4 + i * kCdTextPackBytes;
      if ((pack[3] & 0x70) != 0) continue;  // block 0 only
      const uint8_t type = pack[0];
      int track = pack[1] & 0x7F;
      // The 12 text bytes may end one text and hold others. A title pack for track 3 with "ng", a
      // zero, "Intro" and a zero completes title 3 and stores "Intro" as title 4.
      for (int k = 0; k < 12; ++k) {
        if (pack[4 + k] != 0) {
          text += static_cast<char>(pack[4 + k]);
          continue;
        }
        // A zero ends the text: it belongs to the pack's track, the next one starts after it.
        if (type == kPackTitle) {
          if (track == 0) {
            m_cdTextAlbum = CStr(text);
          } else {
            if (static_cast<int>(m_cdTextTitles.size()) < track) m_cdTextTitles.resize(track);
            m_cdTextTitles[static_cast<size_t>(track - 1)] = CStr(text);
          }
        } else if (type == kPackPerformer && track == 0) {
          m_cdTextPerformer = CStr(text);
        }
        // Texts of other pack types are collected too and dropped here, so they do not run into
        // the next title.
        text.clear();
        // Zeros that follow directly are skipped together; taken singly, each would store an empty
        // text and move the track on.
        ++track;
        while (k + 1 < 12 && pack[4 + k + 1] == 0) ++k;
      }
    }
  }
  // Titles decide: an album title or performer alone leaves the flag false, and the CD-Text
  // getters then return empty strings.
  m_cdTextPresent = !m_cdTextTitles.empty();
}
