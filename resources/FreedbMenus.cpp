/*
 * Builds the album manager's menus as flat item lists and hands them out as one table of menu id
 * and list. A popup item is followed directly by its children, and the child flagged MenuEnd
 * closes that level. The small builders add the popup item and set the closing flag, so the item
 * constants carry no level flags and can stand anywhere in a list. The table is built on the first
 * call of FreedbMenus and shared from then on.
 */
#include "resources/FreedbMenus.h"

#include <initializer_list>

#include "resources/CommandIds.h"

namespace {

using Items = std::vector<MenuResourceItem>;

constexpr MenuResourceItem kSep{0, 0, ""};
// The tree commands, shared by the album menus and the group menus.
constexpr MenuResourceItem kExpand{0, ID_FREEDB_EXPAND, "Expa&nd"};
constexpr MenuResourceItem kCollapse{0, ID_FREEDB_COLLAPSE, "Colla&pse"};
constexpr MenuResourceItem kExpandAll{0, ID_FREEDB_EXPAND_ALL, "&Expand All"};
constexpr MenuResourceItem kCollapseAll{0, ID_FREEDB_COLLAPSE_ALL, "C&ollapse All"};
// The album commands, from which each album menu picks its own. An album from CDPlayer.ini is
// offered only the copy to the local database and the reverse, while a search result gets both
// copies but no Delete.
constexpr MenuResourceItem kSave{0, ID_FREEDB_SAVE, "&Save"};
constexpr MenuResourceItem kDiscard{0, ID_FREEDB_DISCARD, "Disc&ard Changes"};
constexpr MenuResourceItem kDelete{0, ID_FREEDB_DELETE, "&Delete\tDel"};
constexpr MenuResourceItem kToCdPlayer{0, ID_FREEDB_COPY_TO_CDPLAYER, "Copy to &CDPlayer.ini"};
constexpr MenuResourceItem kToLocalDb{0, ID_FREEDB_COPY_TO_LOCALDB, "Copy to &Local Database"};
constexpr MenuResourceItem kSubmit{0, ID_FREEDB_SUBMIT, "Su&bmit to FreeDB..."};
constexpr MenuResourceItem kExport{0, ID_FREEDB_EXPORT, "E&xport Album..."};

// One popup holding the items; the last item ends both levels.
Items Popup(const char* caption, std::initializer_list<MenuResourceItem> items) {
  Items out{{MenuPopup | MenuEnd, 0, caption}};
  out.insert(out.end(), items.begin(), items.end());
  // The flag goes on the copy in out, so a shared constant such as kCollapseAll stays unflagged.
  // With no items it would fall on the popup itself and leave it without children, so callers pass
  // at least one.
  out.back().flags |= MenuEnd;
  return out;
}

// An album's own commands come first and the tree commands follow after a separator. The
// CDPlayer.ini album passes 7 items, so its list has 1 popup + 7 + 6 = 14 entries, and only the
// popup and the final Collapse All carry MenuEnd.
Items AlbumMenu(const char* caption, std::initializer_list<MenuResourceItem> own) {
  Items items(own);
  for (const MenuResourceItem& item : {kSep, kExpand, kCollapse, kSep, kExpandAll, kCollapseAll})
    items.push_back(item);
  Items out{{MenuPopup | MenuEnd, 0, caption}};
  out.insert(out.end(), items.begin(), items.end());
  out.back().flags |= MenuEnd;
  return out;
}

// The tree commands alone, for a group, which has no album to save, copy or submit.
Items GroupMenu(const char* caption) {
  return Popup(caption, {kExpand, kCollapse, kSep, kExpandAll, kCollapseAll});
}

Items EditorMainMenu() {
  Items m;
  // Each call appends one complete popup of the menu bar, its popup item first. The flag set here
  // closes the popup's own level; whether the bar ends too depends on the flags of the popup item.
  const auto add = [&m](std::initializer_list<MenuResourceItem> items) {
    m.insert(m.end(), items.begin(), items.end());
    m.back().flags |= MenuEnd;
  };
  add({{MenuPopup, 0, "&File"},
       {0, ID_FREEDB_SHOW_CDPLAYER, "&Show CD&Player.ini"},
       kSep,
       {0, ID_FREEDB_CLEAR_LOG, "Clea&r Log"},
       {0, ID_FREEDB_SAVE_LOG, "&Save Log...\tCtrl+S"},
       kSep,
       {0, ID_APP_EXIT, "&Exit\tAlt+F4"}});
  // Rebuilt by the window each time the menu opens.
  add({{MenuPopup, 0, "&Edit"}, {MenuGrayed, 0, "(empty)"}});
  add({{MenuPopup, 0, "&Actions"},
       {0, ID_FREEDB_GET_TRACKLIST_CMD, "Get &Tracklist...\tCtrl+T"},
       kSep,
       {0, ID_FREEDB_EDIT_TITLE, "Edit Track &Title"},
       {0, ID_FREEDB_EDIT_EXTRA, "Edit Track &Extra Info"},
       {0, ID_FREEDB_EDIT_ARTIST, "Edit Track &Artist"},
       kSep,
       {0, ID_FREEDB_SELECT, "&Select"},
       {0, ID_FREEDB_STOP, "St&op"}});
  add({{MenuPopup, 0, "&View"},
       {0, ID_FREEDB_SEARCH_BAR, "S&earch Bar\tAlt+1"},
       {0, ID_FREEDB_MAIN_BAR, "&Main Bar\tAlt+2"},
       {0, ID_FREEDB_STATUS_BAR, "S&tatus Bar\tAlt+3"},
       kSep,
       {0, ID_FREEDB_SEARCH_TAB, "Sea&rch Tab"},
       {0, ID_FREEDB_CDPLAYER_TAB, "&CDPlayer.ini Tab"},
       {0, ID_FREEDB_LOCALDB_TAB, "&Local Database Tab"},
       kSep,
       {0, ID_FREEDB_DATABASE_INFO, "&Database Info...\tCtrl+D"},
       kSep,
       {0, ID_FREEDB_SETTINGS, "&Settings...\tF12"}});
  // Only this popup item has MenuEnd, as the last one on the bar. A popup added after it would
  // have to take the flag over, or the bar would end here.
  add({{MenuPopup | MenuEnd, 0, "&Help"},
       {0, ID_FREEDB_HELP, "&Help\tF1"},
       {0, ID_FREEDB_HOT_KEYS, "Hot &Keys"},
       kSep,
       {0, ID_FREEDB_WEB_SITE, "&Visit Our Web-site..."},
       {0, ID_FREEDB_NEW_VERSIONS, "&Check for New Versions..."},
       kSep,
       {0, ID_FREEDB_ABOUT, "&About..."}});
  return m;
}

}  // namespace

// The reference stays valid until the program's statics are destroyed. The item texts are string
// literals, so a copied list shares them without owning anything.
const std::vector<std::pair<unsigned, std::vector<MenuResourceItem>>>& FreedbMenus() {
  static const std::vector<std::pair<unsigned, std::vector<MenuResourceItem>>> menus = {
      {IDR_FREEDB_MAIN, EditorMainMenu()},
      {IDR_FREEDB_RMENU_SEARCH_ALBUM,
       AlbumMenu("Search Album", {{0, ID_FREEDB_GET_TRACKLIST, "Get &Tracklist..."}, {0, ID_FREEDB_STOP, "St&op"},
                                  kSep, kSave, kDiscard, kSep, kToCdPlayer, kToLocalDb, kSubmit, kExport})},
      {IDR_FREEDB_RMENU_LOCALDB_GROUP, GroupMenu("Local Database Group")},
      {IDR_FREEDB_RMENU_TRACKLIST, Popup("Track List", {{0, ID_FREEDB_EDIT_TITLE, "Edit Track &Title"},
                                                        {0, ID_FREEDB_EDIT_EXTRA, "Edit Track &Extra Info"},
                                                        {0, ID_FREEDB_EDIT_ARTIST, "Edit Track &Artist"}})},
      {IDR_FREEDB_RMENU_EDITOR,
       Popup("FreeDB Editor", {{0, ID_FREEDB_STOP, "St&op"}, kSep, {0, ID_FREEDB_SEARCH_BAR, "S&earch Bar\tAlt+1"},
                               {0, ID_FREEDB_MAIN_BAR, "&Main Bar\tAlt+2"},
                               {0, ID_FREEDB_STATUS_BAR, "S&tatus Bar\tAlt+3"}, kSep,
                               {0, ID_FREEDB_SEARCH_TAB, "Sea&rch Tab"},
                               {0, ID_FREEDB_CDPLAYER_TAB, "&CDPlayer.ini Tab"},
                               {0, ID_FREEDB_LOCALDB_TAB, "&Local Database Tab"}})},
      // Positions 0-5 are the track list's column indexes 0-5.
      {IDR_FREEDB_RMENU_TRACKS_HEADER,
       Popup("Columns", {{0, ID_FREEDB_COLUMN_TITLE, "Title"}, {0, ID_FREEDB_COLUMN_NUMBER, "&Number (#)"},
                         {0, ID_FREEDB_COLUMN_ARTIST, "&Artist"}, {0, ID_FREEDB_COLUMN_LENGTH, "&Length"},
                         {0, ID_FREEDB_COLUMN_FRAMES, "&Frames Count"}, {0, ID_FREEDB_COLUMN_EXTRA, "&Extra Info"}})},
      {IDR_FREEDB_RMENU_CDPLAYER_ALBUM,
       AlbumMenu("CDPlayer.ini Album", {kSave, kDiscard, kSep, kDelete, kToLocalDb, kSubmit, kExport})},
      {IDR_FREEDB_RMENU_LOCALDB_ALBUM,
       AlbumMenu("Local Database Album", {kSave, kDiscard, kSep, kDelete, kToCdPlayer, kSubmit, kExport})},
      {IDR_FREEDB_RMENU_CDPLAYER_GROUP, GroupMenu("CDPlayer.ini Group")},
      {IDR_FREEDB_RMENU_SEARCH_GROUP, GroupMenu("Search Group")},
      {IDR_FREEDB_RMENU_LOG, Popup("Log", {{0, ID_FREEDB_COPY_LINE, "&Copy Line to Clipboard"},
                                           {0, ID_FREEDB_CLEAR_LOG, "Clea&r Log"},
                                           {0, ID_FREEDB_SAVE_LOG, "&Save Log...\tCtrl+S"}})},
  };
  return menus;
}
