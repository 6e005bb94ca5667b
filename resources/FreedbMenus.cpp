#include "resources/FreedbMenus.h"

#include <initializer_list>

namespace {

using Items = std::vector<MenuResourceItem>;

constexpr MenuResourceItem kSep{0, 0, ""};
constexpr MenuResourceItem kExpand{0, 40044, "Expa&nd"};
constexpr MenuResourceItem kCollapse{0, 40045, "Colla&pse"};
constexpr MenuResourceItem kExpandAll{0, 40041, "&Expand All"};
constexpr MenuResourceItem kCollapseAll{0, 40042, "C&ollapse All"};
constexpr MenuResourceItem kSave{0, 40061, "&Save"};
constexpr MenuResourceItem kDiscard{0, 40062, "Disc&ard Changes"};
constexpr MenuResourceItem kDelete{0, 40040, "&Delete\tDel"};
constexpr MenuResourceItem kToCdPlayer{0, 40046, "Copy to &CDPlayer.ini"};
constexpr MenuResourceItem kToLocalDb{0, 40047, "Copy to &Local Database"};
constexpr MenuResourceItem kSubmit{0, 40063, "Su&bmit to FreeDB..."};
constexpr MenuResourceItem kExport{0, 40065, "E&xport Album..."};

// One popup holding the items; the last item ends both levels.
Items Popup(const char* caption, std::initializer_list<MenuResourceItem> items) {
  Items out{{MenuPopup | MenuEnd, 0, caption}};
  out.insert(out.end(), items.begin(), items.end());
  out.back().flags |= MenuEnd;
  return out;
}

Items AlbumMenu(const char* caption, std::initializer_list<MenuResourceItem> own) {
  Items items(own);
  for (const MenuResourceItem& item : {kSep, kExpand, kCollapse, kSep, kExpandAll, kCollapseAll})
    items.push_back(item);
  Items out{{MenuPopup | MenuEnd, 0, caption}};
  out.insert(out.end(), items.begin(), items.end());
  out.back().flags |= MenuEnd;
  return out;
}

Items GroupMenu(const char* caption) {
  return Popup(caption, {kExpand, kCollapse, kSep, kExpandAll, kCollapseAll});
}

Items EditorMainMenu() {
  Items m;
  const auto add = [&m](std::initializer_list<MenuResourceItem> items) {
    m.insert(m.end(), items.begin(), items.end());
    m.back().flags |= MenuEnd;
  };
  add({{MenuPopup, 0, "&File"},
       {0, 40022, "&Show CD&Player.ini"},
       kSep,
       {0, 40021, "Clea&r Log"},
       {0, 40020, "&Save Log...\tCtrl+S"},
       kSep,
       {0, 57602, "&Exit\tAlt+F4"}});
  // Rebuilt by the window each time the menu opens.
  add({{MenuPopup, 0, "&Edit"}, {MenuGrayed, 0, "(empty)"}});
  add({{MenuPopup, 0, "&Actions"},
       {0, 40030, "Get &Tracklist...\tCtrl+T"},
       kSep,
       {0, 40050, "Edit Track &Title"},
       {0, 40052, "Edit Track &Extra Info"},
       {0, 40051, "Edit Track &Artist"},
       kSep,
       {0, 40031, "&Select"},
       {0, 40032, "St&op"}});
  add({{MenuPopup, 0, "&View"},
       {0, 40010, "S&earch Bar\tAlt+1"},
       {0, 40012, "&Main Bar\tAlt+2"},
       {0, 40011, "S&tatus Bar\tAlt+3"},
       kSep,
       {0, 40015, "Sea&rch Tab"},
       {0, 40016, "&CDPlayer.ini Tab"},
       {0, 40017, "&Local Database Tab"},
       kSep,
       {0, 40014, "&Database Info...\tCtrl+D"},
       kSep,
       {0, 40013, "&Settings...\tF12"}});
  add({{MenuPopup | MenuEnd, 0, "&Help"},
       {0, 40001, "&Help\tF1"},
       {0, 40002, "Hot &Keys"},
       kSep,
       {0, 40005, "&Visit Our Web-site..."},
       {0, 40006, "&Check for New Versions..."},
       kSep,
       {0, 40003, "&About..."}});
  return m;
}

}  // namespace

const std::vector<std::pair<unsigned, std::vector<MenuResourceItem>>>& FreedbMenus() {
  static const std::vector<std::pair<unsigned, std::vector<MenuResourceItem>>> menus = {
      {110, EditorMainMenu()},
      {145, AlbumMenu("Search Album", {{0, 40043, "Get &Tracklist..."}, {0, 40032, "St&op"}, kSep,
                                       kSave, kDiscard, kSep, kToCdPlayer, kToLocalDb, kSubmit, kExport})},
      {146, GroupMenu("Local Database Group")},
      {149, Popup("Track List", {{0, 40050, "Edit Track &Title"},
                                 {0, 40052, "Edit Track &Extra Info"},
                                 {0, 40051, "Edit Track &Artist"}})},
      {150, Popup("FreeDB Editor", {{0, 40032, "St&op"}, kSep, {0, 40010, "S&earch Bar\tAlt+1"},
                                    {0, 40012, "&Main Bar\tAlt+2"}, {0, 40011, "S&tatus Bar\tAlt+3"},
                                    kSep, {0, 40015, "Sea&rch Tab"}, {0, 40016, "&CDPlayer.ini Tab"},
                                    {0, 40017, "&Local Database Tab"}})},
      // Positions 0-5 are the track list's column indexes 0-5.
      {151, Popup("Columns", {{0, 40054, "Title"}, {0, 40053, "&Number (#)"}, {0, 40058, "&Artist"},
                              {0, 40055, "&Length"}, {0, 40056, "&Frames Count"},
                              {0, 40057, "&Extra Info"}})},
      {1052, AlbumMenu("CDPlayer.ini Album", {kSave, kDiscard, kSep, kDelete, kToLocalDb, kSubmit, kExport})},
      {1054, AlbumMenu("Local Database Album", {kSave, kDiscard, kSep, kDelete, kToCdPlayer, kSubmit, kExport})},
      {1057, GroupMenu("CDPlayer.ini Group")},
      {1058, GroupMenu("Search Group")},
      {1102, Popup("Log", {{0, 40064, "&Copy Line to Clipboard"}, {0, 40021, "Clea&r Log"},
                           {0, 40020, "&Save Log...\tCtrl+S"}})},
  };
  return menus;
}
