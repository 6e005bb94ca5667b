/*
 * Picks the configuration folder from the environment, where an empty variable counts as unset;
 * the folder is not created here.
 */
#include "platform/ConfigFolder.h"

#include <cstdlib>

std::string GetConfigFolder() {
  std::string folder;
  if (const char* over = std::getenv("TRACKWRIGHT_CONFIG_DIR"); over && *over) {
    folder = over;
  } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    folder = std::string(xdg) + "/Quillware";
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home && *home ? home : ".") + "/.config/Quillware";
  }
  // Each branch leaves at least one character, so back() has something to read.
  if (folder.back() != '/') folder += '/';
  return folder;
}
