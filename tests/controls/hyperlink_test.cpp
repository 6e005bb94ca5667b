// The hyperlink: its text and target, its colours in every state, the address it opens by mouse,
// space bar and menu, the error texts, and copying the target.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "controls/HyperLink.h"
#include "controls/OdMenu.h"
#include "core/SystemUtils.h"
#include "resources/CommandIds.h"
#include "tests/controls/ControlsTest.h"
#include "tests/support/TestSupport.h"

using namespace controlstest;

namespace {

// Takes the place of the real opener so that no browser is started. Tests read the addresses from
// opened and set succeed to false to play a failed open.
class RecordingOpener : public IUrlOpener {
public:
  // The address is stored before the result is given, so a failed attempt is recorded as well.
  bool OpenUrl(const std::string& url) override {
    opened.push_back(url);
    return succeed;
  }
  std::vector<std::string> opened;
  bool succeed = true;
};

// Text is drawn smoothed: its darkest pixel is the colour within a few steps.
::testing::AssertionResult Near(const QColor& seen, const QColor& wanted) {
  // Adds up the differences of the three channels and allows 12 in total, not 12 for each. Wanted
  // (0, 0, 200) and seen (4, 4, 196) gives 4 + 4 + 4 = 12 and passes; (5, 4, 196) gives 13 and
  // fails.
  const int d = std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                std::abs(seen.blue() - wanted.blue());
  if (d <= 12) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << seen.name().toStdString() << " is not near "
                                       << wanted.name().toStdString();
}

class HyperLinkTest : public ::testing::Test, protected WithApp {
protected:
  void SetUp() override {
    App();
    // SetUrlOpener hands back the opener it replaces, and TearDown installs that again. Without
    // this the program would keep a pointer to a member of a destroyed fixture.
    previous = SetUrlOpener(&opener);
    window.resize(360, 120);
    link = new CHyperLink(QStringLiteral("Visit the web site"), &window);
    link->move(20, 20);
    link->SetURL("https://www.quillware.example/trackwright");
    // A second widget that can take the focus, so the link starts without it and a test can move
    // the focus away again.
    other = new QLineEdit(&window);
    other->move(20, 70);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override { SetUrlOpener(previous); }

  // The colour of the darkest text pixel, which is the link colour.
  QColor TextColour() {
    // Searches the rendered link for the pixel of lowest lightness, starting from the corner
    // pixel. This finds the text colour as long as the text is darker than its background.
    const QImage img = Grab(link);
    QColor best = QColor(img.pixel(0, 0));
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (QColor(img.pixel(x, y)).lightness() < best.lightness()) best = QColor(img.pixel(x, y));
    return best;
  }

  RecordingOpener opener;
  IUrlOpener* previous = nullptr;
  QWidget window;
  CHyperLink* link = nullptr;
  QLineEdit* other = nullptr;
  testsupport::ScriptedMessageBox boxes;
};

TEST_F(HyperLinkTest, TextAndTargetFillInForEachOther) {
  // Built with a text and no target, the link uses the text as its address, and the tooltip shows
  // it too.
  CHyperLink noTarget(QStringLiteral("https://example.org/"));
  EXPECT_STREQ(noTarget.GetURL().GetText(), "https://example.org/");
  EXPECT_EQ(noTarget.toolTip(), "https://example.org/");
  EXPECT_TRUE(noTarget.font().underline());
  EXPECT_EQ(link->toolTip(), "https://www.quillware.example/trackwright");
  // Fitted to the text.
  EXPECT_EQ(link->width(), QFontMetrics(link->font()).horizontalAdvance(link->text()) + 1);
  link->SetLinkText("Home");
  EXPECT_EQ(link->text(), "Home");
  // A new text refits the width. The expected value is worked out from the link's own font, so the
  // check holds whatever font the machine supplies.
  EXPECT_EQ(link->width(), QFontMetrics(link->font()).horizontalAdvance("Home") + 1);
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(HyperLinkTest, AClickOpensTheTargetAndTheColoursFollowTheState) {
  EXPECT_TRUE(Near(TextColour(), link->m_crLinkColour));
  // The press alone makes the link active and recolours it; the address is opened by the release
  // that follows.
  QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(link->IsActive());
  EXPECT_TRUE(Near(TextColour(), link->m_crActiveColour));
  SaveScreenshot(&window, "hyperlink_active");
  EXPECT_TRUE(opener.opened.empty());  // opens on release
  QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], "https://www.quillware.example/trackwright");
  EXPECT_TRUE(link->IsVisited());
  // The link is already visited here but still active, so the focus is moved away first; after
  // that the visited colour can be seen.
  other->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(link->IsActive());
  EXPECT_TRUE(Near(TextColour(), link->m_crVisitedColour));
  SaveScreenshot(&window, "hyperlink_visited");
  link->setFocus();
  QTest::keyClick(link, Qt::Key_Space);
  EXPECT_EQ(opener.opened.size(), 2u);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HyperLinkTest, AFailedOpenTellsWhyAndStaysUnvisited) {
  // The opener now reports failure, which must lead to a message box and leave the link unvisited.
  opener.succeed = false;
  link->setFocus();
  QTest::keyClick(link, Qt::Key_Space);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            "Can't open link:\n\nThere is no application associated\nwith the given filename "
            "extension.");
  // The style holds several flags in one number, so the mask picks out the icon bits before
  // comparing.
  EXPECT_EQ(boxes.Boxes()[0].style & MsgBox::IconMask, unsigned(MsgBox::IconWarning));
  EXPECT_FALSE(link->IsVisited());
  // A local file that is not there.
  link->SetURL("/no/such/file.txt");
  // The opener still fails, yet the text differs from the first box: a missing local file gets its
  // own message. The count goes from 1 to 2 because the boxes add up over the test.
  QTest::keyClick(link, Qt::Key_Space);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].text, "Can't open link:\n\nThe specified file was not found.");
  EXPECT_STREQ(CHyperLink::ErrorText(26).GetText(), "A sharing violation occurred. ");
  // 4 has no wording of its own and falls back to the general text with the number filled in.
  EXPECT_STREQ(CHyperLink::ErrorText(4).GetText(), "Unknown Error (4) occurred.");
  EXPECT_STREQ(CHyperLink::ErrorText(0).GetText(), "The operating system is out\nof memory or resources.");
}

TEST_F(HyperLinkTest, TheContextMenuCopiesOrOpensTheTarget) {
  // One menu choice and its expected outcome. A null clipboard means the command should open the
  // target instead of copying it.
  struct Case {
    const char* target;
    unsigned command;
    const char* clipboard;
  };
  // These strings must stay alive as long as cases, which keeps bare pointers into them. Copying
  // into a std::string also keeps the text after the temporary is gone.
  const std::string address = CHyperLink::GetSupportEmail().GetText();
  const std::string mail = "mailto:" + address;
  // Copying the support address drops the "mailto:" in front, while any other mail target is
  // copied whole, as the second case shows.
  const Case cases[] = {
      {mail.c_str(), kCmdLinkCopy, address.c_str()},
      {"mailto:someone@else.example", kCmdLinkCopy, "mailto:someone@else.example"},
      {"https://example.org/a", kCmdLinkOpen, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Both records are emptied for each case, so a result left by the one before cannot satisfy
    // the checks.
    QGuiApplication::clipboard()->clear();
    opener.opened.clear();
    link->SetURL(c.target);
    // Queued before the right press, because the results are read straight after mousePress: the
    // menu must be shown, answered and closed within that call.
    WhenReady([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
              [command = c.command] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu) return;
                for (QAction* a : menu->actions())
                  if (OdMenu::CommandOf(a) == command) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                  }
                // Reached when no entry has the wanted command. Closing the menu lets the press
                // return, and the checks below then report the failure.
                menu->close();
              });
    QTest::mousePress(link, Qt::RightButton, {}, QPoint(5, 5));
    if (c.clipboard) {
      EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.clipboard);
      EXPECT_TRUE(opener.opened.empty());
    } else {
      ASSERT_EQ(opener.opened.size(), 1u);
      EXPECT_EQ(opener.opened[0], c.target);
    }
  }
}

}  // namespace
