// The Overwrite File dialog: its texts and answers, and the service through which the worker
// asks on the main thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <atomic>
#include <thread>

#include "audio/ConversionWorker.h"
#include "audio/ui/OverwriteDlg.h"
#include "controls/ButtonST.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "tests/support/WidgetSupport.h"

namespace {

using testsupport::GuiApp;

// Clicks the button with the id in the first Overwrite File dialog that shows; records its text.
void ClickWhenShown(int id, QString* question = nullptr) {
  // Has to be called before the dialog is opened, since DoModal does not return until the dialog
  // closes. The captures are by value because the callback runs after this function has returned;
  // the string behind the pointer must still exist then.
  testsupport::WhenShown<COverwriteDlg>([id, question](COverwriteDlg& dialog) {
    if (question) *question = dialog.findChild<QLabel*>(QString::number(kIdcOverwriteQuestion))->text();
    dialog.GetButton(id)->click();
  });
}

TEST(OverwriteDlg, EachButtonGivesItsAnswerAndCancelClosesWithCancel) {
  // Qt needs its application object before the first widget is created.
  GuiApp();
  const int answers[] = {kIdcOverwriteOverwrite, kIdcOverwriteRename,
                         kIdcOverwriteSkip, kIdcOverwriteOverwriteAll,
                         kIdcOverwriteSkipAll};
  for (int id : answers) {
    SCOPED_TRACE(id);
    COverwriteDlg dialog;
    dialog.SetText(QStringLiteral("Question"));
    QString shown;
    ClickWhenShown(id, &shown);
    // Every answer button closes the dialog with IDOK; which one it was can be learned only from
    // GetAnswer.
    EXPECT_EQ(dialog.DoModal(), COverwriteDlg::IDOK);
    EXPECT_EQ(dialog.GetAnswer(), id);
    EXPECT_EQ(shown, QStringLiteral("Question"));
  }
  COverwriteDlg dialog;
  ClickWhenShown(COverwriteDlg::IDCANCEL);
  EXPECT_EQ(dialog.DoModal(), COverwriteDlg::IDCANCEL);
}

TEST(OverwriteDlg, TakesItsTextsFromTheLanguageTexts) {
  GuiApp();
  COverwriteDlg dialog;
  // Which button closes the dialog does not matter here; it only has to let DoModal return, and
  // the texts are read afterwards.
  ClickWhenShown(kIdcOverwriteSkip);
  dialog.DoModal();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Overwrite File");
  const std::pair<int, const char*> texts[] = {
      {kIdcOverwriteSkipAll, "Ski&p All"}, {kIdcOverwriteOverwriteAll, "Overwrite &All"},
      {kIdcOverwriteOverwrite, "&Overwrite"}, {kIdcOverwriteRename, "&Rename..."},
      {kIdcOverwriteSkip, "&Skip"}, {COverwriteDlg::IDCANCEL, "&Cancel"}};
  // The ampersand marks the access key. The six keys differ, which is why Skip All uses p: S
  // already belongs to Skip.
  for (const auto& [id, text] : texts) EXPECT_EQ(dialog.GetButton(id)->text().toStdString(), text);
  // Cancel is the standard Cancel button.
  EXPECT_FALSE(dialog.GetButton(COverwriteDlg::IDCANCEL)->GetActiveIcon().isNull());
}

TEST(OverwriteDialogService, AsksOnTheMainThreadWhileTheWorkerWaits) {
  GuiApp();
  CQtOverwriteDialogService service;
  QString shown;
  ClickWhenShown(kIdcOverwriteSkipAll, &shown);
  // Zero stands for no answer yet, so the wait below ends as soon as the worker has stored a real
  // one.
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = service.AskOverwrite("Overwrite \"x.mp3\"?"); });
  // The main thread has to keep handling events here, because it is the one that shows the dialog.
  // Joining the worker first would block both threads.
  EXPECT_TRUE(guitest::WaitUntil([&] { return answer != 0; }, 120000));
  worker.join();
  EXPECT_EQ(answer.load(), OverwriteAnswerSkipAll);
  EXPECT_EQ(shown.toStdString(), "Overwrite \"x.mp3\"?");

  // After a stop nothing is asked: the answer is Cancel.
  GetConversionStopFlag() = 1;
  std::thread stopped([&] { answer = service.AskOverwrite("again?"); });
  // The variable still holds the Skip All answer from above, so the wait is for Cancel itself and
  // not for any value other than zero.
  EXPECT_TRUE(guitest::WaitUntil([&] { return answer == OverwriteAnswerCancel; }, 120000));
  stopped.join();
  // The stop flag is shared by the whole process and would make later questions come back as
  // Cancel.
  GetConversionStopFlag() = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(dynamic_cast<COverwriteDlg*>(w) && w->isVisible());
}

TEST(OverwriteDialogService, ConvertsTheFileDialogFilters) {
  EXPECT_EQ(ConvertFileDialogFilter("MP3 Files (*.mp3)|*.mp3||").toStdString(),
            "MP3 Files (*.mp3)");
  // A description without patterns gets them appended in parentheses, with spaces for the
  // semicolons; one that already shows its pattern is not given it twice. Pairs are joined by two
  // semicolons.
  EXPECT_EQ(ConvertFileDialogFilter("WAV Files|*.wav;*.wave|All Files (*.*)|*.*||").toStdString(),
            "WAV Files (*.wav *.wave);;All Files (*.*)");
  EXPECT_EQ(ConvertFileDialogFilter("").toStdString(), "");
}

}  // namespace
