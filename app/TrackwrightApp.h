// The application object: the state that lives for the whole run and is not a setting (the CD
// drive letters, the lookup manager, the WMA availability, the busy flag of a run), start-up in
// a fixed order and shut-down that puts back what start-up overrode.
//
// Results in the program's windows: a command that fails tells the user, in a message box
// through MsgBox::Show or in the window it runs in; helpers answer false or -1 to their callers.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "app/FrameServices.h"
#include "core/AppServices.h"
#include "freedb/FreedbManager.h"

class CTrackwrightMainFrame;

class CTrackwrightApp : public IApplicationServices, public IApplicationControl {
public:
  static constexpr int kLetterCount = 26;

  CTrackwrightApp();
  ~CTrackwrightApp() override;

  // Brings the program up; false ends it at once. Runs on the main thread with a QApplication.
  bool InitInstance();
  // Takes it down again, after the run, the lookup and every other worker have been stopped;
  // the exit code passed in is returned.
  int ExitInstance(int exitCode);
  // A worker did not stop in time at exit: what it may use was left in place, and the process
  // must end without running the static destructors.
  bool WorkersLeftAtExit() const { return m_workersLeft; }

  // The CD drives found at start, as letters from 'D' in the order the drive layer lists them.
  void EnumerateDriveLetters();
  int GetCdDriveCount() const { return m_cdDriveCount; }
  int GetFirstCdDriveIndex() const { return m_firstCdDrive; }
  bool IsCdLetter(int letterIndex) const override;

  // Whether the WMA codec can write; stores the answer in the WMA-available flag.
  bool ProbeWmaCodec();
  bool IsWmaAvailable() const override { return m_wmaAvailable; }

  // ---- first start ----
  // While "FirstStartUp" is not 0: appends the date to "uninstall.url" of the current folder
  // when that file exists, writes the factory templates, clears the flag.
  void RunFirstStartInitialisation();
  static void WriteFactoryTemplates();

  // ---- fallbacks at start ----
  // No CD drive: the warning on at most three starts, and a file mode instead of a CD mode.
  // No WMA codec: the same for the WMA modes. True when the mode was changed.
  bool ApplyNoDriveFallback(int driveCount);
  bool ApplyNoWmaFallback(bool wmaAvailable);

  // ---- conversion mode ----
  // Switches to mode 0-9: nothing during a run or for the current mode; otherwise the album-wide
  // tags (but the comment) and the list are cleared, and menu, list, columns and pages follow.
  void SetConversionMode(int mode) override;
  // File modes: the state of the disc in the current drive, for the status bar.
  void ReadCdState();

  // ---- run state ----
  bool IsBusy() override { return m_busy.load(); }
  void SetBusy(bool busy) { m_busy.store(busy); }
  void OnConversionFinished(bool failed) override;
  bool GetWmaBitrate(bool& vbr, unsigned& bitrate) override;
  bool GetWmaSettings(WmaEncoderSettings& settings) override;

  CFreedbManager& GetLookupManager() { return m_lookupManager; }

  // ---- run control (main thread) ----
  // Starts a run of the checked items, or stops the running one.
  void ToggleConversion() override;
  // Stops the running run and waits for the worker, answering its calls meanwhile; user input
  // is held off. A worker that did not stop in time keeps the program busy until it ends.
  void StopConversion();
  // Closing the program: the run and the background lookup are stopped first.
  void StopWorkForExit() override;
  bool CanStart() override;
  bool CanRefreshCd() override;
  bool IsIdle() { return !IsBusy(); }
  bool CanQueryFreedb() override;
  void UpdateFrameTitle();

  // ---- CD information (main thread) ----
  // The disc length and track start frames of the disc or the list; false when the list cannot
  // be laid out as a disc (a file whose track number is 0, doubled or out of range).
  bool BuildDiscRecord(CAlbumInfo& album);
  // The disc record with the album-wide tags and the items' titles.
  bool BuildDiscInfo(CAlbumInfo& album);
  // The Submit command: the disc record with the Track List's texts in the Submission window;
  // when it was submitted, the album as submitted is applied to the items and true returned.
  bool SubmitDiscInfo() override;
  // With a receiver the lookup runs in the background and its answer comes to
  // OnLookupAnswer; without one the FreeDB Editor runs modally and an accepted album is applied.
  bool QueryDiscInfo(bool background) override;
  void ApplyDiscRecord(const CAlbumInfo& album);
  bool SaveCdInfo() override;
  static int FreedbCategoryToGenre(const std::string& category);
  // "" when the genre has no freedb category.
  static std::string GenreToFreedbCategory(int genre);
  void SelectCdDrive(int index) override;
  // The answer to a background lookup, on the main thread. Dropped unless it answers the
  // lookup started last, for the disc or list and mode that are still shown. Without an album
  // the status bar says that none was found, and the failure when there was one.
  void OnLookupAnswer(unsigned lookupId, std::unique_ptr<CAlbumInfo> album,
                      const std::string& failure = {});

  // The menu-building flag: 0 while a later rebuild of the main menu localises it.
  bool IsBuildingMenu() const override { return m_buildingMenu; }
  void SetBuildingMenu(bool building) override { m_buildingMenu = building; }

  // Link texts: the maker's web site, the support address and the update-check address.
  const std::string& GetWebSite() const override { return m_webSite; }
  const std::string& GetSupportEmail() const override { return m_supportEmail; }
  const std::string& GetUpdateCheckPrefix() const { return m_updateCheck; }

  CTrackwrightMainFrame* GetMainWindow() const { return m_mainWindow.get(); }

private:
  int m_cdDriveCount = 0;
  int m_firstCdDrive = -1;
  std::array<unsigned char, kLetterCount> m_cdLetters{};
  CFreedbManager m_lookupManager;
  std::string m_webSite;
  std::string m_supportEmail;
  std::string m_updateCheck;
  bool m_buildingMenu = false;
  bool m_wmaAvailable = false;
  // The end of a run on the main thread: idle, and the window shows it.
  void EndBusyState();
  // Polls the worker that a stop left running, and ends the busy state when it has ended.
  void WatchLeftWorker();
  static constexpr int kLeftWorkerPollMs = 200;

  std::atomic<bool> m_busy{false};
  bool m_stopping = false;
  bool m_workersLeft = false;
  // Raised at each start, so that the end of an old run does not end a newer one.
  std::atomic<unsigned> m_runId{0};
  // What the background lookup was asked about.
  int m_lookupMode = -1;
  uint32_t m_lookupDiscId = 0;
  std::unique_ptr<CTrackwrightMainFrame> m_mainWindow;
};

extern CTrackwrightApp theApp;
