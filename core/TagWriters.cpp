// The tag writers: the ID3v1 block, the ID3v2 frames through id3lib and the Vorbis comments of
// a track item, and the genre operations of its tag record.
#include "core/TagWriters.h"

#include <fcntl.h>
#include <id3/tag.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/codec.h>

#include <cerrno>
#include <cstdio>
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

uint32_t ReadBigEndian32(const std::string& bytes, size_t pos) {
  return (uint32_t{static_cast<uint8_t>(bytes[pos])} << 24) |
         (uint32_t{static_cast<uint8_t>(bytes[pos + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(bytes[pos + 2])} << 8) |
         uint32_t{static_cast<uint8_t>(bytes[pos + 3])};
}

void WriteBigEndian32(std::string& bytes, size_t pos, uint32_t value, int bitsPerByte) {
  const uint32_t mask = (1u << bitsPerByte) - 1;
  for (int i = 3; i >= 0; --i, value >>= bitsPerByte)
    bytes[pos + i] = static_cast<char>(value & mask);
}

// id3lib writes an empty UTF-16 string (the description of a comment) as its terminator alone,
// but ID3v2.3 wants a byte-order mark in front of every UTF-16 string, and strict readers drop
// the whole frame without it. Puts the mark in front of each such description of a rendered
// ID3v2.3 tag; a tag in any other form is returned unchanged.
std::string AddMissingByteOrderMarks(std::string tag) {
  if (tag.size() < 10 || tag.compare(0, 4, "ID3\x03", 4) != 0) return tag;
  const uint8_t tagFlags = static_cast<uint8_t>(tag[5]);
  if (tagFlags & 0x80) return tag;  // unsynchronised: the frames' bytes are not plain
  size_t pos = 10;
  if (tagFlags & 0x40) pos += 4 + size_t{ReadBigEndian32(tag, 10)};
  size_t added = 0;
  while (pos + 10 <= tag.size() && tag[pos] != '\0') {  // padding starts with a zero byte
    const std::string id = tag.substr(pos, 4);
    size_t size = ReadBigEndian32(tag, pos + 4);
    const size_t body = pos + 10;
    if (size > tag.size() - body) break;
    // Where the description starts: after the encoding, and the language of comments and lyrics.
    size_t description = 0;
    if (id == "COMM" || id == "USLT") description = body + 4;
    else if (id == "TXXX" || id == "WXXX") description = body + 1;
    const bool plain = (static_cast<uint8_t>(tag[pos + 9]) & 0xE0) == 0;  // not packed or grouped
    if (plain && description != 0 && description + 2 <= body + size && tag[body] == '\x01' &&
        tag[description] == '\0' && tag[description + 1] == '\0') {
      tag.insert(description, "\xFF\xFE", 2);
      size += 2;
      WriteBigEndian32(tag, pos + 4, static_cast<uint32_t>(size), 8);
      added += 2;
    }
    pos = body + size;
  }
  if (added) WriteBigEndian32(tag, 6, static_cast<uint32_t>(tag.size() - 10), 7);
  return tag;
}

// Puts the tag in place of the file's first oldTagSize bytes: the new file is written next to the
// old one and renamed over it, so that a failure leaves the old file whole.
bool ReplaceFileStart(const std::string& path, size_t oldTagSize, const std::string& tag) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string tmp = path + ".tag-XXXXXX";
  const int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  auto writeAll = [out](const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(out, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  };
  bool ok = ::fchmod(out, st.st_mode & 07777) == 0 && writeAll(tag.data(), tag.size()) &&
            ::lseek(in, static_cast<off_t>(oldTagSize), SEEK_SET) >= 0;
  std::vector<char> block(1 << 16);
  while (ok) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = writeAll(block.data(), static_cast<size_t>(n));
  }
  ::close(in);
  ok = ::close(out) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Mends the ID3v2 tag that id3lib has written at the start of the file (see
// AddMissingByteOrderMarks); a file that needs no mending is left untouched.
bool MendWrittenTag(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string tag(10, '\0');
  bool ok = std::fread(tag.data(), 1, tag.size(), f) == tag.size();
  if (ok && tag.compare(0, 3, "ID3") == 0) {
    const size_t size = (size_t{static_cast<uint8_t>(tag[6]) & 0x7Fu} << 21) |
                        (size_t{static_cast<uint8_t>(tag[7]) & 0x7Fu} << 14) |
                        (size_t{static_cast<uint8_t>(tag[8]) & 0x7Fu} << 7) |
                        (static_cast<uint8_t>(tag[9]) & 0x7Fu);
    tag.resize(10 + size);
    ok = std::fread(tag.data() + 10, 1, size, f) == size;
  }
  std::fclose(f);
  if (!ok) return false;
  std::string mended = AddMissingByteOrderMarks(tag);
  return mended == tag || ReplaceFileStart(path, tag.size(), mended);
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
  for (const char16_t unit : Utf8::ToUtf16(text)) {
    if (unit == 0) continue;  // a zero unit would end the text
    const unsigned char bytes[2] = {static_cast<unsigned char>(unit >> 8),
                                    static_cast<unsigned char>(unit & 0xFF)};
    unicode_t u;
    std::memcpy(&u, bytes, sizeof u);
    units.push_back(u);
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
    std::u16string units(count, u'\0');
    for (size_t i = 0; i < count; ++i)
      units[i] = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    return Utf8::FromUtf16(units);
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
  if (ID3_Frame* comment = tag.Find(ID3FID_COMMENT))
    if (ID3_Field* language = comment->GetField(ID3FN_LANGUAGE)) language->Set("eng");

  if (!(tag.Update(ID3TT_ID3V2) & ID3TT_ID3V2)) return false;
  return MendWrittenTag(path.GetText());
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
