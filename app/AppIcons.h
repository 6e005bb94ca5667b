// The main program's icons by resource id: the program icon, the CD-state icons of the status
// bar (Audio CD, No CD, CD not Audio) and the tray's progress icons.
#pragma once

#include <QIcon>

#include "resources/ImageIds.h"

QIcon LoadAppIcon(unsigned id);
