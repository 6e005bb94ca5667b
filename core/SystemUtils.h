// Small services several parts of the program share: free disk space, help topics, the Help-menu
// actions (About, web site, new versions) and opening a file with its folders created first.
//
// The engine never reaches a window itself: the help viewer, the desktop's "open" and the About
// dialog are interfaces that the user interface installs at start-up (tests install fakes).
#pragma once

#include <cstdio>
#include <string>

#include "core/Str.h"

// Free bytes of the file system that holds path. A path that does not exist yet (an output
// folder still to be created) is measured at its nearest existing ancestor folder. An empty or
// relative path, a path below something that is not a folder, or a failed query gives 0.
double GetFreeDiskSpace(const CStr& path);

// ---- help ----

// Shows help pages; installed by the help viewer of the user interface.
class IHelpViewer {
public:
  virtual ~IHelpViewer() = default;
  // Shows the page of a "file://" URL (it may carry an anchor); false when it cannot.
  virtual bool ShowHelpUrl(const std::string& url) = 0;
};

// Install (nullptr removes); returns the previous object. Not owned.
IHelpViewer* SetHelpViewer(IHelpViewer* viewer);
IHelpViewer* GetHelpViewer();

// The folder the help pages live in: "help/" next to the program.
CStr GetHelpFolder();
// The URL of a help topic, the page name with an optional anchor ("04_tab_filename.htm#playlist"):
// "file://" + the help folder (percent-encoded) + the topic. Calls with different topics differ
// only after the help folder.
CStr GetHelpTopicUrl(const char* topic);
// Shows the topic in the installed help viewer, else through the desktop's "open"; false when
// neither is there or it failed.
bool OpenHelpTopic(const char* topic);

// ---- the desktop and the Help menu ----

// Opens URLs in the desktop's default program (the browser for web addresses). The user
// interface installs one over QDesktopServices (InstallDesktopUrlOpener of core/ui).
class IUrlOpener {
public:
  virtual ~IUrlOpener() = default;
  virtual bool OpenUrl(const std::string& url) = 0;
};
IUrlOpener* SetUrlOpener(IUrlOpener* opener);
IUrlOpener* GetUrlOpener();
// Through the installed opener; false when none is installed or it failed.
bool OpenUrlInDesktop(const std::string& url);

// Runs the About dialog modally; installed by the application.
class IAboutDialogService {
public:
  virtual ~IAboutDialogService() = default;
  virtual void ShowAboutDialog() = 0;
};
IAboutDialogService* SetAboutDialogService(IAboutDialogService* service);

// The maker's web address: the "Settings" value "WebSite", by default
// "https://www.quillware.example/trackwright". Also names the encoder in Vorbis comments.
CStr GetMakerWebSite();
// The maker's update page for this version: <web site>/checknew.php?app=<product name in lower
// case>&version=<the program's FileVersion>.
CStr GetUpdatePageUrl();

// Runs the installed About dialog; nothing when none is installed.
void ShowAboutDialog();
// Opens the maker's web site in the default browser.
bool VisitWebSite();
// Opens the maker's update page for this version in the default browser.
bool CheckForNewVersions();

// ---- files ----

// fopen of path with the mode. For every mode other than exactly "r" or "rb" the missing
// folders of the path are created first (CreateFolderPath). Null on failure.
FILE* OpenFileCreatingFolders(const CStr& path, const char* mode);
