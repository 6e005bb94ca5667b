// The FreeDB Editor: the album manager window. Three album tabs (Search, CDPlayer.ini, Local
// Database) beside the album form, the search bar above, the button bar, the log and the status
// bar below. Always modal; it hands the album the user selects back to its caller.
//
// The stores are read and the server asked on worker threads. A worker reaches the window only
// through its own channel, which the window cuts before it goes, so a worker that outlives the
// window (it is never killed) touches nothing of it.
//
// Results in the album manager: functions answer false, 0 or -1 (no album, no row) to their
// callers, and the windows tell the user themselves through MsgBox::Show (a failed write or
// export, an exception that ended freedb work); a worker catches what it throws and hands it on.
#pragma once

#include <QModelIndex>
#include <QTimer>
#include <memory>
#include <vector>

#include "albummanager/FreedbDlgBase.h"
#include "albummanager/FreedbMenu.h"
#include "freedb/AlbumInfo.h"

class CAlbumInfoForm;
class CEditorOperations;
class CAlbumsTabCtrl;
class CAlbumsTreeCtrl;
class CButtonBar;
class CSearchBar;
class CSplitterCtrl;
class QMenuBar;

// Button positions of the button bar.
enum EditorButton : int { kButtonSelect = 0, kButtonStop = 1, kButtonSave = 2 };

class CFreedbEditorDlg : public CFreedbDlgBase {
public:
  // Close modes.
  enum CloseMode : int { kStopOnly = 0, kCloseOk = 1, kCloseCancel = 2 };
  // Ticks of the stop watchdog (100 ms) before the window stops waiting for a thread.
  static constexpr int kWatchdogTicks = 50;

  explicit CFreedbEditorDlg(QWidget* parent = nullptr);
  ~CFreedbEditorDlg() override;

  // The caller's album (may be null); the window writes the selected album into it.
  void SetAlbum(CAlbumInfo* album);
  // 1 fetches the given album's track lists from the server, 2 searches the search bar's text.
  // The modal result: IDOK after Select, IDCANCEL otherwise.
  int RunModal(int startAction);
  // Enables the controls that an operation leaves alone; false when the window is closing.
  virtual bool SetBusy(bool busy, int unused = 0);
  void ApplySettings();

  bool OnCommand(unsigned id) override;

  // Whether the thread of a pane (0 Search: the operation, 1 and 2 the loaders) runs.
  bool IsPaneThreadRunning(int tab) const;
  bool IsClosing() const { return m_closing; }
  // The searches and retrievals of the Search pane.
  CEditorOperations& GetOperations() const { return *m_operations; }
  // Retrieves the track list of the Search tree's album at the index.
  bool RetrieveAlbumAt(int index);
  int GetMaxThreadsCount() const { return m_maxThreads; }

  CAlbumsTabCtrl* GetTabCtrl() const { return m_tabs; }
  CSearchBar* GetSearchBar() const { return m_searchBar; }
  CButtonBar* GetButtonBar() const { return m_buttonBar; }
  CAlbumInfoForm* GetForm() const { return m_form; }
  CSplitterCtrl* GetSplitter() const { return m_splitter.get(); }
  QMenuBar* GetMenuBar() const { return m_menuBar; }
  CFreedbMenu& GetMainMenu() { return m_mainMenu; }
  bool IsSearchBarShown() const { return m_showSearchBar; }
  bool IsButtonBarShown() const { return m_showButtonBar; }
  bool IsStatusBarShown() const { return m_showStatusBar; }

  // Prepares the main menu's popups as the user opening them would.
  void OnInitMenu();
  // The window's own context menu at a point of the window.
  void OnContextMenu(const QPoint& point);

  struct Channel;
  struct Worker;

protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void OnInitDialog();
  void UpdateLayout();
  void OnTabChanged();
  void OnShowCdPlayerIni();
  void OnToggleStoreTab(int tab);
  void OnSettings();
  void OnEnterKey();
  void OnSearch();
  void OnGetTracklist();
  void OnSelect();
  void OnStop();
  // The album commands of the store panes.
  void OnDeleteAlbum();
  void OnCopyToStore(int tab);
  void OnSave();
  void SaveAlbum(const QModelIndex& item, CAlbumsTreeCtrl* tree);
  // Replaces the stored album with the edited one in the tree's store and the tree.
  void StoreEdited(CAlbumsTreeCtrl* tree, CAlbumInfo edited, const CAlbumInfo& stored, bool select);
  void OnDiscardChanges();
  void OnAlbumModified();
  void OnExportAlbum();
  void OnSubmit();
  // Whether the selection may leave the current album (its edits saved, kept or dropped).
  bool OnAlbumSelChanging(const QModelIndex& previous);
  // Writes an album retrieved from the server into the stores the user chose.
  void StoreRetrievedAlbum(const CAlbumInfo& album);
  void OnAlbumSelChanged();
  int OnTreeNotify(CAlbumsTreeCtrl& tree, int code);
  void StartLoader(int tab);
  void StartSearch(const CAlbumInfo& album, const std::string& words);
  void StopOperations(int closeMode);
  void OnWatchdog();
  void OnPoll();
  void OnProgress();
  void OnOperationFinished(const std::string& message, bool log);
  int TreeIndexOf(int found) const;
  void FinishClose();
  void SaveSettings();
  void FillEditMenu();

  CAlbumInfo* m_givenAlbum = nullptr;
  CAlbumInfo m_workingAlbum;
  int m_startAction = 0;
  int m_maxThreads = 5;
  bool m_settingsChanged = false;
  bool m_showSearchBar = true;
  bool m_showButtonBar = true;
  bool m_showStatusBar = true;
  bool m_initialised = false;
  bool m_closing = false;
  bool m_settingsSaved = false;
  int m_closeMode = kStopOnly;
  int m_watchdogTicks = 0;
  // The loaders of the two store panes, each with its channel to the window.
  std::shared_ptr<Worker> m_workers[3];
  std::unique_ptr<CEditorOperations> m_operations;
  // The Search tree's album index of each album the running operation found.
  std::vector<int> m_foundIndexes;
  bool m_searching = false;
  bool m_progressRunning = false;
  // Set while a command changes the trees itself: no question about unsaved edits then.
  bool m_changingTrees = false;

  CFreedbMenu m_mainMenu;
  CFreedbMenu m_editMenu;
  QMenuBar* m_menuBar;
  CSearchBar* m_searchBar;
  CButtonBar* m_buttonBar;
  CAlbumsTabCtrl* m_tabs;
  CAlbumInfoForm* m_form;
  QWidget* m_splitterHost;
  std::unique_ptr<CSplitterCtrl> m_splitter;
  QTimer m_watchdog;  // 998
  QTimer m_poll;      // 999
};

// Installs the album manager's windows as the freedb engine's modal dialogs (once, at start-up).
void InstallFreedbDialogs();
