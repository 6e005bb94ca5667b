/*
 * Measures free disk space, builds help and web addresses, and opens files after creating their
 * folders. Requests for help, web pages and the About dialog go through three shared pointers to
 * handlers that are set at run time. A help topic goes to the help viewer when one is set and
 * otherwise to the URL opener, which also takes the web site and update page. The pointers own
 * nothing, so a handler must stay alive while it is set.
 */
#include "core/SystemUtils.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cstring>

#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "platform/Profile.h"
#include "platform/Utf8.h"

namespace {

std::atomic<IHelpViewer*> g_helpViewer{nullptr};
std::atomic<IUrlOpener*> g_urlOpener{nullptr};
std::atomic<IAboutDialogService*> g_aboutDialog{nullptr};

constexpr const char* kDefaultWebSite = "https://www.quillware.example/trackwright";

// Percent-encodes everything but the unreserved characters and '/', so that any folder name
// (blanks, '#', '%', non-ASCII letters) stays one path in the URL.
std::string EncodeUrlPath(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    // A plain char may be signed, and a byte such as 0xC3 would then give a negative index into
    // hex. As unsigned it becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The part of a path up to and including its last '/'; empty when it has none.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

double GetFreeDiskSpace(const CStr& path) {
  std::string p = path.ToStdString();
  if (p.empty() || p[0] != '/') return 0;
  // Walk up to the nearest entry that exists: the worker asks before it creates the folders.
  bool ancestor = false;
  struct stat st {};
  // Each failed stat drops the last component: with only "/a" present, "/a/b/c/" becomes "/a/b"
  // and then "/a".
  while (::stat(p.c_str(), &st) != 0) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return 0;
    // A slash at index 0 is the root, so one character is kept; cutting there would leave an empty
    // path.
    p.resize(slash == 0 ? 1 : slash);
    ancestor = true;
  }
  // Below a file nothing can ever be created.
  if (ancestor && !S_ISDIR(st.st_mode)) return 0;
  struct statvfs fs {};
  if (::statvfs(p.c_str(), &fs) != 0) return 0;
  // Both factors become double before the multiplication, so large disks cannot overflow an
  // integer type.
  return static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
}

// ---- help ----

IHelpViewer* SetHelpViewer(IHelpViewer* viewer) { return g_helpViewer.exchange(viewer); }
IHelpViewer* GetHelpViewer() { return g_helpViewer.load(); }

CStr GetHelpFolder() {
  std::string dir = theProgramDir ? theProgramDir : "";
  if (dir.empty()) dir = FolderOf(GetProgramFilePath());
  if (dir.empty()) return CStr();
  if (dir.back() != '/') dir += '/';
  return CStr(dir + "help/");
}

CStr GetHelpTopicUrl(const char* topic) {
  CStr url(("file://" + EncodeUrlPath(GetHelpFolder().ToStdString())).c_str());
  // The topic is added unencoded, because encoding would turn the '#' of its anchor into "%23".
  if (topic) url += topic;
  return url;
}

bool OpenHelpTopic(const char* topic) {
  const std::string url = GetHelpTopicUrl(topic).ToStdString();
  if (IHelpViewer* viewer = g_helpViewer.load()) return viewer->ShowHelpUrl(url);
  return OpenUrlInDesktop(url);
}

// ---- the desktop and the Help menu ----

IUrlOpener* SetUrlOpener(IUrlOpener* opener) { return g_urlOpener.exchange(opener); }
IUrlOpener* GetUrlOpener() { return g_urlOpener.load(); }

bool OpenUrlInDesktop(const std::string& url) {
  IUrlOpener* opener = g_urlOpener.load();
  return opener && !url.empty() && opener->OpenUrl(url);
}

IAboutDialogService* SetAboutDialogService(IAboutDialogService* service) {
  return g_aboutDialog.exchange(service);
}

CStr GetMakerWebSite() {
  return CStr(Profile::GetString("Settings", "WebSite", kDefaultWebSite));
}

CStr GetUpdatePageUrl() {
  std::string site = GetMakerWebSite().ToStdString();
  // The empty test must come first, since back() on an empty string is undefined.
  if (site.empty() || site.back() != '/') site += '/';
  std::string product = theVersionInfo.GetProductName().ToStdString();
  if (product.empty()) product = "Trackwright";
  return CStr(site + "checknew.php?app=" + EncodeUrlPath(Utf8::ToLower(product)) +
              "&version=" + EncodeUrlPath(theVersionInfo.GetFileVersion().ToStdString()));
}

void ShowAboutDialog() {
  // The pointer is loaded once, so a change between the test and the call cannot make it null.
  if (IAboutDialogService* service = g_aboutDialog.load()) service->ShowAboutDialog();
}

bool VisitWebSite() { return OpenUrlInDesktop(GetMakerWebSite().ToStdString()); }

bool CheckForNewVersions() { return OpenUrlInDesktop(GetUpdatePageUrl().ToStdString()); }

// ---- files ----

FILE* OpenFileCreatingFolders(const CStr& path, const char* mode) {
  if (!mode || path.IsEmpty()) return nullptr;
  if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0) {
    const std::string folder = FolderOf(path.ToStdString());
    // The result is not checked here; if the folder is still missing, fopen fails and returns
    // null.
    if (!folder.empty()) CreateFolderPath(CStr(folder.c_str()));
  }
  return std::fopen(path.GetText(), mode);
}
