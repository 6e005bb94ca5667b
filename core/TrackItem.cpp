/*
 * Carries one track through its conversion: the mode in theSettings picks which format part is the
 * source and which the target, and nearly every method here switches on it. The parts' `present`
 * flags, together with `busy` and `percent`, decide what work is left and what status, icon and
 * progress are shown. The Apply methods copy the current settings into a part, estimate its size
 * again and rebuild its output name. WAV settings have to be applied before those of MP3, OGG or
 * WMA, whose estimates start from the WAV's size. ClearStatus drops the result flags and runs the
 * Apply methods again, which makes a finished item convertible once more.
 */
#include "core/TrackItem.h"

#include "core/AppServices.h"
#include "core/Lng.h"
#include "core/Templates.h"
#include "core/TrackList.h"
#include "resources/StringIds.h"

namespace {

// Images of the Track List's strip.
enum StatusIcon : int {
  // GetStatusIcon returns these values as plain image indexes, so they must keep matching the
  // order of the strip.
  IconCdTrack = 0,
  IconExtracting = 1,
  IconWav = 2,
  IconEncoding = 3,
  IconMp3 = 4,
  IconDecodingMp3 = 5,
  IconCdTrackMissing = 6,
  IconSegment = 7,
  IconSegmentMissing = 8,
  IconOgg = 9,
  IconDecodingOgg = 10,
  IconDataTrack = 11,
  IconDataTrackMissing = 12,
  IconWma = 13,
  IconDecodingWma = 14,
};

int Mode() { return theSettings.GetMode(); }

CStr LngText(unsigned id) { return CStr(CLngString(id).GetText()); }

CStr LngPercent(unsigned id, int value) {
  CLngString text;
  text.LoadFormat(id, value);
  return CStr(text.GetText());
}

}  // namespace

// ---- tags ----

CTrackTags::CTrackTags() {
  const CAlbumTagDefaults defaults = theSettings.GetAlbumTags();
  // The ID3 switches follow the album defaults in these encoding modes and are off otherwise; the
  // Vorbis and WMA switches below are taken over in every mode.
  switch (Mode()) {
    case ModeCdToMp3: case ModeWavToMp3: case ModeWavToOgg: case ModeCdToOgg: case ModeCdToWma:
    case ModeWavToWma:
      writeId3v1 = defaults.GetUseTagV1();
      writeId3v2 = defaults.GetUseTagV2();
      break;
    default:
      writeId3v1 = writeId3v2 = 0;
      break;
  }
  writeVorbis = defaults.GetUseTagOgg();
  writeWma = defaults.GetUseTagWma();
}

void CTrackTags::SetTitleFromFileName(const CStr& name) {
  // The folder is cut off first, so a dot in a folder name is not taken for an extension. Without
  // a '/' the search gives -1 and the whole name is kept.
  CStr last = name.Mid(name.ReverseFind('/') + 1);
  // The extension starts at the last '.'; a name that starts with its only '.' has none.
  const int dot = last.ReverseFind('.');
  // "01.Intro.wav" becomes "01.Intro", while ".wav" has its dot at 0 and stays whole.
  if (dot > 0) last.Truncate(dot);
  title = last;
}

// ---- construction and parts ----

CTrackItem::CTrackItem(const char* sourcePath) {
  // A CD item starts with empty parts here; its track data has to be filled in by the creator.
  if (theSettings.IsSourceCd()) return;
  CTrackFormatInfo& source = GetSourcePart();
  const CStr path(sourcePath ? sourcePath : "");
  source.SetPath(path);
  // Set without looking at the disk; NeedsFileConversion checks that the file is really there when
  // work is due.
  source.present = true;
  tags.SetTitleFromFileName(path);
}

CTrackFormatInfo& CTrackItem::GetSourcePart() {
  // Reuses the const overload so the mode table exists once. Casting const away is valid because
  // this object is not const here.
  return const_cast<CTrackFormatInfo&>(static_cast<const CTrackItem*>(this)->GetSourcePart());
}
CTrackFormatInfo& CTrackItem::GetTargetPart() {
  return const_cast<CTrackFormatInfo&>(static_cast<const CTrackItem*>(this)->GetTargetPart());
}

const CTrackFormatInfo& CTrackItem::GetSourcePart() const {
  switch (Mode()) {
    case ModeWavToMp3: case ModeWavToOgg: case ModeWavToWma: return wav;
    case ModeOggToWav: return ogg;
    case ModeWmaToWav: return wma;
    case ModeMp3ToWav: return mp3;
    // Covers the CD modes and also any unknown mode.
    default: return cd;
  }
}

const CTrackFormatInfo& CTrackItem::GetTargetPart() const {
  switch (Mode()) {
    case ModeCdToWav: case ModeOggToWav: case ModeWmaToWav: case ModeMp3ToWav: return wav;
    case ModeCdToMp3: case ModeWavToMp3: return mp3;
    case ModeCdToWma: case ModeWavToWma: return wma;
    // WAV to OGG and CD to OGG end here, but so does an unknown mode, so code that changes the
    // target must check the mode range first, as ClearStatus does.
    default: return ogg;
  }
}

CStr CTrackItem::GetWavPath() const { return wav.GetFullPath(); }
CStr CTrackItem::GetMp3Path() const { return mp3.GetFullPath(); }
CStr CTrackItem::GetOggPath() const { return ogg.GetFullPath(); }
CStr CTrackItem::GetWmaPath() const { return wma.GetFullPath(); }

CStr CTrackItem::GetInputFilePath() const {
  switch (Mode()) {
    // From CD to MP3 the input file is the intermediate WAV, although GetSourcePart names the CD
    // part. The other CD modes have no input file and return an empty path.
    case ModeCdToMp3: case ModeWavToMp3: case ModeWavToOgg: case ModeWavToWma:
      return GetWavPath();
    case ModeOggToWav: return GetOggPath();
    case ModeWmaToWav: return GetWmaPath();
    case ModeMp3ToWav: return GetMp3Path();
    default: return CStr();
  }
}

CStr CTrackItem::GetOutputFilePath() const {
  switch (Mode()) {
    case ModeCdToMp3: case ModeWavToMp3: return GetMp3Path();
    case ModeWavToOgg: case ModeCdToOgg: return GetOggPath();
    case ModeCdToWma: case ModeWavToWma: return GetWmaPath();
    case ModeCdToWav: case ModeOggToWav: case ModeWmaToWav: case ModeMp3ToWav:
      return GetWavPath();
    default: return CStr();
  }
}

// Follows the same mapping as GetInputFilePath: the flag belongs to the file the conversion reads,
// and without an input file there is nothing to delete.
bool CTrackItem::GetDeleteInputFlag() const {
  switch (Mode()) {
    case ModeCdToMp3: case ModeWavToMp3: case ModeWavToOgg: case ModeWavToWma:
      return wav.deleteAfter;
    case ModeOggToWav: return ogg.deleteAfter;
    case ModeWmaToWav: return wma.deleteAfter;
    case ModeMp3ToWav: return mp3.deleteAfter;
    default: return false;
  }
}

int CTrackItem::GetDiscTrackNumber() const {
  return theSettings.IsSourceCd() ? cd.trackIndex : tags.track;
}

// ---- predicates ----

bool CTrackItem::NeedsExtraction() const {
  if (!cd.isAudio || busy || !cd.present) return false;
  switch (Mode()) {
    case ModeCdToWav: return !wav.present;
    // Both must be absent. An extracted WAV only needs encoding, and a finished MP3 whose WAV was
    // deleted must not send the track back to the drive.
    case ModeCdToMp3: return !wav.present && !mp3.present;
    case ModeCdToOgg: return !ogg.present;
    case ModeCdToWma: return !wma.present;
    default: return false;
  }
}

bool CTrackItem::NeedsFileConversion() const {
  const CTrackFormatInfo* in;
  const CTrackFormatInfo* out;
  switch (Mode()) {
    case ModeCdToMp3: case ModeWavToMp3: in = &wav; out = &mp3; break;
    case ModeWavToOgg: in = &wav; out = &ogg; break;
    case ModeOggToWav: in = &ogg; out = &wav; break;
    case ModeWmaToWav: in = &wma; out = &wav; break;
    case ModeWavToWma: in = &wav; out = &wma; break;
    case ModeMp3ToWav: in = &mp3; out = &wav; break;
    default: return false;
  }
  // The flags are tested first, so the disk is touched only for items that could be converted. The
  // input may have been removed since it was added; the output is judged by its flag alone.
  return in->present && !out->present && in->FileExists();
}

bool CTrackItem::NeedsWorkInPass(bool readingPass) const {
  if (busy) return false;
  switch (Mode()) {
    case ModeCdToWav: case ModeCdToOgg: case ModeCdToWma: return NeedsExtraction();
    // The one mode whose two passes differ. A track not yet read qualifies for the reading pass;
    // once its WAV is present, only the other pass accepts it. Every other mode gives the same
    // answer for both passes.
    case ModeCdToMp3: return readingPass ? NeedsExtraction() : NeedsFileConversion();
    default: return NeedsFileConversion();
  }
}

bool CTrackItem::NeedsWork() const { return NeedsWorkInPass(true) || NeedsWorkInPass(false); }

bool CTrackItem::IsQueuedForPass(bool readingPass) const {
  return checked && NeedsWorkInPass(readingPass);
}

// Looks at flags only, not at the disc or the disk, so an item can be pending while NeedsWork is
// false, for example when its CD is not in the drive.
bool CTrackItem::IsPending() const {
  if (busy) return false;
  switch (Mode()) {
    // An extracted WAV is enough to end the pending state here, even though the MP3 is still to be
    // made.
    case ModeCdToMp3: return !wav.present && !mp3.present;
    case ModeWavToMp3: return !mp3.present;
    case ModeWavToOgg: case ModeCdToOgg: return !ogg.present;
    case ModeCdToWma: case ModeWavToWma: return !wma.present;
    case ModeCdToWav: case ModeOggToWav: case ModeWmaToWav: case ModeMp3ToWav:
      return !wav.present;
    default: return true;
  }
}

bool CTrackItem::HasClearableStatus() const {
  if (busy) return false;
  // An error can be cleared whatever the parts hold. After that, file-to-file modes ask for source
  // and result both, and CD modes for a result only.
  if (!conversionError.IsEmpty()) return true;
  switch (Mode()) {
    case ModeCdToWav: return wav.present;
    case ModeCdToMp3: return wav.present || mp3.present;
    case ModeWavToMp3: return wav.present && mp3.present;
    case ModeWavToOgg: case ModeOggToWav: return wav.present && ogg.present;
    case ModeCdToOgg: return ogg.present;
    case ModeCdToWma: return wma.present;
    case ModeWmaToWav: return wma.present && wav.present;
    case ModeWavToWma: return wav.present && wma.present;
    case ModeMp3ToWav: return mp3.present && wav.present;
    default: return false;
  }
}

bool CTrackItem::CanPlayCd() const { return !busy && cd.present && cd.isAudio; }
// The flag comes first to spare the disk access when there is no file to expect; the check on disk
// then catches a file deleted meanwhile.
bool CTrackItem::HasWavFile() const { return wav.present && wav.FileExists(); }
bool CTrackItem::HasMp3File() const { return mp3.present && mp3.FileExists(); }
bool CTrackItem::HasOggFile() const { return ogg.present && ogg.FileExists(); }
bool CTrackItem::HasWmaFile() const { return wma.present && wma.FileExists(); }

// ---- status, icon, progress ----

CStr CTrackItem::GetStatusText() const {
  // The order below is a priority: running work hides playback, playback hides an error, and an
  // error hides the finished state. "-" means none of them applies.
  const int p = percent;
  if (busy) {
    switch (Mode()) {
      case ModeCdToWav: return LngPercent(kStrStatusPercentExtracted, p);
      case ModeCdToMp3:
        // The WAV's flag tells the two stages apart: while it is clear the percent belongs to
        // extraction, afterwards to encoding.
        return LngPercent(wav.present ? kStrStatusPercentEncoded : kStrStatusPercentExtracted, p);
      case ModeWavToMp3: case ModeWavToOgg: case ModeWavToWma:
        return LngPercent(kStrStatusPercentEncoded, p);
      case ModeOggToWav: case ModeWmaToWav: case ModeMp3ToWav:
        return LngPercent(kStrStatusPercentDecoded, p);
      case ModeCdToOgg:
        // The read fills the first half of the percent range, the encoder the second.
        return p > 50 ? LngPercent(kStrStatusPercentEncoded, 2 * p - 100)
                      : LngPercent(kStrStatusPercentExtracted, 2 * p);
      case ModeCdToWma:
        return LngPercent(wav.present ? kStrStatusPercentEncoded : kStrStatusPercentExtracted, p / 2);
      default: return CStr("-");
    }
  }
  switch (playState) {
    case PlayWav: return LngText(kStrStatusWavPlaying);
    case PlayMp3: return LngText(kStrStatusMp3Playing);
    case PlayOgg: return LngText(kStrStatusOggPlaying);
    case PlayWma: return LngText(kStrStatusWmaPlaying);
    case PlayPaused: return LngText(kStrStatusPaused);
    default: break;
  }
  if (!conversionError.IsEmpty()) return conversionError;
  switch (Mode()) {
    case ModeCdToWav: case ModeCdToMp3:
      // Tested before the WAV because both can be present, and the later stage is the one to
      // report.
      if (mp3.present) return LngText(kStrStatusEncoded);
      if (wav.present) return LngText(kStrStatusExtracted);
      break;
    case ModeWavToMp3:
      if (mp3.present) return LngText(kStrStatusEncoded);
      break;
    case ModeWavToOgg: case ModeCdToOgg:
      if (ogg.present) return LngText(kStrStatusEncoded);
      break;
    case ModeCdToWma: case ModeWavToWma:
      if (wma.present) return LngText(kStrStatusEncoded);
      break;
    case ModeOggToWav: case ModeWmaToWav: case ModeMp3ToWav:
      if (wav.present) return LngText(kStrStatusDecoded);
      break;
    default: break;
  }
  return CStr("-");
}

int CTrackItem::GetCdIcon() const {
  // A data track is decided first, so its icon does not depend on the segment flag.
  if (!cd.isAudio) return cd.present ? IconDataTrack : IconDataTrackMissing;
  if (cd.present) return cd.isSegment ? IconSegment : IconCdTrack;
  return cd.isSegment ? IconSegmentMissing : IconCdTrackMissing;
}

int CTrackItem::GetStatusIcon() const {
  // Read once, so the whole choice rests on one value even if the state changes meanwhile.
  const bool b = busy;
  switch (Mode()) {
    case ModeWavToMp3: return b ? IconEncoding : mp3.present ? IconMp3 : IconWav;
    case ModeWavToOgg: return b ? IconEncoding : ogg.present ? IconOgg : IconWav;
    case ModeOggToWav: return b ? IconDecodingOgg : wav.present ? IconWav : IconOgg;
    case ModeWmaToWav: return b ? IconDecodingWma : wav.present ? IconWav : IconWma;
    case ModeWavToWma: return b ? IconEncoding : wma.present ? IconWma : IconWav;
    case ModeMp3ToWav: return b ? IconDecodingMp3 : wav.present ? IconWav : IconMp3;
    case ModeCdToOgg: return b ? IconExtracting : ogg.present ? IconOgg : GetCdIcon();
    case ModeCdToWma: return b ? IconExtracting : wma.present ? IconWma : GetCdIcon();
    case ModeCdToWav: case ModeCdToMp3:
      if (b) return wav.present ? IconEncoding : IconExtracting;
      // The furthest result wins: MP3, then WAV, then the state of the CD track.
      if (mp3.present) return IconMp3;
      if (wav.present) return IconWav;
      return GetCdIcon();
    default: return IconCdTrack;
  }
}

int CTrackItem::GetProgressPercent() const {
  const bool b = busy;
  const int p = percent;
  // A present result counts as 100 even while the item is still busy; an idle item without one
  // shows 0 whatever `percent` was left at.
  auto single = [&](const CTrackFormatInfo& result) { return result.present ? 100 : b ? p : 0; };
  switch (Mode()) {
    case ModeCdToWav: case ModeOggToWav: case ModeWmaToWav: case ModeMp3ToWav:
      return single(wav);
    case ModeWavToMp3: return single(mp3);
    case ModeWavToOgg: case ModeCdToOgg: return single(ogg);
    case ModeWavToWma: return single(wma);
    case ModeCdToMp3:
      if (mp3.present) return 100;
      // Extraction and encoding each fill half of the bar. Idle with just the WAV gives 50; at 40
      // percent, extraction shows 20 and encoding 40 / 2 + 50 = 70.
      if (!b) return wav.present ? 50 : 0;
      return wav.present ? p / 2 + 50 : p / 2;
    case ModeCdToWma:
      if (wma.present) return 100;
      if (!b) return 0;
      return wav.present ? p / 2 + 50 : p / 2;
    default: return 0;
  }
}

CStr CTrackItem::FormatOverwriteQuestion(const CStr& path) const {
  CLngString text;
  text.LoadFormat(kStrAskOverwrite, path.GetText());
  return CStr(text.GetText());
}

// ---- changing state ----

int CTrackItem::ClearStatus(bool all) {
  if (busy) return 1;
  conversionError.Empty();
  const int mode = Mode();
  if (mode == ModeCdToMp3) {
    if (wav.present) {
      // The flag must drop before the call, since ApplyWavSettings returns at once for a present
      // WAV. The WAV also goes before the MP3, whose estimate uses its size and header.
      wav.present = false;
      ApplyWavSettings();
    }
    if (mp3.present) {
      mp3.present = false;
      ApplyMp3Settings();
    }
  } else if (mode >= 0 && mode < ModeCount) {
    // The range check above keeps an unknown mode from reaching GetTargetPart, which would hand
    // out the OGG part.
    CTrackFormatInfo& target = GetTargetPart();
    if (!target.present) return 1;
    target.present = false;
    switch (mode) {
      case ModeWavToMp3: ApplyMp3Settings(); break;
      case ModeWavToOgg: case ModeCdToOgg: ApplyOggSettings(); break;
      case ModeCdToWma: case ModeWavToWma: ApplyWmaSettings(); break;
      default: ApplyWavSettings(); break;
    }
    return 1;
  }
  return all ? 3 : 2;
}

void CTrackItem::SetPlayTime(int value, bool inSeconds) {
  // Zero becomes one unit, a second or a frame, so `seconds` does not end up 0 and the size
  // estimates have a length to work with.
  if (value == 0) value = 1;
  if (inSeconds) {
    seconds = value;
    FormatTrackTime(value, playTimeText);
    return;
  }
  // CD time has 75 frames per second: 13600 frames are 181 seconds and 25 frames, shown as
  // "3:01.25". With 40 frames the text is "0:00.40" while `seconds` is 1.
  const unsigned frames = static_cast<unsigned>(value);
  const unsigned totalSeconds = frames / 75;
  // A range shorter than one second still plays for a (rounded-up) second.
  seconds = totalSeconds > 0 ? static_cast<int32_t>(totalSeconds) : 1;
  playTimeText.Format("%u:%02u.%02u", totalSeconds / 60, totalSeconds % 60, frames % 75);
}

void CTrackItem::ApplyAlbumTags() {
  // A finished or running item keeps the tags it was converted with. Title and track number belong
  // to the single track and are left alone.
  if (!NeedsWork()) return;
  const CAlbumTagDefaults defaults = theSettings.GetAlbumTags();
  tags.writeId3v1 = defaults.GetUseTagV1();
  tags.writeId3v2 = defaults.GetUseTagV2();
  tags.album = defaults.album;
  tags.artist = defaults.artist;
  tags.genre = defaults.genre;
  tags.year = defaults.year;
  tags.comment = defaults.comment;
  tags.url = defaults.url;
}

void CTrackItem::ApplyWavSettings() {
  // A present WAV keeps the header of its real file. NeedsWork is not asked, so a track whose CD
  // is missing still gets a header.
  if (busy || wav.present) return;
  // The mode's own choice: an index valid only in another mode never reaches a CD item.
  const WavFormat format = GetWavFormatOf(theSettings.GetWavFormat());
  // Format tag 1 is PCM. With 16-bit samples a stereo frame takes 2 * 2 = 4 bytes, and 44100 Hz
  // gives a byte rate of 176400.
  wav.header.formatTag = 1;
  wav.header.bitsPerSample = 16;
  wav.header.sampleRate = format.sampleRate;
  wav.header.channels = format.channels;
  wav.header.blockAlign = static_cast<uint16_t>(format.channels * 2);
  wav.header.byteRate = format.sampleRate * wav.header.blockAlign;
  EstimateWavSize();
  UpdateOutputNames();
}

void CTrackItem::ApplyMp3Settings() {
  if (!NeedsWork()) return;
  // Settings come first: the size estimate and the bitrate text in the file name are both built
  // from them.
  mp3.settings = theSettings.GetMp3();
  EstimateMp3Size();
  UpdateOutputNames();
}

void CTrackItem::ApplyOggSettings() {
  if (!NeedsWork()) return;
  ogg.settings = theSettings.GetOgg();
  EstimateOggSize();
  UpdateOutputNames();
}

void CTrackItem::ApplyWmaSettings() {
  if (!NeedsWork()) return;
  // Without application services the item keeps its previous WMA settings; size and name are still
  // updated.
  if (IApplicationServices* app = GetApplicationServices()) app->GetWmaSettings(wma.settings);
  EstimateWmaSize();
  UpdateOutputNames();
}

void CTrackItem::UpdateOutputNames(int position) {
  // The position feeds the mask's counter. A caller that knows it can pass it and spare the lookup
  // in the list.
  if (position == kFindPosition) position = GetTrackItemIndex(this);
  switch (Mode()) {
    case ModeCdToWav: case ModeOggToWav: case ModeWmaToWav: case ModeMp3ToWav:
      BuildOutputName(wav, ".wav", wav.GetBitrateText(), position);
      break;
    case ModeCdToMp3:
      // The temporary WAV carries the MP3's name.
      BuildOutputName(wav, ".wav", mp3.GetBitrateText(), position);
      BuildOutputName(mp3, ".mp3", mp3.GetBitrateText(), position);
      break;
    case ModeWavToMp3: BuildOutputName(mp3, ".mp3", mp3.GetBitrateText(), position); break;
    case ModeWavToOgg: case ModeCdToOgg: BuildOutputName(ogg, ".ogg", ogg.GetBitrateText(), position); break;
    case ModeCdToWma: case ModeWavToWma: BuildOutputName(wma, ".wma", wma.GetBitrateText(), position); break;
    default: break;
  }
}

void CTrackItem::RefreshOutputNames() { UpdateOutputNames(); }

// Builds the name from the title alone for a segment, otherwise from the file mask, and places it
// in the output folder. The cleaned name holds no '/', so SetPathParts splits exactly at the end
// of that folder.
void CTrackItem::BuildOutputName(CTrackFormatInfo& part, const char* extension,
                                 const CStr& bitrateText, int position) {
  const std::string separator = GetBackslashReplacement("SymbolReplacementID3toTag");
  CStr name;
  if (cd.isSegment) {
    name = MakeSafeFileName(tags.title, separator.c_str());
  } else {
    const CFileNameMask mask = theSettings.GetFileMask();
    bool identified = false;
    name = ExpandFileTemplate(mask.filePart, tags, identified, playTimeText, bitrateText,
                              GetSourcePart().fileName, position);
    const CStr number = FormatNumberTwoDigits(tags.track);
    if (name.IsEmpty()) {
      // Titles come from outside as well: the fallback is one name too.
      if (!tags.title.IsEmpty()) name = MakeSafeFileName(number + tags.title, separator.c_str());
    } else if (!identified) {
      // A mask that only yields something like the album would name all its tracks alike. The
      // number in front keeps them apart: track 3 with "Live" becomes "03Live".
      name = number + name;
    }
  }
  // A running conversion never sees its output path change.
  if (!busy) part.SetPathParts(theSettings.GetOutputFolder(), name + extension);
}

void CTrackItem::EstimateWavSize() {
  if (wav.present) {
    wav.RefreshSize();
    return;
  }
  const WavFormat format = GetWavFormatOf(theSettings.GetWavFormat());
  const uint64_t secs = seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
  // 180 seconds of 16-bit stereo at 44100 Hz give 31,752,000 bytes. The 64-bit `secs` stands first
  // so the whole product is computed in 64 bits; 32 bits would overflow after less than seven
  // hours.
  wav.size = secs * format.channels * format.sampleRate * 2;
}

void CTrackItem::EstimateMp3Size() {
  if (busy) return;
  if (mp3.present) {
    mp3.RefreshSize();
    return;
  }
  if (!NeedsWork()) return;
  const uint64_t wavRate = wav.header.sampleRate;
  const uint64_t wavChannels = wav.header.channels;
  // Both values are divisors below, so a header not yet filled in gives size 0 instead of a
  // division by zero.
  if (wavRate == 0 || wavChannels == 0) {
    mp3.size = 0;
    return;
  }
  const Mp3EncoderSettings& s = mp3.settings;
  // VBR uses the middle of its range, so 128 to 192 counts as 160. The sum is formed in 64 bits
  // and cannot overflow.
  const int64_t kbps =
      s.VBR ? (int64_t{s.VBRMinBitrate} + s.VBRMaxBitrate) / 2 : int64_t{s.Bitrate};
  // Also stops negative values, which the unsigned casts below would turn into huge ones.
  if (kbps <= 0 || s.SampleRate <= 0) {
    mp3.size = 0;
    return;
  }
  // 1410 kbit/s is CD audio; the numerator stays far inside 64 bits for any WAV size.
  const uint64_t numerator = wav.size * static_cast<uint64_t>(s.SampleRate) *
                             static_cast<uint64_t>(kbps) * (s.ChannelMode == 0 ? 1u : 2u);
  // Scales the WAV size by sample rate, bitrate and channel count. A 31,752,000-byte stereo WAV at
  // an unchanged 44100 Hz and 128 kbps gives 31,752,000 * 128 / 1410, about 2,882,451 bytes.
  mp3.size = numerator / (wavRate * 1410u * wavChannels);
}

void CTrackItem::EstimateOggSize() {
  if (busy) return;
  if (ogg.present) {
    ogg.RefreshSize();
    return;
  }
  // Relies on an up-to-date WAV size. An item with nothing left to do keeps the size it had.
  if (NeedsWork()) ogg.EstimateOutputSize(wav.size);
}

void CTrackItem::EstimateWmaSize() {
  if (busy) return;
  if (wma.present) {
    wma.RefreshSize();
    return;
  }
  // Takes the WAV size as well, so EstimateWavSize has to run first when the length or format
  // changes.
  if (NeedsWork()) wma.EstimateFromWavSize(wav.size);
}
