// The command ids of the ten conversion modes, by mode number: the start command of each mode
// and the command of the Mode menu that switches to it.
#pragma once

constexpr unsigned kStartCommands[10] = {32300, 32301, 32303, 32304, 32305,
                                         32302, 32116, 32118, 32117, 32124};
constexpr unsigned kModeCommands[10] = {32064, 32065, 32066, 32098, 32099,
                                        32100, 32113, 32114, 32115, 32109};
