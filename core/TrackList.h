// The global Track List: a plain linked list of track items with a head pointer and a counter of
// appended items. It owns its items; only ClearTrackList frees them.
//
// Threads: changed only on the main thread. The conversion worker walks it during a run without
// a lock, so it is never cleared or reloaded while a run is active.
#pragma once

#include <vector>

class CTrackItem;

// Head of the list (null when empty), linked through each item's `next`. Read it; change the
// list only through the functions below.
extern CTrackItem* theTrackList;

// ---- structure ----
// Raises the added-items counter and links the item after tail (or makes it the head when tail
// is null); tail then points to the item. Start with GetLastTrackItem(), or null after a clear.
void AppendTrackItem(CTrackItem* item, CTrackItem*& tail);
// Counter 0, every item destroyed, head null.
void ClearTrackList();
// Items appended since the last ClearTrackList; loaders number new file items with it.
int GetAddedTrackItemCount();
CTrackItem* GetFirstTrackItem();
// Changes whenever the list gains an item, is cleared or is reordered: a window that keeps the
// items by position knows when to look again.
unsigned GetTrackListGeneration();
// Relinks the list in the given order, which must hold every item of the list exactly once;
// false (nothing changed) otherwise.
bool ReorderTrackList(const std::vector<CTrackItem*>& order);
// The item at a 0-based position; past the end (or negative) the last item; null when empty.
CTrackItem* GetTrackItemAt(int index);
// 0-based position; -1 for null or an item not in the list.
int GetTrackItemIndex(const CTrackItem* item);
CTrackItem* GetLastTrackItem();
bool HasTrackItems();
int GetTrackItemCount();
int GetTrackListTotalSeconds();
int CountSelectedTrackItems();
CTrackItem* GetFirstSelectedTrackItem();
CTrackItem* GetFirstAudioTrackItem();

// ---- work and state ----
bool HasTrackItemsToConvert(bool readingPass);
bool HasClearableTrackStatus();
// Some item that is not a CD segment has an edited title.
bool AnyTrackTitleEdited();
// Files modes: the list is not empty; CD modes: not empty and an audio CD in the drive.
bool HasUsableTracks();
// Player kinds.
enum TrackPlayerKind : int {
  PlayerCd = 0,
  PlayerWav = 1,
  PlayerMp3 = 2,
  PlayerOgg = 3,
  PlayerWma = 4,
};
// With a null item the item at the index is asked; no item gives false.
bool CanPlayTrackItem(int playerKind, int index, const CTrackItem* item);
bool AnyTrackItemPlayable(int playerKind);
// Stores the file-name mask; when it changed and redraw is set, the Info Bar is repainted. Every
// item's output names are rebuilt, changed or not.
void SetFileNameMask(const char* mask, bool redraw);
// Every item rebuilds its output names from the current settings.
void UpdateAllTrackOutputNames();

// ---- agreement of all items on one tag (case-insensitive; false for fewer than two items) ----
bool TrackListArtistsDiffer();
bool TrackListAlbumsDiffer();
bool TrackListCommentsDiffer();
bool TrackListYearsDiffer();
// Compares the genre names, so two items without a genre agree.
bool TrackListGenresDiffer();
bool TrackListComposersDiffer();
bool TrackListUrlsDiffer();
bool TrackListOrigArtistsDiffer();
bool TrackListCopyrightsDiffer();
bool TrackListEncodedByDiffer();

// ---- the Track Information window ----
// index != -1: with create set, a closed window is created and opened first; a closed window
// without create stays closed; an open one shows the item at the index. index -1 closes it.
void ShowTrackInfoWindow(int index, bool create);
// index -1: the row selected in the main window (the window is closed without a main window).
void UpdateTrackInfoWindow(int index);
void CloseTrackInfoWindow();
bool IsTrackInfoWindowOpen();
