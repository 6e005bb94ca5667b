// The program's small icons by resource id (16 x 16). An icon that the Qt resource system holds as
// ":/icons/<id>.png" is taken from there; the standard button icons are drawn here otherwise.
#pragma once

class QPixmap;

// Resource ids of the standard button icons.
enum ButtonIconId : unsigned {
  IconCancelActive = 24600,
  IconCancelInactive = 24601,
  IconHelpInactive = 24602,
  IconHelpActive = 24603,
  IconOkActive = 24604,
  IconOkInactive = 24605,
  IconCaseMenuActive = 24627,
  IconCaseMenuInactive = 24628,
};

// A null pixmap for an id the program has no icon for.
QPixmap LoadResourceIcon(unsigned id);
