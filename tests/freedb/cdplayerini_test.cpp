/*
 * Checks albums kept in an ini file, from the handling of single lines up to two threads writing
 * the same file. CIniFile holds a file as lines and finds values by section and key; CCdPlayerIni
 * stores each album in a section named by its disc id, in a file that also carries the [CDDB]
 * connection options. Tests usually write the raw file, open a source on it, act, and then compare
 * the file's bytes or read the album back. An object works on a copy taken when it opens the file,
 * while a save must keep what others have written since.
 */
#include "freedb/CdPlayerIni.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

#include "freedb/AlbumList.h"
#include "freedb/CddbOptions.h"
#include "freedb/IniFile.h"
#include "tests/support/FreedbFakes.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::Describe;
using testsupport::MakeAlbum;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class CdPlayerIniTest : public ::testing::Test {
protected:
  // Members are initialised in the order of declaration, and m_file is built from m_dir, so the
  // folder has to stay first.
  TempDir m_dir;
  std::string m_file = m_dir.File("CDPLAYER.INI");
};

TEST_F(CdPlayerIniTest, IniFileKeepsNonEmptyLinesWhole) {
  // With "k=" the line has 2500 characters, and it must come back uncut.
  const std::string longLine = "k=" + std::string(2498, 'v');
  WriteFile(m_file, "[A]\r\n\r\n" + longLine + "\r\n\n  \r\nx=1\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Load(m_file));
  // Of the lines written, the two empty ones are dropped. The header, the long line, the line of
  // two blanks and "x=1" remain.
  ASSERT_EQ(ini.GetLineCount(), 4);
  EXPECT_EQ(ini.GetLine(1), longLine);
  EXPECT_EQ(ini.GetLine(2), "  ");
  EXPECT_EQ(ini.GetString("a", "K", ""), std::string(2498, 'v'));
  ASSERT_TRUE(ini.Save(m_file));
  // Saving ends each line with CR LF, even "x=1", which was read with a bare line feed.
  EXPECT_EQ(ReadFile(m_file), "[A]\r\n" + longLine + "\r\n  \r\nx=1\r\n");
  // A failed load leaves the object empty, so lines of the earlier file can't be taken for the
  // missing one's.
  EXPECT_FALSE(ini.Load(m_dir.File("missing.ini")));
  EXPECT_EQ(ini.GetLineCount(), 0);
}

TEST_F(CdPlayerIniTest, IniFileKeyedAccess) {
  // The line numbers used below count from 0: [One] is 0, [Two] is 2, "Key=2" is 3 and "[]" is 6.
  // Blanks around a header are ignored, in the file as well as in the name asked for.
  WriteFile(m_file, "[One]\r\nkey=1\r\n  [Two]  \r\nKey=2\r\nname=\r\nkeyx=9\r\n[]\r\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Load(m_file));
  EXPECT_EQ(ini.GetInt("ONE", "KEY", -1), 1);
  EXPECT_EQ(ini.GetInt(" two ", "key", -1), 2);
  // A key that is present without a value gives the empty text; the default is only for keys or
  // sections that don't exist.
  EXPECT_EQ(ini.GetString("two", "name", "default"), "");
  EXPECT_EQ(ini.GetString("two", "missing", "default"), "default");
  EXPECT_EQ(ini.GetString("three", "key", "none"), "none");
  EXPECT_FALSE(ini.IsSectionLine(6));  // "[]" is too short to be a header
  EXPECT_TRUE(ini.IsSectionLine(2));
  EXPECT_EQ(ini.SectionNameAt(2), "Two");

  // The existing line is changed in place and takes the caller's spelling of the key, so "Key=2"
  // becomes "KEY=changed".
  ASSERT_TRUE(ini.SetString("two", "KEY", "changed"));
  EXPECT_EQ(ini.GetLine(3), "KEY=changed");
  // A value never adds lines or sections.
  ASSERT_TRUE(ini.SetString("One", "evil", "x\r\n[CDDB]\r\nRemoteServer=attacker"));
  EXPECT_EQ(ini.GetLine(1), "evil=x  [CDDB]  RemoteServer=attacker");
  // These names would not read back as written: "]" ends a header early, a line feed splits it,
  // "=" moves the start of the value, and a leading "[" looks like a header.
  EXPECT_FALSE(ini.SetString("bad]name", "k", "v"));
  EXPECT_FALSE(ini.SetString("new\nline", "k", "v"));
  EXPECT_FALSE(ini.SetString("One", "a=b", "v"));
  EXPECT_FALSE(ini.SetString("One", "[x", "v"));
  EXPECT_EQ(ini.FindSection("bad]name"), -1);
}

TEST_F(CdPlayerIniTest, NewSectionKeysInReverseOrder) {
  CCdPlayerIni source(m_file);
  EXPECT_FALSE(source.Open(false));  // no file yet
  CAlbumInfo album = MakeAlbum("Artist", "Title", {150, 5000, 9000}, 300);
  album.SetYear("2004");
  // The write succeeds although Open has just failed, and it creates the file.
  ASSERT_TRUE(source.WriteAlbum(album));
  source.Close();
  const std::string id = album.GetDiscId();
  // A new key goes in right below the header and pushes the earlier ones down, so the file shows
  // the order of writing backwards: artist was written first and track 3 last.
  EXPECT_EQ(ReadFile(m_file), "[" + id +
                                  "]\r\n2=Track 3\r\n1=Track 2\r\n0=Track 1\r\ncategory=254\r\n"
                                  "entryType=1\r\nnumplay=3\r\nnumTracks=3\r\nyear=2004\r\n"
                                  "title=Title\r\nartist=Artist\r\n");
}

TEST_F(CdPlayerIniTest, StoreFindReadDeleteEnumerate) {
  // Three sections that look like albums but are not usable ones: the options with a title, a name
  // that is no disc id, and a disc id with no tracks.
  WriteFile(m_file,
            "[CDDB]\r\nRemoteServer=gnudb.gnudb.org\r\ntitle=not an album\r\n"
            "[Other]\r\ntitle=not a disc id\r\nnumTracks=1\r\n"
            "[1a2b3c03]\r\ntitle=Zero\r\nartist=Nobody\r\nnumTracks=0\r\n");
  CAlbumInfo first = MakeAlbum("First Artist", "First", {150, 20000, 40000}, 900);
  first.SetYear("1999");
  CAlbumInfo second = MakeAlbum("Various", "Mix", {150, 30000}, 800);
  // Artists on the tracks make this a compilation, which has to survive being stored and read
  // again.
  second.GetTrack(0).SetArtist("A");
  second.GetTrack(1).SetArtist("B");
  {
    CCdPlayerIni source(m_file);
    ASSERT_TRUE(source.Open(true));
    ASSERT_TRUE(source.WriteAlbum(first));
    ASSERT_TRUE(source.WriteAlbum(second));
    source.Close();
  }

  CCdPlayerIni source(m_file);
  ASSERT_TRUE(source.Open(true));
  CAlbumList results;
  CAlbumInfo probe;
  probe.SetDiscId(first.GetDiscId());
  ASSERT_TRUE(source.Query(probe, results));
  ASSERT_EQ(results.GetCount(), 1);
  const CAlbumInfo& found = results.GetAt(0);
  EXPECT_EQ(found.GetArtist(), "First Artist");
  EXPECT_EQ(found.GetTitle(), "First");
  EXPECT_EQ(found.GetYear(), "1999");
  EXPECT_EQ(found.GetCategory(), "-----");
  EXPECT_EQ(found.GetOrigin(), kOriginCdPlayerIni);
  ASSERT_EQ(found.GetTrackCount(), 3);
  EXPECT_EQ(found.TrackAt(2).GetTitle(), "Track 3");

  CAlbumInfo mix;
  mix.SetDiscId(second.GetDiscId());
  ASSERT_TRUE(source.ReadAlbum(mix));
  EXPECT_TRUE(mix.IsCompilation());
  EXPECT_EQ(mix.TrackAt(0).GetArtist(), "A");
  EXPECT_EQ(mix.TrackAt(1).GetArtist(), "B");
  EXPECT_EQ(mix.TrackAt(1).GetTitle(), "Track 2");

  // numTracks 0 is no album.
  CAlbumInfo zero;
  zero.SetDiscId("1a2b3c03");
  EXPECT_FALSE(source.Query(zero, results));
  // The failed query leaves the result of the earlier one in the list.
  EXPECT_EQ(results.GetCount(), 1);

  // The two albums written above and [1a2b3c03] are counted; [CDDB] and [Other] are not, in spite
  // of their titles.
  EXPECT_EQ(source.CountAlbums(), 3);
  CAlbumList all;
  ASSERT_TRUE(source.EnumerateAlbums(all));
  ASSERT_EQ(all.GetCount(), 3);
  EXPECT_EQ(all.GetAt(0).GetDiscId(), "1a2b3c03");  // a title without usable numTracks
  EXPECT_EQ(all.GetAt(0).GetTrackCount(), 0);
  EXPECT_EQ(all.GetAt(1).GetTitle(), "First");
  EXPECT_EQ(all.GetAt(2).GetTitle(), "Mix");

  ASSERT_TRUE(source.DeleteAlbum(first));
  // A second deletion finds no section and says so.
  EXPECT_FALSE(source.DeleteAlbum(first));
  EXPECT_EQ(source.CountAlbums(), 2);
  EXPECT_EQ(ReadFile(m_file).find(first.GetDiscId()), std::string::npos);
  EXPECT_NE(ReadFile(m_file).find("[CDDB]\r\nRemoteServer=gnudb.gnudb.org\r\n"), std::string::npos);
  source.Close();
  EXPECT_EQ(source.GetFileSize(), ReadFile(m_file).size());
  EXPECT_EQ(CCdPlayerIni::GetMaxFileSize(), 65535u);
}

TEST_F(CdPlayerIniTest, QueryAnswersExactlyTheSectionsTracks) {
  WriteFile(m_file, "[00aabb03]\r\nnumTracks=2\r\ntitle=Short\r\nartist=Band\r\n0=One\r\n1=Two\r\n");
  CCdPlayerIni source(m_file);
  ASSERT_TRUE(source.Open(false));
  // The caller's record describes a disc with more tracks, texts of its own and a compilation
  // mark; none of that may reach the answer, only the disc's timing.
  CAlbumInfo probe = MakeAlbum("Caller", "Caller title", {150, 9000, 18000, 27000}, 500);
  // The id computed from the four tracks is replaced, so that the query finds the section although
  // that lists only two.
  probe.SetDiscId("00aabb03");
  probe.GetTrack(3).SetArtist("Guest");
  CAlbumList results;
  ASSERT_TRUE(source.Query(probe, results));
  ASSERT_EQ(results.GetCount(), 1);
  const CAlbumInfo& found = results.GetAt(0);
  ASSERT_EQ(found.GetTrackCount(), 2);
  EXPECT_EQ(found.GetTitle(), "Short");
  EXPECT_EQ(found.GetDiscId(), "00aabb03");
  EXPECT_FALSE(found.IsCompilation());
  const char* const titles[] = {"One", "Two"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found.TrackAt(i).GetTitle(), titles[i]);
    EXPECT_EQ(found.TrackAt(i).GetArtist(), "");
    EXPECT_FALSE(found.TrackAt(i).HasConflict());
    // Only the timing is taken from the caller: the two tracks keep the frames 150 and 9000, and
    // the disc keeps its length of 500.
    EXPECT_EQ(found.TrackAt(i).GetStartFrame(), probe.TrackAt(i).GetStartFrame());
  }
  EXPECT_EQ(found.GetDiscLength(), 500);
  // The caller's record is left as it was.
  EXPECT_EQ(probe.GetTrackCount(), 4);
  EXPECT_EQ(probe.GetTitle(), "Caller title");
}

TEST_F(CdPlayerIniTest, ReadingEntriesWrittenElsewhere) {
  // The sections lack different things: the first has no title but "artist / title" tracks, the
  // second has no track lines and Latin-1 text, and the third claims an impossible number of
  // tracks.
  WriteFile(m_file,
            "[00aabb01]\r\nnumTracks=2\r\nartist=Old\r\n0=A / x\r\n1=B / y\r\n"
            "[00aabb02]\r\nnumTracks=3\r\ntitle=Latin-1 \xE9t\xE9\r\n"
            "[00aabb03]\r\nnumTracks=100000000\r\ntitle=huge\r\n");
  CCdPlayerIni source(m_file);
  ASSERT_TRUE(source.Open(false));
  CAlbumInfo album;
  album.SetDiscId("00AABB01");  // letter case of section names is ignored
  ASSERT_TRUE(source.ReadAlbum(album));
  EXPECT_EQ(album.GetArtist(), "Old");
  EXPECT_EQ(album.GetTitle(), "N/A");
  // Nothing in the section marks a compilation; it follows from splitting "A / x" and "B / y" into
  // different artists.
  EXPECT_TRUE(album.IsCompilation());
  EXPECT_EQ(album.TrackAt(1).GetArtist(), "B");

  CAlbumInfo latin;
  latin.SetDiscId("00aabb02");
  ASSERT_TRUE(source.ReadAlbum(latin));
  // The byte E9 is not valid UTF-8 in this place, so it is read as Latin-1 and becomes C3 A9.
  EXPECT_EQ(latin.GetTitle(), "Latin-1 \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(latin.TrackAt(2).GetTitle(), "N/A");

  CAlbumInfo huge;
  huge.SetDiscId("00aabb03");
  ASSERT_TRUE(source.ReadAlbum(huge));
  // The count is capped at 99, the most tracks an audio CD can have, so 100000000 doesn't create
  // that many.
  EXPECT_EQ(huge.GetTrackCount(), 99);
}

TEST_F(CdPlayerIniTest, SectionNamesAreDiscIds) {
  WriteFile(m_file, "[CDDB]\r\nRemoteServer=x\r\n");
  CCdPlayerIni source(m_file);
  ASSERT_TRUE(source.Open(false));
  // An id becomes a section name, so only hex digits, eight at most, may pass. "CDDB" would
  // address the options section, and the one with a line break would open a second header.
  for (const char* bad : {"CDDB", "../x", "1]\r\n[CDDB", "123456789"}) {
    SCOPED_TRACE(bad);
    CAlbumInfo album = MakeAlbum("A", "T", {150}, 60);
    album.SetDiscId(bad);
    EXPECT_FALSE(source.WriteAlbum(album));
    EXPECT_FALSE(source.ReadAlbum(album));
    EXPECT_FALSE(source.DeleteAlbum(album));
  }
  EXPECT_EQ(ReadFile(m_file), "[CDDB]\r\nRemoteServer=x\r\n");
  CAlbumInfo notValid;
  notValid.GetTrack(0).SetStartFrame(150);
  EXPECT_FALSE(source.WriteAlbum(notValid));
}

// Each object holds its own copy of the file; a save still keeps what others saved since.
TEST_F(CdPlayerIniTest, SaveKeepsOtherWritersChanges) {
  CCdPlayerIni a(m_file), b(m_file);
  // Both objects open before anything is written, so neither copy knows what the other is going to
  // store.
  a.Open(true);
  b.Open(true);
  CAlbumInfo first = MakeAlbum("A", "One", {150}, 100);
  CAlbumInfo second = MakeAlbum("B", "Two", {150, 3000}, 200);
  ASSERT_TRUE(b.WriteAlbum(second));
  // The copy in this object has no "Two". Writing out just that copy would lose the album b has
  // saved.
  ASSERT_TRUE(a.WriteAlbum(first));
  // The connection options change the [CDDB] section of the same file in between.
  CCddbOptions options{CCddbOptions::NoLoad{}};
  options.SetFile(m_file);
  options.remoteServer = "server.example";
  ASSERT_TRUE(options.Save());
  // By now the file also holds "One" and the new options, both unknown to b, and its deletion must
  // leave them alone.
  ASSERT_TRUE(b.DeleteAlbum(second));
  CAlbumInfo third = MakeAlbum("C", "Three", {150, 1000, 2000}, 300);
  ASSERT_TRUE(b.WriteAlbum(third));
  a.Close();
  b.Close();

  CCdPlayerIni check(m_file);
  ASSERT_TRUE(check.Open(false));
  CAlbumList all;
  check.EnumerateAlbums(all);
  // "Two" stays deleted, and closing the two objects doesn't bring old content back.
  ASSERT_EQ(all.GetCount(), 2);
  EXPECT_EQ(all.GetAt(0).GetTitle(), "One");
  EXPECT_EQ(all.GetAt(1).GetTitle(), "Three");
  options.Load();
  EXPECT_EQ(options.remoteServer, "server.example");
}

TEST_F(CdPlayerIniTest, FailedSaveLeavesThePreviousFile) {
  CAlbumInfo album = MakeAlbum("A", "T", {150, 2000}, 100);
  CCdPlayerIni source(m_file);
  ASSERT_TRUE(source.WriteAlbum(album));
  const std::string before = ReadFile(m_file);

  // The title alone is longer than the limit of 1000 bytes set below, so this save can't be
  // completed.
  CAlbumInfo big = MakeAlbum("B", std::string(4000, 'x'), {150}, 50);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. When it is
  // ignored, the write returns an error that the code can handle.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool wrote = source.WriteAlbum(big);
  // Limit and signal are put back before the checks, since a failing check writes output of its
  // own.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(ReadFile(m_file), before);
  // Nothing of the failed save is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(CdPlayerIniTest, TwoObjectsOnTwoThreads) {
  constexpr int kPerThread = 40;
  // Each thread has its own object, so the file is all they share. The bases 0 and 100 with 40
  // rounds give the ids 10000000 to 10000039 and 10000100 to 10000139, which don't overlap.
  const auto writer = [this](int base) {
    CCdPlayerIni source(m_file);
    for (int i = 0; i < kPerThread; ++i) {
      source.Open(true);
      CAlbumInfo album = MakeAlbum("Artist", "Album " + std::to_string(base + i), {150, 1000 + base + i}, 100 + i);
      album.SetDiscId(std::to_string(10000000 + base + i));
      EXPECT_TRUE(source.WriteAlbum(album));
      CAlbumList found;
      EXPECT_TRUE(source.Query(album, found));
      source.Close();
    }
  };
  std::thread one(writer, 0), two(writer, 100);
  one.join();
  two.join();

  CCdPlayerIni check(m_file);
  ASSERT_TRUE(check.Open(false));
  // A save that overwrote the other thread's album would leave fewer than 80.
  EXPECT_EQ(check.CountAlbums(), 2 * kPerThread);
  for (int base : {0, 100})
    for (int i = 0; i < kPerThread; ++i) {
      CAlbumInfo album;
      album.SetDiscId(std::to_string(10000000 + base + i));
      ASSERT_TRUE(check.ReadAlbum(album));
      EXPECT_EQ(album.GetTitle(), "Album " + std::to_string(base + i));
    }
}

TEST_F(CdPlayerIniTest, StopEndsTheWalks) {
  CCdPlayerIni source(m_file);
  CAlbumInfo stored = MakeAlbum("A", "T", {150}, 60);
  ASSERT_TRUE(source.WriteAlbum(stored));
  ASSERT_TRUE(source.Open(false));
  // The flag is set before the walks begin, so they must end without handling a section.
  std::atomic<int> stop{1};
  source.SetStopFlag(&stop);
  // The -1 tells a stopped count from a file with no albums, which is 0.
  EXPECT_EQ(source.CountAlbums(), -1);
  CAlbumList all;
  EXPECT_TRUE(source.EnumerateAlbums(all));
  EXPECT_EQ(all.GetCount(), 0);
  CAlbumInfo album = MakeAlbum("A", "T", {150}, 60);
  EXPECT_FALSE(source.DeleteAlbum(album));
  stop = 0;
  // This succeeds only because the stopped deletion above left the album in the file.
  EXPECT_TRUE(source.DeleteAlbum(album));
}

TEST(CdPlayerIniPath, LivesInTheConfigurationFolder) {
  TempDir dir;
  // The variable must be set before the source is made, as the constructor without a path takes
  // the folder from it.
  setenv("TRACKWRIGHT_CONFIG_DIR", dir.Str().c_str(), 1);
  CCdPlayerIni source;
  EXPECT_EQ(source.GetPath(), dir.Folder() + "CDPLAYER.INI");
  CAlbumInfo album = MakeAlbum("A", "T", {150}, 60);
  EXPECT_TRUE(source.WriteAlbum(album));
  EXPECT_TRUE(std::filesystem::exists(dir.File("CDPLAYER.INI")));
  // The environment belongs to the whole process, so the variable must not stay for later tests.
  unsetenv("TRACKWRIGHT_CONFIG_DIR");
}

}  // namespace

TEST_F(CdPlayerIniTest, DiscIdsWithALeadingZero) {
  WriteFile(m_file, "[CDDB]\r\nRemoteServer=x\r\n"
                    "[0300b401]\r\nnumTracks=1\r\ntitle=Eight digits\r\n0=t\r\n");
  CCdPlayerIni source(m_file);
  ASSERT_TRUE(source.Open(false));
  // Written as CD players wrote them: without the leading zero.
  CAlbumInfo album = MakeAlbum("A", "Seven digits", {150}, 60);
  // The section name drops the leading zero: "0200b401" is stored as [200b401].
  album.SetDiscId("0200b401");
  ASSERT_TRUE(source.WriteAlbum(album));
  EXPECT_NE(ReadFile(m_file).find("[200b401]\r\n"), std::string::npos);
  // Found from either form, and sections written with eight digits are found too.
  for (const char* id : {"0200b401", "200b401"}) {
    CAlbumInfo probe;
    probe.SetDiscId(id);
    ASSERT_TRUE(source.Open(false));
    ASSERT_TRUE(source.ReadAlbum(probe)) << id;
    EXPECT_EQ(probe.GetTitle(), "Seven digits");
  }
  CAlbumInfo eight;
  eight.SetDiscId("0300b401");
  ASSERT_TRUE(source.ReadAlbum(eight));
  EXPECT_EQ(eight.GetTitle(), "Eight digits");
  CAlbumList all;
  ASSERT_TRUE(source.EnumerateAlbums(all));
  std::vector<std::string> ids;
  for (int i = 0; i < all.GetCount(); ++i) ids.push_back(all.GetAt(i).GetDiscId());
  // Sorting makes the check independent of the order in the file; what counts is that both ids
  // come back with eight digits.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"0200b401", "0300b401"}));

  // An id whose short form reads "cddb" never touches the options section.
  CAlbumInfo options = MakeAlbum("A", "Not the options", {150}, 60);
  // Without its zeros this id would be "cddb", and as section names ignore letter case, it would
  // meet [CDDB]. It is therefore stored with all eight digits.
  options.SetDiscId("0000cddb");
  ASSERT_TRUE(source.WriteAlbum(options));
  EXPECT_NE(ReadFile(m_file).find("[0000cddb]\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(m_file).find("[CDDB]\r\nRemoteServer=x\r\n"), std::string::npos);

  CAlbumInfo gone;
  gone.SetDiscId("0200b401");
  ASSERT_TRUE(source.DeleteAlbum(gone));
  // The seven-digit text is also part of the eight-digit form, so one search rules out both.
  EXPECT_EQ(ReadFile(m_file).find("200b401"), std::string::npos);
}
