// The menus of the freedb album manager: the FreeDB Editor's main menu and the context menus of
// its windows. Each context menu is one popup, as a menu bar of one item.
#pragma once

#include <utility>
#include <vector>

#include "resources/MenuItems.h"

const std::vector<std::pair<unsigned, std::vector<MenuResourceItem>>>& FreedbMenus();
