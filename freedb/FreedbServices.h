// What the freedb client needs of the freedb album manager's windows: the log window that every
// album source writes to, the FreeDB Editor and Submit Album windows that the lookup manager
// runs, and a few shared pieces. The album manager installs the real windows; tests install
// fakes. The freedb engine reaches those windows no other way.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

class CAlbumInfo;

// What every freedb entry point and worker shows when an exception ends its work.
inline constexpr char kFreedbExceptionText[] = "Exception occurs during FreeDB operation!";

// Window message numbers kept as named constants.
constexpr unsigned WM_FREEDB_ASK_PROXY_PASSWORD = 1026;

// The freedb log window (CFreedbDlgBase) as the sink of an album source. Both operations may be
// called from a worker thread.
class IFreedbLogWindow {
public:
  virtual ~IFreedbLogWindow() = default;
  // One finished log line ("[INF]", "[ERR]" or "[DBG]" prefix); the window adds the time stamp
  // and shows it. Must not block on the main thread.
  virtual void AddLogLine(const std::string& line) = 0;
  // The proxy authentication dialog, filled with the pair. On OK the entered texts are written
  // back and true is answered; on Cancel the pair stays as it was and false is answered. The
  // calling worker waits until the dialog is closed.
  virtual bool AskProxyPassword(std::string& user, std::string& password) = 0;
  // Asks for the user's own e-mail address before an album is submitted (the built-in one is
  // refused by the servers), the field filled with the address. On OK the entered text is
  // written back and true is answered; on Cancel false. The calling worker waits until the
  // dialog is closed.
  virtual bool AskEmailAddress(std::string& address) = 0;
};

// The modal freedb windows the lookup manager runs.
class IFreedbDialogs {
public:
  virtual ~IFreedbDialogs() = default;
  // The FreeDB Editor working on the caller's album itself; startAction 1 fetches the track
  // list of the given album once the window is up. Answers the modal result (kDialogOk when
  // the user accepted the album).
  virtual int RunFreedbEditor(CAlbumInfo& album, int startAction) = 0;
  // The Submit Album window for one album; kDialogOk when it was submitted.
  virtual int RunSubmitAlbum(CAlbumInfo& album) = 0;
};

constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;
constexpr int kEditorStartGetTrackList = 1;

// Install (nullptr removes); returns the previous object. Not owned.
IFreedbDialogs* SetFreedbDialogs(IFreedbDialogs* dialogs);
IFreedbDialogs* GetFreedbDialogs();

// A freedb worker thread as its starter sees it: the thread clears `running` as its last act.
// Threads are never killed, so a handle only tells whether the thread still runs.
struct FreedbThreadState {
  std::atomic<bool> running{true};
};
using FreedbThreadHandle = std::shared_ptr<FreedbThreadState>;

// True while the thread still runs; otherwise the handle is reset and false answered. A null
// pointer or an empty handle gives false.
bool IsThreadStillActive(FreedbThreadHandle* handle);

// The freedb categories, in this order.
constexpr size_t kCategoryCount = 11;
extern const char* const theCategoryNames[kCategoryCount];
// Position 0-10 of a category name compared without regard to letter case; -1 when unknown.
int FindCategory(const std::string& name);
