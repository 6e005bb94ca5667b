// Loading input files into the Track List in the file modes: the four file adders that build,
// probe and append one item, Add Files over a list of chosen paths, the scan of the input folder,
// the album-wide tags and the compilation flag derived from the loaded items, and the table of
// WAVE format-tag names.
//
// Threads: main thread only. Nothing here changes the list while a run is active.
#pragma once

#include <string>
#include <vector>

#include "core/Str.h"
#include "core/StrPtrVector.h"

class CTrackItem;

// What the main view offers the loaders; installed by the view while it exists.
class ITrackListViewServices {
public:
  virtual ~ITrackListViewServices() = default;
  // The Track List sorts its rows again by its current sort column and direction.
  virtual void ResortTrackList() = 0;
  // Moves the input folder tree's selection without reloading the list.
  virtual void SelectInputFolderQuietly(const std::string& path) = 0;
  virtual void ShowArtistColumn(bool show) = 0;
  virtual void SetAlbumArtistLocked(bool locked, bool caseButtonEnabled) = 0;
  virtual void ReloadFileNamePage() = 0;
  // 0-3; 2 is the file-name page.
  virtual int GetCurrentTab() = 0;
  virtual void RefreshCurrentTab() = 0;
};
ITrackListViewServices* SetTrackListViewServices(ITrackListViewServices* services);
ITrackListViewServices* GetTrackListViewServices();

// The windows of a load: wait cursor, the progress of a long scan and the Skip Files window.
class ITrackListLoadUi {
public:
  virtual ~ITrackListLoadUi() = default;
  virtual void BeginWait() = 0;
  virtual void EndWait() = 0;
  // Called every few files of a scan; false cancels the scan (the files loaded so far stay).
  virtual bool ContinueScan(int done, int total) = 0;
  // The files refused while loading, shown modally.
  virtual void ShowSkippedFiles(const CStrPtrVector& names) = 0;
};
ITrackListLoadUi* SetTrackListLoadUi(ITrackListLoadUi* ui);
ITrackListLoadUi* GetTrackListLoadUi();

// While set (the Skip Files window's check box), refused files are neither collected nor shown.
// Lasts for the program's run.
extern bool theSkipFilesHidden;
// The Track List's compilation flag as the Track Information window reads it.
extern bool theTrackInfoCompilation;

// The adders: true when an item was appended after tail. With checkDuplicate, a file that an
// item of the list already has as its part of that format sets duplicate and is not added; with
// setFolder the input folder becomes the file's folder.
bool AddWavFileItem(const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate, CTrackItem*& tail);
bool AddOggFileItem(const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate, CTrackItem*& tail);
bool AddWmaFileItem(const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate, CTrackItem*& tail);
bool AddMp3FileItem(const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate, CTrackItem*& tail);
// The adder of the current mode's source format; false in the CD modes.
bool AddSourceFileItem(const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate, CTrackItem*& tail);

// The mode's file pattern: "wav", "ogg", "wma" or "mp3"; empty in the CD modes.
const char* GetSourceFileExtension();

// Add Files after the user chose the paths: appends them in order (duplicates skipped silently),
// refreshes the main window and shows the refused ones. Returns the number of items added.
int AddFilesToTrackList(const std::vector<std::string>& paths);
// Replaces the list by the mode's files of the input folder (none: the list stays), then the
// album-wide tags and the compilation flag. Returns the number of items loaded.
int ScanInputFolder();
void ApplyCompilationFlag();
void OpenInputFolder(const CStr& folder);
void ReloadInputFolder();
void SwitchInputFolder(const CStr& folder);

// The registered codec name of a WAVE format tag, or the tag in decimal.
CStr GetWaveFormatTagName(unsigned short tag);
