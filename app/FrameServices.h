// What the windows of the main frame may ask of the frame and of the application object. The
// application object makes the frame and hands itself to it as IApplicationControl; the frame
// hands itself as IFrameServices to the view, the bars and the dialogs it makes, and they pass
// it on. So no window needs the frame's header or the application object's. Main thread only.
#pragma once

#include <QString>
#include <string>

class CCommandTable;
class OdMenu;
class CTrackItem;
class CTrackwrightStatusBar;
class QWidget;

// The application object's run state and the work it does for the windows.
class IApplicationControl {
public:
  virtual ~IApplicationControl() = default;

  // ---- the run ----
  virtual bool IsBusy() = 0;
  virtual bool CanStart() = 0;
  virtual bool CanRefreshCd() = 0;
  virtual bool CanQueryFreedb() = 0;
  // Starts a run of the checked items, or stops the running one.
  virtual void ToggleConversion() = 0;
  // Closing the program: the run and the background lookup are stopped first.
  virtual void StopWorkForExit() = 0;
  virtual void SetConversionMode(int mode) = 0;

  // ---- the disc and its information ----
  virtual bool QueryDiscInfo(bool background) = 0;
  virtual bool SubmitDiscInfo() = 0;
  virtual bool SaveCdInfo() = 0;
  virtual void SelectCdDrive(int index) = 0;
  virtual bool IsCdLetter(int letterIndex) const = 0;
  virtual bool IsWmaAvailable() const = 0;

  // ---- the menu and the link texts ----
  virtual bool IsBuildingMenu() const = 0;
  virtual void SetBuildingMenu(bool building) = 0;
  virtual const std::string& GetWebSite() const = 0;
  virtual const std::string& GetSupportEmail() const = 0;
};

// The main frame, as the windows inside it see it.
class IFrameServices {
public:
  virtual ~IFrameServices() = default;

  virtual IApplicationControl& App() = 0;
  // The commands of the menus, the bars and the accelerators, with their states.
  virtual CCommandTable& Commands() = 0;
  // The top-level window, the parent of the dialogs.
  virtual QWidget* GetWindow() = 0;
  // Puts the texts of the interface language into a menu, as into the main menu.
  virtual void LocalizeMenu(OdMenu* menu, unsigned* nextPopupTextId, bool initial,
                            bool skipSingleItemMenu) = 0;

  // ---- the refreshes ----
  // Every part that shows the Track List or its state.
  virtual void RefreshAll() = 0;
  virtual void RefreshTotals() = 0;
  virtual void RedrawInfoBar() = 0;
  virtual void RefreshCurrentTab() = 0;
  // The Track List row that shows the item.
  virtual void UpdateSelectedRow(CTrackItem* item) = 0;

  // ---- the selection and the view ----
  // 0-based index of the first selected Track List row; 0 when none.
  virtual int GetSelectedTrackIndex() = 0;
  // The view's current tab; 0 is the Track List.
  virtual int GetCurrentTab() = 0;
  // The kind of item the player bar plays.
  virtual int GetPlayerKind() const = 0;

  // ---- the status texts ----
  // None before the frame is built.
  virtual CTrackwrightStatusBar* GetStatusBar() const = 0;
  // The status-bar hint of a command.
  virtual QString GetCommandPrompt(unsigned id) const = 0;
};
