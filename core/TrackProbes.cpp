// The input file probes: the header of a file read before it becomes a Track List row (and of
// the WAV file the ripper wrote), checked against what the current mode converts, and its
// format values, size, play time and tags copied into the item. A probe answers false for a file
// it refuses; it never throws.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}
#include <sys/stat.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/AppSettings.h"
#include "core/Genres.h"
#include "core/Mp3HeaderReader.h"
#include "core/TrackItem.h"
#include "core/WavReader.h"
#include "platform/MessageBox.h"

namespace {

// Leading decimal digits; 0 when there are none.
int LeadingNumber(const char* text) {
  if (!text) return 0;
  long value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9' && value < 100000; ++p)
    value = value * 10 + (*p - '0');
  return static_cast<int>(value);
}

uint64_t LengthOf(std::FILE* f) {
  if (::fseeko(f, 0, SEEK_END) != 0) return 0;
  const off_t end = ::ftello(f);
  return end > 0 ? static_cast<uint64_t>(end) : 0;
}

uint64_t FileLength(const CStr& path) {
  struct stat st;
  return ::stat(path.GetText(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool CanOpen(const CStr& path) {
  std::FILE* f = std::fopen(path.GetText(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// ---- MP3 tags through TagLib ----
// Files from outside carry ID3v2.2 to 2.4 tags written by any tagger, and hostile ones; TagLib
// reads all of them and bounds what a frame states about its own size.

CStr Id3v2Text(const TagLib::ID3v2::Tag* tag, const char* id) {
  if (!tag) return {};
  const TagLib::ID3v2::FrameList& frames = tag->frameList(id);
  return frames.isEmpty() ? CStr() : CStr(frames.front()->toString().toCString(true));
}

// A genre number stated as "17" or "(17)", at most 255; 255 when there is none.
int GenreNumber(const TagLib::String& text) {
  const std::string s = text.to8Bit(true);
  const size_t at = s.size() >= 3 && s[0] == '(' ? 1 : 0;
  if (at >= s.size() || s[at] < '0' || s[at] > '9') return 255;
  const size_t digits = s.find_first_not_of("0123456789", at);
  // A bare number is only one when nothing follows it.
  if (at == 0 ? digits != std::string::npos : (digits == std::string::npos || s[digits] != ')'))
    return 255;
  const int n = LeadingNumber(s.c_str() + at);
  return n > 255 ? 255 : n;
}

// The number of the first genre of TCON (TagLib splits a "(17)Rock" of v2.3 into its parts).
int Id3GenreNumber(const TagLib::ID3v2::Tag* tag) {
  if (!tag) return 255;
  const TagLib::ID3v2::FrameList& frames = tag->frameList("TCON");
  if (frames.isEmpty()) return 255;
  const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
  if (!text || text->fieldList().isEmpty()) return 255;
  return GenreNumber(text->fieldList().front());
}

CStr Utf8(const TagLib::String& text) { return CStr(text.toCString(true)); }

void ReadId3Tags(const CStr& path, CTrackTags& tags) {
  TagLib::FileStream stream(path.GetText(), true);
  if (!stream.isOpen()) return;
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  if (!file.isValid()) return;
  const TagLib::ID3v2::Tag* v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
  const TagLib::ID3v1::Tag* v1 = file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr;
  // The file's tags together: a field of the ID3v2 tag, else of the ID3v1 tag.
  const TagLib::Tag& all = *file.tag();
  const auto take = [](CStr& field, const CStr& text) {
    if (!text.IsEmpty()) field = text;
  };
  CStr artist;
  for (const char* id : {"TPE1", "TPE2", "TPE3", "TCOM"}) {
    artist = Id3v2Text(v2, id);
    if (!artist.IsEmpty()) break;
  }
  take(tags.artist, artist.IsEmpty() ? Utf8(all.artist()) : artist);
  take(tags.album, Utf8(all.album()));
  const CStr title = Utf8(all.title());
  if (!title.IsEmpty()) {
    tags.title = title;
    tags.titleEdited = false;
  }
  if (all.year() > 0) tags.year = std::to_string(all.year()).c_str();
  // The comment without a description, as a tagger's own comment field is.
  take(tags.comment, Utf8(all.comment()));
  take(tags.encodedBy, Id3v2Text(v2, "TENC"));
  int genre = Id3GenreNumber(v2);
  if (genre == 255 && v1) genre = static_cast<int>(v1->genreNumber());
  // Numbers the genre table does not hold (126-255, and 255 for none) are no genre.
  tags.genre = GetGenrePositionOfId3(genre);
  tags.writeId3v2 = v2 ? 1 : 0;
  tags.writeId3v1 = v1 ? 1 : 0;
  tags.track = static_cast<int>(all.track());
}

// ---- tags of OGG and WMA files ----

void SetGenreByName(CTrackTags& tags, const char* name) { tags.genre = FindGenreByName(name); }

void SetTitleOrFileName(CTrackTags& tags, const char* title, const CStr& path) {
  if (title && *title) {
    tags.title = title;
    tags.titleEdited = false;
  } else {
    tags.SetTitleFromFileName(path);
  }
}

const char* FindComment(vorbis_comment* comments, const char* name) {
  const size_t n = std::strlen(name);
  for (int i = 0; i < comments->comments; ++i) {
    const char* c = comments->user_comments[i];
    if (c && ::strncasecmp(c, name, n) == 0 && c[n] == '=') return c + n + 1;
  }
  return nullptr;
}

const char* FindMetadata(AVDictionary* metadata, const char* name) {
  const AVDictionaryEntry* e = av_dict_get(metadata, name, nullptr, 0);
  return e && e->value ? e->value : nullptr;
}

}  // namespace

void FillOggSettingsFromVorbisInfo(OggEncoderSettings& s, const vorbis_info& info) {
  auto kbps = [](long bits) { return bits == -1 ? -1 : static_cast<int32_t>(bits / 1000); };
  s.sampleRate = static_cast<int32_t>(info.rate);
  s.channels = info.channels;
  s.nominalBitrate = kbps(info.bitrate_nominal);
  s.minBitrate = kbps(info.bitrate_lower);
  s.maxBitrate = kbps(info.bitrate_upper);
}

bool CTrackItem::ProbeWavFile(const CStr& path) {
  std::FILE* f = std::fopen(path.GetText(), "rb");
  if (!f) return false;
  const uint64_t length = LengthOf(f);
  WavLayout layout;
  const WavLayoutStatus status = ReadWavLayout(f, layout);
  std::fclose(f);
  if (status != WavLayoutStatus::Ok || layout.formatTag != WavFormatPcm || layout.channels == 0 ||
      layout.channels > 2 || (layout.bitsPerSample != 8 && layout.bitsPerSample != 16) ||
      layout.sampleRate == 0 || layout.byteRate == 0 || layout.dataSize > UINT32_MAX)
    return false;
  if (theSettings.IsTargetOgg() && layout.sampleRate < 44100) return false;
  if (theSettings.IsTargetWma() && layout.channels != 2) return false;

  wav.size = length;
  FillWavHeader(wav.header, static_cast<uint32_t>(layout.dataSize), layout.channels,
                layout.sampleRate, layout.bitsPerSample);
  // The samples of the data chunk, whatever other chunks the file holds.
  wav.sampleCount = layout.dataSize * 8 / layout.bitsPerSample;
  wav.sampleCount75 = wav.sampleCount / 75;
  const uint64_t bytesPerSecond =
      uint64_t{layout.bitsPerSample} / 8 * layout.channels * layout.sampleRate;
  SetPlayTime(static_cast<int>(layout.dataSize / bytesPerSecond), true);
  return true;
}

bool CTrackItem::ProbeMp3File(const CStr& path) {
  CMp3HeaderReader reader;
  if (!reader.Open(path)) {
    // Without a frame nothing of the file can be converted or shown.
    MsgBox::Show(std::string("Error MPEG header ") + path.GetText(), {}, MsgBox::IconError);
    return false;
  }
  mp3.size = reader.GetFileSize();
  SetPlayTime(reader.GetDurationSeconds(), true);
  Mp3EncoderSettings& s = mp3.settings;
  s.SampleRate = reader.GetSampleRate();
  static constexpr int kChannelModes[4] = {2, 1, 3, 0};
  s.ChannelMode = kChannelModes[reader.GetChannelModeBits()];
  const double version = reader.GetMpegVersion();
  s.MPEGVersion = version == 1.0 ? 1 : version == 2.0 ? 0 : version == 2.5 ? 2 : 3;
  s.VBR = reader.IsVbr() ? 1 : 0;
  s.Bitrate = s.VBRMinBitrate = s.VBRMaxBitrate = reader.GetBitrate();
  s.Private = reader.GetPrivateBit() ? 1 : 0;
  s.CRC = reader.GetProtectionBit() ? 0 : 1;
  s.Copyright = reader.GetCopyrightBit() ? 1 : 0;
  s.Original = reader.GetOriginalBit() ? 1 : 0;
  ReadId3Tags(path, tags);
  return true;
}

bool CTrackItem::ProbeOggFile(const CStr& path) {
  OggVorbis_File vf;
  if (ov_fopen(path.GetText(), &vf) != 0) return false;
  const vorbis_info* info = ov_info(&vf, -1);
  const double seconds = ov_time_total(&vf, -1);
  const ogg_int64_t pcm = ov_pcm_total(&vf, -1);
  if (!info || seconds < 0 || pcm < 0) {
    ov_clear(&vf);
    return false;
  }
  FillOggSettingsFromVorbisInfo(ogg.settings, *info);
  ogg.size = FileLength(path);
  ogg.pcmTotal = static_cast<uint64_t>(pcm);

  if (vorbis_comment* c = ov_comment(&vf, -1)) {
    const auto take = [&](CStr& field, const char* name) {
      if (const char* v = FindComment(c, name)) field = v;
    };
    take(tags.artist, "ARTIST");
    take(tags.album, "ALBUM");
    take(tags.comment, "COMMENT");
    take(tags.composer, "COMPOSER");
    take(tags.origArtist, "ORIGARTIST");
    take(tags.copyright, "COPYRIGHT");
    take(tags.url, "URL");
    take(tags.encodedBy, "ENCODEDBY");
    if (const char* v = FindComment(c, "TRACKNUMBER")) tags.track = LeadingNumber(v);
    if (const char* v = FindComment(c, "GENRE")) SetGenreByName(tags, v);
    SetTitleOrFileName(tags, FindComment(c, "TITLE"), path);
  } else {
    tags.SetTitleFromFileName(path);
  }
  ov_clear(&vf);
  SetPlayTime(static_cast<int>(seconds), true);
  return true;
}

bool CTrackItem::ProbeWmaFile(const CStr& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.GetText(), nullptr, nullptr) != 0) return false;
  const int streamIndex = avformat_find_stream_info(format, nullptr) >= 0
                              ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                              : -1;
  if (streamIndex < 0 || std::strcmp(format->iformat->name, "asf") != 0) {
    avformat_close_input(&format);
    return false;
  }
  const AVCodecParameters* audio = format->streams[streamIndex]->codecpar;
  WmaEncoderSettings s;
  s.channels = s.codecChannels = audio->ch_layout.nb_channels;
  s.bitsPerSample = 16;
  s.sampleRate = audio->sample_rate;
  s.playTime = format->duration > 0 ? static_cast<int32_t>(format->duration / AV_TIME_BASE) : 0;
  const int64_t bitrate = audio->bit_rate > 0 ? audio->bit_rate : format->bit_rate;
  s.bitrate = static_cast<int32_t>(bitrate / 1000);
  s.passes = 1;
  // FFmpeg names the ASF attributes by its own metadata keys.
  static constexpr const char* kKeys[WmaTextCount] = {
      "artist", "comment", "title", "album", "genre", "track",
      "date", "WM/AuthorURL", "copyright", "composer", "WM/OriginalArtist", "encoded_by"};
  for (int i = 0; i < WmaTextCount; ++i) {
    const char* v = FindMetadata(format->metadata, kKeys[i]);
    if (!v) v = FindMetadata(format->metadata, kWmaAttributeNames[i]);
    if (!v && i == WmaTextTrackNumber) v = FindMetadata(format->metadata, "WM/Track");
    if (!v && i == WmaTextYear) v = FindMetadata(format->metadata, "year");
    s.texts[i] = v ? v : "";
  }
  avformat_close_input(&format);

  wma.settings = s;
  SetPlayTime(s.playTime, true);
  const auto take = [](CStr& field, const CStr& text) {
    if (!text.IsEmpty()) field = text;
  };
  take(tags.artist, s.texts[WmaTextArtist]);
  take(tags.comment, s.texts[WmaTextComment]);
  take(tags.album, s.texts[WmaTextAlbum]);
  take(tags.year, s.texts[WmaTextYear]);
  take(tags.composer, s.texts[WmaTextComposer]);
  take(tags.origArtist, s.texts[WmaTextOrigArtist]);
  take(tags.copyright, s.texts[WmaTextCopyright]);
  take(tags.url, s.texts[WmaTextUrl]);
  take(tags.encodedBy, s.texts[WmaTextEncodedBy]);
  if (!s.texts[WmaTextGenre].IsEmpty()) SetGenreByName(tags, s.texts[WmaTextGenre]);
  if (!s.texts[WmaTextTrackNumber].IsEmpty())
    tags.track = LeadingNumber(s.texts[WmaTextTrackNumber]);
  SetTitleOrFileName(tags, s.texts[WmaTextTitle], path);

  if (!CanOpen(path)) return false;
  wma.size = FileLength(path);
  return true;
}
