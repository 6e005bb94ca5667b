/*
 * Keeps a Qt menu and a parallel list of item records in step, so that an index normally means the
 * same item in both. Inserting and removing each go through one routine that changes both lists,
 * and a synchronising pass rebuilds the records after actions were changed from outside. Look-ups
 * by command walk the records through nested popups and return the owning menu and position, on
 * which the edit is then made. Popups handed in belong to the menu and are destroyed with it; a
 * file-wide list remembers them for identity tests.
 */
#include "controls/OdMenu.h"

#include <QActionEvent>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include <algorithm>

#include "controls/MenuImages.h"
#include "resources/MenuResources.h"

namespace {

// Every popup handed to any OdMenu; IsMenu searches it.
std::vector<QMenu*> theOdMenuPopups;

void EraseAll(std::vector<QMenu*>& list, QMenu* menu) {
  list.erase(std::remove(list.begin(), list.end(), menu), list.end());
}

// The menu re-measures an action whose drawn caption or image changed.
void Remeasure(QMenu* menu, QAction* action) {
  // A caption changed only in the record causes no signal from the action, so the menu is told by
  // hand. sendEvent delivers before it returns, which lets the event live on the stack.
  QActionEvent e(QEvent::ActionChanged, action);
  QCoreApplication::sendEvent(menu, &e);
  menu->update();
}

QFont MenuFont() { return QApplication::font("QMenu"); }

}  // namespace

OdMenu::OdMenu(QWidget* parent) : QMenu(parent) { setStyle(ItemStyle()); }

// Inside a destructor the virtual call runs this class's version, so a derived class that
// overrides DestroyMenu has to clean up in its own destructor.
OdMenu::~OdMenu() { DestroyMenu(); }

// ---- the owner window's helpers ----

bool OdMenu::IsMenu(const QMenu* menu) {
  return menu && std::find(theOdMenuPopups.begin(), theOdMenuPopups.end(), menu) !=
                     theOdMenuPopups.end();
}

void OdMenu::UpdateMenu(OdMenu* menu) {
  if (menu) menu->SynchronizeMenu();
}

// Finds the first item whose character after a single & equals the key, ignoring case. The low
// word of the answer is the position and the high word MNC_EXECUTE: item 3 gives 0x00020003, and
// item 0 gives 0x00020000, which still differs from the 0 for no match.
long OdMenu::HandleMenuChar(unsigned character, unsigned flags, OdMenu* menu) {
  if (!menu || !(flags & MF_POPUP)) return 0;
  // A differing count shows that actions came or went without their records, and the position
  // found would then name the wrong item.
  if (menu->GetMenuItemCount() != static_cast<int>(menu->m_items.size())) menu->SynchronizeMenu();
  const QString key = QString(QChar(character)).toLower();
  for (size_t pos = 0; pos < menu->m_items.size(); ++pos) {
    const QString text = menu->m_items[pos]->text.toLower();
    for (int i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      // In "Save && &Quit" both characters of the pair are stepped over, so the following & makes
      // Q the mnemonic.
      if (text[i + 1] == '&') {  // a literal ampersand
        ++i;
        continue;
      }
      if (text.mid(i + 1, key.size()) == key)
        return static_cast<long>((pos & 0xFFFF) | (static_cast<unsigned long>(MNC_EXECUTE) << 16));
    }
  }
  return 0;
}

void OdMenu::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Shift and the keypad still count as plain typing; with Ctrl, Alt or Meta held the key goes to
  // QMenu.
  const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  if (plain && text.size() == 1 && text[0].isPrint() && !text[0].isSpace()) {
    const long answer = HandleMenuChar(text[0].unicode(), MF_POPUP, this);
    if (answer == 0) return;  // no item has this mnemonic
    QAction* action = actions().value(static_cast<int>(answer & 0xFFFF));
    if (!action) return;
    // QMenu's key handling acts on the current action, so that must be set before the key is
    // replayed.
    setActiveAction(action);
    // The menu's own keys open the popup or execute the item, with every effect that has.
    QKeyEvent execute(QEvent::KeyPress, action->menu() ? Qt::Key_Right : Qt::Key_Return,
                      Qt::NoModifier);
    QMenu::keyPressEvent(&execute);
    return;
  }
  QMenu::keyPressEvent(event);
}

// ---- records and actions ----

OdMenuItem* OdMenu::RecordOf(const QAction* action) {
  // The pointer travels as void* in a dynamic property. An action without the property gives
  // nullptr, and the result is valid only while its menu keeps the record.
  if (!action) return nullptr;
  return static_cast<OdMenuItem*>(action->property("odMenuItem").value<void*>());
}

unsigned OdMenu::CommandOf(const QAction* action) {
  return action ? action->property(kCommandProperty).toUInt() : 0;
}

void OdMenu::ApplyState(QAction* action, unsigned flags) const {
  action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
  if (!action->isSeparator() && !action->menu()) {
    // A check mark takes effect only on a checkable action, hence this order. An action that is
    // checkable already stays so without MF_CHECKED.
    action->setCheckable((flags & MF_CHECKED) || action->isCheckable());
    action->setChecked(flags & MF_CHECKED);
  }
}

// A popup brings its own menuAction, which belongs to the popup; other actions are created as
// children of this menu. DestroyMenu goes by that parent when it decides what to delete. A null
// before appends.
QAction* OdMenu::MakeAction(OdMenuItem* record, unsigned flags, QAction* before) {
  QAction* action;
  if (record->popup) {
    action = record->popup->menuAction();
    action->setText(record->text);
  } else {
    action = new QAction(record->text, this);
    if (flags & MF_SEPARATOR) action->setSeparator(true);
    action->setProperty(kCommandProperty, record->command);
  }
  action->setProperty("odMenuItem", QVariant::fromValue<void*>(record));
  ApplyState(action, flags);
  insertAction(before, action);
  return action;
}

// A popup pointer makes a submenu, command 0 a separator and anything else a command item,
// whatever kind the flags name. position counts actions; a negative one or one past the end means
// the end.
bool OdMenu::InsertItem(int position, unsigned flags, unsigned command, OdMenu* popup,
                        const QString& text, int image, int toolbarId, bool append) {
  if (popup) {
    flags |= MF_POPUP | MF_OWNERDRAW;
    command = 0;
    theOdMenuPopups.push_back(popup);
  } else if (command == 0) {
    flags = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION) | (append ? 0u : static_cast<unsigned>(MF_BYPOSITION));
  } else {
    flags |= MF_OWNERDRAW;
  }
  const QList<QAction*> current = actions();
  if (position < 0 || position > current.size()) position = static_cast<int>(current.size());
  if (popup) {
    // position counts items of every kind but m_subMenus holds popups only, so position 5 with two
    // popups is cut to 2.
    const size_t at = std::min(static_cast<size_t>(position), m_subMenus.size());
    m_subMenus.insert(m_subMenus.begin() + static_cast<long>(append ? m_subMenus.size() : at),
                      popup);
  }

  auto* record = new OdMenuItem;
  record->text = text;
  record->flags = flags;
  record->command = command;
  record->popup = popup;
  record->ownImage = append ? -1 : image;
  if (command != 0) {
    if (toolbarId == -1) {
      record->image = FindCommandImage(command);
    } else {
      int index = -1;
      std::vector<QImage> strip;
      // The button is looked up first, so the strip is not painted for a command the toolbar
      // lacks. On failure the record keeps image -1.
      if (FindToolbarImage(command, static_cast<unsigned>(toolbarId), index) &&
          LoadImageIntoList(strip, static_cast<unsigned>(toolbarId)))
        record->image = RegisterCommandImage(strip, index, command);
    }
  }
  int recordPos = position;
  // In a loaded menu bar, actions without a record may stand in front, so record positions lag
  // behind action positions. With one such action, action position 3 becomes record position 2.
  if (popup && m_builtFromResource && !append) {
    const int offset = TopLevelOffset();
    if (position >= offset) recordPos = position - offset;
  }
  recordPos = std::clamp(recordPos, 0, static_cast<int>(m_items.size()));
  m_items.insert(m_items.begin() + recordPos, record);
  MakeAction(record, flags, current.value(position, nullptr));
  if (m_builtFromResource) RefreshTopLevelPopups();
  return true;
}

bool OdMenu::AppendMenu(unsigned flags, unsigned command, const char* text, int toolbarId) {
  return InsertItem(-1, flags, command, nullptr, QString::fromUtf8(text ? text : ""), -1,
                    toolbarId, true);
}

// The menu takes the popup over: RemoveItem and DestroyMenu delete it, so it must come from new
// and the caller must not delete it.
bool OdMenu::AppendMenu(unsigned flags, OdMenu* popup, const char* text) {
  if (!popup) return false;
  return InsertItem(-1, flags, 0, popup, QString::fromUtf8(text ? text : ""), -1, -1, true);
}

// Without MF_BYPOSITION, position is a command id and the new item goes before the item with that
// command, even inside a nested popup. The recursive call adds MF_BYPOSITION and therefore goes no
// further.
bool OdMenu::InsertMenu(unsigned position, unsigned flags, unsigned command, const char* text,
                        int image) {
  int at = static_cast<int>(position);
  if (!(flags & MF_BYPOSITION)) {
    int found = -1;
    OdMenu* owner = FindCommand(position, found);
    if (owner && owner != this)
      return owner->InsertMenu(static_cast<unsigned>(found), flags | MF_BYPOSITION, command, text,
                               image);
    at = owner ? found : 0;
  }
  // -1 asks for the end and overrides the 0 chosen when no item has the command.
  if (position == static_cast<unsigned>(-1)) at = -1;
  return InsertItem(at, flags | MF_BYPOSITION, command, nullptr,
                    QString::fromUtf8(text ? text : ""), image, -1, false);
}

bool OdMenu::InsertMenu(unsigned position, unsigned flags, OdMenu* popup, const char* text) {
  if (!popup) return false;
  const int at = position == static_cast<unsigned>(-1) ? -1 : static_cast<int>(position);
  return InsertItem(at, flags | MF_BYPOSITION, 0, popup, QString::fromUtf8(text ? text : ""), -1,
                    -1, false);
}

// ---- loading ----

bool OdMenu::LoadMenu(unsigned resourceId) {
  const MenuResource* resource = FindMenuResource(resourceId);
  if (!resource) return false;
  // Emptied only once the resource is found, so an unknown id leaves the present menu untouched.
  DestroyMenu();
  struct Level {
    OdMenu* menu;
    bool ended;
  };
  std::vector<Level> stack{{this, false}};
  for (int i = 0; i < resource->count && !stack.empty(); ++i) {
    const MenuResourceItem& item = resource->items[i];
    const unsigned flags = item.flags & ~static_cast<unsigned>(MenuEnd);
    if (item.flags & MenuPopup) {
      // The mark belongs to the level that holds the popup, so it is set before the push. That
      // level closes only after the popup's own items are read.
      if (item.flags & MenuEnd) stack.back().ended = true;
      auto* popup = new OdMenu(stack.back().menu);
      stack.back().menu->AppendMenu(flags, popup, item.text);
      stack.push_back({popup, false});
      continue;
    }
    stack.back().menu->AppendMenu(flags, item.command, item.text);
    if (item.flags & MenuEnd) stack.back().ended = true;
    while (!stack.empty() && stack.back().ended) {
      stack.back().menu->AlignAccelerators();
      stack.pop_back();
    }
  }
  for (OdMenuItem* record : m_items) record->flags = MF_BYPOSITION | (record->popup ? static_cast<unsigned>(MF_POPUP) : 0u);
  // Set last, because InsertItem would otherwise run its top-level offset and refresh steps for
  // items appended during loading.
  m_builtFromResource = true;
  return true;
}

bool OdMenu::LoadMenu(const char* resourceName) {
  const MenuResource* resource = FindMenuResource(resourceName);
  return resource && LoadMenu(resource->id);
}

// Adds one entry for each strip image, a null one where the theme has no icon, so that the
// buttons' image indexes still fit. The result is also false when no icon was found at all.
bool OdMenu::LoadImageIntoList(std::vector<QImage>& list, unsigned toolbarId) {
  const ToolbarResource* bar = FindToolbarResource(toolbarId);
  if (!bar) return false;
  // rgb() carries full alpha, so only opaque pixels of exactly this colour, by default 236, 233,
  // 216, turn transparent below.
  const QRgb mask = m_imageMaskColour.rgb();
  bool added = false;
  for (int i = 0; i < bar->imageCount; ++i) {
    QImage image(kMenuImageSize, kMenuImageSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QIcon icon = ThemeIcon(bar->images[i]);
    if (!icon.isNull()) {
      QPainter p(&image);
      icon.paint(&p, QRect(1, 1, 16, 16));
      added = true;
    }
    for (int y = 0; y < image.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        if (line[x] == mask) line[x] = 0;
    }
    list.push_back(icon.isNull() ? QImage() : image);
  }
  return added;
}

bool OdMenu::FindToolbarImage(unsigned command, unsigned toolbarId, int& image) {
  const ToolbarResource* bar = FindToolbarResource(toolbarId);
  if (!bar || command == 0) return false;
  for (int i = 0; i < bar->buttonCount; ++i) {
    if (bar->buttons[i].command != command) continue;
    image = bar->buttons[i].image;
    return true;
  }
  return false;
}

bool OdMenu::LoadToolbar(unsigned toolbarId) {
  std::vector<QImage> strip;
  if (!LoadImageIntoList(strip, toolbarId)) return false;
  const ToolbarResource* bar = FindToolbarResource(toolbarId);
  for (int i = 0; i < bar->buttonCount; ++i) {
    const ToolbarButton& button = bar->buttons[i];
    int position = -1;
    // Without this test SetItemImage would append a new item for a button whose command the menu
    // lacks.
    if (button.command == 0 || !FindCommand(button.command, position)) continue;
    SetItemImage(nullptr, button.command, strip, button.image);
  }
  return true;
}

bool OdMenu::SetItemImage(const char* text, unsigned command, const std::vector<QImage>& images,
                          int imageIndex) {
  std::vector<OdMenu*> menus;
  std::vector<int> positions;
  const int registered = RegisterCommandImage(images, imageIndex, command);
  int position = -1;
  bool any = false;
  // Each hit is noted in the two parallel lists so that FindNextCommand passes over it; otherwise
  // the loop would find the first item again and never end.
  for (OdMenu* owner = FindNextCommand(command, position, menus, positions); owner;
       owner = FindNextCommand(command, position, menus, positions)) {
    menus.push_back(owner);
    positions.push_back(position);
    OdMenuItem* record = owner->m_items[static_cast<size_t>(position)];
    if (text) record->text = QString::fromUtf8(text);
    record->image = registered;
    record->flags = (record->flags | MF_OWNERDRAW) & ~static_cast<unsigned>(MF_BYPOSITION);
    QAction* action = owner->actions().value(position);
    if (action && text) action->setText(record->text);
    if (action) Remeasure(owner, action);
    any = true;
  }
  if (!any) {
    AppendMenu(MF_OWNERDRAW, command, text);
    m_items.back()->image = registered;
  }
  return registered >= 0;
}

// ---- editing ----

OdMenuItem* OdMenu::RecordAt(unsigned position, unsigned flags, OdMenu** owner) {
  // A position counts in this menu only, while a command is searched through the whole tree, so
  // *owner may be a nested popup, or null when nothing matches. Callers test the record before
  // they use the owner.
  if (flags & MF_BYPOSITION) {
    *owner = this;
    return position < m_items.size() ? m_items[position] : nullptr;
  }
  int found = -1;
  OdMenu* menu = FindCommand(position, found);
  *owner = menu;
  return menu ? menu->m_items[static_cast<size_t>(found)] : nullptr;
}

QAction* OdMenu::ActionOf(const OdMenuItem* record) const {
  const auto it = std::find(m_items.begin(), m_items.end(), record);
  return it == m_items.end() ? nullptr : actions().value(static_cast<int>(it - m_items.begin()));
}

bool OdMenu::SetMenuText(unsigned position, const char* text, unsigned flags) {
  OdMenu* owner = nullptr;
  OdMenuItem* record = RecordAt(position, flags, &owner);
  if (!record) return false;
  record->text = QString::fromUtf8(text ? text : "");
  if (QAction* action = owner->ActionOf(record)) {
    // A menu bar shows a popup's own caption.
    if (action->menu()) action->setText(record->text);
    Remeasure(owner, action);
  }
  return true;
}

bool OdMenu::GetMenuText(unsigned position, QString& text, unsigned flags) const {
  OdMenu* owner = nullptr;
  const OdMenuItem* record = const_cast<OdMenu*>(this)->RecordAt(position, flags, &owner);
  if (!record) return false;
  text = record->text;
  return true;
}

bool OdMenu::RemoveItem(unsigned position, unsigned flags, bool deleting) {
  if (!(flags & MF_BYPOSITION)) {
    int found = -1;
    OdMenu* owner = FindCommand(position, found);
    if (!owner) return false;
    return owner->RemoveItem(static_cast<unsigned>(found), flags | MF_BYPOSITION, deleting);
  }
  QAction* action = actions().value(static_cast<int>(position));
  if (!action) return false;
  auto dropRecord = [this](OdMenuItem* record) {
    // The record must be in the list, as erasing end() is undefined. The erase invalidates
    // iterators, which is why the loops below break right after it.
    m_items.erase(std::find(m_items.begin(), m_items.end(), record));
    delete record;
  };
  if (OdMenu* popup = dynamic_cast<OdMenu*>(action->menu())) {
    m_subMenus.erase(std::remove(m_subMenus.begin(), m_subMenus.end(), popup), m_subMenus.end());
    Unregister(popup);
    // Going from last to first keeps the positions still to be removed unchanged.
    for (int i = popup->GetMenuItemCount() - 1; i >= 0; --i)
      popup->RemoveItem(static_cast<unsigned>(i), MF_BYPOSITION, deleting);
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
      if ((*it)->popup == popup) {
        dropRecord(*it);
        break;
      }
    removeAction(action);
    delete popup;
    return true;
  }
  if (action->isSeparator()) {
    if (position < m_items.size() && (!deleting || m_items[position]->text.isEmpty()))
      dropRecord(m_items[position]);
  } else {
    const unsigned command = CommandOf(action);
    for (OdMenuItem* record : m_items)
      if (!record->popup && record->command == command && !(record->flags & MF_SEPARATOR)) {
        dropRecord(record);
        break;
      }
  }
  removeAction(action);
  delete action;
  return true;
}

// As with DeleteMenu, a popup is destroyed together with its contents, so pointers kept to it
// become invalid.
bool OdMenu::RemoveMenu(unsigned position, unsigned flags) {
  return RemoveItem(position, flags, false);
}

bool OdMenu::DeleteMenu(unsigned position, unsigned flags) {
  return RemoveItem(position, flags, true);
}

// Each action claims a matching record or gets a new one, and unclaimed records are deleted. With
// records A, B, C and actions C, X, A the list becomes C, a new X, A, and B goes. Claimed records
// are not offered again, so two separators never share one.
void OdMenu::SynchronizeMenu() {
  for (OdMenuItem* record : m_items) record->claimed = false;
  std::vector<OdMenuItem*> kept;
  auto claim = [this](auto match) -> OdMenuItem* {
    for (OdMenuItem* record : m_items)
      if (!record->claimed && match(record)) {
        record->claimed = true;
        return record;
      }
    return nullptr;
  };
  for (QAction* action : actions()) {
    OdMenuItem* record = nullptr;
    const QString current = action->text().left(256);
    if (QMenu* popup = action->menu()) {
      record = claim([popup](OdMenuItem* r) { return r->popup == popup; });
      if (record && !current.isEmpty()) record->text = current;
      if (!record) {
        record = new OdMenuItem;
        record->claimed = true;
        record->popup = dynamic_cast<OdMenu*>(popup);
        record->text = current;
        record->flags = MF_BYPOSITION | MF_OWNERDRAW | MF_POPUP;
      }
    } else if (action->isSeparator()) {
      record = claim([](OdMenuItem* r) { return !r->popup && r->command == 0; });
      if (!record) {
        record = new OdMenuItem;
        record->claimed = true;
        record->flags = MF_BYPOSITION | MF_SEPARATOR | MF_OWNERDRAW;
      }
    } else {
      const unsigned command = CommandOf(action);
      record = claim([command](OdMenuItem* r) { return !r->popup && r->command == command; });
      if (!record) {
        record = new OdMenuItem;
        record->claimed = true;
        record->command = command;
        record->image = FindCommandImage(command);
      }
      unsigned state = MF_BYPOSITION | MF_OWNERDRAW;
      if (!action->isEnabled()) state |= MF_GRAYED;
      if (action->isChecked()) state |= MF_CHECKED;
      // The action has no counterpart for MF_RADIO, so only that bit is carried over from the old
      // flags.
      record->flags = state | (record->flags & MF_RADIO);
      if (!current.isEmpty()) record->text = current;
    }
    action->setProperty("odMenuItem", QVariant::fromValue<void*>(record));
    kept.push_back(record);
  }
  for (OdMenuItem* record : m_items)
    if (!record->claimed) delete record;
  m_items = std::move(kept);
}

void OdMenu::Unregister(QMenu* popup) { EraseAll(theOdMenuPopups, popup); }

// Popups go first, and the destructor of each empties it in the same way. Afterwards the menu can
// be filled again.
void OdMenu::DestroyMenu() {
  Unregister(this);
  for (auto it = m_subMenus.rbegin(); it != m_subMenus.rend(); ++it) {
    Unregister(*it);
    removeAction((*it)->menuAction());
    delete *it;
  }
  m_subMenus.clear();
  for (OdMenuItem* record : m_items) delete record;
  m_items.clear();
  // actions() returns a copy, so removing during the loop is allowed. Only actions parented to
  // this menu are deleted; others are merely taken off.
  for (QAction* action : actions()) {
    removeAction(action);
    if (action->parent() == this) delete action;
  }
  m_builtFromResource = false;
}

// Searches depth first in item order and skips the menu and position pairs already visited. With
// empty lists it gives the first match, and with that match listed the second. Command 0 matches
// nothing, and failure sets position to -1.
OdMenu* OdMenu::FindNextCommand(unsigned command, int& position, const std::vector<OdMenu*>& menus,
                                const std::vector<int>& positions) {
  for (size_t i = 0; i < m_items.size(); ++i) {
    const OdMenuItem* record = m_items[i];
    if (record->popup) {
      if (OdMenu* found = record->popup->FindNextCommand(command, position, menus, positions))
        return found;
      continue;
    }
    if (record->command != command || command == 0) continue;
    bool visited = false;
    for (size_t k = 0; k < menus.size(); ++k)
      if (menus[k] == this && positions[k] == static_cast<int>(i)) visited = true;
    if (visited) continue;
    position = static_cast<int>(i);
    return this;
  }
  position = -1;
  return nullptr;
}

OdMenu* OdMenu::FindCommand(unsigned command, int& position) {
  return FindNextCommand(command, position, {}, {});
}

OdMenu* OdMenu::GetSubMenu(int position) const {
  const QAction* action = actions().value(position);
  return action ? dynamic_cast<OdMenu*>(action->menu()) : nullptr;
}

// A popup answers 0xFFFFFFFF; a separator and a position out of range both answer 0.
unsigned OdMenu::GetMenuItemID(int position) const {
  const QAction* action = actions().value(position);
  if (!action) return 0;
  return action->menu() ? static_cast<unsigned>(-1) : CommandOf(action);
}

bool OdMenu::EnableMenuItem(unsigned position, unsigned flags) {
  OdMenu* owner = nullptr;
  OdMenuItem* record = RecordAt(position, flags, &owner);
  if (!record) return false;
  QAction* action = owner->ActionOf(record);
  if (!action) return false;
  // Both bits are cleared before the given ones go in, so flags of 0 enable the item: 0x0101
  // becomes 0x0100.
  record->flags = (record->flags & ~static_cast<unsigned>(MF_GRAYED | MF_DISABLED)) |
                  (flags & (MF_GRAYED | MF_DISABLED));
  action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
  return true;
}

bool OdMenu::CheckMenuItem(unsigned position, unsigned flags) {
  OdMenu* owner = nullptr;
  OdMenuItem* record = RecordAt(position, flags, &owner);
  if (!record) return false;
  QAction* action = owner->ActionOf(record);
  if (!action || action->menu()) return false;
  record->flags = (record->flags & ~static_cast<unsigned>(MF_CHECKED)) | (flags & MF_CHECKED);
  action->setCheckable(true);
  action->setChecked(flags & MF_CHECKED);
  return true;
}

// exec blocks until the menu closes and returns null when it is dismissed, which CommandOf turns
// into 0.
unsigned OdMenu::TrackPopupMenu(const QPoint& globalPos) { return CommandOf(exec(globalPos)); }

// The bar borrows the actions without owning them, so this menu must outlive its use there. Only
// the present actions are passed on; items added later need another call.
void OdMenu::AttachToMenuBar(QMenuBar* bar) {
  bar->setNativeMenuBar(false);
  bar->clear();
  for (QAction* action : actions()) bar->addAction(action);
}

// ---- accelerators and the top level ----

void OdMenu::AlignAccelerators() {
  // Pads labels with spaces so that the accelerators start at about the same x. If each character
  // were one unit wide, "Open" and "Save As" would give a widest of 7 + 1 = 8, and "Open" would
  // get four spaces. Captions without a tab count for the width but stay unchanged.
  const QFontMetrics fm(MenuFont());
  auto labelOf = [](const QString& text) {
    const int tab = static_cast<int>(text.indexOf('\t'));
    return tab < 0 ? text : text.left(tab);
  };
  auto width = [&fm](QString label) { return fm.horizontalAdvance(label.remove('&')); };
  int widest = 0;
  for (const OdMenuItem* record : m_items)
    widest = std::max(widest, width(labelOf(record->text) + ' '));
  for (OdMenuItem* record : m_items) {
    const int tab = static_cast<int>(record->text.indexOf('\t'));
    if (tab < 0) continue;
    QString label = record->text.left(tab);
    while (width(label) < widest) label += ' ';
    record->text = label + record->text.mid(tab);
  }
}

// Counts the actions that stand before the recorded ones, by the first action whose caption equals
// a record's. If action 1 matches record 0 the offset is 1; with no match it is 0.
int OdMenu::TopLevelOffset() const {
  if (!m_builtFromResource) return 0;
  const QList<QAction*> all = actions();
  for (int pos = 0; pos < all.size(); ++pos) {
    const QString current = all[pos]->text().left(256);
    for (size_t i = 0; i < m_items.size(); ++i)
      if (m_items[i]->text == current) return pos >= static_cast<int>(i) ? pos - static_cast<int>(i) : 0;
  }
  return 0;
}

// Runs after each insertion into a loaded menu bar and drops MF_OWNERDRAW from its popups again,
// since the bar shows them as plain items.
void OdMenu::RefreshTopLevelPopups() {
  const int offset = TopLevelOffset();
  const QList<QAction*> all = actions();
  for (int pos = offset; pos < all.size(); ++pos) {
    const size_t index = static_cast<size_t>(pos - offset);
    if (!all[pos]->menu() || index >= m_items.size()) continue;
    m_items[index]->flags = MF_BYPOSITION | MF_POPUP;
    all[pos]->setText(m_items[index]->text);
  }
}

// ---- what the style sees ----

void OdMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  // The base call fills the option first, then the record's caption replaces the action's text.
  // Measuring and painting both read this option, so they agree on the caption.
  QMenu::initStyleOption(option, action);
  if (const OdMenuItem* record = RecordOf(action)) {
    if (!action->isSeparator()) option->text = record->text;
    if (record->flags & MF_RADIO) option->checkType = QStyleOptionMenuItem::Exclusive;
  }
}
