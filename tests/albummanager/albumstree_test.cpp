// The album tree: grouping by every level order, shared and separate nodes, deletion, states,
// the filter and its thread, albums arriving from workers while the user works the tree, the
// context menus and the level-toggle mode.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "albummanager/AlbumIcons.h"
#include "albummanager/AlbumsTreeCtrl.h"
#include "albummanager/FreedbMenu.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "tests/albummanager/AlbumTestSupport.h"

using albumtest::MakeAlbum;

namespace {

// The window that owns a tree: records the commands the tree sends it.
class Owner : public QWidget, public ICommandTarget {
public:
  // Returning true tells the tree that its owner took the command. The ids pile up in order until
  // a test clears them.
  bool OnCommand(unsigned id) override {
    commands.push_back(id);
    return true;
  }
  std::vector<unsigned> commands;
};

// Base classes are constructed before members, so WithApp has run by the time the owner widget is
// built. Qt needs an application object before the first widget.
class TreeTest : public ::testing::Test, private albumtest::WithApp {
protected:
  void SetUp() override {
    albumtest::App();
    // TreeFormatIsReadOnlyFromSixteenBytes writes this value and leaves it in the profile.
    // Removing it here keeps the tests independent of the order they run in.
    Profile::DeleteValue("FreeDB", "TreeFormat");
    owner.resize(400, 500);
    // The tree is a child of owner, which destroys it, so the fixture has no TearDown. A test that
    // deletes the tree itself has to put a new one in its place.
    tree = new CAlbumsTreeCtrl(&owner);
    tree->setGeometry(0, 0, 400, 500);
    // Counts notifications by code. Reading a code that never came gives 0, since the map creates
    // missing entries with zero.
    tree->onNotify = [this](CAlbumsTreeCtrl&, int code) { ++notified[code]; };
    owner.show();
  }

  // Overwrites all four slots after loading, so nothing the load put there survives; {4} becomes
  // {4, -1, -1, -1}, where -1 marks an unused level. Callers do this while the tree is empty,
  // because nodes already built follow the format they were added under.
  void SetFormat(std::vector<int> codes) {
    tree->LoadSettings();
    auto& format = tree->GetTreeFormat();
    for (size_t i = 0; i < 4; ++i) format[i] = i < codes.size() ? codes[i] : -1;
  }

  // Every item as its path of texts from the root.
  void Walk(const QModelIndex& parent, std::vector<QString> path,
            const std::function<void(const QModelIndex&, const std::vector<QString>&)>& visit) {
    QAbstractItemModel* model = tree->model();
    // Goes depth first and visits a node before its children. The visitor must not add or remove
    // rows, as the loop is still counting them.
    for (int r = 0; r < model->rowCount(parent); ++r) {
      const QModelIndex item = model->index(r, 0, parent);
      // Each row starts from its own copy of the parent's path, so the texts of siblings don't
      // pile up in it.
      std::vector<QString> p = path;
      p.push_back(tree->GetItemText(item));
      visit(item, p);
      Walk(item, p, visit);
    }
  }

  // An invalid parent index stands for the invisible root, so this gives the top-level nodes.
  QModelIndex Root(int row) { return tree->model()->index(row, 0, {}); }
  int Rows(const QModelIndex& parent) { return tree->model()->rowCount(parent); }

  Owner owner;
  CAlbumsTreeCtrl* tree;
  std::map<int, int> notified;
};

// Builds 24 albums whose fields repeat with different periods, so that many of them share some
// levels but not others. Two categories and two artists differ only in case, which makes the
// grouping fold them together.
std::vector<CAlbumInfo> SampleAlbums() {
  std::vector<CAlbumInfo> albums;
  const char* categories[] = {"rock", "Rock", "jazz", "blues"};
  const char* artists[] = {"Ärzte", "ärzte", "Björk", "Miles Davis", "Nina"};
  for (int i = 0; i < 24; ++i) {
    char id[16];
    // Album 20 has the id, category and artist of album 0, but "Title 6" against "Title 0". A
    // format without the title therefore has to give two leaves that look the same.
    std::snprintf(id, sizeof id, "%08x", 0x1000 + i % 20);  // four ids appear twice
    std::vector<uint32_t> lengths;
    // Every third album stays without a track list, so both kinds of leaf image turn up in
    // CheckGrouping.
    if (i % 3 != 0) lengths = {15000, 16000, static_cast<uint32_t>(17000 + i)};
    albums.push_back(MakeAlbum(categories[i % 4], artists[i % 5],
                               "Title " + std::to_string(i % 7), id, lengths));
  }
  return albums;
}

// Maps a level code to the album's own text for it, independently of the tree, so that
// CheckGrouping compares the node texts with the source data.
QString Value(const CAlbumInfo& album, int code) {
  switch (code) {
    case kLevelCategory: return QString::fromStdString(album.GetCategory());
    case kLevelArtist: return QString::fromStdString(album.GetArtist());
    case kLevelTitle: return QString::fromStdString(album.GetTitle());
    default: return QString::fromStdString(album.GetDiscId());
  }
}

// Checks a tree built with the format: each album has exactly one leaf whose path matches its
// values case-insensitively; siblings are sorted; no two group siblings fold to the same text.
void CheckGrouping(TreeTest& t, CAlbumsTreeCtrl& tree, const std::vector<int>& format,
                   const std::vector<CAlbumInfo>& albums) {
  // Counts the leaves found for each album index. At the end the map's size shows that no album is
  // missing, and the counts of 1 show that none has a second leaf.
  std::map<int, int> leaves;
  // A std::function, as the lambda has to call itself. Depth 0 is the top level and matches
  // format[0]. A failed ASSERT inside leaves only the current call, so the levels above go on
  // checking.
  std::function<void(const QModelIndex&, int)> check = [&](const QModelIndex& parent, int depth) {
    QAbstractItemModel* model = tree.model();
    std::set<QString> groups;
    QString previous;
    for (int r = 0; r < model->rowCount(parent); ++r) {
      const QModelIndex item = model->index(r, 0, parent);
      const QString text = tree.GetItemText(item);
      if (r > 0) {
        // Equal neighbours are allowed, because albums that agree on every level each have a leaf
        // with the same text. Only groups have to differ, which the set below checks.
        EXPECT_LE(previous.compare(text, Qt::CaseInsensitive), 0) << "sorted siblings";
      }
      previous = text;
      // The last level of the format holds the albums: with three levels, depths 0 and 1 are
      // groups and depth 2 is the leaves. With one level the top nodes are leaves already.
      const bool leaf = depth == static_cast<int>(format.size()) - 1;
      ASSERT_EQ(tree.IsAlbumItem(item), leaf);
      if (!leaf) {
        EXPECT_TRUE(groups.insert(text.toCaseFolded()).second) << "shared group " << text.toStdString();
        // Adding an album leaves its groups open. A caller that has collapsed nodes must expand
        // them all before this check.
        EXPECT_TRUE(tree.isExpanded(item));
        // Each level code has a block of six images, and a group uses the third of its block: code
        // 1 gives 2, code 4 gives 20.
        EXPECT_EQ(tree.GetItemImage(item), 6 * (format[static_cast<size_t>(depth)] - 1) + 2);
        check(item, depth + 1);
        continue;
      }
      const int index = tree.GetItemAlbumIndex(item);
      ++leaves[index];
      // The index is the tree's own, so the caller's list must hold the albums in the same
      // positions as the tree does.
      const CAlbumInfo& album = albums[static_cast<size_t>(index)];
      // Climbs from the leaf to the top while d counts down through the format, so each ancestor
      // is compared with the album's value for that level. Case is ignored, as a shared group
      // shows the spelling of only one of its albums.
      QModelIndex up = item;
      for (int d = depth; d >= 0; --d, up = up.parent())
        EXPECT_EQ(tree.GetItemText(up).compare(Value(album, format[static_cast<size_t>(d)]),
                                                Qt::CaseInsensitive),
                  0);
      // Leaves use the image block of the last level: for titles, code 3, that is 12 without a
      // track list and 14 with one.
      const int base = 6 * (format.back() - 1);
      EXPECT_EQ(tree.GetItemImage(item), album.GetTrackCount() > 0 ? base + 2 : base);
    }
  };
  check({}, 0);
  EXPECT_EQ(leaves.size(), albums.size());
  for (const auto& [index, count] : leaves) EXPECT_EQ(count, 1) << "album " << index;
  (void)t;
}

TEST_F(TreeTest, GroupsByEveryOrderOfLevels) {
  const std::vector<CAlbumInfo> albums = SampleAlbums();
  std::vector<int> codes = {1, 2, 3, 4};
  int formats = 0;
  // Every ordered choice of one to four distinct levels.
  for (int mask = 1; mask < 16; ++mask) {
    // Bit k of the mask picks level k + 1, so mask 5 gives {1, 3}. Starting at 1 leaves out the
    // empty format.
    std::vector<int> chosen;
    for (int k = 0; k < 4; ++k)
      if (mask & (1 << k)) chosen.push_back(codes[static_cast<size_t>(k)]);
    // next_permutation goes through all orders only when it starts from the ascending one. It
    // returns false once it wraps round to that order, which ends the loop.
    std::sort(chosen.begin(), chosen.end());
    do {
      SCOPED_TRACE(::testing::Message() << "format " << ::testing::PrintToString(chosen));
      // The tree is emptied before the format changes, and so that the album indexes start from 0
      // again and match the positions in albums.
      tree->RemoveAllAlbums();
      SetFormat(chosen);
      for (const CAlbumInfo& album : albums) tree->AddAlbum(album);
      ASSERT_EQ(tree->GetCount(), static_cast<int>(albums.size()));
      CheckGrouping(*this, *tree, chosen, albums);
      ++formats;
    } while (std::next_permutation(chosen.begin(), chosen.end()));
  }
  // One level gives 4 formats, two give 12, three give 24 and four give 24, which makes 64.
  EXPECT_EQ(formats, 64);
}

TEST_F(TreeTest, GroupTextsCompareWithoutCaseAndKeepTheFirstSpelling) {
  // No format is set here, so the default applies: category, then artist, with the titles as
  // leaves.
  tree->AddAlbum(MakeAlbum("Rock", "ÄRZTE", "One", "00000001"));
  tree->AddAlbum(MakeAlbum("rock", "ärzte", "One", "00000002"));
  ASSERT_EQ(Rows({}), 1);
  EXPECT_EQ(tree->GetItemText(Root(0)), "Rock");
  const QModelIndex artist = tree->model()->index(0, 0, Root(0));
  EXPECT_EQ(tree->GetItemText(artist), QString("ÄRZTE"));
  EXPECT_EQ(Rows(artist), 2) << "albums equal on every level get a leaf each";
  // One notification for each album added, even though the second one created no new group.
  EXPECT_EQ(notified[ATN_CONTENTCHANGED], 2);
}

TEST_F(TreeTest, DiscIdOnlyFormatMakesRootLeavesWithIdImages) {
  SetFormat({kLevelDiscId});
  // The larger id goes in first, so the order of the rows below comes from sorting and not from
  // the order of adding.
  tree->AddAlbum(MakeAlbum("rock", "A", "T", "0000000b", {9000}));
  tree->AddAlbum(MakeAlbum("rock", "A", "T", "0000000a"));
  ASSERT_EQ(Rows({}), 2);
  EXPECT_EQ(tree->GetItemText(Root(0)), "0000000a");
  // Disc id is code 4, so its images start at 6 * 3 = 18. The album with a track list, now in row
  // 1, gets 20.
  EXPECT_EQ(tree->GetItemImage(Root(0)), 18);
  EXPECT_EQ(tree->GetItemImage(Root(1)), 20);
  EXPECT_EQ(tree->GetItemLevel(Root(1)), 0);
}

TEST_F(TreeTest, TreeFormatIsReadOnlyFromSixteenBytes) {
  const int32_t discThenArtist[4] = {4, 2, -1, -1};
  // Twelve bytes hold only three of the four levels. The load then has to leave the default in
  // place and not take over a part, so the first level stays 1, the category, and not 4.
  Profile::WriteBinary("FreeDB", "TreeFormat", discThenArtist, 12);
  tree->LoadSettings();
  EXPECT_EQ(tree->GetTreeFormat()[0], 1) << "a value of another size is ignored";
  Profile::WriteBinary("FreeDB", "TreeFormat", discThenArtist, 16);
  tree->LoadSettings();
  EXPECT_EQ(tree->GetTreeFormat(), (std::array<int, 4>{4, 2, -1, -1}));
  tree->AddAlbum(MakeAlbum("rock", "Nina", "T", "00000001"));
  EXPECT_EQ(tree->GetItemText(Root(0)), "00000001");
  EXPECT_EQ(tree->GetItemText(tree->model()->index(0, 0, Root(0))), "Nina");
}

TEST_F(TreeTest, OriginLevelGroupsByWhereAlbumsCameFrom) {
  // Set before the first album, as the origin becomes an extra level above those of the format.
  tree->SetOriginLevel(true);
  tree->AddAlbum(MakeAlbum("rock", "A", "T1", "00000001", {}, kOriginCdPlayerIni));
  tree->AddAlbum(MakeAlbum("rock", "B", "T2", "00000002", {}, kOriginCdPlayerIni));
  tree->AddAlbum(MakeAlbum("rock", "C", "T3", "00000003", {}, kOriginLocalDatabase));
  ASSERT_EQ(Rows({}), 2);
  EXPECT_EQ(tree->GetItemText(Root(0)), "From CDPlayer.ini");
  // The origin image comes right after the four blocks of six that the levels use, which take up 0
  // to 23.
  EXPECT_EQ(tree->GetItemImage(Root(0)), 24);
  EXPECT_EQ(Rows(Root(0)), 1) << "one category node under the origin";
  EXPECT_EQ(Rows(tree->model()->index(0, 0, Root(0))), 2);
  const QModelIndex leaf = tree->FindAlbumItem(2);
  // The origin node is level 0, category 1 and artist 2, so the title leaf sits one deeper than
  // usual.
  EXPECT_EQ(tree->GetItemLevel(leaf), 3);
  // Clearing the albums also switches the origin level off, so a caller that wants it again must
  // set it after the clear.
  tree->RemoveAllAlbums();
  EXPECT_FALSE(tree->HasOriginLevel());
}

TEST_F(TreeTest, DeletingTheOnlyAlbumOfACategoryRemovesItsBranch) {
  tree->AddAlbum(MakeAlbum("rock", "A", "T1", "00000001"));
  tree->AddAlbum(MakeAlbum("jazz", "B", "T2", "00000002"));
  tree->AddAlbum(MakeAlbum("jazz", "B", "T3", "00000003"));
  // Three leaves plus four groups: rock with its artist A, and jazz with its artist B, which two
  // albums share.
  EXPECT_EQ(tree->GetItemCount(), 3 + 4);
  // The match uses the disc id and the category without regard to case. The empty artist and title
  // don't stand in the way, and the result is the number of albums deleted.
  EXPECT_EQ(tree->DeleteAlbum(MakeAlbum("ROCK", "", "", "00000001")), 1);
  EXPECT_EQ(Rows({}), 1);
  EXPECT_EQ(tree->GetItemText(Root(0)), "jazz");
  EXPECT_TRUE(IsWrongAlbum(tree->GetAlbum(0))) << "the slot stays, empty";
  EXPECT_EQ(tree->GetAlbum(2).GetTitle(), "T3") << "other indexes keep their albums";
  EXPECT_EQ(tree->GetItemAlbumIndex(tree->FindAlbumItem(2)), 2);
  // The emptied slot no longer matches, so deleting the same album again finds nothing.
  EXPECT_EQ(tree->DeleteAlbum(MakeAlbum("rock", "", "", "00000001")), 0);
  EXPECT_EQ(tree->DeleteAlbumItem(Root(0)), 0) << "group nodes are not deleted this way";
  tree->DeleteAlbumItem(tree->FindAlbumItem(1));
  EXPECT_EQ(Rows(tree->model()->index(0, 0, Root(0))), 1) << "the artist keeps its other album";
}

TEST_F(TreeTest, UpdateReplacesTheAlbumOfTheSameDiscAndCategory) {
  tree->AddAlbum(MakeAlbum("rock", "A", "Old", "0000abcd"));
  // -2 is not an album index, so it shows that the callback hasn't run. It is set again after
  // SelectAlbum, so that the value checked later can only come from the update.
  int selected = -2;
  tree->onSelectionChanged = [&](int index) { selected = index; };
  tree->SelectAlbum(0);
  selected = -2;
  // Category and id are spelled in another case than in the stored album, and it still counts as
  // the same disc. The record is replaced in its slot, so index 0 stays valid.
  tree->UpdateAlbum(MakeAlbum("Rock", "A", "New", "0000ABCD", {9000}));
  EXPECT_EQ(tree->GetCount(), 1);
  EXPECT_EQ(tree->GetAlbum(0).GetTitle(), "New");
  EXPECT_EQ(selected, 0) << "the selected album is shown anew";
  // The same disc id in another category is another album, so this adds one.
  tree->UpdateAlbum(MakeAlbum("jazz", "A", "Other", "0000abcd"));
  EXPECT_EQ(tree->GetCount(), 2);
}

TEST_F(TreeTest, AlbumStatesSetImagesAndBold) {
  SetFormat({kLevelCategory, kLevelTitle});
  tree->AddAlbum(MakeAlbum("rock", "A", "T", "00000001"));
  // The index stays usable through the whole loop, because a change of state alters the look of
  // the leaf and doesn't move or remove rows.
  const QModelIndex leaf = tree->FindAlbumItem(0);
  struct Case {
    int state;
    int image;
    bool bold;
  };
  // Titles are the leaves, so the images count from 12. Retrieving shares image 12 with the state
  // without tracks, and only the bold text tells them apart.
  for (const Case& c : {Case{kStateHasTracks, 14, false}, Case{kStateNoTracks, 12, false},
                        Case{kStateFailed, 16, false}, Case{kStateRetrieving, 12, true}}) {
    EXPECT_EQ(tree->SetAlbumState(0, c.state), 1);
    EXPECT_EQ(tree->GetItemImage(leaf), c.image) << "state " << c.state;
    EXPECT_EQ(tree->IsItemBold(leaf), c.bold) << "state " << c.state;
  }
  EXPECT_EQ(tree->SetAlbumState(0, 7), 1);
  EXPECT_EQ(tree->GetItemImage(leaf), 12) << "unknown states change nothing";
}

// ---- Filter -------------------------------------------------------------------------------------

TEST(TreeFilter, MatchesAgainstTheReferenceAlbum) {
  albumtest::App();
  // The cases are measured against these three lengths. A difference of up to 150 frames either
  // way passes, and 151 fails.
  const CAlbumInfo reference = MakeAlbum("rock", "R", "Ref", "00000001", {10000, 12000, 14000});
  struct Case {
    const char* what;
    int flags;
    std::vector<uint32_t> lengths;  // empty: no track list
    bool passes;
  };
  // Each flag is tested alone first: {1, 2, 3} passes on the count although its lengths are far
  // off, and two close lengths pass against three because only the pairs both lists have are
  // compared. With both flags, both tests must pass.
  const Case cases[] = {
      {"flags 0: any album with a reference", 0, {}, true},
      {"flags set: no track list fails", kFilterTrackCount, {}, false},
      {"same track count", kFilterTrackCount, {1, 2, 3}, true},
      {"other track count", kFilterTrackCount, {10000, 12000}, false},
      {"third track 150 frames longer", kFilterTrackLengths, {10000, 12000, 14150}, true},
      {"third track 151 frames longer", kFilterTrackLengths, {10000, 12000, 14151}, false},
      {"first track 151 frames shorter", kFilterTrackLengths, {9849, 12000, 14000}, false},
      {"lengths over the shorter list", kFilterTrackLengths, {10100, 11900}, true},
      {"both: count differs", kFilterTrackCount | kFilterTrackLengths, {10000, 12000}, false},
      {"both: all match", kFilterTrackCount | kFilterTrackLengths, {10040, 11960, 14000}, true},
  };
  CAlbumsTreeCtrl tree;
  for (const Case& c : cases) {
    tree.SetReferenceAlbum(&reference);
    tree.SetFilterFlags(c.flags);
    EXPECT_EQ(tree.MatchesFilter(MakeAlbum("rock", "A", "T", "00000002", c.lengths)), c.passes)
        << c.what;
  }
  tree.SetFilterFlags(0);
  EXPECT_FALSE(tree.MatchesFilter(theWrongAlbum)) << "the placeholder album never passes";
  // Having no reference switches the whole filter off, even the refusal of the placeholder album
  // checked just before.
  tree.SetReferenceAlbum(nullptr);
  EXPECT_TRUE(tree.MatchesFilter(theWrongAlbum)) << "no reference: everything passes";
}

TEST_F(TreeTest, FilterRunShowsOnlyMatchingAlbumsFromItsOwnReferenceCopy) {
  CAlbumInfo reference = MakeAlbum("rock", "R", "Ref", "00000001", {10000, 12000});
  for (int i = 0; i < 300; ++i) {
    // Even albums match the reference exactly. Odd ones are 151 frames longer in the second track,
    // one over the limit, so exactly half of the 300 have to pass.
    const uint32_t third = i % 2 == 0 ? 12000 : 12151;
    tree->AddAlbum(MakeAlbum("rock", "A" + std::to_string(i % 9), "T" + std::to_string(i),
                             "0000" + std::to_string(1000 + i), {10000, third}));
  }
  EXPECT_EQ(tree->GetMatchedCount(), 300);
  tree->SetReferenceAlbum(&reference);
  reference.GetTrack(1).SetStartFrame(1);  // the caller's record changes; the tree's copy not
  tree->SetFilterFlags(kFilterTrackLengths);
  // The run works on its own thread and its results reach the tree through the event loop, so
  // nothing may be checked before ATN_FILTERDONE has come.
  tree->StartFilter();
  ASSERT_TRUE(albumtest::WaitFor([&] { return notified[ATN_FILTERDONE] == 1; }));
  EXPECT_FALSE(tree->IsFilterRunning());
  EXPECT_EQ(tree->GetMatchedCount(), 150);
  int leaves = 0;
  Walk({}, {}, [&](const QModelIndex& item, const std::vector<QString>&) {
    if (!tree->IsAlbumItem(item)) return;
    ++leaves;
    EXPECT_EQ(tree->GetItemAlbumIndex(item) % 2, 0);
  });
  EXPECT_EQ(leaves, 150);
  EXPECT_EQ(tree->GetCount(), 300) << "the filter hides, it does not delete";

  // An album hidden for want of a track list shows once its track list has come.
  CAlbumInfo later = MakeAlbum("rock", "Z", "Later", "00009999");
  // The filter stays in force after the run: an album added now is stored and counted, but gets no
  // leaf as it has no lengths to compare.
  tree->AddAlbum(later);
  const int index = tree->GetCount() - 1;
  EXPECT_FALSE(tree->FindAlbumItem(index).isValid());
  // Changes the stored record in place, which the tree doesn't notice by itself. SetAlbumState
  // makes it test the album again; it returns 0 here, against 1 for an album that already had a
  // leaf. The second track is 100 frames longer, within the limit.
  tree->GetEditable(index)->Assign(MakeAlbum("rock", "Z", "Later", "00009999", {10000, 12100}));
  EXPECT_EQ(tree->SetAlbumState(index, kStateHasTracks), 0);
  EXPECT_TRUE(tree->FindAlbumItem(index).isValid());
}

TEST_F(TreeTest, FilterWithNothingPassingReportsTheEmptyTree) {
  const CAlbumInfo reference = MakeAlbum("rock", "R", "Ref", "00000001", {10000});
  tree->AddAlbum(MakeAlbum("rock", "A", "T", "00000002", {10000, 1}));
  tree->SetReferenceAlbum(&reference);
  tree->SetFilterFlags(kFilterTrackCount);
  // Adding the album has already sent ATN_CONTENTCHANGED, so the counts start afresh and the 1
  // below belongs to the run alone.
  notified.clear();
  tree->StartFilter();
  ASSERT_TRUE(albumtest::WaitFor([&] { return notified[ATN_FILTERDONE] == 1; }));
  EXPECT_EQ(notified[ATN_CONTENTCHANGED], 1);
  EXPECT_EQ(Rows({}), 0);
}

TEST_F(TreeTest, ClearingDuringAFilterRunDropsItsResults) {
  for (int i = 0; i < 2000; ++i)
    tree->AddAlbum(MakeAlbum("rock", "A", "T" + std::to_string(i), "0000" + std::to_string(i)));
  notified.clear();
  tree->StartFilter();
  // The run may still be going, with results that name albums by index. After the clear those
  // indexes mean nothing, so the results must be dropped, yet the run still has to report its end
  // once.
  tree->RemoveAllAlbums();
  ASSERT_TRUE(albumtest::WaitFor([&] { return notified[ATN_FILTERDONE] == 1; }));
  EXPECT_FALSE(tree->IsFilterRunning());
  EXPECT_EQ(Rows({}), 0);
  EXPECT_EQ(tree->GetCount(), 0);
}

// ---- Workers ------------------------------------------------------------------------------------

TEST_F(TreeTest, AlbumsFromWorkersKeepTheGroupingWhileTheUserExpandsNodes) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 400;
  std::vector<std::vector<CAlbumInfo>> work(kThreads);
  // Filled from the tree after the run and not from work, since CheckGrouping looks albums up by
  // the tree's index and the order in which the workers' albums mix isn't fixed.
  std::vector<CAlbumInfo> all;
  const char* categories[] = {"rock", "jazz", "Rock", "folk", "misc"};
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      char id[16];
      // Each worker has its own range of 100000 numbers, so no two albums share an id.
      std::snprintf(id, sizeof id, "%08x", t * 100000 + i);
      work[static_cast<size_t>(t)].push_back(MakeAlbum(categories[(t + i) % 5],
                                                       "Artist " + std::to_string(i % 37),
                                                       "Title " + std::to_string(i), id,
                                                       {9000, 9500}));
    }
  }
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The number t is captured by value because the loop goes on changing it. The rest is captured
    // by reference and outlives the threads, which are joined before the test ends.
    threads.emplace_back([&, t] {
      for (const CAlbumInfo& album : work[static_cast<size_t>(t)]) tree->AddAlbum(album);
      done.fetch_add(1);
    });
  }
  // The user meanwhile collapses and expands nodes and clicks through the tree.
  int rounds = 0;
  // At least five rounds run even if the workers finish at once, so the tree is worked in any
  // case. processEvents is also what lets queued albums into the tree.
  while (done.load() < kThreads || rounds < 5) {
    QApplication::processEvents();
    // No album may have arrived yet, and the remainder below must not divide by zero.
    if (Rows({}) > 0) {
      const QModelIndex first = Root(rounds % Rows({}));
      tree->setExpanded(first, rounds % 2 == 0);
      tree->setCurrentIndex(tree->model()->index(0, 0, first));
      tree->OnCommand(rounds % 3 == 0 ? ID_FREEDB_COLLAPSE_ALL : ID_FREEDB_EXPAND_ALL);
    }
    ++rounds;
  }
  for (auto& t : threads) t.join();
  // After the join the workers are done, but albums may still wait in the queue of the window's
  // thread. WaitFor lets them in.
  ASSERT_TRUE(albumtest::WaitFor([&] { return tree->GetCount() == kThreads * kPerThread; }));
  // The last round may have left nodes collapsed, and CheckGrouping expects every group to be
  // open.
  tree->OnCommand(ID_FREEDB_EXPAND_ALL);

  // Stored in arrival order per worker; check against what the tree holds.
  for (int i = 0; i < tree->GetCount(); ++i) all.push_back(tree->GetAlbum(i));
  CheckGrouping(*this, *tree, {1, 2, 3}, all);
  EXPECT_EQ(Rows({}), 4) << "rock and Rock share one node";
  EXPECT_EQ(tree->GetMatchedCount(), kThreads * kPerThread);
}

// Deleted before the window's thread got to them: the albums go with the tree (the leak check
// sees what would stay), and none shows in a tree made after it, which may get the same address.
TEST_F(TreeTest, AlbumsQueuedForATreeThatIsGoneAreDropped) {
  std::thread worker([this] {
    for (int i = 0; i < 50; ++i) tree->AddAlbum(MakeAlbum("rock", "A", "T", "00000001"));
  });
  // Joined without handling events in between, so all 50 albums are still queued when the tree
  // goes.
  worker.join();
  delete tree;
  tree = new CAlbumsTreeCtrl(&owner);
  tree->setGeometry(0, 0, 400, 500);
  // A child created after its parent was shown stays hidden until it is shown itself.
  tree->show();
  ASSERT_TRUE(guitest::HandlePostedEvents());
  EXPECT_EQ(tree->GetCount(), 0);
  EXPECT_EQ(tree->model()->rowCount(), 0);
}

// ---- Menus and keys -----------------------------------------------------------------------------

TEST_F(TreeTest, ContextMenuOnAnEmptyTreeGoesToTheParent) {
  bool menuShown = false;
  // The tracker takes the place of the popup, and its 0 means that nothing was chosen. SetTracker
  // hands back the previous one, which must be restored at the end because this lambda refers to
  // local variables.
  const auto previous = CFreedbMenu::SetTracker([&](CFreedbMenu&) {
    menuShown = true;
    return 0u;
  });
  QPoint reported(-1, -1);
  tree->onRButtonUp = [&](const QPoint& p) { reported = p; };
  tree->SetMenuIds(IDR_FREEDB_RMENU_SEARCH_ALBUM, IDR_FREEDB_RMENU_SEARCH_GROUP);
  // The event carries the point both within the viewport and on the screen. The tree must report
  // it in the owner's coordinates, as the check below maps it.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 60), tree->viewport()->mapToGlobal(QPoint(50, 60)));
  QApplication::sendEvent(tree->viewport(), &event);
  EXPECT_FALSE(menuShown);
  EXPECT_EQ(reported, tree->viewport()->mapTo(&owner, QPoint(50, 60)));
  CFreedbMenu::SetTracker(previous);
}

TEST_F(TreeTest, AlbumMenuGreysWhatCannotBeDone) {
  tree->SetMenuIds(IDR_FREEDB_RMENU_SEARCH_ALBUM, IDR_FREEDB_RMENU_SEARCH_GROUP);
  tree->AddAlbum(MakeAlbum("rock", "A", "No tracks", "00000001"));
  tree->AddAlbum(MakeAlbum("rock", "A", "With tracks", "00000002", {9000}));
  std::map<unsigned, bool> enabled;
  unsigned choose = 0;
  // Records which commands the opened menu offers and then answers with choose. Both are held by
  // reference, so changing choose between two openings decides what the next one picks.
  const auto previous = CFreedbMenu::SetTracker([&](CFreedbMenu& menu) {
    enabled.clear();
    for (QAction* a : menu.Popup()->actions())
      if (!a->isSeparator()) enabled[OdMenu::CommandOf(a)] = a->isEnabled();
    return choose;
  });
  tree->SelectAlbum(0);
  tree->OpenContextMenu(QPoint(10, 10));
  EXPECT_TRUE(enabled[ID_FREEDB_GET_TRACKLIST]);
  EXPECT_FALSE(enabled[ID_FREEDB_COPY_TO_LOCALDB]);
  EXPECT_FALSE(enabled[ID_FREEDB_STOP]);
  EXPECT_FALSE(enabled[ID_FREEDB_SAVE]);
  EXPECT_FALSE(enabled[ID_FREEDB_SUBMIT]) << "a server album that nobody changed";

  tree->SelectAlbum(1);
  // From here two things differ from the first opening: the album has a track list, and there are
  // unsaved changes, which Submit needs for a server album.
  tree->hasUnsavedChanges = [] { return true; };
  choose = ID_FREEDB_COPY_TO_CDPLAYER;
  tree->OpenContextMenu(QPoint(10, 10));
  EXPECT_FALSE(enabled[ID_FREEDB_GET_TRACKLIST]);
  EXPECT_TRUE(enabled[ID_FREEDB_COPY_TO_LOCALDB]);
  EXPECT_TRUE(enabled[ID_FREEDB_SAVE]);
  EXPECT_TRUE(enabled[ID_FREEDB_SUBMIT]);
  EXPECT_EQ(owner.commands, std::vector<unsigned>{ID_FREEDB_COPY_TO_CDPLAYER})
      << "commands the tree does not handle go to its parent";

  // While busy, Stop is the command to use, and the copying that was possible a moment ago is
  // greyed.
  tree->SetBusy(true);
  tree->OpenContextMenu(QPoint(10, 10));
  EXPECT_TRUE(enabled[ID_FREEDB_STOP]);
  EXPECT_FALSE(enabled[ID_FREEDB_COPY_TO_CDPLAYER]);

  // A group node gets the group menu; its Collapse acts on the tree itself.
  tree->setCurrentIndex(Root(0));
  choose = ID_FREEDB_COLLAPSE;
  // The busy opening answered with the copy command once more, so the record is emptied before the
  // check that Collapse doesn't reach the owner.
  owner.commands.clear();
  tree->OpenContextMenu(QPoint(10, 10));
  // Asks with count, since the [] operator would add the missing command to the map.
  EXPECT_EQ(enabled.count(ID_FREEDB_SAVE), 0u);
  EXPECT_TRUE(owner.commands.empty());
  EXPECT_FALSE(tree->isExpanded(Root(0)));
  CFreedbMenu::SetTracker(previous);
}

TEST_F(TreeTest, LevelToggleModeSendsItsCommandForSpaceAndOpensNoMenu) {
  tree->AddAlbum(MakeAlbum("rock", "A", "T", "00000001"));
  tree->SetLevelToggleMode(true);
  tree->setFocus();
  tree->setCurrentIndex(Root(0));
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(owner.commands, std::vector<unsigned>{kCmdToggleLevel});
  bool menuShown = false;
  const auto previous = CFreedbMenu::SetTracker([&](CFreedbMenu&) {
    menuShown = true;
    return 0u;
  });
  tree->OpenContextMenu(QPoint(1, 1));
  EXPECT_FALSE(menuShown);
  CFreedbMenu::SetTracker(previous);
  // A click on the item's text, not its icon, only selects.
  const QModelIndex artist = tree->model()->index(0, 0, Root(0));
  // The rectangle is in viewport coordinates and begins at the icon, so 40 pixels in is on the
  // text and 6 pixels in is on the icon.
  const QRect rect = tree->visualRect(artist);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 40, rect.center().y()));
  // Still only the command that the space key sent; the click on the icon below brings the second.
  EXPECT_EQ(owner.commands.size(), 1u);
  EXPECT_EQ(tree->currentIndex(), artist);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 6, rect.center().y()));
  EXPECT_EQ(owner.commands.size(), 2u);
}

TEST_F(TreeTest, Screenshot) {
  tree->AddAlbum(MakeAlbum("rock", "Björk", "Homogenic", "8c0a4f0b", {15000, 16000}));
  tree->AddAlbum(MakeAlbum("rock", "Björk", "Debut", "6e0b2c07"));
  tree->AddAlbum(MakeAlbum("jazz", "Miles Davis", "Kind of Blue", "5a09b706", {20000}));
  tree->AddAlbum(MakeAlbum("jazz", "Miles Davis", "Bitches Brew", "7b0c9e08", {30000}));
  tree->AddAlbum(MakeAlbum("folk", "Nina Simone", "Pastel Blues", "61087a09"));
  // Album 1 has no track list and is being retrieved, album 4 has failed, and albums 0 and 2 have
  // their tracks. That gives the three different images compared at the end.
  tree->SetAlbumState(1, kStateRetrieving);
  tree->SetAlbumState(4, kStateFailed);
  tree->SelectAlbum(2);
  owner.resize(320, 260);
  tree->resize(320, 260);
  QApplication::processEvents();
  albumtest::SaveScreenshot(*tree, "albums_tree");
  // What the picture shows: the categories in order, the chosen album, a mark for each state.
  std::vector<QString> categories;
  for (int r = 0; r < Rows({}); ++r) categories.push_back(tree->GetItemText(Root(r)));
  EXPECT_EQ(categories, (std::vector<QString>{"folk", "jazz", "rock"}));
  EXPECT_EQ(tree->GetSelectedAlbumIndex(), 2);
  std::map<int, int> image;
  Walk({}, {}, [&](const QModelIndex& item, const std::vector<QString>&) {
    // Groups always have children, so a node without rows is an album.
    if (Rows(item) == 0) image[tree->GetItemAlbumIndex(item)] = tree->GetItemImage(item);
  });
  ASSERT_EQ(image.size(), 5u);
  EXPECT_EQ(image[0], image[2]);
  EXPECT_NE(image[1], image[0]);
  EXPECT_NE(image[4], image[0]);
  EXPECT_NE(image[4], image[1]);
}

}  // namespace
