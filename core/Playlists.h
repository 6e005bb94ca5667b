// Playlists: after each converted item its output file is appended as one entry to the album's
// playlist, a plain list of files, an extended M3U list or a PLS list, in UTF-8 with CR LF line
// ends. Each call opens, appends to and closes the file.
#pragma once

#include "core/Str.h"

class CTrackItem;

enum PlaylistKind : int { PlaylistNone = 0, PlaylistPlain = 1, PlaylistM3u = 2, PlaylistPls = 3 };

// Appends the item's output file to the playlist the settings name (PlayList options, album
// tags). True when the entry was written or no playlist is wanted (disabled, another kind, no
// item); false when the playlist could not be written or the item has no output path.
bool AppendToPlaylist(CTrackItem* item);
// Append the item with its full output path / with its output path relative to the playlist's
// folder (the file name when both share a folder). False on a write failure.
bool AppendPlaylistEntryFullPath(CTrackItem* item, const CStr& playlistPath);
bool AppendPlaylistEntryFileName(CTrackItem* item, const CStr& playlistPath);

// The building blocks, for the operations above and their tests.

// The playlist's path: the output file's folder followed by the name. The name's own folders
// ('\' or '/' separated) stay below that folder: empty, "." and ".." components are dropped.
// With sameFolder only the name's last component is used, in outputPartFolder (the output
// file's folder when empty). Empty when the output path has no folder.
CStr BuildPlaylistPath(const CStr& outputPath, const CStr& outputPartFolder, const CStr& name,
                       bool sameFolder);
// The entry for a file: the full path, or the path relative to the playlist's folder.
CStr MakePlaylistEntry(const CStr& filePath, const CStr& playlistPath, bool absolute);
// "artist - title", or the title alone when the artist is empty.
CStr MakePlaylistTitle(const CStr& artist, const CStr& title);
// Appends one entry to a playlist of the kind; creates the missing folders. False when nothing
// could be written; kinds other than 1-3 write nothing and give true.
bool AppendPlaylistEntry(int kind, const CStr& playlistPath, const CStr& entry,
                         const CStr& title, int seconds);
