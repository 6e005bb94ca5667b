/*
 * Exercises the album list and the queue behind it, from index handling up to several threads
 * emptying it at once. Albums go into the list as copies and can be read, edited or removed by
 * index, with a placeholder answering reads out of range. The queue works on pointers to albums:
 * popping one hands it to the caller, and in the threaded test the takers must delete what they
 * popped.
 */
#include "freedb/AlbumList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

CAlbumInfo Titled(const std::string& title) {
  CAlbumInfo album;
  album.SetTitle(title);
  return album;
}

TEST(AlbumList, HoldsCopiesAndAnswersTheWrongAlbumOutOfRange) {
  CAlbumList list;
  EXPECT_TRUE(IsWrongAlbum(list.GetAt(0)));
  EXPECT_EQ(list.GetAt(0).GetTitle(), "WRONG ALBUM");
  EXPECT_TRUE(IsWrongAlbum(list.GetAt(-1)));
  // Reading out of range gives the shared placeholder, but editing gives null, so nobody can write
  // to the placeholder.
  EXPECT_EQ(list.GetEditable(0), nullptr);

  CAlbumInfo album = Titled("first");
  album.SetCompilationDelimiter(" / ");
  EXPECT_EQ(list.AddAlbum(album), 0);
  EXPECT_EQ(list.AddAlbum(Titled("second")), 1);
  album.SetTitle("changed");
  EXPECT_EQ(list.GetAt(0).GetTitle(), "first");
  EXPECT_EQ(list.GetAt(0).GetCompilationDelimiter(), "");  // copied with Assign
  EXPECT_TRUE(IsWrongAlbum(list.GetAt(2)));

  list.GetEditable(1)->SetTitle("edited");
  EXPECT_EQ(list.GetAt(1).GetTitle(), "edited");

  list.RemoveAt(0);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetAt(0).GetTitle(), "edited");
  // An index out of range is ignored. Earlier, removing index 0 moved the second album down to its
  // place.
  list.RemoveAt(5);
  EXPECT_EQ(list.GetCount(), 1);

  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(IsWrongAlbum(list.GetAt(0)));
}

// An album tree shows each album as it arrives by overriding the sink.
class CountingList : public CAlbumList {
public:
  int AddAlbum(const CAlbumInfo& album) override {
    ++added;
    return CAlbumList::AddAlbum(album);
  }
  int added = 0;
};

TEST(AlbumList, SinkCanBeOverridden) {
  CountingList list;
  // The call goes through the base type, as a caller knowing only CAlbumList would make it, so the
  // count rises only if AddAlbum is virtual.
  CAlbumList& sink = list;
  sink.AddAlbum(Titled("x"));
  EXPECT_EQ(list.added, 1);
  EXPECT_EQ(list.GetCount(), 1);
}

TEST(AlbumQueue, FrontOperations) {
  CAlbumQueue queue;
  EXPECT_EQ(queue.PopFront(), nullptr);
  // Null is refused with -1, since PopFront uses null to say that the queue is empty.
  EXPECT_EQ(queue.PushBack(nullptr), -1);

  std::vector<std::unique_ptr<CAlbumInfo>> albums;
  for (int i = 0; i < 5; ++i) {
    albums.push_back(std::make_unique<CAlbumInfo>(Titled(std::to_string(i))));
    EXPECT_EQ(queue.PushBack(albums.back().get()), i);
  }
  queue.MoveToFront(albums[2].get());
  queue.MoveToFront(nullptr);
  CAlbumInfo stranger;
  // Null and an album not in the queue change nothing; only the move of "2" counts, turning 01234
  // into 20134.
  queue.MoveToFront(&stranger);
  std::string order;
  for (uint32_t i = 0; i < queue.GetCount(); ++i) order += queue.At(i)->GetTitle();
  EXPECT_EQ(order, "20134");

  // Takes out "0", leaving 2134, so the two pops below give 2 and 1. The vector still owns the
  // albums here.
  queue.EraseAt(1);
  queue.EraseAt(99);
  EXPECT_EQ(queue.GetCount(), 4u);
  EXPECT_EQ(queue.PopFront(), albums[2].get());
  EXPECT_EQ(queue.PopFront(), albums[1].get());
  EXPECT_EQ(queue.GetCount(), 2u);
}

// Several retrieval threads empty one work queue while the window moves albums to the front:
// every album is taken exactly once.
TEST(AlbumQueue, ThreadsTakeEachAlbumOnce) {
  constexpr int kAlbums = 2000;
  CAlbumList list;
  for (int i = 0; i < kAlbums; ++i) list.AddAlbum(Titled(std::to_string(i)));
  std::vector<CAlbumInfo*> all;
  for (int i = 0; i < kAlbums; ++i) all.push_back(list.GetEditable(i));

  CAlbumQueue& queue = list.GetQueue();
  std::atomic<bool> go{false};
  // Each thread writes to its own vector, so the results need no lock. The outer vector has its
  // full size before any thread keeps a pointer into it.
  std::vector<std::vector<CAlbumInfo*>> taken(4);
  std::vector<std::thread> threads;
  for (auto& mine : taken) {
    threads.emplace_back([&, out = &mine] {
      while (!go) std::this_thread::yield();
      while (CAlbumInfo* album = queue.PopFront()) out->push_back(album);
    });
  }
  std::thread mover([&] {
    while (!go) std::this_thread::yield();
    // Many of these albums may have been popped already; moving such a one must not bring it back.
    // The pointers stay valid because nothing is deleted until all threads have joined.
    for (int i = kAlbums - 1; i >= 0; i -= 7) queue.MoveToFront(all[static_cast<size_t>(i)]);
  });
  go = true;
  for (auto& t : threads) t.join();
  mover.join();

  std::vector<CAlbumInfo*> merged;
  for (const auto& mine : taken) merged.insert(merged.end(), mine.begin(), mine.end());
  // The order of taking differs from run to run, so both sides are sorted by address. Equality
  // then rules out lost albums as well as doubled ones.
  std::sort(merged.begin(), merged.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(merged, all);
  EXPECT_EQ(queue.PopFront(), nullptr);
  // The takers own what they took.
  for (CAlbumInfo* album : merged) delete album;
}

}  // namespace
