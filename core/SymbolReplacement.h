// Symbol-replacement tables (search text → replacement) and the letter-case modes of output names.
#pragma once

#include <string>
#include <vector>

#include "core/Str.h"

enum CaseConversionMode : int {
  CaseAsIs = 0,
  CaseUpperFirstLetter = 1,
  CaseUpperAllFirstLetters = 2,
  CaseLowerAll = 3,
  CaseUpperAll = 4,
  CaseRandomize = 5,
  CaseInvert = 6,
};
// String id of a case mode's display text (kStrCaseAsIs + mode); 0 for an unknown mode.
unsigned GetCaseModeNameId(int mode);

class CSymbolReplacement {
public:
  // Replaces both lists with the section's table; a missing "ItemsCount" gives the built-in one.
  void Load(const std::string& section);
  void Clear();

  size_t GetCount() const { return m_search.size(); }
  const std::string& GetSearch(size_t i) const { return m_search[i]; }
  // A pair without a replacement at its position counts as the empty replacement.
  std::string GetReplacement(size_t i) const;
  void Add(const std::string& search, const std::string& replacement);

  // Applies every pair except the "\" pair, then trims and cleans the text.
  void Apply(CStr& text) const;

private:
  std::vector<std::string> m_search;
  std::vector<std::string> m_replace;
};

// The text after that section's table.
CStr ReplaceSymbols(const CStr& text, const std::string& section);

// Letter case by one of the modes above; any other mode leaves the text unchanged.
std::string ConvertCase(const std::string& text, int mode);

// The 15-bit generator behind the random case mode, seeded with the time in seconds at every
// conversion so that the same text in the same second gets the same result.
class CaseRandom {
public:
  explicit CaseRandom(unsigned seed) : m_state(seed) {}
  int Next() {  // 0 .. 32767
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7FFF);
  }

private:
  unsigned m_state;
};
