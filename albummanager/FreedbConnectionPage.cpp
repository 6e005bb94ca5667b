/*
 * Builds a settings page whose widgets edit the freedb options, and writes them back in one go.
 * OnInitDialog creates the widgets and fills them from the loaded options; until then m_server is
 * null, and Save and SetDefaults do nothing. The proxy details go through a pending copy, m_proxy,
 * which the proxy dialog edits and Save copies into the options. The number of connections and the
 * logging level are kept outside the options object, directly in the profile.
 */
#include "albummanager/FreedbConnectionPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "albummanager/AlbumIcons.h"
#include "albummanager/ProxySettingsDlg.h"
#include "controls/ButtonST.h"
#include "core/Lng.h"
#include "freedb/CddbOptions.h"
#include "freedb/FreedbSession.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

namespace {

constexpr const char kSection[] = "FreeDB";
constexpr int kConnectionCounts[] = {1, 3, 5, 10, 20};

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }

CFreedbConnectionPage::ServerListWindow& ServerList() {
  static CFreedbConnectionPage::ServerListWindow window;
  return window;
}

// Qt stacks override cursors, so each set needs its own restore; tying the pair to a scope keeps
// them balanced on an early return or an exception too.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// useProxy is not among the copied fields: it comes from the check box, while these six belong to
// the proxy dialog. A new proxy field has to be added here, or edits to it do not reach the
// options.
void CFreedbConnectionPage::CopyProxySettings(const CCddbOptions& from, CCddbOptions& to) {
  to.proxyServer = from.proxyServer;
  to.proxyPort = from.proxyPort;
  to.proxyUser = from.proxyUser;
  to.proxyPassword = from.proxyPassword;
  to.proxyAuthentication = from.proxyAuthentication;
  to.askProxyPassword = from.askProxyPassword;
}

void CFreedbConnectionPage::SetServerListWindow(ServerListWindow window) {
  ServerList() = std::move(window);
}

// m_proxy is built with NoLoad because OnInitDialog fills it from the options anyway. Options
// passed in by a caller stay the caller's and must outlive the page.
CFreedbConnectionPage::CFreedbConnectionPage(QWidget* parent, CCddbOptions* options)
    : CDlgSettingsPage(kDlgFreedbConnection, 0, parent),
      m_options(options != nullptr ? options : &theCddbOptions),
      m_proxy(CCddbOptions::NoLoad{}) {}

CFreedbConnectionPage::~CFreedbConnectionPage() = default;

bool CFreedbConnectionPage::CreatePage(QWidget* parent) {
  if (parent == nullptr) return false;
  return CDlgSettingsPage::CreatePage(parent);
}

void CFreedbConnectionPage::OnInitDialog() {
  auto* serverLabel = new QLabel(Text(kStrFreedbServerLabel), this);
  serverLabel->setObjectName(QString::number(kIdcConnectionServerLabel));
  m_server = new QComboBox(this);
  m_server->setObjectName(QString::number(kIdcConnectionServer));
  m_server->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_server->setMinimumContentsLength(30);
  serverLabel->setBuddy(m_server);
  m_getList = new CButtonST(this);
  m_getList->setObjectName(QString::number(kIdcConnectionGetList));
  m_getList->setText(Text(kStrGetServerList));
  m_getList->SetIcon(ThemeIcon("view-refresh").pixmap(16, 16), ThemeIcon("view-refresh").pixmap(16, 16));
  const QString listTip = Text(kStrGetServerList);
  m_getList->SetTooltipText(&listTip);
  m_getList->setVisible(static_cast<bool>(ServerList()));
  m_useProxy = new QCheckBox(Text(kStrUseProxy), this);
  m_useProxy->setObjectName(QString::number(kIdcConnectionUseProxy));
  m_proxySettings = new CButtonST(this);
  m_proxySettings->setObjectName(QString::number(kIdcConnectionProxySettings));
  m_proxySettings->setText(Text(kStrProxySettingsButton));
  const QString proxyTip = Text(kStrProxySettingsButton);
  m_proxySettings->SetTooltipText(&proxyTip);
  connect(m_server, &QComboBox::currentIndexChanged, this, [this] { OnServerChanged(); });
  connect(m_getList, &QPushButton::clicked, this, [this] { OnGetServerList(); });
  // clicked is emitted for the user's clicks and not for setChecked, so code that sets the check
  // box calls UpdateProxyButton itself.
  connect(m_useProxy, &QCheckBox::clicked, this, [this] { UpdateProxyButton(); });
  connect(m_proxySettings, &QPushButton::clicked, this, [this] { OnProxySettings(); });

  auto* timeoutLabel = new QLabel(Text(kStrTimeout), this);
  timeoutLabel->setObjectName(QString::number(kIdcConnectionTimeoutLabel));
  m_timeout = new QSpinBox(this);
  m_timeout->setObjectName(QString::number(kIdcConnectionTimeout));
  // A typed 3 becomes 5 when the editing ends. While typing is unfinished the text can still lie
  // outside the range, which is why Save checks it once more.
  m_timeout->setRange(5, 999);
  m_timeout->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  timeoutLabel->setBuddy(m_timeout);
  auto* seconds = new QLabel(Text(kStrSeconds), this);
  seconds->setObjectName(QString::number(kIdcConnectionSecondsLabel));

  auto* emailLabel = new QLabel(Text(kStrEmail), this);
  emailLabel->setObjectName(QString::number(kIdcConnectionEmailLabel));
  m_emailUser = new QLineEdit(this);
  m_emailUser->setObjectName(QString::number(kIdcConnectionEmailUser));
  m_emailUser->setMaxLength(50);
  emailLabel->setBuddy(m_emailUser);
  auto* at = new QLabel("@", this);
  at->setObjectName(QString::number(kIdcConnectionAtSign));
  m_emailHost = new QLineEdit(this);
  m_emailHost->setObjectName(QString::number(kIdcConnectionEmailHost));
  m_emailHost->setMaxLength(50);

  auto* connectionsLabel = new QLabel(Text(kStrMaximumConnections), this);
  connectionsLabel->setObjectName(QString::number(kIdcConnectionConnectionsLabel));
  m_connections = new QComboBox(this);
  m_connections->setObjectName(QString::number(kIdcConnectionConnections));
  connectionsLabel->setBuddy(m_connections);

  auto* logGroup = new QGroupBox(Text(kStrLoggingLevel), this);
  logGroup->setObjectName(QString::number(kIdcConnectionLogGroup));
  m_standardLog = new QRadioButton(Text(kStrStandardLogging), logGroup);
  m_standardLog->setObjectName(QString::number(kIdcConnectionStandardLog));
  m_fullLog = new QRadioButton(Text(kStrFullLogging), logGroup);
  m_fullLog->setObjectName(QString::number(kIdcConnectionFullLog));
  auto* logLayout = new QVBoxLayout(logGroup);
  logLayout->addWidget(m_standardLog);
  logLayout->addWidget(m_fullLog);

  auto* grid = new QGridLayout;
  grid->addWidget(serverLabel, 0, 0, 1, 4);
  grid->addWidget(m_server, 1, 0, 1, 4);
  auto* serverButtons = new QHBoxLayout;
  serverButtons->addWidget(m_getList);
  serverButtons->addStretch();
  grid->addLayout(serverButtons, 2, 0, 1, 4);
  auto* proxyRow = new QHBoxLayout;
  proxyRow->addWidget(m_useProxy);
  proxyRow->addStretch();
  proxyRow->addWidget(m_proxySettings);
  grid->addLayout(proxyRow, 3, 0, 1, 4);
  grid->addWidget(timeoutLabel, 4, 0);
  auto* timeoutRow = new QHBoxLayout;
  timeoutRow->addWidget(m_timeout);
  timeoutRow->addWidget(seconds);
  timeoutRow->addStretch();
  grid->addLayout(timeoutRow, 4, 1, 1, 3);
  grid->addWidget(emailLabel, 5, 0);
  grid->addWidget(m_emailUser, 5, 1);
  grid->addWidget(at, 5, 2);
  grid->addWidget(m_emailHost, 5, 3);
  grid->addWidget(connectionsLabel, 6, 0, 1, 2);
  grid->addWidget(m_connections, 6, 2, 1, 2, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(grid);
  layout->addWidget(logGroup);
  layout->addStretch();

  m_options->Load();
  CopyProxySettings(*m_options, m_proxy);
  m_timeout->setValue(m_options->timeout);
  FillServerCombo(m_options->remoteServer, m_options->remotePort);
  const std::string& address = m_options->emailAddress;
  // The address is cut at its first at sign. Without one find gives npos: substr(0, npos) then
  // puts the whole text in the user field and the host field stays empty.
  const size_t sign = address.find('@');
  m_emailUser->setText(QString::fromStdString(address.substr(0, sign)));
  m_emailHost->setText(sign == std::string::npos ? QString()
                                                 : QString::fromStdString(address.substr(sign + 1)));
  m_useProxy->setChecked(m_options->useProxy);
  UpdateProxyButton();
  for (int count : kConnectionCounts) m_connections->addItem(QString::number(count), count);
  // The two calls make a fallback: 3 is in the list and gets selected first, and the stored count
  // then replaces it if the list has it. A stored 10 selects 10; a stored 7 is not found and 3
  // stays; with nothing stored 5 is selected.
  SelectConnections(3);
  SelectConnections(Profile::GetInt(kSection, "MaxThreadsCount", 5));
  (Profile::GetInt(kSection, "Logging", 0) != 0 ? m_fullLog : m_standardLog)->setChecked(true);
}

void CFreedbConnectionPage::SelectConnections(int count) {
  const int index = m_connections->findData(count);
  if (index >= 0) m_connections->setCurrentIndex(index);
}

// Rebuilds the combo from the options' server list, so that item i in the combo is server i in the
// options. OnServerChanged and Save index the options by the combo position and depend on this.
void CFreedbConnectionPage::FillServerCombo(const std::string& host, const std::string& port) {
  WaitCursor wait;
  if (m_options->GetServerCount() == 0) m_options->AddBuiltInServers();
  // The blocker keeps clear, addItem and setCurrentIndex from running OnServerChanged on a
  // half-filled combo; the direct call at the end does it once for the final selection.
  const QSignalBlocker quiet(m_server);
  m_server->clear();
  int match = -1;
  for (int i = 0; i < m_options->GetServerCount(); ++i) {
    const CServerSite& site = m_options->GetServer(i);
    m_server->addItem(QString::fromStdString(site.host + " /" + site.protocol + "/ (" +
                                             site.description + ")"));
    if (site.host == host && site.port == port) match = i;
  }
  m_server->setCurrentIndex(match);
  OnServerChanged();
}

// With no selection (-1) the check box stays enabled, and that test comes first so that GetServer
// does not get -1. For a cddbp server the box is disabled but keeps its check, which counts again
// with a server of another protocol and which Save stores as it stands.
void CFreedbConnectionPage::OnServerChanged() {
  const int selected = m_server->currentIndex();
  m_useProxy->setEnabled(selected < 0 || m_options->GetServer(selected).protocol != "cddbp");
  UpdateProxyButton();
}

void CFreedbConnectionPage::UpdateProxyButton() {
  m_proxySettings->EnableWindow(m_useProxy->isEnabled() && m_useProxy->isChecked());
}

// After OK the options are loaded again to pick up the fetched list, and the combo goes to the
// server they name; an unsaved choice in the combo is not carried over. On Cancel nothing changes
// here.
void CFreedbConnectionPage::OnGetServerList() {
  if (!ServerList()) return;
  CFreedbSession session;
  if (ServerList()(session, this)) {
    m_options->Load();
    FillServerCombo(m_options->remoteServer, m_options->remotePort);
  }
}

void CFreedbConnectionPage::OnProxySettings() {
  CProxySettingsDlg dialog(&m_proxy, this);
  dialog.exec();
}

void CFreedbConnectionPage::Save() {
  if (m_server == nullptr) return;
  bool parsed = false;
  const int timeout = m_timeout->cleanText().toInt(&parsed);
  // Text that is no number, zero, a negative number or one above 999 gives 30; a smaller valid
  // number is raised to 5. So 3 is stored as 5, 45 as 45 and an empty field as 30.
  m_options->timeout = !parsed || timeout <= 0 || timeout > 999 ? 30 : std::max(timeout, 5);

  // When the combo has no selection its index is -1 and the first server is taken. That needs a
  // list that is not empty, which is what FillServerCombo adds the built-in servers for.
  const int selected = m_server->currentIndex() >= 0 ? m_server->currentIndex() : 0;
  const CServerSite& site = m_options->GetServer(selected);
  m_options->remoteServer = site.host;
  m_options->remotePort = site.port;
  m_options->httpPath = site.path;
  m_options->useHttp = site.protocol != "cddbp";

  std::string user = m_emailUser->text().trimmed().toStdString();
  std::string host = m_emailHost->text().trimmed().toStdString();
  // The two parts are filled in separately, so a user name alone still gets the default host,
  // which the profile can override.
  if (user.empty()) user = "freedb";
  if (host.empty()) host = Profile::GetString(kSection, "DefaultEmailHost", kDefaultEmailHost);
  m_options->emailAddress = user + "@" + host;
  m_options->submitEmailAddress = m_options->emailAddress;
  m_options->useProxy = m_useProxy->isChecked();
  CopyProxySettings(m_proxy, *m_options);
  Profile::WriteInt(kSection, "MaxThreadsCount", m_connections->currentData().toInt());
  Profile::WriteInt(kSection, "Logging", m_fullLog->isChecked() ? 1 : 0);
  m_options->Save();
}

void CFreedbConnectionPage::SetDefaults() {
  if (m_server == nullptr) return;
  m_timeout->setValue(30);
  // Only the combo changes: the options take the server when the page is saved.
  FillServerCombo(kDefaultFreedbHost, kDefaultCddbpPort);
  m_emailUser->setText("freedb");
  m_emailHost->setText(
      QString::fromStdString(Profile::GetString(kSection, "DefaultEmailHost", kDefaultEmailHost)));
  // Just the use of the proxy is switched off; the server, port and credentials held in m_proxy
  // stay as edited.
  m_useProxy->setChecked(false);
  UpdateProxyButton();
  SelectConnections(5);
  m_standardLog->setChecked(true);
}
