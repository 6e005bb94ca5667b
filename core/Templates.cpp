#include "core/Templates.h"

#include "core/AppSettings.h"
#include "core/Genres.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"

#include <functional>

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The replacement of a separator may not be a separator itself (a user's "\" pair may say "/").
std::string CleanReplacement(const char* replacement) {
  std::string r;
  for (const char* p = replacement; p && *p; ++p)
    if (*p != '\\' && *p != '/' && !IsControl(static_cast<unsigned char>(*p))) r += *p;
  return r;
}

// What a tag value may not carry into a name: separators and control characters.
CStr NeutraliseValue(const CStr& value, const char* replacement) {
  CStr v(value);
  const std::string r = CleanReplacement(replacement);
  for (const char sep : {'\\', '/'}) {
    if (r.size() == 1) {
      v.Replace(sep, r[0]);
    } else {
      v.Replace(sep, r.c_str());
    }
  }
  CStr clean(v.GetLength());
  for (int i = 0; i < v.GetLength(); ++i) {
    const auto c = static_cast<unsigned char>(v[i]);
    if (!IsControl(c)) clean += static_cast<char>(c);
  }
  return clean;
}

}  // namespace

bool ReplaceTemplateTag(CStr& text, const char* tag, const CStr& value,
                        const char* backslashReplacement, int* counter) {
  const CStr v = backslashReplacement ? NeutraliseValue(value, backslashReplacement) : value;
  const int n = text.Replace(tag, v.GetText());
  if (counter) *counter += n;
  return text.Find('<') >= 0;
}

std::string GetBackslashReplacement(const std::string& section) {
  CSymbolReplacement table;
  table.Load(section);
  for (size_t i = 0; i < table.GetCount(); ++i)
    if (table.GetSearch(i) == "\\") return table.GetReplacement(i);
  return "-";
}

CStr SanitizePath(const CStr& text) {
  CStr result(text);
  theSettings.GetSymbolTable().Apply(result);
  return result;
}

CStr FormatPlayTime(unsigned total) {
  CStr text;
  const unsigned minutes = total / 60, seconds = total % 60;
  if (minutes >= 60)
    text.Format("%02u:%02u.%02u", total / 3600, minutes % 60, seconds);
  else
    text.Format("%02u.%02u", minutes, seconds);
  return text;
}

CStr FormatPlayTimeAll() { return FormatPlayTime(static_cast<unsigned>(GetTrackListTotalSeconds())); }

void FormatTrackTime(int seconds, CStr& text) {
  if (seconds >= 3600)
    text.Format("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    text.Format("%02d:%02d", seconds / 60, seconds % 60);
}

CStr FormatNumberTwoDigits(int number) {
  CStr text;
  text.Format(number < 10 ? "0%d" : "%d", number);
  return text;
}

namespace {

enum class TemplateTag {
  Title, Genre, Number, Counter, FileNumber, Artist, Album, Year, Composer, OrigArtist, Copyright,
  Url, EncodedBy, PlayTime, Bitrate, FileName, Comment, NumberOfTracks, PlayTimeAll
};

// The tags of both templates in the order they are replaced; the album template knows those of
// the album-wide texts and the list, the file template all of them. The first five identify a
// file (a name without any of them gets the track number in front).
constexpr struct {
  const char* text;
  TemplateTag tag;
  bool album;
  bool identifies;
} kTemplateTags[] = {
    {"<title>", TemplateTag::Title, false, true},
    {"<genre>", TemplateTag::Genre, true, true},
    {"<number>", TemplateTag::Number, false, true},
    {"<counter>", TemplateTag::Counter, false, true},
    {"<filenumber>", TemplateTag::FileNumber, false, true},
    {"<artist>", TemplateTag::Artist, true, false},
    {"<album>", TemplateTag::Album, true, false},
    {"<year>", TemplateTag::Year, true, false},
    {"<composer>", TemplateTag::Composer, true, false},
    {"<orig_artist>", TemplateTag::OrigArtist, true, false},
    {"<copyright>", TemplateTag::Copyright, true, false},
    {"<url>", TemplateTag::Url, true, false},
    {"<encoded_by>", TemplateTag::EncodedBy, true, false},
    {"<playtime>", TemplateTag::PlayTime, false, false},
    {"<bitrate>", TemplateTag::Bitrate, true, false},
    {"<filename>", TemplateTag::FileName, false, false},
    {"<comment>", TemplateTag::Comment, true, false},
    {"<number_of_tracks>", TemplateTag::NumberOfTracks, true, false},
    {"<play_time_all>", TemplateTag::PlayTimeAll, true, false},
};

// The values that a track's tag record and the album-wide tags have in common.
template <class Tags>
CStr SharedTagValue(const Tags& tags, TemplateTag tag) {
  switch (tag) {
    case TemplateTag::Genre: return CStr(GetGenreNameAt(tags.genre));
    case TemplateTag::Artist: return tags.artist;
    case TemplateTag::Album: return tags.album;
    case TemplateTag::Year: return tags.year;
    case TemplateTag::Composer: return tags.composer;
    case TemplateTag::OrigArtist: return tags.origArtist;
    case TemplateTag::Copyright: return tags.copyright;
    case TemplateTag::Url: return tags.url;
    case TemplateTag::EncodedBy: return tags.encodedBy;
    case TemplateTag::Comment: return tags.comment;
    case TemplateTag::NumberOfTracks: {
      CStr count;
      count.Format("%u", static_cast<unsigned>(GetTrackItemCount()));
      return count;
    }
    case TemplateTag::PlayTimeAll: return FormatPlayTimeAll();
    default: return CStr();
  }
}

// Replaces the tags of the table in order (the album's only, or all), each value made safe with
// the backslash replacement, until no '<' is left. A value is asked for only when its tag can
// still occur. Returns the number of identifying tags replaced.
int ReplaceTemplateTags(CStr& text, bool albumOnly, const char* backslashReplacement,
                        const std::function<CStr(TemplateTag)>& valueOf) {
  int identifying = 0;
  if (text.Find('<') < 0) return 0;
  for (const auto& entry : kTemplateTags) {
    if (albumOnly && !entry.album) continue;
    int* counter = entry.identifies ? &identifying : nullptr;
    if (!ReplaceTemplateTag(text, entry.text, valueOf(entry.tag), backslashReplacement, counter)) break;
  }
  return identifying;
}

}  // namespace

CStr ExpandAlbumTemplate(const CStr& templ, const CAlbumTagDefaults& tags, int caseMode) {
  CStr text(templ);
  const std::string bs = GetBackslashReplacement("SymbolReplacementID3toTag");
  ReplaceTemplateTags(text, true, bs.c_str(), [&](TemplateTag tag) {
    return tag == TemplateTag::Bitrate ? theSettings.GetBitrateText() : SharedTagValue(tags, tag);
  });
  text = SanitizePath(text);
  return CStr(ConvertCase(text.ToStdString(), caseMode));
}

CStr MakeSafeFileName(const CStr& name, const char* separatorReplacement) {
  CStr result = NeutraliseValue(name, separatorReplacement);
  if (result == "." || result == "..") result.Empty();
  return result;
}

CStr ExpandFileTemplate(const CStr& templ, const CTrackTags& tags, bool& identified,
                        const CStr& playTime, const CStr& bitrateText, const CStr& fileName,
                        int position) {
  CStr text(templ);
  const std::string bs = GetBackslashReplacement("SymbolReplacementID3toTag");
  const char* r = bs.c_str();
  const CFileNameMask mask = theSettings.GetFileMask();
  const int identifying = ReplaceTemplateTags(text, false, r, [&](TemplateTag tag) {
    switch (tag) {
      case TemplateTag::Title: return tags.title;
      case TemplateTag::Number: return FormatNumberTwoDigits(tags.track);
      case TemplateTag::Counter: {
        CStr format, counter;
        format.Format("%%0%dd", mask.counterLength);
        counter.Format(format.GetText(), mask.counterStart + position);
        return counter;
      }
      case TemplateTag::PlayTime: return playTime;
      case TemplateTag::Bitrate: return bitrateText;
      case TemplateTag::FileName: return fileName;
      default: return SharedTagValue(tags, tag);
    }
  });
  identified = identifying != 0;
  text = SanitizePath(text);
  // The result names one file: the symbol table may not have turned anything into a separator.
  text = MakeSafeFileName(text, r);
  return CStr(ConvertCase(text.ToStdString(), mask.caseConversion));
}

CStr MakeSafeFolderPart(const CStr& folderPart) {
  CStr result;
  const std::string s = folderPart.ToStdString();
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find_first_of("\\/", start);
    if (end == std::string::npos) end = s.size();
    std::string name = s.substr(start, end - start);
    if (!name.empty() && name != "." && name != "..") {
      result += name.c_str();
      result += '\\';
    }
    start = end + 1;
  }
  return result;
}
