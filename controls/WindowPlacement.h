// A tool window's placement as the 44-byte binary settings value the windows store: length,
// flags, show state, minimised and maximised positions and the normal rectangle, each a 32-bit
// little-endian field. A value of another size is ignored.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

struct WindowPlacement {
  uint32_t length = 44;
  uint32_t flags = 0;
  uint32_t showCmd = 1;  // 1 normal, 2 minimised, 3 maximised
  int32_t minX = -1, minY = -1;
  int32_t maxX = -1, maxY = -1;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
static_assert(sizeof(WindowPlacement) == 44);

// Writes the window's placement; false when it could not be written.
bool SaveWindowPlacement(const QWidget& window, const std::string& section, const std::string& name);
// Applies a stored placement of exactly 44 bytes; false when there is none.
bool RestoreWindowPlacement(QWidget& window, const std::string& section, const std::string& name);
