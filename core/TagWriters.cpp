// The tag writers: the ID3v1 block, the ID3v2 frames through id3lib and the Vorbis comments of
// a track item, and the genre operations of its tag record.
#include "core/TagWriters.h"

#include <id3/tag.h>
#include <sys/stat.h>
#include <vorbis/codec.h>

#include <cstring>
#include <ctime>
#include <new>

#include "core/Genres.h"
#include "core/SystemUtils.h"
#include "core/TrackItem.h"
#include "platform/Profile.h"
#include "platform/Utf8.h"

namespace {

constexpr const char* kProductName = "Trackwright";
constexpr const char* kDefaultDateFormat = "%d.%m.%Y %H:%M:%S";

// Copies text into an ID3v1 field of width bytes, as Latin-1: characters outside Latin-1 become
// '?', so every character is one byte and the cut never splits one.
void PutId3v1Field(uint8_t* field, size_t width, const CStr& text) {
  std::string latin1;
  Utf8::ToLatin1(text.GetText(), latin1);
  std::memcpy(field, latin1.data(), latin1.size() < width ? latin1.size() : width);
}

bool IsRegularFile(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// ---- genre operations of the tag record ----

bool CTrackTags::IsGenreValid() const { return IsGenrePosition(genre); }

CStr CTrackTags::GetGenreName() const { return CStr(GetGenreNameAt(genre)); }

CStr CTrackTags::FormatGenreFrame() const {
  CStr text;
  if (IsGenreValid()) text.Format("(%d)", GetGenreId3At(genre));
  return text;
}

CStr CTrackTags::FormatTrackNumber() const {
  CStr text;
  text.Format("%d", track);
  return text;
}

// ---- ID3v1 ----

bool CTrackItem::WriteId3v1Tag(FILE* stream) const {
  if (!tags.writeId3v1) return true;
  if (!stream) return false;
  uint8_t block[128] = {};
  std::memcpy(block, "TAG", 3);
  PutId3v1Field(block + 3, 30, tags.title);
  PutId3v1Field(block + 33, 30, tags.artist);
  PutId3v1Field(block + 63, 30, tags.album);
  PutId3v1Field(block + 93, 4, tags.year);
  const uint8_t trackByte = static_cast<uint8_t>(tags.track & 0xFF);
  // Readers take the track byte only after a zero byte at 125; a 29th comment character there
  // would turn the track number into a stray character of the comment.
  PutId3v1Field(block + 97, trackByte != 0 ? 28 : 29, tags.comment);
  block[126] = trackByte;
  block[127] = static_cast<uint8_t>(GetGenreId3At(tags.genre));
  return std::fwrite(block, 1, sizeof block, stream) == sizeof block;
}

// ---- ID3v2 ----

std::vector<unicode_t> Utf8ToId3Unicode(std::string_view text) {
  std::vector<unicode_t> units;
  auto put = [&units](char32_t unit) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(unit >> 8),
                                    static_cast<unsigned char>(unit & 0xFF)};
    unicode_t u;
    std::memcpy(&u, bytes, sizeof u);
    units.push_back(u);
  };
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = Utf8::Decode(text, pos);
    if (c == 0) continue;  // a zero unit would end the text
    if (c >= 0x10000) {
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);
    }
  }
  units.push_back(0);
  return units;
}

std::string Id3v2FieldText(const ID3_Field* field) {
  if (!field) return {};
  const ID3_TextEnc enc = field->GetEncoding();
  if (enc == ID3TE_UTF16 || enc == ID3TE_UTF16BE) {
    const unicode_t* raw = field->GetRawUnicodeText();
    if (!raw) return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw);
    const size_t count = field->Size() / 2;  // Size() counts bytes
    std::string out;
    for (size_t i = 0; i < count; ++i) {
      char32_t c = (bytes[2 * i] << 8) | bytes[2 * i + 1];
      if (c == 0) break;
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
        const char32_t low = (bytes[2 * i + 2] << 8) | bytes[2 * i + 3];
        if (low >= 0xDC00 && low < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
      Utf8::Encode(c, out);
    }
    return out;
  }
  const char* raw = field->GetRawText();
  if (!raw) return {};
  const std::string_view text(raw, strnlen(raw, field->Size()));
  return enc == ID3TE_UTF8 ? Utf8::FromExternal(text) : Utf8::FromLatin1(text);
}

bool WriteId3v2TextFrame(ID3_Tag& tag, ID3_FrameID frameId, ID3_FieldID fieldId,
                         const CStr& text) {
  while (ID3_Frame* old = tag.Find(frameId)) delete tag.RemoveFrame(old);
  if (text.IsEmpty()) return true;

  ID3_Frame* frame = new (std::nothrow) ID3_Frame(frameId);
  if (!frame) return false;
  ID3_Field* field = frame->GetField(fieldId);
  if (!field) {
    delete frame;
    return false;
  }
  std::string latin1;
  const bool isLatin1 = Utf8::ToLatin1(text.GetText(), latin1);
  if (isLatin1 || !field->IsEncodable()) {
    // URL fields hold Latin-1 only; what Latin-1 cannot hold became '?'.
    field->Set(latin1.c_str());
  } else {
    if (ID3_Field* encoding = frame->GetField(ID3FN_TEXTENC)) encoding->Set(ID3TE_UTF16);
    field->SetEncoding(ID3TE_UTF16);
    field->Set(Utf8ToId3Unicode(text.GetText()).data());
  }
  tag.AttachFrame(frame);
  return true;
}

bool CTrackItem::WriteId3v2Tag() const {
  if (!tags.writeId3v2) return true;
  const CStr path = GetMp3Path();
  // id3lib would create a file that is not there; the tag belongs into the written MP3 only.
  if (path.IsEmpty() || !IsRegularFile(path.GetText())) return false;

  ID3_Tag tag;
  tag.Link(path.GetText(), ID3TT_ID3V2);
  const struct {
    ID3_FrameID frame;
    ID3_FieldID field;
    CStr text;
  } frames[] = {
      {ID3FID_ALBUM, ID3FN_TEXT, tags.album},
      {ID3FID_LEADARTIST, ID3FN_TEXT, tags.artist},
      {ID3FID_TITLE, ID3FN_TEXT, tags.title},
      {ID3FID_COMMENT, ID3FN_TEXT, tags.comment},
      {ID3FID_YEAR, ID3FN_TEXT, tags.year},
      {ID3FID_CONTENTTYPE, ID3FN_TEXT, tags.FormatGenreFrame()},
      {ID3FID_TRACKNUM, ID3FN_TEXT, tags.FormatTrackNumber()},
      {ID3FID_WWWUSER, ID3FN_URL, tags.url},
      {ID3FID_ORIGARTIST, ID3FN_TEXT, tags.origArtist},
      {ID3FID_COPYRIGHT, ID3FN_TEXT, tags.copyright},
      {ID3FID_COMPOSER, ID3FN_TEXT, tags.composer},
      {ID3FID_ENCODEDBY, ID3FN_TEXT, tags.encodedBy},
  };
  for (const auto& f : frames)
    if (!WriteId3v2TextFrame(tag, f.frame, f.field, f.text)) return false;
  return (tag.Update(ID3TT_ID3V2) & ID3TT_ID3V2) != 0;
}

// ---- Vorbis comments ----

bool AddVorbisComment(vorbis_comment* comments, const char* name, const char* value) {
  if (!comments || !name || !value || !*value) return false;
  vorbis_comment_add_tag(comments, name, Utf8::FromExternal(value).c_str());
  return true;
}

void CTrackItem::AddVorbisComments(vorbis_comment* comments) const {
  if (!tags.writeVorbis || !comments) return;

  const std::string format = Profile::GetString("Settings", "OGGDateFormat", kDefaultDateFormat);
  char date[256] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  if (!format.empty() && localtime_r(&now, &local) &&
      std::strftime(date, sizeof date, format.c_str(), &local) == 0)
    date[0] = '\0';

  const CStr encoder = CStr(kProductName) + " (" + GetMakerWebSite() + ")";

  AddVorbisComment(comments, "TITLE", tags.title);
  AddVorbisComment(comments, "ARTIST", tags.artist);
  AddVorbisComment(comments, "ALBUM", tags.album);
  AddVorbisComment(comments, "GENRE", tags.GetGenreName());
  AddVorbisComment(comments, "DATE", date);
  AddVorbisComment(comments, "COMMENT", tags.comment);
  AddVorbisComment(comments, "TRACKNUMBER", tags.FormatTrackNumber());
  AddVorbisComment(comments, "COMPOSER", tags.composer);
  AddVorbisComment(comments, "ORIGARTIST", tags.origArtist);
  AddVorbisComment(comments, "COPYRIGHT", tags.copyright);
  AddVorbisComment(comments, "URL", tags.url);
  AddVorbisComment(comments, "ENCODEDBY", tags.encodedBy);
  AddVorbisComment(comments, "ENCODER", encoder);
}
