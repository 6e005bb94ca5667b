// Playlists: exact bytes of new and appended plain lists, M3U and PLS files, absolute and
// relative entries, where the playlist lands, and failures reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/AppSettings.h"
#include "core/Playlists.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// ---- the building blocks ----

TEST(PlaylistEntry, AbsoluteAndRelative) {
  // A relative entry is worked out from the playlist's own folder. For "/m/a/x/01.mp3" seen from
  // "/m/a/y/z/", two steps up reach "/m/a", and "x/01.mp3" is added, giving "../../x/01.mp3".
  const struct {
    const char* file;
    const char* playlist;
    bool absolute;
    const char* entry;
  } cases[] = {
      {"/m/Blue/01 Song.mp3", "/m/Blue/1999 - Blue.m3u", true, "/m/Blue/01 Song.mp3"},
      {"/m/Blue/01 Song.mp3", "/m/Blue/1999 - Blue.m3u", false, "01 Song.mp3"},
      // The playlist in a sub-folder of the file's folder, and the other way round.
      {"/m/Blue/01.mp3", "/m/Blue/Artist/Blue.m3u", false, "../01.mp3"},
      {"/m/Artist/Blue/01.mp3", "/m/list.m3u", false, "Artist/Blue/01.mp3"},
      {"/m/a/x/01.mp3", "/m/a/y/z/list.pls", false, "../../x/01.mp3"},
      {"/m/Caf\xC3\xA9/\xE6\x97\xA5.ogg", "/m/Caf\xC3\xA9/p.m3u", false, "\xE6\x97\xA5.ogg"},
      // A backslash is part of a Linux file name, not a separator.
      {"/m/a\\b.mp3", "/m/p.m3u", false, "a\\b.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(MakePlaylistEntry(c.file, c.playlist, c.absolute), c.entry);
  }
}

TEST(PlaylistPath, StaysBelowTheOutputFolder) {
  // Both kinds of slash split the name into levels, and empty, "." and ".." levels are dropped, so
  // "..\..\x.m3u" ends as "x.m3u" below /m/out. With sameFolder set, just the last level is used
  // and it goes into the part folder. A name with nothing left, such as "..", gives an empty path.
  const struct {
    const char* name;
    bool sameFolder;
    const char* path;
  } cases[] = {
      {"1999 - Blue.m3u", false, "/m/out/1999 - Blue.m3u"},
      {"1999 - Blue.m3u", true, "/m/part/1999 - Blue.m3u"},
      {"Artist\\Blue.m3u", false, "/m/out/Artist/Blue.m3u"},
      {"Artist\\Blue.m3u", true, "/m/part/Blue.m3u"},
      {"..\\..\\x.m3u", false, "/m/out/x.m3u"},
      {"../../x.m3u", false, "/m/out/x.m3u"},
      {"/etc/x.m3u", false, "/m/out/etc/x.m3u"},
      {"a\\.\\\\b.pls", false, "/m/out/a/b.pls"},
      {"..", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildPlaylistPath("/m/out/01.mp3", "/m/part/", c.name, c.sameFolder), c.path);
  }
  // Without a folder there is nowhere to put it.
  EXPECT_EQ(BuildPlaylistPath("01.mp3", "", "p.m3u", false), "");
  // The output file's folder stands in for a missing part folder.
  EXPECT_EQ(BuildPlaylistPath("/m/out/01.mp3", "", "A\\p.m3u", true), "/m/out/p.m3u");
}

TEST(PlaylistTitle, ArtistOrTitleAlone) {
  // The " - " appears only when there is an artist, so a title alone does not start with a stray
  // separator.
  EXPECT_EQ(MakePlaylistTitle("Artist", "Song"), "Artist - Song");
  EXPECT_EQ(MakePlaylistTitle("", "Song"), "Song");
}

// ---- exact bytes ----

class PlaylistFileTest : public ::testing::Test {
protected:
  // gtest builds a new fixture object for each test, so the folder starts empty and the tests can
  // reuse the name list.m3u.
  TempDir dir;
};

TEST_F(PlaylistFileTest, PlainListNewAndAppended) {
  const std::string path = dir.File("list.m3u");
  // The title and the 100 seconds are passed in but leave no trace, as the plain format holds one
  // entry per line and nothing else.
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistPlain, path.c_str(), "01 One.mp3", "A - One", 100));
  EXPECT_EQ(ReadFile(path), "01 One.mp3\r\n");
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistPlain, path.c_str(), "/m/02 Two.mp3", "Two", 3));
  EXPECT_EQ(ReadFile(path), "01 One.mp3\r\n/m/02 Two.mp3\r\n");
}

TEST_F(PlaylistFileTest, M3uNewAndAppended) {
  const std::string path = dir.File("list.m3u");
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistM3u, path.c_str(), "01 One.mp3", "Artist - One", 245));
  EXPECT_EQ(ReadFile(path), "#EXTM3U\r\n#EXTINF:245,Artist - One\r\n01 One.mp3\r\n");
  // The file is there by now, so this call adds just its two lines. The UTF-8 bytes of the title
  // and the entry pass through unchanged.
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistM3u, path.c_str(), "02 Caf\xC3\xA9.mp3",
                                  "Caf\xC3\xA9", 1));
  EXPECT_EQ(ReadFile(path),
            "#EXTM3U\r\n#EXTINF:245,Artist - One\r\n01 One.mp3\r\n"
            "#EXTINF:1,Caf\xC3\xA9\r\n02 Caf\xC3\xA9.mp3\r\n");
}

TEST_F(PlaylistFileTest, M3uAppendedToAnExistingFileGetsNoHeader) {
  const std::string path = dir.File("list.m3u");
  // The list is written here directly and not by an earlier call, so leaving out a second #EXTM3U
  // must depend on the file found on disk.
  WriteFile(path, "#EXTM3U\r\n#EXTINF:10,Old\r\nold.mp3\r\n");
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistM3u, path.c_str(), "new.mp3", "New", 20));
  EXPECT_EQ(ReadFile(path), "#EXTM3U\r\n#EXTINF:10,Old\r\nold.mp3\r\n#EXTINF:20,New\r\nnew.mp3\r\n");
}

// A title from outside (freedb, tags) cannot add lines to the list.
TEST_F(PlaylistFileTest, M3uTitleStaysOnItsLine) {
  const std::string path = dir.File("list.m3u");
  // CR and LF each turn into one blank, which is why two blanks follow "One". Left as they were,
  // they would make "/etc/passwd" a line of its own, and a player would read that as an entry.
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistM3u, path.c_str(), "a.mp3", "One\r\n/etc/passwd", 5));
  EXPECT_EQ(ReadFile(path), "#EXTM3U\r\n#EXTINF:5,One  /etc/passwd\r\na.mp3\r\n");
  // A line break in the entry itself is refused, not replaced, since a changed name would point to
  // a different file. The comparison below also shows that the refused call wrote nothing.
  EXPECT_FALSE(AppendPlaylistEntry(PlaylistM3u, path.c_str(), "b\n.mp3", "Two", 5));
  // Titles are UTF-8 in the file even when a source handed over Latin-1.
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistM3u, path.c_str(), "c.mp3", "Caf\xE9", 6));
  EXPECT_EQ(ReadFile(path), "#EXTM3U\r\n#EXTINF:5,One  /etc/passwd\r\na.mp3\r\n"
                            "#EXTINF:6,Caf\xC3\xA9\r\nc.mp3\r\n");
}

TEST_F(PlaylistFileTest, PlsNewAndContinued) {
  const std::string path = dir.File("list.pls");
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistPls, path.c_str(), "01.ogg", "A - One", 245));
  EXPECT_EQ(ReadFile(path),
            "[Playlist]\r\nNumberOfEntries=1\r\nVersion=2\r\n"
            "File1=01.ogg\r\nTitle1=A - One\r\nLength1=245\r\n");
  // The count stands above the entries, so an append cannot just write at the end. It raises
  // NumberOfEntries from 1 to 2, then to 3, and uses the new count as the number in File, Title
  // and Length.
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistPls, path.c_str(), "02.ogg", "Two", 3));
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistPls, path.c_str(), "/m/03.ogg", "Three", 4));
  EXPECT_EQ(ReadFile(path),
            "[Playlist]\r\nNumberOfEntries=3\r\nVersion=2\r\n"
            "File1=01.ogg\r\nTitle1=A - One\r\nLength1=245\r\n"
            "File2=02.ogg\r\nTitle2=Two\r\nLength2=3\r\n"
            "File3=/m/03.ogg\r\nTitle3=Three\r\nLength3=4\r\n");
}

TEST_F(PlaylistFileTest, PlsContinuesAnExistingList) {
  const std::string path = dir.File("list.pls");
  // This list has a lower-case header, and its count comes after the entries. The count is changed
  // where it stands, the other lines keep their text and order, and the new entry follows at the
  // end as number 3.
  WriteFile(path, "[playlist]\r\nFile1=a.ogg\r\nFile2=b.ogg\r\nNumberOfEntries=2\r\nVersion=2\r\n");
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistPls, path.c_str(), "c.ogg", "C", 7));
  EXPECT_EQ(ReadFile(path),
            "[playlist]\r\nFile1=a.ogg\r\nFile2=b.ogg\r\nNumberOfEntries=3\r\nVersion=2\r\n"
            "File3=c.ogg\r\nTitle3=C\r\nLength3=7\r\n");
}

TEST_F(PlaylistFileTest, FoldersCreatedAndFailuresReported) {
  // Missing folders are created.
  const std::string nested = dir.File("a/b/list.m3u");
  ASSERT_TRUE(AppendPlaylistEntry(PlaylistPlain, nested.c_str(), "x.mp3", "", 1));
  EXPECT_EQ(ReadFile(nested), "x.mp3\r\n");
  // Below a file nothing can be written, in any format.
  WriteFile(dir.File("file"), "x");
  for (int kind : {PlaylistPlain, PlaylistM3u, PlaylistPls}) {
    SCOPED_TRACE(kind);
    // "file" is a regular file, so the folder this path needs can be neither created nor opened.
    const std::string blocked = dir.File("file/list.m3u");
    EXPECT_FALSE(AppendPlaylistEntry(kind, blocked.c_str(), "x.mp3", "X", 1));
  }
  // Other kinds write nothing and that is no failure.
  EXPECT_TRUE(AppendPlaylistEntry(PlaylistNone, dir.File("none.m3u").c_str(), "x", "x", 1));
  // 7 is not one of the playlist kinds and is treated like PlaylistNone: success, with no file
  // created.
  EXPECT_TRUE(AppendPlaylistEntry(7, dir.File("none.m3u").c_str(), "x", "x", 1));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.m3u")));
}

// ---- through the settings and the track items ----

class AppendToPlaylistTest : public ::testing::Test {
protected:
  // theSettings is shared by the whole program, so Load comes first to drop what an earlier test
  // left. It has to precede the other calls, because it would overwrite the mode, tags and options
  // they set.
  void SetUp() override {
    theSettings.Load();
    theSettings.SetMode(2);  // WAV to MP3: the MP3 part is the output
    theSettings.UpdateAlbumTags([](CAlbumTagDefaults& t) {
      t.year = "1999";
      t.album = "Blue";
      t.artist = "Band";
    });
    Options(1, "<year> - <album>");
  }
  // gtest runs TearDown before the members are destroyed, so the track items still exist while the
  // track list is cleared.
  void TearDown() override {
    ClearTrackList();
    theSettings.Load();
  }

  // Starts from the current options, so fields not named here, such as caseConversion, keep their
  // values. The defaults mean a list beside the output file, relative entries, and playlists
  // switched on.
  void Options(int type, const char* format, bool sameFolder = true, bool absolute = false,
               bool disabled = false) {
    CPlaylistOptions o = theSettings.GetPlaylistOptions();
    o.type = type;
    o.nameTemplate = format;
    o.sameFolder = sameFolder;
    o.fullPaths = absolute;
    o.disabled = disabled;
    theSettings.SetPlaylistOptions(o);
  }

  // Makes an item whose MP3 path lies in the temporary folder. No audio file is created, since
  // appending needs just the path, the tags and the play time. The returned reference stays valid
  // when more items are added, because the vector holds pointers and the items themselves do not
  // move.
  CTrackItem& Item(const std::string& name, const char* title, const char* artist, int seconds) {
    items.push_back(std::make_unique<CTrackItem>(""));
    CTrackItem& item = *items.back();
    item.mp3.SetPath(out.File(name).c_str());
    item.tags.title = title;
    item.tags.artist = artist;
    item.SetPlayTime(seconds, true);
    return item;
  }

  TempDir out;
  std::vector<std::unique_ptr<CTrackItem>> items;
};

TEST_F(AppendToPlaylistTest, PlainListOfFileNames) {
  // The year and album from SetUp fill the template to "1999 - Blue", and type 1 adds ".m3u". Both
  // items lead to that same path, so the second call appends to the first one's list.
  ASSERT_TRUE(AppendToPlaylist(&Item("01 One.mp3", "One", "Band", 100)));
  ASSERT_TRUE(AppendToPlaylist(&Item("02 Two.mp3", "Two", "Band", 200)));
  EXPECT_EQ(ReadFile(out.File("1999 - Blue.m3u")), "01 One.mp3\r\n02 Two.mp3\r\n");
}

TEST_F(AppendToPlaylistTest, M3uWithAndWithoutArtist) {
  Options(2, "<album>");
  ASSERT_TRUE(AppendToPlaylist(&Item("01.mp3", "One", "Band", 245)));
  ASSERT_TRUE(AppendToPlaylist(&Item("02.mp3", "Title", "", 3)));
  EXPECT_EQ(ReadFile(out.File("Blue.m3u")),
            "#EXTM3U\r\n#EXTINF:245,Band - One\r\n01.mp3\r\n#EXTINF:3,Title\r\n02.mp3\r\n");
}

TEST_F(AppendToPlaylistTest, PlsOfThreeWithFullPaths) {
  // The fourth argument turns on full paths, so the File lines carry the path of the temporary
  // folder and not bare names. Type 3 also changes the extension to ".pls".
  Options(3, "<album>", true, true);
  ASSERT_TRUE(AppendToPlaylist(&Item("01.mp3", "One", "", 1)));
  ASSERT_TRUE(AppendToPlaylist(&Item("02.mp3", "Two", "", 2)));
  ASSERT_TRUE(AppendToPlaylist(&Item("03.mp3", "Three", "B", 3)));
  EXPECT_EQ(ReadFile(out.File("Blue.pls")),
            "[Playlist]\r\nNumberOfEntries=3\r\nVersion=2\r\n"
            "File1=" + out.File("01.mp3") + "\r\nTitle1=One\r\nLength1=1\r\n"
            "File2=" + out.File("02.mp3") + "\r\nTitle2=Two\r\nLength2=2\r\n"
            "File3=" + out.File("03.mp3") + "\r\nTitle3=B - Three\r\nLength3=3\r\n");
}

TEST_F(AppendToPlaylistTest, EmptyNameGivesPlaylist) {
  // With no album the template expands to nothing, and "playlist" takes its place. The extension
  // still follows the type, as the second half shows.
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& t) { t.album = ""; });
  Options(1, "<album>");
  ASSERT_TRUE(AppendToPlaylist(&Item("01.mp3", "One", "", 1)));
  EXPECT_EQ(ReadFile(out.File("playlist.m3u")), "01.mp3\r\n");
  Options(3, "<album>");
  ASSERT_TRUE(AppendToPlaylist(&Item("01.mp3", "One", "", 1)));
  EXPECT_TRUE(std::filesystem::exists(out.File("playlist.pls")));
}

TEST_F(AppendToPlaylistTest, FilesInSubFoldersOfTheOutputFolder) {
  // An output mask with folders: the playlist goes next to the files.
  std::filesystem::create_directories(out.File("Band/Blue"));
  CTrackItem& item = Item("Band/Blue/01.mp3", "One", "", 1);
  ASSERT_TRUE(AppendToPlaylist(&item));
  EXPECT_EQ(ReadFile(out.File("Band/Blue/1999 - Blue.m3u")), "01.mp3\r\n");
}

TEST_F(AppendToPlaylistTest, HostileAlbumStaysInTheOutputFolder) {
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& t) { t.album = "../../x"; });
  // With sameFolder off, folders in the playlist name count, so this is the setting under which
  // "../../x" could lead out of the output folder.
  Options(1, "<album>", false);
  ASSERT_TRUE(AppendToPlaylist(&Item("01.mp3", "One", "", 1)));
  // The exact file name is left open. A list written above the output folder would not be met by
  // this walk, so it is the count of 1 that would reveal it.
  int lists = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out.Path()))
    if (e.path().extension() == ".m3u") {
      ++lists;
      EXPECT_EQ(e.path().parent_path(), out.Path());
    }
  EXPECT_EQ(lists, 1);
}

TEST_F(AppendToPlaylistTest, NothingWhenDisabledOrNoKind) {
  Options(2, "<album>", true, false, true);
  EXPECT_TRUE(AppendToPlaylist(&Item("01.mp3", "One", "", 1)));
  Options(0, "<album>");
  EXPECT_TRUE(AppendToPlaylist(&Item("01.mp3", "One", "", 1)));
  // A null item counts as nothing to do and not as a failure, like a disabled or missing kind.
  EXPECT_TRUE(AppendToPlaylist(nullptr));
  EXPECT_FALSE(std::filesystem::exists(out.File("Blue.m3u")));
  EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

TEST_F(AppendToPlaylistTest, FailureReported) {
  Options(2, "<album>");
  // A folder cannot be opened as a file for writing, so the append fails although the path itself
  // is valid.
  std::filesystem::create_directory(out.File("Blue.m3u"));  // a folder where the list should be
  EXPECT_FALSE(AppendToPlaylist(&Item("01.mp3", "One", "", 1)));
  // An item without an output path.
  CTrackItem& none = Item("x.mp3", "X", "", 1);
  // Both halves of the path are cleared, so there is no folder from which a place for the list
  // could be taken.
  none.mp3.fileName = "";
  none.mp3.folder = "";
  EXPECT_FALSE(AppendToPlaylist(&none));
}

TEST_F(AppendToPlaylistTest, EntryOperationsByHand) {
  Options(1, "<album>");
  CTrackItem& item = Item("01.mp3", "One", "", 1);
  // The list path is given directly, so the name template plays no part, and the Band folder is
  // created on the way. Each function fixes its own form of entry: the second writes the full path
  // although fullPaths is off.
  const std::string list = out.File("Band/list.m3u");
  ASSERT_TRUE(AppendPlaylistEntryFileName(&item, list.c_str()));
  ASSERT_TRUE(AppendPlaylistEntryFullPath(&item, list.c_str()));
  EXPECT_EQ(ReadFile(list), "../01.mp3\r\n" + out.File("01.mp3") + "\r\n");
}

}  // namespace
