// The proxy settings of the freedb connection: host, port and authentication. It edits the
// options it is given in memory only; they reach CDPLAYER.INI when the connection page saves.
#pragma once

#include <QDialog>

class CCddbOptions;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CProxySettingsDlg : public QDialog {
public:
  CProxySettingsDlg(CCddbOptions* options, QWidget* parent = nullptr);
  ~CProxySettingsDlg() override;

  void accept() override;

private:
  void OnAuthClicked();
  void UpdateCredentialControls();

  CCddbOptions* m_options;
  QLineEdit* m_host;
  QLineEdit* m_port;
  QCheckBox* m_authentication;
  QRadioButton* m_askPassword;
  QRadioButton* m_useStored;
  QLabel* m_userLabel;
  QLineEdit* m_user;
  QLabel* m_passwordLabel;
  QLineEdit* m_password;
};
