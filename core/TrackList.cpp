/*
 * Keeps the Track List as a doubly linked chain of items and answers questions about the whole of
 * it by walking from the head. Appending, clearing and reordering relink the chain and raise a
 * generation number, so a caller that remembered positions can tell that they are stale. Questions
 * about conversion, playing and tags are put to the items one by one, and the walk stops as soon
 * as the answer is certain. The last part drives the single Track Information window through a
 * service interface and remembers here whether it is open.
 */
#include "core/TrackList.h"

#include <functional>
#include <unordered_set>

#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "platform/Utf8.h"

CTrackItem* theTrackList = nullptr;

namespace {
// Changes whenever an item is added, the list is cleared or reordered.
unsigned g_generation = 0;
}  // namespace

namespace {

// Matches the list length while appends pass the true tail: items leave only through a clear,
// which resets it, and reordering keeps them all.
int g_addedCount = 0;
bool g_trackInfoOpen = false;

template <typename Predicate>
bool AnyItem(Predicate predicate) {
  for (const CTrackItem* item = theTrackList; item; item = item->next)
    if (predicate(*item)) return true;
  return false;
}

// Comparing each item with the first is enough, because one mismatch already means the list
// disagrees. With "Live", "LIVE" and "Studio" the second item agrees and the third ends the walk
// with true.
bool ValuesDiffer(const std::function<CStr(const CTrackItem&)>& value) {
  if (!theTrackList) return false;
  const CStr first = value(*theTrackList);
  for (const CTrackItem* item = theTrackList->next; item; item = item->next)
    if (!Utf8::EqualsNoCase(first.ToStdString(), value(*item).ToStdString())) return true;
  return false;
}

}  // namespace

// ---- structure ----

unsigned GetTrackListGeneration() { return g_generation; }

// The caller keeps tail between calls, so loading many files needs no walk to the end for each. A
// null tail is right only for an empty list: the head is overwritten, and items already linked
// would be lost. A null item changes nothing, neither tail nor counter.
void AppendTrackItem(CTrackItem* item, CTrackItem*& tail) {
  TW_ON_MAIN_THREAD();
  TW_NO_RUN_ACTIVE();
  if (!item) return;
  ++g_addedCount;
  ++g_generation;
  item->next = nullptr;
  if (!tail) {
    item->prev = nullptr;
    theTrackList = item;
  } else {
    tail->next = item;
    item->prev = tail;
  }
  tail = item;
}

namespace {
// Called before a list that holds items is cleared; an empty function means nobody wants to know.
std::function<void()> g_clearHook;
}  // namespace

void SetTrackListClearHook(std::function<void()> hook) { g_clearHook = std::move(hook); }

void ClearTrackList() {
  TW_ON_MAIN_THREAD();
  TW_NO_RUN_ACTIVE();
  // The hook must run before the first delete, while pointers to the items are still valid. An
  // empty list does not trigger it.
  if (theTrackList && g_clearHook) g_clearHook();
  g_addedCount = 0;
  ++g_generation;
  while (CTrackItem* item = theTrackList) {
    // The head moves on before the delete, so it does not point at an item being destroyed and the
    // link is not read from freed memory.
    theTrackList = item->next;
    delete item;
  }
}

int GetAddedTrackItemCount() { return g_addedCount; }

CTrackItem* GetFirstTrackItem() { return theTrackList; }

bool ReorderTrackList(const std::vector<CTrackItem*>& order) {
  TW_ON_MAIN_THREAD();
  TW_NO_RUN_ACTIVE();
  // Equal length plus the erase test below proves a permutation. For a list A, B, C the order A,
  // A, C passes here, but the second A is no longer in the set and the call fails.
  if (static_cast<int>(order.size()) != GetTrackItemCount()) return false;
  std::unordered_set<const CTrackItem*> listed;
  for (const CTrackItem* item = theTrackList; item; item = item->next) listed.insert(item);
  for (const CTrackItem* item : order)
    if (!item || listed.erase(item) != 1) return false;
  // From here on nothing can fail: every check is done before the first link is rewritten, so a
  // refused order leaves the chain whole.
  CTrackItem* previous = nullptr;
  for (CTrackItem* item : order) {
    item->prev = previous;
    if (previous) previous->next = item;
    previous = item;
  }
  if (previous) previous->next = nullptr;
  theTrackList = order.empty() ? nullptr : order.front();
  ++g_generation;
  return true;
}

// With three items, index 1 gives the second, while 7 and -1 both give the third. Callers that
// must tell a bad index from a good one have to check it themselves.
CTrackItem* GetTrackItemAt(int index) {
  CTrackItem* item = theTrackList;
  if (!item) return nullptr;
  // Walking stops at the last item: an index past the end, or a negative one, gives it.
  for (int i = 0; item->next && (index < 0 || i < index); ++i) item = item->next;
  return item;
}

// The item itself is read, so a pointer kept from before a clear must not be passed.
int GetTrackItemIndex(const CTrackItem* item) {
  // Every listed item but the head has a previous one: an item being built is not listed.
  if (!item || (!item->prev && item != theTrackList)) return -1;
  int index = 0;
  for (const CTrackItem* i = theTrackList; i; i = i->next, ++index)
    if (i == item) return index;
  return -1;
}

CTrackItem* GetLastTrackItem() {
  CTrackItem* item = theTrackList;
  while (item && item->next) item = item->next;
  return item;
}

bool HasTrackItems() { return theTrackList != nullptr; }

int GetTrackItemCount() {
  int count = 0;
  for (const CTrackItem* item = theTrackList; item; item = item->next) ++count;
  return count;
}

int GetTrackListTotalSeconds() {
  int total = 0;
  for (const CTrackItem* item = theTrackList; item; item = item->next) total += item->seconds;
  return total;
}

int CountSelectedTrackItems() {
  int count = 0;
  for (const CTrackItem* item = theTrackList; item; item = item->next)
    if (item->checked) ++count;
  return count;
}

CTrackItem* GetFirstSelectedTrackItem() {
  for (CTrackItem* item = theTrackList; item; item = item->next)
    if (item->checked) return item;
  return nullptr;
}

CTrackItem* GetFirstAudioTrackItem() {
  for (CTrackItem* item = theTrackList; item; item = item->next)
    if (item->cd.isAudio) return item;
  return nullptr;
}

// ---- work and state ----

bool HasTrackItemsToConvert(bool readingPass) {
  return AnyItem([&](const CTrackItem& i) { return i.IsQueuedForPass(readingPass); });
}

bool HasClearableTrackStatus() {
  return AnyItem([](const CTrackItem& i) { return i.HasClearableStatus(); });
}

bool AnyTrackTitleEdited() {
  return AnyItem([](const CTrackItem& i) { return !i.cd.isSegment && i.tags.titleEdited; });
}

bool HasUsableTracks() {
  if (!HasTrackItems()) return false;
  // In the CD modes a filled list is not enough: the drive state is read at each call, so the
  // answer can change while the list stays the same.
  return !theSettings.IsSourceCd() || theCdState.load() == CdStateAudio;
}

// A given item wins over the index. Without one, the index follows GetTrackItemAt, so -1 asks the
// last item.
bool CanPlayTrackItem(int playerKind, int index, const CTrackItem* item) {
  if (!item) item = GetTrackItemAt(index);
  if (!item) return false;
  switch (playerKind) {
    case PlayerCd: return item->CanPlayCd();
    case PlayerWav: return item->HasWavFile();
    case PlayerMp3: return item->HasMp3File();
    case PlayerOgg: return item->HasOggFile();
    case PlayerWma: return item->HasWmaFile();
    default: return false;
  }
}

bool AnyTrackItemPlayable(int playerKind) {
  return AnyItem([&](const CTrackItem& i) { return CanPlayTrackItem(playerKind, -1, &i); });
}

void SetFileNameMask(const char* mask, bool redraw) {
  const bool changed = theSettings.SetFileMask(CStr(mask ? mask : ""));
  if (changed && redraw)
    if (IMainWindowServices* window = GetMainWindowServices()) window->RedrawInfoBar();
  UpdateAllTrackOutputNames();
}

// Handing each item its position spares it the lookup in the list. Positions start at 0 and follow
// the current order, so a counter in the mask depends on that order.
void UpdateAllTrackOutputNames() {
  int position = 0;
  for (CTrackItem* item = theTrackList; item; item = item->next) item->UpdateOutputNames(position++);
}

// ---- agreement predicates ----

bool TrackListArtistsDiffer() {
  return ValuesDiffer([](const CTrackItem& i) { return i.tags.artist; });
}
bool TrackListAlbumsDiffer() {
  return ValuesDiffer([](const CTrackItem& i) { return i.tags.album; });
}
bool TrackListCommentsDiffer() {
  return ValuesDiffer([](const CTrackItem& i) { return i.tags.comment; });
}
bool TrackListYearsDiffer() {
  return ValuesDiffer([](const CTrackItem& i) { return i.tags.year; });
}
bool TrackListGenresDiffer() {
  return ValuesDiffer([](const CTrackItem& i) { return i.tags.GetGenreName(); });
}
bool TrackListComposersDiffer() {
  return ValuesDiffer([](const CTrackItem& i) { return i.tags.composer; });
}
bool TrackListUrlsDiffer() { return ValuesDiffer([](const CTrackItem& i) { return i.tags.url; }); }
bool TrackListOrigArtistsDiffer() {
  return ValuesDiffer([](const CTrackItem& i) { return i.tags.origArtist; });
}
bool TrackListCopyrightsDiffer() {
  return ValuesDiffer([](const CTrackItem& i) { return i.tags.copyright; });
}
bool TrackListEncodedByDiffer() {
  return ValuesDiffer([](const CTrackItem& i) { return i.tags.encodedBy; });
}

// ---- the Track Information window ----

void ShowTrackInfoWindow(int index, bool create) {
  ITrackInfoWindowServices* window = GetTrackInfoWindowServices();
  if (!window) return;
  if (index == -1) {
    if (g_trackInfoOpen) {
      // The flag falls first, so a nested call made while the window is being destroyed finds it
      // closed and does not destroy it twice.
      g_trackInfoOpen = false;
      window->DestroyTrackInfoWindow();
    }
    return;
  }
  bool justCreated = false;
  if (!g_trackInfoOpen) {
    if (!create) return;
    window->CreateTrackInfoWindow();
    g_trackInfoOpen = true;
    justCreated = true;
  }
  // An empty list passes a null item to the window, and an index past the end shows the last item.
  window->ShowTrack(GetTrackItemAt(index), justCreated);
}

// Never opens a window, since create is false. If the main window also reports -1, the call closes
// an open one.
void UpdateTrackInfoWindow(int index) {
  if (index == -1)
    if (IMainWindowServices* main = GetMainWindowServices()) index = main->GetSelectedTrackIndex();
  ShowTrackInfoWindow(index, false);
}

void CloseTrackInfoWindow() { ShowTrackInfoWindow(-1, false); }

bool IsTrackInfoWindowOpen() { return g_trackInfoOpen; }
