/*
 * Fills an album record with the track positions of the current disc or file list, offers it for
 * lookup or submission, and copies a found album's texts back to the settings and the track items.
 * A lookup uses one record throughout: its layout is built first, the lookup manager gets a
 * pointer to it, and only a result of 1 lets its texts reach the tags.
 */
#include "app/freedb/FreedbLookup.h"

#include "app/CommandTable.h"
#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "cdrom/CdDrive.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "freedb/AlbumInfo.h"
#include "freedb/FreedbManager.h"

namespace {

constexpr unsigned kCmdFreedbLookup = 32013;
constexpr unsigned kCmdFreedbSubmit = 32111;
// The disc-id rules count positions from the 2-second lead-in.
constexpr int32_t kLeadIn = 150;

}  // namespace

void BuildLookupRecord(CAlbumInfo& album) {
  if (theSettings.IsSourceCd()) {
    CCdDrive* drive = GetCdDrive();
    const int tracks = drive->GetTrackCount();
    // A track at disc frame 0 is recorded as 150; the length below grows by the same 2 seconds, so
    // both count from one origin.
    for (int i = 0; i < tracks; ++i) album.GetTrack(i).SetStartFrame(drive->GetTrackStart(i) + kLeadIn);
    album.SetDiscLength(static_cast<int32_t>(drive->GetDiscLengthSeconds()) + 2);
    return;
  }
  int32_t start = kLeadIn;
  for (const CTrackItem* item = theTrackList; item; item = item->next) {
    const int track = item->GetDiscTrackNumber() - 1;
    // An item without a track number has no place on the album.
    if (track >= 0) album.GetTrack(track).SetStartFrame(start);
    // At 75 frames a second, files of 200 and 100 seconds start at frames 150 and 15150.
    start += item->seconds * kFramesPerSecond;
  }
  album.SetDiscLength(GetTrackListTotalSeconds() + 2);
}

void ApplyLookupRecord(const CAlbumInfo& album) {
  // Starts from the stored set so that album-wide fields other than these four keep their values.
  CAlbumTagDefaults tags = theSettings.GetAlbumTags();
  tags.artist = album.GetArtist().c_str();
  tags.album = album.GetTitle().c_str();
  tags.year = album.GetYear().c_str();
  tags.comment = album.GetExtraInfo().c_str();
  theSettings.SetAlbumTags(tags);
  const bool cd = theSettings.IsSourceCd();
  for (CTrackItem* item = theTrackList; item; item = item->next) {
    const int index = cd ? item->GetDiscTrackNumber() : item->GetDiscTrackNumber() - 1;
    const CAlbumTrack* track = index >= 0 && index < album.GetTrackCount() ? &album.TrackAt(index) : nullptr;
    // On a compilation the track's own artist counts; an item with no matching track falls back to
    // the album artist.
    item->tags.artist = album.IsCompilation() && track ? CStr(track->GetArtist().c_str()) : tags.artist;
    item->tags.album = tags.album;
    item->tags.year = tags.year;
    item->tags.comment = tags.comment;
    if (!item->cd.isSegment && track) {
      item->tags.titleEdited = false;
      item->tags.title = track->GetTitle().c_str();
    }
    item->UpdateOutputNames();
  }
}

bool RunFreedbLookup() {
  if (CTrackwrightMainFrame* frame = GetMainFrame()) frame->StopLookupTimer();
  CAlbumInfo album;
  BuildLookupRecord(album);
  if (theApp.GetLookupManager().StartLookup(&album, nullptr) != 1) return false;
  ApplyLookupRecord(album);
  if (CTrackwrightMainFrame* frame = GetMainFrame()) frame->RefreshAll();
  return true;
}

bool RunFreedbSubmit() {
  CAlbumInfo album;
  if (!theApp.BuildDiscInfo(album)) return false;
  return theApp.GetLookupManager().SubmitAlbum(&album) == 1;
}

void RegisterFreedbLookupCommand(CCommandTable& commands) {
  commands.SetHandler(kCmdFreedbLookup, [](unsigned) { RunFreedbLookup(); });
  commands.SetHandler(kCmdFreedbSubmit, [](unsigned) { RunFreedbSubmit(); });
}
