// CCdDrive: the one object through which the program reaches the CD drives. It lists and names
// the drives, reads the table of contents of the disc in the selected drive, extracts digital
// audio into memory or a WAV file, sets and reports the read speed, plays tracks through the CD
// audio player and opens or closes the door. Exactly one object lives in the process at a time,
// of the kind the "CDDrvInterface" setting names; GetCdDrive hands it out.
//
// Conventions: sector ranges are half-open [first, end) in sectors of 2352 bytes, 75 sectors per
// second of audio; tracks are numbered from 1 in table-of-contents order; read speeds are
// multiples of 176 kB/s.
//
// Results in the CD layer: CCdDrive answers false or null for a read that failed and
// kCdSpeedUnknown for a speed no drive gave, and tells the user itself when a WAV file cannot be
// made or the player device cannot be opened. Below it the access layer's commands (CdAccess.h)
// answer kCdOk / kCdFailed (opening and closing a drive: 0 on failure) and keep a last-error
// code; the WinAspi layer answers 0 for success and 1 for failure.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "core/Str.h"

// The combo box that shows the drive list; the user interface implements it over its widget.
class ICdDriveCombo {
public:
  virtual ~ICdDriveCombo() = default;
  virtual void ResetContent() = 0;
  virtual void AddString(const std::string& text) = 0;
  virtual void SetCurSel(int index) = 0;
  virtual int GetCurSel() const = 0;  // -1 when nothing is selected
  virtual void EnableWindow(bool enable) = 0;
};

// Progress and stop of a read: the progress byte of a track item and the run's stop flag.
using CdProgress = std::atomic<uint8_t>;
using CdStopFlag = std::atomic<int>;

// The data rate of single-speed audio in KB/s, and the speed reported when no drive answers.
constexpr int kCdSingleSpeedKBs = 176;
constexpr int kCdSpeedUnknown = 0;

class CCdDrive {
public:
  static constexpr int kMaxDriveLetters = 8;

  virtual ~CCdDrive();

  // ---- the interface of both implementations ----
  virtual bool Init();
  virtual void Shutdown() = 0;
  virtual void RefreshToc() = 0;  // sets the disc-present flag
  virtual void SortDriveLetters();
  virtual CStr GetDriveName(int index) = 0;
  virtual int GetDriveCount() = 0;
  virtual void SelectDrive(int index) = 0;
  virtual void Reinit() = 0;  // sets the disc-present flag
  virtual void SetDoorOpen(bool open);
  // A new buffer the caller owns, or null. *size holds on entry the capacity to allocate and on
  // return the bytes delivered. Progress runs from 0 to 50.
  virtual std::unique_ptr<uint8_t[]> ReadToMemory(int first, int end, CdProgress* progress,
                                                  const CdStopFlag* stop, bool mono, int rate,
                                                  size_t* size) = 0;
  // Writes the converted audio to the stream (after the caller's provisional header) and, on
  // success, the header with the final size. Progress runs from 0 to 100.
  virtual bool ReadToWavFile(FILE* stream, int first, int end, CdProgress* progress,
                             const CdStopFlag* stop, bool mono, int rate) = 0;
  virtual bool ReadToWavFileJitter(FILE* stream, int first, int end, CdProgress* progress,
                                   const CdStopFlag* stop, bool mono, int rate) = 0;
  virtual std::unique_ptr<uint8_t[]> ReadToMemoryJitter(int first, int end, CdProgress* progress,
                                                        const CdStopFlag* stop, bool mono,
                                                        int rate, size_t* size) = 0;
  virtual int GetTrackCount() = 0;
  virtual bool IsAudioTrack(int track) = 0;
  virtual int GetTrackStart(int track) = 0;
  virtual int GetTrackEnd(int track) = 0;
  virtual CStr GetCdTextTitle(int track) = 0;
  virtual CStr GetCdTextAlbum() = 0;
  virtual CStr GetCdTextArtist() = 0;
  virtual void GetTrackStartText(int track, CStr& out) = 0;
  // Read speeds as multiples of the single speed (kCdSingleSpeedKBs); kCdSpeedUnknown when no
  // drive answers.
  virtual int GetSpeed() = 0;
  virtual int GetMaxSpeed() = 0;
  virtual void SetSpeed(int speed) = 0;

  // ---- shared operations ----
  char GetDriveLetter() const;
  bool ReinitAndCheckDisc();
  void FillDriveCombo(ICdDriveCombo& combo);
  bool ExtractToWavFile(const CStr& path, int first, int end, CdProgress* progress,
                        const CdStopFlag* stop, bool mono, int rate);
  std::unique_ptr<uint8_t[]> ExtractToMemory(int first, int end, CdProgress* progress,
                                             const CdStopFlag* stop, bool mono, int rate,
                                             size_t* size);
  unsigned GetDiscLengthSeconds();
  void GetTrackEndText(int track, CStr& out);
  unsigned GetTrackLengthSeconds(int track);
  int GetTrackSizeBytes(int track);
  void GetTrackLength(int track, unsigned* seconds, unsigned* frames);

  // Per-drive settings of the current drive ("Settings", name + drive index).
  int GetReadSectors();             // "RRS%d", 24
  void SetReadSectors(int value);
  int GetReadRetries();             // "RAR%d", 3
  void SetReadRetries(int value);
  int GetReadMethod();              // "ReadMode%d", 0
  void SetReadMethod(int value);
  int GetSwapChannels();            // "LRSwap%d", 0
  void SetSwapChannels(int value);
  int GetUseJitter();               // "UseJitter%d", 0
  void SetUseJitter(int value);
  int GetJitterCompareSectors();    // "JCS%d", 1
  void SetJitterCompareSectors(int value);
  int GetJitterOverlapSectors();    // "JOS%d", 3
  void SetJitterOverlapSectors(int value);

  // ---- CD audio playback through the player of the current drive's letter ----
  // Opens the player device of the current drive (closing the one named by *id first); false
  // when it cannot be opened (*id then stays as the close left it).
  bool OpenMciDevice(uint32_t* id);
  void CloseMciDevice(uint32_t* id);
  // Plays from minutes:seconds into the track (0-based index) to the end of the disc.
  void PlayTrack(int trackIndex, int minutes, int seconds);
  void StopPlayback();
  // First press pauses, the next resumes to the end of that track, the next pauses again.
  void TogglePause(int trackIndex);
  // Position within the playing track: stores minutes and seconds, returns it in sectors.
  int GetPlayPosition(int* minutes, int* seconds);

  // Read directly by the windows.
  int32_t m_currentDrive = 0;
  std::atomic<uint8_t> m_discPresent{0};
  uint32_t m_mciDevice = 0;
  char m_driveLetters[kMaxDriveLetters] = {};
  int m_driveLetterCount = 0;

protected:
  CCdDrive();
  // The letter of drive index i (0 when there is none).
  char LetterOf(int index) const;

private:
  void Play(uint32_t id, int trackIndex, bool resume, int minutes, int seconds);
  // The pause button's state: the track it last paused and whether it then resumed it.
  int m_lastPausedTrack = -1;
  bool m_resumed = false;
  int DriveSetting(const char* format, int defaultValue);
  void WriteDriveSetting(const char* format, int value);
};

// "%02d:%02d:%02d" for an hour or more, else "%02d:%02d".
void FormatTrackTime(unsigned seconds, CStr& out);

// The process's CD drive object of the kind "CDDrvInterface" names (1, the default, the built-in
// access layer; 0 the layer over an installed ASPI manager), created on first use; the caller
// calls Init on a new one. Switching kinds shuts the old object down before the other is made.
CCdDrive* GetCdDrive();
// Replaces the kind-0 implementation (tests); without a factory, value 0 gets CCdDriveWinAspi.
void SetWinAspiCdDriveFactory(std::function<std::unique_ptr<CCdDrive>()> factory);
// Shuts down and destroys the object (at exit, and for tests).
void ReleaseCdDrive();
