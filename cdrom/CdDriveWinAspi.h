// CCdDriveWinAspi: the CD drive over the WinAspi layer, chosen by "CDDrvInterface" 0. It keeps
// the CD-Text of the disc read when the layer starts; when the layer cannot start it sets
// "CDDrvInterface" back to 1, so that the next start uses the built-in layer.
#pragma once

#include <mutex>
#include <vector>

#include "cdrom/CdDrive.h"

class CCdDriveWinAspi : public CCdDrive {
public:
  CCdDriveWinAspi();
  ~CCdDriveWinAspi() override;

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
  // The layer always corrects jitter: the same as the plain reads.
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

  // Walks READ TOC format 5 data (4 header bytes, then packs of 18 bytes) into the titles, the
  // album title and the performer.
  void ParseCdText(const uint8_t* data, int length);

private:
  // The rip loop of both reads (a ChunkReader of the base).
  template <class Sink>
  bool Rip(int first, int end, CdProgress* progress, const CdStopFlag* stop, int progressSpan,
           Sink&& sink);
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
