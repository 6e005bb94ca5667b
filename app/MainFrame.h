// The program's single top-level window: the menu of the current mode, the view with its tabs,
// the player tool bar, the status bar and the tray icon; the command table, the timers of a run
// and of a lookup, and the progress display.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>

#include "app/CommandTable.h"
#include "app/FrameServices.h"
#include "app/MediaWatcher.h"
#include "app/ProcessLauncher.h"
#include "app/RunProgress.h"
#include "app/dialogs/TrackInfoDlg.h"
#include "controls/TrayIcon.h"
#include "core/AppServices.h"
#include "resources/CommandIds.h"

class CInfoBar;
class CMainBar;
class CMarkerSliderCtrl;
class CTrackwrightStatusBar;
class CTrackwrightView;
class OdMenu;
class QComboBox;
class QToolBar;

class CTrackwrightMainFrame : public QMainWindow,
                              public IMainWindowServices,
                              public IFrameServices,
                              public TrayNotifyHandler {
  Q_OBJECT
public:
  // Timers and messages, with the numbers the rest of the program knows them by.
  static constexpr int kProgressTimerId = 9001;
  static constexpr int kLookupTimerId = 1001;
  static constexpr int kTimerPeriodMs = 500;
  static constexpr unsigned WM_TRAY_NOTIFY = 1034;
  static constexpr unsigned kPlayerComboId = kCmdPlayFormat;
  static constexpr unsigned kPlayerSliderId = kCmdPlayPosition;

  explicit CTrackwrightMainFrame(IApplicationControl& app);
  ~CTrackwrightMainFrame() override;

  // Places the window from the settings and builds its bars, menu and view; false when the
  // window cannot be built.
  bool Create();

  // ---- menus ----
  // Builds the main menu of the current mode; initial = the first build, before the CD drive
  // object exists.
  void RebuildMainMenu(bool initial);
  OdMenu* GetMainMenu() const { return m_menu.get(); }
  void LocalizeMenu(OdMenu* menu, unsigned* nextPopupTextId, bool initial, bool skipSingleItemMenu) override;
  // The status-bar hint of a command.
  static QString GetMessageString(unsigned id);
  // The tooltip of a command: its "ToolTips" text when a language is set, else the built-in one.
  static QString CommandToolTip(unsigned id);

  // ---- what the layers below call ----
  void RefreshAll() override;
  void RedrawInfoBar() override;
  int GetSelectedTrackIndex() override;
  void CloseMainWindow() override;
  void RefreshAfterRun();
  void RefreshTotals() override;
  // Clear Status (the selected row's item) and Clear Status for All.
  void OnClearStatus();
  void OnClearStatusForAll();

  // ---- a run ----
  void StartProgressTimer();
  void StopProgressTimer();
  void UpdateTitle(bool running);
  void UpdateRunProgress();
  void SetTrayProgressIcon(int percent);
  void SetTrayIdleIcon();
  void RestoreWindowOnFinish();
  int GetRunPercent() const { return m_runPercent; }
  const QString& GetModeTitle(int mode) const { return m_titles[mode]; }

  // ---- tray ----
  void MinimizeToTray();
  void RestoreFromTray();
  bool IsInTray() const;
  long OnTrayNotify(unsigned callbackMessage, unsigned iconId, unsigned mouseMessage) override;
  CTrayIcon& GetTrayIcon() { return m_tray; }

  // ---- player bar, mode and disc ----
  int GetPlayerKind() const override;
  void UpdatePlayerButtons();
  void OnPlayerFormatChanged();
  bool IsPlayerEnabled(unsigned command) const;
  void OnModeChanged();
  void UpdateCdStatePane(bool relayout);
  void OnMediaArrived(char driveLetter);
  void OnMediaRemoved(char driveLetter);
  // The automatic lookup's indicator (timer 1001).
  void StartLookupTimer();
  // Stops the indicator and takes its message out of the status bar.
  void StopLookupTimer();
  // A lookup that found no album: says so in the status bar, with the failure when there was one.
  void ShowLookupFailure(const std::string& failure);
  // A background lookup's answer was applied to the items.
  void OnFreedbLookupDone();
  // The view's parts that the run and the CD glue need.
  void SyncChecksFromList();
  void OpenCdDoorForDisc();
  void RefreshCd();
  bool IsLookupTimerActive() const { return m_lookupTimer.isActive(); }
  bool IsProgressTimerActive() const { return m_progressTimer.isActive(); }

  // ---- what the windows inside call ----
  IApplicationControl& App() override { return m_app; }
  CCommandTable& Commands() override { return m_commands; }
  QWidget* GetWindow() override { return this; }
  void RefreshCurrentTab() override;
  void UpdateSelectedRow(CTrackItem* item) override;
  int GetCurrentTab() override;
  QString GetCommandPrompt(unsigned id) const override { return GetMessageString(id); }

  CTrackwrightView* GetView() const { return m_view; }
  CTrackwrightStatusBar* GetStatusBar() const override { return m_statusBar; }
  QToolBar* GetPlayerBar() const { return m_playerBar; }
  CMainBar* GetMainBar() const { return m_mainBar; }
  CTrackInfoDlg* GetTrackInfoWindow() const { return m_trackInfo.GetWindow(); }
  CInfoBar* GetInfoBar() const { return m_infoBar; }
  QComboBox* GetPlayerCombo() const { return m_playerCombo; }
  CMarkerSliderCtrl* GetPositionSlider() const { return m_slider; }
  CMediaWatcher& GetMediaWatcher() { return m_mediaWatcher; }
  CProcessLauncher& GetVolumeControlLauncher() { return m_volumeControl; }

  // The help topic of the view's current tab (F1).
  const char* GetCurrentHelpTopic() const;

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildPlayerBar();
  void BuildCommandTable();
  void InstallAccelerators();
  void SetStartShortcut();
  void TogglePlayerBar();
  void BuildCustomBars();
  void PlaceWindow();
  void SavePlacement();
  void OnProgressTick();

  IApplicationControl& m_app;
  std::unique_ptr<OdMenu> m_menu;
  CTrackwrightView* m_view = nullptr;
  CTrackwrightStatusBar* m_statusBar = nullptr;
  QToolBar* m_playerBar = nullptr;
  CMainBar* m_mainBar = nullptr;
  CInfoBar* m_infoBar = nullptr;
  QComboBox* m_playerCombo = nullptr;
  CMarkerSliderCtrl* m_slider = nullptr;
  CCommandTable m_commands;
  CTrackInfoWindowServices m_trackInfo;
  CProcessLauncher m_volumeControl;
  CTrayIcon m_tray;
  CMediaWatcher m_mediaWatcher;
  CRunProgress m_progress;
  QTimer m_progressTimer;
  QTimer m_lookupTimer;
  std::array<QString, 10> m_titles;
  QString m_trackText;
  QString m_timeText;
  std::array<bool, 9> m_playerFlags{};
  bool m_pauseChecked = false;
  int m_runPercent = 0;
  std::array<int, 3> m_titleCache{-1, -1, -1};
  unsigned m_trayIcon = 0;
};

// The main window, while it exists; for the application object, which makes it.
CTrackwrightMainFrame* GetMainFrame();
