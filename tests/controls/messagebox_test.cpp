/*
 * Runs calls and message boxes from a worker thread against the Qt main thread and checks what
 * comes back: a value, an exception or the button pressed. The test body is itself the main
 * thread, so it polls in WaitUntil while the worker is blocked and joins only once a flag or
 * answer is set; joining at once would leave nobody to run the call the worker waits for. Message
 * boxes are answered by a click that is armed before the box opens.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "controls/QtMessageBox.h"
#include "platform/MainThreadInvoker.h"
#include "tests/support/WidgetSupport.h"

namespace {

using testsupport::GuiApp;

// Clicks the button of the first message box that appears.
void ClickWhenShown(QMessageBox::StandardButton button, std::string* seenText) {
  testsupport::WhenShown<QMessageBox>([button, seenText](QMessageBox& box) {
    if (seenText) *seenText = box.text().toStdString();
    box.button(button)->click();
  });
}

TEST(MainThreadInvoker, RunsOnTheMainThreadAndWaits) {
  GuiApp();
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    int value = 0;
    MainThread::Invoke([&] {
      ranOnMain = MainThread::IsMainThread();
      value = 42;
    });
    EXPECT_EQ(value, 42);  // Invoke returned after the call ran
    MainThread::Post([&] { done = true; });
  });
  EXPECT_TRUE(guitest::WaitUntil([&] { return done.load(); }, 120000));
  worker.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(MainThread::IsMainThread());
}

TEST(MainThreadInvoker, AnExceptionOnTheMainThreadReachesTheWaitingCaller) {
  GuiApp();
  std::atomic<bool> done{false};
  bool caught = false;
  std::thread worker([&] {
    try {
      MainThread::Invoke([] { throw std::runtime_error("main thread failed"); });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "main thread failed";
    }
    done = true;
  });
  EXPECT_TRUE(guitest::WaitUntil([&] { return done.load(); }, 120000));
  worker.join();
  EXPECT_TRUE(caught);
}

TEST(QtMessageBox, WorkerBlocksUntilTheUserAnswersOnTheMainThread) {
  GuiApp();
  QtMessageBoxHandler handler;
  MsgBox::Handler* previous = MsgBox::Install(&handler);
  std::string seen;
  ClickWhenShown(QMessageBox::No, &seen);
  // Zero stands for no answer yet, so the wait below ends as soon as Show has returned a button in
  // the worker.
  std::atomic<int> answer{0};
  std::thread worker([&] {
    answer = MsgBox::Show("Overwrite?", "Trackwright", MsgBox::YesNo | MsgBox::IconQuestion);
  });
  EXPECT_TRUE(guitest::WaitUntil([&] { return answer != 0; }, 120000));
  worker.join();
  EXPECT_EQ(answer.load(), MsgBox::No);
  EXPECT_EQ(seen, "Overwrite?");

  ClickWhenShown(QMessageBox::Retry, nullptr);
  EXPECT_EQ(MsgBox::Show("Again", "", MsgBox::RetryCancel), MsgBox::Retry);  // main thread
  // The handler is a local object, so the former one goes back in before it is destroyed.
  MsgBox::Install(previous);
}

TEST(MessageBox, WithoutAHandlerTheDefaultButtonAnswers) {
  MsgBox::Handler* previous = MsgBox::Install(nullptr);
  EXPECT_EQ(MsgBox::Show("x", "", MsgBox::YesNo), MsgBox::Yes);
  // The flag moves the default to the second button: No of Yes and No, Cancel of Ok and Cancel.
  EXPECT_EQ(MsgBox::Show("x", "", MsgBox::YesNo | MsgBox::DefaultButton2), MsgBox::No);
  EXPECT_EQ(MsgBox::Show("x", "", MsgBox::OkCancel | MsgBox::DefaultButton2), MsgBox::Cancel);
  EXPECT_EQ(MsgBox::Show("x"), MsgBox::Ok);
  MsgBox::Install(previous);
}

}  // namespace
