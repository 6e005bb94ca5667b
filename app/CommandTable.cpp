/*
 * Maps command ids to handlers and keeps actions in step with their state. Lookups go through
 * Find, Query turns an entry into a state, and Execute asks Query again before running anything,
 * so a stale menu item cannot start a disabled command. Shared actions call Execute directly,
 * while other items of an attached menu go through Post and the event loop.
 */
#include "app/CommandTable.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {
constexpr const char* kCommandProperty = "commandId";
}

CCommandTable::CCommandTable(QObject* parent) : QObject(parent) {}

void CCommandTable::Add(unsigned id, Handler handler, UpdateHandler update) {
  m_commands[id] = Entry{std::move(handler), std::move(update)};
}

void CCommandTable::AddRange(unsigned first, unsigned last, Handler handler, UpdateHandler update) {
  m_ranges[first] = {last, Entry{std::move(handler), std::move(update)}};
}

void CCommandTable::SetUpdate(unsigned id, UpdateHandler update) {
  m_commands[id].update = std::move(update);
}

// A single entry wins over a range that holds the same id, even if it has no handler yet. Ranges
// are found by their first id, so they must not overlap: with 100-109 and 200-209, id 105 steps
// back from 200 to 100 and matches, while 150 lands on 100 too but exceeds 109.
const CCommandTable::Entry* CCommandTable::Find(unsigned id) const {
  if (auto it = m_commands.find(id); it != m_commands.end()) return &it->second;
  auto it = m_ranges.upper_bound(id);
  if (it == m_ranges.begin()) return nullptr;
  --it;
  return id <= it->second.first ? &it->second.second : nullptr;
}

void CCommandTable::SetHandler(unsigned id, Handler handler) {
  m_commands[id].handler = std::move(handler);
  UpdateActions();
}

CCmdUI CCommandTable::Query(unsigned id) const {
  CCmdUI ui;
  ui.id = id;
  const Entry* e = Find(id);
  if (e && e->update) e->update(ui);
  // An update handler decides among the commands that do something; one without an action is
  // never offered.
  if (!e || !e->handler) ui.enabled = false;
  return ui;
}

bool CCommandTable::Execute(unsigned id) {
  const Entry* e = Find(id);
  if (!e || !e->handler || !Query(id).enabled) return false;
  // A handler may replace the table's entries; run a copy.
  const Handler handler = e->handler;
  m_executing = true;
  handler(id);
  m_executing = false;
  UpdateActions();
  return true;
}

void CCommandTable::Post(unsigned id) {
  // Whether the command is enabled is decided when the call runs, not when it is posted. With the
  // table as context, Qt drops the call if the table is destroyed first.
  QMetaObject::invokeMethod(this, [this, id] { Execute(id); }, Qt::QueuedConnection);
}

unsigned CCommandTable::CommandOf(const QAction* action) {
  return action ? action->property(kCommandProperty).toUInt() : 0;
}

void CCommandTable::Apply(QAction* action, const CCmdUI& ui) {
  action->setEnabled(ui.enabled);
  // An update handler that sets no check state or text leaves the action's present one alone.
  if (ui.checked) {
    action->setCheckable(true);
    action->setChecked(*ui.checked);
  }
  if (ui.text) action->setText(*ui.text);
}

// The owner counts only on the call that creates the action; later calls get the existing action,
// whatever owner they pass.
QAction* CCommandTable::ActionFor(unsigned id, QWidget* shortcutOwner) {
  auto it = m_actions.find(id);
  if (it != m_actions.end()) return it->second;
  auto* action = new QAction(shortcutOwner ? static_cast<QObject*>(shortcutOwner) : this);
  action->setProperty(kCommandProperty, id);
  if (shortcutOwner) shortcutOwner->addAction(action);
  connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
  m_actions[id] = action;
  Apply(action, Query(id));
  return action;
}

void CCommandTable::UpdateMenu(QMenu* menu) const {
  if (!menu) return;
  for (QAction* action : menu->actions()) {
    if (QMenu* sub = action->menu()) {
      UpdateMenu(sub);
      continue;
    }
    if (const unsigned id = CommandOf(action)) Apply(action, Query(id));
  }
}

void CCommandTable::Attach(QMenu* menu) {
  if (!menu) return;
  QPointer<QMenu> guard(menu);
  connect(menu, &QMenu::aboutToShow, this, [this, guard] {
    if (guard) UpdateMenu(guard);
  });
  // The menu reports shared actions too, and their own signal already runs the command; without
  // the test it would run twice.
  connect(menu, &QMenu::triggered, this, [this](QAction* action) {
    // Shared actions dispatch themselves.
    for (const auto& [id, shared] : m_actions)
      if (shared == action) return;
    if (const unsigned id = CommandOf(action)) Post(id);
  });
}

void CCommandTable::UpdateActions() {
  for (const auto& [id, action] : m_actions) Apply(action, Query(id));
}
