// The ten conversion modes and the predicates every other part asks instead of comparing numbers.
#pragma once

#include <atomic>
#include <string>

#include "resources/StringIds.h"

enum ConversionMode : int {
  ModeCdToWav = 0,
  ModeCdToMp3 = 1,
  ModeWavToMp3 = 2,
  ModeWavToOgg = 3,
  ModeOggToWav = 4,
  ModeCdToOgg = 5,
  ModeCdToWma = 6,
  ModeWmaToWav = 7,
  ModeWavToWma = 8,
  ModeMp3ToWav = 9,
  ModeCount = 10,
};

// String ids of the mode names (language section "MenuChang").
unsigned GetModeNameId(int mode);
constexpr unsigned kModeHeadingId = kStrMode;

class CConversionSettings {
public:
  virtual ~CConversionSettings() = default;

  int GetMode() const { return m_mode.load(std::memory_order_relaxed); }

  bool IsSourceCd() const;
  bool IsSourceWav() const;
  bool IsSourceMp3() const;
  bool IsSourceOgg() const;
  bool IsSourceWma() const;
  bool IsTargetWav() const;
  bool IsTargetMp3() const;
  bool IsTargetOgg() const;
  bool IsTargetWma() const;

protected:
  // Read by every thread at every call, so changing the mode changes the meaning of every item.
  std::atomic<int> m_mode{0};
  std::string m_templateSection;
};
