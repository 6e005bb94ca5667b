// The conversion worker in the file modes (WAV to MP3): runs on the worker thread, progress,
// stop in the middle of an item, the existing-file policy with the Overwrite File dialog, the
// free-space question, failures, and stopping while the worker waits for the main thread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/ConversionWorker.h"
#include "audio/ExistingFiles.h"
#include "audio/Mp3Encoder.h"
#include "core/AppSettings.h"
#include "core/Playlists.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/MainThreadInvoker.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/audio/WorkerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScriptedMessageBox;
using testsupport::TempDir;
using testsupport::WriteFile;
using namespace workertest;

constexpr uint32_t kRate = 44100;

class WorkerTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    theSettings.Load();
    theSettings.SetMode(ModeWavToMp3);
    theSettings.SetDeleteInput(false);
    UseWorkerTestSettings(out.Folder(), false);
  }
  void TearDown() override {
    StopWorkerAndClearList();
    RestoreSettingsAfterWorkerTest();
  }

  // A stereo WAV of the given length in the input folder.
  std::string MakeWav(const std::string& name, double seconds) {
    const std::string path = in.File(name);
    const auto frames = static_cast<size_t>(seconds * kRate);
    WriteFile(path, mp3test::Wav16(2, kRate, mp3test::Tone(frames, kRate, {440.0, 660.0})));
    return path;
  }
  // Items over new WAV files "a.wav", "b.wav", ...
  std::vector<CTrackItem*> MakeItems(int count, double seconds = 0.5) {
    for (int i = 0; i < count; ++i)
      AddFileItem(MakeWav(std::string(1, char('a' + i)) + ".wav", seconds), i + 1);
    return Items();
  }

  static bool IsMp3(const std::string& path) {
    const mp3test::Decoded d = mp3test::DecodeMp3(path);
    return d.ok && d.Frames() > 0;
  }

  TempDir in;
  TempDir out;
  FakeApplication app;
};

// ---- whole runs ----

TEST_F(WorkerTest, ConvertsEveryCheckedItemOnTheWorkerAndEndsThroughTheFinishingUpCall) {
  theSettings.SetDeleteInput(true);  // "DAE": the input WAVs go after their conversion
  std::vector<CTrackItem*> items = MakeItems(3, 2.0);
  items[1]->checked = false;
  ScriptedMessageBox boxes;

  int highestMidPercent = 0;
  ASSERT_TRUE(RunConversion([&] {
    for (CTrackItem* item : items) {
      const int p = item->GetProgressPercent();
      if (item->busy && p > 0 && p < 100 && p > highestMidPercent) highestMidPercent = p;
    }
  }));

  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_FALSE(app.finishedOnMainThread.load());
  EXPECT_GT(highestMidPercent, 0) << "no progress was seen while converting";
  EXPECT_TRUE(boxes.Boxes().empty());
  for (int i : {0, 2}) {
    CTrackItem* item = items[i];
    SCOPED_TRACE(i);
    EXPECT_FALSE(item->checked);
    EXPECT_FALSE(item->busy);
    EXPECT_TRUE(item->mp3.present);
    EXPECT_EQ(item->GetProgressPercent(), 100);
    EXPECT_TRUE(IsMp3(item->GetMp3Path().GetText()));
    EXPECT_FALSE(fs::exists(item->GetWavPath().GetText())) << "DAE deletes the input";
  }
  // The unchecked item is left alone.
  EXPECT_FALSE(items[1]->mp3.present);
  EXPECT_FALSE(fs::exists(items[1]->GetMp3Path().GetText()));
  EXPECT_TRUE(fs::exists(items[1]->GetWavPath().GetText()));

  const std::string playlist = ReadFile(out.File("list.m3u"));
  EXPECT_NE(playlist.find(items[0]->GetMp3Path().GetText()), std::string::npos) << playlist;
  EXPECT_NE(playlist.find(items[2]->GetMp3Path().GetText()), std::string::npos) << playlist;
  EXPECT_EQ(playlist.find(items[1]->GetMp3Path().GetText()), std::string::npos) << playlist;
}

TEST_F(WorkerTest, ARunWithNothingCheckedFinishesAtOnce) {
  for (CTrackItem* item : MakeItems(2)) item->checked = false;
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_TRUE(fs::is_empty(out.Path()));

  ClearTrackList();  // an empty list, too
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(app.finished.load(), 2);
}

TEST_F(WorkerTest, TheOutputFolderIsCreatedAndAMissingFolderHasItsAncestorsFreeSpace) {
  // The folder does not exist yet: its free space is that of the nearest existing folder, so
  // there is no question about space.
  theSettings.SetOutputDir((out.Folder() + "new/deeper/").c_str());
  std::vector<CTrackItem*> items = MakeItems(1);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(items[0]->mp3.present);
  EXPECT_EQ(items[0]->mp3.folder.ToStdString().rfind(out.Folder() + "new/deeper/", 0), 0u);
  EXPECT_TRUE(IsMp3(items[0]->GetMp3Path().GetText()));
}

// ---- stop ----

TEST_F(WorkerTest, StopInTheMiddleOfAnItemDeletesItsOutputAndTheNextRunConvertsItCompletely) {
  std::vector<CTrackItem*> items = MakeItems(2, 40.0);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(StopRunAt(*items[0], 3));

  EXPECT_FALSE(IsConversionThreadRunning());
  EXPECT_EQ(app.finished.load(), 0) << "no finishing up-call after a stop";
  EXPECT_TRUE(boxes.Boxes().empty()) << "a stop shows nothing";
  for (CTrackItem* item : items) {
    EXPECT_TRUE(item->checked);
    EXPECT_FALSE(item->busy);
    EXPECT_FALSE(item->mp3.present);
    EXPECT_EQ(item->percent, 0);
    EXPECT_FALSE(fs::exists(item->GetMp3Path().GetText()));
  }
  EXPECT_EQ(GetConversionStopFlag().load(), 0);

  // The next run takes both items again and makes complete files.
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(app.finished.load(), 1);
  for (CTrackItem* item : items) {
    EXPECT_FALSE(item->checked);
    EXPECT_TRUE(item->mp3.present);
    const mp3test::Decoded d = mp3test::DecodeMp3(item->GetMp3Path().GetText());
    ASSERT_TRUE(d.ok);
    // Complete: the whole length, give or take the encoder's delay and padding.
    EXPECT_NEAR(static_cast<double>(d.Frames()), 40.0 * kRate, 3 * 1152.0);
  }
}

// A stop while the worker waits for the main thread to answer a question: the main thread goes
// on answering while it waits, so neither waits for the other for ever.
TEST_F(WorkerTest, StopWhileTheWorkerWaitsForAnAnswerDoesNotDeadlock) {
  for (const bool overwriteDialog : {false, true}) {
    SCOPED_TRACE(overwriteDialog ? "Overwrite File dialog" : "free-space message box");
    ClearTrackList();
    std::vector<CTrackItem*> items = MakeItems(2);
    std::atomic<bool> asking{false};

    // The worker reaches the question and hands it to the main thread only once the main
    // thread is inside StopConversionAndWait (the stop flag is set first thing there).
    auto waitForStop = [&] {
      asking = true;
      testsupport::WaitFor([] { return IsConversionStopRequested(); }, 120000);
    };
    // The message box as the user interface shows it: on the main thread, blocking the worker.
    struct MainThreadBox : MsgBox::Handler {
      std::function<void()> before;
      std::atomic<int> shown{0};
      int Show(const std::string&, const std::string&, unsigned) override {
        before();
        int answer = 0;
        MainThread::Invoke([&] {
          ++shown;
          answer = MsgBox::Retry;
        });
        return answer;
      }
    } box;
    box.before = waitForStop;
    MsgBox::Handler* previousBox = MsgBox::Install(&box);
    ScriptedOverwriteDialog dialog;
    dialog.beforeAsking = waitForStop;
    dialog.Answer(OverwriteAnswerOverwrite);

    if (overwriteDialog) {
      WriteFile(items[0]->GetMp3Path().GetText(), "old");
    } else {
      items[0]->mp3.size = uint64_t{1} << 60;  // never enough room
    }
    ASSERT_TRUE(StartConversionThread());
    ASSERT_TRUE(PumpUntil([&] { return asking.load(); }));
    StopConversionAndWait();
    MsgBox::Install(previousBox);

    EXPECT_EQ(box.shown.load(), overwriteDialog ? 0 : 1);
    EXPECT_FALSE(IsConversionThreadRunning());
    EXPECT_EQ(app.finished.load(), 0);
    // Nothing was done to the items: the first keeps its check mark for the next run.
    for (CTrackItem* item : items) {
      EXPECT_TRUE(item->checked);
      EXPECT_FALSE(item->busy);
      EXPECT_FALSE(item->mp3.present);
    }
    if (overwriteDialog) {
      EXPECT_EQ(ReadFile(items[0]->GetMp3Path().GetText()), "old");
    }
  }
}

// ---- the existing-file policy ----

struct PolicyCase {
  const char* name;
  int fes;
  std::vector<int> answers;      // the dialog's answers, in order
  size_t questions;              // how many times the dialog is shown
  std::vector<bool> overwritten; // per item: a new MP3 (else the old file stays)
};

class ExistingFilePolicyTest : public WorkerTest,
                               public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(ExistingFilePolicyTest, DecidesForEveryExistingOutput) {
  const PolicyCase& c = GetParam();
  theSettings.SetExistingFilePolicy(c.fes);
  std::vector<CTrackItem*> items = MakeItems(3);
  for (CTrackItem* item : items) WriteFile(item->GetMp3Path().GetText(), "old");
  ScriptedOverwriteDialog dialog;
  for (int a : c.answers) dialog.Answer(a);
  ScriptedMessageBox boxes;

  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_TRUE(boxes.Boxes().empty());
  const std::vector<std::string> questions = dialog.Questions();
  ASSERT_EQ(questions.size(), c.questions);
  if (!questions.empty()) {
    EXPECT_EQ(questions[0], items[0]->FormatOverwriteQuestion(items[0]->GetMp3Path()).ToStdString());
  }
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string path = items[i]->GetMp3Path().GetText();
    EXPECT_FALSE(items[i]->checked) << "converted or skipped, the item is done";
    EXPECT_FALSE(items[i]->busy);
    EXPECT_EQ(items[i]->mp3.present.load(), c.overwritten[i]);
    if (c.overwritten[i]) {
      EXPECT_TRUE(IsMp3(path));
    } else {
      EXPECT_EQ(ReadFile(path), "old");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fes, ExistingFilePolicyTest,
    ::testing::Values(
        PolicyCase{"AskOverwriteAll", 0, {OverwriteAnswerOverwriteAll}, 1, {true, true, true}},
        PolicyCase{"AskSkipAll", 0, {OverwriteAnswerSkipAll}, 1, {false, false, false}},
        PolicyCase{"AskEachTime", 0,
                   {OverwriteAnswerOverwrite, OverwriteAnswerSkip, OverwriteAnswerOverwrite}, 3,
                   {true, false, true}},
        PolicyCase{"AskThenSkipAll", 0, {OverwriteAnswerOverwrite, OverwriteAnswerSkipAll}, 2,
                   {true, false, false}},
        PolicyCase{"OverwriteAll", 1, {}, 0, {true, true, true}},
        PolicyCase{"SkipAll", 2, {}, 0, {false, false, false}},
        PolicyCase{"OtherValueSkips", 7, {}, 0, {false, false, false}}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, WithoutADialogAnExistingOutputIsSkipped) {
  std::vector<CTrackItem*> items = MakeItems(2);
  WriteFile(items[0]->GetMp3Path().GetText(), "old");
  ASSERT_EQ(GetOverwriteDialogService(), nullptr);
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(ReadFile(items[0]->GetMp3Path().GetText()), "old");
  EXPECT_FALSE(items[0]->checked);
  EXPECT_TRUE(items[1]->mp3.present);
}

TEST_F(WorkerTest, OverwriteAllHoldsForOneRunOnly) {
  std::vector<CTrackItem*> items = MakeItems(2);
  ScriptedOverwriteDialog dialog;
  dialog.Answer(OverwriteAnswerOverwriteAll);
  dialog.Answer(OverwriteAnswerSkipAll);
  for (CTrackItem* item : items) WriteFile(item->GetMp3Path().GetText(), "old");
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(dialog.Questions().size(), 1u);

  // A new run asks again.
  for (CTrackItem* item : items) {
    item->ClearStatus(false);
    item->checked = true;
    WriteFile(item->GetMp3Path().GetText(), "old");
  }
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(dialog.Questions().size(), 2u);
  for (CTrackItem* item : items) EXPECT_EQ(ReadFile(item->GetMp3Path().GetText()), "old");
}

TEST_F(WorkerTest, CancelInTheDialogEndsTheRunAndLeavesTheItemPending) {
  std::vector<CTrackItem*> items = MakeItems(3);
  WriteFile(items[1]->GetMp3Path().GetText(), "old");
  ScriptedOverwriteDialog dialog;
  dialog.Answer(OverwriteAnswerCancel);
  ASSERT_TRUE(RunConversion());

  EXPECT_EQ(app.finished.load(), 1) << "a cancelled run ends through the finishing up-call";
  EXPECT_EQ(dialog.Questions().size(), 1u);
  EXPECT_TRUE(items[0]->mp3.present);   // done before the question
  EXPECT_TRUE(items[1]->checked);       // still pending
  EXPECT_FALSE(items[1]->busy);
  EXPECT_EQ(ReadFile(items[1]->GetMp3Path().GetText()), "old");
  EXPECT_TRUE(items[2]->checked);       // never touched
  EXPECT_FALSE(fs::exists(items[2]->GetMp3Path().GetText()));
}

TEST_F(WorkerTest, RenameWritesTheOutputUnderTheChosenName) {
  std::vector<CTrackItem*> items = MakeItems(1);
  const std::string original = items[0]->GetMp3Path().GetText();
  WriteFile(original, "old");
  const std::string renamed = out.File("sub/renamed.mp3");
  fs::create_directories(out.File("sub"));
  ScriptedOverwriteDialog dialog;
  dialog.Answer(OverwriteAnswerRename);
  dialog.RenameTo(renamed);
  ASSERT_TRUE(RunConversion());

  ASSERT_EQ(dialog.RenameQuestions().size(), 1u);
  EXPECT_EQ(dialog.RenameQuestions()[0], original + "|MP3 Files (*.mp3)|*.mp3||");
  EXPECT_EQ(items[0]->GetMp3Path().ToStdString(), renamed);
  EXPECT_EQ(items[0]->mp3.fileName.ToStdString(), "renamed.mp3");
  EXPECT_TRUE(IsMp3(renamed));
  EXPECT_EQ(ReadFile(original), "old");
  EXPECT_FALSE(items[0]->checked);

  // Rename cancelled: the item is skipped.
  ClearTrackList();
  items = MakeItems(1);
  WriteFile(items[0]->GetMp3Path().GetText(), "old");
  dialog.Answer(OverwriteAnswerRename);
  dialog.RenameTo("");
  ASSERT_TRUE(RunConversion());
  EXPECT_FALSE(items[0]->checked);
  EXPECT_FALSE(items[0]->mp3.present);
  EXPECT_EQ(ReadFile(items[0]->GetMp3Path().GetText()), "old");
}

// An output is there when something exists at its path, whether or not it can be opened.
TEST_F(WorkerTest, AnOutputThatCannotBeOpenedStillCountsAsExisting) {
  theSettings.SetExistingFilePolicy(2);
  std::vector<CTrackItem*> items = MakeItems(2);
  const std::string link = items[0]->GetMp3Path().GetText();
  const std::string target = out.File("elsewhere.mp3");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);  // a dangling link
  ASSERT_TRUE(RunConversion());
  EXPECT_FALSE(items[0]->mp3.present);
  EXPECT_FALSE(items[0]->checked);
  EXPECT_FALSE(fs::exists(target)) << "nothing was written through the link";
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(items[1]->mp3.present);
}

TEST_F(WorkerTest, AnOutputThatCannotBeDeletedSkipsTheItemWithAMessage) {
  theSettings.SetExistingFilePolicy(1);
  std::vector<CTrackItem*> items = MakeItems(2);
  items[0]->tags.title = "First";
  const std::string blocked = items[0]->GetMp3Path().GetText();
  fs::create_directories(blocked);  // a folder where the file would go
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());

  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            "Unable to overwrite the \"" + blocked +
                "\" file.\nIt may be in use by another application...\n\nProcessing of the "
                "\"First\" item will be skipped.");
  EXPECT_EQ(boxes.Boxes()[0].style & MsgBox::IconMask, unsigned(MsgBox::IconError));
  EXPECT_FALSE(items[0]->checked);
  EXPECT_FALSE(items[0]->mp3.present);
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_TRUE(items[1]->mp3.present) << "the run goes on with the next item";
}

// ---- free space ----

TEST_F(WorkerTest, AnOutputFolderThatCannotBeMadeIsReportedAsSuchNotAsAFullDisk) {
  const std::string file = out.File("a file");
  WriteFile(file, "not a folder");
  const std::string folder = file + "/music/";
  theSettings.SetOutputDir(folder.c_str());
  std::vector<CTrackItem*> items = MakeItems(2);
  for (CTrackItem* item : items) item->UpdateOutputNames();
  ASSERT_EQ(items[0]->GetTargetPart().folder, folder.c_str());
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());

  // One box for the folder, however many items go there.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Unable to create the output folder:\n\n" + folder + "\n\nNot a directory");
  EXPECT_EQ(boxes.Boxes()[0].style & MsgBox::IconMask, unsigned(MsgBox::IconError));
  for (CTrackItem* item : items) {
    EXPECT_TRUE(item->checked);
    EXPECT_FALSE(item->mp3.present);
    EXPECT_NE(std::string(item->conversionError.GetText()).find("Not a directory"), std::string::npos);
  }
  EXPECT_EQ(ReadFile(file), "not a folder");
  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_EQ(app.failed.load(), 1);
}

TEST_F(WorkerTest, TooLittleFreeSpaceAsksRetryOrCancel) {
  std::vector<CTrackItem*> items = MakeItems(2);
  const uint64_t huge = uint64_t{1} << 50;  // 2^30 MB
  items[0]->mp3.size = huge;

  // Retry after room was made goes on with the same item.
  struct MakeRoom : ScriptedMessageBox {
    CTrackItem* item = nullptr;
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
      const int answer = ScriptedMessageBox::Show(text, caption, style);
      if (answer == MsgBox::Retry) item->mp3.size = 0;
      return answer;
    }
  } boxes;
  boxes.item = items[0];
  boxes.Answer(MsgBox::Retry);
  ASSERT_TRUE(RunConversion());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  const std::string text = boxes.Boxes()[0].text;
  EXPECT_EQ(text.rfind("There's not enough free space on destination drive.\n\nDrive /", 0), 0u)
      << text;
  EXPECT_NE(text.find("\n\tRequired:\t1073741824  MB  (minimal)"), std::string::npos) << text;
  EXPECT_EQ(boxes.Boxes()[0].style,
            unsigned(MsgBox::IconError | MsgBox::RetryCancel));
  EXPECT_TRUE(items[0]->mp3.present);
  EXPECT_TRUE(items[1]->mp3.present);
  EXPECT_EQ(app.finished.load(), 1);
}

TEST_F(WorkerTest, CancelInTheFreeSpaceQuestionEndsTheWholeRun) {
  std::vector<CTrackItem*> items = MakeItems(2);
  items[0]->mp3.size = uint64_t{1} << 60;
  ScriptedMessageBox boxes;
  boxes.Answer(MsgBox::Cancel);
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(app.finished.load(), 1);
  for (CTrackItem* item : items) {
    EXPECT_TRUE(item->checked);
    EXPECT_FALSE(item->busy);
    EXPECT_FALSE(item->mp3.present);
    EXPECT_FALSE(fs::exists(item->GetMp3Path().GetText()));
  }
}

// ---- failures ----

TEST_F(WorkerTest, AnUnreadableWavFailsItsItemWithAMessageAndTheRunGoesOn) {
  std::vector<CTrackItem*> items = MakeItems(2);
  WriteFile(items[0]->GetWavPath().GetText(), "RIFF....not a wave file at all");
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find(items[0]->GetWavPath().GetText()), std::string::npos);
  EXPECT_FALSE(items[0]->checked);
  EXPECT_FALSE(items[0]->mp3.present);
  EXPECT_FALSE(fs::exists(items[0]->GetMp3Path().GetText()));
  EXPECT_TRUE(items[1]->mp3.present);
  EXPECT_EQ(app.finished.load(), 1);
}

// A converter that throws (here inside the existing-file question) fails its item as a failure:
// it keeps its check mark and shows the error, the user is told which item failed and why, the
// run does not take it again, and the run ends as a failure. The next run tries it again.
TEST_F(WorkerTest, AConverterThatThrowsFailsItsItemAndTheRun) {
  std::vector<CTrackItem*> items = MakeItems(3);
  items[1]->tags.title = "Second";
  for (CTrackItem* item : items) WriteFile(item->GetMp3Path().GetText(), "old");
  ScriptedOverwriteDialog dialog;
  int asked = 0;
  dialog.beforeAsking = [&] {
    if (++asked == 2) throw std::runtime_error("the dialog went away");
  };
  for (int i = 0; i < 3; ++i) dialog.Answer(OverwriteAnswerOverwrite);
  ScriptedMessageBox boxes;

  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(app.finished.load(), 1);
  EXPECT_EQ(app.failed.load(), 1) << "the run's end says that it failed";
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  const std::string text = boxes.Boxes()[0].text;
  EXPECT_NE(text.find("\"Second\""), std::string::npos) << text;
  EXPECT_NE(text.find(items[1]->GetMp3Path().GetText()), std::string::npos) << text;
  EXPECT_NE(text.find("the dialog went away"), std::string::npos) << text;
  EXPECT_EQ(boxes.Boxes()[0].style, unsigned(MsgBox::IconError));

  EXPECT_TRUE(items[1]->checked);
  EXPECT_FALSE(items[1]->busy);
  EXPECT_FALSE(items[1]->mp3.present);
  EXPECT_EQ(items[1]->GetStatusText(), "Failed: the dialog went away");
  EXPECT_TRUE(items[1]->HasClearableStatus());
  EXPECT_EQ(asked, 3) << "the failed item is not taken again";
  for (int i : {0, 2}) {
    EXPECT_FALSE(items[i]->checked);
    EXPECT_TRUE(items[i]->mp3.present);
  }

  // The next run tries the item again and ends as a success.
  ASSERT_TRUE(RunConversion());
  EXPECT_EQ(app.finished.load(), 2);
  EXPECT_EQ(app.failed.load(), 1);
  EXPECT_TRUE(items[1]->mp3.present);
  EXPECT_FALSE(items[1]->checked);
  EXPECT_NE(items[1]->GetStatusText().ToStdString().rfind("Failed", 0), 0u);
  EXPECT_TRUE(IsMp3(items[1]->GetMp3Path().GetText()));
}

TEST_F(WorkerTest, AMissingEncoderLibraryFailsEachItemWithTheMessage) {
  TempDir empty;
  SetMp3EncoderLibraryFolder(empty.Str());
  FreeMp3EncoderLibrary();
  std::vector<CTrackItem*> items = MakeItems(2);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversion());
  ASSERT_EQ(boxes.Boxes().size(), 2u) << "each item tries to load the library again";
  EXPECT_EQ(boxes.Boxes()[0].text, "Error at loading <lame_enc.dll> dynamic library!");
  for (CTrackItem* item : items) {
    EXPECT_FALSE(item->checked);
    EXPECT_FALSE(fs::exists(item->GetMp3Path().GetText()));
  }
  SetMp3EncoderLibraryFolder(TW_PROGRAM_DIR);
}

// A full disk (a file-size limit: writes past it fail as on a full disk).
TEST_F(WorkerTest, AFullDiskFailsTheItemWithAMessageAndLeavesNoPartialFile) {
  std::vector<CTrackItem*> items = MakeItems(1, 10.0);
  ScriptedMessageBox boxes;
  ASSERT_TRUE(RunConversionOnAFullDisk(32 * 1024));

  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Error occurs during encoding of the audio stream.");
  EXPECT_FALSE(items[0]->checked);
  EXPECT_FALSE(items[0]->mp3.present);
  EXPECT_FALSE(fs::exists(items[0]->GetMp3Path().GetText()));
}

// ---- the main thread rewriting names during a run ----

// The main thread goes on rebuilding every item's output names during the run (a mask change):
// an item being converted keeps the names it had, the others take the new ones.
TEST_F(WorkerTest, OutputNamesOfBusyItemsStayWhileTheMainThreadRewritesNames) {
  std::vector<CTrackItem*> items = MakeItems(4, 1.0);
  int turn = 0;
  ASSERT_TRUE(RunConversion([&] {
    SetFileNameMask((turn++ % 2) ? "<number> - <title>" : "<title> <number>", false);
  }));
  // Four complete MP3 files, each where its item's names were when it started.
  int mp3s = 0;
  for (const auto& entry : fs::directory_iterator(out.Path())) {
    if (entry.path().extension() != ".mp3") continue;
    ++mp3s;
    EXPECT_TRUE(IsMp3(entry.path().string())) << entry.path();
  }
  EXPECT_EQ(mp3s, 4);
  for (CTrackItem* item : items) EXPECT_TRUE(item->mp3.present);
}

}  // namespace
