// CCdDriveNative: the CD drive over the built-in CD access layer. It keeps the drive table and
// the table of contents of the current drive, opens the drive in the layer for every disc
// operation and closes it again, so that other processes can use the drive in between. Audio is
// read in chunks of "RRS" sectors with up to "RAR" attempts each, optionally through the layer's
// jitter-correcting read, converted chunk by chunk and appended to memory or a WAV file.
#pragma once

#include <mutex>

#include "cdrom/CdAccess.h"
#include "cdrom/CdDrive.h"

// The read methods the CD-ROM settings page lists ("ReadMode" 0-7).
const char* GetReadMethodCaption(int readMode);
// The layer's method for a "ReadMode" value: m below 3 as it is, else m + 1.
int ReadModeToLayerMethod(int readMode);

class CCdDriveNative : public CCdDrive {
public:
  CCdDriveNative();
  ~CCdDriveNative() override;

  bool Init() override;
  void Shutdown() override;
  void RefreshToc() override;
  void SortDriveLetters() override;
  CStr GetDriveName(int index) override;
  int GetDriveCount() override;
  void SelectDrive(int index) override;
  void Reinit() override;
  std::unique_ptr<uint8_t[]> ReadToMemory(int first, int end, CdProgress* progress,
                                          const CdStopFlag* stop, bool mono, int rate,
                                          size_t* size) override;
  bool ReadToWavFile(FILE* stream, int first, int end, CdProgress* progress,
                     const CdStopFlag* stop, bool mono, int rate) override;
  bool ReadToWavFileJitter(FILE* stream, int first, int end, CdProgress* progress,
                           const CdStopFlag* stop, bool mono, int rate) override;
  std::unique_ptr<uint8_t[]> ReadToMemoryJitter(int first, int end, CdProgress* progress,
                                                const CdStopFlag* stop, bool mono, int rate,
                                                size_t* size) override;
  int GetTrackCount() override;
  bool IsAudioTrack(int track) override;
  int GetTrackStart(int track) override;
  int GetTrackEnd(int track) override;
  CStr GetCdTextTitle(int track) override;
  CStr GetCdTextAlbum() override;
  CStr GetCdTextArtist() override;
  void GetTrackStartText(int track, CStr& out) override;
  int GetSpeed() override;
  int GetMaxSpeed() override;
  void SetSpeed(int speed) override;

  // The drive table of the last enumeration and the last table of contents.
  const CdDriveEnum& DriveTable() const { return m_driveTable; }
  const uint8_t* Toc() const { return m_toc; }
  // The open record of the current drive.
  CdOpenParams BuildOpenParams();

private:
  int OpenCurrentDrive();
  int QuerySpeed(int code);
  // The chunk loop of the four read operations; `sink` takes each chunk's delivered audio and
  // returns false when it could not.
  template <class Sink>
  bool ReadChunks(int first, int end, CdProgress* progress, const CdStopFlag* stop, bool jitter,
                  int progressSpan, Sink&& sink);
  std::unique_ptr<uint8_t[]> ReadMemory(int first, int end, CdProgress* progress,
                                        const CdStopFlag* stop, bool mono, int rate, size_t* size,
                                        bool jitter);
  bool ReadWav(FILE* stream, int first, int end, CdProgress* progress, const CdStopFlag* stop,
               bool mono, int rate, bool jitter);

  // Guards the drive table and the table of contents: the player reads through this object on
  // its own thread.
  mutable std::recursive_mutex m_stateMutex;
  CdDriveEnum m_driveTable{};
  uint8_t m_toc[kCdTocBytes] = {};
};
