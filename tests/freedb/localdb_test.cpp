/*
 * Runs CLocalDatabase against real files in a temporary folder and checks both the records it
 * returns and the raw bytes on disk. One layout keeps each entry in its own file, named by disc id
 * inside a category folder; the other gathers entries in range files such as "7ato7a", where a
 * "#FILENAME=" marker starts each entry. The tests put folder and mode into the Profile before
 * they construct the database object, store albums built by Album, and look them up with the
 * sparse records from Probe. Because the settings live outside the objects, the "FreeDB" section
 * is deleted again after a test.
 */
#include "freedb/LocalDatabase.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

#include "freedb/AlbumList.h"
#include "platform/Profile.h"
#include "tests/support/FreedbFakes.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Describe;
using testsupport::MakeAlbum;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Builds a complete record whose texts all derive from the title, so entries that get mixed up
// show in a comparison. At 75 frames a second, tracks start 200 seconds apart: three tracks give
// offsets 150, 15150 and 30150 and a length of 660 seconds, which lies beyond the last start at
// 402 seconds.
CAlbumInfo Album(const std::string& discId, const std::string& category, const std::string& title,
                 int tracks = 3) {
  std::vector<int> frames;
  for (int i = 0; i < tracks; ++i) frames.push_back(150 + i * 15000);
  CAlbumInfo album = MakeAlbum("Artist of " + title, title, frames, 60 + tracks * 200);
  album.SetDiscId(discId);
  album.SetCategory(category);
  album.SetYear("2001");
  album.SetExtraInfo("notes on " + title);
  return album;
}

// Makes a lookup key without texts or tracks, so whatever a test later finds in the record came
// from the database. Leave the category out for Query, which searches across categories; ReadAlbum
// and DeleteAlbum are given one.
CAlbumInfo Probe(const std::string& discId, const std::string& category = {}) {
  CAlbumInfo album;
  album.SetDiscId(discId);
  if (!category.empty()) album.SetCategory(category);
  return album;
}

// Flattens a list to "category:discid:title" strings and sorts them, so that comparisons do not
// depend on the order in which the file system returns folders and files.
std::vector<std::string> Titles(const CAlbumList& list) {
  std::vector<std::string> titles;
  for (int i = 0; i < list.GetCount(); ++i)
    titles.push_back(list.GetAt(i).GetCategory() + ":" + list.GetAt(i).GetDiscId() + ":" +
                     list.GetAt(i).GetTitle());
  std::sort(titles.begin(), titles.end());
  return titles;
}

// Runs each TEST_P body once per layout: parameter 0 is the one-file-per-entry layout, 1 the
// range-file layout. SetUp only stores the path and leaves the database folder uncreated, so a
// test starts with no database on disk.
class LocalDatabaseTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    Profile::WriteString("FreeDB", "LocalDBPath", m_folder);
    Profile::WriteInt("FreeDB", "LocalDBMode", GetParam());
  }
  void TearDown() override { Profile::DeleteSection("FreeDB"); }
  bool Windows() const { return GetParam() != 0; }

  TempDir m_dir;
  // Initialised from m_dir, so it has to stay declared after it; members are constructed in
  // declaration order.
  std::string m_folder = m_dir.Folder() + "database/";
};

TEST_P(LocalDatabaseTest, StoreFindReadDeleteEnumerate) {
  CLocalDatabase db;
  EXPECT_EQ(db.GetFolder(), m_folder);
  EXPECT_EQ(db.IsWindowsMode(), Windows());
  db.Open(true);
  // Alpha and Beta share the first byte 7a and the category, so in Windows mode both land in
  // rock/7ato7a, and the rewrite and delete further down have a neighbour to preserve.
  CAlbumInfo a = Album("7a0b1c03", "rock", "Alpha");
  CAlbumInfo b = Album("7a55aa02", "rock", "Beta", 2);
  CAlbumInfo c = Album("0c000101", "misc", "Gamma", 1);
  // A track artist that differs from the album artist is what makes IsCompilation true after the
  // entry is read back.
  c.GetTrack(0).SetArtist("Guest");
  for (CAlbumInfo* album : {&a, &b, &c}) ASSERT_TRUE(db.WriteAlbum(*album));

  CAlbumList found;
  CAlbumInfo probe = Probe("7a0b1c03");
  ASSERT_TRUE(db.Query(probe, found));
  ASSERT_EQ(found.GetCount(), 1);
  CAlbumInfo expected = a;
  // Query marks its results as coming from the local database, so the expected copy needs the same
  // origin before the two are compared.
  expected.SetOrigin(kOriginLocalDatabase);
  EXPECT_EQ(Describe(found.GetAt(0)), Describe(expected));
  EXPECT_EQ(found.GetAt(0).GetOrigin(), kOriginLocalDatabase);

  CAlbumInfo read = Probe("0c000101", "misc");
  ASSERT_TRUE(db.ReadAlbum(read));
  EXPECT_EQ(Describe(read), Describe(c));
  EXPECT_TRUE(read.IsCompilation());

  CAlbumList all;
  ASSERT_TRUE(db.EnumerateAlbums(all));
  EXPECT_EQ(Titles(all), (std::vector<std::string>{"misc:0c000101:Gamma", "rock:7a0b1c03:Alpha",
                                                   "rock:7a55aa02:Beta"}));

  // Writing again replaces the entry.
  CAlbumInfo renamed = Album("7a0b1c03", "rock", "Alpha Remastered");
  ASSERT_TRUE(db.WriteAlbum(renamed));
  CAlbumInfo again = Probe("7a0b1c03", "rock");
  ASSERT_TRUE(db.ReadAlbum(again));
  EXPECT_EQ(again.GetTitle(), "Alpha Remastered");
  // Emptied first so that the count below reflects this listing alone. It must stay at three,
  // since the rewrite may not add a fourth entry.
  all.Clear();
  db.EnumerateAlbums(all);
  EXPECT_EQ(all.GetCount(), 3);
  if (Windows()) {
    const std::string file = ReadFile(m_folder + "rock/7ato7a");
    EXPECT_EQ(std::count(file.begin(), file.end(), '#') > 0, true);
    // Equal first and last positions mean the marker is not repeated: the old Alpha entry was
    // replaced, not left beside the new one.
    EXPECT_EQ(file.find("#FILENAME=7a0b1c03"), file.rfind("#FILENAME=7a0b1c03"));
  }

  ASSERT_TRUE(db.DeleteAlbum(b));
  // The entry is already gone, and deleting something absent reports failure.
  EXPECT_FALSE(db.DeleteAlbum(b));
  found.Clear();
  CAlbumInfo gone = Probe("7a55aa02");
  EXPECT_FALSE(db.Query(gone, found));
  all.Clear();
  db.EnumerateAlbums(all);
  EXPECT_EQ(Titles(all), (std::vector<std::string>{"misc:0c000101:Gamma",
                                                   "rock:7a0b1c03:Alpha Remastered"}));
  db.Close();
}

TEST_P(LocalDatabaseTest, PathsStayInsideTheDatabase) {
  CLocalDatabase db;
  // Covers parent steps, both kinds of separator, a drive prefix and the empty name. "Foo" holds
  // no path characters at all, so a check for separators alone would not reject it: the name
  // itself has to be a known category.
  const char* const badCategories[] = {"..", ".", "", "rock/..", "../rock", "a\\b", "c:",
                                       "Foo", "rock/x"};
  for (const char* category : badCategories) {
    SCOPED_TRACE(std::string("category ") + category);
    CAlbumInfo album = Album("7a0b1c03", category, "x");
    EXPECT_FALSE(db.WriteAlbum(album));
    EXPECT_FALSE(db.ReadAlbum(album));
    EXPECT_FALSE(db.DeleteAlbum(album));
  }
  // Path steps, non-hex letters, nine digits and a trailing blank. Eight hex digits are the upper
  // limit, and the id must be refused by all four operations because it ends up in a file name or
  // marker.
  const char* const badIds[] = {"../../x", "zz", "123456789", "12/34", "7a0b1c0 ", ".."};
  for (const char* id : badIds) {
    SCOPED_TRACE(std::string("disc id ") + id);
    CAlbumInfo album = Album(id, "rock", "x");
    EXPECT_FALSE(db.WriteAlbum(album));
    EXPECT_FALSE(db.ReadAlbum(album));
    EXPECT_FALSE(db.DeleteAlbum(album));
    CAlbumList found;
    EXPECT_FALSE(db.Query(album, found));
  }
  // Nothing was made anywhere.
  EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

TEST_P(LocalDatabaseTest, CategoryFoldersIgnoreLetterCase) {
  // The folder exists as "Rock" before the album is written as "rock". The write has to reuse it;
  // a second folder differing only in case would split the category on a case-sensitive file
  // system.
  fs::create_directories(m_folder + "Rock");
  CLocalDatabase db;
  CAlbumInfo album = Album("12345603", "rock", "Cased");
  ASSERT_TRUE(db.WriteAlbum(album));
  EXPECT_FALSE(fs::exists(m_folder + "rock"));
  CAlbumList found;
  CAlbumInfo probe = Probe("12345603");
  ASSERT_TRUE(db.Query(probe, found));
  // The category reported is the folder's name as found on disk, not the spelling used when
  // writing.
  EXPECT_EQ(found.GetAt(0).GetCategory(), "Rock");
  CAlbumInfo upper = Probe("12345603", "ROCK");
  EXPECT_TRUE(db.ReadAlbum(upper));
  EXPECT_TRUE(db.DeleteAlbum(upper));
}

TEST_P(LocalDatabaseTest, EntriesWrittenElsewhere) {
  // The entry a freedb server holds, with 8-bit text as older tools wrote it.
  const std::string entry =
      "# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\t18901\r\n#\t40263\r\n#\r\n"
      "# Disc length: 820 seconds\r\n#\r\n# Revision: 0\r\n# Submitted via: handmade 1.0\r\n#\r\n"
      "DISCID=19033203\r\nDTITLE=Test Artist / Test \xC1lbum   \r\nDYEAR=1999\r\nDGENRE=Rock\r\n"
      "TTITLE0=First\r\nTTITLE1=Second\r\nTTITLE2=Third\r\nEXTD=\r\nEXTT0=\r\nEXTT1=\r\n"
      "EXTT2=\r\nPLAYORDER=\r\n";
  fs::create_directories(m_folder + "rock");
  // The range 00 to 3f includes 19, the first byte of this id, so the Windows file is found
  // although its name does not mention 19 itself.
  if (Windows())
    WriteFile(m_folder + "rock/00to3f", "#FILENAME=19033203\r\n" + entry);
  else
    WriteFile(m_folder + "rock/19033203", entry);
  CLocalDatabase db;
  CAlbumList found;
  CAlbumInfo probe = Probe("19033203");
  ASSERT_TRUE(db.Query(probe, found));
  const CAlbumInfo& album = found.GetAt(0);
  EXPECT_EQ(album.GetArtist(), "Test Artist");
  // The single byte C1 is "Á" in Latin-1 and comes back as the UTF-8 pair C3 81. The blanks that
  // end the DTITLE line are dropped, and " / " separates artist from title.
  EXPECT_EQ(album.GetTitle(), "Test \xC3\x81lbum");
  EXPECT_EQ(album.GetYear(), "1999");
  EXPECT_EQ(album.GetTrackCount(), 3);
  EXPECT_EQ(album.GetDiscLength(), 820);

  // A disc record that already carries texts (CD-Text, say) gets the stored entry as it is,
  // not the entry's lines added to the record's texts.
  CAlbumInfo titled = MakeAlbum("Disc Artist", "Disc Title", {150, 18901, 40263, 60000}, 900);
  titled.SetDiscId("19033203");
  titled.SetExtraInfo("disc notes");
  titled.GetTrack(0).SetExtraInfo("track notes");
  CAlbumList again;
  ASSERT_TRUE(db.Query(titled, again));
  ASSERT_EQ(again.GetCount(), 1);
  const CAlbumInfo& stored = again.GetAt(0);
  EXPECT_EQ(stored.GetTitle(), "Test \xC3\x81lbum");
  EXPECT_EQ(stored.GetTrackCount(), 3);
  EXPECT_EQ(stored.TrackAt(0).GetTitle(), "First");
  EXPECT_EQ(stored.TrackAt(0).GetExtraInfo(), "");
  EXPECT_EQ(stored.GetExtraInfo(), "");
  EXPECT_EQ(stored.GetOrigin(), kOriginLocalDatabase);
}

TEST_P(LocalDatabaseTest, EnumerationStopsAndEmptyDatabase) {
  CLocalDatabase db;
  CAlbumList none;
  // No folder exists yet, and a listing of nothing reports false.
  EXPECT_FALSE(db.EnumerateAlbums(none));
  // The ids run from 7a000010 to 7a000015 and share their first byte. In Windows mode all six sit
  // in one file, so the stop flag has to be noticed between entries, not just between files.
  for (int i = 0; i < 6; ++i) {
    CAlbumInfo album = Album("7a0000" + std::to_string(10 + i), "jazz", "J" + std::to_string(i));
    ASSERT_TRUE(db.WriteAlbum(album));
  }
  // A sink that asks for a stop once it holds two albums.
  struct StoppingList : CAlbumList {
    std::atomic<int>* stop = nullptr;
    int AddAlbum(const CAlbumInfo& album) override {
      const int index = CAlbumList::AddAlbum(album);
      // Raised from inside the callback once the second album is stored. A database that checked
      // the flag too late would deliver a third one.
      if (GetCount() == 2) *stop = 1;
      return index;
    }
  } partial;
  std::atomic<int> stop{0};
  partial.stop = &stop;
  db.SetStopFlag(&stop);
  // A listing cut short by the flag still counts as successful; the two albums gathered so far
  // stay in the list.
  EXPECT_TRUE(db.EnumerateAlbums(partial));
  EXPECT_EQ(partial.GetCount(), 2);
}

TEST_P(LocalDatabaseTest, Statistics) {
  fs::create_directories(m_folder + "Blues");
  fs::create_directories(m_folder + "Other");
  CLocalDatabase db;
  for (int i = 0; i < 3; ++i) {
    CAlbumInfo album = Album("b1000" + std::to_string(100 + i), "Blues", "B");
    ASSERT_TRUE(db.WriteAlbum(album));
  }
  CAlbumInfo rock = Album("11111101", "rock", "R");
  ASSERT_TRUE(db.WriteAlbum(rock));
  // "Other" is no known category: its file adds to the size totals but not to the number of
  // entries. The notes.txt below has a dot in its name and is left out of both.
  WriteFile(m_folder + "Other/x", "y");
  WriteFile(m_folder + "Blues/notes.txt", "not an entry");

  uint64_t bytes = 0, onDisk = 0;
  struct statvfs vfs {};
  ASSERT_EQ(statvfs(m_folder.c_str(), &vfs), 0);
  for (const auto& e : fs::recursive_directory_iterator(m_folder)) {
    // Applies the same selection as the statistics: regular files whose names have no dot,
    // whatever folder they are in.
    if (!e.is_regular_file() || e.path().filename().string().find('.') != std::string::npos) continue;
    bytes += e.file_size();
    // Rounds each file up to whole blocks. With 4096-byte blocks, a file of 5000 bytes counts as
    // 8192.
    onDisk += (e.file_size() + vfs.f_bsize - 1) / vfs.f_bsize * vfs.f_bsize;
  }
  AlbumStatistics record{};
  ASSERT_TRUE(db.GetStatistics(record));
  // Slot 0 holds the total number of entries, slots 12 and 13 the bytes and the bytes in whole
  // blocks. The three blues ids share the first byte b1, so in Windows mode this 3 counts markers
  // within one file, not files.
  EXPECT_EQ(record[1], 3u);   // blues
  EXPECT_EQ(record[9], 1u);   // rock
  EXPECT_EQ(record[0], 4u);
  EXPECT_EQ(record[12], bytes);
  EXPECT_EQ(record[13], onDisk);
  // The one-byte file of the unknown folder: 1 byte, one whole block.
  AlbumStatistics before = record;
  WriteFile(m_folder + "Other/z", "1");
  record = {};
  ASSERT_TRUE(db.GetStatistics(record));
  EXPECT_EQ(record[12], before[12] + 1);
  EXPECT_EQ(record[13], before[13] + vfs.f_bsize);
  EXPECT_EQ(record[0], 4u);

  Profile::WriteString("FreeDB", "LocalDBPath", m_dir.Folder() + "nothing/here/");
  // Constructed after the path has changed, so it is this object, not db, that meets the missing
  // folder.
  CLocalDatabase missing;
  record = {};
  EXPECT_FALSE(missing.GetStatistics(record));
}

TEST_P(LocalDatabaseTest, FailedRewriteLeavesThePreviousFile) {
  CLocalDatabase db;
  CAlbumInfo small = Album("7a0b1c03", "rock", "Small");
  ASSERT_TRUE(db.WriteAlbum(small));
  const std::string path = m_folder + "rock/" + (Windows() ? "7ato7a" : "7a0b1c03");
  const std::string before = ReadFile(path);
  // The 5000-character title makes the new entry far larger than the limit set below, so the write
  // runs out of room partway.
  CAlbumInfo big = Album("7a0b1c03", "rock", std::string(5000, 'x'));

  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write call fails with an error that WriteAlbum can report.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old;
  // Lowers only the soft limit; the hard limit keeps its value, which lets the process raise the
  // soft one again afterwards.
  limit.rlim_cur = before.size() + 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool wrote = db.WriteAlbum(big);
  // Limit and signal handler apply to the whole process, so both are restored before any check
  // that could print or write.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(wrote);
  // Byte-for-byte equality shows that the old file was not touched until the new content was
  // complete.
  EXPECT_EQ(ReadFile(path), before);
  CAlbumInfo read = Probe("7a0b1c03", "rock");
  ASSERT_TRUE(db.ReadAlbum(read));
  EXPECT_EQ(read.GetTitle(), "Small");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder + "rock"), fs::directory_iterator()), 1);
}

// Two source objects over one database on two threads, all entries in one shared file in
// Windows mode: nothing is lost or mixed.
TEST_P(LocalDatabaseTest, TwoObjectsOnTwoThreads) {
  constexpr int kPerThread = 25;
  const auto worker = [](int base) {
    CLocalDatabase db;
    for (int i = 0; i < kPerThread; ++i) {
      char id[16];
      // With bases 0 and 0x1000 the threads use separate ids, 7a000000 to 7a000018 and 7a001000 to
      // 7a001018. They share the first byte, so in Windows mode both threads rewrite the same
      // range files.
      std::snprintf(id, sizeof id, "7a%06x", base + i);
      db.Open(true);
      CAlbumInfo album = Album(id, i % 2 ? "rock" : "misc", std::string("T") + id, 1 + i % 5);
      EXPECT_TRUE(db.WriteAlbum(album));
      CAlbumInfo read = Probe(id, album.GetCategory());
      EXPECT_TRUE(db.ReadAlbum(read));
      EXPECT_EQ(read.GetTitle(), album.GetTitle());
      // Deletes rounds 4, 9, 14, 19 and 24, five of the 25, so that removals also compete with the
      // other thread's writes.
      if (i % 5 == 4) {
        EXPECT_TRUE(db.DeleteAlbum(album));
      }
      db.Close();
    }
  };
  std::thread one(worker, 0), two(worker, 0x1000);
  one.join();
  two.join();

  CLocalDatabase db;
  CAlbumList all;
  ASSERT_TRUE(db.EnumerateAlbums(all));
  // Each thread keeps 25 - 5 = 20 albums, so 40 remain. A lost update would lower the number, a
  // lost delete would raise it.
  EXPECT_EQ(all.GetCount(), 2 * (kPerThread - kPerThread / 5));
  for (int i = 0; i < all.GetCount(); ++i) {
    const CAlbumInfo& album = all.GetAt(i);
    // The title was made from the id, so a mismatch would mean that one entry's text ended up
    // under another's marker.
    EXPECT_EQ(album.GetTitle(), "T" + album.GetDiscId());
    EXPECT_GE(album.GetTrackCount(), 1);
  }
}

TEST_P(LocalDatabaseTest, WriteKeepsTheCurrentFolderAndNeedsTheParent) {
  const fs::path cwd = fs::current_path();
  CLocalDatabase db;
  CAlbumInfo album = Album("01020304", "data", "D");
  // Creates the "database" folder and the category folder inside it, as the temporary folder above
  // them exists.
  ASSERT_TRUE(db.WriteAlbum(album));
  EXPECT_EQ(fs::current_path(), cwd);

  Profile::WriteString("FreeDB", "LocalDBPath", m_dir.Folder() + "missing/parent/database/");
  CLocalDatabase deep;
  // Here the levels above the database folder are absent too. The write fails and creates none of
  // them, so a wrong path leaves no folders behind.
  EXPECT_FALSE(deep.WriteAlbum(album));
  EXPECT_FALSE(fs::exists(m_dir.Folder() + "missing"));
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, LocalDatabaseTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Windows" : "Standard"; });

// ---- Layout details ------------------------------------------------------------------------------

class WindowsLayoutTest : public ::testing::Test {
protected:
  // Fixes the mode to range files for tests that inspect marker lines and range names, which the
  // other layout does not have.
  void SetUp() override {
    Profile::WriteString("FreeDB", "LocalDBPath", m_folder);
    Profile::WriteInt("FreeDB", "LocalDBMode", 1);
  }
  void TearDown() override { Profile::DeleteSection("FreeDB"); }

  TempDir m_dir;
  std::string m_folder = m_dir.Folder() + "database/";
};

TEST_F(WindowsLayoutTest, FilesNamedByFirstBytes) {
  CLocalDatabase db;
  CAlbumInfo first = Album("7a0b1c0d", "rock", "One");
  ASSERT_TRUE(db.WriteAlbum(first));
  const std::string file = m_folder + "rock/7ato7a";
  const std::string text = ReadFile(file);
  // rfind with position 0 tests for a prefix: the marker comes first, directly followed by the
  // xmcd text.
  EXPECT_EQ(text.rfind("#FILENAME=7a0b1c0d\r\n# xmcd\r\n", 0), 0u);
  // The first line feed must sit right behind a carriage return, so the first line ends in CR LF.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  CAlbumInfo second = Album("7a55aa0d", "rock", "Two");
  ASSERT_TRUE(db.WriteAlbum(second));
  const std::string both = ReadFile(file);
  EXPECT_EQ(both.rfind(text, 0), 0u);  // appended after the first entry
  EXPECT_NE(both.find("#FILENAME=7a55aa0d\r\n"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder + "rock"), fs::directory_iterator()), 1);

  // The first byte is the top byte of the id's value, however many digits it was written with.
  EXPECT_EQ(CLocalDatabase::FirstByte("a005101"), 0x0a);
  EXPECT_EQ(CLocalDatabase::FirstByte("0a005101"), 0x0a);
  // The value is 0000000a, so its top byte is 00; taking the first characters of the text would
  // give the wrong file.
  EXPECT_EQ(CLocalDatabase::FirstByte("a"), 0x00);
  CAlbumInfo leadingZero = Album("0a005101", "rock", "Leading zero");
  ASSERT_TRUE(db.WriteAlbum(leadingZero));
  EXPECT_NE(ReadFile(m_folder + "rock/0ato0a").find("#FILENAME=0a005101\r\n"), std::string::npos);
  // Both spellings have the same value and therefore lead to the same entry.
  for (const char* id : {"0a005101", "a005101"}) {
    CAlbumInfo probe = Probe(id, "rock");
    EXPECT_TRUE(db.ReadAlbum(probe)) << id;
    EXPECT_EQ(probe.GetTitle(), "Leading zero");
  }
  CAlbumInfo single = Album("a", "rock", "Single");
  ASSERT_TRUE(db.WriteAlbum(single));
  // The marker is padded to eight digits on writing, although the album was given the id "a".
  EXPECT_NE(ReadFile(m_folder + "rock/00to00").find("#FILENAME=0000000a\r\n"), std::string::npos);
  CAlbumInfo probe = Probe("a", "rock");
  EXPECT_TRUE(db.ReadAlbum(probe));
}

TEST_P(LocalDatabaseTest, DiscIdsWithALeadingZero) {
  CLocalDatabase db;
  CAlbumInfo album = Album("0200b401", "rock", "Eight");
  ASSERT_TRUE(db.WriteAlbum(album));
  if (Windows())
    EXPECT_NE(ReadFile(m_folder + "rock/02to02").find("#FILENAME=0200b401\r\n"), std::string::npos);
  else
    EXPECT_TRUE(fs::exists(m_folder + "rock/0200b401"));
  const std::string stored = ReadFile(m_folder + (Windows() ? "rock/02to02" : "rock/0200b401"));
  EXPECT_NE(stored.find("DISCID=0200b401"), std::string::npos);

  // An entry stored with seven digits by an older version is still found, read and deleted.
  std::string xmcd;
  // WriteXmcd yields the entry text without a marker, so the test can file it under a seven-digit
  // name or marker that WriteAlbum itself would not produce.
  db.WriteXmcd(xmcd, Album("0300b401", "jazz", "Seven"));
  fs::create_directories(m_folder + "jazz");
  if (Windows())
    WriteFile(m_folder + "jazz/03to03", "#FILENAME=300b401\r\n" + xmcd);
  else
    WriteFile(m_folder + "jazz/300b401", xmcd);
  CAlbumList found;
  CAlbumInfo probe = Probe("0300b401");
  ASSERT_TRUE(db.Query(probe, found));
  ASSERT_EQ(found.GetCount(), 1);
  EXPECT_EQ(found.GetAt(0).GetTitle(), "Seven");
  CAlbumInfo gone = Probe("0300b401", "jazz");
  // The lookup with eight digits has to remove the entry stored with seven; the Query below
  // confirms that nothing is left under either spelling.
  EXPECT_TRUE(db.DeleteAlbum(gone));
  CAlbumList none;
  EXPECT_FALSE(db.Query(probe, none));
}

TEST_F(WindowsLayoutTest, RangesAndMarkers) {
  fs::create_directories(m_folder + "rock");
  CLocalDatabase writer;
  std::string xmcd;
  writer.WriteXmcd(xmcd, Album("3f000001", "rock", "In range"));
  std::string entry;
  // Turns each line feed into CR LF, to match the line ends WriteAlbum produces in range files.
  for (char c : xmcd) entry += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The same text is stored under three different ids, so the ids found when listing can come only
  // from the markers.
  WriteFile(m_folder + "rock/00to3f", "#FILENAME=3f000001\r\n" + entry +
                                          "#filename=1A0B1C0D\r\n" + entry);
  WriteFile(m_folder + "rock/40toZZ", "#FILENAME=40000001\r\n" + entry);

  CLocalDatabase db;
  CAlbumInfo covered = Probe("3f000001", "rock");
  EXPECT_EQ(db.FindFileForDiscId(covered), "00to3f");
  EXPECT_TRUE(db.ReadAlbum(covered));
  EXPECT_EQ(covered.GetTitle(), "In range");
  CAlbumInfo outside = Probe("40000001", "rock");
  // "ZZ" is not a hex byte, so "40toZZ" describes no range and a lookup by id passes it over. The
  // listing further down reads the file all the same and reports 40000001.
  EXPECT_EQ(db.FindFileForDiscId(outside), "");
  EXPECT_FALSE(db.ReadAlbum(outside));

  // A marker in other letter case is found when reading, but is no entry start when listing.
  CAlbumInfo lower = Probe("1a0b1c0d", "rock");
  EXPECT_TRUE(db.ReadAlbum(lower));
  CAlbumList all;
  ASSERT_TRUE(db.EnumerateAlbums(all));
  std::vector<std::string> ids;
  for (int i = 0; i < all.GetCount(); ++i) ids.push_back(all.GetAt(i).GetDiscId());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"3f000001", "40000001"}));

  AlbumStatistics record{};
  ASSERT_TRUE(db.GetStatistics(record));
  // The count follows the listing: the lower-case marker is not counted, while the entry in the
  // file without a valid range is.
  EXPECT_EQ(record[9], 2u);
}

TEST_F(WindowsLayoutTest, DeleteKeepsTheOtherEntries) {
  CLocalDatabase db;
  CAlbumInfo only = Album("22000001", "folk", "Only");
  ASSERT_TRUE(db.WriteAlbum(only));
  ASSERT_TRUE(db.DeleteAlbum(only));
  // Removing the last entry takes its marker along with the text, leaving nothing to read.
  EXPECT_EQ(ReadFile(m_folder + "folk/22to22"), "");

  CAlbumInfo a = Album("22000002", "folk", "A");
  CAlbumInfo b = Album("22000003", "folk", "B");
  ASSERT_TRUE(db.WriteAlbum(a));
  ASSERT_TRUE(db.WriteAlbum(b));
  const std::string before = ReadFile(m_folder + "folk/22to22");
  CAlbumInfo absent = Album("22000009", "folk", "absent");
  // The file for byte 22 exists but has no such entry. The delete reports failure and must leave
  // the content exactly as it was.
  EXPECT_FALSE(db.DeleteAlbum(absent));
  EXPECT_EQ(ReadFile(m_folder + "folk/22to22"), before);
  ASSERT_TRUE(db.DeleteAlbum(a));
  CAlbumInfo read = Probe("22000003", "folk");
  ASSERT_TRUE(db.ReadAlbum(read));
  EXPECT_EQ(read.GetTitle(), "B");
  // The id stands in the marker and in the DISCID line, so its absence shows that the whole entry
  // went.
  EXPECT_EQ(ReadFile(m_folder + "folk/22to22").find("22000002"), std::string::npos);
}

TEST(StandardLayout, DiscInTwoCategories) {
  TempDir dir;
  Profile::WriteString("FreeDB", "LocalDBPath", dir.Folder());
  Profile::WriteInt("FreeDB", "LocalDBMode", 0);
  CLocalDatabase db;
  CAlbumInfo rock = Album("12345678", "rock", "As rock");
  // Same id under another category. The two are separate entries, so this write must not replace
  // the first, and a Query without a category returns both.
  CAlbumInfo misc = Album("12345678", "misc", "As misc");
  ASSERT_TRUE(db.WriteAlbum(rock));
  ASSERT_TRUE(db.WriteAlbum(misc));
  EXPECT_TRUE(fs::exists(dir.File("rock/12345678")));
  CAlbumList found;
  CAlbumInfo probe = Probe("12345678");
  ASSERT_TRUE(db.Query(probe, found));
  EXPECT_EQ(Titles(found), (std::vector<std::string>{"misc:12345678:As misc", "rock:12345678:As rock"}));
  Profile::DeleteSection("FreeDB");
}

TEST(LocalDatabaseSettings, DefaultFolderIsUnderTheCurrentFolder) {
  // With the section deleted no setting is stored, so the object falls back on its defaults: a
  // "database" folder under the current one, in Windows mode.
  Profile::DeleteSection("FreeDB");
  CLocalDatabase db;
  EXPECT_EQ(db.GetFolder(), fs::current_path().string() + "/database/");
  EXPECT_TRUE(db.IsWindowsMode());
}

}  // namespace

TEST_F(WindowsLayoutTest, HostileRangeFilesEndTheWalk) {
  fs::create_directories(m_folder + "rock");
  std::string xmcd;
  CLocalDatabase writer;
  writer.WriteXmcd(xmcd, Album("10000001", "rock", "Real"));
  struct Case {
    const char* name;
    std::string text;
    // Number of albums the listing must deliver. A marker counts as an album even when no text
    // follows it.
    size_t albums;
  };
  const Case cases[] = {
      // A file that is only a marker (last line, no line end) used to be re-read for ever.
      {"only a marker", "#FILENAME=1", 1},
      {"marker with line end", "#FILENAME=1\r\n", 1},
      {"entry then a last marker", "#FILENAME=10000001\r\n" + xmcd + "#FILENAME=10000002", 2},
      {"two bare markers", "#FILENAME=10000003\r\n#FILENAME=10000004", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(m_folder + "rock/10to10", c.text);
    CLocalDatabase db;
    CAlbumList all;
    db.EnumerateAlbums(all);
    EXPECT_EQ(static_cast<size_t>(all.GetCount()), c.albums);
  }

  // A disc id is cut at an embedded NUL byte.
  WriteFile(m_folder + "rock/10to10", std::string("#FILENAME=10000001\0junk\r\n", 25) + xmcd);
  CLocalDatabase db;
  CAlbumList all;
  ASSERT_TRUE(db.EnumerateAlbums(all));
  ASSERT_EQ(all.GetCount(), 1);
  EXPECT_EQ(all.GetAt(0).GetDiscId(), "10000001");
  // The text after the odd marker line is still parsed as usual; only the id is cut short.
  EXPECT_EQ(all.GetAt(0).GetTitle(), "Real");
  CAlbumInfo probe = Probe("10000001", "rock");
  EXPECT_TRUE(db.ReadAlbum(probe));
}

TEST_P(LocalDatabaseTest, TextsSplitOverSeveralLinesKeepTheirBlanks) {
  CLocalDatabase db;
  CAlbumInfo album = Album("1a2b3c01", "rock", "Long");
  // Cut into lines of 250 characters; the cut falls right after a blank.
  const std::string title = std::string(242, 'a') + " " + std::string(20, 'b') + " ";
  album.GetTrack(0).SetTitle(nullptr);
  album.GetTrack(0).SetTitle(title);
  ASSERT_TRUE(db.WriteAlbum(album));
  CAlbumInfo probe = Probe("1a2b3c01", "rock");
  ASSERT_TRUE(db.ReadAlbum(probe));
  EXPECT_EQ(probe.TrackAt(0).GetTitle(), title);
}

TEST_F(WindowsLayoutTest, EntriesFiledByTheFirstTwoDigitsOfASevenDigitIdAreStillFound) {
  fs::create_directories(m_folder + "rock");
  CLocalDatabase db;
  std::string xmcd;
  db.WriteXmcd(xmcd, Album("0a005101", "rock", "Filed by an older version"));
  // Older versions wrote the id with seven digits into the file of its first two.
  WriteFile(m_folder + "rock/a0toa0", "#FILENAME=a005101\r\n" + xmcd);
  // The older rule dropped the leading zero and took the first two digits left: "0a005101" became
  // "a005101" and gave a0. Without a leading zero, as in 1a005101, the old and new rules agree.
  EXPECT_EQ(CLocalDatabase::LegacyFirstByte("0a005101"), 0xa0);
  EXPECT_EQ(CLocalDatabase::LegacyFirstByte("1a005101"), 0x1a);

  CAlbumInfo probe = Probe("0a005101", "rock");
  ASSERT_TRUE(db.ReadAlbum(probe));
  EXPECT_EQ(probe.GetTitle(), "Filed by an older version");
  CAlbumList found;
  CAlbumInfo disc = Probe("0a005101");
  ASSERT_TRUE(db.Query(disc, found));
  EXPECT_EQ(found.GetCount(), 1);

  // Writing the album files it where it belongs and takes the old copy away.
  CAlbumInfo again = Album("0a005101", "rock", "Filed anew");
  ASSERT_TRUE(db.WriteAlbum(again));
  EXPECT_EQ(ReadFile(m_folder + "rock/a0toa0").find("#FILENAME="), std::string::npos);
  CAlbumList once;
  ASSERT_TRUE(db.Query(disc, once));
  // One result, not two: with the old copy still in a0toa0, the disc would turn up twice.
  ASSERT_EQ(once.GetCount(), 1);
  EXPECT_EQ(once.GetAt(0).GetTitle(), "Filed anew");

  // Puts the old copy back while the new entry is still in its proper file. DeleteAlbum has to
  // clear both places, or the Query below would still find the disc.
  WriteFile(m_folder + "rock/a0toa0", "#FILENAME=a005101\r\n" + xmcd);
  CAlbumInfo gone = Probe("0a005101", "rock");
  EXPECT_TRUE(db.DeleteAlbum(gone));
  CAlbumList none;
  EXPECT_FALSE(db.Query(disc, none));
}
