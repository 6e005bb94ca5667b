// The program's small icons by resource id (16 x 16). An icon that the Qt resource system holds as
// ":/icons/<id>.png" is taken from there; the standard button icons are drawn here otherwise.
#pragma once

#include "resources/ImageIds.h"

class QPixmap;

// A null pixmap for an id the program has no icon for.
QPixmap LoadResourceIcon(unsigned id);
