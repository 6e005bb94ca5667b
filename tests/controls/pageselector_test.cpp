// The settings page base (accelerators, Enter and Escape, tooltips) and the page selector
// (hot tracking, selection by mouse and keys, the owner's notification, painting).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "controls/DlgSettingsPage.h"
#include "controls/PageSelectorList.h"
#include "platform/Profile.h"
#include "resources/DialogIds.h"
#include "resources/MenuResources.h"

namespace {

// QApplication keeps references to argc and argv, so both must live as long as the application and
// cannot be locals of App().
int argc = 1;
char arg0[] = "pageselector_test";
char* argv[] = {arg0, nullptr};

QApplication& App() {
  // Created on first use and deliberately kept until the process ends, since Qt allows one
  // application object at a time and every test shares it.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// As a base class this is built before the members of the fixture, so a QWidget member finds the
// application already there.
struct WithApp {
  WithApp() { App(); }
};

// A dialog that takes commands, holding one page with an edit.
class Dialog : public QWidget, public ICommandTarget {
public:
  // Returning true marks the command as handled; the list keeps the order in which the commands
  // came in.
  bool OnCommand(unsigned id) override {
    commands.push_back(id);
    return true;
  }
  std::vector<unsigned> commands;
};

class Page : public CDlgSettingsPage {
public:
  Page(unsigned accel, QWidget* parent) : CDlgSettingsPage(kDlgSettingsGeneral, accel, parent) {}
  bool OnCommand(unsigned id) override {
    commands.push_back(id);
    return true;
  }
  void OnInitDialog() override {
    // Counts the calls so that the test can tell whether a second CreatePage builds the page
    // again.
    ++inits;
    edit = new QLineEdit(this);
  }
  std::vector<unsigned> commands;
  int inits = 0;
  QLineEdit* edit = nullptr;
};

// sendEvent delivers at once and straight to the widget, so the effects can be checked on return
// and the keyboard focus plays no part.
void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

TEST(SettingsPage, AcceleratorsReachThePageAndEnterEscapeReachTheDialog) {
  App();
  struct Case {
    unsigned table;
    bool helpReachesPage;
  };
  // Table 0 has no accelerators, so F1 stays without effect there, while Enter and Escape must
  // reach the dialog with either table.
  for (const Case c : {Case{kMainAcceleratorId, true}, Case{0, false}}) {
    Dialog dialog;
    // The page starts without a parent and is adopted by the dialog in CreatePage, so the dialog
    // deletes it at the end of each round.
    auto* page = new Page(c.table, nullptr);
    ASSERT_TRUE(page->CreatePage(&dialog));
    ASSERT_TRUE(page->CreatePage(&dialog));
    EXPECT_EQ(page->inits, 1) << "built once";
    EXPECT_EQ(page->parentWidget(), &dialog);
    Key(page->edit, Qt::Key_F1);  // an edit leaves F1 to its page
    EXPECT_EQ(page->commands, c.helpReachesPage ? std::vector<unsigned>{kCmdHelp} : std::vector<unsigned>{})
        << "table " << c.table;
    Key(page->edit, Qt::Key_Return);
    Key(page->edit, Qt::Key_Escape);
    EXPECT_EQ(dialog.commands, (std::vector<unsigned>{IDOK, IDCANCEL})) << "table " << c.table;
  }
}

TEST(SettingsPage, TooltipsFollowTheSetting) {
  App();
  QWidget parent;
  Page page(0, &parent);
  QLineEdit edit(&page);
  Profile::WriteInt("Settings", "ShowToolTips", 0);
  // The setting is looked up when a tooltip is added: with 0 the widget gets no text, and the
  // later call with 1 sets it.
  page.AddToolTip(&edit, "Hidden");
  EXPECT_TRUE(edit.toolTip().isEmpty());
  Profile::WriteInt("Settings", "ShowToolTips", 1);
  page.AddToolTip(&edit, "Shown");
  EXPECT_EQ(edit.toolTip(), "Shown");
}

class SelectorTest : public ::testing::Test, private WithApp {
protected:
  void SetUp() override {
    selector = new CPageSelectorList(&window);
    selector->onSelectionChanged = [this](int i) { notified.push_back(i); };
    window.resize(120, 300);
    selector->setGeometry(0, 0, 100, 300);
    window.show();
  }
  void AddPages() {
    // Three icons per page in the order normal, hot, selected, so page 1 takes entries 3 to 5.
    // Using the same three colours for every page lets the painting test read the state from a
    // pixel.
    std::vector<QPixmap> icons;
    const QColor colours[3] = {Qt::darkGray, Qt::blue, Qt::darkGreen};
    for (int page = 0; page < 3; ++page) {
      for (const QColor& c : colours) {
        QPixmap p(32, 32);
        p.fill(c);
        icons.push_back(p);
      }
    }
    selector->AddPage("Misc");
    selector->AddPage("CD-ROM Drive");
    selector->AddPage("freedb");
    selector->SetPageIcons(icons);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    // Qt reports the buttons still held after the event, so a release names its button but passes
    // none as held.
    QMouseEvent e(type, QPointF(at), selector->mapToGlobal(QPointF(at)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(selector, &e);
  }
  void Click(QPoint at) {
    // The move has to come first: a click acts on the hot item, and only moving the mouse makes an
    // item hot.
    Mouse(QEvent::MouseMove, at);
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
  }
  QWidget window;
  CPageSelectorList* selector;
  std::vector<int> notified;
};

TEST_F(SelectorTest, ItemsStackFromTheTopMarginCentredInTheColumn) {
  AddPages();
  const QRect first = selector->GetItemRect(0);
  const QRect second = selector->GetItemRect(1);
  EXPECT_EQ(first.top(), 2);
  EXPECT_EQ(first.height(), 52);
  // The second item follows the first without a gap: 2 + 52 = 54.
  EXPECT_EQ(second.top(), 54);
  EXPECT_GE(first.width(), 79);
  // In the column of 100 an item 79 wide would start at (100 - 79) / 2 = 10.
  EXPECT_EQ(first.left(), (100 - first.width()) / 2);
}

TEST_F(SelectorTest, EmptySelectorNeverNotifiesOnMouseMoves) {
  Mouse(QEvent::MouseMove, QPoint(50, 20));
  Click(QPoint(50, 20));
  EXPECT_EQ(selector->GetHotItem(), -1);
  EXPECT_TRUE(notified.empty());
}

TEST_F(SelectorTest, MouseSelectsTheHotItemAndAClickOnTheSelectedOneNotifiesAgain) {
  AddPages();
  const QPoint second = selector->GetItemRect(1).center();
  Mouse(QEvent::MouseMove, second);
  EXPECT_EQ(selector->GetHotItem(), 1);
  Mouse(QEvent::MouseButtonPress, second, Qt::LeftButton);
  EXPECT_EQ(selector->GetSelectedItem(), -1) << "the press does nothing";
  Mouse(QEvent::MouseButtonRelease, second, Qt::LeftButton);
  EXPECT_EQ(selector->GetSelectedItem(), 1);
  Click(second);
  // Releasing on the item that is already selected notifies once more, hence two equal entries.
  EXPECT_EQ(notified, (std::vector<int>{1, 1}));
  // Three items end at 2 + 3 * 52 = 158, well above 290, so the move clears the hot item and the
  // release selects nothing.
  Click(QPoint(50, 290));  // below the items: nothing is hot
  EXPECT_EQ(notified.size(), 2u);
}

TEST_F(SelectorTest, KeysMoveTheSelection) {
  AddPages();
  selector->SelectPage(0);
  selector->setFocus();
  Key(selector, Qt::Key_Down);
  Key(selector, Qt::Key_Down);
  Key(selector, Qt::Key_Down);  // stays on the last page
  EXPECT_EQ(selector->GetSelectedItem(), 2);
  Key(selector, Qt::Key_Home);
  EXPECT_EQ(selector->GetSelectedItem(), 0);
  Key(selector, Qt::Key_End);
  Key(selector, Qt::Key_Up);
  // The 0 comes from SelectPage, then 1 and 2 from Down. The third Down changes nothing and adds
  // no entry; Home, End and Up give 0, 2 and 1.
  EXPECT_EQ(notified, (std::vector<int>{0, 1, 2, 0, 2, 1}));
}

TEST_F(SelectorTest, SelectingMinusOneLeavesNoneAndStillNotifies) {
  AddPages();
  selector->SelectPage(2);
  selector->SelectPage(-1);
  EXPECT_EQ(selector->GetSelectedItem(), -1);
  // Clearing the selection is reported too, so an owner must be ready to receive -1 as an index.
  EXPECT_EQ(notified, (std::vector<int>{2, -1}));
}

TEST_F(SelectorTest, PaintsTheSelectedAndHotIconsAndCaptions) {
  AddPages();
  selector->SelectPage(1);
  // Another item than the selected one is made hot, so that one picture shows all three states.
  Mouse(QEvent::MouseMove, selector->GetItemRect(2).center());
  QApplication::processEvents();
  const QImage image = selector->grab().toImage();
  const auto iconPixel = [&](int item) {
    const QRect r = selector->GetItemRect(item);
    // Samples the middle of the item 10 pixels below its top, which lies on the icon and clear of
    // the caption.
    return QColor(image.pixel(r.left() + r.width() / 2, r.top() + 10));
  };
  EXPECT_EQ(iconPixel(0), QColor(Qt::darkGray));
  EXPECT_EQ(iconPixel(1), QColor(Qt::darkGreen)) << "selected icon";
  EXPECT_EQ(iconPixel(2), QColor(Qt::blue)) << "hot icon";
  const QString dir = QString(TW_PROGRAM_DIR) + "/../screenshots";
  QDir().mkpath(dir);
  selector->grab().save(dir + "/page_selector.png");
}

}  // namespace
