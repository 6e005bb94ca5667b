#include "albummanager/FreedbMenu.h"

#include <initializer_list>
#include <map>
#include <vector>

#include "core/Lng.h"

namespace {

struct Item {
  unsigned id;  // 0: separator
  const char* caption;
};

const Item kSep{0, nullptr};
const Item kExpand{ID_FREEDB_EXPAND, "Expa&nd"};
const Item kCollapse{ID_FREEDB_COLLAPSE, "Colla&pse"};
const Item kExpandAll{ID_FREEDB_EXPAND_ALL, "&Expand All"};
const Item kCollapseAll{ID_FREEDB_COLLAPSE_ALL, "C&ollapse All"};
const Item kSave{ID_FREEDB_SAVE, "&Save"};
const Item kDiscard{ID_FREEDB_DISCARD, "Disc&ard Changes"};
const Item kDelete{ID_FREEDB_DELETE, "&Delete\tDel"};
const Item kToCdPlayer{ID_FREEDB_COPY_TO_CDPLAYER, "Copy to &CDPlayer.ini"};
const Item kToLocalDb{ID_FREEDB_COPY_TO_LOCALDB, "Copy to &Local Database"};
const Item kSubmit{ID_FREEDB_SUBMIT, "Su&bmit to FreeDB..."};
const Item kExport{ID_FREEDB_EXPORT, "E&xport Album..."};

const std::map<unsigned, std::vector<Item>>& Menus() {
  static const std::map<unsigned, std::vector<Item>> menus = [] {
    const std::vector<Item> group = {kExpand, kCollapse, kSep, kExpandAll, kCollapseAll};
    const auto album = [&](std::initializer_list<Item> own) {
      std::vector<Item> items(own);
      items.push_back(kSep);
      items.insert(items.end(), group.begin(), group.end());
      return items;
    };
    std::map<unsigned, std::vector<Item>> m;
    m[IDR_FREEDB_RMENU_LOG] = {{ID_FREEDB_COPY_LINE, "&Copy Line to Clipboard"},
                               {ID_FREEDB_CLEAR_LOG, "Clea&r Log"},
                               {ID_FREEDB_SAVE_LOG, "&Save Log...\tCtrl+S"}};
    m[IDR_FREEDB_RMENU_TRACKLIST] = {{ID_FREEDB_EDIT_TITLE, "Edit Track &Title"},
                                     {ID_FREEDB_EDIT_EXTRA, "Edit Track &Extra Info"},
                                     {ID_FREEDB_EDIT_ARTIST, "Edit Track &Artist"}};
    // Positions 0-5 are the track list's column indexes 0-5.
    m[IDR_FREEDB_RMENU_TRACKS_HEADER] = {{ID_FREEDB_COLUMN_TITLE, "Title"},
                                         {ID_FREEDB_COLUMN_NUMBER, "&Number (#)"},
                                         {ID_FREEDB_COLUMN_ARTIST, "&Artist"},
                                         {ID_FREEDB_COLUMN_LENGTH, "&Length"},
                                         {ID_FREEDB_COLUMN_FRAMES, "&Frames Count"},
                                         {ID_FREEDB_COLUMN_EXTRA, "&Extra Info"}};
    m[IDR_FREEDB_RMENU_SEARCH_ALBUM] =
        album({{ID_FREEDB_GET_TRACKLIST, "Get &Tracklist..."}, {ID_FREEDB_STOP, "St&op"}, kSep,
               kSave, kDiscard, kSep, kToCdPlayer, kToLocalDb, kSubmit, kExport});
    m[IDR_FREEDB_RMENU_CDPLAYER_ALBUM] =
        album({kSave, kDiscard, kSep, kDelete, kToLocalDb, kSubmit, kExport});
    m[IDR_FREEDB_RMENU_LOCALDB_ALBUM] =
        album({kSave, kDiscard, kSep, kDelete, kToCdPlayer, kSubmit, kExport});
    m[IDR_FREEDB_RMENU_SEARCH_GROUP] = group;
    m[IDR_FREEDB_RMENU_CDPLAYER_GROUP] = group;
    m[IDR_FREEDB_RMENU_LOCALDB_GROUP] = group;
    return m;
  }();
  return menus;
}

CFreedbMenu::Tracker& TheTracker() {
  static CFreedbMenu::Tracker tracker;
  return tracker;
}

}  // namespace

CFreedbMenu::CFreedbMenu(QWidget* parent) : QMenu(parent) {}
CFreedbMenu::~CFreedbMenu() = default;

bool CFreedbMenu::LoadMenu(unsigned menuId) {
  const auto it = Menus().find(menuId);
  if (it == Menus().end()) return false;
  clear();
  for (const Item& item : it->second) {
    if (item.id == 0) {
      addSeparator();
      continue;
    }
    QString caption = QString::fromUtf8(item.caption);
    if (!theLanguageName.empty()) {
      CFreedbLngString translated(item.id, true);
      if (!translated.IsEmpty()) caption = QString::fromStdString(translated.GetText());
    }
    // The tab separates the shortcut's text, which Qt shows from the action's shortcut.
    const int tab = caption.indexOf('\t');
    QAction* action = addAction(tab < 0 ? caption : caption.left(tab));
    if (tab >= 0) action->setShortcut(QKeySequence(caption.mid(tab + 1)));
    action->setShortcutVisibleInContextMenu(true);
    action->setData(item.id);
  }
  return true;
}

QAction* CFreedbMenu::FindCommand(unsigned id) const {
  for (QAction* action : actions())
    if (!action->isSeparator() && action->data().toUInt() == id) return action;
  return nullptr;
}

void CFreedbMenu::EnableCommand(unsigned id, bool enable) {
  if (QAction* action = FindCommand(id)) action->setEnabled(enable);
}

void CFreedbMenu::CheckCommand(unsigned id, bool check) {
  if (QAction* action = FindCommand(id)) {
    action->setCheckable(true);
    action->setChecked(check);
  }
}

void CFreedbMenu::RemoveCommand(unsigned id) {
  if (QAction* action = FindCommand(id)) {
    removeAction(action);
    delete action;
  }
}

unsigned CFreedbMenu::CommandAt(int position) const {
  const QList<QAction*> list = actions();
  if (position < 0 || position >= list.size() || list[position]->isSeparator()) return 0;
  return list[position]->data().toUInt();
}

unsigned CFreedbMenu::Track(const QPoint& globalPos) {
  if (TheTracker()) {
    const unsigned chosen = TheTracker()(*this);
    const QAction* action = FindCommand(chosen);
    return action != nullptr && action->isEnabled() ? chosen : 0;
  }
  const QAction* action = exec(globalPos);
  return action != nullptr ? action->data().toUInt() : 0;
}

CFreedbMenu::Tracker CFreedbMenu::SetTracker(Tracker tracker) {
  std::swap(TheTracker(), tracker);
  return tracker;
}
