/*
 * Passes a command id up the chain of parent widgets until a target handles it, and supplies key
 * tables by id.
 */
#include "controls/Commands.h"
#include "resources/CommandIds.h"
#include "resources/MenuResources.h"

#include <QWidget>

bool SendCommand(QWidget* window, unsigned id) {
  for (QWidget* w = window; w != nullptr; w = w->parentWidget()) {
    if (auto* target = dynamic_cast<ICommandTarget*>(w)) {
      // A target that declines does not end the search; its ancestors are asked next.
      if (target->OnCommand(id)) return true;
    }
  }
  return false;
}

const AcceleratorTable& LoadAcceleratorTable(unsigned id) {
  // Static tables keep the returned reference valid after the call.
  static const AcceleratorTable kNone;
  static const AcceleratorTable kMain = {
      {QKeySequence(Qt::Key_F1), kCmdHelp},
      {QKeySequence(Qt::ALT | Qt::Key_1), kCmdSelectTab1},
      {QKeySequence(Qt::ALT | Qt::Key_2), kCmdSelectTab2},
      {QKeySequence(Qt::ALT | Qt::Key_3), kCmdSelectTab3},
      {QKeySequence(Qt::ALT | Qt::Key_4), kCmdSelectTab4},
  };
  return id == kMainAcceleratorId ? kMain : kNone;
}
