// CButtonST and the common buttons: the standard captions and icons, the painted look (fill,
// border, icon and caption placement, pressed, hovered and disabled looks, the captured parent
// background), hover tracking, double clicks and the tooltip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "controls/ButtonST.h"
#include "controls/ResourceIcons.h"
#include "tests/support/WidgetSupport.h"

namespace {

// Drives a button with synthetic events and state changes, then grabs its picture and compares
// single pixels. The fixture keeps one button of 60 by 30 in a shown window, so icon and border
// positions can be worked out by hand. Events are delivered directly and handled before the call
// returns, so a test can look at the result at once. Tests that need other parents or several
// buttons make their own.
QApplication& App() { return testsupport::GuiApp(); }

QPixmap Solid(QColor color, int size = 16) {
  QPixmap p(size, size);
  p.fill(color);
  return p;
}

struct WithApp {
  // As a base class of the fixture this runs before the fixture's members are built. The window
  // member is a QWidget, which cannot be created before the application object.
  WithApp() { App(); }
};

// A button of a known size in a shown, active window.
class ButtonTest : public ::testing::Test, private WithApp {
protected:
  void SetUp() override {
    window.resize(200, 100);
    // The window owns the button and deletes it, so the fixture has nothing to release.
    button = new CButtonST(&window);
    button->setGeometry(10, 10, 60, 30);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }
  // Paints the button as it is now. The fixed format has no alpha, so the colours read from it can
  // be compared directly.
  QImage Grab() { return button->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }
  // Colours as a screen pixel holds them.
  static QColor Px(const QColor& c) { return QColor(c.rgb()); }

  // The first button argument is the one that caused the event, the second the set held
  // afterwards. A release therefore passes the left button and then none, and a move passes no
  // button as the cause.
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button_, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), button->mapToGlobal(QPointF(at)), button_, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(button, &e);
  }
  void Enter() {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(button, &e);
  }
  void Leave() {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(button, &e);
  }

  QWidget window;
  CButtonST* button = nullptr;
};

TEST_F(ButtonTest, StartsWithTheSystemColoursCaptionBorderAndNoIcon) {
  const QPalette pal = QApplication::palette();
  EXPECT_EQ(button->GetInactiveBgColor(), pal.color(QPalette::Button));
  EXPECT_EQ(button->GetActiveBgColor(), pal.color(QPalette::Button));
  EXPECT_EQ(button->GetInactiveTextColor(), pal.color(QPalette::ButtonText));
  EXPECT_EQ(button->GetActiveTextColor(), pal.color(QPalette::ButtonText));
  EXPECT_TRUE(button->IsShowingText());
  EXPECT_TRUE(button->IsDrawingBorder());
  EXPECT_FALSE(button->IsHovered());
  EXPECT_TRUE(button->GetActiveIcon().isNull());

  // A different colour is set first, so the reset has something to undo.
  button->SetInactiveBgColor(Qt::red);
  button->ResetInactiveBgColor();
  EXPECT_EQ(button->GetInactiveBgColor(), pal.color(QPalette::Button));
}

TEST_F(ButtonTest, CommonButtonsTakeTheirCaptionsAndIcons) {
  struct Case {
    void (CButtonST::*setUp)();
    const char* caption;
    unsigned active, inactive;
  };
  const Case cases[] = {
      {&CButtonST::SetAsOkButton, "&OK", IconOkActive, IconOkInactive},
      {&CButtonST::SetAsCancelButton, "&Cancel", IconCancelActive, IconCancelInactive},
      {&CButtonST::SetAsHelpButton, "&Help", IconHelpActive, IconHelpInactive},
      {&CButtonST::SetAsDefaultButton, "&Default", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // A new button for each case, so no icon or caption is left from the one before. It lives on
    // the stack and removes itself from the window when the case ends.
    CButtonST b(&window);
    (b.*c.setUp)();
    EXPECT_EQ(b.text().toStdString(), c.caption);
    // An icon number of 0 in the table means that this button has no icon, so the image checks are
    // skipped.
    if (c.active == 0) {
      EXPECT_TRUE(b.GetActiveIcon().isNull());
      continue;
    }
    ASSERT_FALSE(b.GetActiveIcon().isNull());
    EXPECT_EQ(b.GetActiveIcon().toImage(), LoadResourceIcon(c.active).toImage());
    EXPECT_EQ(b.GetInactiveIcon().toImage(), LoadResourceIcon(c.inactive).toImage());
    // Shows that the two icons really differ; otherwise the comparisons above would pass with them
    // exchanged.
    EXPECT_NE(b.GetActiveIcon().toImage(), b.GetInactiveIcon().toImage());
    EXPECT_EQ(b.GetIconWidth(), 16);
    EXPECT_EQ(b.GetIconHeight(), 16);
  }
  CButtonST help(&window);
  help.SetAsHelpButton();
  EXPECT_TRUE(help.IsTooltipActive());
  // The tooltip takes the caption unchanged, including the ampersand that marks the shortcut key.
  EXPECT_EQ(help.toolTip().toStdString(), "&Help");

  CButtonST caseMenu(QStringLiteral("Aa"), &window);
  caseMenu.SetAsCaseMenuButton(false);
  EXPECT_FALSE(caseMenu.IsDrawingBorder());
  EXPECT_FALSE(caseMenu.GetActiveIcon().isNull());
  EXPECT_EQ(caseMenu.text().toStdString(), "Aa");
}

TEST_F(ButtonTest, OneIconServesBothStatesWhenNoInactiveIconIsGiven) {
  // With resource numbers, 0 for the inactive icon means using the active one for both states.
  button->SetIcon(IconOkActive, 0);
  EXPECT_EQ(button->GetActiveIcon().toImage(), button->GetInactiveIcon().toImage());
  // An icon is still set from the step above, so this also shows that a failed lookup removes the
  // old one.
  button->SetIcon(99999, 0);  // no such icon: no icon at all
  EXPECT_TRUE(button->GetActiveIcon().isNull());
  EXPECT_EQ(button->GetIconWidth(), 0);
}

TEST_F(ButtonTest, TheBorderIsRaisedAndSunkenWhilePressed) {
  const QPalette& pal = button->palette();
  const QColor light = Px(pal.color(QPalette::Light)), dark = Px(pal.color(QPalette::Dark));
  // If the palette had the same colour for both edges, the checks below could not tell raised from
  // sunken.
  ASSERT_NE(light, dark);
  QImage img = Grab();
  const int w = img.width(), h = img.height();
  EXPECT_EQ(At(img, 0, 0), light);
  // The light line runs down to the second last pixel of the left edge and across to the second
  // last of the top one. The corners at the bottom left and top right already belong to the dark
  // line.
  EXPECT_EQ(At(img, 0, h - 2), light);
  EXPECT_EQ(At(img, w - 2, 0), light);
  EXPECT_EQ(At(img, 0, h - 1), dark);  // the second line starts there
  EXPECT_EQ(At(img, w - 1, 0), dark);
  EXPECT_EQ(At(img, w - 1, h - 1), dark);

  button->setDown(true);
  // Sets the pressed look without a mouse event, so no click or hover is involved.
  img = Grab();
  EXPECT_EQ(At(img, 0, 0), dark);
  EXPECT_EQ(At(img, w - 1, h - 1), light);
  button->setDown(false);

  button->SetInactiveBgColor(Qt::red, false);
  button->DrawBorder(false);
  img = Grab();
  // With no border, the fill colour must reach the outermost pixels.
  EXPECT_EQ(At(img, 0, 0), QColor(Qt::red));
  EXPECT_EQ(At(img, w - 1, h - 1), QColor(Qt::red));
}

TEST_F(ButtonTest, FillsWithTheActiveColourWhileHoveredAndFollowsTheMouse) {
  button->SetInactiveBgColor(Qt::red);
  button->SetActiveBgColor(Qt::blue);
  // Pixel (2, 2) lies inside the border lines and, with no caption or icon set, shows the plain
  // fill.
  EXPECT_EQ(At(Grab(), 2, 2), QColor(Qt::red));

  Enter();
  EXPECT_TRUE(button->IsHovered());
  EXPECT_EQ(At(Grab(), 2, 2), QColor(Qt::blue));
  Leave();
  EXPECT_FALSE(button->IsHovered());
  EXPECT_EQ(At(Grab(), 2, 2), QColor(Qt::red));

  // Moving onto the button with the left button held (pressed elsewhere) does not hover it;
  // a move without it does.
  Send(QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::LeftButton);
  EXPECT_FALSE(button->IsHovered());
  Send(QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(button->IsHovered());
  // Losing the focus ends the hover.
  button->setFocus();
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(button, &out);
  EXPECT_FALSE(button->IsHovered());
}

TEST_F(ButtonTest, PlacesTheIconAndMovesItWhilePressed) {
  const QColor bg(Qt::white);
  // Both states get the same white, so pixels beside the icon read the same whichever state is
  // painted.
  button->SetInactiveBgColor(bg, false);
  button->SetActiveBgColor(bg, false);
  button->DrawBorder(false);
  button->SetIcon(Solid(Qt::green), Solid(Qt::green));

  // Icon only: centred both ways, (60 - 16) / 2 = 22 and (30 - 16) / 2 = 7.
  button->SetShowText(false);
  QImage img = Grab();
  // The 16 pixel icon covers x 22 to 37 and y 7 to 22. Its first and last pixels and the
  // neighbours outside are checked, so a shift by one would be noticed.
  EXPECT_EQ(At(img, 22, 7), QColor(Qt::green));
  EXPECT_EQ(At(img, 37, 22), QColor(Qt::green));
  EXPECT_EQ(At(img, 21, 7), bg);
  EXPECT_EQ(At(img, 22, 6), bg);
  button->setDown(true);
  img = Grab();
  // Pressing moves the icon one pixel right and down: its old corner is background again and the
  // new one is at (23, 8).
  EXPECT_EQ(At(img, 22, 7), bg);
  EXPECT_EQ(At(img, 23, 8), QColor(Qt::green));
  button->setDown(false);

  // With a caption: 3 pixels from the left edge.
  button->setText(QStringLiteral("X"));
  button->SetShowText(true);
  img = Grab();
  // Only the horizontal place changes with a caption; the row is still 7.
  EXPECT_EQ(At(img, 3, 7), QColor(Qt::green));
  EXPECT_EQ(At(img, 2, 7), bg);
}

TEST_F(ButtonTest, ShowsTheActiveIconOnlyWhileActive) {
  button->SetShowText(false);
  button->DrawBorder(false);
  button->SetIcon(Solid(Qt::magenta), Solid(Qt::green));
  // (30, 15) is near the middle of the centred icon, so its colour tells which of the two icons
  // was drawn.
  EXPECT_EQ(At(Grab(), 30, 15), QColor(Qt::green));
  Enter();
  EXPECT_EQ(At(Grab(), 30, 15), QColor(Qt::magenta));
  Leave();
  button->setDown(true);
  // Pressed counts as active even without the mouse over the button. The point moves by one along
  // with the icon.
  EXPECT_EQ(At(Grab(), 31, 16), QColor(Qt::magenta));
  button->setDown(false);

  // A missing inactive icon draws nothing in the inactive state.
  button->SetInactiveBgColor(Qt::white, false);
  // An empty pixmap passed here stays empty, unlike the number 0 in the call by resource number,
  // which falls back to the active icon.
  button->SetIcon(Solid(Qt::magenta), QPixmap());
  EXPECT_EQ(At(Grab(), 30, 15), QColor(Qt::white));
}

TEST_F(ButtonTest, TheDisabledLookIsEmbossed) {
  button->SetShowText(false);
  button->DrawBorder(false);
  button->SetIcon(Solid(Qt::red), Solid(Qt::red));
  EXPECT_EQ(At(Grab(), 30, 15), QColor(Qt::red));

  button->EnableWindow(false);
  EXPECT_TRUE(button->IsDisabledFlag());
  EXPECT_FALSE(button->isEnabled());
  // Kept for the last check, which must find the same pixel after the button is disabled by the
  // other route.
  const QColor disabled = At(Grab(), 30, 15);
  EXPECT_NE(disabled, QColor(Qt::red));
  // Red and green almost equal means a greyish pixel; the pure red of the icon would differ by
  // 255.
  EXPECT_LE(std::abs(disabled.red() - disabled.green()), 40) << "drawn without its colour";

  button->EnableWindow(true);
  EXPECT_FALSE(button->IsDisabledFlag());
  EXPECT_EQ(At(Grab(), 30, 15), QColor(Qt::red));
  // Disabled some other way: the same look.
  button->setEnabled(false);
  // Qt's own call is used here and not the button's, so the look must follow the enabled state of
  // the widget.
  EXPECT_EQ(At(Grab(), 30, 15), disabled);
}

// The caption is centred in what the icon leaves of the button, in the text colour.
TEST_F(ButtonTest, CentresTheCaption) {
  // The last column is 119 and the last row 39, which are the numbers used for the margins below.
  button->resize(120, 40);
  button->DrawBorder(false);
  button->SetInactiveBgColor(Qt::white, false);
  QFont font = button->font();
  font.setPixelSize(20);
  button->setFont(font);
  button->setText(QStringLiteral("&MMM"));
  // Grows a rectangle around each pixel that is not white. This works only with a white fill and
  // no border, both set above.
  auto textBounds = [&](const QImage& img) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (At(img, x, y) != QColor(Qt::white)) r |= QRect(x, y, 1, 1);
    return r;
  };
  const QRect plain = textBounds(Grab());
  ASSERT_FALSE(plain.isEmpty());
  // The free space on the left is compared with that on the right: text from 30 to 89 leaves 30 on
  // both sides. The vertical limit is wider because capital letters fill only part of the line's
  // height.
  EXPECT_LE(std::abs(plain.left() - (119 - plain.right())), 3) << "centred across";
  EXPECT_LE(std::abs(plain.top() - (39 - plain.bottom())), 6) << "centred down";

  // With an icon the caption area starts after it (icon width + 3).
  button->SetIcon(Solid(Qt::white), Solid(Qt::white));
  const QRect shifted = textBounds(Grab());
  // The icon and its gap take 19 pixels from the left, so the centre of the remaining area moves
  // by half of that, 9 in whole numbers.
  EXPECT_NEAR(shifted.center().x() - plain.center().x(), (16 + 3) / 2, 1);
}

TEST_F(ButtonTest, ATransparentButtonKeepsTheBackgroundOfItsFirstPaint) {
  QWidget parent;
  parent.resize(100, 60);
  parent.setAutoFillBackground(true);
  QPalette pal = parent.palette();
  pal.setColor(QPalette::Window, Qt::yellow);
  parent.setPalette(pal);
  // Declared after its parent and therefore destroyed first, so the parent never tries to delete
  // an object on the stack.
  CButtonST b(&parent);
  b.setGeometry(20, 10, 50, 30);
  b.DrawBorder(false);
  b.SetShowText(false);
  b.DrawTransparent();
  parent.show();
  // Lets the first paint happen while the parent is yellow; this is the moment at which the
  // background is kept.
  QApplication::processEvents();
  EXPECT_EQ(QColor(b.grab().toImage().pixel(25, 15)), QColor(Qt::yellow));

  pal.setColor(QPalette::Window, Qt::cyan);
  parent.setPalette(pal);
  // The parent is now cyan, yet the button must still show the yellow it captured. A button that
  // read its parent again at each paint would fail here.
  parent.repaint();
  EXPECT_EQ(QColor(b.grab().toImage().pixel(25, 15)), QColor(Qt::yellow));
}

TEST_F(ButtonTest, ADoubleClickClicksTwice) {
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  const QPoint at(10, 10);
  // The order in which Qt reports a double click: press, release, double click, release. The third
  // event replaces the second press, so the button has to treat it as a press to reach two clicks.
  Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, TheTooltipKeepsItsTextAndShowsItOnlyWhenActive) {
  // A null pointer is allowed and leaves the tooltip empty.
  button->SetTooltipText(nullptr);
  EXPECT_TRUE(button->toolTip().isEmpty());
  const QString text = QStringLiteral("Tip");
  button->SetTooltipText(&text, false);
  // Given as inactive, the text is stored but not handed to the widget, so nothing would pop up.
  // Passing it again as active makes it visible.
  EXPECT_TRUE(button->toolTip().isEmpty());
  EXPECT_EQ(button->GetTooltipText(), text);
  button->SetTooltipText(&text, true);
  EXPECT_EQ(button->toolTip(), text);
}

}  // namespace
