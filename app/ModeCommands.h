// The command ids of the ten conversion modes, by mode number: the start command of each mode
// and the command of the Mode menu that switches to it.
#pragma once

#include "resources/CommandIds.h"

constexpr unsigned kStartCommands[10] = {kCmdStartCdToWav,  kCmdStartCdToMp3,  kCmdStartWavToMp3, kCmdStartWavToOgg,
                                         kCmdStartOggToWav, kCmdStartCdToOgg,  kCmdStartCdToWma,  kCmdStartWmaToWav,
                                         kCmdStartWavToWma, kCmdStartMp3ToWav};
constexpr unsigned kModeCommands[10] = {kCmdModeCdToWav,  kCmdModeCdToMp3,  kCmdModeWavToMp3, kCmdModeWavToOgg,
                                        kCmdModeOggToWav, kCmdModeCdToOgg,  kCmdModeCdToWma,  kCmdModeWmaToWav,
                                        kCmdModeWavToWma, kCmdModeMp3ToWav};
