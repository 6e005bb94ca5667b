/*
 * Asks for a user name and a password and holds them in two strings. SetCredentials fills the
 * strings before exec, exec copies them into the edits, and accept copies the edits back, so the
 * getters give the new values after an accepted dialog and the earlier ones after a cancel.
 */
#include "albummanager/ProxyPasswordDlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "controls/DialogButtons.h"
#include "core/Lng.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {
QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }
}  // namespace

CProxyPasswordDlg::CProxyPasswordDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text(kStrProxyPasswordTitle));
  m_userEdit = new QLineEdit(this);
  m_userEdit->setObjectName(QString::number(kIdcProxyPasswordUserEdit));
  m_passwordEdit = new QLineEdit(this);
  m_passwordEdit->setObjectName(QString::number(kIdcProxyPasswordPasswordEdit));
  m_passwordEdit->setEchoMode(QLineEdit::Password);
  m_userEdit->setMinimumWidth(220);

  auto* form = new QFormLayout;
  auto* userLabel = new QLabel(Text(kStrUsername), this);
  auto* passwordLabel = new QLabel(Text(kStrPassword), this);
  userLabel->setObjectName(QString::number(kIdcProxyPasswordUserLabel));
  passwordLabel->setObjectName(QString::number(kIdcProxyPasswordPasswordLabel));
  // The buddy takes the focus when the mnemonic of its label is pressed.
  userLabel->setBuddy(m_userEdit);
  passwordLabel->setBuddy(m_passwordEdit);
  form->addRow(userLabel, m_userEdit);
  form->addRow(passwordLabel, m_passwordEdit);

  const DialogButtonRow buttons = CreateDialogButtonRow(*this);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons.layout);
}

CProxyPasswordDlg::~CProxyPasswordDlg() = default;

void CProxyPasswordDlg::SetCredentials(const std::string* userName, const std::string* password) {
  if (userName != nullptr) m_userName = *userName;
  if (password != nullptr) m_password = *password;
}

int CProxyPasswordDlg::exec() {
  // Filling the edits here and not in the constructor picks up a later SetCredentials, and drops
  // text typed in an earlier run that was cancelled.
  m_userEdit->setText(QString::fromStdString(m_userName));
  m_passwordEdit->setText(QString::fromStdString(m_password));
  m_userEdit->selectAll();
  m_userEdit->setFocus();
  return QDialog::exec();
}

void CProxyPasswordDlg::accept() {
  // The strings are set before the base call, which ends the dialog and emits its signals, so the
  // receivers already read the new values.
  m_userName = m_userEdit->text().toStdString();
  m_password = m_passwordEdit->text().toStdString();
  QDialog::accept();
}
