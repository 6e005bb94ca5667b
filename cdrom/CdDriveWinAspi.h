// CCdDriveWinAspi: the CD drive over the WinAspi layer, chosen by "CDDrvInterface" 0. It keeps
// the CD-Text of the disc read when the layer starts; when the layer cannot start it sets
// "CDDrvInterface" back to 1, so that the next start uses the built-in layer.
#pragma once

#include <mutex>
#include <vector>

#include "cdrom/CdDriveChunked.h"

class CCdDriveWinAspi : public CCdDriveChunked {
public:
  CCdDriveWinAspi();
  ~CCdDriveWinAspi() override;

  // Init starts the layer (and reads the CD-Text); the drives are the layer's drive records.
  bool Init() override;
  void Shutdown() override;
  void SortDriveLetters() override;
  CStr GetDriveName(int index) override;
  int GetDriveCount() override;
  void SelectDrive(int index) override;
  void Reinit() override;
  // The disc, from the table of contents the layer keeps per drive.
  void RefreshToc() override;
  int GetTrackCount() override;
  bool IsAudioTrack(int track) override;
  int GetTrackStart(int track) override;
  int GetTrackEnd(int track) override;
  void GetTrackStartText(int track, CStr& out) override;
  // The CD-Text read when the layer started.
  CStr GetCdTextTitle(int track) override;
  CStr GetCdTextAlbum() override;
  CStr GetCdTextArtist() override;
  int GetSpeed() override;
  int GetMaxSpeed() override;
  void SetSpeed(int speed) override;

  // Walks READ TOC format 5 data (4 header bytes, then packs of 18 bytes) into the titles, the
  // album title and the performer.
  void ParseCdText(const uint8_t* data, int length);

private:
  // The layer always corrects jitter: both kinds of read are the same rip.
  bool ReadChunks(int first, int end, CdProgress* progress, const CdStopFlag* stop, bool jitter,
                  int progressSpan, const ChunkSink& sink) override;
  void ReadCdText();
  void WriteInterfaceBuiltIn();
  bool ValidTrack(int track, int entriesNeeded);

  // The layer serves one thread at a time: the player reads through this object on its own.
  std::recursive_mutex m_mutex;
  std::vector<CStr> m_cdTextTitles;
  CStr m_cdTextAlbum;
  CStr m_cdTextPerformer;
  bool m_cdTextPresent = false;
};
