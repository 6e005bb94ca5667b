// CD audio playback and the door, through the player device of the drive's letter.
#include "cdrom/CdDrive.h"

#include "cdrom/CdAudioPlayer.h"
#include "platform/MessageBox.h"

// The player device goes with the drive object.
CCdDrive::~CCdDrive() {
  if (m_mciDevice) CdPlayer::Close(m_mciDevice);
}

void CCdDrive::SetDoorOpen(bool open) {
  // The door gets a device of its own, closed again below, so the id in m_mciDevice is left as it
  // is.
  const uint32_t id = CdPlayer::Open(GetDriveLetter(), true, this);
  if (id == 0) {
    MsgBox::Show("Error:\nUnable to open media device.", {}, MsgBox::OkOnly | MsgBox::IconError);
    return;
  }
  CdPlayer::SetDoorOpen(id, open);
  CdPlayer::Close(id);
}

// Replaces the device in *id: the old one is closed first, and *id stays 0 when both attempts to
// open fail. The time format is set here because Play and GetPlayPosition work with packed track,
// minute and second values.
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
  // trackIndex counts from 0, track numbers from 1. A fresh play sets only a start; a resume sets
  // only an end, the track's length, so 245 seconds become 4:05.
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
  m_lastPausedTrack = -1;
  m_resumed = false;
  if (m_mciDevice) CloseMciDevice(&m_mciDevice);
  OpenMciDevice(&m_mciDevice);
  if (m_discPresent.load()) Play(m_mciDevice, trackIndex, false, minutes, seconds);
}

void CCdDrive::StopPlayback() {
  if (!m_discPresent.load()) return;
  CdPlayer::Stop(m_mciDevice);
  CloseMciDevice(&m_mciDevice);
}

// The first press for a track pauses it, the next resumes it and the one after pauses again.
// m_lastPausedTrack tells a first press from a later one, m_resumed which action is due.
void CCdDrive::TogglePause(int trackIndex) {
  if (!m_discPresent.load()) return;
  if (trackIndex != m_lastPausedTrack) {
    m_resumed = false;
    m_lastPausedTrack = trackIndex;
    CdPlayer::Pause(m_mciDevice);
  } else if (!m_resumed) {
    m_resumed = true;
    Play(m_mciDevice, trackIndex, true, 0, 0);
  } else {
    m_resumed = false;
    CdPlayer::Pause(m_mciDevice);
  }
}

int CCdDrive::GetPlayPosition(int* minutes, int* seconds) {
  uint32_t tmsf = 0;
  CdPlayer::GetPosition(m_mciDevice, &tmsf);
  const int m = TmsfMinutes(tmsf), s = TmsfSeconds(tmsf);
  if (minutes) *minutes = m;
  if (seconds) *seconds = s;
  // Sectors at 75 per second, with track and frame left out: 2:10 gives 2 * 4500 + 10 * 75 = 9750.
  return m * 4500 + s * 75;
}
