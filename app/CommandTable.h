// The main window's command table: every command id has a handler and an update handler that
// says whether the command is enabled and checked (and may change its text). The update handlers
// run before a menu shows its items, after each command and whenever the window asks
// (UpdateActions), so menus, bars and shortcuts always show the state of the moment.
//
// Menus and bars carry the command id in their actions' "commandId" property; Attach connects
// a menu's actions to the table. A command chosen from a menu runs once the menu has finished
// delivering it, so that the command may rebuild or close the menu it came from.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

class QAction;
class QMenu;
class QWidget;

// What an update handler sets for one command.
struct CCmdUI {
  unsigned id = 0;
  bool enabled = true;
  std::optional<bool> checked;
  std::optional<QString> text;
  void Enable(bool on = true) { enabled = on; }
  void SetCheck(bool on = true) { checked = on; }
  void SetText(const QString& t) { text = t; }
};

class CCommandTable : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<void(unsigned id)>;
  using UpdateHandler = std::function<void(CCmdUI& ui)>;

  explicit CCommandTable(QObject* parent = nullptr);

  // A command with a handler and no update handler is always enabled; one without a handler is
  // always disabled, whatever its update handler says (its action may be added later).
  void Add(unsigned id, Handler handler, UpdateHandler update = {});
  void AddRange(unsigned first, unsigned last, Handler handler, UpdateHandler update = {});
  void SetUpdate(unsigned id, UpdateHandler update);
  // The handler alone; an update handler set before stays.
  void SetHandler(unsigned id, Handler handler);

  // Runs the command when it is enabled; then brings the shared actions up to date. False when
  // the command is unknown or disabled.
  bool Execute(unsigned id);
  CCmdUI Query(unsigned id) const;
  // Execute, from the event loop once the caller (a menu's signal or event) has returned.
  void Post(unsigned id);

  // The shared action of a command (tool bars and shortcuts use it), created on first use.
  QAction* ActionFor(unsigned id, QWidget* shortcutOwner = nullptr);
  // Applies Query to every action of the menu (and its sub-menus) that carries a command id.
  void UpdateMenu(QMenu* menu) const;
  // Update before showing and dispatch of the chosen item (posted).
  void Attach(QMenu* menu);
  // Brings every shared action up to date.
  void UpdateActions();

  static unsigned CommandOf(const QAction* action);
  static void Apply(QAction* action, const CCmdUI& ui);

private:
  struct Entry {
    Handler handler;
    UpdateHandler update;
  };
  const Entry* Find(unsigned id) const;

  std::map<unsigned, Entry> m_commands;
  std::map<unsigned, std::pair<unsigned, Entry>> m_ranges;  // first -> (last, entry)
  std::map<unsigned, QAction*> m_actions;
  bool m_executing = false;
};
