// The freedb settings pages (retrieving order, connection, album tree view), the FreeDB Settings
// dialog around them, the proxy settings dialog and the proxy password prompt: what the user
// sees, what reaches the settings on OK, and that Cancel and Default change nothing stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include "albummanager/AlbumsTreeCtrl.h"
#include "albummanager/FreedbSettingsDlg.h"
#include "albummanager/ProxyPasswordDlg.h"
#include "albummanager/ProxySettingsDlg.h"
#include "controls/BarPainter.h"
#include "controls/ButtonST.h"
#include "controls/PageSelectorList.h"
#include "controls/SettingsPageFrame.h"
#include "freedb/CddbOptions.h"
#include "freedb/FreedbManager.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "tests/albummanager/AlbumTestSupport.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestSupport.h"

namespace {

using Order = CFreedbRetrievePage::Order;

// Finds a control by its object name, which is the control id written in decimal, so id 1001 is
// looked up as "1001" at whatever depth below the parent. A miss is recorded as a failure that
// prints the id, and the null pointer is still returned to the caller.
template <typename T>
T* Child(QWidget& parent, unsigned id) {
  T* child = parent.findChild<T*>(QString::number(id));
  EXPECT_NE(child, nullptr) << id;
  return child;
}

// Near the left edge: a check box or radio button reacts only on its box and label.
void Click(QAbstractButton* button) {
  // ASSERT in a void helper leaves only the helper: the failure is recorded and the calling test
  // goes on.
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Reads the stored tree format back as four ints in the machine's byte order. A missing value or
// one that is not 16 bytes gives four zeros, which no test here expects, so it shows up as a
// failed comparison.
std::array<int, 4> StoredTreeFormat() {
  const auto value = Profile::GetBinary("FreeDB", "TreeFormat");
  std::array<int, 4> format{0, 0, 0, 0};
  if (!value || value->size() != 16) return format;
  std::memcpy(format.data(), value->data(), 16);
  return format;
}

// Writes the words as one binary value of 4 bytes each: two words make an 8-byte value, four make
// the 16 bytes that StoredTreeFormat accepts.
void StoreBinary(const char* name, const std::vector<uint32_t>& words) {
  Profile::WriteBinary("FreeDB", name, words.data(), words.size() * 4);
}

// A page built in a host window of its own, as the settings dialogs build theirs.
class PageTest : public ::testing::Test, private albumtest::WithApp {
protected:
  // The layout belongs to the host and has to exist before Show, which adds the page through
  // host.layout().
  void SetUp() override {
    host.resize(520, 420);
    new QVBoxLayout(&host);
  }
  // Tests write their stored values before this call. A page held as a fixture member already
  // exists by then, so its controls are filled from the profile during this call and not in its
  // constructor.
  void Show(CDlgSettingsPage& page) {
    ASSERT_TRUE(page.CreatePage(&host));
    host.layout()->addWidget(&page);
    host.show();
    // Lets the pending show and layout events run, so that geometry and visibility are settled
    // before a test clicks or measures.
    QApplication::processEvents();
  }
  void TearDown() override {
    // Adding a page to the layout made the host its parent, and a Qt parent deletes its children.
    // The pages are fixture members or held by a unique_ptr, so they are detached here to keep a
    // single owner. Only direct children are taken, which leaves the controls inside a page where
    // they are.
    for (auto* page : host.findChildren<CDlgSettingsPage*>(Qt::FindDirectChildrenOnly))
      page->setParent(nullptr);
  }
  // Declared before the host, so the profile and the folder outlive it: members are destroyed in
  // reverse order, and a derived fixture's page goes even earlier.
  testsupport::ScopedProfile profile;
  testsupport::TempDir dir;
  QWidget host;
};

// ---- Retrieving order ---------------------------------------------------------------------------

class RetrievePageTest : public PageTest {
protected:
  QListWidget& List() { return *page.GetOrderList(); }
  // One string for each row from top to bottom, ending in "+" when the box is checked and "-" in
  // any other state, so order and switches are compared in one step.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < List().count(); ++i)
      rows.push_back(List().item(i)->text().toStdString() +
                     (List().item(i)->checkState() == Qt::Checked ? "+" : "-"));
    return rows;
  }
  CFreedbRetrievePage page;
};

// Two words are 8 bytes while an order has three entries. The stored value is dropped as a whole:
// neither its sequence nor its switched-off second entry shows up in the list or in GetOrder.
TEST_F(RetrievePageTest, AStoredOrderOfAnotherSizeShowsTheFactoryOrder) {
  StoreBinary("RetrievingOrder", {0x00010002u, 0x00000001u});
  Show(page);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"CDPlayer.ini+", "Local Database+", "freedb Server+"}));
  EXPECT_EQ(page.GetOrder(), CFreedbRetrievePage::kFactoryOrder);
}

// An order entry holds the source in its low word (0 CDPlayer.ini, 1 Local Database, 2 freedb
// Server) and its switch in the high word, where 0 is off. Sources that were never toggled keep
// 0xFFFF, while one switched off and on again gets 1, so the two kinds of "on" differ in the
// stored value.
TEST_F(RetrievePageTest, MovingAndTogglingChangeTheOrderThatOkStoresAndTheLookupUses) {
  Show(page);
  auto* up = Child<CButtonST>(page, kIdcRetrieveUp);
  auto* down = Child<CButtonST>(page, kIdcRetrieveDown);
  List().setCurrentRow(0);
  // The selection travels with the moved source, so the second click moves CDPlayer.ini again,
  // from row 1 to row 2. There it is last, and the down button goes off.
  Click(down);
  Click(down);
  EXPECT_EQ(List().currentRow(), 2);
  EXPECT_TRUE(up->isEnabled());
  EXPECT_FALSE(down->isEnabled());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Local Database+", "freedb Server+", "CDPlayer.ini+"}));

  // Space toggles the selected source once; a second press switches it back on with high word 1.
  List().setCurrentRow(1);
  List().setFocus();
  QTest::keyClick(&List(), Qt::Key_Space);
  EXPECT_EQ(Rows()[1], "freedb Server-");
  page.Save();
  // Read through the loader that the lookup uses instead of the raw profile value. Row 1 is source
  // 2 switched off, hence 0x00000002, and its neighbours keep 0xFFFF.
  EXPECT_EQ(CFreedbManager::LoadRetrievingOrder(), (Order{0xFFFF0001u, 0x00000002u, 0xFFFF0000u}));
  QTest::keyClick(&List(), Qt::Key_Space);
  page.Save();
  EXPECT_EQ(CFreedbManager::LoadRetrievingOrder(), (Order{0xFFFF0001u, 0x00010002u, 0xFFFF0000u}));
}

// Every source has a picture, and the selected row shows it as the others do.
TEST_F(RetrievePageTest, EveryRowShowsItsPictureAlsoWhenSelected) {
  Show(page);
  List().setCurrentRow(0);
  for (int i = 0; i < List().count(); ++i) {
    const QIcon icon = List().item(i)->icon();
    const QImage normal = icon.pixmap(16, 16, QIcon::Normal).toImage();
    ASSERT_FALSE(normal.isNull()) << i;
    // A fully transparent pixmap is not null either, so the picture counts as drawn only once a
    // pixel with some opacity is found.
    bool drawn = false;
    for (int y = 0; y < normal.height() && !drawn; ++y)
      for (int x = 0; x < normal.width() && !drawn; ++x) drawn = qAlpha(normal.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn) << List().item(i)->text().toStdString();
    // Unless an icon brings its own Selected pixmap, Qt derives one from the normal picture and
    // may tint it. Comparing the images pixel by pixel catches such a tint.
    EXPECT_EQ(icon.pixmap(16, 16, QIcon::Selected).toImage(), normal) << List().item(i)->text().toStdString();
  }
}

// The current row is set to 0 first, so that the click on row 2 has to change both the selection
// and the check state.
TEST_F(RetrievePageTest, ClickingACheckBoxTogglesThatRowAndSelectsIt) {
  Show(page);
  List().setCurrentRow(0);
  const QRect row = List().visualItemRect(List().item(2));
  // Item views take mouse events on their viewport, and visualItemRect gives viewport coordinates.
  // Ten pixels in from the row's left edge lies on the check box, not on the text.
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
  EXPECT_EQ(List().currentRow(), 2);
  EXPECT_EQ(Rows()[2], "freedb Server-");
  // The row that was current before the click keeps its check: the toggle goes to the clicked row.
  EXPECT_EQ(Rows()[0], "CDPlayer.ini+");
}

// The stored switches 1, 0, 0, 0 and mode 0 are each the opposite of the defaults 0, 1, 1, 1 and
// mode 1. A control that ignored its stored value, or a default that was not applied, therefore
// fails its own check.
TEST_F(RetrievePageTest, StoreSwitchesPathAndTypeRoundTripAndDefaultsComeBackOnlyOnSave) {
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInCDPlayer", 1);
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInLocalDB", 0);
  Profile::WriteInt("FreeDB", "StoreSelectedAlbumsInCDPlayer", 0);
  Profile::WriteInt("FreeDB", "StoreSelectedAlbumsInLocalDB", 0);
  Profile::WriteString("FreeDB", "LocalDBPath", dir.Folder());
  Profile::WriteInt("FreeDB", "LocalDBMode", 0);
  Show(page);
  EXPECT_TRUE(Child<QCheckBox>(page, kIdcRetrieveRetrievedCdPlayer)->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(page, kIdcRetrieveRetrievedLocalDb)->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(page, kIdcRetrieveSelectedCdPlayer)->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(page, kIdcRetrieveSelectedLocalDb)->isChecked());
  EXPECT_EQ(Child<QLineEdit>(page, kIdcRetrievePath)->text().toStdString(), dir.Folder());
  EXPECT_EQ(Child<QComboBox>(page, kIdcRetrieveType)->currentIndex(), 0);
  albumtest::SaveScreenshot(host, "freedb_retrieve_page");

  // Only one switch and the path are edited, so the other values checked after the save show that
  // untouched controls write back what they loaded.
  Click(Child<QCheckBox>(page, kIdcRetrieveSelectedLocalDb));
  Child<QLineEdit>(page, kIdcRetrievePath)->setText("/srv/albums/");
  page.Save();
  EXPECT_EQ(Profile::GetInt("FreeDB", "StoreSelectedAlbumsInLocalDB", -1), 1);
  EXPECT_EQ(Profile::GetInt("FreeDB", "StoreRetrievedAlbumsInCDPlayer", -1), 1);
  EXPECT_EQ(Profile::GetString("FreeDB", "LocalDBPath", ""), "/srv/albums/");
  EXPECT_EQ(Profile::GetInt("FreeDB", "LocalDBMode", -1), 0);

  // SetDefaults works on the controls alone. The mode read next is still the stored 0, and it
  // becomes 1 only through the Save that follows.
  page.SetDefaults();
  EXPECT_EQ(Profile::GetInt("FreeDB", "LocalDBMode", -1), 0);  // nothing stored yet
  page.Save();
  EXPECT_EQ(Profile::GetInt("FreeDB", "StoreRetrievedAlbumsInCDPlayer", -1), 0);
  EXPECT_EQ(Profile::GetInt("FreeDB", "StoreRetrievedAlbumsInLocalDB", -1), 1);
  EXPECT_EQ(Profile::GetInt("FreeDB", "StoreSelectedAlbumsInCDPlayer", -1), 1);
  EXPECT_EQ(Profile::GetInt("FreeDB", "StoreSelectedAlbumsInLocalDB", -1), 1);
  // The expected path is asked of the page instead of being spelled out here; it has to replace
  // the "/srv/albums/" saved above.
  EXPECT_EQ(Profile::GetString("FreeDB", "LocalDBPath", ""), page.GetDefaultLocalDbPath());
  EXPECT_EQ(Profile::GetInt("FreeDB", "LocalDBMode", -1), 1);
  EXPECT_EQ(CFreedbManager::LoadRetrievingOrder(), CFreedbRetrievePage::kFactoryOrder);
}

TEST(FreedbPages, APageIsNotCreatedWithoutAParent) {
  // This is a plain TEST without the fixture that brings up the application, and Qt needs a
  // QApplication before the first widget is constructed.
  albumtest::App();
  CFreedbRetrievePage retrieve;
  CFreedbConnectionPage connection;
  CFreedbTreeViewPage tree;
  EXPECT_FALSE(retrieve.CreatePage(nullptr));
  EXPECT_FALSE(connection.CreatePage(nullptr));
  EXPECT_FALSE(tree.CreatePage(nullptr));
}

// ---- Connection ---------------------------------------------------------------------------------

class ConnectionPageTest : public PageTest {
protected:
  // NoLoad keeps the constructor from reading a configuration, and the file is then set to one in
  // the temporary folder. The folder is a member of the base class, so it already exists here.
  ConnectionPageTest() : options(CCddbOptions::NoLoad{}) {
    options.SetFile(dir.File("CDPLAYER.INI"));
  }
  // A CDPLAYER.INI with two servers (cddbp and http) and the given settings.
  void WriteIni(const std::string& server, const std::string& port, const std::string& email,
                int timeout) {
    // A server line holds host, protocol, port, path, position and description; the cddbp server
    // has "-" where the http one has its CGI path. The server argument need not match either line,
    // which one test uses to get an unmatched server.
    testsupport::WriteFile(
        dir.File("CDPLAYER.INI"),
        "[CDDB]\r\nRemoteServer=" + server + "\r\nRemotePort=" + port +
            "\r\nEmailAddress=" + email + "\r\nRemoteTimeout=" + std::to_string(timeout) +
            "\r\nOPTIONS_CDDB=4\r\nNumServers=2\r\n"
            "Server0=one.example cddbp 8880 - N000.00 W000.00 First place\r\n"
            "Server1=two.example http 80 /~cddb/cddb.cgi N000.00 W000.00 Second place\r\n");
  }
  // Reads the file into a second options object, so the checks see what was written and not what
  // the page's own object holds in memory. SetFile has to come before Load, which would otherwise
  // not read the test's file.
  std::unique_ptr<CCddbOptions> Reloaded() {
    auto read = std::make_unique<CCddbOptions>(CCddbOptions::NoLoad{});
    read->SetFile(dir.File("CDPLAYER.INI"));
    read->Load();
    return read;
  }
  CCddbOptions options;
  // Declared after the options it points to, so it is destroyed before them.
  std::unique_ptr<CFreedbConnectionPage> page;
  // Nothing in the fixture loads the options, so WriteIni and the profile writes have to come
  // first: the values are read while the page is being opened.
  void Open() {
    page = std::make_unique<CFreedbConnectionPage>(nullptr, &options);
    Show(*page);
  }
};

// The stored values differ from the defaults (timeout 45 against 30, 10 connections against 5, the
// full log against the standard one), so a page that showed defaults would fail. The address is
// split at the "@" into two fields and joined again on saving.
TEST_F(ConnectionPageTest, ShowsTheStoredValuesAndOkWritesThemBack) {
  WriteIni("two.example", "80", "me@example.org", 45);
  Profile::WriteInt("FreeDB", "MaxThreadsCount", 10);
  Profile::WriteInt("FreeDB", "Logging", 1);
  Open();
  auto* server = Child<QComboBox>(*page, kIdcConnectionServer);
  EXPECT_EQ(server->count(), 2);
  EXPECT_EQ(server->currentText().toStdString(), "two.example /http/ (Second place)");
  EXPECT_EQ(Child<QSpinBox>(*page, kIdcConnectionTimeout)->value(), 45);
  EXPECT_EQ(Child<QLineEdit>(*page, kIdcConnectionEmailUser)->text(), "me");
  EXPECT_EQ(Child<QLineEdit>(*page, kIdcConnectionEmailHost)->text(), "example.org");
  EXPECT_TRUE(Child<QCheckBox>(*page, kIdcConnectionUseProxy)->isChecked());
  EXPECT_TRUE(Child<QPushButton>(*page, kIdcConnectionProxySettings)->isEnabled());
  EXPECT_EQ(Child<QComboBox>(*page, kIdcConnectionConnections)->currentText(), "10");
  EXPECT_TRUE(Child<QRadioButton>(*page, kIdcConnectionFullLog)->isChecked());
  albumtest::SaveScreenshot(host, "freedb_connection_page");

  server->setCurrentIndex(0);  // a cddbp server: no proxy, but the flag keeps its value
  EXPECT_FALSE(Child<QCheckBox>(*page, kIdcConnectionUseProxy)->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(*page, kIdcConnectionProxySettings)->isEnabled());
  Child<QLineEdit>(*page, kIdcConnectionEmailHost)->setText("mail.example.org");
  Child<QComboBox>(*page, kIdcConnectionConnections)->setCurrentIndex(0);
  Click(Child<QRadioButton>(*page, kIdcConnectionStandardLog));
  page->Save();
  const auto stored = Reloaded();
  // Choosing a list entry changes host, port and protocol together: entry 0 turns two.example, 80,
  // http into one.example, 8880, cddbp.
  EXPECT_EQ(stored->remoteServer, "one.example");
  EXPECT_EQ(stored->remotePort, "8880");
  EXPECT_FALSE(stored->useHttp);
  // The proxy box is disabled for a cddbp server but stays checked, and its check state is what
  // gets stored.
  EXPECT_TRUE(stored->useProxy);
  EXPECT_EQ(stored->timeout, 45);
  EXPECT_EQ(stored->emailAddress, "me@mail.example.org");
  // The submission address has no field of its own in this test; it receives the same joined
  // address as the one above.
  EXPECT_EQ(stored->submitEmailAddress, "me@mail.example.org");
  EXPECT_EQ(Profile::GetInt("FreeDB", "MaxThreadsCount", 0), 1);
  EXPECT_EQ(Profile::GetInt("FreeDB", "Logging", -1), 0);
}

// Four odd inputs go through one save. A server missing from the list shows no selection and is
// saved as the first entry, and a bare "someone" gets the default host appended.
TEST_F(ConnectionPageTest, UnmatchedServerUnknownCountBadTimeoutAndBareAddressGetTheirFallbacks) {
  WriteIni("elsewhere.example", "8880", "someone", 30);
  Profile::WriteInt("FreeDB", "MaxThreadsCount", 7);
  Open();
  EXPECT_EQ(Child<QComboBox>(*page, kIdcConnectionServer)->currentIndex(), -1);
  // 7 is not among the offered counts, so 3 is selected and later saved. This fallback is not the
  // default: SetDefaults selects 5.
  EXPECT_EQ(Child<QComboBox>(*page, kIdcConnectionConnections)->currentText(), "3");
  EXPECT_EQ(Child<QLineEdit>(*page, kIdcConnectionEmailUser)->text(), "someone");
  EXPECT_EQ(Child<QLineEdit>(*page, kIdcConnectionEmailHost)->text(), "");
  auto* timeout = Child<QSpinBox>(*page, kIdcConnectionTimeout);
  // The text is cleared in the spin box's inner line edit, because setValue could only put in
  // another number and never an empty field.
  timeout->findChild<QLineEdit*>()->clear();
  page->Save();
  const auto stored = Reloaded();
  EXPECT_EQ(stored->remoteServer, "one.example");
  // 30 is both the value written to the file above and the default that SetDefaults shows.
  EXPECT_EQ(stored->timeout, 30);
  EXPECT_EQ(stored->emailAddress, std::string("someone@") + kDefaultEmailHost);
  EXPECT_EQ(Profile::GetInt("FreeDB", "MaxThreadsCount", 0), 3);

  // A typed value outside the spin's range is clamped to it.
  timeout->findChild<QLineEdit*>()->setText("2");
  // Setting the inner line edit's text does not finish the editing, so interpretText makes the
  // spin box take it in at once. The typed 2 ends up stored as 5.
  timeout->interpretText();
  page->Save();
  EXPECT_EQ(Reloaded()->timeout, 5);
}

// Checks both places that must stay unchanged, the options object in memory and the file, while
// the controls already show the defaults.
TEST_F(ConnectionPageTest, DefaultsChangeOnlyTheControlsUntilSave) {
  WriteIni("two.example", "80", "me@example.org", 45);
  Open();
  page->SetDefaults();
  EXPECT_EQ(options.remoteServer, "two.example");
  EXPECT_EQ(Child<QSpinBox>(*page, kIdcConnectionTimeout)->value(), 30);
  EXPECT_EQ(Child<QLineEdit>(*page, kIdcConnectionEmailUser)->text(), "freedb");
  EXPECT_FALSE(Child<QCheckBox>(*page, kIdcConnectionUseProxy)->isChecked());
  EXPECT_EQ(Child<QComboBox>(*page, kIdcConnectionConnections)->currentText(), "5");
  EXPECT_EQ(Reloaded()->remoteServer, "two.example");
}

// ---- Proxy settings -----------------------------------------------------------------------------

class ProxyDialogTest : public ::testing::Test, private albumtest::WithApp {
protected:
  // The options are filled in memory only and no file is set. Authentication is on with a stored
  // password, so the dialog opens with its user and password fields enabled.
  ProxyDialogTest() : options(CCddbOptions::NoLoad{}) {
    options.proxyServer = "proxy.example";
    options.proxyPort = "3128";
    options.proxyUser = "alice";
    options.proxyPassword = "secret";
    options.proxyAuthentication = true;
  }
  CCddbOptions options;
};

// Enabling works on two levels: the authentication box governs the two radio buttons, and the
// choice between them governs the user and password fields.
TEST_F(ProxyDialogTest, AuthenticationSwitchesEnableTheirControlsAndOkStoresEveryEdit) {
  CProxySettingsDlg dialog(&options);
  dialog.show();
  auto* auth = Child<QCheckBox>(dialog, kIdcProxySettingsAuthentication);
  auto* ask = Child<QRadioButton>(dialog, kIdcProxySettingsAskPassword);
  auto* stored = Child<QRadioButton>(dialog, kIdcProxySettingsUseStored);
  auto* user = Child<QLineEdit>(dialog, kIdcProxySettingsUser);
  auto* password = Child<QLineEdit>(dialog, kIdcProxySettingsPassword);
  EXPECT_TRUE(stored->isChecked());
  EXPECT_TRUE(user->isEnabled());
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  albumtest::SaveScreenshot(dialog, "freedb_proxy_settings");

  Click(ask);
  EXPECT_FALSE(user->isEnabled());
  EXPECT_FALSE(password->isEnabled());
  // Switching authentication off disables the radio buttons without changing the choice made, so
  // OK still stores askProxyPassword as true next to proxyAuthentication as false.
  Click(auth);
  EXPECT_FALSE(ask->isEnabled());
  EXPECT_FALSE(stored->isEnabled());

  auto* port = Child<QLineEdit>(dialog, kIdcProxySettingsPort);
  port->clear();
  // The field drops letters and stops after five digits: of 8a0x80123 the digits are 8080123, and
  // the first five give 80801.
  QTest::keyClicks(port, "8a0x80123");
  EXPECT_EQ(port->text(), "80801");
  // The user field is disabled by now, but setText still works from code, and OK stores the name
  // all the same.
  user->setText("bob");
  Click(Child<QPushButton>(dialog, IDOK));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(options.proxyAuthentication);
  EXPECT_TRUE(options.askProxyPassword);
  EXPECT_EQ(options.proxyPort, "80801");
  EXPECT_EQ(options.proxyUser, "bob");
  EXPECT_EQ(options.proxyPassword, "");  // asked for at connection time, never kept
}

// One text and one switch are edited, so a dialog that wrote to the options while being edited
// would be caught by either check.
TEST_F(ProxyDialogTest, CancelLeavesEveryOptionAsItWas) {
  CProxySettingsDlg dialog(&options);
  dialog.show();
  Child<QLineEdit>(dialog, kIdcProxySettingsHost)->setText("other.example");
  Click(Child<QCheckBox>(dialog, kIdcProxySettingsAuthentication));
  Click(Child<QPushButton>(dialog, IDCANCEL));
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(options.proxyServer, "proxy.example");
  EXPECT_TRUE(options.proxyAuthentication);
  EXPECT_EQ(options.proxyPassword, "secret");
}

// ---- Proxy password prompt ----------------------------------------------------------------------

TEST(ProxyPasswordPrompt, PresetNameIsSelectedAndCancelKeepsThePresetValues) {
  // There is no fixture here, so the application has to be brought up before the prompt is
  // constructed.
  albumtest::App();
  CProxyPasswordDlg prompt;
  const std::string user = "alice", password = "old";
  // A null pointer leaves that value as it is: the second call passes no name, and "alice" is
  // still there afterwards.
  prompt.SetCredentials(&user, nullptr);
  prompt.SetCredentials(nullptr, &password);
  // Has to be set up before exec, which blocks in its own event loop until the prompt closes. The
  // callback runs inside that loop and is what ends it.
  guitest::WhenReady([&] { return prompt.isVisible(); }, [&] {
    auto* edit = prompt.findChild<QLineEdit*>(QString::number(kIdcProxyPasswordUserEdit));
    EXPECT_TRUE(edit->hasFocus());
    // With the whole name selected, typing replaces it instead of adding to it.
    EXPECT_EQ(edit->selectedText(), "alice");
    albumtest::SaveScreenshot(prompt, "freedb_proxy_password");
    QTest::keyClicks(edit, "bob");
    prompt.reject();
  });
  EXPECT_EQ(prompt.exec(), QDialog::Rejected);
  EXPECT_EQ(prompt.GetUserName(), "alice");
  EXPECT_EQ(prompt.GetPassword(), "old");

  // A second run of the same prompt, now accepted. The name comes out as exactly "bob", so the
  // typing again replaced what the field held, and the cleared password is returned as an empty
  // string, not as the preset "old".
  guitest::WhenReady([&] { return prompt.isVisible(); }, [&] {
    QTest::keyClicks(prompt.findChild<QLineEdit*>(QString::number(kIdcProxyPasswordUserEdit)), "bob");
    prompt.findChild<QLineEdit*>(QString::number(kIdcProxyPasswordPasswordEdit))->clear();
    Click(prompt.findChild<QPushButton*>(QString::number(IDOK)));
  });
  EXPECT_EQ(prompt.exec(), QDialog::Accepted);
  EXPECT_EQ(prompt.GetUserName(), "bob");
  EXPECT_EQ(prompt.GetPassword(), "");
}

// ---- Album tree view ----------------------------------------------------------------------------

class TreeViewPageTest : public PageTest {
protected:
  // The chain from the root: each level's name with "+" when on, "-" when off.
  std::vector<std::string> Chain() {
    std::vector<std::string> chain;
    CAlbumsTreeCtrl& tree = *page.GetTree();
    // Each level has a single child, so following the first child until the index is invalid
    // visits the whole chain. State image 2 is the checked one.
    for (QModelIndex n = tree.model()->index(0, 0, {}); n.isValid(); n = tree.model()->index(0, 0, n))
      chain.push_back(tree.GetItemText(n).toStdString() + (tree.GetItemStateImage(n) == 2 ? "+" : "-"));
    return chain;
  }
  // Level 0 is the top of the chain and level 3 takes three steps down. The walk starts at the
  // root on each call, so no model index is kept across a move that rearranges the tree.
  void Select(int level) {
    CAlbumsTreeCtrl& tree = *page.GetTree();
    QModelIndex n = tree.model()->index(0, 0, {});
    for (int i = 0; i < level; ++i) n = tree.model()->index(0, 0, n);
    tree.setCurrentIndex(n);
  }
  CFreedbTreeViewPage page;
};

// Nothing is stored, so the factory format shows. Category, Artist, Album and Disk ID are stored
// as 1 to 4 and an unused place as -1, so the switched-off Disk ID gives 1, 2, 3, -1.
TEST_F(TreeViewPageTest, FactoryFormatShowsTheFourLevelsAndOkStoresItAgain) {
  Show(page);
  EXPECT_EQ(Chain(), (std::vector<std::string>{"Category+", "Artist+", "Album+", "Disk ID-"}));
  albumtest::SaveScreenshot(host, "freedb_treeview_page");
  page.Save();
  EXPECT_EQ(StoredTreeFormat(), (std::array<int, 4>{1, 2, 3, -1}));
}

// 0xFFFFFFFF is -1 when read as an int, so only level 2, Artist, is on. The remaining levels
// follow it switched off, in their factory sequence.
TEST_F(TreeViewPageTest, AStoredFormatShowsItsLevelsOnAndTheOthersAfterThem) {
  StoreBinary("TreeFormat", {2, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
  Show(page);
  EXPECT_EQ(Chain(), (std::vector<std::string>{"Artist+", "Category-", "Album-", "Disk ID-"}));
}

TEST_F(TreeViewPageTest, MovingAndTogglingLevelsGiveTheStoredFormat) {
  Show(page);
  Select(3);
  auto* up = Child<CButtonST>(page, kIdcTreeViewUp);
  auto* down = Child<CButtonST>(page, kIdcTreeViewDown);
  EXPECT_FALSE(down->isEnabled());
  // Each click moves the selected level up by one and the selection goes along, so three clicks
  // carry Disk ID from level 3 to the top, where the up button goes off.
  for (int i = 0; i < 3; ++i) Click(up);
  EXPECT_FALSE(up->isEnabled());
  EXPECT_EQ(page.GetTree()->GetItemText(page.GetTree()->currentIndex()), "Disk ID");
  page.GetTree()->setFocus();
  QTest::keyClick(page.GetTree(), Qt::Key_Space);
  EXPECT_EQ(Chain(), (std::vector<std::string>{"Disk ID+", "Category+", "Artist+", "Album+"}));
  page.Save();
  EXPECT_EQ(StoredTreeFormat(), (std::array<int, 4>{4, 1, 2, 3}));

  // The toggle button works on the current level, so each one is selected first. All four were on,
  // and all end up off.
  for (int level = 0; level < 4; ++level) {
    Select(level);
    Click(Child<CButtonST>(page, kCmdToggleLevel));
  }
  EXPECT_EQ(Chain(), (std::vector<std::string>{"Disk ID-", "Category-", "Artist-", "Album-"}));
  page.Save();
  // With every level off, the first of the chain is still stored as used, here Disk ID as 4, so
  // the saved format keeps at least one level.
  EXPECT_EQ(StoredTreeFormat(), (std::array<int, 4>{4, -1, -1, -1}));

  // Brings back the sequence as well as the switches, without a save or reopening the page.
  page.SetDefaults();
  EXPECT_EQ(Chain(), (std::vector<std::string>{"Category+", "Artist+", "Album+", "Disk ID-"}));
}

// ---- The FreeDB Settings dialog -----------------------------------------------------------------

class FreedbSettingsDlgTest : public ::testing::Test, private albumtest::WithApp {
protected:
  // The dialog works on the global options, so these are pointed at a file in the temporary folder
  // for the length of the test. The old file name is read in the initializer list, before the body
  // replaces it, and the destructor puts it back.
  FreedbSettingsDlgTest() : savedFile(theCddbOptions.GetFile()) {
    theCddbOptions.SetFile(dir.File("CDPLAYER.INI"));
  }
  ~FreedbSettingsDlgTest() override { theCddbOptions.SetFile(savedFile); }
  testsupport::ScopedProfile profile;
  testsupport::TempDir dir;
  testsupport::ScriptedMessageBox boxes;
  std::string savedFile;
};

// Page 0 is the retrieving order, 1 the connection and 2 the tree view, whose caption reads
// "Advanced Settings". The loop ends on page 2, so that caption is the one checked after it.
TEST_F(FreedbSettingsDlgTest, OpensOnRetrievingOrderAndShowsThePageOfTheClickedIcon) {
  CFreedbSettingsDlg dialog;
  dialog.show();
  CSettingsPageFrame& frame = *dialog.GetFrame();
  EXPECT_EQ(frame.GetShownPage(), 0);
  EXPECT_EQ(frame.GetCaption()->text(), "Retrieving Order Settings");
  guitest::SaveScreenshot(&dialog, "freedb_settings_retrieve");
  for (int i : {1, 2}) {
    const QRect item = frame.GetSelector()->GetItemRect(i);
    QTest::mouseMove(frame.GetSelector(), item.center());
    QTest::mouseClick(frame.GetSelector(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(frame.GetShownPage(), i);
    EXPECT_TRUE(frame.GetPage(i)->isVisible());
    EXPECT_FALSE(frame.GetPage(0)->isVisible());
  }
  EXPECT_EQ(frame.GetCaption()->text(), "Advanced Settings");
  guitest::SaveScreenshot(&dialog, "freedb_settings_advanced");
  frame.SelectPage(1);
  guitest::SaveScreenshot(&dialog, "freedb_settings_connection");
}

TEST_F(FreedbSettingsDlgTest, EveryPageAtTheDefaultSizeShowsItsControlsWhole) {
  // The hook is static and outlives any dialog. It is set before the dialog is built, and the
  // inner block destroys the dialog before the hook is emptied again. This one opens nothing and
  // reports false.
  CFreedbConnectionPage::SetServerListWindow([](CFreedbSession&, QWidget*) { return false; });
  {
    CFreedbSettingsDlg dialog;
    dialog.show();
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
      dialog.GetFrame()->SelectPage(i);
      QApplication::processEvents();
      const std::string where = "FreeDB settings page " + std::to_string(i);
      // Comparing the joined faults with an empty string makes a failure print the faults
      // themselves, each run labelled with its page number.
      EXPECT_EQ(guitest::JoinLines(guitest::LayoutFaults(&dialog, where)), "");
      EXPECT_EQ(guitest::JoinLines(guitest::LiteralAmpersands(&dialog, where)), "");
    }
    // The server list button's caption fits beside its icon.
    dialog.GetFrame()->SelectPage(1);
    auto* getList = dialog.GetConnectionPage().findChild<CButtonST*>(QString::number(kIdcConnectionGetList));
    ASSERT_TRUE(getList && getList->isVisible());
    // TextShowMnemonic leaves the "&" of the shortcut out of the measured width, as it is not
    // drawn. The button must hold the icon, 3 pixels and this width.
    const int caption = getList->fontMetrics().size(Qt::TextShowMnemonic, getList->text()).width();
  EXPECT_GE(getList->width(), getList->GetIconWidth() + 3 + caption);
    guitest::SaveScreenshot(&dialog, "freedb_settings_connection_server_list");
  }
  CFreedbConnectionPage::SetServerListWindow({});
}

// Page 0 is edited, page 1 is reset and page 2 is never shown. After OK the edit is stored, the
// reset is stored, and so is the untouched tree format.
TEST_F(FreedbSettingsDlgTest, DefaultResetsOnlyTheCurrentPageAndOkSavesEveryPage) {
  Profile::WriteInt("FreeDB", "Logging", 1);
  CFreedbSettingsDlg dialog;
  dialog.show();
  // edited on page 0
  Click(dialog.GetRetrievePage().findChild<QCheckBox*>(QString::number(kIdcRetrieveRetrievedCdPlayer)));
  dialog.GetFrame()->SelectPage(1);
  // The answer is queued before the click, because the question is asked and answered while the
  // click is being handled.
  boxes.Answer(MsgBox::Yes);
  Click(dialog.findChild<QPushButton*>(QString::number(kIdcFreedbSettingsDefault)));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Are you sure to set default settings for the current page?");
  EXPECT_TRUE(Child<QRadioButton>(dialog.GetConnectionPage(), kIdcConnectionStandardLog)->isChecked());
  // The radio button already shows the default, yet the profile keeps its 1 until OK writes 0.
  EXPECT_EQ(Profile::GetInt("FreeDB", "Logging", -1), 1);
  Click(dialog.findChild<QPushButton*>(QString::number(IDOK)));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Profile::GetInt("FreeDB", "Logging", -1), 0);
  // The default for this switch is 0, so the stored 1 shows that resetting page 1 left the edit on
  // page 0 alone.
  EXPECT_EQ(Profile::GetInt("FreeDB", "StoreRetrievedAlbumsInCDPlayer", -1), 1);
  EXPECT_EQ(StoredTreeFormat(), (std::array<int, 4>{1, 2, 3, -1}));
}

TEST_F(FreedbSettingsDlgTest, CancelStoresNothingAndLeavesTheOptionsInMemoryAlone) {
  // The file does not exist in the fresh folder, so this sets the global options to a known state,
  // whose proxy server is kept for the comparison at the end.
  theCddbOptions.Load();
  const std::string proxy = theCddbOptions.proxyServer;
  CFreedbSettingsDlg dialog;
  dialog.show();
  dialog.GetFrame()->SelectPage(1);
  // The proxy controls are disabled for a cddbp server, so an http one has to be chosen before
  // they can be clicked.
  Child<QComboBox>(dialog.GetConnectionPage(), kIdcConnectionServer)->setCurrentIndex(1);  // an http server
  Click(dialog.GetConnectionPage().findChild<QCheckBox*>(QString::number(kIdcConnectionUseProxy)));
  // Set up before the click on the proxy button, which returns only when the modal proxy dialog
  // has closed. The cast makes sure that it is this dialog that is active and not another modal
  // window.
  guitest::WhenReady([] { return dynamic_cast<CProxySettingsDlg*>(QApplication::activeModalWidget()); },
                     [] {
                       auto* proxyDialog = QApplication::activeModalWidget();
                       Child<QLineEdit>(*proxyDialog, kIdcProxySettingsHost)->setText("proxy.example");
                       Click(proxyDialog->findChild<QPushButton*>(QString::number(IDOK)));
                     });
  Click(dialog.GetConnectionPage().findChild<QPushButton*>(QString::number(kIdcConnectionProxySettings)));
  // OK in the proxy dialog hands the new host to the page's pending copy only, which is why
  // rejecting the outer dialog can still drop it.
  EXPECT_EQ(dialog.GetConnectionPage().GetPendingProxy().proxyServer, "proxy.example");
  boxes.Answer(MsgBox::Yes);
  Click(dialog.findChild<QPushButton*>(QString::number(kIdcFreedbSettingsDefault)));
  dialog.reject();
  EXPECT_EQ(theCddbOptions.proxyServer, proxy);
  EXPECT_FALSE(theCddbOptions.useProxy);
  // Asks whether a value exists at all: a stored default would look the same as no value when read
  // with a fallback.
  EXPECT_FALSE(Profile::HasValue("FreeDB", "RetrievingOrder"));
  EXPECT_FALSE(Profile::HasValue("FreeDB", "MaxThreadsCount"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("CDPLAYER.INI")));
}

}  // namespace
