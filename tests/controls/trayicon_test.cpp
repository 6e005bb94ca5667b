// The tray icon over a fake tray: when it adds, changes and removes its icon, and how tray events
// reach the window.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include "controls/TrayIcon.h"
#include "tests/controls/ControlsTest.h"

using namespace controlstest;

namespace {

class FakeTray : public TrayShell {
public:
  bool IsAvailable() const override { return available; }
  bool Add(const TrayIconData& d) override { return Record("add", d); }
  bool Modify(const TrayIconData& d, unsigned changes) override {
    return Record(changes == Icon ? "modify icon" : "modify tip", d);
  }
  bool Delete(const TrayIconData& d) override { return Record("delete", d); }
  bool Record(const std::string& what, const TrayIconData& d) {
    calls.push_back(what);
    last = d;
    return answer;
  }
  bool available = true;
  bool answer = true;
  std::vector<std::string> calls;
  TrayIconData last;
};

// A window that counts the user events the tray icon posts it.
class Window : public QWidget, public TrayNotifyHandler {
public:
  long OnTrayNotify(unsigned, unsigned, unsigned mouse) override {
    mice.push_back(mouse);
    return 0;
  }
  bool event(QEvent* e) override {
    if (e->type() == CTrayIcon::UserEventType()) ++userEvents;
    return QWidget::event(e);
  }
  std::vector<unsigned> mice;
  int userEvents = 0;
};

QIcon Coloured(Qt::GlobalColor colour) {
  QPixmap p(16, 16);
  p.fill(colour);
  return QIcon(p);
}

class TrayTest : public ::testing::Test, protected WithApp {
protected:
  void SetUp() override { previous = SetTrayShell(&tray); }
  void TearDown() override { SetTrayShell(previous); }
  FakeTray tray;
  TrayShell* previous = nullptr;
  Window window;
};

TEST_F(TrayTest, CreateFillsTheDataWithoutShowingTheIcon) {
  const QIcon icon = Coloured(Qt::red);
  {
    CTrayIcon trayIcon;
    EXPECT_FALSE(trayIcon.ShowIcon());  // not created
    ASSERT_TRUE(trayIcon.Create(&window, 1034, "Trackwright", icon, 0));
    EXPECT_TRUE(tray.calls.empty());
    EXPECT_EQ(trayIcon.GetData().tip, "Trackwright");
    EXPECT_EQ(trayIcon.GetData().callbackMessage, 1034u);
    // Not marked hidden yet, so there is nothing to show.
    EXPECT_FALSE(trayIcon.ShowIcon());
    EXPECT_TRUE(tray.calls.empty());
  }
  // The destructor removes the icon of an enabled tray icon.
  EXPECT_EQ(tray.calls, std::vector<std::string>{"delete"});
}

TEST_F(TrayTest, HidingShowingAndChangingCallTheTrayOnlyWhenNeeded) {
  CTrayIcon trayIcon;
  const QIcon red = Coloured(Qt::red), blue = Coloured(Qt::blue);
  ASSERT_TRUE(trayIcon.Create(&window, 1034, "Trackwright", red, 0));
  tray.answer = false;  // the tray refuses to delete an icon it never had
  EXPECT_FALSE(trayIcon.HideIcon());
  tray.answer = true;
  EXPECT_TRUE(trayIcon.IsHidden());
  EXPECT_TRUE(trayIcon.HideIcon());  // already hidden: no call
  EXPECT_EQ(tray.calls.size(), 1u);
  // Changed while hidden: the next show adds the new icon.
  EXPECT_TRUE(trayIcon.SetIcon(blue));
  EXPECT_EQ(tray.calls.size(), 1u);
  EXPECT_TRUE(trayIcon.ShowIcon());
  EXPECT_EQ(tray.calls.back(), "add");
  EXPECT_EQ(tray.last.icon.cacheKey(), blue.cacheKey());
  EXPECT_FALSE(trayIcon.IsHidden());
  EXPECT_TRUE(trayIcon.SetIcon(blue));  // the current icon: no call
  EXPECT_EQ(tray.calls.size(), 2u);
  EXPECT_TRUE(trayIcon.SetIcon(red));
  EXPECT_EQ(tray.calls.back(), "modify icon");
  const std::string longTip(80, 'x');
  EXPECT_TRUE(trayIcon.SetTooltipText(longTip.c_str()));
  EXPECT_EQ(tray.calls.back(), "modify tip");
  EXPECT_EQ(tray.last.tip.size(), 63);
}

TEST_F(TrayTest, WithoutATrayOrWindowNothingIsDone) {
  CTrayIcon noWindow;
  EXPECT_FALSE(noWindow.Create(nullptr, 1034, "Trackwright", QIcon(), 0));
  tray.available = false;
  CTrayIcon noTray;
  EXPECT_FALSE(noTray.Create(&window, 1034, "Trackwright", QIcon(), 0));
  EXPECT_FALSE(noTray.IsEnabled());
  EXPECT_FALSE(noTray.HideIcon());
  EXPECT_FALSE(noTray.ShowIcon());
  EXPECT_FALSE(noTray.SetIcon(Coloured(Qt::red)));
  EXPECT_FALSE(noTray.SetTooltipText("x"));
  EXPECT_TRUE(tray.calls.empty());
}

TEST_F(TrayTest, UnhandledEventsPostTheWindowsUserEvent) {
  CTrayIcon trayIcon;
  ASSERT_TRUE(trayIcon.Create(&window, 1034, "Trackwright", QIcon(), 0));
  EXPECT_EQ(trayIcon.OnTrayNotification(0, WM_LBUTTONDBLCLK), 1);
  EXPECT_EQ(window.userEvents, 0);  // posted, not sent
  QApplication::processEvents();
  EXPECT_EQ(window.userEvents, 1);
}

}  // namespace
