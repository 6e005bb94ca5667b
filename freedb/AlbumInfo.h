// Album records: one freedb entry (CAlbumInfo) with its tracks (CAlbumTrack), the freedb disc id
// computed from the track start frames, and the placeholder album theWrongAlbum.
//
// The records are plain values without a lock: one thread uses a record at a time, and records
// move between threads only as copies (Assign).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAlbumInfo;

// Origin of an album entry.
enum AlbumOrigin : int32_t {
  kOriginUnknown = -1,   // a new record
  kOriginCdPlayerIni = 0,
  kOriginLocalDatabase = 1,
  kOriginServer = 2,
};

// CD frames per second; start frames count from the start of the disc, lead-in included.
constexpr int kFramesPerSecond = 75;

class CAlbumTrack {
public:
  CAlbumTrack(CAlbumInfo* owner, int index);
  CAlbumTrack(const CAlbumTrack&) = default;
  CAlbumTrack& operator=(const CAlbumTrack&) = default;
  virtual ~CAlbumTrack();

  // A null text empties the title. With append the text is added to the end (continuation
  // lines); otherwise a non-empty title that differs from the text marks a conflict.
  void SetTitle(const char* text, bool append = false);
  void SetTitle(const std::string& text, bool append = false) { SetTitle(text.c_str(), append); }
  // A null text empties the artist. A text marks a conflict when it replaces a different
  // non-empty artist, and makes the owner album a compilation.
  void SetArtist(const char* text);
  void SetArtist(const std::string& text) { SetArtist(text.c_str()); }
  // A null text changes nothing; otherwise as SetTitle.
  void SetExtraInfo(const char* text, bool append = false);
  void SetExtraInfo(const std::string& text, bool append = false) {
    SetExtraInfo(text.c_str(), append);
  }

  const std::string& GetTitle() const { return m_title; }
  const std::string& GetArtist() const { return m_artist; }
  const std::string& GetExtraInfo() const { return m_extraInfo; }

  void SetStartFrame(int32_t frame) { m_startFrame = frame; }
  int32_t GetStartFrame() const { return m_startFrame; }
  // The next track's start frame, or the disc length in frames for the last track; 0 without
  // an owner or index.
  uint32_t GetEndFrame() const;
  // 0 while the start frame is unknown.
  uint32_t GetLengthFrames() const;
  uint32_t GetLengthSeconds() const { return GetLengthFrames() / kFramesPerSecond; }
  // "mm:ss", or "hh:mm:ss" from one hour on.
  const std::string& GetLengthText() const;

  bool HasConflict() const { return m_conflict != 0; }
  void ClearConflict() { m_conflict = 0; }
  CAlbumInfo* GetOwner() const { return m_owner; }
  int GetIndex() const { return m_index; }

private:
  friend class CAlbumInfo;

  std::string m_title;
  std::string m_artist;
  std::string m_extraInfo;
  mutable std::string m_lengthText;
  int32_t m_startFrame = -1;
  int32_t m_conflict = 0;
  CAlbumInfo* m_owner;
  int32_t m_index;
};

class CAlbumInfo {
public:
  CAlbumInfo();
  // Copies are made with Assign: they leave out the compilation delimiter and the cached
  // length text, and their tracks belong to the copy.
  CAlbumInfo(const CAlbumInfo& other);
  CAlbumInfo& operator=(const CAlbumInfo& other);
  ~CAlbumInfo();

  // A null text returns false and changes nothing; otherwise the field is set and the album
  // becomes valid.
  bool SetArtist(const char* text);
  bool SetTitle(const char* text);
  bool SetCategory(const char* text);
  // The same without making the album valid.
  bool SetYear(const char* text);
  bool SetExtraInfo(const char* text);
  bool SetDiscId(const char* text);
  bool SetArtist(const std::string& text) { return SetArtist(text.c_str()); }
  bool SetTitle(const std::string& text) { return SetTitle(text.c_str()); }
  bool SetCategory(const std::string& text) { return SetCategory(text.c_str()); }
  bool SetYear(const std::string& text) { return SetYear(text.c_str()); }
  bool SetExtraInfo(const std::string& text) { return SetExtraInfo(text.c_str()); }
  bool SetDiscId(const std::string& text) { return SetDiscId(text.c_str()); }
  void SetDiscLength(int32_t seconds) { m_discLength = seconds; }
  int32_t GetDiscLength() const { return m_discLength; }

  // Empty while the album is not valid.
  const std::string& GetArtist() const;
  const std::string& GetTitle() const;
  const std::string& GetCategory() const;
  const std::string& GetExtraInfo() const;
  // Empty while the album is not valid or has no tracks.
  const std::string& GetYear() const;
  // Computed from the tracks (eight digits) when still empty and there is at least one track.
  const std::string& GetDiscId() const;
  void ComputeDiscId() const;
  // The freedb disc id of the tracks as they stand, as a number.
  uint32_t ComputeDiscIdValue() const;

  // The track at index i; missing tracks up to i are appended empty first. Negative indexes
  // are taken as 0.
  CAlbumTrack& GetTrack(int i);
  // A held track; an empty placeholder track for an index out of range.
  const CAlbumTrack& TrackAt(int i) const;
  int GetTrackCount() const { return static_cast<int>(m_tracks.size()); }

  // "mm:ss", or "hh:mm:ss" from one hour on, of the disc length.
  std::string GetLengthText() const;

  // Copies the flags, origin, tracks (then owned by this album), disc length and the seven
  // texts from disc id to the seventh text; not the compilation delimiter or length text.
  void Assign(const CAlbumInfo& other);
  // Back to a new record; the length text is kept.
  void Clear();

  // Writes the album as plain text (any format but 1 and 2), RTF (1) or HTML (2). False when
  // the path is null, the file cannot be created or writing fails.
  bool Export(const char* path, int format) const;

  bool IsValid() const { return m_valid != 0; }
  bool IsCompilation() const { return m_compilation != 0; }
  void SetCompilation(bool on) { m_compilation = on ? 1 : 0; }
  const std::string& GetCompilationDelimiter() const { return m_delimiter; }
  void SetCompilationDelimiter(const std::string& delimiter) { m_delimiter = delimiter; }
  int32_t GetOrigin() const { return m_origin; }
  void SetOrigin(int32_t origin) { m_origin = origin; }
  // Flags and a text of the album manager, only copied here.
  int32_t GetEditedFlag() const { return m_edited; }
  void SetEditedFlag(int32_t value) { m_edited = value; }
  int32_t GetSecondFlag() const { return m_second; }
  void SetSecondFlag(int32_t value) { m_second = value; }
  const std::string& GetSeventhText() const { return m_seventh; }
  void SetSeventhText(const std::string& text) { m_seventh = text; }

  // Appends to the stored extra information whether or not the album is valid yet (entries
  // carry EXTD over several lines before their title is known).
  void AppendExtraInfo(const std::string& text) { m_extraInfo += text; }

private:
  int32_t m_valid = 0;
  int32_t m_edited = 0;
  int32_t m_second = 0;
  int32_t m_compilation = 0;
  std::string m_delimiter;
  int32_t m_origin = kOriginUnknown;
  std::vector<CAlbumTrack> m_tracks;
  int32_t m_discLength = 0;
  mutable std::string m_discId;
  std::string m_artist;
  std::string m_title;
  std::string m_category;
  std::string m_year;
  std::string m_extraInfo;
  std::string m_seventh;
  mutable std::string m_lengthText;
};

// The placeholder answered wherever an album must be returned and none exists. Titled
// "WRONG ALBUM" (and so valid), without tracks; never changed.
extern const CAlbumInfo theWrongAlbum;
inline bool IsWrongAlbum(const CAlbumInfo& album) { return &album == &theWrongAlbum; }

// A freedb disc id: one to eight hexadecimal digits.
bool IsValidDiscId(const std::string& discId);
// The value of a disc id; false when the text is none.
bool DiscIdValue(const std::string& discId, uint32_t& value);
// The eight lower-case digits that servers, entries and database file names carry; a text that
// is no disc id is returned unchanged.
std::string FullDiscId(const std::string& discId);
// The form without leading zeros that older files (CDPLAYER.INI sections, some database
// files) were written with; a text that is no disc id is returned unchanged.
std::string ShortDiscId(const std::string& discId);
