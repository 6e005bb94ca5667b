#include "core/Templates.h"

#include "core/AppSettings.h"
#include "core/Genres.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"

#include <functional>
#include <iterator>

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

CStr ExpandAlbumTemplate(const CStr& templ, const CAlbumTagDefaults& tags, int caseMode) {
  CStr text(templ);
  const std::string bs = GetBackslashReplacement("SymbolReplacementID3toTag");
  const char* r = bs.c_str();
  CStr count;
  count.Format("%u", static_cast<unsigned>(GetTrackItemCount()));
  const struct {
    const char* tag;
    std::function<CStr()> value;
  } steps[] = {
      {"<genre>", [&] { return CStr(GetGenreNameAt(tags.genre)); }},
      {"<artist>", [&] { return tags.artist; }},
      {"<album>", [&] { return tags.album; }},
      {"<year>", [&] { return tags.year; }},
      {"<composer>", [&] { return tags.composer; }},
      {"<orig_artist>", [&] { return tags.origArtist; }},
      {"<copyright>", [&] { return tags.copyright; }},
      {"<url>", [&] { return tags.url; }},
      {"<encoded_by>", [&] { return tags.encodedBy; }},
      {"<bitrate>", [&] { return theSettings.GetBitrateText(); }},
      {"<comment>", [&] { return tags.comment; }},
      {"<number_of_tracks>", [&] { return count; }},
      {"<play_time_all>", [&] { return FormatPlayTimeAll(); }},
  };
  if (text.Find('<') >= 0) {
    for (const auto& step : steps) {
      // Genre names hold no backslash but may hold '/' ("Pop/Funk"), a separator here.
      if (!ReplaceTemplateTag(text, step.tag, step.value(), r, nullptr)) break;
    }
  }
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
  const struct {
    const char* tag;
    std::function<CStr()> value;
  } steps[] = {
      {"<title>", [&] { return tags.title; }},
      {"<genre>", [&] { return tags.GetGenreName(); }},
      {"<number>", [&] { return FormatNumberTwoDigits(tags.track); }},
      {"<counter>",
       [&] {
         CStr format, counter;
         format.Format("%%0%dd", mask.counterLength);
         counter.Format(format.GetText(), mask.counterStart + position);
         return counter;
       }},
      {"<filenumber>", [&] { return CStr(); }},
      {"<artist>", [&] { return tags.artist; }},
      {"<album>", [&] { return tags.album; }},
      {"<year>", [&] { return tags.year; }},
      {"<composer>", [&] { return tags.composer; }},
      {"<orig_artist>", [&] { return tags.origArtist; }},
      {"<copyright>", [&] { return tags.copyright; }},
      {"<url>", [&] { return tags.url; }},
      {"<encoded_by>", [&] { return tags.encodedBy; }},
      {"<playtime>", [&] { return playTime; }},
      {"<bitrate>", [&] { return bitrateText; }},
      {"<filename>", [&] { return fileName; }},
      {"<comment>", [&] { return tags.comment; }},
      {"<number_of_tracks>",
       [&] {
         CStr count;
         count.Format("%u", static_cast<unsigned>(GetTrackItemCount()));
         return count;
       }},
      {"<play_time_all>", [&] { return FormatPlayTimeAll(); }},
  };
  int identifying = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    // Every value is neutralised, also those that hold no backslash: a genre name may hold '/'.
    int* counter = i < 5 ? &identifying : nullptr;
    if (!ReplaceTemplateTag(text, steps[i].tag, steps[i].value(), r, counter)) break;
  }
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
