/*
 * Tests how tag texts are turned into cleaned-up names: case conversion, the symbol replacement
 * table with its fallback and limits, the expansion of album templates, and the number, time and
 * genre helpers these use. Table tests write a section into the profile as ItemsCount plus
 * numbered SearchN and ReplaceN entries, then read it back through Load or ReplaceSymbols. The
 * order of the pairs matters, as each works on the text left by the one before. The last tests
 * give tables that would grow a text without end, or hold damaged values, and check the limits.
 */
#include <gtest/gtest.h>

#include "core/AppSettings.h"
#include "core/Genres.h"
#include "core/SymbolReplacement.h"
#include "core/Templates.h"
#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(CaseConversion, Modes) {
  struct Row {
    const char* text;
    int mode;
    const char* expected;
  };
  // In the all-first-letters mode an apostrophe inside a word does not start a new one, but a
  // leading apostrophe or a digit does not use up the capital: "'tis" becomes "'Tis" and "3rd"
  // becomes "3Rd". Modes outside the known range, here 7 and -1, return the text unchanged.
  const Row rows[] = {
      {"hELLO wORLD", CaseAsIs, "hELLO wORLD"},
      {"hELLO wORLD", CaseUpperFirstLetter, "Hello world"},
      {"hELLO wORLD", CaseUpperAllFirstLetters, "Hello World"},
      {"rock'n'roll 3rd", CaseUpperAllFirstLetters, "Rock'n'roll 3Rd"},
      {"'tis here", CaseUpperAllFirstLetters, "'Tis Here"},
      {"MiXeD", CaseLowerAll, "mixed"},
      {"MiXeD", CaseUpperAll, "MIXED"},
      {"Hello", CaseInvert, "hELLO"},
      {"", CaseUpperFirstLetter, ""},
      {"x", 7, "x"},
      {"x", -1, "x"},
      // Letters beyond ASCII have case too.
      {"élan ÜBER", CaseUpperFirstLetter, "Élan über"},
      {"émile zola", CaseUpperAllFirstLetters, "Émile Zola"},
      {"ÄöÜ", CaseInvert, "äÖü"},
      {"straße", CaseUpperAll, "STRAßE"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ConvertCase(r.text, r.mode), r.expected) << r.text << " mode " << r.mode;
}

TEST(CaseConversion, RandomModeKeepsLettersAndRepeatsWithinASecond) {
  const std::string text = "the quick brown fox jumps over the lazy dog";
  std::string a, b;
  // Equal results are promised only within one second. If the clock ticked between the two
  // readings the pair proves nothing and is made again, up to five times.
  for (int tries = 0; tries < 5; ++tries) {
    const time_t before = time(nullptr);
    a = ConvertCase(text, CaseRandomize);
    b = ConvertCase(text, CaseRandomize);
    if (time(nullptr) == before) break;
  }
  EXPECT_EQ(a, b);
  // Lowering the result gives back the input, so only the case of letters was changed.
  EXPECT_EQ(ConvertCase(a, CaseLowerAll), text);
  EXPECT_NE(a, text) << "43 letters all lower case at random is practically impossible";
}

TEST(CaseConversion, GeneratorIsTheFifteenBitOne) {
  // The first three values for a fixed seed pin the arithmetic; any change to it would alter the
  // results of the random mode.
  CaseRandom r(1);
  EXPECT_EQ(r.Next(), 41);
  EXPECT_EQ(r.Next(), 18467);
  EXPECT_EQ(r.Next(), 6334);
}

class SymbolTableTest : public ::testing::Test {
protected:
  // googletest builds a new fixture for every TEST_F, so each test gets its own ScopedProfile. The
  // tests count on this: some expect the built-in table, which applies only while the section has
  // no stored one.
  testsupport::ScopedProfile profile;
};

TEST_F(SymbolTableTest, BuiltInTableWhenTheSectionHasNone) {
  CSymbolReplacement table;
  table.Load("SymbolReplacementID3toTag");
  ASSERT_EQ(table.GetCount(), 13u);
  EXPECT_EQ(table.GetSearch(5), "\\");
  EXPECT_EQ(table.GetReplacement(5), "-");

  struct Row {
    const char* text;
    const char* expected;
  };
  // A pair is repeated until its search text is gone, so three spaces shrink to one. Outer spaces
  // and trailing dots are removed as well: "x..y..." ends as "x.y", and "%20x%20" first turns into
  // " x " and then into "x".
  const Row rows[] = {{"a__b", "a b"},          {"x..y...", "x.y"},  {"05 - What?", "05 - What"},
                      {"a: b", "a- b"},         {"a   b", "a b"},    {"  padded  ", "padded"},
                      {"a\\\\b", "a\\b"},       {"C*D", "CxD"},      {"<x>", "[x]"},
                      {"say \"hi\"", "say 'hi'"}, {"a|b", "alb"},    {"%20x%20", "x"}};
  for (const Row& r : rows)
    EXPECT_EQ(ReplaceSymbols(r.text, "SymbolReplacementID3toTag"), r.expected) << r.text;
}

TEST_F(SymbolTableTest, StoredTables) {
  // A stored count of 0 is a table without pairs, not a missing one: the built-in pairs stay out
  // and the '?' remains. The outer spaces and trailing dots go all the same, so that trimming does
  // not depend on the table.
  Profile::WriteInt("T", "ItemsCount", 0);
  EXPECT_EQ(ReplaceSymbols("  a?b.. ", "T"), "a?b");

  Profile::WriteInt("T", "ItemsCount", 2);
  Profile::WriteString("T", "Search0", "a");
  Profile::WriteString("T", "Replace0", "b");
  CSymbolReplacement table;
  table.Load("T");
  ASSERT_EQ(table.GetCount(), 2u);
  // Entry 1 is counted but was not written, so both of its texts load as this placeholder.
  // Applied, the pair replaces the word by itself and changes nothing.
  EXPECT_EQ(table.GetSearch(1), "NODATA");
  EXPECT_EQ(table.GetReplacement(1), "NODATA");
  EXPECT_EQ(ReplaceSymbols("aaa NODATA", "T"), "bbb NODATA");
}

// A replacement that contains its own search text would match again after each pass, so such a
// pair gets a single pass: "a" to "aa" turns "banjo" into "baanjo". An empty search text is
// skipped.
TEST_F(SymbolTableTest, PairsThatWouldNeverFinishAreAppliedOnce) {
  Profile::WriteInt("T", "ItemsCount", 3);
  Profile::WriteString("T", "Search0", "");
  Profile::WriteString("T", "Replace0", "x");
  Profile::WriteString("T", "Search1", "a");
  Profile::WriteString("T", "Replace1", "aa");
  Profile::WriteString("T", "Search2", "o");
  Profile::WriteString("T", "Replace2", "[o]");
  EXPECT_EQ(ReplaceSymbols("banjo", "T"), "baanj[o]");
}

TEST_F(SymbolTableTest, BackslashReplacement) {
  EXPECT_EQ(GetBackslashReplacement("S"), "-");  // built-in table
  Profile::WriteInt("S", "ItemsCount", 1);
  Profile::WriteString("S", "Search0", "\\");
  Profile::WriteString("S", "Replace0", "_");
  EXPECT_EQ(GetBackslashReplacement("S"), "_");
  Profile::WriteString("S", "Search0", "x");
  // The table is stored but has no pair for a backslash, so the result falls back to "-", the same
  // text the built-in table gives.
  EXPECT_EQ(GetBackslashReplacement("S"), "-");  // no "\" pair
}

TEST_F(SymbolTableTest, AlbumTemplates) {
  theSettings.Load();
  CAlbumTagDefaults tags;
  tags.artist = "AC\\DC";
  tags.album = "Live <year>";
  tags.year = "1991";
  tags.genre = FindGenreByName("Pop/Funk");
  struct Row {
    const char* templ;
    int caseMode;
    const char* expected;
  };
  // The album itself contains "<year>", which is expanded too and gives "Live 1991". Tag names are
  // case-sensitive: "<Artist>" is not recognised, and its angle brackets become square ones
  // through the symbol table. That table also turns the slash of "Pop/Funk" into "-". An empty
  // comment leaves " - AC-DC", whose leading space is trimmed.
  const Row rows[] = {
      {"<artist> - <album>", 0, "AC-DC - Live 1991"},
      {"<year> - <album>", 4, "1991 - LIVE 1991"},
      {"<genre>", 0, "Pop-Funk"},
      {"<Artist> <unknown>", 0, "[Artist] [unknown]"},
      {"no tags at all?", 0, "no tags at all"},
      {"<comment> - <artist>", 0, "- AC-DC"},
      {"<number_of_tracks>/<play_time_all>", 0, "0-00.00"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ExpandAlbumTemplate(r.templ, tags, r.caseMode), r.expected) << r.templ;
}

TEST(TemplateHelpers, NumbersAndTimes) {
  EXPECT_EQ(FormatNumberTwoDigits(0), "00");
  EXPECT_EQ(FormatNumberTwoDigits(7), "07");
  EXPECT_EQ(FormatNumberTwoDigits(10), "10");
  // The zero is put in front of any number below ten, so a negative one gets it before its sign.
  EXPECT_EQ(FormatNumberTwoDigits(-1), "0-1");
  // 3725 seconds are 1 x 3600 + 2 x 60 + 5. The hours appear only when there are any, and a dot
  // separates the seconds.
  EXPECT_EQ(FormatPlayTime(3725), "01:02.05");
  EXPECT_EQ(FormatPlayTime(59), "00.59");
  EXPECT_EQ(FormatPlayTime(3600), "01:00.00");
}

TEST(Genres, TableAndLookups) {
  EXPECT_STREQ(GetGenreNameAt(14), "Blues");
  EXPECT_EQ(GetGenreId3At(14), 0);
  EXPECT_EQ(GetGenreId3At(31), 254);
  // 255 is returned for a table position without an ID3 number, as here, and also for a position
  // outside the table.
  EXPECT_EQ(GetGenreId3At(77), 255);
  EXPECT_EQ(GetGenreId3At(-1), 255);
  EXPECT_STREQ(GetGenreNameAt(-1), "");
  EXPECT_STREQ(GetGenreNameAt(128), "");
  EXPECT_EQ(FindGenreByName("rock"), 101);
  // Going from number to position and back must give the same number, so each of 0 to 125 has a
  // position of its own.
  for (int id3 = 0; id3 < 126; ++id3)
    EXPECT_EQ(GetGenreId3At(GetGenrePositionOfId3(id3)), id3) << id3;
  EXPECT_EQ(GetGenrePositionOfId3(126), -1);
}

}  // namespace

namespace {

TEST(SymbolTableGuards, PairsThatKeepMakingMatchesStopAndHugeCountsAreCut) {
  testsupport::ScopedProfile profile;
  Profile::WriteInt("T", "ItemsCount", 1);
  Profile::WriteString("T", "Search0", "ab");
  Profile::WriteString("T", "Replace0", "bbaa");
  // The replacement does not contain "ab", so a check for that alone would not catch this pair.
  // One pass turns "aabb" into "a" + "bbaa" + "b", which holds "ab" twice, and so the text keeps
  // growing until a limit stops it.
  const CStr result = ReplaceSymbols("aabb", "T");  // each pass makes new "ab" at the seams
  EXPECT_LT(result.GetLength(), 4096);

  // Pairs that each grow the text: the growth is bounded for the whole table (four times the
  // text and 1024 more), not per pair, where it would be exponential in the number of pairs.
  const std::string huge(1 << 20, 'b');
  const struct {
    const char* name;
    int pairs;
    const char* firstReplacement;
  } growing[] = {{"ten pairs", 10, "bbb"}, {"two hundred pairs", 200, "bbb"},
                 {"one huge replacement", 1, huge.c_str()}};
  for (const auto& c : growing) {
    SCOPED_TRACE(c.name);
    Profile::WriteInt("G", "ItemsCount", c.pairs);
    Profile::WriteString("G", "Search0", "a");
    Profile::WriteString("G", "Replace0", c.firstReplacement);
    // Odd pairs turn each 'b' into "aa" and even ones each 'a' into "bb", so every pair doubles
    // the text. Starting from 12 characters after pair 0, ten pairs would reach 12 x 2^9 = 6144.
    // Pairs left from the previous round are not read, as ItemsCount is rewritten first.
    for (int i = 1; i < c.pairs; ++i) {
      Profile::WriteString("G", "Search" + std::to_string(i), i % 2 ? "b" : "a");
      Profile::WriteString("G", "Replace" + std::to_string(i), i % 2 ? "aa" : "bb");
    }
    const CStr grown = ReplaceSymbols("aaaa", "G");
    EXPECT_GT(grown.GetLength(), 0);
    // Four times the 4 characters plus 1024 is 1040, the same bound for 10 pairs, 200 pairs and
    // the single 1 MiB replacement.
    EXPECT_LE(grown.GetLength(), 4 * 4 + 1024);
  }

  Profile::WriteInt("T", "ItemsCount", 2000000000);
  CSymbolReplacement table;
  table.Load("T");
  // Only entry 0 is stored here; the count is cut to 1000 before the remaining entries are filled
  // with the placeholder.
  EXPECT_EQ(table.GetCount(), 1000u);
}

TEST(SymbolTableGuards, ANulInsideAPairNeitherDefeatsTheBoundNorLoads) {
  testsupport::ScopedProfile profile;
  // A damaged settings file can hold a NUL inside a value; the replacing sees the text only up
  // to it, and so does the growth bound.
  const std::string nulSearch("t\0xyz", 5);
  {
    CSymbolReplacement table;
    // Add takes the pair as it is, without the refusal that Load applies. Compared at full length,
    // "tt" would not seem to contain the search text, and the pair would be repeated although
    // every pass makes new matches.
    table.Add(nulSearch, "tt");
    table.Add("a", std::string("b\0cccc", 6));
    CStr text("tat");
    table.Apply(text);
    // "t" to "tt" holds its own search text, so it is applied once; "a" becomes "b".
    EXPECT_EQ(text, "ttbtt");
  }
  // On load such a pair is refused; the others stay, in their order.
  Profile::WriteInt("T", "ItemsCount", 3);
  Profile::WriteString("T", "Search0", "o");
  Profile::WriteString("T", "Replace0", "0");
  Profile::WriteString("T", "Search1", nulSearch);
  Profile::WriteString("T", "Replace1", "tt");
  Profile::WriteString("T", "Search2", "a");
  Profile::WriteString("T", "Replace2", "4");
  // Makes sure the NUL survives being stored, so that the missing pair below is due to Load and
  // not to the profile.
  ASSERT_EQ(Profile::GetString("T", "Search1"), nulSearch);
  CSymbolReplacement table;
  table.Load("T");
  ASSERT_EQ(table.GetCount(), 2u);
  EXPECT_EQ(table.GetSearch(0), "o");
  // The refused pair leaves no gap: the third stored pair moves up to index 1.
  EXPECT_EQ(table.GetSearch(1), "a");
  EXPECT_EQ(ReplaceSymbols("total", "T"), "t0t4l");
}

}  // namespace
