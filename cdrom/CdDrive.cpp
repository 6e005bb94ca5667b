/*
 * Supplies the drive-independent half of the CD object: the remembered drive choice, letters,
 * track arithmetic, per-drive settings and the entry points for extraction. The constructor
 * restores the selected index, and settings, letters and extraction then work on whatever
 * m_currentDrive holds. An extraction first requires the disc-present flag that RefreshToc or
 * Reinit sets, then lets the UseJitter setting choose which of the implementation's virtual reads
 * does the work. Track times and sizes come from the implementation's track start and end sectors.
 */
#include "cdrom/CdDrive.h"

#include <cstring>
#include <span>

#include "cdrom/RipOutput.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/SystemUtils.h"
#include "core/WavHeader.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ScsiDevice.h"

namespace {

const char kSection[] = "Settings";

}  // namespace

CCdDrive::CCdDrive() {
  const int stored = Profile::GetInt(kSection, "CDDrv", 0);
  // Only a negative index is corrected. One past the list stays, and LetterOf answers 0 for it.
  m_currentDrive = stored < 0 ? 0 : stored;
  // The drives of the enumeration, in its order, at most eight.
  for (const CdDeviceDescriptor& d : EnumerateCdDevices()) {
    if (m_driveLetterCount >= kMaxDriveLetters) break;
    m_driveLetters[m_driveLetterCount++] = d.letter;
  }
}

bool CCdDrive::Init() { return false; }
void CCdDrive::SortDriveLetters() {}

char CCdDrive::LetterOf(int index) const {
  if (index < 0 || index >= m_driveLetterCount) return 0;
  return m_driveLetters[index];
}

char CCdDrive::GetDriveLetter() const { return LetterOf(m_currentDrive); }

// The flag is read only after Reinit has set it afresh, so the answer describes the disc now in
// the drive.
bool CCdDrive::ReinitAndCheckDisc() {
  Reinit();
  return m_discPresent.load() != 0;
}

void CCdDrive::FillDriveCombo(ICdDriveCombo& combo) {
  combo.ResetContent();
  const int count = GetDriveCount();
  for (int i = 0; i < count; ++i) combo.AddString(GetDriveName(i).ToStdString());
  combo.SetCurSel(m_currentDrive);
  // An index beyond the list leaves the combo without a selection, and the first entry is shown
  // instead. m_currentDrive keeps its value.
  if (combo.GetCurSel() < 0) combo.SetCurSel(0);
  IApplicationServices* app = GetApplicationServices();
  const bool busy = app && app->IsBusy();
  combo.EnableWindow(theSettings.IsSourceCd() && !busy);
}

bool CCdDrive::ExtractToWavFile(const CStr& path, int first, int end, CdProgress* progress,
                                const CdStopFlag* stop, bool mono, int rate) {
  if (!m_discPresent.load()) return false;
  FILE* stream = OpenFileCreatingFolders(path, "w+b");
  if (!stream) {
    std::string text = "Unable to create a new audio file in selected folder!\r\n\r\nFile to create: ";
    text += path.GetText();
    MsgBox::Show(text, {}, MsgBox::OkOnly);
    return false;
  }
  // The header with length 0 reserves the space ahead of the audio. The read replaces it with the
  // final size on success; after a failed or stopped read the file stays on disk, not deleted
  // here.
  bool ok = WriteWavHeader(stream, 0, mono, static_cast<uint32_t>(rate)) == WavHeader::kSize;
  if (ok) {
    ok = GetUseJitter() ? ReadToWavFileJitter(stream, first, end, progress, stop, mono, rate)
                        : ReadToWavFile(stream, first, end, progress, stop, mono, rate);
  }
  // Data still buffered goes out at the close; a full disk may only show there.
  if (std::fclose(stream) != 0) ok = false;
  return ok;
}

std::unique_ptr<uint8_t[]> CCdDrive::ExtractToMemory(int first, int end, CdProgress* progress,
                                                     const CdStopFlag* stop, bool mono, int rate,
                                                     size_t* size) {
  // Without a disc *size is left untouched, so the caller has to test the pointer before using the
  // size.
  if (!m_discPresent.load()) return nullptr;
  if (GetUseJitter()) return ReadToMemoryJitter(first, end, progress, stop, mono, rate, size);
  return ReadToMemory(first, end, progress, stop, mono, rate, size);
}

unsigned CCdDrive::GetDiscLengthSeconds() {
  const int last = GetTrackCount();
  return static_cast<unsigned>(GetTrackEnd(last) - GetTrackStart(1)) / 75;
}

void CCdDrive::GetTrackEndText(int track, CStr& out) {
  FormatTrackTime(static_cast<unsigned>(GetTrackEnd(track)) / 75, out);
}

unsigned CCdDrive::GetTrackLengthSeconds(int track) {
  // The sectors are subtracted before dividing, which rounds once. A track from 100 to 249 has 149
  // sectors and gives 1 second; dividing each end first would give 3 - 1 = 2.
  return static_cast<unsigned>(GetTrackEnd(track) - GetTrackStart(track)) / 75;
}

int CCdDrive::GetTrackSizeBytes(int track) {
  // An int holds the byte count of up to 913,045 sectors, a little over 200 minutes of audio.
  return (GetTrackEnd(track) - GetTrackStart(track)) * 2352;
}

void CCdDrive::GetTrackLength(int track, unsigned* seconds, unsigned* frames) {
  const auto sectors = static_cast<unsigned>(GetTrackEnd(track) - GetTrackStart(track));
  // Either pointer may be null. 1000 sectors give 13 seconds and 25 frames.
  if (seconds) *seconds = sectors / 75;
  if (frames) *frames = sectors % 75;
}

// ---- per-drive settings ----

int CCdDrive::DriveSetting(const char* format, int defaultValue) {
  char name[32];
  // The format must hold exactly one %d, which takes the drive index: "JOS%d" on drive 2 reads
  // "JOS2". Settings therefore belong to a position in the drive list, not to a particular device.
  std::snprintf(name, sizeof name, format, m_currentDrive);
  return Profile::GetInt(kSection, name, defaultValue);
}

void CCdDrive::WriteDriveSetting(const char* format, int value) {
  char name[32];
  std::snprintf(name, sizeof name, format, m_currentDrive);
  Profile::WriteInt(kSection, name, value);
}

// Each getter and its setter must use the same format, or a stored value is never found again.
// Values come back as stored, without a range check, so code that needs limits clamps them itself.
int CCdDrive::GetReadSectors() { return DriveSetting("RRS%d", 24); }
void CCdDrive::SetReadSectors(int value) { WriteDriveSetting("RRS%d", value); }
int CCdDrive::GetReadRetries() { return DriveSetting("RAR%d", 3); }
void CCdDrive::SetReadRetries(int value) { WriteDriveSetting("RAR%d", value); }
int CCdDrive::GetReadMethod() { return DriveSetting("ReadMode%d", 0); }
void CCdDrive::SetReadMethod(int value) { WriteDriveSetting("ReadMode%d", value); }
int CCdDrive::GetSwapChannels() { return DriveSetting("LRSwap%d", 0); }
void CCdDrive::SetSwapChannels(int value) { WriteDriveSetting("LRSwap%d", value); }
int CCdDrive::GetUseJitter() { return DriveSetting("UseJitter%d", 0); }
void CCdDrive::SetUseJitter(int value) { WriteDriveSetting("UseJitter%d", value); }
int CCdDrive::GetJitterCompareSectors() { return DriveSetting("JCS%d", 1); }
void CCdDrive::SetJitterCompareSectors(int value) { WriteDriveSetting("JCS%d", value); }
int CCdDrive::GetJitterOverlapSectors() { return DriveSetting("JOS%d", 3); }
void CCdDrive::SetJitterOverlapSectors(int value) { WriteDriveSetting("JOS%d", value); }

// ---- free functions ----

void FormatTrackTime(unsigned seconds, CStr& out) {
  // 3599 seconds give 59:59, while 3725 give 01:02:05.
  if (seconds >= 3600) {
    out.Format("%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  } else {
    out.Format("%02d:%02d", seconds / 60, seconds % 60);
  }
}
