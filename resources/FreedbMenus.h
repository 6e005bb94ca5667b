// The menus of the freedb album manager: the FreeDB Editor's main menu and the context menus of
// its windows. Each context menu is one popup, as a menu bar of one item.
#pragma once

#include <utility>
#include <vector>

#include "resources/MenuItems.h"

// Menu ids.
enum FreedbMenuId : unsigned {
  IDR_FREEDB_MAIN = 110,
  IDR_FREEDB_RMENU_SEARCH_ALBUM = 145,
  IDR_FREEDB_RMENU_LOCALDB_GROUP = 146,
  IDR_FREEDB_RMENU_TRACKLIST = 149,
  IDR_FREEDB_RMENU_EDITOR = 150,
  IDR_FREEDB_RMENU_TRACKS_HEADER = 151,
  IDR_FREEDB_RMENU_CDPLAYER_ALBUM = 1052,
  IDR_FREEDB_RMENU_LOCALDB_ALBUM = 1054,
  IDR_FREEDB_RMENU_CDPLAYER_GROUP = 1057,
  IDR_FREEDB_RMENU_SEARCH_GROUP = 1058,
  IDR_FREEDB_RMENU_LOG = 1102,
};

const std::vector<std::pair<unsigned, std::vector<MenuResourceItem>>>& FreedbMenus();
