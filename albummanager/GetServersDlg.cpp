/*
 * Fetches a list of server sites in a background job and lets the user pick one as the configured
 * server. RunModal prepares the window and starts the job; until it finishes, only Cancel is
 * shown. OnJobFinished then reports the outcome and ShowResults swaps Cancel for OK and fills the
 * list from the stored options. OnOK writes the chosen site back to those options, and done drops
 * the job and saves the window placement.
 */
#include "albummanager/GetServersDlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "controls/WindowPlacement.h"
#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "controls/MenuImages.h"
#include "core/Lng.h"
#include "freedb/FreedbSession.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

namespace {
QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }
}  // namespace

std::string GetSitesServer() { return Profile::GetString("FreeDB", "SitesServer", kDefaultFreedbHost); }

std::string GetSitesPort(bool http) {
  return http ? Profile::GetString("FreeDB", "SitesHttpPort", kDefaultHttpPort)
              : Profile::GetString("FreeDB", "SitesCddbpPort", kDefaultCddbpPort);
}

CGetServersDlg::CGetServersDlg(QWidget* parent) : CFreedbJobDlg(parent) {
  setObjectName(QString::number(kDlgGetServers));
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kIdcGetServersList));
  m_ok = CreateOkButton(*this, {.onOk = [this] { OnOK(); }, .okIsDefault = false});
  m_cancel = CreateCancelButton(*this);
}

CGetServersDlg::~CGetServersDlg() = default;

// The position is padded to two digits, so 3 starts the line with "03 - ". Text beyond 1023
// characters is cut off.
std::string CGetServersDlg::FormatLine(int position, const CServerSite& site) {
  char line[1024];
  std::snprintf(line, sizeof line, "%.02u - %s:%s (%s) %s", static_cast<unsigned>(position), site.host.c_str(),
                site.port.c_str(), site.protocol.c_str(), site.description.c_str());
  return line;
}

int CGetServersDlg::RunModal() {
  OnInitDialog();
  return exec() == IDOK ? IDOK : IDCANCEL;
}

void CGetServersDlg::OnInitDialog() {
  // RunModal calls this as well, so the guard keeps an earlier call from leading to a second job
  // and a second layout.
  if (m_initialised) return;
  m_initialised = true;
  setWindowTitle(Text(kStrGettingServerList));
  setWindowIcon(ThemeIcon("network-server"));
  setMinimumSize(300, 200);
  setSizeGripEnabled(true);
  m_ok->hide();
  for (CButtonST* b : {m_ok, m_cancel}) b->setMinimumWidth(90);
  // The visible OK button marks the end of the job, so a double click before that does nothing.
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
    if (m_ok->isVisible()) OnOK();
  });

  QVBoxLayout* content = GetContentLayout();
  content->addWidget(m_list, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(GetLogView(), 1);
  bottom->addWidget(m_cancel);
  bottom->addWidget(m_ok);
  content->addLayout(bottom);
  if (!RestoreWindowPlacement(*this, "FreeDB\\Windows", "GetServers")) resize(420, 300);

  SetStatusText(CFreedbLngString(kStrConnectingToServer).GetText());
  StartJob(
      [](CFreedbSession& session) {
        // The session's own copy of the options asks the public server.
        const bool http = session.GetSourceType() == kSourceHttp;
        session.SetServer(GetSitesServer().c_str(), GetSitesPort(http).c_str());
      },
      [](CFreedbSession& session, const StatusPoster& status) {
        // A failed connection returns 0, the same as an empty list, and OnJobFinished reports both
        // as a failed operation.
        if (session.Connect() != 1) return 0;
        status(CFreedbLngString(kStrRetrievingServerList).GetText());
        const int count = session.GetServerList();
        session.Close();
        return count;
      });
}

void CGetServersDlg::OnJobFinished(int result) {
  SetOnline(false);
  if (result > 0) {
    char text[256];
    std::snprintf(text, sizeof text, CFreedbLngString(kStrServersRetrieved).GetText().c_str(), static_cast<unsigned>(result));
    AddLogLine(std::string("[INF] ") + text);
    SetStatusText(text);
  } else {
    SetStatusText(CFreedbLngString(kStrOperationFailed).GetText());
  }
  ShowResults(result);
}

// Runs for failures too: Cancel gives way to OK in either case, and a count of 0 or less leaves
// the list empty and makes OnOK end with IDCANCEL.
void CGetServersDlg::ShowResults(int count) {
  m_cancel->hide();
  m_ok->show();
  m_ok->setDefault(true);
  m_count = count;
  m_list->clear();
  m_sites.clear();
  if (count <= 0) return;
  // The session saved the fetched list with the stored options.
  CCddbOptions stored;
  for (int i = 0; i < stored.GetServerCount(); ++i) {
    // m_sites and the list widget are filled in step, so a row number in the list is also the
    // index of its site. OnOK relies on this.
    m_sites.push_back(stored.GetServer(i));
    m_list->addItem(QString::fromStdString(FormatLine(i + 1, stored.GetServer(i))));
  }
  if (!m_sites.empty()) m_list->setCurrentRow(0);
}

void CGetServersDlg::OnOK() {
  if (m_count <= 0) {
    done(IDCANCEL);
    return;
  }
  const int row = m_list->currentRow();
  if (row >= 0 && static_cast<size_t>(row) < m_sites.size()) {
    m_chosen = m_sites[static_cast<size_t>(row)];
    // The options are read anew, so that saving the choice keeps the fetched server list and the
    // other settings.
    CCddbOptions stored;
    stored.remoteServer = m_chosen.host;
    stored.remotePort = m_chosen.port;
    stored.useHttp = m_chosen.protocol == "http";
    // An empty path or "-" means the site names none, so the stored HTTP path stays as it is.
    if (stored.useHttp && !m_chosen.path.empty() && m_chosen.path != "-") stored.httpPath = m_chosen.path;
    stored.Save();
  }
  done(IDOK);
}

// The job is let go before the window closes. Placement is saved only after OnInitDialog has run,
// so a window that was never set up does not overwrite the stored one.
void CGetServersDlg::done(int result) {
  AbandonJob();
  if (m_initialised) SaveWindowPlacement(*this, "FreeDB\\Windows", "GetServers");
  CFreedbJobDlg::done(result);
}
