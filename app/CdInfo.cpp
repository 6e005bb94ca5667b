// The glue between the Track List and the freedb album records: the disc record of the disc or
// the list, the lookup, an answer copied into the items, the user's own disc information saved
// into CDPLAYER.INI, and choosing another drive.
#include <strings.h>

#include <vector>

#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/WaitCursor.h"
#include "cdrom/CdDrive.h"
#include "core/AppSettings.h"
#include "core/Genres.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/MainThreadInvoker.h"
#include "platform/MessageBox.h"

namespace {

constexpr int kLeadIn = 150;
constexpr int kFramesPerSecond = 75;

struct CategoryGenre {
  const char* category;
  int genre;
};
// In the order of the genre table's freedb-category numbers.
constexpr CategoryGenre kCategories[] = {
    {"misc", 80},  {"newage", 74},   {"rock", 101},      {"blues", 14}, {"folk", 44},   {"classical", 23},
    {"country", 26}, {"jazz", 64}, {"soundtrack", 112}, {"data", 31},  {"reggae", 97},
};

// Receives the retrieval thread's answer and hands it to the main thread as one queued call.
// Never destroyed, so that a lookup still running at exit never meets a destroyed receiver.
class CLookupReceiver : public IFreedbLookupTarget {
public:
  void PostLookupDone(unsigned lookupId, std::unique_ptr<CAlbumInfo> album,
                      const std::string& failure) override {
    std::shared_ptr<CAlbumInfo> copy(std::move(album));
    MainThread::Post([lookupId, copy, failure] {
      theApp.OnLookupAnswer(lookupId, copy ? std::make_unique<CAlbumInfo>(*copy) : nullptr, failure);
    });
  }
};

CLookupReceiver& LookupReceiver() {
  static CLookupReceiver* const receiver = new CLookupReceiver;
  return *receiver;
}

// The album track of an item: its CD track in CD modes, its tag track number - 1 in file modes.
int AlbumTrackOf(const CTrackItem* item) {
  return theSettings.IsSourceCd() ? item->cd.trackIndex : item->tags.track - 1;
}

// Disc length and start frames of the disc or of the list laid out as a disc. In file modes the
// files lie end to end in track-number order, so that the disc id is the one of the same disc.
bool LayOutDisc(CAlbumInfo& album) {
  if (theSettings.IsSourceCd()) {
    CCdDrive* drive = GetCdDrive();
    album.SetDiscLength(static_cast<int32_t>(drive->GetDiscLengthSeconds()) + 2);
    const int count = drive->GetTrackCount();
    for (int i = 0; i < count; ++i) album.GetTrack(i).SetStartFrame(drive->GetTrackStart(i + 1) + kLeadIn);
    return true;
  }
  const int count = GetTrackItemCount();
  std::vector<const CTrackItem*> byTrack(static_cast<size_t>(count), nullptr);
  for (const CTrackItem* item = theTrackList; item; item = item->next) {
    const int index = AlbumTrackOf(item);
    if (index < 0 || index >= count || byTrack[static_cast<size_t>(index)]) return false;
    byTrack[static_cast<size_t>(index)] = item;
  }
  int frame = kLeadIn;
  for (int i = 0; i < count; ++i) {
    album.GetTrack(i).SetStartFrame(frame);
    frame += byTrack[static_cast<size_t>(i)]->seconds * kFramesPerSecond;
  }
  album.SetDiscLength(GetTrackListTotalSeconds() + 2);
  return true;
}

}  // namespace

int CTrackwrightApp::FreedbCategoryToGenre(const std::string& category) {
  for (const CategoryGenre& c : kCategories)
    if (strcasecmp(c.category, category.c_str()) == 0) return c.genre;
  return -1;
}

std::string CTrackwrightApp::GenreToFreedbCategory(int genre) {
  if (!IsGenrePosition(genre)) return {};
  for (const CategoryGenre& c : kCategories)
    if (c.genre == genre) return c.category;
  // The genres freedb has no category of its own for.
  return "misc";
}

bool CTrackwrightApp::BuildDiscRecord(CAlbumInfo& album) { return LayOutDisc(album); }

bool CTrackwrightApp::QueryDiscInfo(bool background) {
  CWaitCursor wait;
  CAlbumInfo album;
  if (!BuildDiscRecord(album)) return false;
  if (background) {
    if (!m_lookupManager.StartLookup(&album, &LookupReceiver())) return false;
    m_lookupMode = theSettings.GetMode();
    m_lookupDiscId = album.ComputeDiscIdValue();
    if (CTrackwrightMainFrame* frame = GetMainFrame()) frame->StartLookupTimer();
    return true;
  }
  m_lookupManager.CancelLookup();
  if (CTrackwrightMainFrame* frame = GetMainFrame()) frame->StopLookupTimer();
  if (!m_lookupManager.StartLookup(&album, nullptr)) return false;
  ApplyDiscRecord(album);
  return true;
}

void CTrackwrightApp::OnLookupAnswer(unsigned lookupId, std::unique_ptr<CAlbumInfo> album,
                                     const std::string& failure) {
  if (!m_lookupManager.IsCurrentLookup(lookupId)) return;
  CTrackwrightMainFrame* frame = GetMainFrame();
  if (frame) frame->StopLookupTimer();
  if (!album) {
    if (frame) frame->ShowLookupFailure(failure);
    return;
  }
  // The disc, the list or the mode changed since the question: the answer is not theirs.
  CAlbumInfo now;
  if (theSettings.GetMode() != m_lookupMode || !BuildDiscRecord(now) ||
      now.ComputeDiscIdValue() != m_lookupDiscId)
    return;
  ApplyDiscRecord(*album);
  if (frame) frame->OnFreedbLookupDone();
}

void CTrackwrightApp::ApplyDiscRecord(const CAlbumInfo& album) {
  const bool compilation = album.IsCompilation();
  theSettings.SetCompilation(compilation);
  theSettings.SelectTemplateSection();
  const int genre = FreedbCategoryToGenre(album.GetCategory());
  theSettings.UpdateAlbumTags([&](CAlbumTagDefaults& tags) {
    tags.artist = album.GetArtist().c_str();
    tags.album = album.GetTitle().c_str();
    tags.year = album.GetYear().c_str();
    tags.comment = album.GetExtraInfo().c_str();
    tags.genre = genre;
  });
  theSettings.RefreshFileMask(false);
  for (CTrackItem* item = theTrackList; item; item = item->next) {
    // The worker owns an item it is converting.
    if (item->busy) continue;
    const CAlbumTrack& track = album.TrackAt(AlbumTrackOf(item));
    item->tags.artist = compilation ? track.GetArtist().c_str() : album.GetArtist().c_str();
    item->tags.album = album.GetTitle().c_str();
    item->tags.year = album.GetYear().c_str();
    item->tags.comment = album.GetExtraInfo().c_str();
    item->tags.genre = genre;
    if (!item->cd.isSegment) {
      item->tags.titleEdited = false;
      item->tags.title = track.GetTitle().c_str();
    }
    item->UpdateOutputNames();
  }
}

bool CTrackwrightApp::BuildDiscInfo(CAlbumInfo& album) {
  const CAlbumTagDefaults tags = theSettings.GetAlbumTags();
  album.SetArtist(tags.artist.GetText());
  album.SetTitle(tags.album.GetText());
  album.SetYear(tags.year.GetText());
  album.SetExtraInfo(tags.comment.GetText());
  const std::string category = GenreToFreedbCategory(tags.genre);
  if (!category.empty()) album.SetCategory(category);
  if (!LayOutDisc(album)) {
    MsgBox::Show("Unable to save CD information: every file needs a track number of its own, from 1 to the "
                 "number of files.", {}, MsgBox::OkOnly);
    return false;
  }
  if (theSettings.IsSourceCd()) {
    const int count = GetCdDrive()->GetTrackCount();
    int i = 0;
    for (const CTrackItem* item = theTrackList; item && i < count; item = item->next, ++i)
      album.GetTrack(i).SetTitle(item->tags.title.GetText());
  } else {
    for (const CTrackItem* item = theTrackList; item; item = item->next)
      album.GetTrack(AlbumTrackOf(item)).SetTitle(item->tags.title.GetText());
  }
  return true;
}

bool CTrackwrightApp::SaveCdInfo() {
  const CAlbumTagDefaults tags = theSettings.GetAlbumTags();
  if (tags.album.IsEmpty()) {
    MsgBox::Show("Unable to save CD information with empty <Album Title>.", {}, MsgBox::OkOnly);
    return false;
  }
  if (tags.artist.IsEmpty()) {
    MsgBox::Show("Unable to save CD information with empty <Artist Name>.", {}, MsgBox::OkOnly);
    return false;
  }
  CAlbumInfo album;
  if (!BuildDiscInfo(album)) return false;
  return m_lookupManager.WriteToCDPlayerIni(&album) != 0;
}

void CTrackwrightApp::SelectCdDrive(int index) {
  CCdDrive* drive = GetCdDrive();
  // The drive object stays as it is while a run reads from it.
  if (IsBusy() || index == drive->m_currentDrive) return;
  drive->SelectDrive(index);
  if (CTrackwrightMainFrame* frame = GetMainFrame()) frame->RefreshCd();
}
