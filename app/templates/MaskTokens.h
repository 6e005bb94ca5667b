// The tokens a file-name or playlist mask may hold, the tag-set rows that say which of them the
// folder part and the file part of a mask may use, and the check of a mask against two rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kMaskTokenCount = 22;
// In the order of the flags of a tag-set row.
extern const char* const theMaskTokens[kMaskTokenCount];

enum MaskTokenIndex : int {
  TokenSkip = 15,
  TokenSubFolder = 20,  // "\"
  TokenUpFolder = 21,   // "..\"
};

using TagSetRow = std::array<uint8_t, kMaskTokenCount>;
constexpr int kTagSetRowCount = 13;
// Row 0 allows nothing; rows 1-12 are those the file-name tab picks per mode and disc type.
extern const TagSetRow theTagSetTable[kTagSetRowCount];

// Why a mask was refused: the text id of the message, what it names (one character or a token)
// and the range of the text to select.
struct MaskCheck {
  bool valid = true;
  // kStrCharacterInMask, kStrTokenInFolderName, kStrTokenInFileName or kStrUpLevelOnlyAtStart
  unsigned messageId = 0;
  std::string what;
  int start = 0;
  int length = 0;
};

MaskCheck CheckMask(const std::string& text, const TagSetRow& folderRow, const TagSetRow& fileRow);
