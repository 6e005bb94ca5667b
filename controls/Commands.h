// Commands between windows: a window that takes command ids (menu items, accelerators, buttons)
// as the Windows program's WM_COMMAND did, and the accelerator tables by resource id.
//
// Results in the controls: false, null or -1 (no row, image or position) on failure, and nothing
// is shown, except by CHyperLink, which tells the user when a link cannot be opened. A negative
// index into a list's column layouts is the caller's mistake and throws std::out_of_range.
#pragma once

#include <QKeySequence>
#include <utility>
#include <vector>

#include "resources/CommandIds.h"

class QWidget;

class ICommandTarget {
public:
  virtual ~ICommandTarget() = default;
  // True when the command was handled.
  virtual bool OnCommand(unsigned id) = 0;
};

// Hands the command to the window when it is a command target, else to its nearest ancestor that
// is one; false when none takes it.
bool SendCommand(QWidget* window, unsigned id);

// The keys of an accelerator table and the commands they give; empty for an unknown id.
// kMainAcceleratorId is the main window's.
using AcceleratorTable = std::vector<std::pair<QKeySequence, unsigned>>;
const AcceleratorTable& LoadAcceleratorTable(unsigned id);
