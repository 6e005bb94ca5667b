#include "cdrom/CdDrive.h"

#include <cstring>
#include <mutex>
#include <new>
#include <span>

#include "cdrom/CdAudioPlayer.h"
#include "cdrom/CdDriveNative.h"
#include "cdrom/CdDriveWinAspi.h"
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

std::mutex g_driveMutex;
std::unique_ptr<CCdDrive> g_nativeDrive;
std::unique_ptr<CCdDrive> g_winAspiDrive;
std::function<std::unique_ptr<CCdDrive>()> g_winAspiFactory;

// Pause state of CD playback, shared by the process.
int g_lastPausedTrack = -1;
bool g_resumed = false;

}  // namespace

CCdDrive::CCdDrive() {
  const int stored = Profile::GetInt(kSection, "CDDrv", 0);
  m_currentDrive = stored < 0 ? 0 : stored;
  // The drives of the enumeration, in its order, at most eight.
  for (const CdDeviceDescriptor& d : EnumerateCdDevices()) {
    if (m_driveLetterCount >= kMaxDriveLetters) break;
    m_driveLetters[m_driveLetterCount++] = d.letter;
  }
}

CCdDrive::~CCdDrive() {
  if (m_mciDevice) CdPlayer::Close(m_mciDevice);
}

bool CCdDrive::Init() { return false; }
void CCdDrive::SortDriveLetters() {}

char CCdDrive::LetterOf(int index) const {
  if (index < 0 || index >= m_driveLetterCount) return 0;
  return m_driveLetters[index];
}

char CCdDrive::GetDriveLetter() const { return LetterOf(m_currentDrive); }

bool CCdDrive::ReinitAndCheckDisc() {
  Reinit();
  return m_discPresent.load() != 0;
}

void CCdDrive::FillDriveCombo(ICdDriveCombo& combo) {
  combo.ResetContent();
  const int count = GetDriveCount();
  for (int i = 0; i < count; ++i) combo.AddString(GetDriveName(i).ToStdString());
  combo.SetCurSel(m_currentDrive);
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
  return static_cast<unsigned>(GetTrackEnd(track) - GetTrackStart(track)) / 75;
}

int CCdDrive::GetTrackSizeBytes(int track) {
  return (GetTrackEnd(track) - GetTrackStart(track)) * 2352;
}

void CCdDrive::GetTrackLength(int track, unsigned* seconds, unsigned* frames) {
  const auto sectors = static_cast<unsigned>(GetTrackEnd(track) - GetTrackStart(track));
  if (seconds) *seconds = sectors / 75;
  if (frames) *frames = sectors % 75;
}

// ---- per-drive settings ----

int CCdDrive::DriveSetting(const char* format, int defaultValue) {
  char name[32];
  std::snprintf(name, sizeof name, format, m_currentDrive);
  return Profile::GetInt(kSection, name, defaultValue);
}

void CCdDrive::WriteDriveSetting(const char* format, int value) {
  char name[32];
  std::snprintf(name, sizeof name, format, m_currentDrive);
  Profile::WriteInt(kSection, name, value);
}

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

// ---- playback and door ----

void CCdDrive::SetDoorOpen(bool open) {
  const uint32_t id = CdPlayer::Open(GetDriveLetter(), true, this);
  if (id == 0) {
    MsgBox::Show("Error:\nUnable to open media device.", {}, MsgBox::OkOnly | MsgBox::IconError);
    return;
  }
  CdPlayer::SetDoorOpen(id, open);
  CdPlayer::Close(id);
}

bool CCdDrive::OpenMciDevice(uint32_t* id) {
  if (!id) return false;
  if (*id != 0) {
    CdPlayer::Close(*id);
    *id = 0;
  }
  const char letter = GetDriveLetter();
  uint32_t opened = CdPlayer::Open(letter, true, this);
  if (opened == 0) opened = CdPlayer::Open(letter, false, this);
  if (opened == 0) return false;
  CdPlayer::SetTimeFormatTmsf(opened);
  *id = opened;
  return true;
}

void CCdDrive::CloseMciDevice(uint32_t* id) {
  if (!id) return;
  if (*id != 0) CdPlayer::Close(*id);
  *id = 0;
}

void CCdDrive::Play(uint32_t id, int trackIndex, bool resume, int minutes, int seconds) {
  if (trackIndex >= GetTrackCount() || trackIndex < 0) return;
  unsigned length = 0;
  GetTrackLength(trackIndex + 1, &length, nullptr);
  const int lengthMinutes = static_cast<int>(length / 60);
  const int lengthSeconds = static_cast<int>(length % 60);
  if (!resume) {
    CdPlayer::Play(id, MakeTmsf(trackIndex + 1, minutes, seconds, 0), std::nullopt, true);
  } else {
    CdPlayer::Play(id, std::nullopt, MakeTmsf(trackIndex + 1, lengthMinutes, lengthSeconds, 0), true);
  }
}

void CCdDrive::PlayTrack(int trackIndex, int minutes, int seconds) {
  // A new play has nothing paused: the next pause press pauses it.
  g_lastPausedTrack = -1;
  g_resumed = false;
  if (m_mciDevice) CloseMciDevice(&m_mciDevice);
  OpenMciDevice(&m_mciDevice);
  if (m_discPresent.load()) Play(m_mciDevice, trackIndex, false, minutes, seconds);
}

void CCdDrive::StopPlayback() {
  if (!m_discPresent.load()) return;
  CdPlayer::Stop(m_mciDevice);
  CloseMciDevice(&m_mciDevice);
}

void CCdDrive::TogglePause(int trackIndex) {
  if (!m_discPresent.load()) return;
  if (trackIndex != g_lastPausedTrack) {
    g_resumed = false;
    g_lastPausedTrack = trackIndex;
    CdPlayer::Pause(m_mciDevice);
  } else if (!g_resumed) {
    g_resumed = true;
    Play(m_mciDevice, trackIndex, true, 0, 0);
  } else {
    g_resumed = false;
    CdPlayer::Pause(m_mciDevice);
  }
}

int CCdDrive::GetPlayPosition(int* minutes, int* seconds) {
  uint32_t tmsf = 0;
  CdPlayer::GetPosition(m_mciDevice, &tmsf);
  const int m = TmsfMinutes(tmsf), s = TmsfSeconds(tmsf);
  if (minutes) *minutes = m;
  if (seconds) *seconds = s;
  return m * 4500 + s * 75;
}

// ---- free functions ----

void FormatTrackTime(unsigned seconds, CStr& out) {
  if (seconds >= 3600) {
    out.Format("%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  } else {
    out.Format("%02d:%02d", seconds / 60, seconds % 60);
  }
}

void SetWinAspiCdDriveFactory(std::function<std::unique_ptr<CCdDrive>()> factory) {
  std::lock_guard lock(g_driveMutex);
  g_winAspiFactory = std::move(factory);
}

CCdDrive* GetCdDrive() {
  std::lock_guard lock(g_driveMutex);
  const bool wantNative = Profile::GetInt(kSection, "CDDrvInterface", 1) != 0;
  std::unique_ptr<CCdDrive>& wanted = wantNative ? g_nativeDrive : g_winAspiDrive;
  std::unique_ptr<CCdDrive>& other = wantNative ? g_winAspiDrive : g_nativeDrive;
  if (other) {
    // The other kind's layer is stopped before this kind starts its own.
    other->Shutdown();
    other.reset();
  }
  if (!wanted) {
    if (wantNative) {
      wanted.reset(new (std::nothrow) CCdDriveNative);
    } else if (g_winAspiFactory) {
      wanted = g_winAspiFactory();
    } else {
      wanted.reset(new (std::nothrow) CCdDriveWinAspi);
    }
  }
  return wanted.get();
}

void ReleaseCdDrive() {
  std::lock_guard lock(g_driveMutex);
  for (auto* d : {&g_nativeDrive, &g_winAspiDrive}) {
    if (*d) {
      (*d)->Shutdown();
      d->reset();
    }
  }
  g_lastPausedTrack = -1;
  g_resumed = false;
}
