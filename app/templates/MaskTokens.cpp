/*
 * Defines the mask tokens, builds the rows of flags that allow or forbid them, and checks a mask
 * against one row for its folder part and one for its file part. The token array, the enum and the
 * flags of a row share one index, so a token has to keep its place in all of them. CheckMask stops
 * at the first problem it meets and returns the message with the range to select.
 */
#include "app/templates/MaskTokens.h"

#include <initializer_list>

#include "resources/StringIds.h"

const char* const theMaskTokens[kMaskTokenCount] = {
    "<number>",   "<artist>",        "<album>",            "<title>",     "<year>",
    "<genre>",    "<comment>",       "<composer>",         "<playtime>",  "<bitrate>",
    "<counter>",  "<filenumber>",    "<filename>",         "<play_time_all>",
    "<number_of_tracks>", "<skip>",  "<orig_artist>",      "<copyright>", "<url>",
    "<encoded_by>", "\\",            "..\\",
};

namespace {

// The order repeats theMaskTokens, which makes kSub 20 and kUp 21, the values of TokenSubFolder
// and TokenUpFolder in the header.
enum : int {
  kNumber, kArtist, kAlbum, kTitle, kYear, kGenre, kComment, kComposer, kPlaytime, kBitrate,
  kCounter, kFilenumber, kFilename, kPlayTimeAll, kNumberOfTracks, kSkip, kOrigArtist,
  kCopyright, kUrl, kEncodedBy, kSub, kUp,
};

// The backslash is allowed in whatever row is built here; a token that is not listed stays 0.
TagSetRow Row(std::initializer_list<int> tokens) {
  TagSetRow row{};
  row[kSub] = 1;
  for (int t : tokens) row[static_cast<size_t>(t)] = 1;
  return row;
}
// The row comes in by value, so the row it is derived from keeps its flags.
TagSetRow With(TagSetRow row, std::initializer_list<int> tokens, uint8_t value) {
  for (int t : tokens) row[static_cast<size_t>(t)] = value;
  return row;
}

// These rows are filled at start-up in the order they stand, so they must stay above
// theTagSetTable, which copies them.
const TagSetRow kRow1 = Row({kArtist, kAlbum, kYear, kGenre, kComment, kComposer, kBitrate,
                             kOrigArtist, kCopyright, kUrl, kEncodedBy});
const TagSetRow kRow2 = With(kRow1, {kBitrate}, 0);
const TagSetRow kRow3 = Row({kNumber, kArtist, kAlbum, kTitle, kYear, kGenre, kComment, kComposer,
                             kPlaytime, kBitrate, kCounter, kOrigArtist, kCopyright, kUrl,
                             kEncodedBy});
const TagSetRow kRow9 = Row({kAlbum, kYear, kGenre, kComment, kBitrate, kCopyright, kUrl,
                             kEncodedBy});
const TagSetRow kRow10 = With(kRow9, {kBitrate}, 0);

}  // namespace

// The position is the row number: row 4 is row 3 without bitrate and counter, row 5 is row 3 with
// file number and file name added.
const TagSetRow theTagSetTable[kTagSetRowCount] = {
    TagSetRow{},
    kRow1,
    kRow2,
    kRow3,
    With(kRow3, {kBitrate, kCounter}, 0),
    With(kRow3, {kFilenumber, kFilename}, 1),
    Row({kNumber, kArtist, kAlbum, kTitle, kYear, kGenre, kComment, kPlaytime, kCounter,
         kFilenumber, kFilename, kOrigArtist, kCopyright, kUrl, kEncodedBy}),
    With(kRow1, {kPlayTimeAll, kNumberOfTracks}, 1),
    With(kRow2, {kPlayTimeAll, kNumberOfTracks}, 1),
    kRow9,
    kRow10,
    With(kRow9, {kPlayTimeAll, kNumberOfTracks}, 1),
    With(kRow10, {kPlayTimeAll, kNumberOfTracks}, 1),
};

MaskCheck CheckMask(const std::string& text, const TagSetRow& folderRow, const TagSetRow& fileRow) {
  auto fail = [](unsigned id, std::string what, size_t start, size_t length) {
    return MaskCheck{false, id, std::move(what), static_cast<int>(start), static_cast<int>(length)};
  };
  // The order of this list decides which character is reported, not the position: "a:b?" names the
  // "?" at 3 first. The angle brackets are not listed because tokens are written with them.
  for (const char c : {'|', '?', '*', '/', ':', '"'}) {
    const size_t at = text.find(c);
    if (at != std::string::npos) return fail(kStrCharacterInMask, std::string(1, c), at, 1);
  }
  const size_t last = text.rfind('\\');
  if (last != std::string::npos && !folderRow[TokenSubFolder])
    return fail(kStrTokenInFileName, "\\", last, 1);

  // Leading "..\" tokens are taken off one by one; one anywhere else is refused.
  size_t rest = 0;
  // Without this flag nothing is taken off, and a "..\" is then found in the folder part and
  // refused by the token loop below.
  if (folderRow[TokenUpFolder]) {
    for (size_t at = text.find("..\\", rest); at != std::string::npos; at = text.find("..\\", rest)) {
      if (at != rest) return fail(kStrUpLevelOnlyAtStart, "..\\", at, 3);
      rest = at + 3;
    }
  }
  // The last backslash ends the folder part and belongs to it. For "..\..\<artist>\<title>" rest
  // is 6 and split is 15, so folder is "<artist>\" and file is "<title>". Without a backslash the
  // whole text is the file part.
  const size_t split = last == std::string::npos ? 0 : last + 1;
  const std::string folder = split > rest ? text.substr(rest, split - rest) : std::string();
  const std::string file = text.substr(split);
  // A position in folder is counted from rest, so rest is added to get the place in the whole
  // mask.
  for (int i = 0; i < kMaskTokenCount; ++i) {
    if (folderRow[static_cast<size_t>(i)]) continue;
    const size_t at = folder.find(theMaskTokens[i]);
    if (at != std::string::npos)
      return fail(kStrTokenInFolderName, theMaskTokens[i], rest + at, std::string(theMaskTokens[i]).size());
  }
  for (int i = 0; i < kMaskTokenCount; ++i) {
    if (fileRow[static_cast<size_t>(i)]) continue;
    const size_t at = file.find(theMaskTokens[i]);
    if (at != std::string::npos)
      return fail(kStrTokenInFileName, theMaskTokens[i], split + at, std::string(theMaskTokens[i]).size());
  }
  // The defaults of MaskCheck mean valid; an empty mask ends here too.
  return {};
}
