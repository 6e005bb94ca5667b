/*
 * Edits the proxy fields of a CCddbOptions that belongs to the caller. The constructor builds the
 * controls, loads them from the options and then sets their enabled states once; after that,
 * clicks on the check box and changes of the radio buttons keep those states up to date. The
 * options change only in accept, so a cancelled dialog leaves them as they were.
 */
#include "albummanager/ProxySettingsDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "controls/DialogButtons.h"
#include "core/Lng.h"
#include "freedb/CddbOptions.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {
QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }
}  // namespace

// The options are read here and written in accept through the same pointer, so it must not be null
// and the object must outlive the dialog's use.
CProxySettingsDlg::CProxySettingsDlg(CCddbOptions* options, QWidget* parent)
    : QDialog(parent), m_options(options) {
  setWindowTitle(Text(kStrProxySettings));
  auto* hostLabel = new QLabel(Text(kStrProxyAddress), this);
  hostLabel->setObjectName(QString::number(kIdcProxySettingsHostLabel));
  m_host = new QLineEdit(this);
  m_host->setObjectName(QString::number(kIdcProxySettingsHost));
  m_host->setMaxLength(60);
  m_host->setMinimumWidth(240);
  hostLabel->setBuddy(m_host);
  auto* portLabel = new QLabel(Text(kStrProxyPort), this);
  portLabel->setObjectName(QString::number(kIdcProxySettingsPortLabel));
  m_port = new QLineEdit(this);
  m_port->setObjectName(QString::number(kIdcProxySettingsPort));
  m_port->setMaxLength(5);
  // Admits digits only while typing, and also an empty field. The validator is a child of the edit
  // and is deleted with it.
  m_port->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), m_port));
  // Room for six digits plus 16 pixels for frame and margins, one digit more than the field
  // accepts.
  m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance("000000") + 16);
  portLabel->setBuddy(m_port);
  m_authentication = new QCheckBox(Text(kStrProxyAuthentication), this);
  m_authentication->setObjectName(QString::number(kIdcProxySettingsAuthentication));
  m_askPassword = new QRadioButton(Text(kStrAskPassword), this);
  m_askPassword->setObjectName(QString::number(kIdcProxySettingsAskPassword));
  m_useStored = new QRadioButton(Text(kStrUseStoredPassword), this);
  m_useStored->setObjectName(QString::number(kIdcProxySettingsUseStored));
  m_userLabel = new QLabel(Text(kStrUsername), this);
  m_userLabel->setObjectName(QString::number(kIdcProxySettingsUserLabel));
  m_user = new QLineEdit(this);
  m_user->setObjectName(QString::number(kIdcProxySettingsUser));
  m_user->setMaxLength(50);
  m_userLabel->setBuddy(m_user);
  m_passwordLabel = new QLabel(Text(kStrPassword), this);
  m_passwordLabel->setObjectName(QString::number(kIdcProxySettingsPasswordLabel));
  m_password = new QLineEdit(this);
  m_password->setObjectName(QString::number(kIdcProxySettingsPassword));
  m_password->setMaxLength(50);
  m_password->setEchoMode(QLineEdit::Password);
  m_passwordLabel->setBuddy(m_password);

  const DialogButtonRow buttons = CreateDialogButtonRow(*this);
  // The clicked signal comes from the user's click and not from setChecked, which is why the
  // constructor calls OnAuthClicked itself at its end.
  connect(m_authentication, &QCheckBox::clicked, this, [this] { OnAuthClicked(); });
  // One connection serves both radio buttons: they share a parent and exclude each other, so
  // choosing either of them toggles this one.
  connect(m_askPassword, &QRadioButton::toggled, this, [this] { UpdateCredentialControls(); });

  auto* grid = new QGridLayout;
  grid->addWidget(hostLabel, 0, 0);
  grid->addWidget(m_host, 0, 1);
  grid->addWidget(portLabel, 0, 2);
  grid->addWidget(m_port, 0, 3);
  grid->addWidget(m_authentication, 1, 0, 1, 4);
  grid->addWidget(m_askPassword, 2, 0, 1, 4);
  grid->addWidget(m_useStored, 3, 0, 1, 4);
  auto* credentials = new QGridLayout;
  // The left margin of 24 indents the user name and password under the choice they belong to.
  credentials->setContentsMargins(24, 0, 0, 0);
  credentials->addWidget(m_userLabel, 0, 0);
  credentials->addWidget(m_user, 0, 1);
  credentials->addWidget(m_passwordLabel, 1, 0);
  credentials->addWidget(m_password, 1, 1);
  grid->addLayout(credentials, 4, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons.layout);

  m_host->setText(QString::fromStdString(m_options->proxyServer));
  // A stored port longer than the field is cut to its first five characters: "123456" appears as
  // "12345".
  m_port->setText(QString::fromStdString(m_options->proxyPort).left(5));
  m_user->setText(QString::fromStdString(m_options->proxyUser));
  m_password->setText(QString::fromStdString(m_options->proxyPassword));
  m_authentication->setChecked(m_options->proxyAuthentication);
  (m_options->askProxyPassword ? m_askPassword : m_useStored)->setChecked(true);
  // Has to follow the loading of the check box and the radio buttons, since the enabled states are
  // derived from them.
  OnAuthClicked();
}

CProxySettingsDlg::~CProxySettingsDlg() = default;

// Switching the authentication leaves the radio choice as it is, so no toggled signal follows and
// the credential fields must be updated by the call at the end.
void CProxySettingsDlg::OnAuthClicked() {
  const bool on = m_authentication->isEnabled() && m_authentication->isChecked();
  m_askPassword->setEnabled(on);
  m_useStored->setEnabled(on);
  UpdateCredentialControls();
}

// The user name and password can be edited only with authentication on and the stored password
// chosen. A disabled field keeps its text, so switching back and forth loses nothing typed.
void CProxySettingsDlg::UpdateCredentialControls() {
  const bool on = m_useStored->isChecked() && m_authentication->isChecked();
  // The casts give the labels and edits one pointer type, without which the list's type could not
  // be deduced.
  for (QWidget* w : {static_cast<QWidget*>(m_userLabel), static_cast<QWidget*>(m_user),
                     static_cast<QWidget*>(m_passwordLabel), static_cast<QWidget*>(m_password)})
    w->setEnabled(on);
}

void CProxySettingsDlg::accept() {
  // The fields are written back even while they are disabled: with authentication off, host, port
  // and user name are still kept. Choosing to be asked empties only the password; the user name
  // stays.
  m_options->proxyAuthentication = m_authentication->isChecked();
  m_options->askProxyPassword = m_askPassword->isChecked();
  m_options->proxyServer = m_host->text().toStdString();
  m_options->proxyPort = m_port->text().toStdString();
  m_options->proxyUser = m_user->text().toStdString();
  // Asked for at connection time: not kept, so it can never reach the file.
  m_options->proxyPassword = m_options->askProxyPassword ? std::string() : m_password->text().toStdString();
  QDialog::accept();
}
