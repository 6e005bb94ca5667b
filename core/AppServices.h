// Up-calls from the engine layers to the main window and the application object. The
// application installs the real objects at start-up; tests install fakes. Engine code never
// reaches a window any other way.
#pragma once

#include <atomic>
#include <string>

#include "platform/ThreadRules.h"

class CTrackItem;
struct WmaEncoderSettings;

// What the main frame offers to the layers below it.
class IMainWindowServices {
public:
  virtual ~IMainWindowServices() = default;
  // Brings every part of the main window that shows the Track List or its state up to date.
  virtual void RefreshAll() = 0;
  // Repaints the Info Bar at once when it exists.
  virtual void RedrawInfoBar() = 0;
  // 0-based index of the first selected Track List row; 0 when none.
  virtual int GetSelectedTrackIndex() = 0;
  // Closes the main window; the program then ends through its normal exit routine.
  virtual void CloseMainWindow() = 0;
};

// What the application object offers to the layers below it.
class IApplicationServices {
public:
  virtual ~IApplicationServices() = default;
  // Ends a conversion run that finished by itself; called on the worker thread. failed: a
  // converter failed with an error (the user was told which item and why).
  virtual void OnConversionFinished(bool failed) = 0;
  // Non-zero while a conversion run is active.
  virtual bool IsBusy() = 0;
  // The VBR switch and bitrate of the application's WMA codec; false when there is no codec.
  virtual bool GetWmaBitrate(bool& vbr, unsigned& bitrate) = 0;
  // Copies the settings record of the application's WMA codec; false (nothing copied) when there
  // is no codec.
  virtual bool GetWmaSettings(WmaEncoderSettings& settings) { return false; }
};

// The Track Information window (kDlgTrackInfo) of the main window: one window for the process,
// created modeless on request and destroyed again; the track list feeds it.
class ITrackInfoWindowServices {
public:
  virtual ~ITrackInfoWindowServices() = default;
  // Creates the modeless window.
  virtual void CreateTrackInfoWindow() = 0;
  // Fills the window for one item (or none); justCreated when the window was created for it.
  virtual void ShowTrack(CTrackItem* item, bool justCreated) = 0;
  // Destroys the window.
  virtual void DestroyTrackInfoWindow() = 0;
};

// Install (nullptr removes); returns the previous object. Not owned.
IMainWindowServices* SetMainWindowServices(IMainWindowServices* services);
IApplicationServices* SetApplicationServices(IApplicationServices* services);
ITrackInfoWindowServices* SetTrackInfoWindowServices(ITrackInfoWindowServices* services);
// The installed object or nullptr (no main window yet / any more).
IMainWindowServices* GetMainWindowServices();
IApplicationServices* GetApplicationServices();
ITrackInfoWindowServices* GetTrackInfoWindowServices();

// No conversion run is active: the worker walks the Track List without a lock, so the list is
// not changed under it. Checked in debug and test builds.
inline bool NoRunActive() {
  IApplicationServices* app = GetApplicationServices();
  return !app || !app->IsBusy();
}
#define TW_NO_RUN_ACTIVE() TW_CHECK_RULE(NoRunActive(), "changes the Track List while a run is active")

// State of the disc in the current drive, written by the main window's CD refresh: 0 audio CD,
// 1 a CD that is not audio, 2 no CD.
enum CdState : int { CdStateAudio = 0, CdStateNotAudio = 1, CdStateNoDisc = 2 };
extern std::atomic<int> theCdState;

// Reads the file-name mask choices the mask editor stores; needs no window. The mask combo box
// of the user interface derives from this class.
class CMaskComboProfile {
public:
  // "LastSelection" of the section picks "Template%u"; negative or missing gives the default.
  static std::string LoadSelectedMask(const std::string& section, const std::string& defaultText);
  static int LoadCounterStartAt(const std::string& section);
  static int LoadCounterLength(const std::string& section);
  static int LoadCaseConversion(const std::string& section);
};
