// Owner-drawn menus: the menu resources and how they load, item records and their operations,
// mnemonics, the shared image list with its variants, the colour blends, and the sizes and pixels
// of items in their states as the menu style paints them.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMenuBar>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QTest>

#include "controls/MenuImages.h"
#include "controls/OdMenu.h"
#include "resources/CommandIds.h"
#include "resources/MenuResources.h"
#include "tests/controls/ControlsTest.h"

using namespace controlstest;

namespace {

// Reduces one menu level to a list that compares in a single step: a popup counts as 1 whatever
// its record holds, a separator shows its command 0. It does not descend into popups.
std::vector<unsigned> Commands(const OdMenu& menu) {
  std::vector<unsigned> out;
  for (const OdMenuItem* item : menu.Items()) out.push_back(item->popup ? 1u : item->command);
  return out;
}

// An image list with one 18 x 18 image: a red square on transparent ground.
std::vector<QImage> RedSquare() {
  QImage image(kMenuImageSize, kMenuImageSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // The painter is a temporary that ends with this statement, so painting is finished before the
  // image is copied into the returned list. The square covers pixels 4 to 13 both ways, which the
  // pixel tests below count on.
  QPainter(&image).fillRect(4, 4, 10, 10, QColor(255, 0, 0));
  return {image};
}

class MenuTest : public ::testing::Test, protected WithApp {
protected:
  // The image list is shared by all menus, so it is emptied before and after each test; otherwise
  // images registered by one test would shift the indices seen by the next.
  void SetUp() override { ReleaseMenuImages(); }
  void TearDown() override { ReleaseMenuImages(); }

  // Shows the popup and lets it lay itself out.
  static void Show(OdMenu& menu) {
    // popup() returns at once, unlike exec(), so the test goes on with the menu open. The event
    // round after it lets the menu lay itself out before geometry or pixels are read.
    menu.popup(QPoint(50, 50));
    QApplication::processEvents();
  }
};

TEST_F(MenuTest, EveryModeHasItsMainMenuWithTheSamePopupsAndItsStartCommand) {
  const unsigned starts[10] = {kCmdStartCdToWav,  kCmdStartCdToMp3, kCmdStartWavToMp3, kCmdStartWavToOgg,
                               kCmdStartOggToWav, kCmdStartCdToOgg, kCmdStartCdToWma,  kCmdStartWmaToWav,
                               kCmdStartWavToWma, kCmdStartMp3ToWav};
  const bool readsCd[10] = {true, true, false, false, false, true, true, false, false, false};
  // Indexed by mode and not in ascending order: mode 1 has 285 and mode 2 has 284, so an id cannot
  // be computed from the mode.
  const unsigned ids[10] = {179, 285, 284, 298, 299, 300, 304, 306, 305, 310};
  for (int mode = 0; mode < 10; ++mode) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(MainMenuOfMode(mode), ids[mode]);
    OdMenu menu;
    ASSERT_TRUE(menu.LoadMenu(MainMenuOfMode(mode)));
    EXPECT_TRUE(menu.IsBuiltFromResource());
    ASSERT_EQ(menu.GetMenuItemCount(), 5);
    // The popups in depth-first order carry the captions the language texts 60481-60488 replace.
    std::vector<QString> popups;
    // A std::function instead of auto, because the lambda calls itself by name. Each caption is
    // stored before its popup is entered, which gives the depth-first order.
    std::function<void(const OdMenu&)> walk = [&](const OdMenu& m) {
      for (const OdMenuItem* item : m.Items())
        if (item->popup) {
          popups.push_back(item->text);
          walk(*item->popup);
        }
    };
    walk(menu);
    // Eight captions against the five top-level items counted above, so three of the popups are
    // nested.
    const std::vector<QString> expected = {"&Action", "CD-ROM &Drive", "&Edit", "&Mode", "&View",
                                           "View &Columns", "Interface &Language", "&Help"};
    EXPECT_EQ(popups, expected);
    int pos = -1;
    // FindCommand returns the popup that directly holds the command and puts the place within it
    // into pos. Comparing pointers therefore proves that the start command sits in the first popup
    // itself, not in one nested below it.
    EXPECT_EQ(menu.FindCommand(starts[mode], pos), menu.GetSubMenu(0));
    // Refreshing the CD and opening files exclude each other: a mode that reads from CD offers the
    // first, the others the second.
    EXPECT_EQ(menu.FindCommand(kCmdRefreshCd, pos) != nullptr, readsCd[mode]);
    EXPECT_EQ(menu.FindCommand(kCmdOpenFile, pos) != nullptr, !readsCd[mode]);
    EXPECT_NE(menu.FindCommand(kCmdDriveNone, pos), nullptr);  // the drive list's placeholder
    EXPECT_NE(menu.FindCommand(kCmdLanguageEnglish, pos), nullptr);  // the language list's placeholder
  }
}

TEST_F(MenuTest, RowMenusHoldTheirItemsInTheirOrder) {
  struct Case {
    int mode;
    unsigned id;
    std::vector<unsigned> play;
    unsigned start;
  };
  // Only the play commands and the start command differ between the modes; the rest of each row
  // menu is put together in the loop. The ids again do not follow the modes: mode 4 has 303 and
  // mode 5 has 302.
  const Case cases[] = {
      {0, 130, {kCmdPlay, kCmdPlayWav}, kCmdStartCdToWav},
      {1, 286, {kCmdPlay, kCmdPlayWav, kCmdPlayMp3}, kCmdStartCdToMp3},
      {2, 287, {kCmdPlayWav, kCmdPlayMp3}, kCmdStartWavToMp3},
      {3, 301, {kCmdPlayWav, kCmdPlayOgg}, kCmdStartWavToOgg},
      {4, 303, {kCmdPlayOgg, kCmdPlayWav}, kCmdStartOggToWav},
      {5, 302, {kCmdPlay, kCmdPlayOgg}, kCmdStartCdToOgg},
      {6, 307, {kCmdPlay, kCmdPlayWma}, kCmdStartCdToWma},
      {7, 308, {kCmdPlay, kCmdPlayWma, kCmdPlayWav}, kCmdStartWmaToWav},
      {8, 309, {kCmdPlayWav, kCmdPlayWma}, kCmdStartWavToWma},
      {9, 311, {kCmdPlay, kCmdPlayMp3, kCmdPlayWav}, kCmdStartMp3ToWav},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(RowMenuOfMode(c.mode), c.id);
    OdMenu menu;
    ASSERT_TRUE(menu.LoadMenu(c.id));
    // The resource wraps the row items in a single popup, so the list to compare is one level
    // down.
    OdMenu* rows = menu.GetSubMenu(0);
    ASSERT_NE(rows, nullptr);
    // Zeros are separators. For mode 0 the list comes to 16 entries: these 5, the 2 play commands
    // and the 9 added by the loop below.
    std::vector<unsigned> expected = {kCmdTrackInfo, 0, kCmdClearStatus, kCmdClearStatusAll, 0};
    expected.insert(expected.end(), c.play.begin(), c.play.end());
    // The zeros carry a u because a braced list in a range-for must have one element type, and
    // c.start is unsigned.
    for (unsigned id : {0u, c.start, kCmdStop, 0u, kCmdCheckAll, kCmdUncheckAll, kCmdInvertAll, 0u, kCmdEditTitle})
      expected.push_back(id);
    EXPECT_EQ(Commands(*rows), expected);
  }
  OdMenu bars;
  ASSERT_TRUE(bars.LoadMenu(MenuBars));
  EXPECT_EQ(Commands(*bars.GetSubMenu(0)),
            (std::vector<unsigned>{kCmdMainBar, kCmdInfoBar, kCmdPlayerBar, kCmdDirectoryTree, 0, kCmdStatusBar}));
  OdMenu tray;
  ASSERT_TRUE(tray.LoadMenu("IDR_TRAY"));
  EXPECT_EQ(Commands(*tray.GetSubMenu(0)),
            (std::vector<unsigned>{kCmdTrayOpen, 0, kCmdHelp, 0, kCmdVisitWebSite, kCmdCheckNewVersions, 0,
                                   kCmdAbout}));
  OdMenu none;
  // An unknown id and an unknown name both make LoadMenu return false.
  EXPECT_FALSE(none.LoadMenu(4711u));
  EXPECT_FALSE(none.LoadMenu("NO_SUCH_MENU"));
}

TEST_F(MenuTest, LoadedMenusAreOwnerDrawnBelowAPlainTopLevelWithAlignedAccelerators) {
  OdMenu menu;
  ASSERT_TRUE(menu.LoadMenu(MenuModeCdToWav));
  for (const OdMenuItem* top : menu.Items()) {
    // Compared as a whole and not bit by bit, so a top-level item that also carried MF_OWNERDRAW
    // would fail here.
    EXPECT_EQ(top->flags, unsigned(MF_BYPOSITION | MF_POPUP));
    EXPECT_TRUE(OdMenu::IsMenu(top->popup));
  }
  // Every level, the root's popups included, had its accelerators aligned: the labels before the
  // tabs are all equally wide, at least as wide as the widest label and a space.
  const QFontMetrics fm(QApplication::font("QMenu"));
  // Checks one level in two passes, since the widest label must be known before any padded one can
  // be judged. Each popup is then checked with its own widest label, as alignment is done per
  // level.
  std::function<void(const OdMenu&)> check = [&](const OdMenu& m) {
    int widest = 0, tabbed = -1;
    for (const OdMenuItem* item : m.Items()) {
      QString label = item->text.section('\t', 0, 0);
      // Trimming takes off the padding that alignment added, and the ampersand goes because it is
      // not drawn. What is left is the bare label, measured with one space after it.
      widest = std::max(widest, fm.horizontalAdvance(label.trimmed().remove('&') + ' '));
    }
    for (const OdMenuItem* item : m.Items()) {
      if (item->popup) {
        EXPECT_TRUE(item->flags & MF_OWNERDRAW) << item->text.toStdString();
        check(*item->popup);
      }
      if (!item->text.contains('\t')) continue;
      const int width = fm.horizontalAdvance(item->text.section('\t', 0, 0).remove('&'));
      // The widest value already includes one space, so the bound is the bare widest label. With a
      // label of 80 and a space of 4, widest is 84 and a padded label must reach 80.
      EXPECT_GE(width, widest - fm.horizontalAdvance(' '));
      if (tabbed >= 0) {
        // Padding consists of whole spaces, so two labels can differ by up to the width of one
        // space. Each label is compared with the tabbed one before it; -1 means there was none
        // yet.
        EXPECT_NEAR(width, tabbed, fm.horizontalAdvance(' '));
      }
      tabbed = width;
    }
  };
  for (const OdMenuItem* top : menu.Items()) check(*top->popup);
  // The Qt actions keep the resource's own texts.
  QString shown;
  // GetMenuText reads the item record, whose label was padded for drawing, while the QAction keeps
  // the text from the resource. The three checks below tell the two apart.
  ASSERT_TRUE(menu.GetSubMenu(0)->GetMenuText(1, shown, MF_BYPOSITION));
  EXPECT_EQ(menu.GetSubMenu(0)->actions()[1]->text(), "&Refresh CD\tCtrl+R");
  EXPECT_NE(shown, "&Refresh CD\tCtrl+R");
  EXPECT_TRUE(shown.startsWith("&Refresh CD ")) << shown.toStdString();
}

TEST_F(MenuTest, AppendingCommandZeroMakesAnOwnerDrawnSeparator) {
  // The state bits and the text must be dropped for command 0. MF_GRAYED | MF_CHECKED, for
  // example, ends up as MF_SEPARATOR | MF_OWNERDRAW; of the flags passed in, MF_BYPOSITION alone
  // is carried over.
  for (unsigned flags : {0u, unsigned(MF_STRING), unsigned(MF_GRAYED | MF_CHECKED), unsigned(MF_BYPOSITION)}) {
    OdMenu menu;
    ASSERT_TRUE(menu.AppendMenu(flags, 0u, "ignored"));
    const OdMenuItem* item = menu.Items().back();
    EXPECT_EQ(item->flags & ~unsigned(MF_BYPOSITION), unsigned(MF_SEPARATOR | MF_OWNERDRAW));
    EXPECT_EQ(item->flags & MF_BYPOSITION, flags & MF_BYPOSITION);
    EXPECT_TRUE(menu.actions().back()->isSeparator());
  }
}

TEST_F(MenuTest, MnemonicsFindTheFirstItemWithAmpersandAndKeyButSkipLiteralAmpersands) {
  OdMenu menu;
  menu.AppendMenu(0, 101u, "Fish && Chips");
  menu.AppendMenu(0, 102u, "Box");
  menu.AppendMenu(0, 103u, "Ta&x");
  menu.AppendMenu(0, 104u, "&Chart");
  menu.AppendMenu(0, 105u, "E&xit");
  // The result packs the item's position into the low word and MNC_EXECUTE into the high word, so
  // even a hit at position 0 differs from the 0 that means no match.
  auto pos = [&](unsigned ch) { return OdMenu::HandleMenuChar(ch, MF_POPUP, &menu); };
  // Both "Ta&x" at position 2 and "E&xit" at position 4 match; the first one wins, in either case
  // of the letter.
  EXPECT_EQ(pos('x'), (2 | (long(MNC_EXECUTE) << 16)));
  EXPECT_EQ(pos('X'), (2 | (long(MNC_EXECUTE) << 16)));
  EXPECT_EQ(pos('c'), (3 | (long(MNC_EXECUTE) << 16)));  // not the literal "&& Chips"
  EXPECT_EQ(pos('b'), 0);                                // "Box" has no mnemonic
  // Without MF_POPUP or without a menu there is nothing to search, and the answer is 0 although
  // the key would match.
  EXPECT_EQ(OdMenu::HandleMenuChar('x', 0, &menu), 0);
  EXPECT_EQ(OdMenu::HandleMenuChar('x', MF_POPUP, nullptr), 0);

  // Typed into the open popup, the key runs the item.
  QSignalSpy triggered(&menu, &QMenu::triggered);
  Show(menu);
  QTest::keyClick(&menu, Qt::Key_X);
  ASSERT_EQ(triggered.count(), 1);
  EXPECT_EQ(OdMenu::CommandOf(triggered[0][0].value<QAction*>()), 103u);
  EXPECT_FALSE(menu.isVisible());
  // A key of no item leaves the menu open and runs nothing.
  Show(menu);
  QTest::keyClick(&menu, Qt::Key_B);
  // The spy keeps counting over both openings, so a count still at 1 means that this key triggered
  // nothing.
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
}

TEST_F(MenuTest, RemovingAPopupUnregistersItsWholeSubtree) {
  OdMenu menu;
  ASSERT_TRUE(menu.LoadMenu(MenuModeCdToWav));
  OdMenu* view = menu.GetSubMenu(3);
  ASSERT_NE(view, nullptr);
  // Fetched while the menu is whole. After the removal these pointers serve only as keys for
  // IsMenu; nothing is read through them any more.
  const QMenu* columns = view->GetSubMenu(6);
  const QMenu* languages = view->GetSubMenu(7);
  ASSERT_TRUE(OdMenu::IsMenu(columns));
  ASSERT_TRUE(OdMenu::IsMenu(languages));
  const size_t records = menu.Items().size();
  ASSERT_TRUE(menu.RemoveMenu(3, MF_BYPOSITION));
  EXPECT_FALSE(OdMenu::IsMenu(view));
  EXPECT_FALSE(OdMenu::IsMenu(columns));
  EXPECT_FALSE(OdMenu::IsMenu(languages));
  // One record goes, that of the popup itself. The records of its nested items were held by the
  // removed popup and not by this menu.
  EXPECT_EQ(menu.Items().size(), records - 1);
  EXPECT_EQ(menu.GetMenuItemCount(), 4);
  // By command, through the popup that holds it.
  int pos = -1;
  ASSERT_NE(menu.FindCommand(kCmdCheckAll, pos), nullptr);
  // The root holds popups only, so a removal by command has to search downwards and act on the
  // popup in which the item is found.
  EXPECT_TRUE(menu.DeleteMenu(kCmdCheckAll, MF_BYCOMMAND));
  EXPECT_EQ(menu.FindCommand(kCmdCheckAll, pos), nullptr);
  EXPECT_FALSE(menu.RemoveMenu(4711, MF_BYCOMMAND));
  menu.DestroyMenu();
  EXPECT_TRUE(menu.Items().empty());
  EXPECT_EQ(menu.GetMenuItemCount(), 0);
}

TEST_F(MenuTest, InsertingAndSynchronisingKeepRecordsInStepWithTheItems) {
  OdMenu menu;
  menu.AppendMenu(0, 201u, "&One");
  menu.AppendMenu(0, 203u, "&Three");
  // By command, the new item goes in front of the one named, so 202 lands between 201 and 203.
  ASSERT_TRUE(menu.InsertMenu(203, MF_BYCOMMAND, 202u, "&Two"));
  // Position -1 means the end, and command 0 makes the item a separator, as in AppendMenu.
  ASSERT_TRUE(menu.InsertMenu(unsigned(-1), MF_BYPOSITION, 0u, nullptr));
  EXPECT_EQ(Commands(menu), (std::vector<unsigned>{201, 202, 203, 0}));
  // An item added past the records gets one when the popup opens.
  menu.addAction("&Four")->setProperty(OdMenu::kCommandProperty, 204u);
  // The action above was added through Qt alone, without a record. UpdateMenu makes one from the
  // action's text and its command property.
  OdMenu::UpdateMenu(&menu);
  EXPECT_EQ(Commands(menu), (std::vector<unsigned>{201, 202, 203, 0, 204}));
  EXPECT_EQ(menu.Items().back()->text, "&Four");
  // State set through the command must show on the QAction at the same position: 202 is action 1
  // and 203 is action 2.
  EXPECT_TRUE(menu.EnableMenuItem(202, MF_GRAYED));
  EXPECT_TRUE(menu.CheckMenuItem(203, MF_CHECKED));
  EXPECT_FALSE(menu.actions()[1]->isEnabled());
  EXPECT_TRUE(menu.actions()[2]->isChecked());
}

TEST_F(MenuTest, SetMenuTextChangesWhatIsDrawnNotTheItemsOwnString) {
  OdMenu menu;
  menu.AppendMenu(0, 301u, "&Alpha");
  Show(menu);
  // Grabbed before the change, as the menu resizes itself afterwards; the old width is later taken
  // from this picture.
  const QImage before = Grab(&menu);
  ASSERT_TRUE(menu.SetMenuText(0, "&Omega wide caption", MF_BYPOSITION));
  // The new layout is done in the event loop, so the width is right only after this round.
  QApplication::processEvents();
  EXPECT_EQ(menu.actions()[0]->text(), "&Alpha");
  QString text;
  ASSERT_TRUE(menu.GetMenuText(301, text, MF_BYCOMMAND));
  EXPECT_EQ(text, "&Omega wide caption");
  EXPECT_NE(Grab(&menu), before);
  EXPECT_GT(menu.width(), before.width());  // measured again
  EXPECT_FALSE(menu.SetMenuText(7, "x", MF_BYPOSITION));
  EXPECT_FALSE(menu.SetMenuText(999, "x", MF_BYCOMMAND));
  menu.hide();
}

TEST_F(MenuTest, ToolbarImagesGoToTheCommandsByTheirExplicitImageIndex) {
  OdMenu probe;
  std::vector<QImage> strip;
  ASSERT_TRUE(probe.LoadImageIntoList(strip, kMainToolbarId));
  const ToolbarResource* bar = FindToolbarResource(kMainToolbarId);
  ASSERT_EQ(static_cast<int>(strip.size()), bar->imageCount);
  for (const QImage& image : strip) {
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(kMenuImageSize, kMenuImageSize));
  }
  int image = -1;
  // The index comes from the button's own image number, not from its place on the bar, so it can
  // be used directly on the strip loaded above.
  ASSERT_TRUE(OdMenu::FindToolbarImage(kCmdStop, kMainToolbarId, image));
  EXPECT_EQ(image, 2);
  ASSERT_TRUE(OdMenu::FindToolbarImage(kCmdStartCdToWav, kMainToolbarId, image));
  EXPECT_EQ(image, 0);  // image 0 counts, whatever the button's place
  EXPECT_FALSE(OdMenu::FindToolbarImage(4711, kMainToolbarId, image));

  OdMenu menu;
  ASSERT_TRUE(menu.LoadMenu(MenuModeCdToWav));
  ASSERT_TRUE(menu.LoadToolbar(kMainToolbarId));
  int pos = -1;
  OdMenu* action = menu.FindCommand(kCmdStop, pos);
  ASSERT_NE(action, nullptr);
  // pos counts within the popup FindCommand returned, so it must index that popup's records and
  // not those of the root.
  const OdMenuItem* stop = action->Items()[static_cast<size_t>(pos)];
  ASSERT_TRUE(stop->HasImage());
  EXPECT_TRUE(HasImageVariants(stop->image));
  EXPECT_EQ(MenuImageList()[static_cast<size_t>(stop->image)], strip[2]);
  // One command takes four neighbouring slots, the plain image first and its variants after it,
  // and each slot is filed under the same command id.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(MenuImageIds()[static_cast<size_t>(stop->image + k)], kCmdStop);
  EXPECT_FALSE(menu.LoadToolbar(4711));

  // Registering again keeps one set of four, replaced in place.
  const size_t count = MenuImageIds().size();
  // The command already has its set, so the old index comes back and the list does not grow; items
  // that hold this index show the new picture without being touched.
  EXPECT_EQ(RegisterCommandImage(RedSquare(), 0, kCmdStop), stop->image);
  EXPECT_EQ(MenuImageIds().size(), count);
  EXPECT_EQ(MenuImageList()[static_cast<size_t>(stop->image)].pixel(8, 8), qRgb(255, 0, 0));
  // Index 0 does not exist in an empty list, so nothing is registered and the result is -1.
  EXPECT_EQ(RegisterCommandImage({}, 0, kCmdStop), -1);
}

TEST_F(MenuTest, ColourBlendsAndImageVariants) {
  // Each channel moves by the factor toward 255 and is cut to a whole number: 100 + 155 * 0.5 =
  // 177.5 gives 177, 0 gives 127, and 255 stays.
  EXPECT_EQ(BlendTowardWhite(QColor(100, 0, 255), 0.5), QColor(177, 127, 255));
  EXPECT_EQ(BlendTowardBlack(QColor(100, 0, 255), 0.5), QColor(50, 0, 127));
  // A factor of zero, below zero or above one leaves the colour as it is.
  for (double bad : {0.0, -0.2, 1.5}) {
    EXPECT_EQ(BlendTowardWhite(QColor(1, 2, 3), bad), QColor(1, 2, 3));
    EXPECT_EQ(BlendTowardBlack(QColor(1, 2, 3), bad), QColor(1, 2, 3));
  }
  const QColor face = GetSysColour(SysColour::BtnFace);
  const QColor shadow = GetSysColour(SysColour::BtnShadow);
  // One pixel for each case: black, the face colour, which the grey and faded variants must leave
  // alone, and a strong colour.
  QImage image(3, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgb(0, 0, 0));
  image.setPixel(1, 0, face.rgb());
  image.setPixel(2, 0, qRgb(255, 0, 0));
  QImage grey = image, faded = image, shade = image, plain = image;
  MakeGreyImage(grey);
  EXPECT_EQ(QColor(grey.pixel(0, 0)), Px(shadow));  // black: factor 0 keeps the shadow colour
  EXPECT_EQ(QColor(grey.pixel(1, 0)), Px(face));
  // The channels of red average 85, so the shadow colour moves 85 / 255, a third of the way,
  // toward white.
  EXPECT_EQ(QColor(grey.pixel(2, 0)), Px(BlendTowardWhite(shadow, 85 / 255.0)));
  MakeFadedImage(faded);
  // This equals a blend of 0.3 toward white: 0 + 255 * 0.3 = 76.5, cut to 76.
  EXPECT_EQ(QColor(faded.pixel(2, 0)), QColor(255, 76, 76));
  EXPECT_EQ(QColor(faded.pixel(1, 0)), Px(face));
  MakeShadowImage(shade);
  EXPECT_EQ(QColor(shade.pixel(2, 0)), Px(shadow));
  plain.setPixel(0, 0, qRgb(192, 192, 192));
  ReplaceLightGreyWithFace(plain);
  EXPECT_EQ(QColor(plain.pixel(0, 0)), Px(face));
  EXPECT_EQ(QColor(plain.pixel(2, 0)), QColor(255, 0, 0));
}

// Probes with a palette-based display, for the classic look.
struct PaletteDisplayProbes : MenuSystemProbes {
  bool PaletteDisplay(const QPaintDevice*) const override { return true; }
};

class MenuPaintTest : public MenuTest {
protected:
  void SetUp() override {
    // Comes first because it empties the shared image list; run later, it would drop the images
    // registered below. The tests address the items by position: 0 picture, 1 checked, 2
    // separator, 3 radio, 4 accelerator, 5 greyed picture.
    MenuTest::SetUp();
    menu.AppendMenu(0, 401u, "&Picture");
    menu.AppendMenu(0, 402u, "&Checked");
    menu.AppendMenu(0, 0u, "");
    menu.AppendMenu(0, 403u, "&Radio");
    menu.AppendMenu(0, 404u, "&Refresh\tCtrl+R");
    menu.AppendMenu(MF_GRAYED, 405u, "&Greyed picture");
    menu.SetItemImage(nullptr, 401, RedSquare(), 0);
    menu.SetItemImage(nullptr, 405, RedSquare(), 0);
    menu.CheckMenuItem(402, MF_CHECKED);
    menu.CheckMenuItem(403, MF_CHECKED);
    // CheckMenuItem sets only the check, so the radio bit goes straight into the record; it makes
    // the painter choose the bullet. The menu is shown after that, with its items complete.
    menu.Items()[3]->flags |= MF_RADIO;
    Show(menu);
  }
  void TearDown() override {
    // The menu closes before the base class releases the images its items refer to.
    menu.hide();
    MenuTest::TearDown();
  }
  QRect Item(int i) { return menu.actionGeometry(menu.actions()[i]); }

  OdMenu menu;
  const QColor face = GetSysColour(SysColour::BtnFace);
  // The expected shades come from the same blend functions as the painting;
  // ColourBlendsAndImageVariants checks those functions against fixed numbers.
  const QColor window = BlendTowardBlack(GetSysColour(SysColour::Window), 0.02);
  const QColor highlight = GetSysColour(SysColour::Highlight);
  const QColor selection = BlendTowardWhite(highlight, 0.7);
  const QColor text = GetSysColour(SysColour::MenuText);
};

TEST_F(MenuPaintTest, ItemsHaveTheirMeasuredSizes) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Item(i).height(), i == 2 ? 3 : 25);
    EXPECT_EQ(Item(i).left(), 1);
  }
  // With the last argument true the text is ignored: a separator is 3 high and asks for no width,
  // so it cannot widen the menu.
  EXPECT_EQ(OdMenu::MeasureItem(nullptr, "x", true), QSize(0, 3));
  const QFontMetrics fm(QApplication::font("QMenu"));
  // The ampersand is not measured, and 33 pixels are added to the label's width.
  EXPECT_EQ(OdMenu::MeasureItem(nullptr, "&Greyed picture", false).width(),
            fm.horizontalAdvance("Greyed picture") + 33);
  // Every item is as wide as the widest one, which fits its label and accelerator.
  int widest = 0;
  for (const OdMenuItem* item : menu.Items())
    widest = std::max(widest, OdMenu::MeasureItem(item, {}, item->flags & MF_SEPARATOR).width());
  EXPECT_GE(Item(0).width(), widest);
  EXPECT_EQ(Item(0).width(), Item(4).width());
  SaveScreenshot(&menu, "menu_items");
}

TEST_F(MenuPaintTest, PlainItemsShowTheColumnAndTheFadedImage) {
  const QImage img = Grab(&menu);
  const QRect r = Item(0);
  EXPECT_EQ(At(img, r.left() + 2, r.top() + 2), Px(face));        // the icon column
  EXPECT_EQ(At(img, r.left() + 30, r.top() + 2), Px(window));     // the item's ground
  // The faded variant at (left + 4, top + 4).
  EXPECT_EQ(At(img, r.left() + 4 + 8, r.top() + 4 + 8), QColor(255, 76, 76));
  // Separator: 3 pixels, an etched line from 7 pixels right of the icon column.
  const QRect s = Item(2);
  // The icon column is 25 wide, so the line starts at 25 + 7 = 32. The next check takes pixel 31,
  // still plain ground, to pin the start from both sides.
  EXPECT_EQ(At(img, s.left() + 32, s.top() + 1), Px(GetSysColour(SysColour::BtnShadow)));
  EXPECT_EQ(At(img, s.left() + 31, s.top() + 1), Px(window));
  EXPECT_EQ(At(img, s.left() + 2, s.top() + 1), Px(face));
}

TEST_F(MenuPaintTest, TheSelectedItemRaisesItsImageOverAShadow) {
  menu.setActiveAction(menu.actions()[0]);
  const QImage img = Grab(&menu);
  const QRect r = Item(0);
  EXPECT_EQ(At(img, r.left(), r.top()), Px(highlight));             // frame
  EXPECT_EQ(At(img, r.left() + 30, r.top() + 3), Px(selection));    // fill
  // The image is drawn at (3, 3) instead of (4, 4), so its red square begins at 7. Unraised it
  // would begin at 8 and this pixel would not be red.
  EXPECT_EQ(At(img, r.left() + 3 + 4, r.top() + 3 + 4), QColor(255, 0, 0));  // up and left
  // The shadow is drawn at (5, 5) and reaches to 5 + 13 = 18, while the raised square ends at 3 +
  // 13 = 16. Pixel 18 therefore shows the shadow alone.
  EXPECT_EQ(At(img, r.left() + 5 + 13, r.top() + 5 + 13),
            Px(GetSysColour(SysColour::BtnShadow)));  // the shadow, right and down
  SaveScreenshot(&menu, "menu_selected_image");
}

TEST_F(MenuPaintTest, DisabledItemsAreHighlightedAndShowTheGreyImage) {
  menu.setActiveAction(menu.actions()[5]);
  // Stops the test if the menu refused to select a disabled item, since the pixels below mean
  // something only for a selected one.
  ASSERT_EQ(menu.activeAction(), menu.actions()[5]);
  const QImage img = Grab(&menu);
  const QRect r = Item(5);
  EXPECT_EQ(At(img, r.left() + 30, r.top() + 3), Px(selection));
  // A disabled item keeps its image at (4, 4), without raising it, and shows the grey variant of
  // red.
  EXPECT_EQ(At(img, r.left() + 4 + 8, r.top() + 4 + 8),
            Px(BlendTowardWhite(GetSysColour(SysColour::BtnShadow), 85 / 255.0)));
  SaveScreenshot(&menu, "menu_selected_disabled");
}

TEST_F(MenuPaintTest, CheckedItemsWithoutImagesShowACheckOrABullet) {
  const QImage img = Grab(&menu);
  const QRect c = Item(1);
  // Box (left + 1, top + 1) 22 x 23, the glyph 8 pixels in.
  EXPECT_EQ(At(img, c.left() + 1, c.top() + 1), Px(highlight));
  EXPECT_EQ(At(img, c.left() + 3, c.top() + 3), Px(BlendTowardWhite(highlight, 0.85)));
  // The glyph's origin is 1 + 8 = 9 from the item's corner, 1 for the box and 8 inside it.
  EXPECT_EQ(At(img, c.left() + 9, c.top() + 9 + 2), Px(text));      // first stroke, row y + 2
  EXPECT_EQ(At(img, c.left() + 9 + 6, c.top() + 9), Px(text));      // last stroke, row y
  EXPECT_EQ(At(img, c.left() + 9 + 6, c.top() + 9 + 2), Px(BlendTowardWhite(highlight, 0.85)));
  const QRect b = Item(3);
  EXPECT_EQ(At(img, b.left() + 9 + 2, b.top() + 9 + 2), Px(text));  // the bullet's centre
  // The check mark has ink at this very spot, so a blank here proves that the bullet was drawn and
  // not a check.
  EXPECT_EQ(At(img, b.left() + 9 + 6, b.top() + 9), Px(BlendTowardWhite(highlight, 0.85)));
}

TEST_F(MenuPaintTest, AnAcceleratorEndsEighteenPixelsBeforeTheRightEdge) {
  const QImage img = Grab(&menu);
  const QRect r = Item(4);
  int rightmostInk = -1;
  // Columns are scanned from left to right, so later ink overwrites earlier ink and the last dark
  // column, that of the accelerator, remains.
  for (int x = r.left() + 33; x <= r.right(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y)
      if (QColor(img.pixel(x, y)).lightness() < 128) rightmostInk = x;
  EXPECT_LE(rightmostInk, r.left() + r.width() - 18);
  // Together with the check above this leaves a band of 12 pixels: in an item 150 wide the last
  // ink lies beyond 120 and at most at 132.
  EXPECT_GT(rightmostInk, r.left() + r.width() - 18 - 12);
}

TEST_F(MenuPaintTest, APaletteDisplayGetsTheClassicLook) {
  PaletteDisplayProbes probes;
  // The probes are a local object, so they are in place only around the grab and are taken out
  // before the checks, which may not leave a dangling pointer behind.
  SetMenuSystemProbes(&probes);
  menu.setActiveAction(menu.actions()[4]);
  menu.update();
  const QImage img = Grab(&menu);
  SetMenuSystemProbes(nullptr);
  const QRect r = Item(4);
  // A highlight bar over the whole item without image; the others on the button face.
  EXPECT_EQ(At(img, r.left() + 2, r.top() + 3), Px(highlight));
  const QRect p = Item(0);
  EXPECT_EQ(At(img, p.left() + 40, p.top() + 3), Px(face));
  // The classic look draws the unfaded image at (2, 4), so full red appears where the other look
  // shows the faded variant.
  EXPECT_EQ(At(img, p.left() + 2 + 8, p.top() + 2 + 2 + 8), QColor(255, 0, 0));
  SaveScreenshot(img, "menu_classic");
}

TEST_F(MenuTest, TheMainMenuInAMenuBar) {
  QMainWindow window;
  OdMenu menu;
  ASSERT_TRUE(menu.LoadMenu(MenuModeCdToWav));
  menu.LoadToolbar(kMainToolbarId);
  menu.AttachToMenuBar(window.menuBar());
  window.resize(640, 420);
  window.show();
  QApplication::processEvents();
  ASSERT_EQ(window.menuBar()->actions().size(), 5);
  EXPECT_EQ(window.menuBar()->actions()[0]->text(), "&Action");
  OdMenu* action = menu.GetSubMenu(0);
  action->popup(window.mapToGlobal(QPoint(0, window.menuBar()->height())));
  QApplication::processEvents();
  action->setActiveAction(action->actions()[1]);
  QApplication::processEvents();
  // The window and its open menu in one picture.
  QImage shot(window.size(), QImage::Format_RGB32);
  {
    // An open popup is a window of its own and is missing from the main window's grab, so it is
    // painted on top at its own position. The block ends the painter before the picture is saved.
    QPainter p(&shot);
    p.drawPixmap(0, 0, window.grab());
    p.drawPixmap(window.mapFromGlobal(action->pos()), action->grab());
  }
  SaveScreenshot(shot, "menu_main_action");
  action->hide();
  OdMenu* view = menu.GetSubMenu(3);
  // The items are changed while the popup is closed, so it opens with the checks and the greyed
  // entry in place.
  view->CheckMenuItem(kCmdMainBar, MF_CHECKED);
  view->CheckMenuItem(kCmdInfoBar, MF_CHECKED);
  view->EnableMenuItem(kCmdDirectoryTree, MF_GRAYED);
  view->popup(QPoint(0, 0));
  QApplication::processEvents();
  view->setActiveAction(view->actions()[3]);
  SaveScreenshot(view, "menu_main_view");
  view->hide();
}

}  // namespace
