// The main program's icons by resource id: the program icon (295), the CD-state icons of the
// status bar (291 Audio CD, 292 No CD, 293 CD not Audio) and the tray's progress icons (324-338).
#pragma once

#include <QIcon>

enum AppIconId : unsigned {
  IconProgram = 295,
  IconAudioCd = 291,
  IconNoCd = 292,
  IconCdNotAudio = 293,
  IconTrayProgressFirst = 324,
  IconTrayProgressLast = 338,
};

QIcon LoadAppIcon(unsigned id);
