/*
 * Decides, before a converter writes, what happens to a file that is already at its output path.
 * The run-wide choices are asked first, then the stored policy, and only when both leave it open
 * does the dialog service get the question. An answer for all files is kept in the run's flags, so
 * later items are settled without asking. Every refusal leaves the item not busy.
 */
#include "audio/ExistingFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "audio/ConversionRun.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "platform/MainThreadInvoker.h"
#include "platform/MessageBox.h"

namespace {

// Atomic because the service is installed on one thread and fetched by the worker on another.
std::atomic<IOverwriteDialogService*> g_service{nullptr};

// The answer of the run-wide choices and the "FES" policy; 0 when the user is to be asked.
int PolicyAnswer() {
  // These flags are tested before the setting, so a choice made during the run outweighs the
  // policy.
  if (IsOverwriteAllChosen()) return OverwriteAnswerOverwriteAll;
  if (IsSkipAllChosen()) return OverwriteAnswerSkipAll;
  switch (theSettings.GetExistingFilePolicy()) {
    case 0: return 0;
    case 1: SetOverwriteAllChosen(); return OverwriteAnswerOverwriteAll;
    case 2: SetSkipAllChosen(); return OverwriteAnswerSkipAll;
    default: return OverwriteAnswerSkip;
  }
}

bool ConfirmItemPart(CTrackItem* item, CTrackFormatInfo& part, bool mp3Texts) {
  const CStr path = part.GetFullPath();
  // Only an existing output costs a question (and the title's copy).
  if (!PathExists(path)) return true;
  return ConfirmOverwrite(part, path, item->busy, item->checked, GetItemTitle(item),
                          item->FormatOverwriteQuestion(path), mp3Texts);
}

}  // namespace

IOverwriteDialogService* SetOverwriteDialogService(IOverwriteDialogService* service) {
  return g_service.exchange(service);
}
IOverwriteDialogService* GetOverwriteDialogService() { return g_service.load(); }

bool PathExists(const CStr& path) {
  if (path.IsEmpty()) return false;
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(path.GetText(), &st) == 0;
}

bool ConfirmOverwrite(CTrackFormatInfo& part, const CStr& path, std::atomic<bool>& busy,
                      std::atomic<bool>& checked, const CStr& title, const CStr& question,
                      bool mp3Texts) {
  if (!PathExists(path)) return true;
  IOverwriteDialogService* service = GetOverwriteDialogService();
  int answer = PolicyAnswer();
  if (answer == 0) {
    // A stop asks nothing more: the item stays pending.
    if (IsConversionRunEnding()) {
      busy = false;
      return false;
    }
    // With no service installed there is nobody to ask, and the answer becomes a skip.
    answer = service ? service->AskOverwrite(question.ToStdString()) : OverwriteAnswerSkip;
    if (answer == OverwriteAnswerCancel) {
      // checked is left as it was, unlike on the skip path below.
      busy = false;
      EndConversionRunFromWorker();
      return false;
    }
    if (answer == OverwriteAnswerOverwriteAll) SetOverwriteAllChosen();
    if (answer == OverwriteAnswerSkipAll) SetSkipAllChosen();
  }

  switch (answer) {
    case OverwriteAnswerOverwrite:
    // A delete that fails shows the message and then ends the item like a skip.
    case OverwriteAnswerOverwriteAll: {
      // unlink, not remove: a folder in the file's place is not taken away.
      if (::unlink(path.GetText()) == 0) return true;
      char text[4096];
      std::snprintf(text, sizeof text,
                    "Unable to overwrite the \"%s\" file.\nIt may be in use by another "
                    "application...\n\nProcessing of the \"%s\" %s will be skipped.",
                    path.GetText(), title.GetText(), mp3Texts ? "item" : "track");
      MsgBox::Show(text, {}, MsgBox::IconError);
      break;
    }
    case OverwriteAnswerRename: {
      const CStr filter = mp3Texts ? CStr("MP3 Files (*.mp3)|*.mp3||") : part.GetFileFilter();
      std::string chosen;
      if (service && service->AskRenamedPath(path.ToStdString(), filter.ToStdString(), chosen) &&
          !chosen.empty()) {
        // The main thread reads the part's path while the item is shown.
        MainThread::Invoke([&] { part.SetPath(CStr(chosen)); });
        // path still names the old file here, so the caller has to take the path from the part
        // again.
        return true;
      }
      break;
    }
    default:
      break;
  }
  // Skip, a failed delete and an abandoned rename all meet here. checked is cleared first, so a
  // thread that sees busy drop also finds the item unchecked.
  checked = false;
  busy = false;
  return false;
}

bool ConfirmOverwriteWav(CTrackItem* item) { return ConfirmItemPart(item, item->wav, false); }
bool ConfirmOverwriteMp3(CTrackItem* item) { return ConfirmItemPart(item, item->mp3, true); }
bool ConfirmOverwriteOgg(CTrackItem* item) { return ConfirmItemPart(item, item->ogg, false); }
bool ConfirmOverwriteWma(CTrackItem* item) { return ConfirmItemPart(item, item->wma, false); }
