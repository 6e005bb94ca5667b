// The program's configuration folder (settings, CDPLAYER.INI, the one-instance lock).
#pragma once

#include <string>

// $XDG_CONFIG_HOME/Quillware/ (default ~/.config/Quillware/), ending with '/'. Overridable with
// TRACKWRIGHT_CONFIG_DIR so that tests never touch the user's own folder.
std::string GetConfigFolder();
