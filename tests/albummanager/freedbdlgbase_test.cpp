// The freedb window base and its log view: prefixes and time stamps, lines from workers, the
// follow-the-newest rule, the context menu's commands, saving, the status bar and the proxy
// password prompt asked from a worker.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <utility>
#include <thread>

#include "albummanager/FreedbDlgBase.h"
#include "albummanager/FreedbJobDlg.h"
#include "albummanager/FreedbMenu.h"
#include "albummanager/ProxyPasswordDlg.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "tests/albummanager/AlbumTestSupport.h"
#include "freedb/FreedbSession.h"
#include "tests/support/TestSupport.h"

namespace {

// A freedb window as the derived windows lay it out: the log at the top of its content.
class LogWindow : public CFreedbDlgBase {
public:
  LogWindow() {
    GetContentLayout()->addWidget(GetLogView());
    GetContentLayout()->addStretch();
    resize(560, 120);
  }
};

// AddLogLine puts a line in a queue, and it shows in the log once the window's thread processes
// its events. The tests therefore wait with WaitLines before they look at the log.
class LogTest : public ::testing::Test, private albumtest::WithApp {
protected:
  void SetUp() override { window.show(); }
  CLogView& Log() { return *window.GetLogView(); }
  bool WaitLines(int n) { return albumtest::WaitFor([&] { return Log().count() == n; }); }
  LogWindow window;
};

// Converts calendar values to those of std::tm, which counts years from 1900 and months from 0:
// March 2026 becomes tm_year 126 and tm_mon 2.
std::tm Time(int year, int month, int day, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

// The prefixes are looked for in a fixed order, first INF and then ERR. So "[INF][ERR]both" loses
// both and ends at level 2, while "[ERR][INF]order" keeps its second prefix as text. Case matters,
// and an empty text still gets its stamp.
TEST(LogLineFormat, PrefixesGiveTheLevelAndTheStampPadsDayAndMonth) {
  struct Case {
    const char* text;
    const char* shown;
    int level;
  };
  const Case cases[] = {
      {"plain text", "plain text", 0},
      {"[INF]Connecting", "Connecting", 1},
      {"[ERR]Error 404: gone", "Error 404: gone", 2},
      {"[DBG]200 OK", "200 OK", 3},
      {"[INF][ERR]both", "both", 2},
      {"[ERR][INF]order", "[INF]order", 2},
      {"[inf]lower", "[inf]lower", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that is no level, so a call that left it alone would be noticed even where
    // 0 is expected.
    int level = -1;
    const std::string line = CFreedbDlgBase::FormatLogLine(c.text, Time(2026, 3, 7, 9, 5, 4), level);
    EXPECT_EQ(line, std::string("(07.03.2026, 09:05:04) ") + c.shown) << c.text;
    EXPECT_EQ(level, c.level) << c.text;
  }
  int level = 0;
  EXPECT_EQ(CFreedbDlgBase::FormatLogLine("x", Time(999, 12, 31, 23, 59, 58), level),
            "(31.12.999, 23:59:58) x")
      << "the year is not padded";
}

TEST_F(LogTest, LinesFromWorkersArriveOnTheWindowsThreadWithTheirImages) {
  std::thread worker([&] {
    window.AddLogLine("[INF]Connecting to freedb.example:8880, timeout 30");
    window.AddLogLine("[ERR]Error 500: server failed");
    window.AddLogLine("[DBG]201 ready");
    window.AddLogLine("\tOpening connection ... ");
  });
  // The worker is joined before any event is processed. This works because AddLogLine does not
  // wait for the window; if it did, both threads would hang here.
  worker.join();
  ASSERT_TRUE(WaitLines(4));
  // The image number is the level taken from the prefix, and 0 stands for a line without one.
  EXPECT_EQ(Log().GetItemImage(0), 1);
  EXPECT_EQ(Log().GetItemImage(1), 2);
  EXPECT_EQ(Log().GetItemImage(2), 3);
  EXPECT_EQ(Log().GetItemImage(3), 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Log().itemIcon(i).isNull()) << i;
  // 23 is the length of this text with its trailing blank, so the stamp and whatever stands for
  // the tab are left out of the comparison.
  EXPECT_EQ(Log().itemText(3).right(23), "Opening connection ... ") << "tabs show as blanks";
  EXPECT_EQ(Log().itemData(3, CLogView::kRawTextRole).toString().right(23), "Opening connection ... ");
  const QString error = Log().itemText(1);
  EXPECT_TRUE(error.endsWith(") Error 500: server failed")) << error.toStdString();
  // The stamp is the current time and cannot be known beforehand, so its shape is checked and not
  // its value.
  EXPECT_TRUE(QRegularExpression(R"(^\(\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d\) )").match(error).hasMatch());
  EXPECT_EQ(Log().currentIndex(), 3) << "the log follows the newest line";
}

TEST_F(LogTest, AnOpenListKeepsItsSelection) {
  window.AddLogLine("one");
  window.AddLogLine("two");
  ASSERT_TRUE(WaitLines(2));
  // The first line is selected before the list opens. A new line would normally move the selection
  // to the end, which must not happen while the user is reading.
  Log().setCurrentIndex(0);
  Log().showPopup();
  ASSERT_TRUE(albumtest::WaitFor([&] { return Log().view()->isVisible(); }));
  window.AddLogLine("three");
  ASSERT_TRUE(WaitLines(3));
  EXPECT_EQ(Log().currentIndex(), 0);
  Log().hidePopup();
}

// The queued lines go with the window (the leak check sees what would stay); none reaches a
// window opened after it, which may well get the same address.
TEST_F(LogTest, LinesForAWindowThatIsGoneAreDropped) {
  // Made on the heap so that it can be deleted while its twenty lines are still queued.
  auto* gone = new LogWindow;
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) gone->AddLogLine("[INF]line");
  });
  // After the join all the lines are posted, and no event has been processed yet, so the delete
  // below meets a full queue.
  worker.join();
  delete gone;
  LogWindow next;
  next.show();
  // Delivers whatever is still queued. Without this, the counts of 0 would prove nothing.
  ASSERT_TRUE(guitest::HandlePostedEvents());
  EXPECT_EQ(next.GetLogView()->count(), 0);
  EXPECT_EQ(Log().count(), 0);
}

TEST_F(LogTest, ContextMenuGreysAndRunsItsCommands) {
  std::map<unsigned, bool> enabled;
  unsigned choose = 0;
  // The tracker stands in for the menu on the screen. It notes which commands are enabled and
  // returns the one to run, where 0 means that nothing was chosen.
  const auto previous = CFreedbMenu::SetTracker([&](CFreedbMenu& menu) {
    enabled.clear();
    for (QAction* a : menu.Popup()->actions()) enabled[OdMenu::CommandOf(a)] = a->isEnabled();
    return choose;
  });
  QTest::mouseClick(&Log(), Qt::RightButton);
  // at throws if the command is not in the menu, so a missing entry is not mistaken for a greyed
  // one.
  EXPECT_FALSE(enabled.at(ID_FREEDB_COPY_LINE));
  EXPECT_FALSE(enabled.at(ID_FREEDB_CLEAR_LOG));
  EXPECT_FALSE(enabled.at(ID_FREEDB_SAVE_LOG));

  window.AddLogLine("[INF]Found 2 matches.");
  ASSERT_TRUE(WaitLines(1));
  choose = ID_FREEDB_COPY_LINE;
  QTest::mouseClick(&Log(), Qt::RightButton);
  EXPECT_TRUE(enabled.at(ID_FREEDB_COPY_LINE));
  EXPECT_EQ(QApplication::clipboard()->text(), Log().itemText(0));

  choose = ID_FREEDB_CLEAR_LOG;
  QTest::mouseClick(&Log(), Qt::RightButton);
  EXPECT_EQ(Log().count(), 0);
  // The tracker holds references to locals of this test and must be taken out before they go.
  CFreedbMenu::SetTracker(previous);
}

// The file chooser is passed as a plain function, which cannot capture anything, so the path
// reaches it through this global.
std::string g_savePath;
std::string ChooseSavePath() { return g_savePath; }

TEST_F(LogTest, SaveWritesEveryLineWithCrLfAndReportsAFileItCannotMake) {
  testsupport::TempDir dir;
  // Catches message boxes, so that an error is recorded here and does not stop the test waiting
  // for a click.
  testsupport::ScriptedMessageBox boxes;
  const auto previous = CLogView::SetFileChooser(&ChooseSavePath);
  g_savePath = dir.File("log.txt");
  window.OnCommand(ID_FREEDB_SAVE_LOG);
  EXPECT_FALSE(std::filesystem::exists(g_savePath)) << "an empty log writes nothing";

  window.AddLogLine("[INF]Größe");
  window.AddLogLine("two");
  ASSERT_TRUE(WaitLines(2));
  window.OnCommand(ID_FREEDB_SAVE_LOG);
  const std::string saved = testsupport::ReadFile(g_savePath);
  // The file holds the lines as the log shows them, stamps included, each ended by CR LF, the last
  // one too.
  EXPECT_EQ(saved, Log().itemText(0).toStdString() + "\r\n" + Log().itemText(1).toStdString() + "\r\n");
  window.AddLogLine("\tindented");
  ASSERT_TRUE(WaitLines(3));
  window.OnCommand(ID_FREEDB_SAVE_LOG);
  EXPECT_NE(testsupport::ReadFile(g_savePath).find(") \tindented\r\n"), std::string::npos)
      << "the file keeps the tab";
  // The umlaut and the sharp s must come back as the same UTF-8 bytes.
  EXPECT_NE(saved.find("Größe"), std::string::npos);

  // The parent folders do not exist, so the file cannot be created.
  g_savePath = dir.File("missing/folder/log.txt");
  window.OnCommand(ID_FREEDB_SAVE_LOG);
  // The boxes have been recorded since the start of the test, so exactly one also shows that the
  // earlier saves reported nothing.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Can't create file!");
  EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
  CLogView::SetFileChooser(previous);
}

TEST_F(LogTest, StatusBarShowsOnlineStateAndText) {
  EXPECT_FALSE(window.IsBusy());
  // Looks for a label with exactly this text anywhere in the status bar, so the test does not
  // depend on the order of its panes.
  const auto hasText = [&](const char* text) {
    for (QLabel* l : window.GetStatusBar()->findChildren<QLabel*>())
      if (l->text() == text) return true;
    return false;
  };
  EXPECT_TRUE(hasText("Offline"));
  EXPECT_EQ(window.SetOnline(true), 1);
  EXPECT_TRUE(window.IsBusy());
  EXPECT_TRUE(hasText("Online"));
  window.SetStatusText("Retrieving albums list ...");
  EXPECT_TRUE(hasText("Retrieving albums list ..."));
  window.AddLogLine("[INF]Connecting to freedb.example.org:8880, timeout 30");
  window.AddLogLine("\tOpening connection ... done.");
  window.AddLogLine("[ERR]Error 402: Server sign-on failed");
  ASSERT_TRUE(WaitLines(3));
  window.GetProgressBar()->setValue(40);
  QApplication::processEvents();
  albumtest::SaveScreenshot(window, "freedb_log_view");
  Log().showPopup();
  QApplication::processEvents();
  // The open list is a window of its own, so its picture is taken from the view's window and not
  // from the log.
  albumtest::SaveScreenshot(*Log().view()->window(), "freedb_log_view_list");
  Log().hidePopup();
}

TEST_F(LogTest, CancelAndExitEndTheWindow) {
  window.show();
  EXPECT_TRUE(window.OnCommand(ID_APP_EXIT));
  EXPECT_FALSE(window.isVisible());
  // The exit command closes the window as a cancel would, with Rejected as its result.
  EXPECT_EQ(window.result(), QDialog::Rejected);
}

// Answers the next modal dialog once it is up: types into its edits, then OK or Cancel. Polled
// from a timer, so that nothing waits inside the event loop that runs the dialog.
void AnswerPrompt(const QString& user, const QString& password, bool ok) {
  // On the heap because this function returns before the dialog is up. The timer deletes itself
  // once it has answered.
  auto* timer = new QTimer;
  timer->setInterval(10);
  // Captured by copy, since the arguments are gone by the time the timer fires.
  QObject::connect(timer, &QTimer::timeout, [=] {
    auto* prompt = dynamic_cast<CProxyPasswordDlg*>(QApplication::activeModalWidget());
    if (prompt == nullptr) return;
    // Stopped before anything is typed, as the typing may process events and a further tick would
    // answer the dialog twice.
    timer->stop();
    timer->deleteLater();
    auto* userEdit = prompt->findChild<QLineEdit*>(QString::number(kIdcProxyPasswordUserEdit));
    EXPECT_TRUE(userEdit->hasSelectedText()) << "the preset name is selected, typing replaces it";
    QTest::keyClicks(userEdit, user);
    auto* passwordEdit = prompt->findChild<QLineEdit*>(QString::number(kIdcProxyPasswordPasswordEdit));
    EXPECT_EQ(passwordEdit->echoMode(), QLineEdit::Password);
    // The old password has to be cleared first. With an empty argument nothing is typed
    // afterwards, and the field stays empty.
    passwordEdit->clear();
    QTest::keyClicks(passwordEdit, password);
    if (ok) prompt->accept();
    else prompt->reject();
  });
  timer->start();
}

TEST_F(LogTest, ProxyPasswordIsAskedOnTheWindowsThreadWhileTheWorkerWaits) {
  std::string user = "preset";
  std::string password = "old";
  bool answer = false;
  AnswerPrompt("alice", "", true);
  // Atomic because this thread polls it while the worker runs. The strings and the answer are
  // plain, and are read after the join.
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    answer = window.AskProxyPassword(user, password);
    finished = true;
  });
  // The prompt runs on this thread, so its events must go on being processed here. Joining at once
  // would block both threads: the worker waiting for the prompt, this one for the worker.
  ASSERT_TRUE(albumtest::WaitFor([&] { return finished.load(); }));
  worker.join();
  EXPECT_TRUE(answer);
  EXPECT_EQ(user, "alice");
  EXPECT_EQ(password, "") << "an empty password comes back empty";

  AnswerPrompt("mallory", "secret", false);
  user = "preset";
  password = "old";
  // Asked from the window's own thread this time, which must work without a worker. Cancel has to
  // leave both strings as they were, whatever was typed.
  EXPECT_FALSE(window.AskProxyPassword(user, password));
  EXPECT_EQ(user, "preset");
  EXPECT_EQ(password, "old");
}

// A small freedb window whose job asks for the user's e-mail address, as a submission does.
class AskingJobWindow : public CFreedbJobDlg {
public:
  // Both arguments are captured by reference and used on the job's thread, so the caller must keep
  // them alive until the answer is in. The answer becomes 1 or 0, which leaves other values free
  // to mean that nobody has answered yet.
  bool Start(std::string& address, std::atomic<int>& answer) {
    return StartJob(nullptr, [&address, &answer](CFreedbSession& session, const StatusPoster&) {
      answer = session.GetSource().GetLogSink()->AskEmailAddress(address) ? 1 : 0;
      return 0;
    });
  }
  void OnJobFinished(int) override {}
};

// Runs `action` once, just before the next queued call for the main thread is delivered (to the
// application object or the relay it owns).
class BeforeNextMainThreadCall : public QObject {
public:
  explicit BeforeNextMainThreadCall(std::function<void()> action) : m_action(std::move(action)) {
    // A filter on the application object sees the events of all objects on the main thread before
    // they are delivered.
    qApp->installEventFilter(this);
  }
  ~BeforeNextMainThreadCall() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* target, QEvent* event) override {
    const bool forMainThread = target == qApp || target->parent() == qApp;
    // MetaCall is the event behind a queued call. The action is taken out before it runs, so that
    // events it causes itself cannot start it a second time.
    if (m_action && forMainThread && event->type() == QEvent::MetaCall)
      std::exchange(m_action, nullptr)();
    // The event is not swallowed: the call is still delivered, after the action has run.
    return false;
  }

private:
  std::function<void()> m_action;
};

// Deleting the window between the question and its delivery must neither show a prompt nor leave
// the job waiting. The job gets a no and its address stays unchanged.
TEST(FreedbJobPrompt, APromptAskedAfterItsWindowWentIsNotShownAndAnswersNo) {
  albumtest::App();
  // Held by a pointer so that the filter's action can destroy it in the middle of the test.
  auto window = std::make_unique<AskingJobWindow>();
  window->show();
  bool promptShown = false;
  // The window goes after the job has asked but before the question reaches the main thread.
  BeforeNextMainThreadCall closeFirst([&] { window.reset(); });
  // Watches for an input dialog from outside. If one did appear, it is noted and rejected, so the
  // test fails instead of hanging in it.
  QTimer promptWatch;
  QObject::connect(&promptWatch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* prompt = dynamic_cast<QInputDialog*>(w); prompt && prompt->isVisible()) {
        promptShown = true;
        prompt->reject();
      }
    }
  });
  promptWatch.start(5);
  std::string address = "kept@example.invalid";
  // -1 means that no answer has come yet, which is what the wait below relies on.
  std::atomic<int> answer{-1};
  ASSERT_TRUE(window->Start(address, answer));
  ASSERT_TRUE(albumtest::WaitFor([&] { return answer.load() >= 0; }));
  // Proves that the action really ran and the window was gone, so the checks that follow cover the
  // intended case.
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(answer.load(), 0);
  EXPECT_FALSE(promptShown);
  EXPECT_EQ(address, "kept@example.invalid");
}

}  // namespace
