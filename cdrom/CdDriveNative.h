// CCdDriveNative: the CD drive over the built-in CD access layer. It keeps the drive table and
// the table of contents of the current drive, opens the drive in the layer for every disc
// operation and closes it again, so that other processes can use the drive in between. Audio is
// read in chunks of "RRS" sectors with up to "RAR" attempts each, optionally through the layer's
// jitter-correcting read, converted chunk by chunk and appended to memory or a WAV file.
#pragma once

#include <mutex>

#include "cdrom/CdAccess.h"
#include "cdrom/CdDriveChunked.h"

// The read methods the CD-ROM settings page lists ("ReadMode" 0-7).
const char* GetReadMethodCaption(int readMode);
// The layer's method for a "ReadMode" value: m below 3 as it is, else m + 1.
int ReadModeToLayerMethod(int readMode);

class CCdDriveNative : public CCdDriveChunked {
public:
  CCdDriveNative();
  ~CCdDriveNative() override;

  // The drives of the layer's drive table.
  bool Init() override;
  void Shutdown() override;
  void SortDriveLetters() override;
  CStr GetDriveName(int index) override;
  int GetDriveCount() override;
  void SelectDrive(int index) override;
  void Reinit() override;
  // The disc, from the table of contents kept in the object.
  void RefreshToc() override;
  int GetTrackCount() override;
  bool IsAudioTrack(int track) override;
  int GetTrackStart(int track) override;
  int GetTrackEnd(int track) override;
  void GetTrackStartText(int track, CStr& out) override;
  // The layer reads no CD-Text: always empty.
  CStr GetCdTextTitle(int track) override;
  CStr GetCdTextAlbum() override;
  CStr GetCdTextArtist() override;
  // Asked of the drive, opened for each call.
  int GetSpeed() override;
  int GetMaxSpeed() override;
  void SetSpeed(int speed) override;

  // The drive table of the last enumeration and the last table of contents.
  const CdDriveEnum& DriveTable() const { return m_driveTable; }
  const uint8_t* Toc() const { return m_toc; }
  // The open record of the current drive.
  CdOpenParams BuildOpenParams();

private:
  bool ReadChunks(int first, int end, CdProgress* progress, const CdStopFlag* stop, bool jitter,
                  int progressSpan, const ChunkSink& sink) override;
  int OpenCurrentDrive();
  int QuerySpeed(int code);

  // Guards the drive table and the table of contents: the player reads through this object on
  // its own thread.
  mutable std::recursive_mutex m_stateMutex;
  CdDriveEnum m_driveTable{};
  uint8_t m_toc[kCdTocBytes] = {};
};
