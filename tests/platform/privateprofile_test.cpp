/*
 * Checks reading and writing of INI-style files, each test working on its own temporary folder.
 * Many tests write raw bytes, make a call and compare the whole file, so an unwanted change
 * elsewhere shows up as clearly as a wrong value. Lookups ignore case and take the first matching
 * section and key, a rule that the tests for reading, writing and deleting all rely on. The later
 * tests turn to what surrounds a save: the parsed copy used for reads, file mode and links, writes
 * that fail, and readers running at the same time.
 */
#include "platform/PrivateProfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace pp = PrivateProfile;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Sorted because a directory iterator gives no fixed order. Comparing the full list shows whether
// a save left a temporary file behind.
std::vector<std::string> FolderEntries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class PrivateProfileTest : public ::testing::Test {
protected:
  TempDir m_dir;
  // Must stay declared after m_dir, as members are initialised in order and this one asks the
  // folder for a path.
  std::string m_file = m_dir.File("test.ini");
};

// The shape of a hand-kept file: comments, blank lines, odd spacing, lines that are neither
// keys nor sections, and mixed line ends.
const std::string kMixed =
    "; language file\r\n"
    "\r\n"
    "[Description]\r\n"
    "author = Someone  \r\n"
    "\r\n"
    "[Main]\n"
    "  101\t=  Open \r\n"
    "; a comment\r\n"
    "not a key line\r\n"
    "102=Close\r\n"
    "\r\n"
    "\r\n"
    "[Other]\r\n"
    "x=1";

TEST_F(PrivateProfileTest, InPlaceUpdateKeepsEveryOtherByte) {
  WriteFile(m_file, kMixed);
  ASSERT_TRUE(pp::WriteString(m_file, "MAIN", "101", "Öffnen"));
  std::string expected = kMixed;
  const std::string oldLine = "  101\t=  Open \r\n";
  // Only the changed line loses its odd spacing. It keeps its own CRLF, and the LF after [Main]
  // stays as it was.
  expected.replace(expected.find(oldLine), oldLine.size(), "101=Öffnen\r\n");
  EXPECT_EQ(ReadFile(m_file), expected);

  // Unchanged value: the file is not rewritten.
  const auto before = fs::last_write_time(m_file);
  ASSERT_TRUE(pp::WriteString(m_file, "main", "101", "Öffnen"));
  // Holds although the section was given in another case, since it is the stored value that is
  // compared.
  EXPECT_EQ(fs::last_write_time(m_file), before);
  EXPECT_EQ(ReadFile(m_file), expected);
}

TEST_F(PrivateProfileTest, MissingKeyGoesToTheEndOfItsSection) {
  WriteFile(m_file, kMixed);
  ASSERT_TRUE(pp::WriteString(m_file, "Main", "103", "Save"));
  std::string expected = kMixed;
  const std::string anchor = "102=Close\r\n";
  // The new key follows the last key line and so lands before the two blank lines that separate
  // the sections.
  expected.insert(expected.find(anchor) + anchor.size(), "103=Save\r\n");
  EXPECT_EQ(ReadFile(m_file), expected);

  // The last section has no line end on its last line.
  ASSERT_TRUE(pp::WriteString(m_file, "other", "y", "2"));
  // The 3 bytes replaced are the final "x=1". It first gets a line end, or the new key would be
  // glued to its value.
  expected.replace(expected.size() - 3, 3, "x=1\r\ny=2\r\n");
  EXPECT_EQ(ReadFile(m_file), expected);
}

TEST_F(PrivateProfileTest, MissingSectionGoesToTheEndOfTheFile) {
  WriteFile(m_file, kMixed);
  ASSERT_TRUE(pp::WriteString(m_file, "Playlist", "File1", "/music/a.mp3"));
  // kMixed ends without a line break, so the leading CRLF here only finishes "x=1"; no blank line
  // is put before the new header.
  EXPECT_EQ(ReadFile(m_file), kMixed + "\r\n[Playlist]\r\nFile1=/music/a.mp3\r\n");

  // A header-only section gets its first key right after the header.
  WriteFile(m_file, "[A]\r\n\r\n[B]\r\n");
  ASSERT_TRUE(pp::WriteString(m_file, "A", "k", "v"));
  EXPECT_EQ(ReadFile(m_file), "[A]\r\nk=v\r\n\r\n[B]\r\n");
}

TEST_F(PrivateProfileTest, WritingCreatesTheFile) {
  ASSERT_FALSE(pp::FileExists(m_file));
  // Reading a missing file gives the default and must not create the file.
  EXPECT_EQ(pp::GetString(m_file, "Playlist", "NumberOfEntries", "0"), "0");
  EXPECT_FALSE(pp::FileExists(m_file));
  ASSERT_TRUE(pp::WriteString(m_file, "playlist", "NumberOfEntries", "1"));
  ASSERT_TRUE(pp::WriteString(m_file, "Playlist", "File1", "/a b/c.mp3"));
  ASSERT_TRUE(pp::WriteString(m_file, "Playlist", "Version", "2"));
  EXPECT_TRUE(pp::FileExists(m_file));
  // The header keeps the spelling of the first write; the later writes to "Playlist" find that
  // same section.
  EXPECT_EQ(ReadFile(m_file), "[playlist]\r\nNumberOfEntries=1\r\nFile1=/a b/c.mp3\r\nVersion=2\r\n");
  EXPECT_EQ(pp::GetInt(m_file, "PLAYLIST", "numberofentries", 0), 1);
}

TEST_F(PrivateProfileTest, ReadingRules) {
  // The leading bytes are a UTF-8 byte order mark, which must not hide the first header. Blanks
  // around a value are trimmed before one matching pair of quotes is removed, so dq keeps its
  // inner blanks while a lone or mismatched quote stays. A line is split at its first equals sign,
  // which leaves "a=b=c" whole.
  WriteFile(m_file,
            "\xEF\xBB\xBF[Texts]\r\n"
            "plain=value\r\n"
            "spaced = \t inner  spaces \t \r\n"
            "dq=\"  quoted  \"\r\n"
            "sq='single'\r\n"
            "mixed=\"open'\r\n"
            "lone=\"\r\n"
            "inner=a \"b\" c\r\n"
            "empty=\r\n"
            "emptyq=\"\"\r\n"
            "eq=a=b=c\r\n"
            "Dup=first\r\n"
            "dup=second\r\n"
            ";comment=no\r\n"
            "[ÄRGER]\r\n"
            "Größe=big\r\n"
            "[texts]\r\n"
            "plain=second section\r\n"
            "only=in second\r\n"
            "[  Spaced  ]\r\n"
            "k=v\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"Texts", "plain", "value"},
      {"TEXTS", "PLAIN", "value"},  // the first section of that name wins
      {"Texts", "spaced", "inner  spaces"},
      {"Texts", "dq", "  quoted  "},
      {"Texts", "sq", "single"},
      {"Texts", "mixed", "\"open'"},
      {"Texts", "lone", "\""},
      {"Texts", "inner", "a \"b\" c"},
      {"Texts", "empty", ""},
      {"Texts", "emptyq", ""},
      {"Texts", "eq", "a=b=c"},
      {"Texts", "DUP", "first"},
      {"Texts", ";comment", "default"},
      {"Texts", "only", "default"},  // hidden behind the first [Texts]
      {"Texts", "missing", "default"},
      {"ärger", "GRÖßE", "big"},
      {"ärger", "größe", "big"},
      {"Spaced", "k", "v"},
      {"Missing", "k", "default"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pp::GetString(m_file, c.section, c.key, "default"), c.expected)
        << c.section << "/" << c.key;
  // Trailing blanks are trimmed from the default as well.
  EXPECT_EQ(pp::GetString(m_file, "Texts", "missing", "trailing   "), "trailing");
  // Names come in file order with their own spelling, and a repeated section is listed again even
  // though lookups never reach it.
  EXPECT_EQ(pp::GetSectionNames(m_file),
            (std::vector<std::string>{"Texts", "ÄRGER", "texts", "Spaced"}));
  // A repeated key is listed twice, but the comment line and the keys of the second [texts] are
  // left out.
  EXPECT_EQ(pp::GetKeyNames(m_file, "texts"),
            (std::vector<std::string>{"plain", "spaced", "dq", "sq", "mixed", "lone", "inner",
                                      "empty", "emptyq", "eq", "Dup", "dup"}));
  const auto lines = pp::GetSectionLines(m_file, "TEXTS");
  ASSERT_EQ(lines.size(), 12u);
  // Blanks around the equals sign and the value are gone here, but the next check shows that
  // quotes stay, unlike in GetString.
  EXPECT_EQ(lines[1], "spaced=inner  spaces");
  EXPECT_EQ(lines[2], "dq=\"  quoted  \"");
  EXPECT_TRUE(pp::GetKeyNames(m_file, "missing").empty());
}

TEST_F(PrivateProfileTest, LfOnlyAndLatin1Files) {
  WriteFile(m_file, "[CDDB]\nRemoteServer=freedb.example\nTitle=Caf\xE9\n\n[1a2b]\nTTITLE0=x\n");
  EXPECT_EQ(pp::GetString(m_file, "cddb", "remoteserver", ""), "freedb.example");
  // The lone byte E9 is not valid UTF-8, so it is read as Latin-1 and comes back as the two-byte
  // é.
  EXPECT_EQ(pp::GetString(m_file, "CDDB", "Title", ""), "Café");
  EXPECT_EQ(pp::GetString(m_file, "1A2B", "ttitle0", ""), "x");
  ASSERT_TRUE(pp::WriteString(m_file, "CDDB", "RemotePort", "8880"));
  // The added line ends in CRLF even in an LF file, and the E9 byte is written back unconverted.
  EXPECT_EQ(ReadFile(m_file),
            "[CDDB]\nRemoteServer=freedb.example\nTitle=Caf\xE9\nRemotePort=8880\r\n\n[1a2b]\nTTITLE0=x\n");
}

TEST_F(PrivateProfileTest, SizeIsCutOnCharacterBoundaries) {
  // The limit counts bytes and keeps one for a terminator. The utf value takes 1 + 2 + 3 + 1
  // bytes, so limit 3 leaves 2, which would split é and gives "a"; limit 7 leaves 6, just enough
  // for "aé日". Quotes are removed before cutting, and the default is cut too.
  WriteFile(m_file, "[S]\r\nascii=abcdefgh\r\nutf=aé日x\r\nq=\"abcdef\"\r\n");
  struct Case {
    const char* key;
    size_t maxChars;
    const char* expected;
  };
  const Case cases[] = {
      {"ascii", 0, ""},      {"ascii", 1, ""},         {"ascii", 5, "abcd"},
      {"ascii", 9, "abcdefgh"}, {"ascii", 100, "abcdefgh"},
      {"utf", 2, "a"},       {"utf", 3, "a"},          {"utf", 4, "aé"},
      {"utf", 5, "aé"},      {"utf", 6, "aé"},         {"utf", 7, "aé日"},
      {"q", 4, "abc"},       {"missing", 4, "def"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pp::GetString(m_file, "S", c.key, "default", c.maxChars), c.expected)
        << c.key << " " << c.maxChars;

  // Lines of any length.
  const std::string longValue(1 << 20, 'v');
  ASSERT_TRUE(pp::WriteString(m_file, "S", "long", longValue));
  EXPECT_EQ(pp::GetString(m_file, "S", "long", "", longValue.size() + 1), longValue);
  // Without an explicit limit the 1048576-byte value is cut to 65535 bytes, so longer values need
  // the limit passed in.
  EXPECT_EQ(pp::GetString(m_file, "S", "long", "").size(), 65535u);
}

TEST_F(PrivateProfileTest, Integers) {
  // Digits are read up to the first other character, so "12abc" gives 12. Without any digit, as in
  // "abc", "-" or an empty value, the default 99 is returned. 4294967295 wraps to -1 in 32 bits.
  WriteFile(m_file,
            "[N]\r\na=12\r\nb=-7\r\nc=+3\r\nd= 42 \r\ne=12abc\r\nf=abc\r\ng=\r\nh=\"5\"\r\n"
            "i=4294967295\r\nj=-\r\n");
  struct Case {
    const char* key;
    int expected;
  };
  const Case cases[] = {{"a", 12}, {"b", -7}, {"c", 3},   {"d", 42},  {"e", 12}, {"f", 99},
                        {"g", 99}, {"h", 5},  {"i", -1},  {"j", 99}, {"missing", 99}};
  for (const Case& c : cases) EXPECT_EQ(pp::GetInt(m_file, "n", c.key, 99), c.expected) << c.key;
}

TEST_F(PrivateProfileTest, LineBreaksInValuesBecomeSpaces) {
  ASSERT_TRUE(pp::WriteString(m_file, "S", "k", "one\r\ntwo\nthree\r[Injected]"));
  // Each CR and each LF becomes one space, so the CRLF leaves two. Kept as a line break, the last
  // one would have turned "[Injected]" into a real section header.
  EXPECT_EQ(ReadFile(m_file), "[S]\r\nk=one  two three [Injected]\r\n");
  EXPECT_EQ(pp::GetSectionNames(m_file), std::vector<std::string>{"S"});
  // Names that would read back as something else are refused.
  EXPECT_FALSE(pp::WriteString(m_file, "S", "a=b", "v"));
  EXPECT_FALSE(pp::WriteString(m_file, "S", "a\nb", "v"));
  EXPECT_FALSE(pp::WriteString(m_file, "S\r\n[T]", "k", "v"));
  EXPECT_FALSE(pp::WriteString(m_file, "", "k", "v"));
  EXPECT_FALSE(pp::WriteString(m_file, "S", "", "v"));
  // The refused calls have not touched the file.
  EXPECT_EQ(ReadFile(m_file), "[S]\r\nk=one  two three [Injected]\r\n");
}

TEST_F(PrivateProfileTest, ReadsBackAsWrittenAnswersAsTheFileDoes) {
  // Each value is written and read back for real; the predicate must say beforehand what
  // comes back.
  const struct {
    const char* name;
    std::string value;
    size_t maxChars;
    // The expected answer for both the real round trip and the predicate. The last two rows mark
    // the edge: a limit of 256 has room for 255 bytes.
    bool same;
  } cases[] = {
      {"plain", "one two", 256, true},
      {"inner blanks", "a  b\tc", 256, true},
      {"empty", "", 256, true},
      {"UTF-8", "Dvo\xC5\x99\xC3\xA1k", 256, true},
      {"a quote on one side", "\"half", 256, true},
      {"leading blank", " x", 256, false},
      {"trailing blanks", "0      ", 256, false},
      {"trailing tab", "x\t", 256, false},
      {"paired quotes", "\"both\"", 256, false},
      {"paired apostrophes", "'both'", 256, false},
      {"line break", "a\r\nb", 256, false},
      {"not UTF-8", "caf\xE9", 256, false},
      {"just fits", std::string(255, 'x'), 256, true},
      {"one too long", std::string(256, 'x'), 256, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pp::WriteString(m_file, "S", "k", c.value));
    // The default "missing" equals none of the values, so a key that was not found cannot pass as
    // a match.
    const bool same = pp::GetString(m_file, "S", "k", "missing", c.maxChars) == c.value;
    EXPECT_EQ(same, c.same);
    // Checked against the same column as the real round trip, so the predicate cannot drift from
    // what the file does.
    EXPECT_EQ(pp::ReadsBackAsWritten(c.value, c.maxChars), c.same);
  }
}

TEST_F(PrivateProfileTest, DeleteKeyAndSection) {
  WriteFile(m_file, kMixed);
  ASSERT_TRUE(pp::DeleteKey(m_file, "main", "102"));
  std::string expected = kMixed;
  // 11 is the length of "102=Close" plus its CRLF.
  expected.erase(expected.find("102=Close\r\n"), 11);
  EXPECT_EQ(ReadFile(m_file), expected);

  ASSERT_TRUE(pp::DeleteSection(m_file, "DESCRIPTION"));
  // A section reaches up to the next header, so the blank line after its last key goes with it.
  expected.erase(expected.find("[Description]"), std::string("[Description]\r\nauthor = Someone  \r\n\r\n").size());
  EXPECT_EQ(ReadFile(m_file), expected);
  EXPECT_EQ(pp::GetSectionNames(m_file), (std::vector<std::string>{"Main", "Other"}));

  // Deleting what is not there changes nothing.
  EXPECT_TRUE(pp::DeleteKey(m_file, "Main", "999"));
  EXPECT_TRUE(pp::DeleteSection(m_file, "Nowhere"));
  EXPECT_EQ(ReadFile(m_file), expected);
}

TEST_F(PrivateProfileTest, DuplicateSectionsAndKeys) {
  WriteFile(m_file, "[A]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\n");
  ASSERT_TRUE(pp::WriteString(m_file, "A", "K", "one"));
  // The first match is rewritten and keeps the file's spelling "k", although the caller passed
  // "K".
  EXPECT_EQ(ReadFile(m_file), "[A]\r\nk=one\r\nk=2\r\n[a]\r\nk=3\r\n");
  ASSERT_TRUE(pp::DeleteKey(m_file, "A", "k"));
  // Deleting removes only the first match, which brings the hidden duplicate to light. The section
  // delete below works the same way.
  EXPECT_EQ(pp::GetString(m_file, "A", "k", ""), "2");
  ASSERT_TRUE(pp::DeleteSection(m_file, "A"));
  EXPECT_EQ(ReadFile(m_file), "[a]\r\nk=3\r\n");
  EXPECT_EQ(pp::GetString(m_file, "A", "k", ""), "3");
}

// Text read one key at a time comes from a parsed copy; a change to the file, even one that
// keeps its size and is made at once, must be seen.
TEST_F(PrivateProfileTest, ChangesToTheFileAreSeen) {
  WriteFile(m_file, "[S]\r\nk=aaaa\r\n");
  EXPECT_EQ(pp::GetString(m_file, "S", "k", ""), "aaaa");
  // Same length and written straight after the read, so neither the size nor a coarse timestamp
  // can be relied on to reveal the change.
  WriteFile(m_file, "[S]\r\nk=bbbb\r\n");
  EXPECT_EQ(pp::GetString(m_file, "S", "k", ""), "bbbb");
  ASSERT_TRUE(pp::WriteString(m_file, "S", "k", "cccc"));
  EXPECT_EQ(pp::GetString(m_file, "S", "k", ""), "cccc");

  // An old file is trusted from the copy until its times change.
  WriteFile(m_file, "[S]\r\nk=dddd\r\n");
  // An hour back puts the file's modification time well clear of the moment it is read.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(m_file, old);
  EXPECT_EQ(pp::GetString(m_file, "S", "k", ""), "dddd");
  // Read a second time on purpose: the first read can fill the copy, and this one can be answered
  // from it.
  EXPECT_EQ(pp::GetString(m_file, "S", "k", ""), "dddd");
  WriteFile(m_file, "[S]\r\nk=eeee\r\n");
  fs::last_write_time(m_file, old);  // same size and modification time as the copy
  // Size and modification time alone would let the stale "dddd" through.
  EXPECT_EQ(pp::GetString(m_file, "S", "k", ""), "eeee");
  fs::remove(m_file);
  // A copy must not outlive its file.
  EXPECT_EQ(pp::GetString(m_file, "S", "k", "gone"), "gone");
}

TEST_F(PrivateProfileTest, StructBlocks) {
  const uint8_t small[] = {0x01, 0xAB};
  ASSERT_TRUE(pp::WriteStruct(m_file, "CDDB", "ProxyPassword", small, sizeof small));
  // The bytes in hex, followed by their sum as a check byte: 01 + AB = AC.
  EXPECT_EQ(pp::GetString(m_file, "CDDB", "ProxyPassword", ""), "01ABAC");

  std::vector<uint8_t> block(258);
  // As 37 is odd, the first 256 entries run through all byte values once, so each hex digit pair
  // is tried.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
  ASSERT_TRUE(pp::WriteStruct(m_file, "CDDB", "ProxyPassword", block.data(), block.size()));
  std::vector<uint8_t> read(258, 0);
  ASSERT_TRUE(pp::GetStruct(m_file, "cddb", "proxypassword", read.data(), read.size()));
  EXPECT_EQ(read, block);

  std::vector<uint8_t> untouched(258, 0x55);
  // The size must match exactly: 258 bytes are stored and 257 are asked for.
  EXPECT_FALSE(pp::GetStruct(m_file, "CDDB", "ProxyPassword", untouched.data(), 257));
  EXPECT_FALSE(pp::GetStruct(m_file, "CDDB", "Missing", untouched.data(), untouched.size()));
  std::string damaged = pp::GetString(m_file, "CDDB", "ProxyPassword", "");
  // Still valid hex, but the check byte no longer fits. Characters 10 and 11 hold byte 5, which is
  // 5 * 37 + 11 = 196, or C4; changing the C to 0 takes C0 off the sum.
  damaged[10] = damaged[10] == '0' ? '1' : '0';
  ASSERT_TRUE(pp::WriteString(m_file, "CDDB", "ProxyPassword", damaged));
  EXPECT_FALSE(pp::GetStruct(m_file, "CDDB", "ProxyPassword", untouched.data(), untouched.size()));
  // G is not a hex digit, so this fails on the text itself and not on the sum.
  damaged[10] = 'G';
  ASSERT_TRUE(pp::WriteString(m_file, "CDDB", "ProxyPassword", damaged));
  EXPECT_FALSE(pp::GetStruct(m_file, "CDDB", "ProxyPassword", untouched.data(), untouched.size()));
  // A failed read leaves the caller's buffer alone, so values put there beforehand survive.
  EXPECT_EQ(untouched, std::vector<uint8_t>(258, 0x55));
}

TEST_F(PrivateProfileTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  WriteFile(m_file, "[S]\r\nk=v\r\n");
  // A mode unlike the usual defaults, so the check below shows that the replacing file takes over
  // the old one's permissions.
  ASSERT_EQ(chmod(m_file.c_str(), 0640), 0);
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(pp::WriteString(m_file, "S", "k" + std::to_string(i), std::to_string(i)));
  ASSERT_TRUE(pp::DeleteKey(m_file, "S", "k3"));
  EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"test.ini"});
  EXPECT_EQ(fs::status(m_file).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Through a link, the file it points to is replaced and the link stays.
  const std::string link = m_dir.File("link.ini");
  fs::create_symlink(m_file, link);
  ASSERT_TRUE(pp::WriteString(link, "S", "viaLink", "1"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(pp::GetString(m_file, "S", "viaLink", ""), "1");
}

// A save that fails half-way (the file size limit stops the write) leaves the original file
// as it was and no temporary file behind.
TEST_F(PrivateProfileTest, FailedSaveKeepsTheOriginal) {
  const std::string original = "[S]\r\nk=v\r\n";
  WriteFile(m_file, original);

  struct sigaction ignore {}, previousAction {};
  // Writing past the size limit raises SIGXFSZ, which by default ends the process. When it is
  // ignored, the write fails with an error that the save can handle.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previousAction);
  rlimit previousLimit{};
  getrlimit(RLIMIT_FSIZE, &previousLimit);
  rlimit small = previousLimit;
  // Only the soft limit is lowered, so it can be raised again without privileges. The 1 MiB value
  // below runs well past these 64 KiB.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = pp::WriteString(m_file, "S", "big", std::string(1 << 20, 'x'));
  // Limit and signal handling are put back before any check, as both apply to the whole process,
  // gtest's own output included.
  setrlimit(RLIMIT_FSIZE, &previousLimit);
  sigaction(SIGXFSZ, &previousAction, nullptr);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(m_file), original);
  EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"test.ini"});
  // The failed value must not linger in the parsed copy either.
  EXPECT_EQ(pp::GetString(m_file, "S", "big", "none"), "none");

  // A missing folder: nothing is created.
  EXPECT_FALSE(pp::WriteString(m_dir.File("missing/x.ini"), "S", "k", "v"));
  EXPECT_FALSE(fs::exists(m_dir.File("missing")));
}

TEST_F(PrivateProfileTest, UnwritableFolderKeepsTheOriginal) {
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not stop root";
  const std::string original = "[S]\r\nk=v\r\n";
  WriteFile(m_file, original);
  // The file itself stays writable. What is blocked is creating or renaming entries in the folder,
  // which replacing it needs.
  ASSERT_EQ(chmod(m_dir.Str().c_str(), 0555), 0);
  const bool written = pp::WriteString(m_file, "S", "k", "new");
  // Restored before the checks, so that the folder can be emptied again whatever they find.
  chmod(m_dir.Str().c_str(), 0755);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(m_file), original);
  EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"test.ini"});
}

// Another program reading the file while it is saved sees the old file or the new one, whole.
TEST_F(PrivateProfileTest, ReadersNeverSeeAPartialFile) {
  // Sits at the very end and is never changed by the writer, so any complete version of the file,
  // old or new, ends with these bytes.
  const std::string tail = "[End]\r\nlast=1\r\n";
  WriteFile(m_file, "[S]\r\nk=0\r\n" + tail);
  std::atomic<bool> done{false};
  std::atomic<int> partial{0};
  std::atomic<int> layerMisses{0};
  std::thread raw([&] {
    while (!done) {
      const std::string bytes = ReadFile(m_file);
      // The length is tested first, because the subtraction would wrap around for a file shorter
      // than the tail.
      if (bytes.size() < tail.size() || bytes.compare(bytes.size() - tail.size(), tail.size(), tail) != 0)
        ++partial;
    }
  });
  // The same check through GetString: a miss here would mean that a half-written state had been
  // parsed.
  std::thread layer([&] {
    while (!done)
      if (pp::GetString(m_file, "End", "last", "") != "1") ++layerMisses;
  });
  // Value lengths cycle through 0, 1000 and so on up to 6000, so the file shrinks as well as grows
  // while it is being read.
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(pp::WriteString(m_file, "S", "k", std::string(static_cast<size_t>(i % 7) * 1000, 'a')));
  done = true;
  raw.join();
  layer.join();
  EXPECT_EQ(partial, 0);
  EXPECT_EQ(layerMisses, 0);
}

}  // namespace
