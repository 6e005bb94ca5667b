/*
 * Tests the shared freedb services: the check for a running background thread, the category table
 * with its lookup, and the installed dialog interface. The dialog pointer outlives a single call,
 * so the test that sets it also takes it out again.
 */
#include "freedb/FreedbServices.h"

#include <gtest/gtest.h>

#include <thread>

#include "freedb/AlbumInfo.h"

namespace {

TEST(FreedbServices, ThreadHandle) {
  EXPECT_FALSE(IsThreadStillActive(nullptr));
  FreedbThreadHandle none;
  EXPECT_FALSE(IsThreadStillActive(&none));

  FreedbThreadHandle handle = std::make_shared<FreedbThreadState>();
  std::atomic<bool> release{false};
  // The worker holds its own copy of the shared state, so clearing the handle cannot free it
  // early. It waits for release, which keeps the first check from racing with the thread's end.
  std::thread worker([state = handle, &release] {
    while (!release) std::this_thread::yield();
    state->running = false;
  });
  EXPECT_TRUE(IsThreadStillActive(&handle));
  EXPECT_TRUE(handle);
  release = true;
  worker.join();
  EXPECT_FALSE(IsThreadStillActive(&handle));
  EXPECT_FALSE(handle);  // the handle is cleared once the thread has ended
}

TEST(FreedbServices, Categories) {
  const char* const expected[] = {"Blues", "Classical", "Country", "Folk", "Jazz", "Misc",
                                  "Newage", "Reggae", "Rock", "Soundtrack", "Data"};
  for (size_t i = 0; i < kCategoryCount; ++i) {
    EXPECT_STREQ(theCategoryNames[i], expected[i]);
    EXPECT_EQ(FindCategory(expected[i]), static_cast<int>(i));
  }
  EXPECT_EQ(FindCategory("ROCK"), 8);
  EXPECT_EQ(FindCategory("soundtrack"), 9);
  // The lookup ignores case but needs the whole name. The split literal keeps "c" out of the hex
  // escape.
  for (const char* other : {"", "rock ", "roc", "..", "r\xC3\xB6" "ck", "misc/"})
    EXPECT_EQ(FindCategory(other), -1) << other;
}

class FakeDialogs : public IFreedbDialogs {
public:
  int RunFreedbEditor(CAlbumInfo& album, int startAction) override {
    album.SetTitle("edited");
    lastAction = startAction;
    return kDialogOk;
  }
  int RunSubmitAlbum(CAlbumInfo&) override { return kDialogCancel; }
  int lastAction = 0;
};

TEST(FreedbServices, DialogsAreInstalled) {
  EXPECT_EQ(GetFreedbDialogs(), nullptr);
  FakeDialogs fake;
  EXPECT_EQ(SetFreedbDialogs(&fake), nullptr);
  CAlbumInfo album;
  EXPECT_EQ(GetFreedbDialogs()->RunFreedbEditor(album, kEditorStartGetTrackList), kDialogOk);
  EXPECT_EQ(album.GetTitle(), "edited");
  EXPECT_EQ(fake.lastAction, 1);
  // Setting returns the previous pointer; fake must be uninstalled before it goes out of scope.
  EXPECT_EQ(SetFreedbDialogs(nullptr), &fake);
}

}  // namespace
