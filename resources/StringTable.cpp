/*
 * Turns a string-resource id into its English text by binary search in a constant table built into
 * the program. The search is right only while the ids rise strictly, so a compile-time check
 * rejects a table with a misplaced or repeated id, and the lookup relies on that. Nothing is
 * allocated and no state changes at run time: callers get a pointer straight into the string
 * literals, which they must not free or write to. Some texts are printf-style formats, so their
 * placeholders must keep matching the arguments that callers pass.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

// Both members are plain constants, so the table can be a constexpr array that the check below
// reads during compilation.
struct Entry {
  unsigned id;
  const char* text;
};

// One line per id, in ascending id order (checked at compile time below). Command strings hold
// the status-bar prompt, a newline, then the tooltip.
constexpr Entry kStrings[] = {
    {3098, "Extracted"},
    {3099, "Encoded"},
    {3100, "Decoded"},
    {3104, "WAV Playing"},
    {3105, "MP3 Playing"},
    {3106, "Paused"},
    {3134, "OGG Playing"},
    {3141, "Overwrite File"},
    {3142, "Ski&p All"},
    {3143, "Overwrite &All"},
    {3144, "&Overwrite"},
    {3145, "&Rename..."},
    {3146, "&Skip"},
    {3147, "\nThe following audio file is already exist:\n\n%s\n\nWould you like overwrite?"},
    {3164, "WMA Playing"},
    {6119, "Translated by %s"},
    {6156, "Stereo"},
    {6157, "Mono"},
    {6163, "Joint Stereo"},
    {6164, "Dual Channel"},
    {24762, "&OK"},
    {24763, "&Cancel"},
    {24764, "&Help"},
    {24765, "&Default"},
    {24811, "As is"},
    {24812, "Upper first letter"},
    {24813, "Upper All First Letters"},
    {24814, "lower all"},
    {24815, "UPPER ALL"},
    {24816, "RaNDoMizE"},
    {24817, "iNVERT cASE"},
    {30001, "[INF]Connecting to %s:%s, timeout %u\r\n"},
    {30002, "[INF]Connecting through proxy %s:%s\r\n"},
    {30007, "failed.\r\n"},
    {30008, "done.\r\n"},
    {30009, "[ERR]Error %.03u: %s\r\n"},
    {30010, "\tOpening connection ... "},
    {30011, "\tSending handshake ... "},
    {30012, "\tClosing connection ..."},
    {30013, "\tProtocol level negotiations ... "},
    {30014, "\tRetrieving albums list ... "},
    {30015, "\tRetrieving album info for (%s) ... "},
    {30016, "\tRetrieving servers list ... "},
    {30017, "\tSubmitting album to server ... "},
    {30018, "\tSending search query ... "},
    {30019, "\tReceiving search results ... "},
    {30020, "[INF]\tNothing found.\r\n"},
    {30021, "[INF]\tFound %u matches.\r\n"},
    {30022, "[INF]\tFound exact match\r\n"},
    {30023, "\tRetrieving server statistics ..."},
    {30024, "[INF]\tAlbum %s is parsed as compilation with delimiter '%s'\r\n"},
    {30025, "[INF]\tServer supports more modern protocol"},
    {30026, "Proxy Server Authentication"},
    {30027, "Username:"},
    {30028, "Password:"},
    {30034, "Year:"},
    {30035, "Category:"},
    {30037, "Album Info"},
    {30049, "Online"},
    {30050, "Offline"},
    {30088, "Disk Length:"},
    {30089, "Disk ID:"},
    {30124, "#"},
    {30125, "Title"},
    {30126, "Length"},
    {30127, "Frames"},
    {30128, "Extra Info"},
    {30129, "Artist"},
    {30138, "From CDPlayer.ini"},
    {30139, "From Local Database"},
    {30140, "From FreeDB Server"},
    {30145, "No album selected"},
    {30146, "No tracklist found"},
    {32005, "Select the music format to play\nSelect the music format to play"},
    {32007, "Change the track play position\nChange the track play position"},
    {32049, "&English (default)"},
    {32780, "Eject/insert CD-ROM drive\nEject/Insert CD"},
    {32781, "Rewind\nFast Rewind"},
    {32782, "Forward\nFast Forward"},
    {32783, "Play the previous track\nSkip to Previous track"},
    {32784, "Play the next track\nSkip to Next track"},
    {32785, "Play all tracks\nPlay all CD tracks"},
    {32786, "Play the selected track\nPlay selected audio track"},
    {32787, "Stop playing\nStop CD play"},
    {32788, "Pause\nPause"},
    {32789, "Volume Control\nVolume Control"},
    {60489, "Mode"},
    {60490, "CD to WAV"},
    {60491, "CD to MP3"},
    {60492, "WAV to MP3"},
    {60534, "%d %% decoded"},
    {60543, "%d %% extracted"},
    {60544, "%d %% encoded"},
    {60570, "WAV to OGG"},
    {60571, "OGG to WAV"},
    {60572, "CD to OGG"},
    {60586, "CD to WMA"},
    {60587, "WAV to WMA"},
    {60588, "WMA to WAV"},
    {60599, "MP3 to WAV"},
};

// Starts at index 1 so that i - 1 stays in range. The test is >= rather than >, so a repeated id
// fails too: 3098 followed by 3098 returns false, just as 3100 followed by 3099 does.
constexpr bool IsSorted() {
  for (size_t i = 1; i < std::size(kStrings); ++i)
    if (kStrings[i - 1].id >= kStrings[i].id) return false;
  return true;
}
static_assert(IsSorted(), "string table entries must be in ascending id order without duplicates");

}  // namespace

const char* LoadResourceString(unsigned id) {
  const Entry* end = std::end(kStrings);
  // Stops at the first entry whose id is not below the wanted one, which need not be a match: 3101
  // stops at 3104, and 60600 runs to the end.
  const Entry* it = std::lower_bound(std::begin(kStrings), end, id,
                                     [](const Entry& e, unsigned v) { return e.id < v; });
  // The end test has to come first, because there is no entry to read at the end position. An id
  // that falls in a gap fails the second test, so 3101 gives nullptr instead of its neighbour's
  // text.
  return it != end && it->id == id ? it->text : nullptr;
}
