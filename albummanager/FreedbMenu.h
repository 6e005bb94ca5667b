// The menus of the album manager: loaded by menu resource id, with the captions of the current
// interface language (section "FreeDBMenu" by command id, popups by position + 100) where the
// language file has them, and the English captions otherwise.
#pragma once

#include <functional>

#include "controls/OdMenu.h"

// Menu resource ids.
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

// Command ids of the album manager's menus.
enum FreedbCommand : unsigned {
  ID_FREEDB_HELP = 40001,
  ID_FREEDB_HOT_KEYS = 40002,
  ID_FREEDB_ABOUT = 40003,
  ID_FREEDB_WEB_SITE = 40005,
  ID_FREEDB_NEW_VERSIONS = 40006,
  ID_FREEDB_SEARCH_BAR = 40010,
  ID_FREEDB_STATUS_BAR = 40011,
  ID_FREEDB_MAIN_BAR = 40012,
  ID_FREEDB_SETTINGS = 40013,
  ID_FREEDB_DATABASE_INFO = 40014,
  ID_FREEDB_SEARCH_TAB = 40015,
  ID_FREEDB_CDPLAYER_TAB = 40016,
  ID_FREEDB_LOCALDB_TAB = 40017,
  ID_FREEDB_SAVE_LOG = 40020,
  ID_FREEDB_CLEAR_LOG = 40021,
  ID_FREEDB_SHOW_CDPLAYER = 40022,
  ID_FREEDB_GET_TRACKLIST_CMD = 40030,
  ID_FREEDB_SELECT = 40031,
  ID_FREEDB_STOP = 40032,
  ID_FREEDB_DELETE = 40040,
  ID_FREEDB_EXPAND_ALL = 40041,
  ID_FREEDB_COLLAPSE_ALL = 40042,
  ID_FREEDB_GET_TRACKLIST = 40043,
  ID_FREEDB_EXPAND = 40044,
  ID_FREEDB_COLLAPSE = 40045,
  ID_FREEDB_COPY_TO_CDPLAYER = 40046,
  ID_FREEDB_COPY_TO_LOCALDB = 40047,
  ID_FREEDB_EDIT_TITLE = 40050,
  ID_FREEDB_EDIT_ARTIST = 40051,
  ID_FREEDB_EDIT_EXTRA = 40052,
  ID_FREEDB_COLUMN_NUMBER = 40053,
  ID_FREEDB_COLUMN_TITLE = 40054,
  ID_FREEDB_COLUMN_LENGTH = 40055,
  ID_FREEDB_COLUMN_FRAMES = 40056,
  ID_FREEDB_COLUMN_EXTRA = 40057,
  ID_FREEDB_COLUMN_ARTIST = 40058,
  ID_FREEDB_ENTER = 40060,
  ID_FREEDB_SAVE = 40061,
  ID_FREEDB_DISCARD = 40062,
  ID_FREEDB_SUBMIT = 40063,
  ID_FREEDB_COPY_LINE = 40064,
  ID_FREEDB_EXPORT = 40065,
};

class CFreedbMenu : public OdMenu {
public:
  explicit CFreedbMenu(QWidget* parent = nullptr);
  ~CFreedbMenu() override;

  using OdMenu::LoadMenu;
  // Loads the menu resource and localises it; false for an unknown id.
  bool LoadMenu(unsigned menuId) override;
  // The captions of the language file, where it has them.
  static void Localize(OdMenu& menu);

  // A context menu's popup (the first popup of the loaded menu); the menu itself when it has
  // none.
  OdMenu* Popup();
  const OdMenu* Popup() const { return const_cast<CFreedbMenu*>(this)->Popup(); }

  using OdMenu::FindCommand;
  // The item of a command, in the menu or any of its popups; null when there is none.
  QAction* FindCommand(unsigned id) const;
  void EnableCommand(unsigned id, bool enable);
  void CheckCommand(unsigned id, bool check);
  void RemoveCommand(unsigned id);
  // The command id of the popup's item at a position; 0 for a separator or a bad position.
  unsigned CommandAt(int position) const;

  // Shows the popup at a screen position and waits for the user's choice: the chosen command,
  // 0 when the menu was dismissed.
  unsigned Track(const QPoint& globalPos);

  // Tests answer the menus in place of the user: called with the loaded menu, returns the
  // command to choose (0: dismiss). Returns the previous tracker.
  using Tracker = std::function<unsigned(CFreedbMenu&)>;
  static Tracker SetTracker(Tracker tracker);
};
