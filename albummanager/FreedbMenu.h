// The menus of the album manager: loaded by menu resource id, with the captions of the current
// interface language (section "FreeDBMenu" by command id, popups by position + 100) where the
// language file has them, and the English captions otherwise.
#pragma once

#include <functional>

#include "controls/OdMenu.h"
#include "resources/CommandIds.h"
#include "resources/FreedbMenus.h"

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
