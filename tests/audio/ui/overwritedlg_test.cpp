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
#include "tests/support/WidgetSupport.h"

namespace {

using testsupport::GuiApp;

// Clicks the button with the id in the first Overwrite File dialog that shows; records its text.
void ClickWhenShown(int id, QString* question = nullptr) {
  testsupport::WhenShown<COverwriteDlg>([id, question](COverwriteDlg& dialog) {
    if (question) *question = dialog.findChild<QLabel*>(QString::number(COverwriteDlg::IDC_QUESTION))->text();
    dialog.GetButton(id)->click();
  });
}

TEST(OverwriteDlg, EachButtonGivesItsAnswerAndCancelClosesWithCancel) {
  GuiApp();
  const int answers[] = {COverwriteDlg::IDC_OVERWRITE, COverwriteDlg::IDC_RENAME,
                         COverwriteDlg::IDC_SKIP, COverwriteDlg::IDC_OVERWRITE_ALL,
                         COverwriteDlg::IDC_SKIP_ALL};
  for (int id : answers) {
    SCOPED_TRACE(id);
    COverwriteDlg dialog;
    dialog.SetText(QStringLiteral("Question"));
    QString shown;
    ClickWhenShown(id, &shown);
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
  ClickWhenShown(COverwriteDlg::IDC_SKIP);
  dialog.DoModal();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Overwrite File");
  const std::pair<int, const char*> texts[] = {
      {COverwriteDlg::IDC_SKIP_ALL, "Ski&p All"}, {COverwriteDlg::IDC_OVERWRITE_ALL, "Overwrite &All"},
      {COverwriteDlg::IDC_OVERWRITE, "&Overwrite"}, {COverwriteDlg::IDC_RENAME, "&Rename..."},
      {COverwriteDlg::IDC_SKIP, "&Skip"}, {COverwriteDlg::IDCANCEL, "&Cancel"}};
  for (const auto& [id, text] : texts) EXPECT_EQ(dialog.GetButton(id)->text().toStdString(), text);
  // Cancel is the standard Cancel button.
  EXPECT_FALSE(dialog.GetButton(COverwriteDlg::IDCANCEL)->GetActiveIcon().isNull());
}

TEST(OverwriteDialogService, AsksOnTheMainThreadWhileTheWorkerWaits) {
  GuiApp();
  CQtOverwriteDialogService service;
  QString shown;
  ClickWhenShown(COverwriteDlg::IDC_SKIP_ALL, &shown);
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = service.AskOverwrite("Overwrite \"x.mp3\"?"); });
  EXPECT_TRUE(guitest::WaitUntil([&] { return answer != 0; }, 120000));
  worker.join();
  EXPECT_EQ(answer.load(), OverwriteAnswerSkipAll);
  EXPECT_EQ(shown.toStdString(), "Overwrite \"x.mp3\"?");

  // After a stop nothing is asked: the answer is Cancel.
  GetConversionStopFlag() = 1;
  std::thread stopped([&] { answer = service.AskOverwrite("again?"); });
  EXPECT_TRUE(guitest::WaitUntil([&] { return answer == OverwriteAnswerCancel; }, 120000));
  stopped.join();
  GetConversionStopFlag() = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(dynamic_cast<COverwriteDlg*>(w) && w->isVisible());
}

TEST(OverwriteDialogService, ConvertsTheFileDialogFilters) {
  EXPECT_EQ(ConvertFileDialogFilter("MP3 Files (*.mp3)|*.mp3||").toStdString(),
            "MP3 Files (*.mp3)");
  EXPECT_EQ(ConvertFileDialogFilter("WAV Files|*.wav;*.wave|All Files (*.*)|*.*||").toStdString(),
            "WAV Files (*.wav *.wave);;All Files (*.*)");
  EXPECT_EQ(ConvertFileDialogFilter("").toStdString(), "");
}

}  // namespace
