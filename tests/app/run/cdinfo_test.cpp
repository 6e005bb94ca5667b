// The CD information glue without the window: the disc record of a list of files, an album
// applied to the items, and the user's own disc information saved into CDPLAYER.INI.
#include <gtest/gtest.h>

#include "app/TrackwrightApp.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "freedb/CdPlayerIni.h"
#include "platform/MessageBox.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace {

// Tests work on the global track list and settings, so TearDown empties the one and reloads the
// other before the next test.
class CdInfoTest : public ::testing::Test, public guitest::WithApp {
protected:
  void SetUp() override { theSettings.SetMode(ModeWavToMp3); }
  void TearDown() override {
    ClearTrackList();
    theSettings.Load();
  }
  // A file item of `seconds` with a track number, appended to the list.
  CTrackItem* Add(int track, int seconds, const char* title = "") {
    auto* item = new CTrackItem((std::string("/music/") + std::to_string(track) + ".wav").c_str());
    item->tags.track = track;
    item->tags.title = title;
    item->seconds = seconds;
    // Each item goes behind the current tail, so the list keeps the order of the calls whatever
    // the track numbers are.
    CTrackItem* tail = GetLastTrackItem();
    AppendTrackItem(item, tail);
    return item;
  }

  testsupport::ScopedProfile profile;
  testsupport::FreedbEnvironment env;
};

TEST_F(CdInfoTest, CategoriesMapToGenresWithoutRegardToCase) {
  // -1 stands for a category without a genre, as for "pop" and the empty text.
  const std::pair<const char*, int> cases[] = {
      {"blues", 14}, {"classical", 23}, {"country", 26}, {"data", 31}, {"folk", 44},     {"jazz", 64},
      {"misc", 80},  {"newage", 74},    {"reggae", 97},  {"Rock", 101}, {"SOUNDTRACK", 112}, {"pop", -1},
      {"", -1}};
  for (const auto& [category, genre] : cases) {
    EXPECT_EQ(CTrackwrightApp::FreedbCategoryToGenre(category), genre) << category;
    // Only mapped categories can be turned back. The way back gives lower case: "Rock" becomes
    // 101, and 101 becomes "rock".
    if (genre >= 0) {
      std::string lower = category;
      for (char& c : lower) c = static_cast<char>(tolower(c));
      EXPECT_EQ(CTrackwrightApp::GenreToFreedbCategory(genre), lower);
    }
  }
  // Numbers without a category, below zero or too high, give an empty text.
  EXPECT_EQ(CTrackwrightApp::GenreToFreedbCategory(-1), "");
  EXPECT_EQ(CTrackwrightApp::GenreToFreedbCategory(128), "");
}

TEST_F(CdInfoTest, FilesAreLaidOutAsADiscInTrackNumberOrder) {
  // Listed 2, 3, 1: the disc is laid out 1, 2, 3, so the disc id is the real disc's.
  Add(2, 120);
  Add(3, 30);
  Add(1, 60);
  CAlbumInfo album;
  ASSERT_TRUE(theApp.BuildDiscRecord(album));
  ASSERT_EQ(album.GetTrackCount(), 3);
  EXPECT_EQ(album.TrackAt(0).GetStartFrame(), 150);
  // Track 1 lasts 60 seconds at 75 frames a second, so track 2 starts at 150 + 4500 = 4650. Track
  // 3 follows 60 + 120 seconds of music, at 13650.
  EXPECT_EQ(album.TrackAt(1).GetStartFrame(), 150 + 60 * 75);
  EXPECT_EQ(album.TrackAt(2).GetStartFrame(), 150 + 180 * 75);
  // The length counts the 150 frames before track 1 as 2 seconds: 2 + 60 + 120 + 30 = 212.
  EXPECT_EQ(album.GetDiscLength(), 212);
}

TEST_F(CdInfoTest, FilesWithoutTheirOwnTrackNumberAreNoDisc) {
  // The three lists have a missing number, a number used twice and a gap. The first number is 1 in
  // each, so the second one names the failing case.
  for (const std::vector<int>& numbers : {std::vector<int>{1, 0}, {1, 1}, {1, 3}}) {
    ClearTrackList();
    for (int n : numbers) Add(n, 60);
    CAlbumInfo album;
    EXPECT_FALSE(theApp.BuildDiscRecord(album)) << numbers[1];
    EXPECT_FALSE(theApp.QueryDiscInfo(true));
  }
}

TEST_F(CdInfoTest, AnAlbumFillsEveryItemAndTheAlbumTags) {
  CTrackItem* first = Add(1, 60, "one");
  CTrackItem* second = Add(2, 60, "two");
  // Applying an album replaces even a title marked as edited, and clears the mark.
  second->tags.titleEdited = true;
  CTrackItem* segment = Add(3, 60, "my segment");
  segment->cd.isSegment = true;
  CAlbumInfo album;
  album.SetArtist("Album Artist");
  album.SetTitle("The Album");
  album.SetYear("2001");
  album.SetCategory("Jazz");
  album.SetExtraInfo("liner notes");
  // Album tracks count from 0, so the item with track number 1 takes GetTrack(0). Only this track
  // has an artist of its own, which shows the difference a compilation makes.
  album.GetTrack(0).SetTitle("First");
  album.GetTrack(0).SetArtist("Guest");
  album.GetTrack(1).SetTitle("Second");
  album.GetTrack(2).SetTitle("Third");

  // Both passes use the same items without a reset, so the second must overwrite the first one's
  // "Album Artist" with "Guest". The edited mark is set only before the first pass.
  for (const bool compilation : {false, true}) {
    SCOPED_TRACE(compilation);
    album.SetCompilation(compilation);
    theApp.ApplyDiscRecord(album);
    const CAlbumTagDefaults tags = theSettings.GetAlbumTags();
    EXPECT_EQ(tags.artist, "Album Artist");
    EXPECT_EQ(tags.album, "The Album");
    EXPECT_EQ(tags.year, "2001");
    EXPECT_EQ(tags.comment, "liner notes");
    // The category "Jazz" arrives as its genre number, 64.
    EXPECT_EQ(tags.genre, 64);
    EXPECT_EQ(theSettings.GetCompilation(), compilation);
    EXPECT_EQ(first->tags.title, "First");
    EXPECT_EQ(first->tags.artist, compilation ? "Guest" : "Album Artist");
    EXPECT_EQ(second->tags.title, "Second");
    EXPECT_FALSE(second->tags.titleEdited);
    // A segment keeps its title and takes the album's texts.
    EXPECT_EQ(segment->tags.title, "my segment");
    EXPECT_EQ(segment->tags.album, "The Album");
    EXPECT_EQ(segment->tags.genre, 64);
  }
}

TEST_F(CdInfoTest, SavingNeedsAnAlbumAndAnArtistThenWritesCdPlayerIni) {
  Add(1, 60, "Intro");
  Add(2, 90, "Outro");
  testsupport::ScriptedMessageBox boxes;
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& t) {
    t.artist = "Somebody";
    t.album = "";
  });
  EXPECT_FALSE(theApp.SaveCdInfo());
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& t) {
    t.artist = "";
    t.album = "Something";
  });
  EXPECT_FALSE(theApp.SaveCdInfo());
  // Each refused save shows one box, in the order of the two attempts.
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Unable to save CD information with empty <Album Title>.");
  EXPECT_EQ(boxes.Boxes()[1].text, "Unable to save CD information with empty <Artist Name>.");

  // The album stays "Something" from the update before, so both required texts are now filled.
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& t) {
    t.artist = "Somebody";
    t.year = "1990";
    t.genre = 80;
  });
  ASSERT_TRUE(theApp.SaveCdInfo());
  // The stored album is found by disc id, so the id is worked out again from the same list that
  // was saved.
  CAlbumInfo disc;
  ASSERT_TRUE(theApp.BuildDiscRecord(disc));
  disc.ComputeDiscId();
  CCdPlayerIni ini;
  ini.Open(true);
  CAlbumInfo stored;
  stored.SetDiscId(disc.GetDiscId());
  ASSERT_TRUE(ini.ReadAlbum(stored));
  ini.Close();
  EXPECT_EQ(stored.GetArtist(), "Somebody");
  EXPECT_EQ(stored.GetTitle(), "Something");
  // The track titles come from the list's items, not from the album tags.
  EXPECT_EQ(stored.TrackAt(0).GetTitle(), "Intro");
  EXPECT_EQ(stored.TrackAt(1).GetTitle(), "Outro");
}

}  // namespace
