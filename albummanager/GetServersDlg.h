// The server list window: fetches the freedb server sites from the public freedb server on a
// worker thread and lists them; the fetched list is saved with the connection options, and the
// site the user picks becomes the configured server.
#pragma once

#include "albummanager/FreedbJobDlg.h"
#include "freedb/CddbOptions.h"
#include "resources/ControlIds.h"

class CButtonST;
class QListWidget;

// The public freedb server asked for the sites: section "FreeDB", "SitesServer", "SitesCddbpPort"
// and "SitesHttpPort" (defaults: the freedb host, 8880 and 80).
std::string GetSitesServer();
std::string GetSitesPort(bool http);

class CGetServersDlg : public CFreedbJobDlg {
public:
  explicit CGetServersDlg(QWidget* parent = nullptr);
  ~CGetServersDlg() override;

  int RunModal();
  void OnInitDialog();
  // IDOK when servers were retrieved; a chosen site is then saved as the server to use.
  void OnOK();

  int GetResultCount() const { return m_count; }
  // The site chosen with OK; empty host when none.
  const CServerSite& GetChosenSite() const { return m_chosen; }
  // "%.02u - %s:%s (%s) %s" of the 1-based position and the site.
  static std::string FormatLine(int position, const CServerSite& site);

  QListWidget* GetList() const { return m_list; }
  CButtonST* GetOkButton() const { return m_ok; }
  CButtonST* GetCancelButton() const { return m_cancel; }

protected:
  void OnJobFinished(int result) override;
  void done(int result) override;

private:
  void ShowResults(int count);

  bool m_initialised = false;
  int m_count = 0;
  std::vector<CServerSite> m_sites;
  CServerSite m_chosen;
  QListWidget* m_list;
  CButtonST* m_ok;
  CButtonST* m_cancel;
};
