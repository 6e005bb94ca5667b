// The album manager's small pictures (16 x 16), drawn from the desktop icon theme.
#pragma once

#include <QBrush>
#include <QIcon>
#include <QPixmap>
#include <vector>

#include "controls/MenuImages.h"  // ThemeIcon
#include "resources/ImageIds.h"


// The album tree's 26 images: for each level code k (1 category, 2 artist, 3 album title, 4
// disc id) the six images from 6 x (k - 1): grey, coloured and crossed out, each followed by its
// selected variant; 24 and 25 the origin folder, closed and open.
const std::vector<QPixmap>& AlbumTreeImages();
// The log levels: 0 plain, 1 information, 2 error, 3 debug.
const std::vector<QPixmap>& LogLevelImages();
// Track rows: 0 a plain page, 1 the page with a red mark (conflicting texts).
const std::vector<QPixmap>& TrackRowImages();
// The online (true) and offline indicators of the freedb windows' status bars.
QPixmap OnlineIcon(bool online);
// The red sign beside an invalid field; the valid sign is an empty picture of the same size.
QPixmap FieldSign(bool valid);
// The background patterns of the editor's bars: BitmapBarPattern the bars' own,
// BitmapSearchOptionsPattern the search options'.
QBrush BarPattern(unsigned bitmapId, int height);
// A 16 x 16 picture of the album manager's windows by resource id (the binoculars, the history's
// disc-id mark, the switch states, the search and options buttons' icons, the tab images);
// null when unknown.
QPixmap AlbumManagerIcon(unsigned id);
