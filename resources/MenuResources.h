// The program's menus and the button layouts of its tool bars, compiled in. A menu is a flat
// list of items in template order: a popup item opens a level, an item with MenuEnd closes the
// level it stands in. Command ids are the ones the language files and the command table use.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/MenuItems.h"

struct MenuResource {
  unsigned id;
  const char* name;  // symbolic name, or nullptr
  const MenuResourceItem* items;
  int count;
};

// nullptr when the program has no menu of that id (name).
const MenuResource* FindMenuResource(unsigned id);
const MenuResource* FindMenuResource(const char* name);
// Every menu the program has.
const std::vector<MenuResource>& AllMenuResources();

// One button of a tool bar: its command (0 = separator) and the index of its image in the bar's
// image strip.
struct ToolbarButton {
  uint16_t command;
  int16_t image;
};

struct ToolbarResource {
  unsigned id;
  const ToolbarButton* buttons;
  int buttonCount;
  // The image strip: one desktop icon-theme name per image (freedesktop naming).
  const char* const* images;
  int imageCount;
};

const ToolbarResource* FindToolbarResource(unsigned id);

// Menu ids.
enum MenuId : unsigned {
  // Main menu of each conversion mode, 0-9.
  MenuModeCdToWav = 179,
  MenuModeCdToMp3 = 285,
  MenuModeWavToMp3 = 284,
  MenuModeWavToOgg = 298,
  MenuModeOggToWav = 299,
  MenuModeCdToOgg = 300,
  MenuModeCdToWma = 304,
  MenuModeWmaToWav = 306,
  MenuModeWavToWma = 305,
  MenuModeMp3ToWav = 310,
  // Track List row menu of each mode.
  MenuRowsCdToWav = 130,
  MenuRowsCdToMp3 = 286,
  MenuRowsWavToMp3 = 287,
  MenuRowsWavToOgg = 301,
  MenuRowsOggToWav = 303,
  MenuRowsCdToOgg = 302,
  MenuRowsCdToWma = 307,
  MenuRowsWmaToWav = 308,
  MenuRowsWavToWma = 309,
  MenuRowsMp3ToWav = 311,
  MenuColumns = 198,
  MenuModes = 238,
  MenuBars = 239,
  MenuTray = 240,
  MenuCase = 339,
};

// The main menu and the row menu of conversion mode 0-9; 0 for another number.
unsigned MainMenuOfMode(int mode);
unsigned RowMenuOfMode(int mode);

// Tool bar whose button images the menus show.
constexpr unsigned kMainToolbarId = 179;
// The player bar.
constexpr unsigned kPlayerToolbarId = 181;
// The main window's accelerator table, which its settings pages use too.
constexpr unsigned kMainAcceleratorId = 179;
