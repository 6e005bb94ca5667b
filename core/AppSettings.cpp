/*
 * Holds the conversion settings in memory behind one reader/writer lock and moves them between the
 * profile store and their users. Load reads and clamps stored values into local copies, publishes
 * them under the lock, then expands the file mask and renames the track outputs; Save writes the
 * current values back. Accessors lock briefly and hand out copies, so slower work such as template
 * expansion runs on copies without the lock held. The encoder records turn themselves into
 * fixed-size byte arrays for storage, and the folder helpers at the end create output paths level
 * by level.
 */
#include "core/AppSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "core/AppServices.h"
#include "core/Templates.h"
#include "core/TrackList.h"
#include "platform/Profile.h"

CAppSettings theSettings;

namespace {

const char* const kSettings = "Settings";
const char* const kDefaultMask = "<number> - <title>";
const char* const kDefaultPlaylistFormat = "<year> - <album>";
// Indexed by TagKind and used to build the stored key names, for example "usetag3ogg" for mode 3
// and TagVorbis. Reordering the entries would attach saved switches to the wrong tag kind.
const char* const kTagKindNames[4] = {"v1", "v2", "ogg", "wma"};

// Shown / enabled of the four tag kinds per mode.
const int kTagShownEnabled[ModeCount][4][2] = {
    {{1, 0}, {1, 0}, {0, 0}, {0, 0}}, {{1, 1}, {1, 1}, {0, 0}, {0, 0}},
    {{1, 1}, {1, 1}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {1, 1}, {0, 0}},
    {{1, 0}, {1, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {1, 1}, {0, 0}},
    {{0, 0}, {0, 0}, {0, 0}, {1, 1}}, {{1, 0}, {1, 0}, {0, 0}, {0, 0}},
    {{0, 0}, {0, 0}, {0, 0}, {1, 1}}, {{1, 0}, {1, 0}, {0, 0}, {0, 0}},
};

// The byte order is fixed by shifts, so the stored record is the same on any host. The detour
// through uint32_t keeps negative values well defined: -1 becomes four 0xFF bytes, and 44100
// (0xAC44) becomes 44 AC 00 00.
void PutLE32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}
// Each byte is widened to uint32_t before shifting; shifting a promoted int left by 24 could run
// into its sign bit.
int32_t GetLE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

bool Flag(const char* section, const char* name, int def) {
  return Profile::GetInt(section, name, def) != 0;
}

// ---- numbers clamped on load to the ranges of their controls ----
// A damaged or hostile stored value must not reach the size estimates, the encoders or the name
// templates: each number is held within what the control that edits it can show.

int FlagValue(int value) { return value != 0 ? 1 : 0; }

// The bitrates (kbit/s) and sample rates (Hz) of the MP3 page's tables, MPEG1 and MPEG2.
constexpr int kMp3BitrateRange[2][2] = {{32, 320}, {8, 160}};
// In both range tables the first index is MPEGVersion, 0 for MPEG1 and 1 for MPEG2, and the second
// picks the low or high end.
constexpr int kMp3SampleRateRange[2][2] = {{32000, 48000}, {16000, 24000}};
// The bitrates of the Ogg Vorbis page's table; -1 stands for a bitrate that is not used.
constexpr int kOggBitrateRange[2] = {32, 320};

// Brings a loaded record into range whether it came from the binary value or from the single keys.
// Numbers move to the nearest limit, and flags become 0 or 1.
void ClampToControls(Mp3EncoderSettings& s) {
  // The version has to be clamped first, because it indexes the range tables below. With version
  // 1, a stored 44100 Hz becomes 24000 and a bitrate of 320 becomes 160.
  s.MPEGVersion = std::clamp(s.MPEGVersion, 0, 1);
  const int v = s.MPEGVersion;
  s.SampleRate = std::clamp(s.SampleRate, kMp3SampleRateRange[v][0], kMp3SampleRateRange[v][1]);
  s.ChannelMode = std::clamp(s.ChannelMode, 0, 2);
  for (int32_t* kbps : {&s.Bitrate, &s.VBRMinBitrate, &s.VBRMaxBitrate})
    *kbps = std::clamp(*kbps, kMp3BitrateRange[v][0], kMp3BitrateRange[v][1]);
  s.VBR = FlagValue(s.VBR);
  // An out-of-range quality falls back to the default 4 instead of the nearest end, so a stored 50
  // gives 4, not 9.
  if (s.VBRQuality < 0 || s.VBRQuality > 9) s.VBRQuality = 4;
  s.Private = FlagValue(s.Private);
  s.Copyright = FlagValue(s.Copyright);
  s.Original = FlagValue(s.Original);
  s.CRC &= 0xF01;  // the CRC flag and the encoder preset number
}

// A negative number means "not used" and is folded to -1 before the clamp, which would otherwise
// turn it into a real bitrate of 32. So -7 gives -1, 0 gives 32 and 500 gives 320.
int ClampOggBitrate(int kbps) {
  return kbps < 0 ? -1 : std::clamp(kbps, kOggBitrateRange[0], kOggBitrateRange[1]);
}

std::string PlaylistSection(int mode) { return "PlayList" + std::to_string(mode); }

// stat follows symbolic links, so a link to a folder counts as a folder. A failing stat, for a
// missing path or one without access, answers false.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---- encoder records ----

std::array<uint8_t, Mp3EncoderSettings::kStoredSize> Mp3EncoderSettings::ToBytes() const {
  std::array<uint8_t, kStoredSize> b{};
  // The order of this list is the stored layout, four bytes per value, and must match the pointer
  // list in FromBytes. Changing one without the other would load saved records into the wrong
  // fields.
  const int32_t v[12] = {SampleRate, ChannelMode,   Bitrate,    MPEGVersion, VBR, VBRMinBitrate,
                         VBRMaxBitrate, VBRQuality, Private,    CRC,         Copyright, Original};
  for (int i = 0; i < 12; ++i) PutLE32(&b[i * 4], v[i]);
  return b;
}

bool Mp3EncoderSettings::FromBytes(const std::vector<uint8_t>& b) {
  // The size is checked before any field is written, so a rejected value leaves the record as it
  // was and the caller can use its own defaults.
  if (b.size() != kStoredSize) return false;
  int32_t* const f[12] = {&SampleRate, &ChannelMode,   &Bitrate,    &MPEGVersion,
                          &VBR,        &VBRMinBitrate, &VBRMaxBitrate, &VBRQuality,
                          &Private,    &CRC,           &Copyright,  &Original};
  for (int i = 0; i < 12; ++i) *f[i] = GetLE32(&b[i * 4]);
  return true;
}

// Six 32-bit values fill bytes 0 to 23, the mode sits at byte 24 and the padding at 25 to 27,
// which makes the 28 bytes of kStoredSize. FromBytes relies on the same offsets.
std::array<uint8_t, OggEncoderSettings::kStoredSize> OggEncoderSettings::ToBytes() const {
  std::array<uint8_t, kStoredSize> b{};
  const int32_t v[6] = {sampleRate, channels, nominalBitrate, minBitrate, maxBitrate, quality};
  for (int i = 0; i < 6; ++i) PutLE32(&b[i * 4], v[i]);
  b[24] = bitrateMode;
  std::memcpy(&b[25], padding, 3);
  return b;
}

bool OggEncoderSettings::FromBytes(const std::vector<uint8_t>& b) {
  if (b.size() != kStoredSize) return false;
  int32_t* const f[6] = {&sampleRate, &channels, &nominalBitrate, &minBitrate, &maxBitrate,
                         &quality};
  for (int i = 0; i < 6; ++i) *f[i] = GetLE32(&b[i * 4]);
  bitrateMode = b[24];
  std::memcpy(padding, &b[25], 3);
  return true;
}

void OggEncoderSettings::LoadSelectedPreset() {
  const std::string mode = Profile::GetString(kSettings, "OGGMode", "OGG0");
  // The preset number is the fourth character: "OGG2" gives 2. A name too short to have one
  // selects 3, and any other character yields a number that LoadPreset also turns into 3.
  LoadPreset(mode.size() < 4 ? 3 : mode[3] - '0');
}

// Uses the stored record when it exists and has the right size, otherwise the built-in values for
// that mode. The built-in branch sets bitrates and quality but leaves sampleRate and channels as
// the caller had them.
void OggEncoderSettings::LoadPreset(int n) {
  if (n < 0 || n > 2) n = 3;
  const std::string name = "OGG" + std::to_string(n);
  const auto stored = Profile::GetBinary(kSettings, name);
  if (stored && FromBytes(*stored)) {
    for (int32_t* kbps : {&nominalBitrate, &minBitrate, &maxBitrate})
      *kbps = ClampOggBitrate(*kbps);
  } else {
    switch (n) {
      // Constant bitrate is expressed by equal minimum and maximum with nominal unset; SetCbr and
      // GetBitrateText follow the same convention.
      case 0: minBitrate = maxBitrate = 128; nominalBitrate = quality = -1; break;
      case 1: nominalBitrate = minBitrate = maxBitrate = 128; quality = -1; break;
      case 2: nominalBitrate = 128; minBitrate = 112; maxBitrate = 160; quality = -1; break;
      default: quality = 0x7FFFFFFF; nominalBitrate = minBitrate = maxBitrate = -1; break;
    }
  }
  // The mode is set from the preset number even after a stored record was read, so the byte in the
  // record cannot disagree with the name it was stored under.
  bitrateMode = static_cast<uint8_t>(n);
}

void OggEncoderSettings::SavePreset() const {
  // A mode above 3 is saved under "OGG3", matching how LoadPreset treats unknown numbers.
  const int n = bitrateMode <= 3 ? bitrateMode : 3;
  const std::string name = "OGG" + std::to_string(n);
  Profile::WriteString(kSettings, "OGGMode", name);
  const auto bytes = ToBytes();
  Profile::WriteBinary(kSettings, name, bytes.data(), bytes.size());
}

void OggEncoderSettings::SetCbr(int32_t bitrate) {
  if (bitrate == -1) bitrate = 128;
  bitrateMode = 0;
  nominalBitrate = -1;
  minBitrate = maxBitrate = bitrate;
  quality = -1;
}

void OggEncoderSettings::SetAbr(int32_t bitrate) {
  if (bitrate == -1) bitrate = 128;
  bitrateMode = 1;
  nominalBitrate = minBitrate = maxBitrate = bitrate;
  quality = -1;
}

// The two limits may come in either order. With a = 192 and b = -1, b becomes 128, which gives
// minimum 128, maximum 192 and nominal (192 + 128) / 2 = 160.
void OggEncoderSettings::SetAbrRange(int32_t a, int32_t b) {
  bitrateMode = 2;
  quality = -1;
  // Both limits unset is handled before the single defaults below; otherwise the result would be
  // 128 for all three rather than the 112 to 160 range.
  if (a == -1 && b == -1) {
    nominalBitrate = 128;
    minBitrate = 112;
    maxBitrate = 160;
    return;
  }
  if (a == -1) a = 128;
  if (b == -1) b = 128;
  nominalBitrate = (a + b) / 2;
  minBitrate = a < b ? a : b;
  maxBitrate = a < b ? b : a;
}

void OggEncoderSettings::SetVbrQuality(int32_t q) {
  bitrateMode = 3;
  nominalBitrate = minBitrate = maxBitrate = -1;
  quality = q == -1 ? 0x7FFFFFFF : q;
}

// ---- album tags ----

CAlbumTagDefaults::CAlbumTagDefaults() {
  // The write switches start at 0 and get their values in Load; the shown and enabled columns come
  // from the table and are not stored in the profile.
  for (int m = 0; m < ModeCount; ++m)
    for (int k = 0; k < 4; ++k) {
      tagSwitches[m][k][0] = 0;
      tagSwitches[m][k][1] = kTagShownEnabled[m][k][0];
      tagSwitches[m][k][2] = kTagShownEnabled[m][k][1];
    }
}

void CAlbumTagDefaults::Clear() {
  for (CStr* s : {&artist, &album, &year, &composer, &origArtist, &copyright, &url, &encodedBy})
    s->Empty();
  genre = -1;
}

// A mode outside 0 to ModeCount - 1 reads as 0 here and is ignored by SetSwitch, so the array is
// not indexed with it. The kind is not checked and must be a TagKind value.
int CAlbumTagDefaults::GetSwitch(int mode, TagKind kind) const {
  return mode >= 0 && mode < ModeCount ? tagSwitches[mode][kind][0] : 0;
}
void CAlbumTagDefaults::SetSwitch(int mode, TagKind kind, int value) {
  if (mode >= 0 && mode < ModeCount) tagSwitches[mode][kind][0] = value;
}
bool CAlbumTagDefaults::IsShown(int mode, TagKind kind) const {
  return mode >= 0 && mode < ModeCount && tagSwitches[mode][kind][1] == 1;
}
bool CAlbumTagDefaults::IsEnabled(int mode, TagKind kind) const {
  return mode >= 0 && mode < ModeCount && tagSwitches[mode][kind][2] == 1;
}
// These shortcuts take the mode from theSettings, not from this object, so a copy of the tags
// answers for whatever mode is current at the time of the call.
int CAlbumTagDefaults::GetUseTagV1() const { return GetSwitch(theSettings.GetMode(), TagId3v1); }
int CAlbumTagDefaults::GetUseTagV2() const { return GetSwitch(theSettings.GetMode(), TagId3v2); }
int CAlbumTagDefaults::GetUseTagOgg() const { return GetSwitch(theSettings.GetMode(), TagVorbis); }
int CAlbumTagDefaults::GetUseTagWma() const { return GetSwitch(theSettings.GetMode(), TagWma); }
void CAlbumTagDefaults::SetUseTagV1(int v) { SetSwitch(theSettings.GetMode(), TagId3v1, v); }
void CAlbumTagDefaults::SetUseTagV2(int v) { SetSwitch(theSettings.GetMode(), TagId3v2, v); }
void CAlbumTagDefaults::SetUseTagOgg(int v) { SetSwitch(theSettings.GetMode(), TagVorbis, v); }
void CAlbumTagDefaults::SetUseTagWma(int v) { SetSwitch(theSettings.GetMode(), TagWma, v); }

// ---- file mask and playlist options ----

bool CFileNameMask::SetMask(const CStr& text, const CAlbumTagDefaults& tags, int folderCaseMode,
                            bool forced) {
  // Without force, an unchanged text returns before anything is expanded. Callers that changed the
  // tags or the case mode must pass forced to get a new folder part.
  if (!forced && text == mask) return false;
  mask = text;
  if (mask.IsEmpty())
    mask = "Track <number>";
  else
    mask.Replace('/', '\\');
  mask.TrimLeft('\\');

  const int last = mask.ReverseFind('\\');
  if (last < 0) {
    filePart = mask;
    folderPart.Empty();
    return true;
  }
  filePart = mask.Mid(last + 1);
  folderPart = ExpandAlbumTemplate(mask.Left(last + 1), tags, folderCaseMode);
  // A template whose tags are all empty can shrink to a lone separator, which means no sub-folder.
  if (folderPart == "\\") folderPart.Empty();
  if (!folderPart.IsEmpty()) {
    while (folderPart.Find("\\\\") >= 0) folderPart.Replace("\\\\", "\\");
    while (folderPart.Find("  ") >= 0) folderPart.Replace("  ", " ");
    folderPart.Replace('/', '\\');
    folderPart.Replace(" \\ ", "\\");
    folderPart.Replace("\\ ", "\\");
    folderPart.Replace(" \\", "\\");
    if (!folderPart.IsEmpty()) {
      // Trimming both ends and adding one separator back keeps the rule that a folder part is
      // relative and ends with a single backslash, so a file name can be appended directly.
      folderPart.TrimLeft('\\');
      folderPart.TrimRight('\\');
      folderPart += '\\';
    }
    // Whatever the tag values and the symbol table made of it, the folder part stays below
    // the output folder.
    folderPart = MakeSafeFolderPart(folderPart);
  }
  return true;
}

void CPlaylistOptions::BuildFileName(const CAlbumTagDefaults& tags) {
  // Backslashes left by the template are sub-folders; the playlist writer keeps them below the
  // output folder.
  fileName = ExpandAlbumTemplate(nameTemplate, tags, caseConversion);
  // Empty tags can expand to nothing; the fallback keeps the file from being named by its
  // extension alone.
  if (fileName.IsEmpty()) fileName = "playlist";
  fileName += GetExtension();
}

const char* CPlaylistOptions::GetExtension() const {
  if (type == 1 || type == 2) return ".m3u";
  if (type == 3) return ".pls";
  return "";
}

// ---- settings object ----

CAppSettings::CAppSettings() = default;

// Builds the profile section for the file masks from the mode's output family and the compilation
// flag: mode 3 with the flag set gives "Templates\OGG_Compilation". A mode out of range gives
// "Templates\MP3_Album". Must be called again after either input changes; SetMode does so itself,
// SetCompilation does not.
void CAppSettings::SelectTemplateSection() {
  const char* family;
  switch (GetMode()) {
    case 1: case 2: family = "MP3"; break;
    case 3: case 5: family = "OGG"; break;
    case 6: case 8: family = "WMA"; break;
    case 0: case 4: case 7: case 9: family = "WAV"; break;
    default: family = "MP3"; break;
  }
  std::unique_lock lock(m_lock);
  m_templateSection = std::string("Templates\\") + family +
                      (m_compilation && GetMode() >= 0 && GetMode() < ModeCount ? "_Compilation"
                                                                                : "_Album");
}

std::string CAppSettings::GetTemplateSection() const {
  std::shared_lock lock(m_lock);
  return m_templateSection;
}

bool CAppSettings::GetCompilation() const {
  std::shared_lock lock(m_lock);
  return m_compilation;
}
void CAppSettings::SetCompilation(bool compilation) {
  std::unique_lock lock(m_lock);
  m_compilation = compilation;
}

void CAppSettings::SetMode(int mode) {
  // The mode is stored before the section is selected, because SelectTemplateSection reads it
  // back. The calls here take m_lock themselves, so this method must not be entered with the lock
  // held: std::shared_mutex is not recursive.
  m_mode.store(mode);
  if (mode == ModeCdToWma) SetWavFormatIndex(3);
  SelectTemplateSection();
}

// Narrows the stored index for the current mode without changing it. Index 5 is answered as 5 in
// ModeWmaToWav but as 3 elsewhere, and comes back when the mode does.
int CAppSettings::GetWavFormat() const {
  std::shared_lock lock(m_lock);
  const int limit = GetMode() == ModeWmaToWav ? 5 : 3;
  return m_wavFormat >= 0 && m_wavFormat <= limit ? m_wavFormat : 3;
}
int CAppSettings::GetWavFormatIndex() const {
  std::shared_lock lock(m_lock);
  return m_wavFormat;
}
void CAppSettings::SetWavFormatIndex(int index) {
  std::unique_lock lock(m_lock);
  m_wavFormat = index;
}

// An unset or empty HOME gives "/". The trailing '/' is added only where it is missing, so "/"
// stays as it is.
CStr GetDefaultFolder() {
  const char* home = std::getenv("HOME");
  CStr folder(home && *home ? home : "/");
  if (folder.GetLastChar() != '/') folder += '/';
  return folder;
}

CStr NormalizeFolder(const CStr& folder) {
  if (folder.IsEmpty()) return GetDefaultFolder();
  CStr result(folder);
  if (result.GetLastChar() != '/') result += '/';
  return result;
}

CStr CAppSettings::GetOutputDir() const {
  std::shared_lock lock(m_lock);
  return m_outputDir;
}
CStr CAppSettings::GetInputDir() const {
  std::shared_lock lock(m_lock);
  return m_inputDir;
}

// The inner scope releases the lock before the track names are rebuilt; a settings accessor called
// on this thread from there would otherwise block on the lock already held.
void CAppSettings::SetOutputDir(const CStr& folder) {
  {
    std::unique_lock lock(m_lock);
    m_outputDir = NormalizeFolder(folder);
  }
  UpdateAllTrackOutputNames();
}

void CAppSettings::SetInputDir(const CStr& folder) {
  CStr normalized = NormalizeFolder(folder);
  bool outputEmpty;
  {
    std::unique_lock lock(m_lock);
    m_inputDir = normalized;
    // Whether an output folder exists is noted under the lock but acted on after it, since
    // SetOutputDir takes the lock itself. An input folder set while the output folder is empty
    // becomes the output folder too.
    outputEmpty = m_outputDir.IsEmpty();
  }
  if (outputEmpty) SetOutputDir(normalized);
}

CStr CAppSettings::GetOutputFolder() const {
  std::shared_lock lock(m_lock);
  // The mask keeps backslashes internally, so they are turned into '/' on a copy. No separator is
  // inserted: "/home/u/" and "Artist\Album\" join to "/home/u/Artist/Album/".
  CStr folder(m_fileMask.folderPart);
  folder.Replace('\\', '/');
  return m_outputDir + folder;
}

CFileNameMask CAppSettings::GetFileMask() const {
  std::shared_lock lock(m_lock);
  return m_fileMask;
}

bool CAppSettings::ApplyFileMask(const CStr* text, bool forced) {
  // The expansion reads the settings itself, so the new mask is built outside the lock.
  CFileNameMask mask;
  CAlbumTagDefaults tags;
  int caseMode;
  {
    std::shared_lock lock(m_lock);
    mask = m_fileMask;
    tags = m_albumTags;
    // The folder part uses the playlist's case conversion, not the mask's own caseConversion
    // field. Load passes the same value.
    caseMode = m_playlist.caseConversion;
  }
  // SetMask takes the text by reference and assigns to mask.mask, so the current text is held in a
  // separate object rather than passed as an alias of the target.
  const CStr current(mask.mask);
  if (!mask.SetMask(text ? *text : current, tags, caseMode, forced)) return false;
  std::unique_lock lock(m_lock);
  m_fileMask = mask;
  return true;
}

bool CAppSettings::SetFileMask(const CStr& text) { return ApplyFileMask(&text, false); }

// Expands the same mask text again with the present album tags. SetAlbumTags and
// SetPlaylistOptions store their values without doing this, so the folder part follows them after
// a call here.
void CAppSettings::RefreshFileMask(bool redraw) {
  ApplyFileMask(nullptr, true);
  if (redraw)
    if (IMainWindowServices* window = GetMainWindowServices()) window->RedrawInfoBar();
}

void CAppSettings::SetMaskCounter(int start, int length, int caseConversion) {
  std::unique_lock lock(m_lock);
  m_fileMask.counterStart = start;
  m_fileMask.counterLength = length;
  m_fileMask.caseConversion = caseConversion;
}

CPlaylistOptions CAppSettings::GetPlaylistOptions() const {
  std::shared_lock lock(m_lock);
  return m_playlist;
}
void CAppSettings::SetPlaylistOptions(const CPlaylistOptions& options) {
  std::unique_lock lock(m_lock);
  m_playlist = options;
}

// Expands on copies outside the lock, then stores just the file name, so other playlist options
// changed in the meantime are not overwritten.
CStr CAppSettings::BuildPlaylistFileName() {
  CPlaylistOptions options = GetPlaylistOptions();
  options.BuildFileName(GetAlbumTags());
  std::unique_lock lock(m_lock);
  m_playlist.fileName = options.fileName;
  return options.fileName;
}

CAlbumTagDefaults CAppSettings::GetAlbumTags() const {
  std::shared_lock lock(m_lock);
  return m_albumTags;
}
void CAppSettings::SetAlbumTags(const CAlbumTagDefaults& tags) {
  std::unique_lock lock(m_lock);
  m_albumTags = tags;
}
// The callback works on a copy with no lock held, so it may call the accessors of this class; its
// changes become visible to other threads when SetAlbumTags stores the whole record.
void CAppSettings::UpdateAlbumTags(const std::function<void(CAlbumTagDefaults&)>& change) {
  CAlbumTagDefaults tags = GetAlbumTags();
  change(tags);
  SetAlbumTags(tags);
}

Mp3EncoderSettings CAppSettings::GetMp3() const {
  std::shared_lock lock(m_lock);
  return m_mp3;
}
void CAppSettings::SetMp3(const Mp3EncoderSettings& mp3) {
  std::unique_lock lock(m_lock);
  m_mp3 = mp3;
}
OggEncoderSettings CAppSettings::GetOgg() const {
  std::shared_lock lock(m_lock);
  return m_ogg;
}
void CAppSettings::SetOgg(const OggEncoderSettings& ogg) {
  std::unique_lock lock(m_lock);
  m_ogg = ogg;
}
// A negative number means the preset named by "OGGMode". The work starts from the current record
// because LoadPreset may leave the sample rate and channels untouched.
void CAppSettings::LoadOggPreset(int n) {
  OggEncoderSettings ogg = GetOgg();
  if (n < 0)
    ogg.LoadSelectedPreset();
  else
    ogg.LoadPreset(n);
  SetOgg(ogg);
}
void CAppSettings::SaveOggPreset() const { GetOgg().SavePreset(); }

CSymbolReplacement CAppSettings::GetSymbolTable() const {
  std::shared_lock lock(m_lock);
  return m_symbols;
}
// The table is read into a local object and moved in afterwards, so readers are blocked for the
// move and not for the loading.
void CAppSettings::ReloadSymbolTable() {
  CSymbolReplacement table;
  table.Load("SymbolReplacementID3toTag");
  std::unique_lock lock(m_lock);
  m_symbols = std::move(table);
}

// Generates a locked getter and setter pair for a plain member. The setters store the value
// unchecked; range limits such as 0 to 2 for the existing-file policy are applied in Load.
#define TW_SETTINGS_ACCESSORS(Type, Get, Set, member) \
  Type CAppSettings::Get() const {                    \
    std::shared_lock lock(m_lock);                    \
    return member;                                    \
  }                                                   \
  void CAppSettings::Set(Type value) {                \
    std::unique_lock lock(m_lock);                    \
    member = value;                                   \
  }
TW_SETTINGS_ACCESSORS(bool, GetDeleteInput, SetDeleteInput, m_deleteInput)
TW_SETTINGS_ACCESSORS(bool, GetDeleteTempWav, SetDeleteTempWav, m_deleteTempWav)
TW_SETTINGS_ACCESSORS(bool, GetExtractAllFirst, SetExtractAllFirst, m_extractAllFirst)
TW_SETTINGS_ACCESSORS(int, GetExistingFilePolicy, SetExistingFilePolicy, m_existingFilePolicy)
#undef TW_SETTINGS_ACCESSORS

CStr CAppSettings::GetBitrateText() const {
  CStr text;
  switch (GetMode()) {
    case 1: case 2: {
      const Mp3EncoderSettings mp3 = GetMp3();
      if (mp3.VBR) text = "VBR";
      else text.Format("%d", mp3.Bitrate);
      break;
    }
    case 3: case 5: {
      const OggEncoderSettings ogg = GetOgg();
      switch (ogg.bitrateMode) {
        // In constant bitrate mode the nominal value is -1, so the number comes from minBitrate,
        // which equals maxBitrate there.
        case 0: text.Format("%d", ogg.minBitrate); break;
        case 1: text.Format("%d", ogg.nominalBitrate); break;
        case 2: text = "ABR"; break;
        case 3: text = "VBR"; break;
        default: break;
      }
      break;
    }
    case 6: case 8: {
      bool vbr = false;
      unsigned bitrate = 0;
      if (IApplicationServices* app = GetApplicationServices();
          app && app->GetWmaBitrate(vbr, bitrate)) {
        if (vbr) text = "VBR";
        else text.Format("%u", bitrate);
      }
      break;
    }
    default: break;
  }
  return text;
}

// Order matters: the mode selects the playlist and template sections, and the plain values are
// published before the mask is expanded, because that expansion reads the shared settings.
void CAppSettings::Load() {
  // 1. mode and template section
  m_mode.store(std::clamp(Profile::GetInt(kSettings, "Mode", 1), 0, ModeCount - 1));
  SelectTemplateSection();
  const int mode = GetMode();

  CPlaylistOptions playlist;
  // Playlist options are kept per mode, in sections such as "PlayList3". SetMode does not reload
  // them; they are read here for the mode found in the profile.
  const std::string ps = PlaylistSection(mode);
  playlist.sameFolder = FlagValue(Profile::GetInt(ps, "SameDir", 1));
  playlist.fullPaths = FlagValue(Profile::GetInt(ps, "Absolute", 0));
  playlist.disabled = FlagValue(Profile::GetInt(ps, "Disabled", 0));
  playlist.type = Profile::GetInt(ps, "Type", 1);
  playlist.nameTemplate = Profile::GetString(ps, "Format", kDefaultPlaylistFormat);
  playlist.caseConversion = CMaskComboProfile::LoadCaseConversion("Mask_Editor_Playlist");
  if (playlist.nameTemplate.IsEmpty()) playlist.nameTemplate = kDefaultPlaylistFormat;
  // A stored type of 0 means no playlist and is turned into type 1 with the disabled flag. This
  // has to precede the clamp, which would raise 0 to 1 and lose the meaning.
  if (playlist.type == 0) {
    playlist.type = 1;
    playlist.disabled = 1;
  }
  playlist.type = std::clamp(playlist.type, 1, 3);  // plain list, M3U, PLS

  Mp3EncoderSettings mp3;
  const auto mp3Bytes = Profile::GetBinary(kSettings, "MP3");
  // The single keys are read when the binary value is missing or not 48 bytes long. Either way the
  // record passes through the clamp below.
  if (!mp3Bytes || !mp3.FromBytes(*mp3Bytes)) {
    const char* s = "settings_mp3";
    mp3.SampleRate = Profile::GetInt(s, "SampleRate", 44100);
    mp3.ChannelMode = Profile::GetInt(s, "ChannelMode", 1);
    mp3.Bitrate = Profile::GetInt(s, "Bitrate", 128);
    mp3.MPEGVersion = Profile::GetInt(s, "MPEGVersion", 0);
    mp3.VBR = Profile::GetInt(s, "VBR", 0);
    mp3.VBRMinBitrate = Profile::GetInt(s, "VBRMinBitrate", 128);
    mp3.VBRMaxBitrate = Profile::GetInt(s, "VBRMaxBitrate", 192);
    mp3.VBRQuality = Profile::GetInt(s, "VBRQuality", 4);
    mp3.Private = Profile::GetInt(s, "Private", 0);
    mp3.CRC = Profile::GetInt(s, "CRC", 0);
    mp3.Copyright = Profile::GetInt(s, "Copyright", 0);
    mp3.Original = Profile::GetInt(s, "Original", 0);
  }
  ClampToControls(mp3);

  OggEncoderSettings ogg = GetOgg();
  ogg.LoadSelectedPreset();

  // Starting from the current tags keeps the album texts in memory; just the comment and the write
  // switches are replaced from the profile.
  CAlbumTagDefaults tags = GetAlbumTags();
  tags.comment = Profile::GetString("settings_id3", "Comment", "");
  for (int m = 0; m < ModeCount; ++m)
    for (int k = 0; k < 4; ++k)
      tags.tagSwitches[m][k][0] = FlagValue(Profile::GetInt(
          "settings_id3", "usetag" + std::to_string(m) + kTagKindNames[k], 1));
  // Plain WAV from the CD never carries ID3 tags.
  tags.tagSwitches[ModeCdToWav][TagId3v1][0] = 0;
  tags.tagSwitches[ModeCdToWav][TagId3v2][0] = 0;

  int wavFormat = Profile::GetInt(kSettings, "WAVFormat", 3);
  // Accepts the widest range any mode allows; GetWavFormat applies the narrower limit of the
  // current mode.
  if (wavFormat < 0 || wavFormat > 5) wavFormat = 3;

  {
    std::unique_lock lock(m_lock);
    m_inputDir = Profile::GetString(kSettings, "DirI", GetDefaultFolder().GetText());
    m_outputDir = Profile::GetString(kSettings, "DirO", GetDefaultFolder().GetText());
    m_existingFilePolicy = std::clamp(Profile::GetInt(kSettings, "FES", 0), 0, 2);
    m_playlist = playlist;
    m_deleteInput = Flag(kSettings, "DAE", 0);
    m_deleteTempWav = Flag(kSettings, "DAETemp", 1);
    m_extractAllFirst = Flag(kSettings, "ExtractAllBeforeEncode", 1);
    m_wavFormat = wavFormat;
    m_mp3 = mp3;
    m_ogg = ogg;
    m_albumTags = tags;
  }

  // The symbol table comes before the mask: the mask's folder part is expanded through it.
  ReloadSymbolTable();

  const std::string section = GetTemplateSection();
  CFileNameMask mask;
  const CStr text(CMaskComboProfile::LoadSelectedMask(section, kDefaultMask));
  mask.counterStart = CMaskComboProfile::LoadCounterStartAt("Mask_Editor_File");
  mask.counterLength = CMaskComboProfile::LoadCounterLength("Mask_Editor_File");
  mask.caseConversion = CMaskComboProfile::LoadCaseConversion("Mask_Editor_File");
  // Forced, because the new mask starts out empty: an empty stored text would otherwise count as
  // unchanged and never receive the "Track <number>" default.
  mask.SetMask(text, tags, playlist.caseConversion, true);
  {
    std::unique_lock lock(m_lock);
    m_fileMask = mask;
  }

  // Comes last and without the lock, once the folders and the mask that output names depend on are
  // in place.
  UpdateAllTrackOutputNames();
}

// Writes the values of the current mode's playlist section and the settings shared by all modes.
// Ogg presets are not written here but by SaveOggPreset.
void CAppSettings::Save() {
  const int mode = GetMode();
  CPlaylistOptions playlist;
  CAlbumTagDefaults tags;
  {
    // An exclusive lock, although this block mostly copies, because it also clears a tag switch in
    // the shared record.
    std::unique_lock lock(m_lock);
    m_albumTags.tagSwitches[ModeCdToWav][TagId3v1][0] = 0;
    playlist = m_playlist;
    tags = m_albumTags;
  }
  Profile::WriteInt(kSettings, "FES", GetExistingFilePolicy());
  Profile::WriteString(kSettings, "DirI", GetInputDir().ToStdString());
  Profile::WriteString(kSettings, "DirO", GetOutputDir().ToStdString());
  Profile::WriteInt(kSettings, "Mode", mode);
  Profile::WriteInt(kSettings, "DAE", GetDeleteInput() ? 1 : 0);
  Profile::WriteInt(kSettings, "DAETemp", GetDeleteTempWav() ? 1 : 0);
  Profile::WriteInt(kSettings, "ExtractAllBeforeEncode", GetExtractAllFirst() ? 1 : 0);

  const std::string ps = PlaylistSection(mode);
  Profile::WriteInt(ps, "SameDir", playlist.sameFolder);
  Profile::WriteInt(ps, "Absolute", playlist.fullPaths);
  Profile::WriteInt(ps, "Disabled", playlist.disabled);
  Profile::WriteInt(ps, "Type", playlist.type);
  Profile::WriteString(ps, "Format", playlist.nameTemplate.ToStdString());
  Profile::WriteInt("Mask_Editor_Playlist", "CaseConversion", playlist.caseConversion);

  // "SaveSettings" set to 0 in the profile holds back the WAV format and the MP3 record alone;
  // everything else is still written.
  if (Profile::GetInt(kSettings, "SaveSettings", 1) != 0) {
    Profile::WriteInt(kSettings, "WAVFormat", GetWavFormatIndex());
    const auto bytes = GetMp3().ToBytes();
    Profile::WriteBinary(kSettings, "MP3", bytes.data(), bytes.size());
  }
  Profile::WriteString("settings_id3", "Comment", tags.comment.ToStdString());
  for (int m = 0; m < ModeCount; ++m)
    for (int k = 0; k < 4; ++k)
      Profile::WriteInt("settings_id3", "usetag" + std::to_string(m) + kTagKindNames[k],
                        tags.tagSwitches[m][k][0]);
  Profile::Flush();
}

// ---- names and folders ----

bool IsValidFileName(const char* name) {
  if (!name || !*name) return false;
  const size_t n = std::strlen(name);
  if (n > 2601) return false;
  auto edge = [](char c) { return c == '\t' || c == ' ' || c == '.'; };
  if (edge(name[0]) || edge(name[n - 1])) return false;
  return std::strpbrk(name, "\t\"*/:<>?|") == nullptr;
}

void CreateFolderPath(const CStr& path) { MakeFolderPath(path); }

int MakeFolderPath(const CStr& path) {
  const std::string p = path.ToStdString();
  // Relative paths and the bare root are refused, so the loop can start behind the leading '/'.
  if (p.size() < 2 || p[0] != '/') return EINVAL;
  if (p.size() >= 2600) return ENAMETOOLONG;
  size_t pos = 1;
  // Each round handles the prefix up to the next '/'. For "/music/a/" that is "/music", then
  // "/music/a", which counts as last because nothing follows its slash. A doubled slash yields a
  // prefix that is already a folder and is passed over.
  while (pos < p.size()) {
    size_t end = p.find('/', pos);
    const bool last = end == std::string::npos || end + 1 >= p.size();
    if (end == std::string::npos) end = p.size();
    const std::string folder = p.substr(0, end);
    // Only the levels still to be made must have names any medium takes.
    if (!IsDirectory(folder)) {
      if (!IsValidFileName(p.substr(pos, end - pos).c_str())) return EINVAL;
      // errno is saved at once, because the stat inside IsDirectory may overwrite it.
      const int made = ::mkdir(folder.c_str(), 0777) == 0 ? 0 : errno;
      // The folder's presence decides, not mkdir's answer: if another process created it first,
      // mkdir fails with EEXIST but the walk goes on. EEXIST without a folder means something else
      // holds the name, reported as ENOTDIR.
      if (!IsDirectory(folder)) return made == 0 || made == EEXIST ? ENOTDIR : made;
    }
    if (last) return 0;
    pos = end + 1;
  }
  return 0;
}
