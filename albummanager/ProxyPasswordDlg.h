// The question for the proxy user name and password before a connection through a proxy that
// asks for them.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

class CProxyPasswordDlg : public QDialog {
public:
  explicit CProxyPasswordDlg(QWidget* parent = nullptr);
  ~CProxyPasswordDlg() override;

  // Presets the edits; a null pointer leaves that value as it is.
  void SetCredentials(const std::string* userName, const std::string* password);
  const std::string& GetUserName() const { return m_userName; }
  const std::string& GetPassword() const { return m_password; }

  int exec() override;
  void accept() override;

private:
  std::string m_userName;
  std::string m_password;
  QLineEdit* m_userEdit;
  QLineEdit* m_passwordEdit;
};
