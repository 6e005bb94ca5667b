// theSettings: everything a conversion needs besides the track items, loaded from the settings
// store at start-up and saved at exit.
//
// Threads: the main thread changes the settings while the conversion worker and the freedb
// threads read them. Every member is reached through accessors that take one reader/writer lock,
// and values are handed out as copies, so a reader never sees a half-changed value.
//
// Results in core: false, null, or -1 for a position, on failure; a function with results of its
// own names them (CTrackItem::ClearStatus), and MakeFolderPath answers the errno. Core throws
// nothing of its own; a failure the user must hear of (a file without an MPEG frame) it shows
// through MsgBox::Show.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/ConversionSettings.h"
#include "core/Str.h"
#include "core/SymbolReplacement.h"

// Twelve 32-bit values, stored as one 48-byte little-endian binary value.
struct Mp3EncoderSettings {
  int32_t SampleRate = 44100;
  int32_t ChannelMode = 1;
  int32_t Bitrate = 128;
  int32_t MPEGVersion = 0;
  int32_t VBR = 0;
  int32_t VBRMinBitrate = 128;
  int32_t VBRMaxBitrate = 192;
  int32_t VBRQuality = 4;
  int32_t Private = 0;
  int32_t CRC = 0;
  int32_t Copyright = 0;
  int32_t Original = 0;

  static constexpr size_t kStoredSize = 48;
  std::array<uint8_t, kStoredSize> ToBytes() const;
  // False (record unchanged) unless the value is exactly 48 bytes.
  bool FromBytes(const std::vector<uint8_t>& bytes);
  bool operator==(const Mp3EncoderSettings&) const = default;
};
static_assert(sizeof(Mp3EncoderSettings) == Mp3EncoderSettings::kStoredSize);

// Ogg Vorbis encoder record, stored as one 28-byte binary value; the padding bytes round-trip.
struct OggEncoderSettings {
  int32_t sampleRate = 44100;
  int32_t channels = 2;
  int32_t nominalBitrate = 160;  // kbit/s, -1 unset
  int32_t minBitrate = 128;
  int32_t maxBitrate = 192;
  int32_t quality = 0x7FFFFFFF;
  uint8_t bitrateMode = 2;  // 0 CBR, 1 ABR, 2 ABR with limits, 3 VBR by quality
  uint8_t padding[3] = {0, 0, 0};

  static constexpr size_t kStoredSize = 28;
  std::array<uint8_t, kStoredSize> ToBytes() const;
  bool FromBytes(const std::vector<uint8_t>& bytes);

  // Reads "OGGMode" and loads that preset.
  void LoadSelectedPreset();
  // 0-2 select "OGG0".."OGG2", any other number "OGG3".
  void LoadPreset(int n);
  // Writes "OGGMode" and the record under that name.
  void SavePreset() const;
  // The bitrate modes (kbit/s; -1 means 128, and for the range -1 and -1 mean 112 to 160; a
  // quality of -1 means 0x7fffffff).
  void SetCbr(int32_t bitrate);
  void SetAbr(int32_t bitrate);
  void SetAbrRange(int32_t a, int32_t b);
  void SetVbrQuality(int32_t quality);
  bool operator==(const OggEncoderSettings&) const = default;
};
static_assert(sizeof(OggEncoderSettings) == OggEncoderSettings::kStoredSize);

struct vorbis_info;
// Sample rate and channels of a stream, and its three bitrates in kbit/s (-1 kept).
void FillOggSettingsFromVorbisInfo(OggEncoderSettings& settings, const vorbis_info& info);

enum TagKind : int { TagId3v1 = 0, TagId3v2 = 1, TagVorbis = 2, TagWma = 3 };

// Album-wide tag values and the per-mode tag switches.
struct CAlbumTagDefaults {
  CStr artist, album, year, comment;
  int32_t genre = -1;
  // [mode][kind][0 write, 1 shown, 2 enabled]
  int32_t tagSwitches[ModeCount][4][3];
  CStr composer, origArtist, copyright, url, encodedBy;

  CAlbumTagDefaults();
  // Empties the album texts and the genre; keeps the comment and the switches.
  void Clear();
  int GetSwitch(int mode, TagKind kind) const;
  void SetSwitch(int mode, TagKind kind, int value);
  bool IsShown(int mode, TagKind kind) const;
  bool IsEnabled(int mode, TagKind kind) const;
  // The current mode's write switches.
  int GetUseTagV1() const;
  int GetUseTagV2() const;
  int GetUseTagOgg() const;
  int GetUseTagWma() const;
  void SetUseTagV1(int value);
  void SetUseTagV2(int value);
  void SetUseTagOgg(int value);
  void SetUseTagWma(int value);
};

struct CFileNameMask {
  CStr mask;
  CStr filePart;
  CStr folderPart;  // expanded, empty or ending with exactly one '\'
  int32_t counterStart = 0;
  int32_t counterLength = 0;
  int32_t caseConversion = 0;

  // Returns false when not forced and the text equals the current mask.
  bool SetMask(const CStr& text, const CAlbumTagDefaults& tags, int folderCaseMode, bool forced);
};

struct CPlaylistOptions {
  int32_t fullPaths = 0;
  int32_t sameFolder = 0;
  int32_t caseConversion = 0;
  int32_t disabled = 0;
  int32_t type = 0;  // 1 plain list, 2 M3U, 3 PLS
  CStr nameTemplate;
  CStr fileName;

  void BuildFileName(const CAlbumTagDefaults& tags);
  const char* GetExtension() const;
};

class CAppSettings : public CConversionSettings {
public:
  CAppSettings();
  ~CAppSettings() override = default;

  void Load();
  void Save();

  void SetMode(int mode);
  void SelectTemplateSection();
  std::string GetTemplateSection() const;
  bool GetCompilation() const;
  void SetCompilation(bool compilation);  // then call SelectTemplateSection

  // The WAV format index when valid for the mode (0-5 in mode 7, 0-3 otherwise), else 3.
  int GetWavFormat() const;
  int GetWavFormatIndex() const;  // as stored
  void SetWavFormatIndex(int index);

  CStr GetOutputDir() const;
  CStr GetInputDir() const;
  void SetOutputDir(const CStr& folder);
  void SetInputDir(const CStr& folder);
  // Output folder followed by the mask's folder part, as a path.
  CStr GetOutputFolder() const;

  CFileNameMask GetFileMask() const;
  void RefreshFileMask(bool redraw);
  bool SetFileMask(const CStr& text);
  void SetMaskCounter(int start, int length, int caseConversion);

  CPlaylistOptions GetPlaylistOptions() const;
  void SetPlaylistOptions(const CPlaylistOptions& options);
  // Expands the playlist name template with the album tags and keeps the result.
  CStr BuildPlaylistFileName();

  CAlbumTagDefaults GetAlbumTags() const;
  void SetAlbumTags(const CAlbumTagDefaults& tags);
  void UpdateAlbumTags(const std::function<void(CAlbumTagDefaults&)>& change);

  Mp3EncoderSettings GetMp3() const;
  void SetMp3(const Mp3EncoderSettings& mp3);
  OggEncoderSettings GetOgg() const;
  void SetOgg(const OggEncoderSettings& ogg);
  // Loads the selected or a given preset into the record.
  void LoadOggPreset(int n);
  void SaveOggPreset() const;

  CSymbolReplacement GetSymbolTable() const;
  void ReloadSymbolTable();

  bool GetDeleteInput() const;          // "DAE"
  void SetDeleteInput(bool on);
  bool GetDeleteTempWav() const;        // "DAETemp"
  void SetDeleteTempWav(bool on);
  bool GetExtractAllFirst() const;      // "ExtractAllBeforeEncode"
  void SetExtractAllFirst(bool on);
  int GetExistingFilePolicy() const;    // "FES"
  void SetExistingFilePolicy(int policy);

  CStr GetBitrateText() const;

private:
  // Sets the mask to text (nullptr: the current mask again) with the current album tags.
  bool ApplyFileMask(const CStr* text, bool forced);

  mutable std::shared_mutex m_lock;
  CSymbolReplacement m_symbols;
  CFileNameMask m_fileMask;
  CPlaylistOptions m_playlist;
  CStr m_outputDir;
  CStr m_inputDir;
  int32_t m_wavFormat = 0;
  CAlbumTagDefaults m_albumTags;
  Mp3EncoderSettings m_mp3;
  OggEncoderSettings m_ogg;
  bool m_compilation = false;
  bool m_deleteInput = false;
  bool m_deleteTempWav = false;
  bool m_extractAllFirst = false;
  int32_t m_existingFilePolicy = 0;
};

extern CAppSettings theSettings;

// The folder used where no folder was chosen (the user's home folder).
CStr GetDefaultFolder();
// Adds the final '/' a folder path held in the settings ends with; empty gives the default.
CStr NormalizeFolder(const CStr& folder);

// One folder or file name that can be copied to any medium.
bool IsValidFileName(const char* name);
// Creates the missing folders of an absolute path level by level; never reports errors.
void CreateFolderPath(const CStr& path);
// The same, answering 0 when the folder is there afterwards, else the system's error number
// (EINVAL for a name that is not allowed, ENOTDIR where a level is not a folder).
int MakeFolderPath(const CStr& path);
