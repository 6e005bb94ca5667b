/*
 * Defines the shared atomic player state, which starts at 0, stopped.
 */
#include "app/PlayerState.h"

std::atomic<int> thePlayerState{0};
