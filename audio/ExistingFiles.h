// The existing-file check every converter runs on its output file before writing it: the
// run-wide "FES" policy (0 ask, 1 overwrite all, 2 skip all, anything else skip) and the
// Overwrite File dialog with its six answers. The dialog lives in the user interface, which
// installs it at start-up through IOverwriteDialogService; tests install a scripted one.
#pragma once

#include <atomic>
#include <string>

#include "core/Str.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"

class CTrackItem;
class CTrackFormatInfo;

// Answers of the Overwrite File dialog: the ids of its buttons; Cancel is the dialog's IDCANCEL.
enum OverwriteAnswer : int {
  OverwriteAnswerCancel = IDCANCEL,
  OverwriteAnswerOverwrite = kIdcOverwriteOverwrite,
  OverwriteAnswerRename = kIdcOverwriteRename,
  OverwriteAnswerSkip = kIdcOverwriteSkip,
  OverwriteAnswerOverwriteAll = kIdcOverwriteOverwriteAll,
  OverwriteAnswerSkipAll = kIdcOverwriteSkipAll,
};

// The questions of the existing-file check. Called on the worker thread; the implementation
// shows its windows on the main thread and blocks the caller until the user answers.
class IOverwriteDialogService {
public:
  virtual ~IOverwriteDialogService() = default;
  // The Overwrite File dialog with the question: one of the answers above.
  virtual int AskOverwrite(const std::string& question) = 0;
  // The save-as dialog of Rename, starting at the existing file's path, with a filter in the
  // form "MP3 Files (*.mp3)|*.mp3||". True with the chosen path; false when cancelled.
  virtual bool AskRenamedPath(const std::string& initialPath, const std::string& filter,
                              std::string& chosenPath) = 0;
};

// Install (nullptr removes); returns the previous one. Not owned. Without a service an
// existing file is skipped.
IOverwriteDialogService* SetOverwriteDialogService(IOverwriteDialogService* service);
IOverwriteDialogService* GetOverwriteDialogService();

// Something exists at the path (a file, a link, a folder); it need not be readable.
bool PathExists(const CStr& path);

// True when the converter may write its output: nothing exists at the path, or it was deleted,
// or a new name was chosen (the part then holds it). False when the item is skipped (busy and
// checked are then 0) or the run was ended by Cancel (busy 0, checked as it was; the caller
// returns at once). mp3Texts picks the MP3 converter's wording of the failure message.
bool ConfirmOverwrite(CTrackFormatInfo& part, const CStr& path, std::atomic<bool>& busy,
                      std::atomic<bool>& checked, const CStr& title, const CStr& question,
                      bool mp3Texts = false);
bool ConfirmOverwriteWav(CTrackItem* item);
bool ConfirmOverwriteMp3(CTrackItem* item);
bool ConfirmOverwriteOgg(CTrackItem* item);
bool ConfirmOverwriteWma(CTrackItem* item);
