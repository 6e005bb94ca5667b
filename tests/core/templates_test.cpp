// File-name templates: the 19 tags, the identifying-tag flag, counter and case modes, symbol
// tables, and names built from hostile tag values that must stay inside the output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/AppSettings.h"
#include "core/Genres.h"
#include "core/Templates.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const char* const kTable = "SymbolReplacementID3toTag";

class TemplatesTest : public ::testing::Test {
protected:
  void SetUp() override {
    theSettings.Load();
    theSettings.SetOutputDir(out.Folder().c_str());
  }
  void TearDown() override {
    ClearTrackList();
    theSettings.Load();
  }

  // A symbol table of the user's: pairs of search text and replacement.
  void UseTable(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    Profile::WriteInt(kTable, "ItemsCount", static_cast<int>(pairs.size()));
    int i = 0;
    for (const auto& [search, replacement] : pairs) {
      Profile::WriteString(kTable, "Search" + std::to_string(i), search);
      Profile::WriteString(kTable, "Replace" + std::to_string(i), replacement);
      ++i;
    }
    theSettings.ReloadSymbolTable();
  }

  static CTrackTags Tags() {
    CTrackTags tags;
    tags.title = "Intro";
    tags.track = 5;
    tags.artist = "AC\\DC";
    tags.album = "Live <year>";
    tags.year = "1991";
    tags.genre = FindGenreByName("Pop/Funk");
    return tags;
  }

  // The other texts of a record filled in, one letter each.
  template <class T>
  static T WithEveryText(T tags) {
    tags.comment = "c";
    tags.url = "u";
    tags.composer = "m";
    tags.origArtist = "o";
    tags.copyright = "r";
    tags.encodedBy = "e";
    return tags;
  }

  static CStr Expand(const char* templ, const CTrackTags& tags, bool* identified = nullptr,
                     int position = 0) {
    bool id = false;
    const CStr name = ExpandFileTemplate(templ, tags, id, "03:25", "VBR", "src.wav", position);
    if (identified) *identified = id;
    return name;
  }

  testsupport::ScopedProfile profile;
  testsupport::TempDir out;
};

TEST_F(TemplatesTest, FileTagsWithTheBuiltInTable) {
  struct Row {
    const char* templ;
    const char* title;
    int track;
    const char* expected;
    bool identified;
  };
  const Row rows[] = {
      {"<number> - <title>", "Intro", 5, "05 - Intro", true},
      {"<number> - <title>", "Intro", 12, "12 - Intro", true},
      {"<number> - <title>", "", 5, "05 -", true},
      {"<title>", "", 5, "", true},  // an identifying tag counts whatever its value
      {"<artist> - <album>", "Intro", 5, "AC-DC - Live 1991", false},
      {"<genre>", "Intro", 5, "Pop-Funk", true},  // a genre's '/' is no folder
      {"<filenumber>x", "Intro", 5, "x", true},
      {"<Title> <unknown>", "Intro", 5, "[Title] [unknown]", false},
      {"no tags?", "Intro", 5, "no tags", false},
      {"<title>", "05 - What?", 5, "05 - What", true},
      {"<title>", "a: b", 5, "a- b", true},
      {"<title>", "a   b", 5, "a b", true},
      {"<title>", "Live <year>", 5, "Live 1991", true},  // a later tag inside a value
      {"<playtime> <bitrate> <filename>", "Intro", 5, "03-25 VBR src.wav", false},
      {"<number>", "Intro", 0, "00", true},
      {"<number>", "Intro", -1, "0-1", true},
  };
  for (const Row& r : rows) {
    CTrackTags tags = Tags();
    tags.title = r.title;
    tags.track = r.track;
    bool identified = !r.identified;
    EXPECT_EQ(Expand(r.templ, tags, &identified), r.expected) << r.templ << " / " << r.title;
    EXPECT_EQ(identified, r.identified) << r.templ << " / " << r.title;
  }

  // A tag inside an earlier tag's value is expanded, not one inside a later tag's value.
  CTrackTags tags = Tags();
  tags.artist = "<title>";
  EXPECT_EQ(Expand("<artist>", tags), "[title]");

  tags = WithEveryText(Tags());
  EXPECT_EQ(Expand("<comment><url><composer><orig_artist><copyright><encoded_by>", tags),
            "cumore");
}

TEST_F(TemplatesTest, TheAlbumTemplateReadsItsTagsAsTheFileTemplateDoes) {
  // The same texts in a track's record and in the album-wide tags give the same expansion of
  // every tag the album template knows; the genre among them, also when there is none or it is
  // out of the table.
  CTrackItem* tail = nullptr;
  AppendTrackItem(new CTrackItem(""), tail);  // a list of one, for the list totals
  for (const int genre : {FindGenreByName("Pop/Funk"), FindGenreByName("Blues"), -1, 500}) {
    CTrackTags track = WithEveryText(Tags());
    track.genre = genre;
    CAlbumTagDefaults album;
    album.artist = track.artist;
    album.album = track.album;
    album.year = track.year;
    album.comment = track.comment;
    album.url = track.url;
    album.composer = track.composer;
    album.origArtist = track.origArtist;
    album.copyright = track.copyright;
    album.encodedBy = track.encodedBy;
    album.genre = genre;
    for (const char* tag : {"<genre>", "<artist>", "<album>", "<year>", "<composer>", "<orig_artist>",
                            "<copyright>", "<url>", "<encoded_by>", "<bitrate>", "<comment>",
                            "<number_of_tracks>", "<play_time_all>"}) {
      const std::string templ = std::string("x ") + tag;
      bool identified = false;
      const CStr file = ExpandFileTemplate(templ.c_str(), track, identified, "03:25",
                                           theSettings.GetBitrateText(), "src.wav", 0);
      EXPECT_EQ(ExpandAlbumTemplate(templ.c_str(), album, theSettings.GetFileMask().caseConversion), file)
          << tag << " genre " << genre;
    }
  }
  // Tags of one file only stay as they are in the album template.
  EXPECT_EQ(ExpandAlbumTemplate("<title> <number> <counter> <playtime> <filename>", CAlbumTagDefaults(), 0),
            "[title] [number] [counter] [playtime] [filename]");
}

TEST_F(TemplatesTest, CounterAndListTotals) {
  CTrackItem* tail = nullptr;
  const int seconds[] = {1000, 2000, 725};
  for (int s : seconds) {
    auto* item = new CTrackItem("");
    item->SetPlayTime(s, true);
    AppendTrackItem(item, tail);
  }
  const CTrackTags tags = Tags();
  EXPECT_EQ(Expand("<number_of_tracks> <play_time_all>", tags), "3 01-02.05");

  struct Row {
    int start, length, position;
    const char* expected;
  };
  const Row rows[] = {{1, 3, 2, "003"}, {0, 1, 0, "0"},    {1, 0, 2, "3"},
                      {10, 2, 5, "15"}, {98, 2, 5, "103"}, {0, 5, 12, "00012"}};
  for (const Row& r : rows) {
    theSettings.SetMaskCounter(r.start, r.length, 0);
    bool identified = false;
    EXPECT_EQ(Expand("<counter>", tags, &identified, r.position), r.expected)
        << r.start << " " << r.length << " " << r.position;
    EXPECT_TRUE(identified);
  }
}

TEST_F(TemplatesTest, CaseModes) {
  CTrackTags tags = Tags();
  tags.title = "hello wORLD";
  const std::pair<int, const char*> rows[] = {{0, "hello wORLD"}, {1, "Hello world"},
                                              {2, "Hello World"}, {3, "hello world"},
                                              {4, "HELLO WORLD"}, {6, "HELLO World"}};
  for (const auto& [mode, expected] : rows) {
    theSettings.SetMaskCounter(0, 1, mode);
    EXPECT_EQ(Expand("<title>", tags), expected) << mode;
  }
}

TEST_F(TemplatesTest, HostileValuesGiveOneNameWithAnyTable) {
  struct Row {
    const char* title;
    const char* builtIn;   // the built-in table
    const char* empty;     // a table without pairs
  };
  const Row rows[] = {
      {"../../x", ".-.-x", "..-..-x"},
      {"/etc/x", "-etc-x", "-etc-x"},
      {"a\\b", "a-b", "a-b"},
      {"CON", "CON", "CON"},
      {"x.", "x", "x"},
      {"a\tb\nc\x7f", "abc", "abc"},
      {"..", "", ""},
      {".", "", ""},
      {"\\..\\", "-.-", "-..-"},
  };
  for (const Row& r : rows) {
    CTrackTags tags = Tags();
    tags.title = r.title;
    EXPECT_EQ(Expand("<title>", tags), r.builtIn) << r.title;
  }
  UseTable({});
  for (const Row& r : rows) {
    CTrackTags tags = Tags();
    tags.title = r.title;
    EXPECT_EQ(Expand("<title>", tags), r.empty) << r.title;
  }
  CTrackTags tags = Tags();
  tags.title = "<Title>";
  EXPECT_EQ(Expand("<title>", tags), "<Title>");
}

TEST_F(TemplatesTest, BackslashPairAndTablesThatMakeSeparators) {
  CTrackTags tags = Tags();
  tags.title = "AC\\DC / x";
  UseTable({{"\\", "_"}});
  EXPECT_EQ(Expand("<title>", tags), "AC_DC _ x");
  UseTable({{"\\", ""}});
  EXPECT_EQ(Expand("<title>", tags), "ACDC  x");
  // The user's replacement for "\" may not be a separator itself.
  UseTable({{"\\", "/"}});
  EXPECT_EQ(Expand("<title>", tags), "ACDC  x");
  // Pairs that turn text into separators after the values went in.
  UseTable({{"-", "/"}, {"x", "\\"}});
  tags.title = "a-b x";
  EXPECT_EQ(Expand("<title>", tags), "a-b -");
  EXPECT_EQ(Expand("<title>-<year>", tags), "a-b --1991");
}

// Whole output paths built by a track item: folder part of the mask, file part, extension.
TEST_F(TemplatesTest, OutputPathsOfItems) {
  struct Row {
    const char* mask;
    const char* albumArtist;
    const char* title;
    const char* artist;
    int genre;
    const char* expected;  // below the output folder
  };
  const Row rows[] = {
      {"<number> - <title>", "", "Intro", "", -1, "05 - Intro.mp3"},
      {"<artist>", "", "Intro", "X", -1, "05X.mp3"},          // no identifying tag
      {"<artist>", "", "Intro", "", -1, "05Intro.mp3"},       // empty: number and title
      {"<title>", "", "", "", -1, ".mp3"},                    // nothing left at all
      {"<genre> <artist>", "", "Intro", "A", -1, "A.mp3"},    // an empty genre identifies
      {"<artist>\\<number> - <title>", "Band", "Intro", "", -1, "Band/05 - Intro.mp3"},
      {"<artist>\\", "Band", "My Song", "", -1, "Band/05My Song.mp3"},  // no file part
      {"<title>", "", "../../x", "", -1, ".-.-x.mp3"},
      {"<title>", "", "/etc/passwd", "", -1, "-etc-passwd.mp3"},
      {"<title>", "", "..", "", -1, "05...mp3"},              // fallback stays one name
      {"<artist>", "", "../../up", "", -1, "05..-..-up.mp3"},
      {"<artist>\\<title>", "../../etc", "x", "", -1, ".-.-etc/x.mp3"},
      {"<artist>\\<title>", "/abs", "x", "", -1, "-abs/x.mp3"},
      {"<artist>\\<title>", "..", "x", "", -1, "x.mp3"},
  };
  theSettings.SetMode(ModeWavToMp3);
  for (const Row& r : rows) {
    theSettings.UpdateAlbumTags([&](CAlbumTagDefaults& d) { d.artist = r.albumArtist; });
    SetFileNameMask(r.mask, false);
    theSettings.RefreshFileMask(false);  // the folder part follows the album artist
    CTrackItem item("/in/src.wav");
    item.tags.title = r.title;
    item.tags.artist = r.artist;
    item.tags.track = 5;
    item.tags.genre = r.genre;
    item.UpdateOutputNames();
    const std::string path = item.GetMp3Path().ToStdString();
    EXPECT_EQ(path, out.Folder() + r.expected) << r.mask << " / " << r.title;
    // Whatever the values, the file lies below the output folder.
    const fs::path normal = fs::path(path).lexically_normal();
    const std::string rel = normal.lexically_relative(out.Path()).string();
    const bool leaves =
        rel.empty() || (rel.rfind("..", 0) == 0 && (rel.size() == 2 || rel[2] == '/'));
    EXPECT_FALSE(leaves) << path;
  }
}

TEST_F(TemplatesTest, SegmentKeepsItsTitleAsOneName) {
  theSettings.SetMode(ModeCdToMp3);
  CTrackItem item("");
  item.cd.isSegment = true;
  item.tags.title = "../seg\x01ment";
  item.tags.track = 2;
  item.UpdateOutputNames();
  EXPECT_EQ(item.GetMp3Path(), (out.Folder() + "..-segment.mp3").c_str());
  EXPECT_EQ(item.GetWavPath(), (out.Folder() + "..-segment.wav").c_str());
}

TEST_F(TemplatesTest, TimesAndNumbers) {
  const std::pair<int, const char*> times[] = {
      {3725, "01:02:05"}, {125, "02:05"}, {0, "00:00"}, {3600, "01:00:00"}, {59, "00:59"}};
  for (const auto& [seconds, text] : times) {
    CStr t;
    FormatTrackTime(seconds, t);
    EXPECT_EQ(t, text) << seconds;
  }
  EXPECT_EQ(FormatPlayTimeAll(), "00.00");  // an empty list
  CTrackItem* tail = nullptr;
  auto* item = new CTrackItem("");
  item->SetPlayTime(59, true);
  AppendTrackItem(item, tail);
  EXPECT_EQ(FormatPlayTimeAll(), "00.59");
  item->SetPlayTime(3725, true);
  EXPECT_EQ(FormatPlayTimeAll(), "01:02.05");
}

TEST_F(TemplatesTest, SafeFileName) {
  const std::pair<const char*, const char*> rows[] = {
      {"a/b\\c", "a_b_c"}, {".", ""}, {"..", ""}, {"...", "..."}, {"a\x1f" "b", "ab"}};
  for (const auto& [name, expected] : rows)
    EXPECT_EQ(MakeSafeFileName(name, "_"), expected) << name;
  EXPECT_EQ(MakeSafeFileName("a/b", "/"), "ab");
  EXPECT_EQ(MakeSafeFileName("a/b", "--"), "a--b");
  EXPECT_EQ(MakeSafeFileName("a/b", nullptr), "ab");
}

}  // namespace
