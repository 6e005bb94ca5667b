// The freedb windows' placements: a 44-byte binary value (length, flags, show state, minimised
// and maximised positions, normal rectangle; little-endian) in the section "FreeDB\Windows".
#pragma once

#include <string>

class QWidget;

constexpr const char* kFreedbWindowsSection = "FreeDB\\Windows";

// Stores the window's normal geometry and state.
void SaveWindowPlacement(const QWidget& window, const std::string& name);
// Applies a stored placement of exactly 44 bytes (kept on a screen); false otherwise.
bool RestoreWindowPlacement(QWidget& window, const std::string& name);
