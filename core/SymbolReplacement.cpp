#include "core/SymbolReplacement.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "platform/Profile.h"
#include "platform/Utf8.h"
#include "resources/StringIds.h"

namespace {

const char* const kBuiltIn[][2] = {
    {"%20", " "}, {"_", " "},  {"  ", " "}, {"..", "."}, {"*", "x"},  {"\\", "-"}, {"/", "-"},
    {"?", "."},   {"\"", "'"}, {"|", "l"},  {"<", "["},  {">", "]"},  {":", "-"},
};

constexpr int kMaxPasses = 64;
// Tables longer than this are damaged settings, not something a user typed in.
constexpr int kMaxPairs = 1000;

// The length of the text after one pass of the pair over it.
int64_t LengthAfterPass(const CStr& text, std::string_view search, size_t replacementLength) {
  const std::string_view view(text.GetText(), static_cast<size_t>(text.GetLength()));
  int64_t matches = 0;
  for (size_t at = view.find(search); at != std::string_view::npos;
       at = view.find(search, at + search.size()))
    ++matches;
  return static_cast<int64_t>(view.size()) +
         matches * (static_cast<int64_t>(replacementLength) - static_cast<int64_t>(search.size()));
}

// A pair is applied until its search text is gone. A pair that could never finish that way
// (empty search text, or a replacement that holds the search text) is applied once. No pass
// makes the text longer than the limit. Both texts count up to a NUL, as the replacing does.
void ApplyPair(CStr& text, const std::string& searchText, const std::string& replacementText,
               int64_t limit) {
  const std::string_view search(searchText.c_str());
  const std::string_view replacement(replacementText.c_str());
  if (search.empty()) return;
  // Replacing can also make new matches at the seams; a pair that keeps doing so would never
  // end, so the passes are bounded (a run of n spaces needs about log2(n) of them).
  const int passes = replacement.find(search) != std::string_view::npos ? 1 : kMaxPasses;
  for (int pass = 0; pass < passes; ++pass) {
    if (replacement.size() > search.size() &&
        LengthAfterPass(text, search, replacement.size()) > limit)
      return;
    if (text.Replace(search.data(), replacement.data()) == 0) return;
  }
}

}  // namespace

unsigned GetCaseModeNameId(int mode) {
  return mode >= CaseAsIs && mode <= CaseInvert ? kStrCaseAsIs + static_cast<unsigned>(mode) : 0u;
}

void CSymbolReplacement::Clear() {
  m_search.clear();
  m_replace.clear();
}

void CSymbolReplacement::Add(const std::string& search, const std::string& replacement) {
  m_search.push_back(search);
  m_replace.push_back(replacement);
}

std::string CSymbolReplacement::GetReplacement(size_t i) const {
  return i < m_replace.size() ? m_replace[i] : std::string();
}

void CSymbolReplacement::Load(const std::string& section) {
  Clear();
  const int count = Profile::GetInt(section, "ItemsCount", -1);
  if (count == -1) {
    for (const auto& pair : kBuiltIn) Add(pair[0], pair[1]);
    return;
  }
  for (int i = 0; i < std::min(count, kMaxPairs); ++i) {
    const std::string search = Profile::GetString(section, "Search" + std::to_string(i), "NODATA");
    // A search text with a NUL in it was never typed in; it would match something else than
    // it says.
    if (search.find('\0') != std::string::npos) continue;
    Add(search, Profile::GetString(section, "Replace" + std::to_string(i), "NODATA"));
  }
}

void CSymbolReplacement::Apply(CStr& text) const {
  // The growth is bounded for the whole table, not per pair: pairs that each grow the text
  // (say "a" to "bbb", then "b" to "aa") would otherwise grow it exponentially.
  const int64_t limit = int64_t{text.GetLength()} * 4 + 1024;
  for (size_t i = 0; i < m_search.size(); ++i) {
    if (m_search[i] == "\\") continue;  // backslashes left in a name are folder separators
    text.Trim();
    ApplyPair(text, m_search[i], GetReplacement(i), limit);
    text.Trim();
  }
  text.Trim();
  text.TrimRight('.');
  text.TrimRight(' ');
  while (text.Find("\\\\") >= 0) text.Replace("\\\\", "\\");
}

CStr ReplaceSymbols(const CStr& text, const std::string& section) {
  CSymbolReplacement table;
  table.Load(section);
  CStr result(text);
  table.Apply(result);
  return result;
}

std::string ConvertCase(const std::string& text, int mode) {
  if (mode < CaseUpperFirstLetter || mode > CaseInvert || text.empty()) return text;
  if (mode == CaseLowerAll) return Utf8::ToLower(text);
  if (mode == CaseUpperAll) return Utf8::ToUpper(text);

  // The other modes work character by character; a character "has case" when its lower and
  // upper forms differ.
  struct Char {
    std::string lower, upper;
    bool hasCase() const { return lower != upper; }
  };
  std::vector<Char> chars;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    Utf8::Decode(text, pos);
    const std::string c = text.substr(start, pos - start);
    chars.push_back({Utf8::ToLower(c), Utf8::ToUpper(c)});
  }

  std::string out;
  out.reserve(text.size());
  switch (mode) {
    case CaseUpperFirstLetter:
      for (size_t i = 0; i < chars.size(); ++i) out += i == 0 ? chars[i].upper : chars[i].lower;
      break;
    case CaseUpperAllFirstLetters: {
      bool inWord = false;
      for (const Char& c : chars) {
        if (!inWord) {
          if (c.hasCase()) {
            out += c.upper;
            inWord = true;
          } else {
            out += c.lower;
          }
        } else if (c.hasCase()) {
          out += c.lower;
        } else {
          out += c.lower;
          if (c.lower != "'") inWord = false;
        }
      }
      break;
    }
    case CaseRandomize: {
      CaseRandom random(static_cast<unsigned>(std::time(nullptr)));
      for (const Char& c : chars) out += random.Next() < 0x4000 ? c.lower : c.upper;
      break;
    }
    case CaseInvert: {
      size_t pos = 0;
      for (const Char& c : chars) {
        const size_t start = pos;
        Utf8::Decode(text, pos);
        const std::string original = text.substr(start, pos - start);
        out += original == c.lower ? c.upper : c.lower;
      }
      break;
    }
  }
  return out;
}
