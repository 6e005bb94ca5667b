/*
 * Runs the editor window: albums found by a search or read from two local stores go into three
 * trees, the selected one is shown in a form, and the user can pick, edit, copy, delete, export or
 * submit it. CEditorOperations does the searching and delivers its results as events; the store
 * panes are read by loader threads that reach the window through a Channel. The timer m_poll
 * updates progress and clears finished loaders. Stopping and closing meet in StopOperations, after
 * which m_watchdog waits for the threads and FinishClose ends the dialog.
 */
#include "albummanager/FreedbEditorDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <array>
#include <cstdio>
#include <mutex>
#include <thread>

#include "albummanager/AlbumIcons.h"
#include "albummanager/AlbumInfoForm.h"
#include "albummanager/AlbumsTabCtrl.h"
#include "albummanager/ButtonBar.h"
#include "albummanager/ConfirmDlg.h"
#include "albummanager/DatabaseInfoDlg.h"
#include "albummanager/FreedbSettingsDlg.h"
#include "albummanager/FreedbConnectionPage.h"
#include "albummanager/GetServersDlg.h"
#include "albummanager/SearchBar.h"
#include "albummanager/EditorOperations.h"
#include "albummanager/LogRelay.h"
#include "albummanager/SubmitAlbumDlg.h"
#include "controls/Splitter.h"
#include "controls/WindowPlacement.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "freedb/CddbOptions.h"
#include "freedb/CdPlayerIni.h"
#include "freedb/FreedbServices.h"
#include "freedb/FreedbSession.h"
#include "freedb/LocalDatabase.h"
#include "platform/MainThreadInvoker.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/WorkerThreads.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

namespace {

constexpr const char* kFreedbWindowsSection = "FreeDB\\Windows";

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }

constexpr const char* kSection = "FreeDB";

struct Accelerator {
  QKeySequence keys;
  unsigned command;
};

}  // namespace

// What a loader may reach of the window: the tree it fills and the log. Cut (under the lock)
// when the window goes or stops waiting for the loader.
struct CFreedbEditorDlg::Channel : public CAlbumList, public CLogRelay {
  // Set before the loader thread starts and later read and cleared under m_lock, so AddAlbum
  // cannot use a tree that Cut has already let go.
  CAlbumsTreeCtrl* tree = nullptr;
  // SetStopFlag hands its address to the store, so it has to live as long as the loader does;
  // being atomic, it can be set without the lock.
  std::atomic<int> stop{0};

  // Runs on the loader thread. Testing and using the tree under one lock means that once Cut has
  // returned, no further album gets through; a cut or stopped channel answers 0.
  int AddAlbum(const CAlbumInfo& album) override {
    std::lock_guard guard(m_lock);
    return tree != nullptr && stop == 0 ? tree->AddAlbum(album) : 0;
  }
  void Cut() {
    CLogRelay::Cut();
    std::lock_guard guard(m_lock);
    tree = nullptr;
    stop = 1;
  }
};

// One pane's thread with everything it uses; the thread holds its own share.
struct CFreedbEditorDlg::Worker {
  std::shared_ptr<Channel> channel = std::make_shared<Channel>();
  std::atomic<bool> running{true};
  std::unique_ptr<CAlbumSource> source;     // a loader's store
  std::unique_ptr<CFreedbSession> session;  // the search's session
};

namespace {

// Runs the body on a thread of its own, which clears the worker's running flag as its last act.
void RunWorker(const std::shared_ptr<CFreedbEditorDlg::Worker>& worker,
               std::function<void(CFreedbEditorDlg::Worker&)> body) {
  try {
    // The thread's lambda keeps a shared_ptr to the worker, so m_workers can let go of a loader
    // that is still busy. An exception out of the body is turned into a message, and the running
    // flag is cleared on that path too.
    WorkerThreads::Start(
        [worker, body = std::move(body)] {
          try {
            body(*worker);
          } catch (...) {
            MsgBox::Show(kFreedbExceptionText);
          }
          worker->running = false;
        },
        [worker] { worker->channel->stop = 1; });
  } catch (const std::system_error&) {
    // No thread was started, so the flag is cleared here; otherwise the pane would count as
    // running for good.
    worker->running = false;
  }
}

}  // namespace

// Builds the parts and wires the operation's events. Filling, layout and stored settings wait for
// OnInitDialog, so a window that is constructed but not run has nothing to save.
CFreedbEditorDlg::CFreedbEditorDlg(QWidget* parent) : CFreedbDlgBase(parent) {
  setObjectName(QString::number(kDlgFreedbEditor));
  m_mainMenu.LoadMenu(IDR_FREEDB_MAIN);
  m_menuBar = new QMenuBar(this);
  m_searchBar = new CSearchBar(this);
  m_searchBar->setObjectName(QString::number(kIdcEditorSearchBar));
  m_buttonBar = new CButtonBar(this);
  m_buttonBar->setObjectName(QString::number(kIdcEditorButtonBar));
  m_splitterHost = new QWidget(this);
  m_tabs = new CAlbumsTabCtrl(m_splitterHost);
  m_tabs->setObjectName(QString::number(kIdcEditorTabs));
  m_form = new CAlbumInfoForm(m_splitterHost);
  m_form->setObjectName(QString::number(kDlgAlbumInfoForm));
  m_splitter = std::make_unique<CSplitterCtrl>();
  m_operations = std::make_unique<CEditorOperations>(&WorkerSink());
  EditorOperationEvents& events = m_operations->events;
  // The events number albums by arrival, the tree by position. m_foundIndexes[n] holds the tree
  // position of found album n, taken as the last one right after AddAlbum. The first hit is
  // selected, so the form shows something while others still arrive.
  events.onAlbumFound = [this](const CAlbumInfo& album) {
    CAlbumsTreeCtrl* tree = m_tabs->GetTree(kTabSearch);
    tree->AddAlbum(album);
    m_foundIndexes.push_back(tree->GetCount() - 1);
    if (m_foundIndexes.size() == 1) tree->SelectAlbum(m_foundIndexes.front());
  };
  events.onAlbumState = [this](int found, int state) {
    if (const int index = TreeIndexOf(found); index >= 0) m_tabs->GetTree(kTabSearch)->SetAlbumState(index, state);
  };
  // A result whose place is no longer known is dropped. Otherwise the tree's own album is
  // overwritten first, then its state and the stores are updated, and the form is refreshed just
  // if that album is the selected one.
  events.onAlbumRetrieved = [this](int found, const CAlbumInfo& album) {
    const int index = TreeIndexOf(found);
    CAlbumsTreeCtrl* tree = m_tabs->GetTree(kTabSearch);
    CAlbumInfo* stored = index >= 0 ? tree->GetEditable(index) : nullptr;
    if (stored == nullptr) return;
    stored->Assign(album);
    tree->SetAlbumState(index, kStateHasTracks);
    StoreRetrievedAlbum(album);
    if (tree->GetSelectedAlbumIndex() == index) OnAlbumSelChanged();
  };
  events.onStatus = [this](const std::string& text) { SetStatusText(text); };
  events.onException = [](const std::string& text) { MsgBox::Show(text); };
  events.onFinished = [this](const std::string& message, bool log) { OnOperationFinished(message, log); };
  m_watchdog.setInterval(100);
  connect(&m_watchdog, &QTimer::timeout, this, [this] { OnWatchdog(); });
  m_poll.setInterval(500);
  connect(&m_poll, &QTimer::timeout, this, [this] { OnPoll(); });
}

// Cuts the channels and drops the operation before the members go, since both hold pointers into
// this window. Settings are saved here just when the window was opened and did not close through
// FinishClose.
CFreedbEditorDlg::~CFreedbEditorDlg() {
  // Workers still running keep their own share of what they use, and reach nothing of ours.
  for (auto& worker : m_workers)
    if (worker) worker->channel->Cut();
  m_operations->Abandon();
  if (m_initialised && !m_settingsSaved) SaveSettings();
}

// Keeps the pointer, not a copy: the album must outlive the dialog, and OnSelect writes the chosen
// album into it.
void CFreedbEditorDlg::SetAlbum(CAlbumInfo* album) { m_givenAlbum = album; }

// The initialisation runs before exec, so the start action's search may already be under way when
// the window appears.
int CFreedbEditorDlg::RunModal(int startAction) {
  m_startAction = startAction;
  OnInitDialog();
  const int result = exec();
  return result == IDOK ? IDOK : IDCANCEL;
}

// ---- opening ----------------------------------------------------------------------------------

void CFreedbEditorDlg::OnInitDialog() {
  if (m_initialised) return;
  m_initialised = true;
  setWindowTitle(Text(kStrFreedbEditor));
  setWindowIcon(ThemeIcon("media-optical-audio"));
  setMinimumSize(500, 400);
  setSizeGripEnabled(true);

  // Menu bar with the main menu; the popups are prepared each time one opens.
  m_mainMenu.AttachToMenuBar(m_menuBar);
  layout()->setMenuBar(m_menuBar);
  // A command runs once the menu has delivered it: the Edit menu is refilled whenever a menu
  // opens, and a command may open one.
  connect(m_menuBar, &QMenuBar::triggered, this, [this](QAction* action) {
    if (const unsigned id = OdMenu::CommandOf(action))
      QMetaObject::invokeMethod(this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
  });
  for (int i = 0; i < m_mainMenu.GetMenuItemCount(); ++i)
    if (OdMenu* popup = m_mainMenu.GetSubMenu(i)) connect(popup, &QMenu::aboutToShow, this, [this] { OnInitMenu(); });

  // Return and the keypad's Enter are separate keys in Qt, hence two entries for one command.
  const Accelerator accelerators[] = {
      {Qt::ALT | Qt::Key_1, ID_FREEDB_SEARCH_BAR},    {Qt::ALT | Qt::Key_2, ID_FREEDB_MAIN_BAR},
      {Qt::ALT | Qt::Key_3, ID_FREEDB_STATUS_BAR},    {Qt::CTRL | Qt::Key_D, ID_FREEDB_DATABASE_INFO},
      {Qt::CTRL | Qt::Key_S, ID_FREEDB_SAVE_LOG},     {Qt::CTRL | Qt::Key_T, ID_FREEDB_GET_TRACKLIST_CMD},
      {Qt::Key_Delete, ID_FREEDB_DELETE},             {Qt::Key_F1, ID_FREEDB_HELP},
      {Qt::Key_F12, ID_FREEDB_SETTINGS},              {Qt::Key_Return, ID_FREEDB_ENTER},
      {Qt::Key_Enter, ID_FREEDB_ENTER},
  };
  for (const Accelerator& a : accelerators) {
    auto* shortcut = new QShortcut(a.keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    const unsigned id = a.command;
    connect(shortcut, &QShortcut::activated, this, [this, id] { OnCommand(id); });
  }

  m_buttonBar->AddButton(ID_FREEDB_SELECT, kStrEditorSelect, BitmapSelect, BitmapSelectHot, BitmapSelectDisabled, true);
  m_buttonBar->AddButton(ID_FREEDB_STOP, kStrEditorStop, BitmapStop, BitmapStopHot, BitmapStopDisabled, true);
  m_buttonBar->AddButton(ID_FREEDB_SAVE, kStrEditorSave, BitmapSave, BitmapSaveHot, BitmapSaveDisabled, true);
  m_buttonBar->AddButton(IDCANCEL, kStrEditorExit, BitmapExit, BitmapExitHot, BitmapExit, false);
  m_buttonBar->AddButton(ID_FREEDB_HELP, kStrEditorHelp, BitmapHelp, BitmapHelpHot, BitmapHelp, false);
  m_buttonBar->AddButton(ID_FREEDB_SETTINGS, kStrEditorSettings, BitmapSettings, BitmapSettingsHot, BitmapSettings, false);
  m_buttonBar->onCommand = [this](unsigned id) { OnCommand(id); };
  m_buttonBar->onRButtonUp = [this](const QPoint& p) { OnContextMenu(p); };
  m_searchBar->onSearch = [this] { OnCommand(ID_FREEDB_SEARCH); };
  m_searchBar->onRButtonUp = [this](const QPoint& p) { OnContextMenu(p); };

  m_showSearchBar = Profile::GetInt(kSection, "ShowSearchBar", 0) != 0;
  m_showStatusBar = Profile::GetInt(kSection, "ShowStatusBar", 1) != 0;
  m_showButtonBar = Profile::GetInt(kSection, "ShowInfoBar", 1) != 0;

  // Content: search bar, the splitter with the tabs and the form, button bar, log.
  QVBoxLayout* content = GetContentLayout();
  content->setSpacing(0);
  content->addWidget(m_searchBar);
  content->addWidget(m_splitterHost, 1);
  content->addWidget(m_buttonBar);
  content->addWidget(GetLogView());

  m_tabs->Init();
  // Wide enough for the three tabs unless the user chose otherwise (the desktop's fonts run
  // wider than the window was drawn for).
  const int tabsWidth = m_tabs->GetTabBar()->sizeHint().width() + 8;
  // Hidden after the measuring above, so the width allows for the tabs even while they are off.
  // Both store tabs are off until the profile says otherwise.
  if (Profile::GetInt(kSection, "ShowCDPlayerTab", 0) == 0) m_tabs->ShowCdPlayerTab(false);
  if (Profile::GetInt(kSection, "ShowLocalDBTab", 0) == 0) m_tabs->ShowLocalDbTab(false);
  for (int tab = 0; tab < 3; ++tab) {
    m_tabs->GetTree(tab)->SetReferenceAlbum(m_givenAlbum);
    m_tabs->GetTree(tab)->hasUnsavedChanges = [this] { return m_form->IsDirty(); };
  }
  m_tabs->onTreeNotify = [this](CAlbumsTreeCtrl& tree, int code) { return OnTreeNotify(tree, code); };
  m_form->onAlbumModified = [this](bool) { OnAlbumModified(); };
  for (int tab = 0; tab < 3; ++tab) {
    CAlbumsTreeCtrl* tree = m_tabs->GetTree(tab);
    // Asks about unsaved edits for the front tree alone, as the form shows the selection of that
    // tree; changes in the others pass without a question.
    tree->onSelectionChanging = [this, tree](const QModelIndex& previous) {
      return tree != m_tabs->GetCurrentTree() || OnAlbumSelChanging(previous);
    };
  }
  m_tabs->onTabChanged = [this] { OnTabChanged(); };
  m_tabs->SelectTree(m_tabs->GetTree(kTabSearch));
  UpdateLayout();

  m_splitter->Create(false, QRect(0, 0, 200, 200), m_splitterHost, CSplitterCtrl::kBarId);
  m_splitter->SetOrientation(1);
  m_splitter->SetPanes(m_tabs, m_form);
  m_splitter->m_nPosition = Profile::GetInt(kSection, "TreeSplitter", std::max(200, tabsWidth));
  m_splitter->m_nFirstMinimum = 140;
  m_splitter->m_nSecondMinimum = 50;
  m_splitterHost->installEventFilter(this);

  // With no stored placement the width leaves 440 beside the tabs and is at least 640: tabs of 150
  // give 640, tabs of 300 give 740.
  if (!RestoreWindowPlacement(*this, kFreedbWindowsSection, "FreeDB")) resize(std::max(640, tabsWidth + 440), 480);

  OnAlbumSelChanged();
  // The settings come before the start action because they set the thread count that a search is
  // started with; they also start the loaders of the visible store tabs.
  ApplySettings();
  m_poll.start();
  if (m_startAction == 1) OnGetTracklist();
  else if (m_startAction == 2) OnSearch();
}

void CFreedbEditorDlg::ApplySettings() {
  m_settingsChanged = false;
  const int threads = Profile::GetInt(kSection, "MaxThreadsCount", 5);
  // A count outside 1 to 20 falls to 1 and is not clamped to the nearer end: 25 gives 1.
  m_maxThreads = threads < 1 || threads > 20 ? 1 : threads;
  for (int tab = 0; tab < 3; ++tab) m_tabs->GetTree(tab)->LoadSettings();
  // The visible store panes are emptied and read afresh, as the settings can bear on what a store
  // yields. A pane whose loader still runs is left alone, so that two loaders do not fill one
  // tree.
  for (int tab : {kTabLocalDb, kTabCdPlayer}) {
    if (!m_tabs->IsTabShown(tab) || IsPaneThreadRunning(tab)) continue;
    m_tabs->GetTree(tab)->RemoveAllAlbums();
    StartLoader(tab);
  }
  OnTabChanged();
}

void CFreedbEditorDlg::showEvent(QShowEvent* event) {
  CFreedbDlgBase::showEvent(event);
  UpdateLayout();
}

bool CFreedbEditorDlg::eventFilter(QObject* watched, QEvent* event) {
  // The splitter covers its host and places the tabs and the form in it.
  if (watched == m_splitterHost && event->type() == QEvent::Resize) {
    m_splitter->setGeometry(m_splitterHost->rect());
    m_splitter->Layout();
  }
  return CFreedbDlgBase::eventFilter(watched, event);
}

// ---- layout -----------------------------------------------------------------------------------

void CFreedbEditorDlg::UpdateLayout() {
  m_buttonBar->setVisible(m_showButtonBar);
  GetStatusBar()->setVisible(m_showStatusBar);
  m_searchBar->setVisible(m_showSearchBar);
  // OnInitDialog calls this once before the splitter's Create; the object is there by then but has
  // no parent widget yet, and there is nothing to lay out.
  if (m_splitter && m_splitter->parentWidget()) {
    m_splitter->setGeometry(m_splitterHost->rect());
    m_splitter->Layout();
  }
}

// The Search pane is judged by m_searching, which stays set until the end has been handled on this
// thread, even if the operation's thread is already gone. The store panes go by their worker's
// flag.
bool CFreedbEditorDlg::IsPaneThreadRunning(int tab) const {
  if (tab == kTabSearch) return m_searching;
  return m_workers[tab] != nullptr && m_workers[tab]->running.load();
}

void CFreedbEditorDlg::OnTabChanged() {
  const int tab = m_tabs->TabOfTree(m_tabs->GetCurrentTree());
  m_buttonBar->setUpdatesEnabled(false);
  m_buttonBar->EnableButton(kButtonStop, IsPaneThreadRunning(tab));
  // Search results have no store behind them, so Save is shown on the other two panes.
  m_buttonBar->ShowButton(kButtonSave, tab != kTabSearch);
  m_buttonBar->setUpdatesEnabled(m_showButtonBar);
  m_buttonBar->update();
}

// Refuses to go busy once the window is closing. At the start of an operation pending settings are
// applied first, which can change the thread count StartSearch then passes on. At the end Stop is
// turned off only if the Search pane is in front, since on a store pane it belongs to that pane's
// loader.
bool CFreedbEditorDlg::SetBusy(bool busy, int) {
  if (busy && m_closing) return false;
  SetOnline(busy);
  m_searchBar->SetBusy(busy);
  m_tabs->GetTree(kTabSearch)->SetBusy(busy);
  const bool searchPane = m_tabs->GetCurrentTree() == m_tabs->GetTree(kTabSearch);
  if (busy) {
    if (m_settingsChanged) ApplySettings();
    m_buttonBar->EnableButton(kButtonStop, true);
    SetStatusText(CFreedbLngString(kStrConnectingToServer).GetText());
  } else if (searchPane) {
    m_buttonBar->EnableButton(kButtonStop, false);
  }
  return true;
}

// ---- the workers ------------------------------------------------------------------------------

void CFreedbEditorDlg::StartLoader(int tab) {
  // What the thread uses hangs on the worker: the store, its stop flag and its log sink. It is set
  // up here before RunWorker, because the thread may begin at once.
  auto worker = std::make_shared<Worker>();
  worker->channel->tree = m_tabs->GetTree(tab);
  worker->channel->SetTarget(&WorkerSink());
  if (tab == kTabCdPlayer) worker->source = std::make_unique<CCdPlayerIni>();
  else worker->source = std::make_unique<CLocalDatabase>();
  worker->source->LoadSettings();
  worker->source->SetStopFlag(&worker->channel->stop);
  worker->source->SetLogSink(worker->channel.get());
  m_workers[tab] = worker;
  RunWorker(worker, [](Worker& w) {
    if (!w.source->Open(false)) return;
    w.source->EnumerateAlbums(*w.channel);
    w.source->Close();
  });
  OnTabChanged();
}

// Empty words mean a search by the album's disc id, other words a text search for which the album
// is not used. The old results and their index map are cleared together, as the new events count
// from 0 again.
void CFreedbEditorDlg::StartSearch(const CAlbumInfo& album, const std::string& words) {
  if (m_searching || m_closing) return;
  m_tabs->GetTree(kTabSearch)->RemoveAllAlbums();
  m_tabs->GetTree(kTabSearch)->SetOriginLevel(words.empty());
  m_foundIndexes.clear();
  SetBusy(true);
  const std::array<bool, 4> fields = {m_searchBar->FieldFlag(0) != 0, m_searchBar->FieldFlag(1) != 0,
                                      m_searchBar->FieldFlag(2) != 0, m_searchBar->FieldFlag(3) != 0};
  m_searching = words.empty() ? m_operations->StartDiscIdSearch(album, m_maxThreads)
                              : m_operations->StartTextSearch(words, fields, m_maxThreads);
  // A refused start has to take back the busy state, or the search bar would stay busy with no
  // operation behind it to release it.
  if (!m_searching) {
    SetBusy(false);
    return;
  }
  m_progressRunning = true;
  OnTabChanged();
}

bool CFreedbEditorDlg::RetrieveAlbumAt(int index) {
  CAlbumsTreeCtrl* tree = m_tabs->GetTree(kTabSearch);
  if (m_searching || m_closing || index < 0 || index >= tree->GetCount()) return false;
  // The retrieval reports its one album as number 0, so the map holds just this tree position:
  // with index 4, found album 0 leads to tree index 4.
  m_foundIndexes.assign(1, index);
  SetBusy(true);
  m_searching = m_operations->StartRetrieval(tree->GetAlbum(index));
  if (!m_searching) {
    SetBusy(false);
    return false;
  }
  m_progressRunning = true;
  OnTabChanged();
  return true;
}

int CFreedbEditorDlg::TreeIndexOf(int found) const {
  return found >= 0 && static_cast<size_t>(found) < m_foundIndexes.size() ? m_foundIndexes[static_cast<size_t>(found)] : -1;
}

void CFreedbEditorDlg::OnOperationFinished(const std::string& message, bool log) {
  // A stopped operation is wound up by the watchdog.
  if (m_operations->IsStopRequested()) return;
  // Cleared ahead of the calls below, since OnTabChanged reads it to set the Stop button;
  // OnProgress reads it too and then lets the bar run out.
  m_searching = false;
  SetBusy(false);
  if (log) AddLogLine("[INF] " + message);
  SetStatusText(message);
  OnAlbumSelChanged();
  OnTabChanged();
}

void CFreedbEditorDlg::OnProgress() {
  // m_progressRunning stays set after the operation has ended, so that later ticks can fill the
  // bar and then empty it.
  if (!m_progressRunning) return;
  QProgressBar* bar = GetProgressBar();
  const int state = m_searching ? m_operations->GetState() : kOperationIdle;
  if (state == kOperationIdle) {
    // The finished bar stays full for one tick, then empties.
    if (bar->value() < 100) {
      bar->setValue(100);
    } else {
      bar->setValue(0);
      m_progressRunning = false;
    }
    return;
  }
  if (state == kOperationRetrieving) {
    char text[256];
    std::snprintf(text, sizeof text, CFreedbLngString(kStrRetrievingAlbumTracks).GetText().c_str(),
                  static_cast<unsigned>(m_operations->GetRetrievedCount()),
                  static_cast<unsigned>(m_operations->GetAlbumCount()));
    SetStatusText(m_operations->IsStopRequested() ? CFreedbLngString(kStrStoppingThreads).GetText() : std::string(text));
  }
  // ProgressPosition counts in hundredths of a percent and the bar in whole ones: 2550 becomes 25.
  bar->setValue(CEditorOperations::ProgressPosition(state, m_operations->GetRetrievedCount(),
                                                    m_operations->GetAlbumCount(), m_operations->GetElapsedMs(),
                                                    theCddbOptions.timeout) /
                100);
}

void CFreedbEditorDlg::OnPoll() {
  OnProgress();
  // A loader that ended gives its tree the albums still on their way.
  for (int tab : {kTabCdPlayer, kTabLocalDb})
    if (m_workers[tab] && !m_workers[tab]->running) {
      m_workers[tab].reset();
      m_tabs->GetTree(tab)->FlushPendingAlbums();
    }
  // Called on each tick because a loader's thread ends without telling the window; this is what
  // turns Stop off afterwards.
  OnTabChanged();
}

void CFreedbEditorDlg::OnStop() {
  m_buttonBar->EnableButton(kButtonStop, false);
  StopOperations(kStopOnly);
}

// Closing stops the search and both loaders; a plain Stop just what belongs to the pane in front.
// With nothing to wait for the window closes at once, otherwise the requests are set and the
// watchdog takes over. Nothing is waited for in this call, so the window stays responsive.
void CFreedbEditorDlg::StopOperations(int closeMode) {
  m_closeMode = closeMode;
  SetStatusText(CFreedbLngString(kStrStoppingThreads).GetText());
  const bool anyLoader = IsPaneThreadRunning(kTabCdPlayer) || IsPaneThreadRunning(kTabLocalDb);
  if (!m_searching && !anyLoader && m_tabs->StopFilters()) {
    FinishClose();
    return;
  }
  // From here on no new search or retrieval starts, and reject does not enter again.
  if (closeMode != kStopOnly) m_closing = true;
  const int tab = m_tabs->TabOfTree(m_tabs->GetCurrentTree());
  if (m_searching && (tab == kTabSearch || closeMode != kStopOnly)) m_operations->RequestStop();
  for (int store : {kTabCdPlayer, kTabLocalDb})
    if (m_workers[store] && (tab == store || closeMode != kStopOnly)) m_workers[store]->channel->stop = 1;
  m_watchdogTicks = 0;
  m_watchdog.start();
}

// Runs each 100 ms after a stop request. It winds up what has ended, waits for the rest and at
// kWatchdogTicks gives up waiting, so a hung connection cannot keep the window open.
void CFreedbEditorDlg::OnWatchdog() {
  ++m_watchdogTicks;
  bool pending = false;
  // OnOperationFinished returns early after a stop request, so this is the place where m_searching
  // and the busy state are reset.
  if (m_searching && m_operations->IsStopRequested()) {
    if (!m_operations->IsRunning() || m_watchdogTicks >= kWatchdogTicks) {
      // One that does not end in time is left to finish on its own; what a stopped operation
      // still has on its way is dropped.
      m_operations->Abandon();
      m_searching = false;
      AddLogLine(CFreedbLngString(kStrOperationCanceled).GetText());
      SetBusy(false);
      m_tabs->GetTree(kTabSearch)->SetBusy(false);
    } else {
      pending = true;
    }
  }
  for (int store : {kTabCdPlayer, kTabLocalDb}) {
    auto& worker = m_workers[store];
    // A loader that was not asked to stop is passed over: a plain Stop on one pane leaves the
    // other pane's loader running.
    if (!worker || worker->channel->stop == 0) continue;
    if (worker->running && m_watchdogTicks < kWatchdogTicks) {
      pending = true;
      continue;
    }
    // Cut comes before the reset: a loader past its time keeps running on its own share and must
    // not reach the tree any more.
    worker->channel->Cut();
    worker.reset();
  }
  // The tabs' filters are waited for just when closing, under the same time limit.
  if (m_closeMode != kStopOnly && !m_tabs->StopFilters() && m_watchdogTicks < kWatchdogTicks) pending = true;
  if (pending) return;
  SetStatusText(CFreedbLngString(kStrOperationCanceled).GetText());
  m_watchdog.stop();
  OnTabChanged();
  FinishClose();
  setFocus();
}

// After a plain Stop there is nothing to do. The dialog is ended with QDialog::done directly,
// because reject is overridden to start the closing and not to end it.
void CFreedbEditorDlg::FinishClose() {
  if (m_closeMode == kStopOnly) return;
  SaveSettings();
  if (m_closeMode == kCloseOk) {
    QDialog::done(IDOK);
  } else {
    m_givenAlbum = nullptr;
    QDialog::done(IDCANCEL);
  }
}

void CFreedbEditorDlg::SaveSettings() {
  m_settingsSaved = true;
  SaveWindowPlacement(*this, kFreedbWindowsSection, "FreeDB");
  Profile::WriteInt(kSection, "TreeSplitter", m_splitter->m_nPosition);
  Profile::WriteInt(kSection, "ShowStatusBar", m_showStatusBar ? 1 : 0);
  Profile::WriteInt(kSection, "ShowSearchBar", m_showSearchBar ? 1 : 0);
  Profile::WriteInt(kSection, "ShowInfoBar", m_showButtonBar ? 1 : 0);
  Profile::WriteInt(kSection, "ShowCDPlayerTab", m_tabs->IsTabShown(kTabCdPlayer) ? 1 : 0);
  Profile::WriteInt(kSection, "ShowLocalDBTab", m_tabs->IsTabShown(kTabLocalDb) ? 1 : 0);
  m_searchBar->SaveSettings();
}

// ---- closing ----------------------------------------------------------------------------------

void CFreedbEditorDlg::reject() {
  // Closing takes two steps: this starts it, and the dialog ends in FinishClose once the threads
  // have stopped or run out of time. While m_closing is set, further presses of Escape do nothing.
  if (!m_closing) StopOperations(kCloseCancel);
}

void CFreedbEditorDlg::closeEvent(QCloseEvent* event) {
  // The event is ignored so that Qt does not close the window now; FinishClose ends the dialog
  // later.
  event->ignore();
  reject();
}

namespace {

// The store behind a pane; null for the Search pane.
std::unique_ptr<CAlbumSource> NewStore(int tab) {
  std::unique_ptr<CAlbumSource> store;
  if (tab == kTabCdPlayer) store = std::make_unique<CCdPlayerIni>();
  else if (tab == kTabLocalDb) store = std::make_unique<CLocalDatabase>();
  if (store) store->LoadSettings();
  return store;
}

void ShowMessage(const char* text, unsigned style = MsgBox::OkOnly) {
  MsgBox::Show(text, "Trackwright", style);
}

}  // namespace

// ---- commands ---------------------------------------------------------------------------------

bool CFreedbEditorDlg::OnCommand(unsigned id) {
  // The common entry for menus, shortcuts, the button bar and the context menu. The handlers
  // called here test their own conditions, and true can also mean that a condition kept the
  // command from doing something. Unknown commands go to the base, which offers them to the log
  // view.
  switch (id) {
    case IDCANCEL:
    case ID_APP_EXIT: reject(); return true;
    case ID_FREEDB_SHOW_CDPLAYER: OnShowCdPlayerIni(); return true;
    case ID_FREEDB_CLEAR_LOG:
    case ID_FREEDB_SAVE_LOG: return GetLogView()->OnCommand(id);
    case ID_FREEDB_GET_TRACKLIST_CMD: OnGetTracklist(); return true;
    case ID_FREEDB_EDIT_TITLE:
    case ID_FREEDB_EDIT_EXTRA:
    case ID_FREEDB_EDIT_ARTIST: return m_form->GetTrackList()->OnCommand(id);
    case ID_FREEDB_SELECT:
      if (m_buttonBar->IsButtonEnabled(kButtonSelect) && !IsPaneThreadRunning(kTabSearch)) OnSelect();
      return true;
    case ID_FREEDB_STOP: OnStop(); return true;
    case ID_FREEDB_GET_TRACKLIST:
      RetrieveAlbumAt(m_tabs->GetTree(kTabSearch)->GetSelectedAlbumIndex());
      return true;
    case ID_FREEDB_DELETE: OnDeleteAlbum(); return true;
    case ID_FREEDB_COPY_TO_CDPLAYER: OnCopyToStore(kTabCdPlayer); return true;
    case ID_FREEDB_COPY_TO_LOCALDB: OnCopyToStore(kTabLocalDb); return true;
    case ID_FREEDB_SAVE: OnSave(); return true;
    case ID_FREEDB_DISCARD: OnDiscardChanges(); return true;
    case ID_FREEDB_EXPORT: OnExportAlbum(); return true;
    case ID_FREEDB_SUBMIT: OnSubmit(); return true;
    case ID_FREEDB_SEARCH_BAR:
      m_showSearchBar = !m_showSearchBar;
      UpdateLayout();
      return true;
    case ID_FREEDB_MAIN_BAR:
      m_showButtonBar = !m_showButtonBar;
      UpdateLayout();
      return true;
    case ID_FREEDB_STATUS_BAR:
      m_showStatusBar = !m_showStatusBar;
      UpdateLayout();
      return true;
    case ID_FREEDB_SEARCH_TAB: m_tabs->ShowSearchTab(!m_tabs->IsTabShown(kTabSearch)); return true;
    case ID_FREEDB_CDPLAYER_TAB: OnToggleStoreTab(kTabCdPlayer); return true;
    case ID_FREEDB_LOCALDB_TAB: OnToggleStoreTab(kTabLocalDb); return true;
    case ID_FREEDB_DATABASE_INFO: {
      CDatabaseInfoDlg info(this);
      info.exec();
      return true;
    }
    case ID_FREEDB_SETTINGS: OnSettings(); return true;
    case ID_FREEDB_HELP:
    case ID_HELP: OpenHelpTopic("03_get_cd_info.htm"); return true;
    case ID_FREEDB_HOT_KEYS: OpenHelpTopic("08_hot_keys.htm#freedb"); return true;
    case ID_FREEDB_ABOUT: ShowAboutDialog(); return true;
    case ID_FREEDB_WEB_SITE: VisitWebSite(); return true;
    case ID_FREEDB_NEW_VERSIONS: CheckForNewVersions(); return true;
    case ID_FREEDB_ENTER: OnEnterKey(); return true;
    case ID_FREEDB_SEARCH: OnSearch(); return true;
    case ID_FREEDB_EXPAND_ALL:
    case ID_FREEDB_COLLAPSE_ALL:
    case ID_FREEDB_EXPAND:
    case ID_FREEDB_COLLAPSE: return m_tabs->GetCurrentTree()->OnCommand(id);
    default: return CFreedbDlgBase::OnCommand(id);
  }
}

void CFreedbEditorDlg::OnShowCdPlayerIni() {
  const std::string path = GetCdPlayerIniPath();
  if (!QFile::exists(QString::fromStdString(path)) ||
      !QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
    MsgBox::Show(CFreedbLngString(kStrCdPlayerIniNotFound).GetText());
}

void CFreedbEditorDlg::OnToggleStoreTab(int tab) {
  if (m_tabs->IsTabShown(tab)) {
    m_tabs->ShowTab(tab, false);
    // The loader is asked to stop; the tree keeps what it has until the tab comes back.
    if (IsPaneThreadRunning(tab)) m_workers[tab]->channel->Cut();
    return;
  }
  m_tabs->ShowTab(tab, true);
  // A loader cut off when the tab went reaches nothing any more; a new one starts beside it.
  if (IsPaneThreadRunning(tab) && m_workers[tab]->channel->stop == 0) return;
  m_tabs->GetTree(tab)->RemoveAllAlbums();
  StartLoader(tab);
}

void CFreedbEditorDlg::OnSettings() {
  CFreedbSettingsDlg settings(nullptr);
  if (settings.exec() != QDialog::Accepted) return;
  m_settingsChanged = true;
  ApplySettings();
}

// Enter is a window-wide shortcut, so its meaning depends on the focus: in the search bar it
// searches, on the Search tree it selects, and elsewhere it does nothing.
void CFreedbEditorDlg::OnEnterKey() {
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && (focus == m_searchBar || m_searchBar->isAncestorOf(focus))) {
    if (!IsPaneThreadRunning(kTabSearch)) OnSearch();
    return;
  }
  if (focus == m_tabs->GetTree(kTabSearch) && m_buttonBar->IsButtonEnabled(kButtonSelect)) OnSelect();
}

void CFreedbEditorDlg::OnSearch() {
  if (IsPaneThreadRunning(kTabSearch)) return;
  const std::string text = m_searchBar->GetSearchText();
  if (text.empty()) return;
  m_searchBar->GetHistoryCombo()->AddCurrentText();
  m_tabs->SelectTree(m_tabs->GetTree(kTabSearch));
  if (CHistoryComboBox::IsDiscId(text)) {
    // A disc id alone: the query asks for it with the layout of the given album, if any.
    if (m_givenAlbum != nullptr) m_workingAlbum.Assign(*m_givenAlbum);
    // Replaces the id copied from the given album with the one typed; the empty words below make
    // StartSearch go by the disc id.
    m_workingAlbum.SetDiscId(text);
    StartSearch(m_workingAlbum, {});
  } else {
    StartSearch(m_workingAlbum, text);
  }
}

void CFreedbEditorDlg::OnGetTracklist() {
  if (m_givenAlbum == nullptr || m_givenAlbum->GetTrackCount() == 0 || IsPaneThreadRunning(kTabSearch)) return;
  m_searchBar->SetSearchText(m_givenAlbum->GetDiscId());
  m_searchBar->GetHistoryCombo()->AddCurrentText();
  m_workingAlbum.Assign(*m_givenAlbum);
  m_tabs->SelectTree(m_tabs->GetTree(kTabSearch));
  StartSearch(m_workingAlbum, {});
}

void CFreedbEditorDlg::OnSelect() {
  CAlbumsTreeCtrl* tree = m_tabs->GetCurrentTree();
  const int index = tree->GetSelectedAlbumIndex();
  if (index < 0) return;
  const CAlbumInfo& selected = tree->GetAlbum(index);
  if (!selected.IsValid()) return;
  // Without an album from the caller the choice goes into m_workingAlbum, so the code below has
  // one target in both cases.
  if (m_givenAlbum == nullptr) m_givenAlbum = &m_workingAlbum;
  m_givenAlbum->Assign(selected);
  // An album that came from CDPLAYER.INI lacks what the local database needs.
  const bool fromCdPlayerIni = m_givenAlbum->GetOrigin() == kOriginCdPlayerIni;
  for (const int tab : {kTabCdPlayer, kTabLocalDb}) {
    const char* value = tab == kTabCdPlayer ? "StoreSelectedAlbumsInCDPlayer" : "StoreSelectedAlbumsInLocalDB";
    if (Profile::GetInt(kSection, value, 1) == 0) continue;
    if (tab == kTabLocalDb && fromCdPlayerIni) continue;
    CAlbumInfo album(*m_givenAlbum);  // a store's write marks the album as its own
    std::unique_ptr<CAlbumSource> store = NewStore(tab);
    if (!store->Open(true)) continue;
    store->DeleteAlbum(album);
    store->WriteAlbum(album);
    store->Close();
  }
  StopOperations(kCloseOk);
}

// Select needs a track list, not just a valid album: a search hit whose tracks have not been
// retrieved shows in the form but cannot be chosen. The category rows appear for the local
// database alone.
void CFreedbEditorDlg::OnAlbumSelChanged() {
  CAlbumsTreeCtrl* tree = m_tabs->GetCurrentTree();
  const int tab = m_tabs->TabOfTree(tree);
  const int index = tree->GetSelectedAlbumIndex();
  const CAlbumInfo* album = index >= 0 ? &tree->GetAlbum(index) : nullptr;
  if (album != nullptr && album->IsValid()) {
    m_form->SetVisibleParts(tab == kTabLocalDb ? kPartTrackList | kPartTitleRows | kPartCategoryRows
                                               : kPartTrackList | kPartTitleRows);
    m_form->SetAlbum(album);
    m_buttonBar->EnableButton(kButtonSelect, album->GetTrackCount() > 0);
  } else {
    m_form->SetAlbum(nullptr);
    m_buttonBar->EnableButton(kButtonSelect, false);
  }
  // The form now shows an album without edits, so on a store pane there is nothing to save.
  if (tab != kTabSearch) m_buttonBar->EnableButton(kButtonSave, false);
}

// Notifications from trees behind the front tab are ignored, as the form and the buttons belong to
// the front one. For a double click the result is 1, whether or not it led to something.
int CFreedbEditorDlg::OnTreeNotify(CAlbumsTreeCtrl& tree, int code) {
  if (&tree != m_tabs->GetCurrentTree()) return 0;
  switch (code) {
    case TVN_SELCHANGED: OnAlbumSelChanged(); return 0;
    case NM_DBLCLK:
      // During a retrieval an album still without its tracks is fetched next.
      if (m_searching && m_operations->GetState() == kOperationRetrieving) {
        const int index = tree.GetSelectedAlbumIndex();
        // The reverse of TreeIndexOf: the place in the map is the number the operation knows. Tree
        // index 5 found at place 2 of the map becomes album 2.
        const auto it = std::find(m_foundIndexes.begin(), m_foundIndexes.end(), index);
        if (index >= 0 && tree.GetAlbum(index).GetTrackCount() == 0 && it != m_foundIndexes.end())
          m_operations->RetrieveNext(static_cast<int>(it - m_foundIndexes.begin()));
        return 1;
      }
      // Select being enabled means the album has tracks, and the double click takes it; otherwise
      // a search hit without tracks gets them fetched.
      if (m_buttonBar->IsButtonEnabled(kButtonSelect)) {
        if (!IsPaneThreadRunning(kTabSearch)) OnSelect();
      } else if (!m_searching && m_tabs->TabOfTree(&tree) == kTabSearch && tree.IsAlbumItem(tree.currentIndex())) {
        RetrieveAlbumAt(tree.GetSelectedAlbumIndex());
      }
      return 1;
    default: return 0;
  }
}

// ---- album commands -------------------------------------------------------------------------


void CFreedbEditorDlg::StoreRetrievedAlbum(const CAlbumInfo& retrieved) {
  CAlbumInfo album(retrieved);
  const bool stopped = m_operations->IsStopRequested();
  if (Profile::GetInt(kSection, "StoreRetrievedAlbumsInCDPlayer", 0) != 0) {
    std::unique_ptr<CAlbumSource> store = NewStore(kTabCdPlayer);
    if (store->Open(true)) {
      store->DeleteAlbum(album);
      if (!store->WriteAlbum(album) && !stopped) ShowMessage("Writing album to CDPlayer.INI failed!");
      // Read back for the tree, because an entry in CDPLAYER.INI does not carry everything the
      // album has; the tree then shows what was really stored.
      CAlbumInfo stored;
      stored.SetDiscId(album.GetDiscId());
      if (store->ReadAlbum(stored)) m_tabs->GetTree(kTabCdPlayer)->UpdateAlbum(stored);
      store->Close();
    }
  }
  if (Profile::GetInt(kSection, "StoreRetrievedAlbumsInLocalDB", 1) != 0) {
    std::unique_ptr<CAlbumSource> store = NewStore(kTabLocalDb);
    if (store->Open(true)) {
      store->DeleteAlbum(album);
      if (!store->WriteAlbum(album)) {
        if (!stopped) ShowMessage("Writing album to Local Database failed!");
      } else {
        m_tabs->GetTree(kTabLocalDb)->UpdateAlbum(album);
      }
      store->Close();
    }
  }
}

void CFreedbEditorDlg::OnDeleteAlbum() {
  CAlbumsTreeCtrl* tree = m_tabs->GetCurrentTree();
  const int tab = m_tabs->TabOfTree(tree);
  // Refused while the pane is loading, as the loader is still adding albums to the same tree.
  if (tab == kTabSearch || IsPaneThreadRunning(tab)) return;
  const QModelIndex item = tree->currentIndex();
  if (!item.isValid()) return;
  const bool album = tree->IsAlbumItem(item);
  CConfirmDlg confirm(this);
  if (!confirm.Ask(CFreedbLngString(album ? kStrConfirmDeleteAlbum : kStrConfirmDeleteNode).GetText(),
                   album ? "ConfirmationDeleteAlbum" : "ConfirmationDeleteAlbums"))
    return;
  // Copies of every album below the item first: removing an item can remove its ancestors.
  std::vector<CAlbumInfo> doomed;
  // Walks down from the chosen node and gathers the albums at the ends. An album picked directly
  // gives a list of one, so both cases share the loop below.
  std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& node) {
    if (tree->IsAlbumItem(node)) {
      doomed.push_back(tree->GetItemAlbum(node));
      return;
    }
    const QAbstractItemModel* model = tree->model();
    for (int row = 0; row < model->rowCount(node); ++row) collect(model->index(row, 0, node));
  };
  collect(item);
  std::unique_ptr<CAlbumSource> store = NewStore(tab);
  if (!store->Open(true)) {
    ShowMessage("Deleting failed!");
    return;
  }
  for (CAlbumInfo& doomedAlbum : doomed) {
    // Store first, tree second: the first failure ends the loop, and what was not deleted from the
    // store stays visible in the tree.
    if (!store->DeleteAlbum(doomedAlbum)) {
      ShowMessage("Deleting failed!");
      break;
    }
    // While this is set OnAlbumSelChanging lets selection changes pass, so removing the selected
    // item does not bring up the question about unsaved edits.
    m_changingTrees = true;
    tree->DeleteAlbum(doomedAlbum);
    m_changingTrees = false;
  }
  store->Close();
}

void CFreedbEditorDlg::OnCopyToStore(int tab) {
  CAlbumsTreeCtrl* source = m_tabs->GetCurrentTree();
  CAlbumInfo selected(source->GetAlbum(source->GetSelectedAlbumIndex()));
  if (!selected.IsValid()) return;
  CAlbumsTreeCtrl* target = m_tabs->GetTree(tab);
  std::unique_ptr<CAlbumSource> store = NewStore(tab);
  if (!store->Open(true)) {
    MsgBox::Show("Writing failed!", {}, MsgBox::IconError);
    return;
  }
  CConfirmDlg confirm(this);
  if (tab == kTabCdPlayer && !confirm.Ask(CFreedbLngString(kStrConfirmIncompleteCdPlayerCopy).GetText(), "ConfirmationCopyToCDPlayer")) {
    // Each return after the successful Open closes the store first; a new one has to do the same.
    store->Close();
    return;
  }
  CAlbumInfo existing;
  // CDPLAYER.INI is searched by disc id alone; for the local database the whole album is given, as
  // the read there also goes by artist, title and category.
  if (tab == kTabCdPlayer) existing.SetDiscId(selected.GetDiscId());
  else existing.Assign(selected);
  if (store->ReadAlbum(existing)) {
    if (!confirm.Ask(CFreedbLngString(kStrConfirmOverwriteAlbum).GetText(), "ConfirmationAlbumExists")) {
      store->Close();
      return;
    }
    store->DeleteAlbum(existing);
    if (tab == kTabCdPlayer) target->DeleteAlbum(existing);
  }
  if (!store->WriteAlbum(selected)) {
    store->Close();
    MsgBox::Show("Writing failed!", {}, MsgBox::IconError);
    return;
  }
  // The tree shows the entry as the store now holds it.
  CAlbumInfo stored;
  stored.SetDiscId(selected.GetDiscId());
  if (tab == kTabLocalDb) {
    stored.SetArtist(selected.GetArtist());
    stored.SetTitle(selected.GetTitle());
    stored.SetCategory(selected.GetCategory());
  }
  if (store->ReadAlbum(stored)) target->UpdateAlbum(stored);
  store->Close();
}

void CFreedbEditorDlg::OnSave() {
  CAlbumsTreeCtrl* tree = m_tabs->GetCurrentTree();
  if (m_tabs->TabOfTree(tree) != kTabSearch) SaveAlbum(tree->currentIndex(), tree);
}

void CFreedbEditorDlg::SaveAlbum(const QModelIndex& item, CAlbumsTreeCtrl* tree) {
  if (tree == nullptr) tree = m_tabs->GetCurrentTree();
  if (m_tabs->TabOfTree(tree) == kTabSearch || !tree->IsAlbumItem(item)) return;
  StoreEdited(tree, m_form->GetAlbum(), tree->GetItemAlbum(item), true);
}

void CFreedbEditorDlg::StoreEdited(CAlbumsTreeCtrl* tree, CAlbumInfo edited, const CAlbumInfo& storedAlbum,
                                   bool select) {
  const int tab = m_tabs->TabOfTree(tree);
  std::unique_ptr<CAlbumSource> store = NewStore(tab);
  if (!store || !store->Open(false)) return;
  // Copied at once: storedAlbum can refer to the album inside the tree, as SaveAlbum passes it,
  // and the tree is changed further down.
  CAlbumInfo stored(storedAlbum);
  // The new entry is written first: a failed write leaves the stored copy as it was. Only the
  // local database files an album under its category; elsewhere the write replaces the entry.
  const bool moved = tab == kTabLocalDb && QString::fromStdString(edited.GetCategory())
                                                   .compare(QString::fromStdString(stored.GetCategory()),
                                                            Qt::CaseInsensitive) != 0;
  // A move can land on an entry that is already there. The read finds this out before the write
  // covers it, and replacing later removes that entry from the tree as well. "Rock" changed to
  // "rock" is no move; "Rock" to "Jazz" is.
  CAlbumInfo replaced(edited);
  const bool replacing = moved && store->ReadAlbum(replaced);
  if (!store->WriteAlbum(edited)) {
    store->Close();
    ShowMessage("Saving failed!");
    return;
  }
  if (moved && !store->DeleteAlbum(stored)) ShowMessage("Deletion of previous copy failed!");
  store->Close();
  if (select) {
    // The form shows the saved album; nothing is left to save.
    m_form->SetAlbum(&edited);
    m_buttonBar->EnableButton(kButtonSave, false);
  }
  // Old entries leave the tree before the new one is added, with the question about unsaved edits
  // switched off meanwhile.
  m_changingTrees = true;
  if (replacing) tree->DeleteAlbum(edited);
  tree->DeleteAlbum(stored);
  const int index = tree->AddAlbum(edited);
  if (select && index >= 0) tree->SelectAlbum(index);
  m_changingTrees = false;
}

// Returning false keeps the selection where it is. It does so when the question is answered with
// neither Yes nor No; No lets the edits go, since the form is filled again after the move.
bool CFreedbEditorDlg::OnAlbumSelChanging(const QModelIndex& previous) {
  if (m_changingTrees || !m_form->IsDirty()) return true;
  CAlbumsTreeCtrl* tree = m_tabs->GetCurrentTree();
  if (m_tabs->TabOfTree(tree) == kTabSearch) {
    // The Search pane keeps the edits with its album in memory.
    if (CAlbumInfo* kept = tree->GetEditable(tree->GetItemAlbumIndex(previous))) kept->Assign(m_form->GetAlbum());
    return true;
  }
  CSaveChangesDlg ask(this);
  switch (ask.exec()) {
    case IDYES: {
      // The tree changes only after the selection has moved on.
      const CAlbumInfo edited(m_form->GetAlbum());
      const CAlbumInfo stored(tree->GetItemAlbum(previous));
      // Both albums are captured by value, because by the time the timer fires the form may show
      // another album. The false leaves the user's new selection alone.
      QTimer::singleShot(0, this, [this, tree, edited, stored] { StoreEdited(tree, edited, stored, false); });
      return true;
    }
    case IDNO: return true;
    default: return false;
  }
}

// Refilling the form from the tree's album is enough to drop the edits, as on a store pane they
// reach the tree only through a save.
void CFreedbEditorDlg::OnDiscardChanges() {
  CAlbumsTreeCtrl* tree = m_tabs->GetCurrentTree();
  const int index = tree->GetSelectedAlbumIndex();
  m_form->SetAlbum(index >= 0 ? &tree->GetAlbum(index) : nullptr);
  m_buttonBar->EnableButton(kButtonSave, false);
}

void CFreedbEditorDlg::OnAlbumModified() {
  if (m_tabs->TabOfTree(m_tabs->GetCurrentTree()) != kTabSearch) m_buttonBar->EnableButton(kButtonSave, true);
}

void CFreedbEditorDlg::OnExportAlbum() {
  CAlbumsTreeCtrl* tree = m_tabs->GetCurrentTree();
  const CAlbumInfo album(tree->GetAlbum(tree->GetSelectedAlbumIndex()));
  if (!album.IsValid()) return;
  static const QStringList kFilters{"Plain text (*.txt)", "Rich Text Format (*.rtf)", "HTML file (*.htm)"};
  // Filters count from 1 in the profile and from 0 in the list and in Export: a stored 2 picks
  // kFilters[1], and Export gets 1. Values outside 1 to 3 become 1.
  int filter = Profile::GetInt(kSection, "ExportLastSelection", 1);
  if (filter < 1 || filter > 3) filter = 1;
  QFileDialog dialog(this, Text(kStrExportAlbum));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(kFilters);
  dialog.selectNameFilter(kFilters[filter - 1]);
  dialog.setDefaultSuffix("txt");
  dialog.selectFile(QString::fromStdString(album.GetDiscId()));
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
    static const char* kSuffixes[] = {"txt", "rtf", "htm"};
    // indexOf gives -1 for an unknown filter, which max turns into 0, the txt suffix.
    dialog.setDefaultSuffix(kSuffixes[std::max<qsizetype>(0, kFilters.indexOf(chosen))]);
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  filter = static_cast<int>(kFilters.indexOf(dialog.selectedNameFilter())) + 1;
  if (filter < 1) filter = 1;
  const QString path = dialog.selectedFiles().front();
  if (!album.Export(path.toLocal8Bit().constData(), filter - 1)) {
    MsgBox::Show("Exporting failed!", "Error", MsgBox::IconError);
    return;
  }
  Profile::WriteInt(kSection, "ExportLastSelection", filter);
  if (Profile::GetInt(kSection, "OpenExportedFile", 1) != 0) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CFreedbEditorDlg::OnSubmit() {
  CAlbumsTreeCtrl* tree = m_tabs->GetCurrentTree();
  CAlbumInfo album(tree->GetAlbum(tree->GetSelectedAlbumIndex()));
  if (!album.IsValid()) return;
  CSubmitAlbumDlg submit(&album, this);
  submit.RunModal();
}

// ---- menus ------------------------------------------------------------------------------------

void CFreedbEditorDlg::FillEditMenu() {
  // The Edit popup mirrors what the user is working in: the track list's own menu when that has
  // the focus, or else the menu of the front tree. It is first built in m_editMenu with its
  // enabled states and then copied item by item.
  OdMenu* edit = m_mainMenu.GetSubMenu(1);
  if (edit == nullptr) return;
  m_editMenu.DestroyMenu();
  CAlbumTrackListCtrl* tracks = m_form->GetTrackList();
  bool filled;
  if (tracks->hasFocus()) {
    filled = m_editMenu.LoadMenu(IDR_FREEDB_RMENU_TRACKLIST);
    m_editMenu.EnableCommand(ID_FREEDB_EDIT_TITLE, tracks->CanEditTitle());
    m_editMenu.EnableCommand(ID_FREEDB_EDIT_EXTRA, tracks->CanEditExtraInfo());
    m_editMenu.EnableCommand(ID_FREEDB_EDIT_ARTIST, tracks->CanEditArtist());
  } else {
    filled = m_tabs->GetCurrentTree()->PrepareMenu(m_editMenu);
  }
  // The popup is refilled in place: the menu bar keeps showing the same item.
  while (edit->GetMenuItemCount() > 0) edit->DeleteMenu(0, MF_BYPOSITION);
  if (!filled) {
    edit->AppendMenu(MF_GRAYED, 0u, Text(kStrNoAlbumSelected).toUtf8().constData());
    return;
  }
  for (const OdMenuItem* item : m_editMenu.Popup()->Items()) {
    const QAction* source = m_editMenu.FindCommand(item->command);
    const unsigned state = source != nullptr && !source->isEnabled() ? static_cast<unsigned>(MF_GRAYED) : 0u;
    if (item->command == 0) edit->AppendMenu(MF_SEPARATOR, 0u, "");
    else edit->AppendMenu(state, item->command, item->text.toUtf8().constData());
  }
}

void CFreedbEditorDlg::OnInitMenu() {
  // Brings the main menu up to date when one of its popups is about to open. Shortcuts do not pass
  // through here, so a state set here does not stop a command sent by a key.
  const bool lines = GetLogView()->count() > 0;
  m_mainMenu.EnableCommand(ID_FREEDB_SAVE_LOG, lines);
  m_mainMenu.EnableCommand(ID_FREEDB_CLEAR_LOG, lines);
  // The refill throws the old Edit items away, so the calls that enable the edit commands have to
  // come after it.
  FillEditMenu();
  CAlbumTrackListCtrl* tracks = m_form->GetTrackList();
  m_mainMenu.EnableCommand(ID_FREEDB_EDIT_TITLE, tracks->CanEditTitle());
  m_mainMenu.EnableCommand(ID_FREEDB_EDIT_EXTRA, tracks->CanEditExtraInfo());
  m_mainMenu.EnableCommand(ID_FREEDB_EDIT_ARTIST, tracks->CanEditArtist());
  const bool searching = IsPaneThreadRunning(kTabSearch);
  m_mainMenu.EnableCommand(ID_FREEDB_GET_TRACKLIST_CMD,
                           !searching && m_givenAlbum != nullptr && m_givenAlbum->GetTrackCount() > 0);
  const int tab = m_tabs->TabOfTree(m_tabs->GetCurrentTree());
  m_mainMenu.EnableCommand(ID_FREEDB_STOP, IsPaneThreadRunning(tab));
  m_mainMenu.EnableCommand(ID_FREEDB_SELECT, m_buttonBar->IsButtonEnabled(kButtonSelect) && !searching);
  m_mainMenu.CheckCommand(ID_FREEDB_MAIN_BAR, m_showButtonBar);
  m_mainMenu.CheckCommand(ID_FREEDB_STATUS_BAR, m_showStatusBar);
  m_mainMenu.CheckCommand(ID_FREEDB_SEARCH_BAR, m_showSearchBar);
  m_mainMenu.CheckCommand(ID_FREEDB_SEARCH_TAB, m_tabs->IsTabShown(kTabSearch));
  m_mainMenu.CheckCommand(ID_FREEDB_CDPLAYER_TAB, m_tabs->IsTabShown(kTabCdPlayer));
  m_mainMenu.CheckCommand(ID_FREEDB_LOCALDB_TAB, m_tabs->IsTabShown(kTabLocalDb));
}

void CFreedbEditorDlg::OnContextMenu(const QPoint& point) {
  // This menu lives for one call, so its states are set from scratch. Track returns the chosen
  // command, or 0 when nothing was chosen, and the command then goes through OnCommand.
  CFreedbMenu menu(this);
  if (!menu.LoadMenu(IDR_FREEDB_RMENU_EDITOR)) return;
  menu.EnableCommand(ID_FREEDB_STOP, m_buttonBar->IsButtonEnabled(kButtonStop));
  menu.CheckCommand(ID_FREEDB_MAIN_BAR, m_showButtonBar);
  menu.CheckCommand(ID_FREEDB_STATUS_BAR, m_showStatusBar);
  menu.CheckCommand(ID_FREEDB_SEARCH_BAR, m_showSearchBar);
  menu.CheckCommand(ID_FREEDB_SEARCH_TAB, m_tabs->IsTabShown(kTabSearch));
  menu.CheckCommand(ID_FREEDB_CDPLAYER_TAB, m_tabs->IsTabShown(kTabCdPlayer));
  menu.CheckCommand(ID_FREEDB_LOCALDB_TAB, m_tabs->IsTabShown(kTabLocalDb));
  if (const unsigned id = menu.Track(mapToGlobal(point))) OnCommand(id);
}

void CFreedbEditorDlg::contextMenuEvent(QContextMenuEvent* event) { OnContextMenu(event->pos()); }

// ---- the freedb engine's dialogs --------------------------------------------------------------

namespace {

// Lets the engine open these windows through an interface without knowing them, and turns IDOK
// into the engine's own result; other results count as Cancel.
class CFreedbDialogs : public IFreedbDialogs {
public:
  int RunFreedbEditor(CAlbumInfo& album, int startAction) override {
    // The editor gets a pointer to the caller's album, which stays valid because RunModal returns
    // before this call does. On OK it holds the selected album.
    CFreedbEditorDlg editor(nullptr);
    editor.SetAlbum(&album);
    return editor.RunModal(startAction) == IDOK ? kDialogOk : kDialogCancel;
  }
  int RunSubmitAlbum(CAlbumInfo& album) override {
    CSubmitAlbumDlg submit(&album, nullptr);
    return submit.RunModal() == IDOK ? kDialogOk : kDialogCancel;
  }
};

}  // namespace

void InstallFreedbDialogs() {
  // Static, because the engine is given its address and can call it long after this function has
  // returned.
  static CFreedbDialogs dialogs;
  SetFreedbDialogs(&dialogs);
  // The connection page's "Get List" runs the server list window, which asks on its own session.
  CFreedbConnectionPage::SetServerListWindow([](CFreedbSession&, QWidget* parent) {
    CGetServersDlg window(parent);
    return window.RunModal() == IDOK;
  });
}
