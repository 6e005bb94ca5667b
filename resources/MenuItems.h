// One item of a compiled-in menu, as the program's menus and the freedb album manager's store
// them.
#pragma once

#include <cstdint>

// Item flags, with the values the stored menu templates use.
enum MenuResourceFlags : uint16_t {
  MenuGrayed = 0x0001,
  MenuChecked = 0x0008,
  MenuPopup = 0x0010,
  MenuEnd = 0x0080,
};

struct MenuResourceItem {
  uint16_t flags;
  uint16_t command;  // 0 for a popup and for a separator
  const char* text;  // "" for a separator
};
