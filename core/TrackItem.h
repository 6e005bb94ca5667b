// One row of the Track List: a track of the CD in the drive, a segment of it, or one input file.
// It carries a format part per format, the tag record, the check box and the progress that the
// conversion worker writes, the player state and the play time. Which parts matter depends on
// the current conversion mode, read from theSettings at every call.
//
// Threads: the worker writes `checked`, `busy`, `percent` and the parts' `present` (and sizes)
// while the main thread's timer reads them; they are atomic, and a reader may see a value one
// step old. While an item is busy its paths and its MP3/OGG/WMA size estimates stay as they are.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "core/Str.h"
#include "core/TrackFormatInfo.h"

struct vorbis_comment;

class CTrackTags {
public:
  // Texts empty, no track number, no genre; the write switches from the album defaults of the
  // current mode (ID3 switches only in the modes that write MP3 or read the CD for OGG/WMA).
  CTrackTags();

  // title = the last component of the name without its extension (from the last '.').
  void SetTitleFromFileName(const CStr& name);

  // The genre operations (with the tag writers).
  bool IsGenreValid() const;
  // The genre-table name; empty when the genre is not valid.
  CStr GetGenreName() const;
  // "(%d)" with the genre's ID3 number; empty when the genre is not valid.
  CStr FormatGenreFrame() const;
  // "%d" with the track number, also for 0.
  CStr FormatTrackNumber() const;

  CStr title;
  bool titleEdited = false;  // the user changed the title; cleared when a title is read from a file
  int32_t writeId3v1 = 0;
  int32_t writeId3v2 = 0;
  int32_t writeVorbis = 0;
  int32_t writeWma = 0;
  CStr artist;
  CStr album;
  CStr year;
  int32_t track = 0;   // 1-based, 0 when unknown
  int32_t genre = -1;  // genre-table position 0-127, -1 for none
  CStr comment;
  CStr composer;
  CStr origArtist;
  CStr copyright;
  CStr url;
  CStr encodedBy;
};

// Player states of an item.
enum TrackPlayState : int {
  PlayIdle = 0,
  PlayCd = 1,
  PlayWav = 2,
  PlayMp3 = 3,
  PlayOgg = 4,
  PlayWma = 5,
  PlayPaused = 6,
};

class CTrackItem {
public:
  // In the modes that read files the mode's source part gets the path, is marked present and
  // names the title; in CD modes the path is ignored.
  explicit CTrackItem(const char* sourcePath);
  CTrackItem(const CTrackItem&) = delete;
  CTrackItem& operator=(const CTrackItem&) = delete;

  // ---- parts and paths by mode ----
  CTrackFormatInfo& GetSourcePart();
  CTrackFormatInfo& GetTargetPart();
  const CTrackFormatInfo& GetSourcePart() const;
  const CTrackFormatInfo& GetTargetPart() const;
  CStr GetWavPath() const;
  CStr GetMp3Path() const;
  CStr GetOggPath() const;
  CStr GetWmaPath() const;
  // The file the mode's file conversion reads (mode 1: the extracted temporary WAV); empty in
  // the modes that read the CD directly.
  CStr GetInputFilePath() const;
  // The mode's final output; empty for an unknown mode.
  CStr GetOutputFilePath() const;
  bool GetDeleteInputFlag() const;
  // CD modes: the 0-based track on the disc; otherwise the tags' 1-based track number.
  int GetDiscTrackNumber() const;

  // ---- what the worker and the windows ask ----
  bool NeedsExtraction() const;
  bool NeedsFileConversion() const;
  bool NeedsWorkInPass(bool readingPass) const;
  bool NeedsWork() const;
  bool IsQueuedForPass(bool readingPass) const;
  bool IsPending() const;
  bool HasClearableStatus() const;
  bool CanPlayCd() const;
  bool HasWavFile() const;
  bool HasMp3File() const;
  bool HasOggFile() const;
  bool HasWmaFile() const;

  // ---- status, icon, progress ----
  CStr GetStatusText() const;
  int GetStatusIcon() const;        // image index 0-14 of the row
  int GetProgressPercent() const;   // 0-100
  CStr FormatOverwriteQuestion(const CStr& path) const;

  // ---- changing state ----
  // Forgets a conversion error. Returns the item to its state before conversion: 1 when busy (nothing changed) and in the
  // modes with one result (the target cleared, if there); mode 1 clears WAV and MP3 and returns
  // 3 for the command on all items, else 2 (so does an unknown mode, clearing nothing).
  int ClearStatus(bool all);
  // A value of 0 counts as 1. In seconds, or in CD frames (75 per second).
  void SetPlayTime(int value, bool inSeconds);
  void ApplyAlbumTags();
  void ApplyWavSettings();
  void ApplyMp3Settings();
  void ApplyOggSettings();
  void ApplyWmaSettings();
  // position: the item's place in the list for a counter in the mask; kFindPosition looks it up.
  static constexpr int kFindPosition = -2;
  void UpdateOutputNames(int position = kFindPosition);
  void RefreshOutputNames();
  void EstimateWavSize();
  void EstimateMp3Size();
  void EstimateOggSize();
  void EstimateWmaSize();

  // ---- input file probes (core/TrackProbes.cpp) ----
  // Each reads the file's header into the item's part of that format (size, format values, play
  // time, tags); false when the file cannot be read or the current mode cannot convert it.
  bool ProbeWavFile(const CStr& path);
  // False, after a message box, when the file holds no MPEG audio frame.
  bool ProbeMp3File(const CStr& path);
  bool ProbeOggFile(const CStr& path);
  bool ProbeWmaFile(const CStr& path);

  // ---- tag writers (core/TagWriters.cpp) ----
  // Appends the 128-byte ID3v1 block when the item's switch is on; false when it fails.
  bool WriteId3v1Tag(FILE* stream) const;
  // Writes the ID3v2 frames into the item's MP3 file when the switch is on.
  bool WriteId3v2Tag() const;
  // Adds the item's tags to the comments of an Ogg Vorbis stream being set up.
  void AddVorbisComments(vorbis_comment* comments) const;

  CTrackItem* next = nullptr;
  CTrackItem* prev = nullptr;
  int32_t playState = PlayIdle;  // written by the player of the main window
  std::atomic<bool> checked{true};
  std::atomic<bool> busy{false};
  std::atomic<uint8_t> percent{0};
  CCDTrackInfo cd;
  CWavInfo wav;
  CMp3Info mp3;
  CTrackTags tags;
  COggInfo ogg;
  CWmaInfo wma;
  CStr playTimeText;
  int32_t seconds = 0;
  // Why the item's last conversion failed, shown as its status; empty when it did not fail. Set
  // and read on the main thread; cleared when a run starts and by ClearStatus.
  CStr conversionError;

private:
  void BuildOutputName(CTrackFormatInfo& part, const char* extension, const CStr& bitrateText, int position);
  int GetCdIcon() const;
};
