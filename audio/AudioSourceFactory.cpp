// Kept apart from AudioSource.cpp so that the base classes do not depend on the plug-in source.
#include <cctype>
#include <cstring>
#include <memory>

#include "audio/AudioSource.h"
#include "audio/WinampSource.h"

std::unique_ptr<CAudioSource> CreateAudioSource(const CStr& path) {
  const int n = path.GetLength();
  char last[4] = {0, 0, 0, 0};
  if (n >= 3)
    for (int i = 0; i < 3; ++i)
      last[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[n - 3 + i])));
  if (std::strcmp(last, "wav") == 0) return std::make_unique<CSndFileSource>();
  return std::make_unique<CWinampSource>();
}
