/*
 * Checks the Profile settings store against real files in a temporary folder. Values go in through
 * static calls, are read back, and are read again after Reopen has saved the file, copied it to a
 * new path and made the copy current. Many tests therefore loop twice: pass 0 sees the store that
 * took the writes, pass 1 sees what was parsed from the copy. The store is shared by the whole
 * process, so which file is current matters to the order of calls. The remaining tests look at the
 * text on disk, deletion, failed saves, the default location and access from several threads.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Each test gets a settings file of its own.
class ProfileTest : public ::testing::Test {
protected:
  // Declared before m_dir, so it is constructed first and destroyed last, when m_dir is already
  // gone.
  testsupport::ScopedProfile m_profile;

  // Copies the settings file to a new path and switches to it, so that everything read
  // afterwards comes from the bytes on disk, not from what the store holds in memory.
  void Reopen() {
    // Writes reach the file some time after the call, so without this the copy could lack the
    // newest values.
    Profile::Flush();
    // The counter gives copy0.ini, copy1.ini and so on. A repeated name would make copy_file
    // throw, because by default it refuses an existing target.
    const std::string copy = m_dir.File("copy" + std::to_string(m_copies++) + ".ini");
    fs::copy_file(Profile::GetFile(), copy);
    Profile::SetFile(copy);
  }

  TempDir m_dir;
  int m_copies = 0;
};

TEST_F(ProfileTest, IntegersRoundTripAsPlainNumbers) {
  // Zero, both signs and the two ends of the int range. The index becomes the name, so INT_MIN at
  // index 4 is stored as Value4.
  const int values[] = {0, -1, 1, 42, INT_MIN, INT_MAX};
  for (size_t i = 0; i < std::size(values); ++i)
    ASSERT_TRUE(Profile::WriteInt("Settings", "Value" + std::to_string(i), values[i]));

  ASSERT_TRUE(Profile::Flush());
  const std::string text = ReadFile(Profile::GetFile());
  EXPECT_NE(text.find("Value1=-1"), std::string::npos) << text;
  EXPECT_NE(text.find("Value4=-2147483648"), std::string::npos) << text;
  EXPECT_NE(text.find("Value5=2147483647"), std::string::npos) << text;

  // The default of 7 is not among the values, so a lost entry cannot pass for a match.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < std::size(values); ++i)
      EXPECT_EQ(Profile::GetInt("Settings", "Value" + std::to_string(i), 7), values[i])
          << "value " << i << " pass " << pass;
    Reopen();
  }
}

TEST_F(ProfileTest, StringsRoundTripExactly) {
  // Strings that collide with the INI format: commas make lists, quotes, semicolons and brackets
  // are syntax, a leading @ marks typed values, and backslashes, percent signs and line breaks
  // need escaping. The rest try blanks at the ends, non-ASCII text and a very long value.
  const std::string cases[] = {
      "",
      " ",
      "  leading and trailing  ",
      "a,b, c",
      ",",
      "\"quoted\"",
      "\"",
      "'single'",
      "C:\\Music\\",
      "\\\\server\\share",
      "key=value; comment # hash",
      "[Section]",
      "@ByteArray(abc)",
      "@Variant(abc)",
      "@",
      "Grüße, Škoda, 日本語 ☃",
      "tab\tnew\nline\r",
      "%General%20x",
      std::string(100000, 'x') + ",end",
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    ASSERT_TRUE(Profile::WriteString("Strings", "S" + std::to_string(i), cases[i]));
  // The text "default" is not in the list, so an entry that vanished, the empty one included,
  // shows up as a mismatch.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(Profile::GetString("Strings", "S" + std::to_string(i), "default"), cases[i])
          << "case " << i << " pass " << pass;
    Reopen();
  }
}

TEST_F(ProfileTest, BinaryValuesKeepBytesAndSize) {
  std::vector<uint8_t> record(48);
  for (size_t i = 0; i < record.size(); ++i) {
    // zeros, 0xFF, control bytes and bytes followed by characters that look like hex digits
    const uint8_t pattern[] = {0x00, 0xFF, 0x01, 'a', 0x0F, 'F', '\\', '"', ',', '=', 0x80, '0'};
    // 48 bytes hold the 12-byte pattern exactly four times.
    record[i] = pattern[i % std::size(pattern)];
  }
  // The last three bytes are zero, so storage that treats the value as a C string would give back
  // one byte instead of four.
  const uint8_t dword[4] = {0x91, 0x00, 0x00, 0x00};
  // A null pointer with size 0 is accepted and stored. Reading it later must give a present but
  // empty value, which differs from the absent result for a missing name.
  ASSERT_TRUE(Profile::WriteBinary("Layouts", "Empty", nullptr, 0));
  ASSERT_TRUE(Profile::WriteBinary("Layouts", "Record", record.data(), record.size()));
  ASSERT_TRUE(Profile::WriteBinary("Layouts", "Mask", dword, sizeof dword));

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const auto empty = Profile::GetBinary("Layouts", "Empty");
    // Stops here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(Profile::GetBinary("Layouts", "Record"), record);
    EXPECT_EQ(Profile::GetBinary("Layouts", "Mask"), std::vector<uint8_t>(dword, dword + 4));
    EXPECT_FALSE(Profile::GetBinary("Layouts", "Missing").has_value());
    Reopen();
  }
}

// Binary values are not texts or numbers, and texts are not binary values.
TEST_F(ProfileTest, ValueKindsDoNotMix) {
  // The bytes are the characters 1 and 2. If binary data were read as text, the calls below would
  // return "12" and 12 instead of their defaults.
  const uint8_t bytes[] = {'1', '2'};
  ASSERT_TRUE(Profile::WriteBinary("Mix", "Bin", bytes, sizeof bytes));
  ASSERT_TRUE(Profile::WriteString("Mix", "Text", "12"));
  ASSERT_TRUE(Profile::WriteInt("Mix", "Int", 5));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(Profile::GetString("Mix", "Bin", "def"), "def");
    EXPECT_EQ(Profile::GetInt("Mix", "Bin", -3), -3);
    EXPECT_FALSE(Profile::GetBinary("Mix", "Text").has_value());
    EXPECT_FALSE(Profile::GetBinary("Mix", "Int").has_value());
    // Texts and numbers do convert into each other: "12" reads as 12 and the number 5 reads as
    // "5".
    EXPECT_EQ(Profile::GetInt("Mix", "Text", 0), 12);
    EXPECT_EQ(Profile::GetString("Mix", "Int"), "5");
    EXPECT_TRUE(Profile::HasValue("Mix", "Bin"));
    Reopen();
  }
}

TEST_F(ProfileTest, NonIntegerGivesDefault) {
  // Near misses for a strict decimal parser: digits followed by text, a fraction, hex, a lone
  // sign, a leading blank and a list. 2147483648 is INT_MAX + 1 and -2147483649 is INT_MIN - 1, so
  // overflow gives the default rather than a clamped value.
  const std::string cases[] = {"",      "abc", "12abc", "1.5",         "0x10",
                               "-",     "+",   " 7",    "2147483648", "-2147483649",
                               "1,2"};
  for (size_t i = 0; i < std::size(cases); ++i)
    ASSERT_TRUE(Profile::WriteString("Numbers", "N" + std::to_string(i), cases[i]));
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(Profile::GetInt("Numbers", "N" + std::to_string(i), 77), 77) << cases[i];
    Reopen();
  }
  EXPECT_EQ(Profile::GetInt("Numbers", "Missing", -5), -5);
  EXPECT_EQ(Profile::GetInt("NoSection", "Missing", 9), 9);
}

TEST_F(ProfileTest, NamesCompareIgnoringCaseAndKeepTheirFirstSpelling) {
  // The second write differs only in case, so it has to replace the first value instead of adding
  // a second name.
  ASSERT_TRUE(Profile::WriteInt("Settings", "DisableAutoCD", 1));
  ASSERT_TRUE(Profile::WriteInt("SETTINGS", "disableautocd", 2));
  // The same with a letter outside ASCII, so folding only A to Z is not enough.
  ASSERT_TRUE(Profile::WriteString("settings", "Ärger", "x"));
  ASSERT_TRUE(Profile::WriteString("Settings", "ärger", "y"));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(Profile::GetInt("sEtTiNgS", "DISABLEAUTOCD", 0), 2);
    EXPECT_EQ(Profile::GetString("Settings", "ÄRGER"), "y");
    EXPECT_EQ(Profile::GetValueNames("settings"), (std::vector<std::string>{"DisableAutoCD", "Ärger"}));
    Reopen();
  }
  const std::string text = ReadFile(Profile::GetFile());
  EXPECT_NE(text.find("[Settings]"), std::string::npos) << text;
  // This search is case-sensitive, so it shows that the later spellings did not reach the file.
  EXPECT_EQ(text.find("SETTINGS"), std::string::npos) << text;
  EXPECT_EQ(text.find("disableautocd"), std::string::npos) << text;
}

TEST_F(ProfileTest, NestedSections) {
  // A backslash in a section name separates levels, so MP3_Album is a section inside Templates and
  // Deeper lies inside that.
  ASSERT_TRUE(Profile::WriteString("Templates", "Current", "MP3_Album"));
  ASSERT_TRUE(Profile::WriteString("Templates\\MP3_Album", "Name", "%A\\%T"));
  ASSERT_TRUE(Profile::WriteInt("Templates\\MP3_Album\\Deeper", "Level", 3));
  ASSERT_TRUE(Profile::WriteInt("templates\\mp3_ALBUM", "Count", 2));

  ASSERT_TRUE(Profile::Flush());
  const std::string text = ReadFile(Profile::GetFile());
  EXPECT_NE(text.find("[Templates]"), std::string::npos) << text;
  // On disk the outermost level becomes the bracketed section and the inner levels become part of
  // the key.
  EXPECT_NE(text.find("MP3_Album\\Name="), std::string::npos) << text;

  Reopen();
  EXPECT_EQ(Profile::GetString("TEMPLATES\\mp3_album", "name"), "%A\\%T");
  EXPECT_EQ(Profile::GetInt("Templates\\MP3_Album\\deeper", "Level", 0), 3);
  // A listing holds the section's own values, not those of nested sections.
  EXPECT_EQ(Profile::GetValueNames("Templates"), std::vector<std::string>{"Current"});
  // Count was written after Name but comes first, so the order is not that of writing.
  EXPECT_EQ(Profile::GetValueNames("Templates\\MP3_Album"),
            (std::vector<std::string>{"Count", "Name"}));
  EXPECT_FALSE(Profile::HasValue("Templates", "Name"));

  // Deleting takes the nested Deeper section along and leaves the values of the parent. A second
  // delete finds nothing and returns false.
  EXPECT_TRUE(Profile::DeleteSection("templates\\mp3_album"));
  EXPECT_FALSE(Profile::HasValue("Templates\\MP3_Album", "Name"));
  EXPECT_FALSE(Profile::HasValue("Templates\\MP3_Album\\Deeper", "Level"));
  EXPECT_EQ(Profile::GetString("Templates", "Current"), "MP3_Album");
  EXPECT_FALSE(Profile::DeleteSection("Templates\\MP3_Album"));
}

// QSettings keeps top-level values in [General] and writes a section of that name differently.
TEST_F(ProfileTest, SectionNamedGeneral) {
  ASSERT_TRUE(Profile::WriteInt("General", "A", 1));
  ASSERT_TRUE(Profile::WriteInt("general", "B", 2));
  // The same name in another section must not be mixed up with the one in General.
  ASSERT_TRUE(Profile::WriteInt("Other", "A", 3));
  Reopen();
  EXPECT_EQ(Profile::GetInt("GENERAL", "a", 0), 1);
  EXPECT_EQ(Profile::GetInt("General", "B", 0), 2);
  EXPECT_EQ(Profile::GetInt("Other", "A", 0), 3);
  EXPECT_EQ(Profile::GetValueNames("general"), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ProfileTest, HandWrittenFileIsRead) {
  // The file is written before SetFile names it, so the store meets text it did not produce
  // itself.
  const std::string file = m_dir.File("hand.ini");
  WriteFile(file,
            "[FreeDB]\n"
            "Logging=1\n"
            "Path=\"/home/user/My Music/\"\n"
            "Order = 3 \n"
            "Bad=abc\n"
            "List=a, b\n");
  Profile::SetFile(file);
  EXPECT_EQ(Profile::GetInt("freedb", "LOGGING", 0), 1);
  EXPECT_EQ(Profile::GetString("FreeDB", "path"), "/home/user/My Music/");
  // The blanks around the equals sign and at the end of the line are not part of the value,
  // although a blank inside a stored string would make it no integer.
  EXPECT_EQ(Profile::GetInt("FreeDB", "Order", 0), 3);
  EXPECT_EQ(Profile::GetInt("FreeDB", "Bad", -1), -1);
  // QSettings splits an unquoted value at commas, yet the caller must get it back as one text.
  EXPECT_EQ(Profile::GetString("FreeDB", "List"), "a, b");
  EXPECT_EQ(Profile::GetInt("FreeDB", "List", -2), -2);
}

TEST_F(ProfileTest, DeleteValue) {
  ASSERT_TRUE(Profile::WriteInt("Del", "Keep", 1));
  ASSERT_TRUE(Profile::WriteInt("Del", "Gone", 2));
  // The name is found whatever its case. The return value tells whether something was removed, so
  // the repeat gives false.
  EXPECT_TRUE(Profile::DeleteValue("del", "GONE"));
  EXPECT_FALSE(Profile::DeleteValue("Del", "Gone"));
  EXPECT_FALSE(Profile::DeleteValue("Missing", "Gone"));
  Reopen();
  EXPECT_FALSE(Profile::HasValue("Del", "Gone"));
  EXPECT_EQ(Profile::GetInt("Del", "Gone", -1), -1);
  EXPECT_EQ(Profile::GetInt("Del", "Keep", 0), 1);
}

TEST_F(ProfileTest, ValuePersistsAcrossSwitchingFiles) {
  const std::string first = Profile::GetFile();
  ASSERT_TRUE(Profile::WriteString("Settings", "Language", "Deutsch"));
  const std::string second = m_dir.File("second.ini");
  // No Flush comes before the switch, so a SetFile that dropped pending writes would lose
  // "Deutsch" and fail the checks below.
  Profile::SetFile(second);
  EXPECT_EQ(Profile::GetFile(), second);
  EXPECT_EQ(Profile::GetString("Settings", "Language", "none"), "none");
  ASSERT_TRUE(Profile::WriteString("Settings", "Language", "Français"));
  Profile::SetFile(first);
  EXPECT_EQ(Profile::GetString("Settings", "Language"), "Deutsch");
  Profile::SetFile(second);
  EXPECT_EQ(Profile::GetString("Settings", "Language"), "Français");
  // The text is on disk, not only in memory.
  EXPECT_NE(ReadFile(first).find("Language=Deutsch"), std::string::npos);
}

TEST_F(ProfileTest, WritingCreatesTheFolder) {
  const std::string file = m_dir.File("a/b/Trackwright.ini");
  Profile::SetFile(file);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Profile::GetInt("S", "V", 4), 4);
  EXPECT_FALSE(fs::exists(m_dir.File("a")));  // reading creates nothing
  ASSERT_TRUE(Profile::WriteInt("S", "V", 5));
  ASSERT_TRUE(Profile::Flush());
  EXPECT_TRUE(fs::exists(file));
}

// Without a flush, a write reaches the file shortly after.
TEST_F(ProfileTest, WritesReachTheFileInTheBackground) {
  ASSERT_TRUE(Profile::WriteString("Settings", "Warm", "up"));
  ASSERT_TRUE(Profile::Flush());
  // No Flush follows here, since it would hide a background save that does not run.
  ASSERT_TRUE(Profile::WriteString("Settings", "Later", "saved"));
  EXPECT_TRUE(testsupport::WaitFor(
      [] { return ReadFile(Profile::GetFile()).find("Later=saved") != std::string::npos; }, 60000));
}

TEST_F(ProfileTest, FailedSaveIsReportedAndKeepsTheValues) {
  // A regular file in the place of a folder makes creating the folder fail for the superuser too,
  // which removed write permission would not.
  const std::string blocker = m_dir.File("blocker");
  const std::string file = m_dir.File("blocker/Trackwright.ini");
  WriteFile(blocker, "a file where the folder should be");
  Profile::SetFile(file);
  // The write itself succeeds because it changes the store in memory; the failure to save is
  // reported by Flush.
  ASSERT_TRUE(Profile::WriteInt("S", "V", 1));
  ASSERT_TRUE(Profile::WriteString("S", "T", "text"));
  EXPECT_FALSE(Profile::Flush());
  EXPECT_EQ(Profile::GetInt("S", "V", 0), 1);

  // Once the folder can be made, the values that were not saved are.
  fs::remove(blocker);
  // Nothing is written again before this call, so it succeeds in saving both values only if the
  // failed save left them pending.
  EXPECT_TRUE(Profile::Flush());
  EXPECT_EQ(Profile::GetString("S", "T"), "text");
  Profile::SetFile(m_dir.File("other.ini"));
  Profile::SetFile(file);
  EXPECT_EQ(Profile::GetInt("S", "V", 0), 1);
  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("V=1"), std::string::npos) << text;
  EXPECT_NE(text.find("T=text"), std::string::npos) << text;

  // Saves after that report their own result, not the earlier failure.
  ASSERT_TRUE(Profile::WriteInt("S", "V", 2));
  EXPECT_TRUE(Profile::Flush());
}

TEST_F(ProfileTest, DefaultFileFollowsTheConfigurationFolder) {
  const std::string previous = Profile::GetFile();
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The text is copied because setenv and unsetenv may invalidate what getenv returned. The
  // pointer is used later only to tell whether the variable was set.
  const std::string savedXdg = xdg ? xdg : "";
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  const char* config = std::getenv("TRACKWRIGHT_CONFIG_DIR");
  const std::string savedConfig = config ? config : "";
  // Removed so that it cannot decide the folder while the other two variables are tried.
  unsetenv("TRACKWRIGHT_CONFIG_DIR");

  setenv("XDG_CONFIG_HOME", "/nonexistent/config", 1);
  Profile::SetFile("");
  EXPECT_EQ(Profile::GetFile(), "/nonexistent/config/Quillware/Trackwright.ini");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/nonexistent/home", 1);
  // Called again after each change, so that the location is worked out from the new environment.
  Profile::SetFile("");
  EXPECT_EQ(Profile::GetFile(), "/nonexistent/home/.config/Quillware/Trackwright.ini");

  // XDG_CONFIG_HOME is unset at this point, so it needs restoring only if it had a value before.
  if (xdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (home) setenv("HOME", savedHome.c_str(), 1);
  if (config) setenv("TRACKWRIGHT_CONFIG_DIR", savedConfig.c_str(), 1);
  Profile::SetFile(previous);
}

// Workers read settings while the main thread writes them.
TEST_F(ProfileTest, ConcurrentReadersAndWriter) {
  ASSERT_TRUE(Profile::WriteInt("Shared", "Counter", 0));
  ASSERT_TRUE(Profile::WriteString("Shared", "Name", "start"));
  std::atomic<bool> done{false};
  // The readers count problems here and the main thread checks the sum after joining them.
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      int last = 0;
      while (!done) {
        // With -1 as default, a read that misses the value falls below the last one seen and is
        // counted as bad.
        const int v = Profile::GetInt("shared", "counter", -1);
        if (v < last) ++bad;  // values only grow
        last = v;
        // The name is "start" and then "n1" to "n200", so an empty result means a value was missed
        // during a write.
        if (Profile::GetString("Shared", "Name").empty()) ++bad;
        // The result is not needed; the call makes listing run alongside the writes.
        Profile::GetValueNames("Shared");
      }
    });
  }
  for (int i = 1; i <= 200; ++i) {
    ASSERT_TRUE(Profile::WriteInt("Shared", "Counter", i));
    ASSERT_TRUE(Profile::WriteString("Shared", "Name", "n" + std::to_string(i)));
  }
  // Has to come before the joins, because the readers loop until they see it.
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(Profile::GetInt("Shared", "Counter", 0), 200);
}

}  // namespace
