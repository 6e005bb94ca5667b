// The player's state, read by the main window's player buttons, the Track List row colours and
// the items' status texts: 0 stopped; per player kind playing one item, playing all, paused
// (CD 1-3, WAV 4-6, MP3 7-9, OGG 15-17, WMA 21-23).
#pragma once

#include <atomic>

extern std::atomic<int> thePlayerState;
