// The "Connection" settings page: the freedb server, proxy use, time-out, e-mail address, the
// number of connections and the logging level (theCddbOptions and section "FreeDB").
#pragma once

#include <functional>
#include <string>

#include "controls/DlgSettingsPage.h"
#include "freedb/CddbOptions.h"

class CButtonST;
class CFreedbSession;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class CFreedbConnectionPage : public CDlgSettingsPage {
public:
  // The server-list window, run modally on a session of its own; true when it ended with OK
  // (the fetched list is then in CDPLAYER.INI). Installed by that window's library; without one
  // the page has no "Get List" button.
  using ServerListWindow = std::function<bool(CFreedbSession& session, QWidget* parent)>;
  static void SetServerListWindow(ServerListWindow window);

  // Works on theCddbOptions unless told otherwise (tests).
  explicit CFreedbConnectionPage(QWidget* parent = nullptr, CCddbOptions* options = nullptr);
  ~CFreedbConnectionPage() override;

  bool CreatePage(QWidget* parent) override;
  void Save() override;
  void SetDefaults() override;

  CCddbOptions& GetOptions() const { return *m_options; }
  // The proxy values as edited since the page was opened; they reach the options on Save.
  const CCddbOptions& GetPendingProxy() const { return m_proxy; }
  static void CopyProxySettings(const CCddbOptions& from, CCddbOptions& to);

protected:
  void OnInitDialog() override;

private:
  // Selects the last server of that host and port; none when no server matches.
  void FillServerCombo(const std::string& host, const std::string& port);
  void OnServerChanged();
  void UpdateProxyButton();
  void OnGetServerList();
  void OnProxySettings();
  void SelectConnections(int count);

  CCddbOptions* m_options;
  CCddbOptions m_proxy;
  QComboBox* m_server = nullptr;
  CButtonST* m_getList = nullptr;
  QCheckBox* m_useProxy = nullptr;
  CButtonST* m_proxySettings = nullptr;
  QSpinBox* m_timeout = nullptr;
  QLineEdit* m_emailUser = nullptr;
  QLineEdit* m_emailHost = nullptr;
  QComboBox* m_connections = nullptr;
  QRadioButton* m_standardLog = nullptr;
  QRadioButton* m_fullLog = nullptr;
};
