// Pictures of the settings pages and dialogs, drawn from the desktop icon theme.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <initializer_list>
#include <vector>

#include "resources/ImageIds.h"

// The small button icons by resource id (SettingsIconId): down, up, shown, hidden and the folder
// browser, each with its hover variant.
QPixmap SettingsButtonIcon(unsigned id);
// An icon-only button with its control id, the icons of two resource ids (normal, hover) and a
// tooltip; its click gives the command of the same id to the window it sits in.
class CButtonST;
class QWidget;
CButtonST* MakeIconButton(QWidget* parent, unsigned id, unsigned normalIcon, unsigned hoverIcon,
                          const QString& tooltip);
// The order list's icon of an album source: 0 CDPLAYER.INI, 1 the local database, 2 a server.
QIcon SourceIcon(int source);
// The page selector's images from one theme icon per page: normal, hot and selected (36 x 36).
std::vector<QPixmap> PageSelectorImages(std::initializer_list<const char*> themeNames);
