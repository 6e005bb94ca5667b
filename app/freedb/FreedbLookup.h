// The main window's FreeDB command (32013, Ctrl+F): the current disc or file list as an album
// record, shown in the FreeDB Editor; the album the user selects there goes into the items.
#pragma once

class CAlbumInfo;
class CCommandTable;

// Gives commands 32013 and 32111 (Submit) their handlers (its update handler stays as the frame set it).
void RegisterFreedbLookupCommand(CCommandTable& commands);
// The disc layout (CD modes) or the files laid end to end (file modes), without texts.
void BuildLookupRecord(CAlbumInfo& album);
// Album texts into the album-wide tags and every item; a CD segment keeps its title.
void ApplyLookupRecord(const CAlbumInfo& album);
// The command itself; true when the user selected an album.
bool RunFreedbLookup();
// The Submit command: the disc record with the Track List's texts in the Submission window;
// true when it was submitted.
bool RunFreedbSubmit();
