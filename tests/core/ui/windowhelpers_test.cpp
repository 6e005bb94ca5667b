// Window helpers of the core layer: opacity, fading and tidying menu separators.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QMenu>
#include <QWidget>

#include <string>

#include "core/ui/WindowHelpers.h"

namespace {

class WindowHelpersTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "windowhelpers_test";
      static char* argv[] = {name, nullptr};
      app = new QApplication(argc, argv);
    }
  }
  static QApplication* app;
};
QApplication* WindowHelpersTest::app = nullptr;

TEST_F(WindowHelpersTest, AlphaAndLayering) {
  QWidget window;
  SetWindowAlpha(&window, 128);
  EXPECT_NEAR(window.windowOpacity(), 128 / 255.0, 0.01);
  MakeWindowLayered(&window);
  EXPECT_NEAR(window.windowOpacity(), 254 / 255.0, 0.01);
  EXPECT_LT(window.windowOpacity(), 1.0);
  SetWindowAlpha(&window, 255);
  EXPECT_EQ(window.windowOpacity(), 1.0);
  SetWindowAlpha(nullptr, 10);  // no window: nothing
}

// The fade runs while the event loop paints: it is seen, then the window is hidden and opaque
// again for its next showing. A window that is not shown just goes.
TEST_F(WindowHelpersTest, FadeOutIsSeenAndEndsHidden) {
  QWidget parent;
  auto* window = new QWidget(&parent, Qt::Tool);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  bool done = false;
  double lowest = 1.0;
  FadeOutWindow(window, [&] { done = true; });
  EXPECT_TRUE(window->isVisible()) << "the fade has not run yet";
  EXPECT_LE(window->windowOpacity(), 175 / 255.0 + 0.01);
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < 20000) {
    if (window->isVisible()) lowest = std::min(lowest, window->windowOpacity());
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_TRUE(done);
  EXPECT_LT(lowest, 175 / 255.0) << "the window faded while shown";
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->windowOpacity(), 1.0);

  bool goneAtOnce = false;
  QWidget hidden;
  FadeOutWindow(&hidden, [&] { goneAtOnce = true; });
  EXPECT_TRUE(goneAtOnce);
}

// The menu as a string: 's' a separator, 'a' an item, '(...)' a sub-menu.
std::string Shape(QMenu* menu) {
  std::string s;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator())
      s += 's';
    else if (QMenu* sub = a->menu())
      s += "(" + Shape(sub) + ")";
    else
      s += 'a';
  }
  return s;
}

void Build(QMenu* menu, const std::string& shape, size_t& pos) {
  while (pos < shape.size()) {
    const char c = shape[pos++];
    if (c == 's') menu->addSeparator();
    else if (c == 'a') menu->addAction("item");
    else if (c == '(') Build(menu->addMenu("sub"), shape, pos);
    else if (c == ')') return;
  }
}

TEST_F(WindowHelpersTest, RemoveDoubledMenuSeparators) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"aass", "aas"},          // separators at positions 2 and 3
      {"aasssa", "aasa"},       // a run of three keeps one
      {"ssa", "ssa"},           // the first item is never removed
      {"asa", "asa"},
      {"", ""},
      {"a(assa)ssa", "a(asa)sa"},  // sub-menus too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    QMenu menu;
    size_t pos = 0;
    Build(&menu, c.before, pos);
    ASSERT_EQ(Shape(&menu), c.before);
    EXPECT_FALSE(RemoveDoubledMenuSeparators(&menu));
    EXPECT_EQ(Shape(&menu), c.after);
  }
  EXPECT_FALSE(RemoveDoubledMenuSeparators(nullptr));
}

}  // namespace
