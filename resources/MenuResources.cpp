/*
 * Holds the program's compiled-in menus and its main tool bar, and finds them by id, by name or by
 * conversion mode. The menus are flat item lists in which a popup's children follow it and the
 * item flagged MenuEnd closes the level. One table row per mode drives the builders of the main
 * menu and the track list menu; the other menus are fixed. Menus() builds and owns all the lists
 * once, together with those of the album manager, and Resources() keeps a view of pointers and
 * counts into them, which the lookups search. The lists must therefore stay unchanged once built.
 */
#include "resources/MenuResources.h"

#include "resources/FreedbMenus.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "resources/CommandIds.h"

namespace {

using Items = std::vector<MenuResourceItem>;

constexpr MenuResourceItem kSeparator{0, 0, ""};

// Appends items, and marks the last one as the end of its level when asked.
void Add(Items& out, std::initializer_list<MenuResourceItem> items, bool endLevel = false) {
  out.insert(out.end(), items.begin(), items.end());
  // The last item of out is marked, which is the last one just appended unless items is empty.
  // Popups put together from several calls pass endLevel only with the final piece.
  if (endLevel) out.back().flags |= MenuEnd;
}

// ---- popups the menus share ----

const MenuResourceItem kDrivePopup[] = {
    {MenuPopup, 0, "CD-ROM &Drive"},
    {MenuEnd, kCmdDriveNone, "None"},
};

// No item has MenuEnd here, because AddColumns sets it on the copy. The 21 entries are 18 columns
// and 3 separators.
const MenuResourceItem kColumnItems[] = {
    {0, kCmdColumnTitle, "Title"},
    {0, kCmdColumnArtist, "Artist"},
    {0, kCmdColumnNumber, "#"},
    {0, kCmdColumnStartTime, "Start Time"},
    {0, kCmdColumnPlayTime, "Play Time"},
    {0, kCmdColumnSize, "Size"},
    {0, kCmdColumnStatus, "Status"},
    kSeparator,
    {0, kCmdColumnMp3Size, "MP3 Size"},
    {0, kCmdColumnOggSize, "OGG Size"},
    {0, kCmdColumnWmaSize, "WMA Size"},
    kSeparator,
    {0, kCmdColumnInputDirectory, "Input Directory"},
    {0, kCmdColumnOutputDirectory, "Output Directory"},
    {0, kCmdColumnFilename, "Filename"},
    {0, kCmdColumnOutputFilename, "Output Filename"},
    kSeparator,
    {0, kCmdColumnWavFormat, "WAV Format"},
    {0, kCmdColumnMp3Format, "MP3 Format"},
    {0, kCmdColumnOggFormat, "OGG Format"},
    {0, kCmdColumnWmaFormat, "WMA Format"},
};

// Appends the children of a column popup, whose popup item the caller must have added just before.
// The level is closed here, so what the caller adds next belongs to the level above.
void AddColumns(Items& out) {
  for (const MenuResourceItem& item : kColumnItems) out.push_back(item);
  out.back().flags |= MenuEnd;
}

// What differs between the menus of one conversion mode and another.
struct ModeInfo {
  // Has the width of MenuResourceItem::command, since a wider type that is not a constant could
  // not stand in the braced item lists of the builders.
  uint16_t startCommand;
  const char* startText;
  // Chooses Refresh CD and Extract CD Segment when true, Open File and Open Directory when false.
  bool readsCd;
  unsigned mainMenu;
  unsigned rowMenu;
  // Modes with two play commands leave the third entry zeroed. Its text is then a null pointer,
  // not the empty string of a separator, so it must be skipped and never appended.
  MenuResourceItem playItems[3];
};

// The index is the mode number that MainMenuOfMode and RowMenuOfMode take: 0 is CD to WAV, 5 is CD
// to OGG, 9 is MP3 to WAV. Reordering the rows renumbers the modes, and a new row also needs the
// limit of 10 raised in both functions.
const ModeInfo kModes[10] = {
    {kCmdStartCdToWav, "CD to WAV\tCtrl+&E", true, MenuModeCdToWav, MenuRowsCdToWav,
     {{0, kCmdPlay, "&Play\tCtrl+P"}, {0, kCmdPlayWav, "Play &WAV"}}},
    {kCmdStartCdToMp3, "CD to MP3\tCtrl+&E", true, MenuModeCdToMp3, MenuRowsCdToMp3,
     {{0, kCmdPlay, "&Play\tCtrl+P"}, {0, kCmdPlayWav, "Play &WAV"}, {0, kCmdPlayMp3, "Play &MP3"}}},
    {kCmdStartWavToMp3, "WAV to MP3\tCtrl+&E", false, MenuModeWavToMp3, MenuRowsWavToMp3,
     {{0, kCmdPlayWav, "Play &WAV"}, {0, kCmdPlayMp3, "Play &MP3"}}},
    {kCmdStartWavToOgg, "WAV to OGG\tCtrl+&E", false, MenuModeWavToOgg, MenuRowsWavToOgg,
     {{0, kCmdPlayWav, "Play &WAV"}, {0, kCmdPlayOgg, "Play &OGG"}}},
    {kCmdStartOggToWav, "OGG to WAV\tCtrl+&E", false, MenuModeOggToWav, MenuRowsOggToWav,
     {{0, kCmdPlayOgg, "Play &OGG"}, {0, kCmdPlayWav, "Play &WAV"}}},
    {kCmdStartCdToOgg, "CD to OGG\tCtrl+&E", true, MenuModeCdToOgg, MenuRowsCdToOgg,
     {{0, kCmdPlay, "&Play\tCtrl+P"}, {0, kCmdPlayOgg, "Play &OGG"}}},
    {kCmdStartCdToWma, "CD to WMA\tCtrl+&E", true, MenuModeCdToWma, MenuRowsCdToWma,
     {{0, kCmdPlay, "&Play\tCtrl+P"}, {0, kCmdPlayWma, "Play W&MA"}}},
    {kCmdStartWmaToWav, "WMA to WAV\tCtrl+&E", false, MenuModeWmaToWav, MenuRowsWmaToWav,
     {{0, kCmdPlay, "&Play\tCtrl+P"}, {0, kCmdPlayWma, "Play W&MA"}, {0, kCmdPlayWav, "Play &WAV"}}},
    {kCmdStartWavToWma, "WAV to WMA\tCtrl+&E", false, MenuModeWavToWma, MenuRowsWavToWma,
     {{0, kCmdPlayWav, "Play &WAV"}, {0, kCmdPlayWma, "Play W&MA"}}},
    {kCmdStartMp3ToWav, "MP3 to WAV\tCtrl+&E", false, MenuModeMp3ToWav, MenuRowsMp3ToWav,
     {{0, kCmdPlay, "&Play\tCtrl+P"}, {0, kCmdPlayMp3, "Play MP3"}, {0, kCmdPlayWav, "Play &WAV"}}},
};

// The main menu of a mode: the same popups in every mode; the Action popup holds the mode's
// start command with Refresh CD (CD modes) or Open File and Open Directory (file modes).
Items BuildMainMenu(const ModeInfo& mode) {
  Items m;
  // The Action popup is put together in pieces, so its level stays open until the piece that ends
  // with Exit. Both kinds of mode come to 15 entries: CD modes have one opening command and the
  // segment command, file modes two opening commands.
  Add(m, {{MenuPopup, 0, "&Action"}, {0, mode.startCommand, mode.startText}});
  if (mode.readsCd) {
    Add(m, {{0, kCmdRefreshCd, "&Refresh CD\tCtrl+R"}});
  } else {
    Add(m, {{0, kCmdOpenFile, "O&pen File...\tCtrl+Ins"}, {0, kCmdOpenDirectory, "Open Di&rectory...\tIns"}});
  }
  Add(m, {{0, kCmdStop, "&Stop\tCtrl+S"},
          kSeparator,
          {0, kCmdFreedbInfo, "Get CD Info from &FreeDB...\tCtrl+F"},
          {0, kCmdSubmitFreedb, "Submit &to FreeDB..."},
          kSeparator});
  if (mode.readsCd) Add(m, {{0, kCmdExtractSegment, "E&xtract CD Segment..."}});
  // A popup within the popup: the MenuEnd of its single item, None, closes only the drive level,
  // and the items after it continue the Action popup.
  for (const MenuResourceItem& item : kDrivePopup) m.push_back(item);
  Add(m, {kSeparator, {0, kCmdOutputDirectory, "Select &Output Directory...\tCtrl+O"}, kSeparator,
          {0, kCmdExit, "Ex&it"}},
      true);

  Add(m, {{MenuPopup, 0, "&Edit"},
          {0, kCmdCheckAll, "Check &All\tCtrl+A"},
          {0, kCmdUncheckAll, "&Uncheck All\tCtrl+U"},
          {0, kCmdInvertAll, "&Invert All\tCtrl+I"},
          kSeparator,
          {0, kCmdEditTitle, "E&dit Title\tEnter"},
          {0, kCmdTrackInfo, "&Track Info...\tAlt+Enter"},
          kSeparator,
          {0, kCmdClearStatus, "&Clear Status"},
          {0, kCmdClearStatusAll, "Clear &Status for All"}},
      true);

  // The order here is that of the menu, not of kModes: CD to MP3 comes first but is mode 1. An
  // item's position must not be taken for a mode number.
  Add(m, {{MenuPopup, 0, "&Mode"},
          {0, kCmdModeCdToMp3, "CD to &MP3"},
          {0, kCmdModeCdToWav, "&CD to WAV"},
          {0, kCmdModeCdToOgg, "C&D to OGG"},
          {0, kCmdModeCdToWma, "CD to &WMA"},
          kSeparator,
          {0, kCmdModeWavToMp3, "WA&V to MP3"},
          {0, kCmdModeWavToOgg, "WAV to &OGG"},
          {0, kCmdModeWavToWma, "W&AV to WMA"},
          kSeparator,
          {0, kCmdModeOggToWav, "O&GG to WAV"},
          {0, kCmdModeWmaToWav, "WMA &to WAV"},
          {0, kCmdModeMp3ToWav, "MP3 &to WAV"}},
      true);

  // The call ends with the popup item of the columns and leaves the level open. Closing it here
  // would mark that popup as the last item of View, although the language popup and Settings still
  // follow.
  Add(m, {{MenuPopup, 0, "&View"},
          {0, kCmdMainBar, "&Main Bar"},
          {0, kCmdInfoBar, "&Info Bar"},
          {0, kCmdPlayerBar, "&Player"},
          {0, kCmdDirectoryTree, "&Directory Tree"},
          {0, kCmdStatusBar, "&Status Bar"},
          kSeparator,
          {MenuPopup, 0, "View &Columns"}});
  AddColumns(m);
  // English closes the language level by its own flag; the closing flag of this call falls on
  // Settings and ends View.
  Add(m, {{MenuPopup, 0, "Interface &Language"}, {MenuEnd, kCmdLanguageEnglish, "&English (default)"},
          kSeparator, {0, kCmdSettings, "S&ettings...\tF12"}},
      true);

  // The popup item has MenuEnd because Help is the last popup of the bar, while the flag on About
  // closes the popup's own level.
  Add(m, {{MenuPopup | MenuEnd, 0, "&Help"},
          {0, kCmdHelp, "&Help\tF1"},
          {0, kCmdHotKeys, "Hot &Keys"},
          kSeparator,
          {0, kCmdVisitWebSite, "&Visit Trackwright Web-site..."},
          {0, kCmdCheckNewVersions, "&Check for New Versions..."},
          kSeparator,
          {0, kCmdAbout, "&About..."}},
      true);
  return m;
}

// The context menu of the track list rows: a bar of one popup, with the play commands of the mode
// between the common status commands and the start and check commands.
Items BuildRowMenu(const ModeInfo& mode) {
  Items m;
  Add(m, {{MenuPopup | MenuEnd, 0, "Track List"},
          {0, kCmdTrackInfo, "&Track Info...\tAlt+Enter"},
          kSeparator,
          {0, kCmdClearStatus, "&Clear Status"},
          {0, kCmdClearStatusAll, "Clear &Status for All"},
          kSeparator});
  // Drops the zeroed entries, so CD to WAV gets two play items and CD to MP3 three. Each mode has
  // at least two, which keeps the separators before and after them apart.
  for (const MenuResourceItem& item : mode.playItems)
    if (item.command != 0) m.push_back(item);
  Add(m, {kSeparator,
          {0, mode.startCommand, mode.startText},
          {0, kCmdStop, "&Stop\tCtrl+S"},
          kSeparator,
          {0, kCmdCheckAll, "Check &All\tCtrl+A"},
          {0, kCmdUncheckAll, "&Uncheck All\tCtrl+U"},
          {0, kCmdInvertAll, "&Invert All\tCtrl+I"},
          kSeparator,
          {0, kCmdEditTitle, "E&dit Title\tEnter"}},
      true);
  return m;
}

Items BuildColumnMenu() {
  // Here the popup is alone on its bar and so has MenuEnd, unlike the same popup inside View,
  // where other items follow it.
  Items m{{MenuPopup | MenuEnd, 0, "View &Columns"}};
  AddColumns(m);
  return m;
}

// The same ten commands, texts and order as the Mode popup of the main menu, without its two
// separators. The list is written out twice, so a new mode has to be added to both.
Items BuildModeMenu() {
  Items m;
  Add(m, {{MenuPopup | MenuEnd, 0, "&Mode"},
          {0, kCmdModeCdToMp3, "CD to &MP3"},
          {0, kCmdModeCdToWav, "&CD to WAV"},
          {0, kCmdModeCdToOgg, "C&D to OGG"},
          {0, kCmdModeCdToWma, "CD to &WMA"},
          {0, kCmdModeWavToMp3, "WA&V to MP3"},
          {0, kCmdModeWavToOgg, "WAV to &OGG"},
          {0, kCmdModeWavToWma, "W&AV to WMA"},
          {0, kCmdModeOggToWav, "O&GG to WAV"},
          {0, kCmdModeWmaToWav, "WMA &to WAV"},
          {0, kCmdModeMp3ToWav, "MP3 &to WAV"}},
      true);
  return m;
}

// The bar commands of the View popup on their own, without columns, language and settings. The
// separator stands before Status Bar here, not after it.
Items BuildBarsMenu() {
  Items m;
  Add(m, {{MenuPopup | MenuEnd, 0, "&View"},
          {0, kCmdMainBar, "&Main Bar"},
          {0, kCmdInfoBar, "&Info Bar"},
          {0, kCmdPlayerBar, "&Player"},
          {0, kCmdDirectoryTree, "&Directory Tree"},
          kSeparator,
          {0, kCmdStatusBar, "&Status Bar"}},
      true);
  return m;
}

// Apart from Open, the commands are those of the main menu's Help popup without Hot Keys, under
// the same ids, so one handler can serve both menus.
Items BuildTrayMenu() {
  Items m;
  Add(m, {{MenuPopup | MenuEnd, 0, "Tray"},
          {0, kCmdTrayOpen, "Open"},
          kSeparator,
          {0, kCmdHelp, "&Help\tF1"},
          kSeparator,
          {0, kCmdVisitWebSite, "&Visit Trackwright Web-site..."},
          {0, kCmdCheckNewVersions, "&Check for New Versions..."},
          kSeparator,
          {0, kCmdAbout, "&About..."}},
      true);
  return m;
}

// Four captions are themselves written in the style they apply, so their odd capitals are
// intended.
Items BuildCaseMenu() {
  Items m;
  Add(m, {{MenuPopup | MenuEnd, 0, "Case"},
          {0, kCmdCaseAsIs, "As is"},
          kSeparator,
          {0, kCmdCaseUpperFirstLetter, "Upper First Letter"},
          {0, kCmdCaseUpperAllFirstLetters, "Upper All First Letters"},
          {0, kCmdCaseLowerAll, "lower all"},
          {0, kCmdCaseUpperAll, "UPPER ALL"},
          {0, kCmdCaseRandomize, "RaNDoMizE"},
          {0, kCmdCaseInvert, "iNVERT cASE"},
          kSeparator,
          {0, kCmdCaseClear, "Clear"}},
      true);
  return m;
}

// Owns the items of one menu; the MenuResource made from it only points to them.
struct StoredMenu {
  unsigned id;
  // Null for a menu that is found by id alone.
  const char* name;
  Items items;
};

// Built on the first call, 36 menus in all: two for each of the 10 modes, 5 named ones and 11 of
// the album manager.
const std::vector<StoredMenu>& Menus() {
  static const std::vector<StoredMenu> menus = [] {
    std::vector<StoredMenu> all;
    for (const ModeInfo& mode : kModes) {
      all.push_back({mode.mainMenu, nullptr, BuildMainMenu(mode)});
      all.push_back({mode.rowMenu, nullptr, BuildRowMenu(mode)});
    }
    all.push_back({MenuColumns, "IDR_TRACKLIST_HEADER", BuildColumnMenu()});
    all.push_back({MenuModes, "IDR_MODES", BuildModeMenu()});
    all.push_back({MenuBars, "IDR_BARS", BuildBarsMenu()});
    all.push_back({MenuTray, "IDR_TRAY", BuildTrayMenu()});
    all.push_back({MenuCase, "IDR_CASE", BuildCaseMenu()});
    // Copies the lists, so every menu here is owned in the same way, whichever file it comes from.
    for (const auto& [id, items] : FreedbMenus()) all.push_back({id, nullptr, items});
    return all;
  }();
  return menus;
}

// The pointers into the item vectors stay good because Menus() never changes after it is built. It
// is also finished before this table, so at exit it is destroyed after it.
const std::vector<MenuResource>& Resources() {
  static const std::vector<MenuResource> resources = [] {
    std::vector<MenuResource> out;
    for (const StoredMenu& m : Menus())
      out.push_back({m.id, m.name, m.items.data(), static_cast<int>(m.items.size())});
    return out;
  }();
  return resources;
}

// ---- the main tool bar: the images of the main menus and of the row and tray menus ----

const char* const kMainImages[] = {
    "media-playback-start",    // 0 start
    "view-refresh",            // 1 refresh CD
    "process-stop",            // 2 stop
    "edit-find",               // 3 freedb lookup
    "document-send",           // 4 submit
    "edit-cut",                // 5 extract segment
    "document-open-folder",    // 6 output folder
    "document-open",           // 7 open file
    "folder-open",             // 8 open folder
    "edit-select-all",         // 9 check all
    "edit-select-none",        // 10 uncheck all
    "edit-select-invert",      // 11 invert
    "edit-rename",             // 12 edit title
    "dialog-information",      // 13 track info
    "edit-clear",              // 14 clear status
    "edit-clear-all",          // 15 clear all
    "audio-x-generic",         // 16 play a file
    "configure",               // 17 settings
    "help-contents",           // 18 help
    "help-about",              // 19 about
    "internet-web-browser",    // 20 web site
    "system-software-update",  // 21 new versions
    "window-restore",          // 22 open the window
    "application-exit",        // 23 exit
    "help-keybord-shortcuts",  // 24 hot keys
};

// The second number is an index into kMainImages, so a new image belongs at the end of that table,
// or the indexes after it shift. Commands of one kind share an image: the ten start commands use
// 0, and the four that play a file use 16. Entries with command 0 stand between the groups.
const ToolbarButton kMainButtons[] = {
    {kCmdStartCdToWav, 0}, {kCmdStartCdToMp3, 0}, {kCmdStartWavToMp3, 0}, {kCmdStartWavToOgg, 0},
    {kCmdStartOggToWav, 0}, {kCmdStartCdToOgg, 0}, {kCmdStartCdToWma, 0}, {kCmdStartWmaToWav, 0},
    {kCmdStartWavToWma, 0}, {kCmdStartMp3ToWav, 0}, {0, 0}, {kCmdRefreshCd, 1}, {kCmdStop, 2}, {0, 0},
    {kCmdFreedbInfo, 3}, {kCmdSubmitFreedb, 4}, {kCmdExtractSegment, 5}, {0, 0}, {kCmdOutputDirectory, 6},
    {kCmdOpenFile, 7}, {kCmdOpenDirectory, 8}, {0, 0}, {kCmdCheckAll, 9}, {kCmdUncheckAll, 10},
    {kCmdInvertAll, 11}, {kCmdEditTitle, 12}, {kCmdTrackInfo, 13}, {kCmdClearStatus, 14},
    {kCmdClearStatusAll, 15}, {0, 0}, {kCmdPlay, 0}, {kCmdPlayWav, 16}, {kCmdPlayMp3, 16}, {kCmdPlayOgg, 16},
    {kCmdPlayWma, 16}, {0, 0}, {kCmdSettings, 17}, {kCmdHelp, 18}, {kCmdAbout, 19}, {kCmdVisitWebSite, 20},
    {kCmdCheckNewVersions, 21}, {kCmdTrayOpen, 22}, {kCmdExit, 23}, {kCmdHotKeys, 24},
};

// The counts are taken from the arrays, so a longer table needs no change here.
const ToolbarResource kToolbars[] = {
    {kMainToolbarId, kMainButtons, static_cast<int>(std::size(kMainButtons)), kMainImages,
     static_cast<int>(std::size(kMainImages))},
};

}  // namespace

// Searches in table order and returns the first match, or null when no menu has the id. The result
// points into the shared table and must not be freed.
const MenuResource* FindMenuResource(unsigned id) {
  for (const MenuResource& m : Resources())
    if (m.id == id) return &m;
  return nullptr;
}

const MenuResource* FindMenuResource(const char* name) {
  if (!name) return nullptr;
  // Menus without a name are passed over first, since strcmp must not be given a null pointer.
  // That leaves the five named ones, and the case of the letters counts.
  for (const MenuResource& m : Resources())
    if (m.name && std::strcmp(m.name, name) == 0) return &m;
  return nullptr;
}

// The menus of the modes come first, in pairs: mode n has its main menu at 2n and its row menu at
// 2n + 1, so mode 5 is at 10 and 11.
const std::vector<MenuResource>& AllMenuResources() { return Resources(); }

// Returns null for an unknown id. The tool bars are constant arrays, so nothing is built on first
// use as it is for the menus.
const ToolbarResource* FindToolbarResource(unsigned id) {
  for (const ToolbarResource& t : kToolbars)
    if (t.id == id) return &t;
  return nullptr;
}

// A mode outside 0 to 9, such as -1, gives 0 instead of reading past the table; mode 5 gives
// MenuModeCdToOgg.
unsigned MainMenuOfMode(int mode) { return mode >= 0 && mode < 10 ? kModes[mode].mainMenu : 0; }
// The same range rule for the track list menu: mode 5 gives MenuRowsCdToOgg, mode 10 gives 0.
unsigned RowMenuOfMode(int mode) { return mode >= 0 && mode < 10 ? kModes[mode].rowMenu : 0; }
