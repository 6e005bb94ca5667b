// The global Track List: structure, look-ups, totals, the agreement predicates, the mask entry
// point and the Track Information window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TestSupport.h"

namespace {

// The list, theSettings and theCdState are globals shared by the whole test program, so the
// fixture resets them on both sides of a test. The two data members are constructed before SetUp
// and destroyed after TearDown, which means the settings calls in both run while the profile and
// the temporary folder still exist.
class TrackListTest : public ::testing::Test {
protected:
  // The output folder is set after Load, so it is the temporary folder that the tests see; the
  // mask test checks the output folder of an item against it.
  void SetUp() override {
    theSettings.Load();
    theSettings.SetOutputDir(out.Folder().c_str());
    ClearTrackList();
  }
  // WorkAndStatePredicates changes the mode and the CD state, so both are put back here and no
  // later test depends on the order of running.
  void TearDown() override {
    ClearTrackList();
    theCdState = CdStateNoDisc;
    theSettings.Load();
  }

  // Appends n items the way the loaders number them.
  std::vector<CTrackItem*> Fill(int n) {
    std::vector<CTrackItem*> items;
    // The tail is looked up once, before the loop, so a second call continues behind the items
    // already in the list. On an empty list it starts as null.
    CTrackItem* tail = GetLastTrackItem();
    for (int i = 0; i < n; ++i) {
      auto* item = new CTrackItem("");
      // Both numbers are taken before the item is appended: the first item sees a count of 0 and
      // gets track 1 and index 0, the third gets track 3 and index 2. Appending first would shift
      // them by one.
      item->tags.track = GetAddedTrackItemCount() + 1;
      item->cd.trackIndex = GetAddedTrackItemCount();
      AppendTrackItem(item, tail);
      // The vector only gives the tests direct access in list order. Nothing here deletes the
      // items; after ClearTrackList the tests no longer use pointers from an earlier Fill.
      items.push_back(item);
    }
    return items;
  }

  testsupport::ScopedProfile profile;
  testsupport::TempDir out;
};

// Pins the answers for no items: look-ups give null, counts give 0 and predicates give false, so
// callers need no test for an empty list first.
TEST_F(TrackListTest, EmptyList) {
  EXPECT_EQ(theTrackList, nullptr);
  EXPECT_FALSE(HasTrackItems());
  EXPECT_EQ(GetTrackItemAt(0), nullptr);
  EXPECT_EQ(GetTrackItemAt(5), nullptr);
  EXPECT_EQ(GetLastTrackItem(), nullptr);
  EXPECT_EQ(GetTrackItemCount(), 0);
  EXPECT_EQ(GetTrackListTotalSeconds(), 0);
  EXPECT_EQ(GetFirstSelectedTrackItem(), nullptr);
  EXPECT_EQ(GetFirstAudioTrackItem(), nullptr);
  EXPECT_FALSE(HasTrackItemsToConvert(true));
  EXPECT_FALSE(HasClearableTrackStatus());
  EXPECT_FALSE(AnyTrackTitleEdited());
  EXPECT_FALSE(HasUsableTracks());
  EXPECT_FALSE(CanPlayTrackItem(PlayerCd, 0, nullptr));
  EXPECT_FALSE(TrackListArtistsDiffer());
}

TEST_F(TrackListTest, LinksLookupsAndNumbering) {
  const auto items = Fill(3);
  EXPECT_EQ(theTrackList, items[0]);
  EXPECT_EQ(GetFirstTrackItem(), items[0]);
  EXPECT_EQ(items[0]->prev, nullptr);
  EXPECT_EQ(items[0]->next, items[1]);
  EXPECT_EQ(items[1]->prev, items[0]);
  EXPECT_EQ(items[2]->prev, items[1]);
  EXPECT_EQ(items[2]->next, nullptr);
  EXPECT_EQ(GetLastTrackItem(), items[2]);
  EXPECT_EQ(GetTrackItemCount(), 3);
  EXPECT_EQ(GetAddedTrackItemCount(), 3);
  EXPECT_EQ(items[2]->tags.track, 3);
  EXPECT_EQ(items[2]->cd.trackIndex, 2);

  // Pairs of index asked for and index found. In a list of three, an index past the end (3, 5) and
  // a negative one (-1, -7) both give the last item, not null; null comes back only from the empty
  // list.
  const std::pair<int, int> at[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {5, 2}, {-1, 2}, {-7, 2}};
  for (const auto& [index, expected] : at)
    EXPECT_EQ(GetTrackItemAt(index), items[expected]) << index;
  // The reverse look-up does not clamp: an item outside the list and a null pointer give -1, so a
  // caller can tell them from item 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetTrackItemIndex(items[i]), i);
  CTrackItem stranger("");
  EXPECT_EQ(GetTrackItemIndex(&stranger), -1);
  EXPECT_EQ(GetTrackItemIndex(nullptr), -1);

  // Appending later continues after the last item.
  Fill(1);
  // The old last item must now link to the new one. Its number comes from the count of 3 before
  // the append, hence track 4.
  EXPECT_EQ(items[2]->next, GetTrackItemAt(3));
  EXPECT_EQ(GetTrackItemAt(3)->tags.track, 4);

  // After a clear the next loaded file item is track 1 again.
  ClearTrackList();
  EXPECT_EQ(theTrackList, nullptr);
  // Fill numbers from this count, so clearing must reset it together with the list head; otherwise
  // the next item would not start at track 1.
  EXPECT_EQ(GetAddedTrackItemCount(), 0);
  const auto again = Fill(1);
  EXPECT_EQ(again[0]->tags.track, 1);
  EXPECT_EQ(again[0]->prev, nullptr);
}

TEST_F(TrackListTest, TotalsAndSelection) {
  const auto items = Fill(3);
  items[0]->SetPlayTime(100, true);
  items[1]->SetPlayTime(200, true);
  // With false as second argument the value is in CD frames, 75 to the second, so 75 * 30 = 2250
  // counts as 30 seconds and the total is 100 + 200 + 30 = 330.
  items[2]->SetPlayTime(75 * 30, false);
  EXPECT_EQ(GetTrackListTotalSeconds(), 330);

  // No item has been touched yet, so this also shows that a new item starts out checked.
  EXPECT_EQ(CountSelectedTrackItems(), 3);
  items[0]->checked = false;
  EXPECT_EQ(CountSelectedTrackItems(), 2);
  EXPECT_EQ(GetFirstSelectedTrackItem(), items[1]);
  for (CTrackItem* i : items) i->checked = false;
  EXPECT_EQ(GetFirstSelectedTrackItem(), nullptr);

  // Items are not audio by default. Once items 1 and 2 are marked, the first in list order is
  // returned, even though both are unchecked by now.
  EXPECT_EQ(GetFirstAudioTrackItem(), nullptr);
  items[1]->cd.isAudio = true;
  items[2]->cd.isAudio = true;
  EXPECT_EQ(GetFirstAudioTrackItem(), items[1]);
}

TEST_F(TrackListTest, WorkAndStatePredicates) {
  theSettings.SetMode(ModeCdToMp3);
  const auto items = Fill(2);
  for (CTrackItem* i : items) i->cd.isAudio = true;
  EXPECT_FALSE(HasTrackItemsToConvert(true));  // no disc
  // Being an audio track is not enough in this mode: the item must also be present. One such item
  // makes the answer true, and taking its check mark away makes it false again.
  items[1]->cd.present = true;
  EXPECT_TRUE(HasTrackItemsToConvert(true));
  EXPECT_FALSE(HasTrackItemsToConvert(false));
  items[1]->checked = false;
  EXPECT_FALSE(HasTrackItemsToConvert(true));

  EXPECT_FALSE(HasClearableTrackStatus());
  // One result on an item is enough to have something to clear, but a busy item holds it back
  // until the flag is gone.
  items[0]->wav.present = true;
  EXPECT_TRUE(HasClearableTrackStatus());
  items[0]->busy = true;
  EXPECT_FALSE(HasClearableTrackStatus());
  items[0]->busy = false;

  EXPECT_FALSE(AnyTrackTitleEdited());
  items[0]->tags.titleEdited = true;
  // Item 0 keeps its edited title while it becomes a segment, so the answer turns true only
  // through item 1.
  items[0]->cd.isSegment = true;  // segments do not count
  EXPECT_FALSE(AnyTrackTitleEdited());
  items[1]->tags.titleEdited = true;
  EXPECT_TRUE(AnyTrackTitleEdited());

  // CD modes need an audio CD in the drive; file modes only items.
  theCdState = CdStateNoDisc;
  // The two items are in the list during all of these checks; only the CD state and then the mode
  // change the answer.
  EXPECT_FALSE(HasUsableTracks());
  theCdState = CdStateNotAudio;
  EXPECT_FALSE(HasUsableTracks());
  theCdState = CdStateAudio;
  EXPECT_TRUE(HasUsableTracks());
  theCdState = CdStateNoDisc;
  theSettings.SetMode(ModeWavToOgg);
  EXPECT_TRUE(HasUsableTracks());
}

TEST_F(TrackListTest, PlayableItems) {
  testsupport::TempDir files;
  // The content is a single letter and no valid OGG stream, yet the item counts as playable below,
  // so the predicate does not look into the file.
  testsupport::WriteFile(files.File("a.ogg"), "x");
  theSettings.SetMode(ModeCdToOgg);
  const auto items = Fill(2);
  items[0]->cd.present = true;
  items[0]->cd.isAudio = true;
  items[1]->ogg.SetPath(files.File("a.ogg").c_str());
  items[1]->ogg.present = true;
  struct Row {
    int kind, index;
    bool expected;
  };
  // Item 0 is a CD track and item 1 an OGG file. Index 9 is past the end and therefore means the
  // last item, item 1, which makes the OGG row true. Kind 7 is refused even for item 0, which is
  // playable as a CD track.
  const Row rows[] = {{PlayerCd, 0, true},   {PlayerCd, 1, false},  {PlayerOgg, 1, true},
                      {PlayerOgg, 9, true},  {PlayerOgg, 0, false}, {PlayerWav, 1, false},
                      {PlayerMp3, 1, false}, {PlayerWma, 1, false}, {7, 0, false}};
  for (const Row& r : rows)
    EXPECT_EQ(CanPlayTrackItem(r.kind, r.index, nullptr), r.expected) << r.kind << " " << r.index;
  EXPECT_TRUE(CanPlayTrackItem(PlayerCd, 1, items[0]));  // the item given wins over the index
  EXPECT_TRUE(AnyTrackItemPlayable(PlayerCd));
  EXPECT_TRUE(AnyTrackItemPlayable(PlayerOgg));
  EXPECT_FALSE(AnyTrackItemPlayable(PlayerWav));
  // Item 0 is the only one playable from CD, so making it busy turns the answer for the whole list
  // to false.
  items[0]->busy = true;
  EXPECT_FALSE(AnyTrackItemPlayable(PlayerCd));
}

TEST_F(TrackListTest, AgreementPredicates) {
  using Field = CStr CTrackTags::*;
  // Couples a predicate with the tag it compares, as a pointer to member, so that one loop puts
  // every text field through the same steps. A new text predicate only needs a row.
  struct Row {
    bool (*differ)();
    Field field;
  };
  const Row rows[] = {
      {TrackListArtistsDiffer, &CTrackTags::artist},
      {TrackListAlbumsDiffer, &CTrackTags::album},
      {TrackListCommentsDiffer, &CTrackTags::comment},
      {TrackListYearsDiffer, &CTrackTags::year},
      {TrackListComposersDiffer, &CTrackTags::composer},
      {TrackListUrlsDiffer, &CTrackTags::url},
      {TrackListOrigArtistsDiffer, &CTrackTags::origArtist},
      {TrackListCopyrightsDiffer, &CTrackTags::copyright},
      {TrackListEncodedByDiffer, &CTrackTags::encodedBy},
  };
  const auto items = Fill(3);
  for (const Row& r : rows) {
    for (CTrackItem* i : items) i->tags.*r.field = "Die Ärzte";
    EXPECT_FALSE(r.differ());
    // The capital umlaut has become a small one while the other letters went the other way, so
    // comparing with ASCII case folding alone would report a difference.
    items[2]->tags.*r.field = "DIE äRZTE";  // letter case, also beyond ASCII
    EXPECT_FALSE(r.differ());
    // A missing accent is a real difference, unlike letter case.
    items[2]->tags.*r.field = "Die Arzte";
    EXPECT_TRUE(r.differ());
    // An empty text among filled ones also differs, whereas all empty, as set next, agree.
    items[2]->tags.*r.field = "";
    EXPECT_TRUE(r.differ());
    for (CTrackItem* i : items) i->tags.*r.field = "";
    EXPECT_FALSE(r.differ());
  }

  // Genres compare by name: no genre and an invalid one agree.
  EXPECT_FALSE(TrackListGenresDiffer());
  items[1]->tags.genre = 200;
  EXPECT_FALSE(TrackListGenresDiffer());
  // Item 1 now has a genre with a name while items 0 and 2 have none, so the names differ until
  // all three hold 14.
  items[1]->tags.genre = 14;
  EXPECT_TRUE(TrackListGenresDiffer());
  for (CTrackItem* i : items) i->tags.genre = 14;
  EXPECT_FALSE(TrackListGenresDiffer());

  // One item never differs.
  ClearTrackList();
  Fill(1)[0]->tags.artist = "x";
  EXPECT_FALSE(TrackListArtistsDiffer());
}

// Counts redraws and hands out a selection chosen by the test; the remaining calls are ignored.
struct FakeMainWindow : IMainWindowServices {
  void RefreshAll() override {}
  void RedrawInfoBar() override { ++redraws; }
  int GetSelectedTrackIndex() override { return selected; }
  void CloseMainWindow() override {}
  int redraws = 0;
  int selected = 0;
};

TEST_F(TrackListTest, SetFileNameMaskRebuildsEveryName) {
  FakeMainWindow window;
  // The window is a local object, so the earlier services are put back at the end of the test;
  // otherwise the global pointer would outlive it.
  IMainWindowServices* previous = SetMainWindowServices(&window);
  theSettings.SetMode(ModeWavToMp3);
  CTrackItem* tail = nullptr;
  for (const char* title : {"One", "Two"}) {
    auto* item = new CTrackItem("/in/x.wav");
    item->tags.title = title;
    item->tags.track = GetAddedTrackItemCount() + 1;
    AppendTrackItem(item, tail);
  }
  // The number in the name comes from the track tag and has two digits, so track 1 becomes "One
  // 01.mp3". The changed mask together with the flag gives exactly one redraw.
  SetFileNameMask("<title> <number>", true);
  EXPECT_EQ(window.redraws, 1);
  EXPECT_EQ(GetTrackItemAt(0)->mp3.fileName, "One 01.mp3");
  EXPECT_EQ(GetTrackItemAt(1)->mp3.fileName, "Two 02.mp3");

  // Unchanged mask: no redraw, but the names follow the tags all the same.
  GetTrackItemAt(1)->tags.title = "Deux";
  SetFileNameMask("<title> <number>", true);
  EXPECT_EQ(window.redraws, 1);
  EXPECT_EQ(GetTrackItemAt(1)->mp3.fileName, "Deux 02.mp3");
  EXPECT_EQ(GetTrackItemAt(1)->mp3.folder, out.Folder().c_str());

  // Changed without the redraw flag.
  SetFileNameMask("<counter>-<title>", false);
  EXPECT_EQ(window.redraws, 1);
  EXPECT_EQ(GetTrackItemAt(1)->mp3.fileName, "1-Deux.mp3");

  // The list order decides the counter.
  UpdateAllTrackOutputNames();
  EXPECT_EQ(GetTrackItemAt(0)->mp3.fileName, "0-One.mp3");
  SetMainWindowServices(previous);
}

// Writes down the calls in order, as text, so a test can compare the whole sequence at once and
// also notice a call too many.
struct FakeTrackInfoWindow : ITrackInfoWindowServices {
  void CreateTrackInfoWindow() override { calls.push_back("create"); }
  void ShowTrack(CTrackItem* item, bool justCreated) override {
    // The item is recorded by its list index, so the log shows which item an index passed by the
    // test was resolved to.
    calls.push_back(std::string("show ") + std::to_string(GetTrackItemIndex(item)) +
                    (justCreated ? " new" : ""));
  }
  void DestroyTrackInfoWindow() override { calls.push_back("destroy"); }
  std::vector<std::string> calls;
};

TEST_F(TrackListTest, TrackInformationWindow) {
  FakeTrackInfoWindow info;
  FakeMainWindow window;
  ITrackInfoWindowServices* previousInfo = SetTrackInfoWindowServices(&info);
  IMainWindowServices* previousMain = SetMainWindowServices(&window);
  Fill(3);

  ShowTrackInfoWindow(1, false);  // closed and not to be created: nothing
  EXPECT_TRUE(info.calls.empty());
  UpdateTrackInfoWindow(2);  // a closed window stays closed
  EXPECT_TRUE(info.calls.empty());

  ShowTrackInfoWindow(1, true);
  EXPECT_TRUE(IsTrackInfoWindowOpen());
  ShowTrackInfoWindow(2, true);  // already open: shown, not created again
  // With index -1 the update asks the main window for the selected row, which gives "show 0" in
  // the log.
  window.selected = 0;
  UpdateTrackInfoWindow(-1);  // follows the selection
  UpdateTrackInfoWindow(9);   // past the end: the last item
  CloseTrackInfoWindow();
  EXPECT_FALSE(IsTrackInfoWindowOpen());
  CloseTrackInfoWindow();  // closing a closed window does nothing
  // Index 9 was resolved to the last of three items and so appears as "show 2". The second "show
  // 2" is that call, not a repetition of the first, and "destroy" appears once although the window
  // was closed twice.
  const std::vector<std::string> expected = {"create", "show 1 new", "show 2",
                                             "show 0", "show 2",     "destroy"};
  EXPECT_EQ(info.calls, expected);

  // Without a main window the selection is unknown and the window closes.
  ShowTrackInfoWindow(0, true);
  // Null takes the main window away, so index -1 has nothing to ask and the update closes the
  // window instead of showing a track.
  SetMainWindowServices(nullptr);
  UpdateTrackInfoWindow(-1);
  EXPECT_FALSE(IsTrackInfoWindowOpen());
  EXPECT_EQ(info.calls.back(), "destroy");

  // Both fakes are local objects, so the earlier services return before they go out of scope.
  SetMainWindowServices(previousMain);
  SetTrackInfoWindowServices(previousInfo);
}

}  // namespace

#ifndef NDEBUG
namespace {

// The worker walks the list without a lock: a structural change during a run is a broken rule
// that stops the program at the change, in debug and test builds.
TEST(TrackListRulesDeathTest, TheListIsNotChangedWhileARunIsActive) {
  // In this style the child process starts the test program anew and runs only up to the statement
  // that dies, so it does not inherit a half copied state from other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    // The lambdas capture nothing and therefore convert to plain function pointers.
    void (*change)();
  } changes[] = {
      {"clear", [] { ClearTrackList(); }},
      {"append",
       [] {
         CTrackItem* tail = GetLastTrackItem();
         AppendTrackItem(new CTrackItem(""), tail);
       }},
      {"reorder", [] { ReorderTrackList({}); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    // The busy application is created inside the statement, so it exists only in the child process
    // and the parent is never marked as busy. The text is matched against what the child writes to
    // stderr, so dying for another reason fails the test.
    EXPECT_DEATH(
        {
          testsupport::FakeApplication app;
          app.busy = true;
          c.change();
        },
        "changes the Track List while a run is active");
  }
}

}  // namespace
#endif
