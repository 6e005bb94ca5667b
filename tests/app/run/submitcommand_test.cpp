// The main window's Submit command: the Track List's disc with its texts goes to the Submission
// window through the lookup manager.
#include <gtest/gtest.h>

#include "app/TrackwrightApp.h"
#include "app/TrackwrightApp.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "freedb/AlbumInfo.h"
#include "freedb/FreedbServices.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace {

// Stands in for the real windows: it keeps a copy of the album it was given, counts the calls and
// returns the answer the test has set, so nothing is opened.
class RecordingDialogs : public IFreedbDialogs {
public:
  int RunFreedbEditor(CAlbumInfo&, int) override { return kDialogCancel; }
  int RunSubmitAlbum(CAlbumInfo& album) override {
    submitted.Assign(album);
    ++calls;
    return answer;
  }
  CAlbumInfo submitted;
  int calls = 0;
  int answer = kDialogOk;
};

class SubmitCommandTest : public ::testing::Test, public guitest::WithApp {
protected:
  void SetUp() override {
    theSettings.SetMode(ModeWavToMp3);
    // The previous dialogs are kept so that TearDown can put them back before the member dialogs
    // is destroyed; otherwise the global pointer would outlive its object.
    previous = SetFreedbDialogs(&dialogs);
  }
  void TearDown() override {
    SetFreedbDialogs(previous);
    ClearTrackList();
    theSettings.Load();
  }
  void Add(int track, int seconds, const char* title) {
    // The file need not exist, because the playing time is set by hand below.
    auto* item = new CTrackItem((std::string("/music/") + std::to_string(track) + ".wav").c_str());
    item->tags.track = track;
    item->tags.title = title;
    item->seconds = seconds;
    CTrackItem* tail = GetLastTrackItem();
    AppendTrackItem(item, tail);
  }

  testsupport::ScopedProfile profile;
  testsupport::FreedbEnvironment env;
  RecordingDialogs dialogs;
  IFreedbDialogs* previous = nullptr;
};

TEST_F(SubmitCommandTest, TheTrackListsDiscWithItsTextsIsSubmitted) {
  // Added in reverse: the album must follow the track numbers and not the order of the list.
  Add(2, 120, "Second Song");
  Add(1, 60, "First Song");
  CAlbumTagDefaults tags = theSettings.GetAlbumTags();
  tags.artist = "List Artist";
  tags.album = "List Album";
  tags.year = "2001";
  // The genre is stored as a number, so jazz has to survive the way there and back to a category
  // name.
  tags.genre = CTrackwrightApp::FreedbCategoryToGenre("jazz");
  theSettings.SetAlbumTags(tags);

  EXPECT_TRUE(theApp.SubmitDiscInfo());
  ASSERT_EQ(dialogs.calls, 1);
  const CAlbumInfo& album = dialogs.submitted;
  EXPECT_EQ(album.GetArtist(), "List Artist");
  EXPECT_EQ(album.GetTitle(), "List Album");
  EXPECT_EQ(album.GetYear(), "2001");
  EXPECT_EQ(album.GetCategory(), "jazz");
  ASSERT_EQ(album.GetTrackCount(), 2);
  EXPECT_EQ(album.TrackAt(0).GetTitle(), "First Song");
  EXPECT_EQ(album.TrackAt(1).GetTitle(), "Second Song");
  // A CD has 75 frames a second and starts its first track after 150 frames, so the second one
  // starts at 150 + 4500 = 4650.
  EXPECT_EQ(album.TrackAt(1).GetStartFrame(), 150 + 60 * 75);

  // The window still opens, but its Cancel becomes the command's result.
  dialogs.answer = kDialogCancel;
  EXPECT_FALSE(theApp.SubmitDiscInfo());
}

TEST_F(SubmitCommandTest, AListThatIsNoDiscOpensNothing) {
  Add(1, 60, "One");
  // Two items claim track 1. The call count of 0 shows that the list is refused before the window
  // is reached.
  Add(1, 60, "Again one");
  EXPECT_FALSE(theApp.SubmitDiscInfo());
  EXPECT_EQ(dialogs.calls, 0);
}

}  // namespace
