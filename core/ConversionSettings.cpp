
/*
 * Turns a conversion mode number into the string id of its name and into answers about the format
 * it reads and writes; each predicate loads the mode afresh.
 */
#include "resources/StringIds.h"
#include "core/ConversionSettings.h"

namespace {
bool In(int mode, std::initializer_list<int> modes) {
  for (int m : modes)
    if (m == mode) return true;
  return false;
}
}  // namespace

unsigned GetModeNameId(int mode) {
  // The mode is the index, so the entries must keep the order of ConversionMode: mode 4 gives
  // kStrModeOggToWav.
  static const unsigned ids[ModeCount] = {kStrModeCdToWav, kStrModeCdToMp3, kStrModeWavToMp3, kStrModeWavToOgg, kStrModeOggToWav,
                                          kStrModeCdToOgg, kStrModeCdToWma, kStrModeWmaToWav, kStrModeWavToWma, kStrModeMp3ToWav};
  return mode >= 0 && mode < ModeCount ? ids[mode] : 0;
}

// The source sets split modes 0-9 without overlap, and so do the target sets; a new mode belongs
// in one of each.
bool CConversionSettings::IsSourceCd() const { return In(GetMode(), {0, 1, 5, 6}); }
bool CConversionSettings::IsSourceWav() const { return In(GetMode(), {2, 3, 8}); }
bool CConversionSettings::IsSourceMp3() const { return GetMode() == 9; }
bool CConversionSettings::IsSourceOgg() const { return GetMode() == 4; }
bool CConversionSettings::IsSourceWma() const { return GetMode() == 7; }
bool CConversionSettings::IsTargetWav() const { return In(GetMode(), {0, 4, 7, 9}); }
bool CConversionSettings::IsTargetMp3() const { return In(GetMode(), {1, 2}); }
bool CConversionSettings::IsTargetOgg() const { return In(GetMode(), {3, 5}); }
bool CConversionSettings::IsTargetWma() const { return In(GetMode(), {6, 8}); }
