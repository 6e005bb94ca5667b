#include "resources/MenuResources.h"

#include "resources/FreedbMenus.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace {

using Items = std::vector<MenuResourceItem>;

constexpr MenuResourceItem kSeparator{0, 0, ""};

// Appends items, and marks the last one as the end of its level when asked.
void Add(Items& out, std::initializer_list<MenuResourceItem> items, bool endLevel = false) {
  out.insert(out.end(), items.begin(), items.end());
  if (endLevel) out.back().flags |= MenuEnd;
}

// ---- popups the menus share ----

const MenuResourceItem kDrivePopup[] = {
    {MenuPopup, 0, "CD-ROM &Drive"},
    {MenuEnd, 32097, "None"},
};

const MenuResourceItem kColumnItems[] = {
    {0, 32028, "Title"},          {0, 32123, "Artist"},       {0, 32029, "#"},
    {0, 32030, "Start Time"},     {0, 32031, "Play Time"},    {0, 32032, "Size"},
    {0, 32033, "Status"},         kSeparator,                 {0, 32071, "MP3 Size"},
    {0, 32102, "OGG Size"},       {0, 32119, "WMA Size"},     kSeparator,
    {0, 32072, "Input Directory"}, {0, 32073, "Output Directory"}, {0, 32074, "Filename"},
    {0, 32075, "Output Filename"}, kSeparator,                {0, 32095, "WAV Format"},
    {0, 32110, "MP3 Format"},     {0, 32101, "OGG Format"},   {0, 32120, "WMA Format"},
};

void AddColumns(Items& out) {
  for (const MenuResourceItem& item : kColumnItems) out.push_back(item);
  out.back().flags |= MenuEnd;
}

struct ModeInfo {
  uint16_t startCommand;
  const char* startText;
  bool readsCd;
  unsigned mainMenu;
  unsigned rowMenu;
  MenuResourceItem playItems[3];
};

const ModeInfo kModes[10] = {
    {32300, "CD to WAV\tCtrl+&E", true, 179, 130,
     {{0, 32903, "&Play\tCtrl+P"}, {0, 32084, "Play &WAV"}}},
    {32301, "CD to MP3\tCtrl+&E", true, 285, 286,
     {{0, 32903, "&Play\tCtrl+P"}, {0, 32084, "Play &WAV"}, {0, 32085, "Play &MP3"}}},
    {32303, "WAV to MP3\tCtrl+&E", false, 284, 287,
     {{0, 32084, "Play &WAV"}, {0, 32085, "Play &MP3"}}},
    {32304, "WAV to OGG\tCtrl+&E", false, 298, 301,
     {{0, 32084, "Play &WAV"}, {0, 32103, "Play &OGG"}}},
    {32305, "OGG to WAV\tCtrl+&E", false, 299, 303,
     {{0, 32103, "Play &OGG"}, {0, 32084, "Play &WAV"}}},
    {32302, "CD to OGG\tCtrl+&E", true, 300, 302,
     {{0, 32903, "&Play\tCtrl+P"}, {0, 32103, "Play &OGG"}}},
    {32116, "CD to WMA\tCtrl+&E", true, 304, 307,
     {{0, 32903, "&Play\tCtrl+P"}, {0, 32121, "Play W&MA"}}},
    {32118, "WMA to WAV\tCtrl+&E", false, 306, 308,
     {{0, 32903, "&Play\tCtrl+P"}, {0, 32121, "Play W&MA"}, {0, 32084, "Play &WAV"}}},
    {32117, "WAV to WMA\tCtrl+&E", false, 305, 309,
     {{0, 32084, "Play &WAV"}, {0, 32121, "Play W&MA"}}},
    {32124, "MP3 to WAV\tCtrl+&E", false, 310, 311,
     {{0, 32903, "&Play\tCtrl+P"}, {0, 32085, "Play MP3"}, {0, 32084, "Play &WAV"}}},
};

// The main menu of a mode: the same popups in every mode; the Action popup holds the mode's
// start command with Refresh CD (CD modes) or Open File and Open Directory (file modes).
Items BuildMainMenu(const ModeInfo& mode) {
  Items m;
  Add(m, {{MenuPopup, 0, "&Action"}, {0, mode.startCommand, mode.startText}});
  if (mode.readsCd) {
    Add(m, {{0, 32000, "&Refresh CD\tCtrl+R"}});
  } else {
    Add(m, {{0, 32068, "O&pen File...\tCtrl+Ins"}, {0, 32069, "Open Di&rectory...\tIns"}});
  }
  Add(m, {{0, 32003, "&Stop\tCtrl+S"},
          kSeparator,
          {0, 32013, "Get CD Info from &FreeDB...\tCtrl+F"},
          {0, 32111, "Submit &to FreeDB..."},
          kSeparator});
  if (mode.readsCd) Add(m, {{0, 32009, "E&xtract CD Segment..."}});
  for (const MenuResourceItem& item : kDrivePopup) m.push_back(item);
  Add(m, {kSeparator, {0, 32043, "Select &Output Directory...\tCtrl+O"}, kSeparator,
          {0, 57665, "Ex&it"}},
      true);

  Add(m, {{MenuPopup, 0, "&Edit"},
          {0, 32011, "Check &All\tCtrl+A"},
          {0, 32012, "&Uncheck All\tCtrl+U"},
          {0, 32904, "&Invert All\tCtrl+I"},
          kSeparator,
          {0, 32024, "E&dit Title\tEnter"},
          {0, 32078, "&Track Info...\tAlt+Enter"},
          kSeparator,
          {0, 32079, "&Clear Status"},
          {0, 32080, "Clear &Status for All"}},
      true);

  Add(m, {{MenuPopup, 0, "&Mode"},
          {0, 32065, "CD to &MP3"},
          {0, 32064, "&CD to WAV"},
          {0, 32100, "C&D to OGG"},
          {0, 32113, "CD to &WMA"},
          kSeparator,
          {0, 32066, "WA&V to MP3"},
          {0, 32098, "WAV to &OGG"},
          {0, 32115, "W&AV to WMA"},
          kSeparator,
          {0, 32099, "O&GG to WAV"},
          {0, 32114, "WMA &to WAV"},
          {0, 32109, "MP3 &to WAV"}},
      true);

  Add(m, {{MenuPopup, 0, "&View"},
          {0, 32063, "&Main Bar"},
          {0, 32082, "&Info Bar"},
          {0, 32775, "&Player"},
          {0, 32088, "&Directory Tree"},
          {0, 59393, "&Status Bar"},
          kSeparator,
          {MenuPopup, 0, "View &Columns"}});
  AddColumns(m);
  Add(m, {{MenuPopup, 0, "Interface &Language"}, {MenuEnd, 32049, "&English (default)"},
          kSeparator, {0, 32062, "S&ettings...\tF12"}},
      true);

  Add(m, {{MenuPopup | MenuEnd, 0, "&Help"},
          {0, 32770, "&Help\tF1"},
          {0, 32027, "Hot &Keys"},
          kSeparator,
          {0, 32025, "&Visit Trackwright Web-site..."},
          {0, 32026, "&Check for New Versions..."},
          kSeparator,
          {0, 32769, "&About..."}},
      true);
  return m;
}

Items BuildRowMenu(const ModeInfo& mode) {
  Items m;
  Add(m, {{MenuPopup | MenuEnd, 0, "Track List"},
          {0, 32078, "&Track Info...\tAlt+Enter"},
          kSeparator,
          {0, 32079, "&Clear Status"},
          {0, 32080, "Clear &Status for All"},
          kSeparator});
  for (const MenuResourceItem& item : mode.playItems)
    if (item.command != 0) m.push_back(item);
  Add(m, {kSeparator,
          {0, mode.startCommand, mode.startText},
          {0, 32003, "&Stop\tCtrl+S"},
          kSeparator,
          {0, 32011, "Check &All\tCtrl+A"},
          {0, 32012, "&Uncheck All\tCtrl+U"},
          {0, 32904, "&Invert All\tCtrl+I"},
          kSeparator,
          {0, 32024, "E&dit Title\tEnter"}},
      true);
  return m;
}

Items BuildColumnMenu() {
  Items m{{MenuPopup | MenuEnd, 0, "View &Columns"}};
  AddColumns(m);
  return m;
}

Items BuildModeMenu() {
  Items m;
  Add(m, {{MenuPopup | MenuEnd, 0, "&Mode"},
          {0, 32065, "CD to &MP3"},
          {0, 32064, "&CD to WAV"},
          {0, 32100, "C&D to OGG"},
          {0, 32113, "CD to &WMA"},
          {0, 32066, "WA&V to MP3"},
          {0, 32098, "WAV to &OGG"},
          {0, 32115, "W&AV to WMA"},
          {0, 32099, "O&GG to WAV"},
          {0, 32114, "WMA &to WAV"},
          {0, 32109, "MP3 &to WAV"}},
      true);
  return m;
}

Items BuildBarsMenu() {
  Items m;
  Add(m, {{MenuPopup | MenuEnd, 0, "&View"},
          {0, 32063, "&Main Bar"},
          {0, 32082, "&Info Bar"},
          {0, 32775, "&Player"},
          {0, 32088, "&Directory Tree"},
          kSeparator,
          {0, 59393, "&Status Bar"}},
      true);
  return m;
}

Items BuildTrayMenu() {
  Items m;
  Add(m, {{MenuPopup | MenuEnd, 0, "Tray"},
          {0, 32122, "Open"},
          kSeparator,
          {0, 32770, "&Help\tF1"},
          kSeparator,
          {0, 32025, "&Visit Trackwright Web-site..."},
          {0, 32026, "&Check for New Versions..."},
          kSeparator,
          {0, 32769, "&About..."}},
      true);
  return m;
}

Items BuildCaseMenu() {
  Items m;
  Add(m, {{MenuPopup | MenuEnd, 0, "Case"},
          {0, 32125, "As is"},
          kSeparator,
          {0, 32126, "Upper First Letter"},
          {0, 32127, "Upper All First Letters"},
          {0, 32128, "lower all"},
          {0, 32129, "UPPER ALL"},
          {0, 32130, "RaNDoMizE"},
          {0, 32131, "iNVERT cASE"},
          kSeparator,
          {0, 32132, "Clear"}},
      true);
  return m;
}

struct StoredMenu {
  unsigned id;
  const char* name;
  Items items;
};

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
    for (const auto& [id, items] : FreedbMenus()) all.push_back({id, nullptr, items});
    return all;
  }();
  return menus;
}

const std::vector<MenuResource>& Resources() {
  static const std::vector<MenuResource> resources = [] {
    std::vector<MenuResource> out;
    for (const StoredMenu& m : Menus())
      out.push_back({m.id, m.name, m.items.data(), static_cast<int>(m.items.size())});
    return out;
  }();
  return resources;
}

// ---- tool bar 179: the images of the main menus and of the row and tray menus ----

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

const ToolbarButton kMainButtons[] = {
    {32300, 0},  {32301, 0},  {32303, 0},  {32304, 0},  {32305, 0},  {32302, 0},
    {32116, 0},  {32118, 0},  {32117, 0},  {32124, 0},  {0, 0},      {32000, 1},
    {32003, 2},  {0, 0},      {32013, 3},  {32111, 4},  {32009, 5},  {0, 0},
    {32043, 6},  {32068, 7},  {32069, 8},  {0, 0},      {32011, 9},  {32012, 10},
    {32904, 11}, {32024, 12}, {32078, 13}, {32079, 14}, {32080, 15}, {0, 0},
    {32903, 0},  {32084, 16}, {32085, 16}, {32103, 16}, {32121, 16}, {0, 0},
    {32062, 17}, {32770, 18}, {32769, 19}, {32025, 20}, {32026, 21}, {32122, 22},
    {57665, 23}, {32027, 24},
};

const ToolbarResource kToolbars[] = {
    {kMainToolbarId, kMainButtons, static_cast<int>(std::size(kMainButtons)), kMainImages,
     static_cast<int>(std::size(kMainImages))},
};

}  // namespace

const MenuResource* FindMenuResource(unsigned id) {
  for (const MenuResource& m : Resources())
    if (m.id == id) return &m;
  return nullptr;
}

const MenuResource* FindMenuResource(const char* name) {
  if (!name) return nullptr;
  for (const MenuResource& m : Resources())
    if (m.name && std::strcmp(m.name, name) == 0) return &m;
  return nullptr;
}

const std::vector<MenuResource>& AllMenuResources() { return Resources(); }

const ToolbarResource* FindToolbarResource(unsigned id) {
  for (const ToolbarResource& t : kToolbars)
    if (t.id == id) return &t;
  return nullptr;
}

unsigned MainMenuOfMode(int mode) { return mode >= 0 && mode < 10 ? kModes[mode].mainMenu : 0; }
unsigned RowMenuOfMode(int mode) { return mode >= 0 && mode < 10 ? kModes[mode].rowMenu : 0; }
