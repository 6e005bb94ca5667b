// The status images of the Track List rows (CTrackItem::GetStatusIcon, 0-14), shared by the Track
// List and the Skip Files window.
#pragma once

#include <QIcon>
#include <vector>

const std::vector<QIcon>& TrackStatusIcons();
