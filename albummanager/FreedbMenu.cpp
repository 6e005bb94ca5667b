/*
 * Loads menus, puts the language file's captions over the English ones, and finds and changes
 * items by command id. LoadMenu localises the whole tree of popups; Track then shows the menu or,
 * when a tracker is set, asks that instead. The tracker is a single one shared by all these menus.
 */
#include "albummanager/FreedbMenu.h"

#include "core/Lng.h"

namespace {

CFreedbMenu::Tracker& TheTracker() {
  static CFreedbMenu::Tracker tracker;
  return tracker;
}

// Searches depth first. An item that opens a popup is never a match itself, only the commands
// inside it.
QAction* FindIn(const QMenu& menu, unsigned id) {
  for (QAction* action : menu.actions()) {
    if (action->menu() != nullptr) {
      if (QAction* found = FindIn(*action->menu(), id)) return found;
    } else if (!action->isSeparator() && OdMenu::CommandOf(action) == id) {
      return action;
    }
  }
  return nullptr;
}

}  // namespace

CFreedbMenu::CFreedbMenu(QWidget* parent) : OdMenu(parent) {}
CFreedbMenu::~CFreedbMenu() = default;

bool CFreedbMenu::LoadMenu(unsigned menuId) {
  if (!OdMenu::LoadMenu(menuId)) return false;
  Localize(*this);
  return true;
}

void CFreedbMenu::Localize(OdMenu& menu) {
  if (theLanguageName.empty()) return;
  const std::vector<OdMenuItem*>& items = menu.Items();
  for (size_t position = 0; position < items.size(); ++position) {
    const OdMenuItem* item = items[position];
    // A popup is looked up by its place, the one at position 2 as 102, and positions start at 0
    // again in each nested popup. Inserting an item before a popup therefore changes the id of its
    // caption.
    const unsigned id = item->popup ? static_cast<unsigned>(position) + 100 : item->command;
    if (id == 0) continue;
    const CFreedbLngString text(id, true);
    if (!text.IsEmpty()) menu.SetMenuText(static_cast<unsigned>(position), text, MF_BYPOSITION);
    if (item->popup) Localize(*item->popup);
  }
}

OdMenu* CFreedbMenu::Popup() {
  OdMenu* first = IsBuiltFromResource() ? GetSubMenu(0) : nullptr;
  return first ? first : this;
}

QAction* CFreedbMenu::FindCommand(unsigned id) const { return id == 0 ? nullptr : FindIn(*this, id); }

void CFreedbMenu::EnableCommand(unsigned id, bool enable) {
  EnableMenuItem(id, MF_BYCOMMAND | (enable ? 0u : static_cast<unsigned>(MF_GRAYED)));
}

void CFreedbMenu::CheckCommand(unsigned id, bool check) {
  CheckMenuItem(id, MF_BYCOMMAND | (check ? static_cast<unsigned>(MF_CHECKED) : 0u));
}

void CFreedbMenu::RemoveCommand(unsigned id) { DeleteMenu(id, MF_BYCOMMAND); }

unsigned CFreedbMenu::CommandAt(int position) const {
  const QList<QAction*> list = Popup()->actions();
  if (position < 0 || position >= list.size() || list[position]->isSeparator()) return 0;
  return CommandOf(list[position]);
}

unsigned CFreedbMenu::Track(const QPoint& globalPos) {
  if (TheTracker()) {
    const unsigned chosen = TheTracker()(*this);
    const QAction* action = FindCommand(chosen);
    // A tracker's choice counts only if the item exists and is enabled, as with a user's click.
    return action != nullptr && action->isEnabled() ? chosen : 0;
  }
  return Popup()->TrackPopupMenu(globalPos);
}

CFreedbMenu::Tracker CFreedbMenu::SetTracker(Tracker tracker) {
  // After the swap the parameter holds the previous tracker, which the caller can put back later.
  std::swap(TheTracker(), tracker);
  return tracker;
}
