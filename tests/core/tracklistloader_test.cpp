/*
 * Runs the folder and file loaders on small generated audio files and checks both the resulting
 * Track List and what the loaders report to the user interface. The view, the main window and the
 * load dialogs are replaced by recording fakes, which the fixture registers before a test and
 * withdraws afterwards. A test writes files into a temporary folder, sets the mode, calls a loader
 * and then compares the list, the settings and the recorded calls. The mode must be set before
 * loading, because it decides which files are taken.
 */
#include "core/TrackListLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "core/WavHeader.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TestSupport.h"

namespace {

// Records what the loader tells the view. The two int fields hold 0 or 1 once called and -1
// before, so a check for 0 proves that the loader really passed false and did not just stay
// silent.
class FakeView : public ITrackListViewServices {
public:
  void ResortTrackList() override { ++resorts; }
  void SelectInputFolderQuietly(const std::string& path) override { selected = path; }
  void ShowArtistColumn(bool show) override { artistShown = show; }
  void SetAlbumArtistLocked(bool locked, bool) override { artistLocked = locked; }
  void ReloadFileNamePage() override {}
  int GetCurrentTab() override { return 0; }
  void RefreshCurrentTab() override {}
  int resorts = 0;
  std::string selected;
  int artistShown = -1;
  int artistLocked = -1;
};

class FakeFrame : public IMainWindowServices {
public:
  void RefreshAll() override { ++refreshes; }
  void RedrawInfoBar() override {}
  int GetSelectedTrackIndex() override { return 0; }
  void CloseMainWindow() override {}
  int refreshes = 0;
};

class FakeLoadUi : public ITrackListLoadUi {
public:
  void BeginWait() override {}
  void EndWait() override {}
  // A negative cancelAt never cancels. Otherwise the scan may go on while done is below it: with
  // 64 it stops as soon as done reaches 64.
  bool ContinueScan(int done, int) override { return cancelAt < 0 || done < cancelAt; }
  // Copies the names into strings of its own, so the test can read them after the scan has
  // returned. Only the last list shown is kept.
  void ShowSkippedFiles(const CStrPtrVector& names) override {
    shown.clear();
    for (int i = 0; i < names.GetSize(); ++i) shown.push_back(names[i]->ToStdString());
  }
  int cancelAt = -1;
  std::vector<std::string> shown;
};

class LoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetTrackListViewServices(&view);
    SetMainWindowServices(&frame);
    SetTrackListLoadUi(&ui);
    theSkipFilesHidden = false;
    // The slash at the end lets the tests join folder and file name directly, and it is part of
    // the path that the view is expected to receive.
    folder = dir.Path().string() + "/";
  }
  // The fakes are members of the fixture, so their pointers are withdrawn here, before they are
  // destroyed.
  void TearDown() override {
    ClearTrackList();
    SetTrackListViewServices(nullptr);
    SetMainWindowServices(nullptr);
    SetTrackListLoadUi(nullptr);
  }
  // Writes a file of 0.2 seconds with the given artist and always the same album, so that artists
  // alone decide about a compilation. A failed assertion leaves only this helper; the test itself
  // goes on.
  void Ogg(const std::string& name, const std::string& artist) {
    ASSERT_TRUE(audiofiles::WriteOgg(folder + name, 44100, 2, 0.2, {"ARTIST=" + artist, "ALBUM=Rain"}));
  }
  testsupport::ScopedProfile profile;
  testsupport::TempDir dir;
  std::string folder;
  FakeView view;
  FakeFrame frame;
  FakeLoadUi ui;
};

TEST_F(LoaderTest, OneArtistMakesTheAlbumArtistAndASecondMakesACompilation) {
  theSettings.SetMode(ModeOggToWav);
  Ogg("1.ogg", "Marta");
  Ogg("2.ogg", "marta");  // letter case does not count
  Ogg("3.ogg", "Marta");
  OpenInputFolder(CStr(folder.c_str()));
  ASSERT_EQ(GetTrackItemCount(), 3);
  EXPECT_EQ(view.selected, folder);
  EXPECT_FALSE(theSettings.GetCompilation());
  // The spelling of the first file is kept, although the second one writes the name in small
  // letters.
  EXPECT_EQ(theSettings.GetAlbumTags().artist.ToStdString(), "Marta");
  EXPECT_EQ(theSettings.GetAlbumTags().album.ToStdString(), "Rain");
  EXPECT_EQ(view.artistShown, 0);
  EXPECT_EQ(view.artistLocked, 0);
  // Files numbered in load order.
  EXPECT_EQ(GetTrackItemAt(2)->tags.track, 3);

  // One differing artist among four turns the album into a compilation: the artist column appears
  // and the album artist is locked.
  Ogg("4.ogg", "Someone Else");
  ReloadInputFolder();
  ASSERT_EQ(GetTrackItemCount(), 4);
  EXPECT_TRUE(theSettings.GetCompilation());
  EXPECT_EQ(view.artistShown, 1);
  EXPECT_EQ(view.artistLocked, 1);
  EXPECT_EQ(view.resorts, 1);
}

TEST_F(LoaderTest, AFolderWithoutFilesOfTheModeKeepsTheListButSwitchingToItEmptiesIt) {
  theSettings.SetMode(ModeWavToMp3);
  testsupport::TempDir empty;
  CTrackItem* tail = nullptr;
  bool duplicate = false;
  const std::string wav = folder + "a.wav";
  {
    std::FILE* f = std::fopen(wav.c_str(), "wb");
    // A header that announces no data is enough here, since the loader accepts such a WAV file.
    WriteWavHeader(f, 0, false, 44100);
    std::fclose(f);
  }
  ASSERT_TRUE(AddWavFileItem(CStr(wav.c_str()), true, false, duplicate, tail));
  // The same path a second time is refused, and the flag tells the caller that it was a duplicate
  // and not a bad file.
  EXPECT_FALSE(AddWavFileItem(CStr(wav.c_str()), true, false, duplicate, tail));
  EXPECT_TRUE(duplicate);
  theSettings.SetInputDir(CStr(empty.Path().c_str()));
  // A scan that finds nothing leaves the earlier item alone; only the switch below empties the
  // list.
  EXPECT_EQ(ScanInputFolder(), 0);
  EXPECT_EQ(GetTrackItemCount(), 1);
  SwitchInputFolder(CStr(empty.Path().c_str()));
  EXPECT_EQ(GetTrackItemCount(), 0);
}

TEST_F(LoaderTest, ACancelledScanKeepsWhatItLoadedAndRefusedFilesAreListed) {
  theSettings.SetMode(ModeWavToOgg);
  for (int i = 0; i < 150; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%03d.wav", i);
    std::FILE* f = std::fopen((folder + name).c_str(), "wb");
    // The first file has a rate Ogg Vorbis is not written from.
    WriteWavHeader(f, 0, false, i == 0 ? 22050 : 44100);
    std::fclose(f);
  }
  ui.cancelAt = 64;
  theSettings.SetInputDir(CStr(folder.c_str()));
  // The scan stops after 64 files. One of them, 000.wav, was refused for its rate, which leaves 63
  // loaded items.
  EXPECT_EQ(ScanInputFolder(), 63);
  EXPECT_EQ(GetTrackItemCount(), 63);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0], folder + "000.wav");
}

TEST_F(LoaderTest, NothingIsLoadedDuringARun) {
  class BusyApp : public IApplicationServices {
  public:
    void OnConversionFinished(bool) override {}
    bool IsBusy() override { return true; }
    bool GetWmaBitrate(bool&, unsigned&) override { return false; }
  } busy;
  // The local object reports a run in progress. It is replaced by the earlier services at the end,
  // before it goes out of scope.
  IApplicationServices* previous = SetApplicationServices(&busy);
  theSettings.SetMode(ModeOggToWav);
  Ogg("1.ogg", "Marta");
  theSettings.SetInputDir(CStr(folder.c_str()));
  EXPECT_EQ(ScanInputFolder(), 0);
  // The file is valid for the mode, so the 0 comes from the run alone, for the folder scan as well
  // as for single files.
  EXPECT_EQ(AddFilesToTrackList({folder + "1.ogg"}), 0);
  EXPECT_EQ(GetTrackItemCount(), 0);
  SetApplicationServices(previous);
}

TEST(WaveFormatTagNames, KnownTagsHaveTheirNamesOthersTheirNumber) {
  EXPECT_EQ(GetWaveFormatTagName(85).ToStdString(), "MPEG Layer-3, ISO/MPEG Layer3 Format Tag");
  EXPECT_EQ(GetWaveFormatTagName(3).ToStdString(), "IEEE Float,  Microsoft Corp.");
  EXPECT_EQ(GetWaveFormatTagName(65535).ToStdString(), "Development");
  // A tag without a name in the table gives its decimal number as text, so the result is not
  // empty.
  EXPECT_EQ(GetWaveFormatTagName(4).ToStdString(), "4");
}

}  // namespace
