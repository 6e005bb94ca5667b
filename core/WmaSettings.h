// The WMA codec's settings record: the twelve attribute texts, then eleven numbers. The codec
// owns one; every track item's WMA part keeps a copy.
#pragma once

#include <cstdint>

#include "core/Str.h"

enum WmaText : int {
  WmaTextArtist = 0,       // "Author"
  WmaTextComment = 1,      // "Description"
  WmaTextTitle = 2,        // "Title"
  WmaTextAlbum = 3,        // "WM/AlbumTitle"
  WmaTextGenre = 4,        // "WM/Genre"
  WmaTextTrackNumber = 5,  // "WM/TrackNumber" (read: "WM/Track" when empty)
  WmaTextYear = 6,         // "WM/Year"
  WmaTextUrl = 7,          // "WM/AuthorURL"
  WmaTextCopyright = 8,    // "Copyright"
  WmaTextComposer = 9,     // "WM/Composer"
  WmaTextOrigArtist = 10,  // "WM/OriginalArtist"
  WmaTextEncodedBy = 11,   // "WM/EncodedBy"
  WmaTextCount = 12,
};

// The attribute name of each text, by the index above.
inline constexpr const char* kWmaAttributeNames[WmaTextCount] = {
    "Author",    "Description",    "Title",      "WM/AlbumTitle", "WM/Genre",
    "WM/TrackNumber", "WM/Year",   "WM/AuthorURL", "Copyright",   "WM/Composer",
    "WM/OriginalArtist", "WM/EncodedBy"};

struct WmaEncoderSettings {
  CStr texts[WmaTextCount];
  int32_t channels = 0;        // of the PCM handed to the writer, or wanted from the reader
  int32_t bitsPerSample = 0;   // of that PCM
  int32_t sampleRate = 0;      // its rate in Hz
  int32_t playTime = 0;        // whole seconds (filled by reading)
  int32_t bitrate = 0;         // kbit/s of a CBR format, the quality value of a VBR one
  int32_t codecIndex = 0;      // into the runtime's audio codec list
  int32_t formatIndex = 0;     // into that codec's format list
  int32_t codecChannels = 0;   // the codec expects (writing) or the file delivers (reading)
  int32_t passes = 0;          // 1 or 2
  int32_t vbr = 0;             // VBR flag
  int32_t vbrQuality = 0;
};
