/*
 * Fills the Track List from audio files, either from given paths or from the files of the input
 * folder that match the current source mode. Both ways pass through one routine that builds an
 * item, gives it a number and the album defaults, probes the file and appends the item only when
 * the probe accepts it. A folder scan replaces the list, then derives the album tags and the
 * compilation flag from what was loaded and brings file-name mask, output names and views into
 * line. Loading is refused while the application is busy, because a conversion run walks the same
 * list. The views are reached through two replaceable interfaces that may be absent.
 */
#include "core/TrackListLoader.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <cstring>
#include <strings.h>
#include <utility>
#include <sys/stat.h>

#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"

// When set, refused files are not collected, so no report of skipped files appears.
bool theSkipFilesHidden = false;
// A copy of the compilation setting, renewed by ApplyCompilationFlag before it refreshes the Track
// Information window.
bool theTrackInfoCompilation = false;

namespace {

// Both pointers are borrowed, not owned, and may be null, so each use tests them first. The
// setters return the previous pointer, which lets a caller put it back.
ITrackListViewServices* g_view = nullptr;
ITrackListLoadUi* g_ui = nullptr;

constexpr const char* kDefaultMask = "<artist> <year> '<album>'\\<number>.<title>";

enum class Format { Wav, Ogg, Wma, Mp3 };

// Without application services nothing counts as busy.
bool IsBusy() {
  IApplicationServices* app = GetApplicationServices();
  return app && app->IsBusy();
}

void RefreshMainWindow() {
  if (IMainWindowServices* frame = GetMainWindowServices()) frame->RefreshAll();
}

// Ties the wait state to a scope, so early returns end it too. The callers close that scope before
// they show the skipped files.
class WaitCursor {
public:
  WaitCursor() { if (g_ui) g_ui->BeginWait(); }
  ~WaitCursor() { if (g_ui) g_ui->EndWait(); }
};

// The reference points into the item and is valid only as long as the item lives.
const CTrackFormatInfo& PartOf(const CTrackItem& item, Format format) {
  switch (format) {
    case Format::Wav: return item.wav;
    case Format::Ogg: return item.ogg;
    case Format::Wma: return item.wma;
    case Format::Mp3: break;
  }
  return item.mp3;
}

// Paths on this system are case-sensitive: two names that differ in case are two files.
bool IsListed(const CStr& path, Format format) {
  for (const CTrackItem* item = theTrackList; item; item = item->next) {
    const CTrackFormatInfo& part = PartOf(*item, format);
    if ((part.folder + part.fileName) == path) return true;
  }
  return false;
}

// The slash stays on the result because the folder scan joins folder and name without adding one.
// "/music/a.wav" gives "/music/", and a bare "a.wav" gives an empty text.
CStr FolderOf(const CStr& path) {
  const std::string text = path.ToStdString();
  const size_t slash = text.rfind('/');
  return CStr(slash == std::string::npos ? "" : text.substr(0, slash + 1).c_str());
}

// Returns false both for a duplicate and for a refused file; only the duplicate flag tells them
// apart, and callers use it to leave duplicates out of the skipped report.
bool AddFileItem(Format format, const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate,
                 CTrackItem*& tail) {
  if (checkDuplicate && IsListed(path, format)) {
    duplicate = true;
    return false;
  }
  // Happens before the probe, so the input folder follows the file even when it is then refused.
  if (setFolder) theSettings.SetInputDir(FolderOf(path));
  duplicate = false;
  auto item = std::make_unique<CTrackItem>(path.GetText());
  // The counter rises only on an append, so a refused file uses up no number. After two accepted
  // files the next item gets track 3 and index 2.
  const int counter = GetAddedTrackItemCount();
  item->tags.track = counter + 1;
  item->cd.trackIndex = counter;
  // The album defaults go in before the probe, so that tags found in the file can take their
  // place.
  item->ApplyAlbumTags();
  bool accepted = false;
  switch (format) {
    case Format::Wav:
      // Not in the list yet: its place will be the end.
      item->UpdateOutputNames(counter);
      accepted = item->ProbeWavFile(path);
      if (accepted) {
        if (theSettings.IsTargetMp3()) item->ApplyMp3Settings();
        if (theSettings.IsTargetOgg()) item->ApplyOggSettings();
        if (theSettings.IsTargetWma()) item->ApplyWmaSettings();
      }
      break;
    case Format::Ogg:
    case Format::Wma:
    case Format::Mp3:
      accepted = format == Format::Ogg   ? item->ProbeOggFile(path)
                 : format == Format::Wma ? item->ProbeWmaFile(path)
                                         : item->ProbeMp3File(path);
      if (accepted) {
        // For these formats the names are built after the probe, because the probe can change the
        // tags that the names are made from.
        item->UpdateOutputNames(counter);
        item->ApplyWavSettings();
        if (theSettings.IsTargetMp3()) item->ApplyMp3Settings();
        if (theSettings.IsTargetOgg() && format == Format::Wma) item->ApplyOggSettings();
        // For a WMA source the same part already holds what the probe read from the file, so the
        // target settings are not laid over it.
        if (theSettings.IsTargetWma() && format != Format::Wma) item->ApplyWmaSettings();
      }
      break;
  }
  if (!accepted) return false;
  // Ownership passes to the list only here. On every earlier return the unique pointer frees the
  // item, and list and counter stay untouched.
  AppendTrackItem(item.release(), tail);
  return true;
}

bool HasExtension(const char* name, const char* extension) {
  const size_t n = std::strlen(name), e = std::strlen(extension);
  // The length test demands at least one character before the dot: "a.WAV" has 5 characters, more
  // than 3 + 1, and matches "wav", while ".wav" has 4 and is refused.
  return n > e + 1 && name[n - e - 1] == '.' && strcasecmp(name + n - e, extension) == 0;
}

// The mode's files of a folder, by name (the order a listing of the folder shows).
std::vector<std::string> ListSourceFiles(const std::string& folder) {
  std::vector<std::string> names;
  const char* extension = GetSourceFileExtension();
  // The extension is empty in the modes that read no files, so the folder is not even opened.
  if (!*extension || folder.empty()) return names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (!HasExtension(entry->d_name, extension)) continue;
    // Some file systems report no entry type, and a link may lead to a file, so both are kept and
    // the probe decides. Folders named like audio files drop out here.
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // Compares byte values: "B.wav" comes before "a.wav", and "10.wav" before "2.wav". Track numbers
  // are given in this order.
  std::sort(names.begin(), names.end());
  return names;
}

void ShowSkipped(const CStrPtrVector& skipped) {
  if (!skipped.IsEmpty() && g_ui) g_ui->ShowSkippedFiles(skipped);
}

// The album-wide tags on which every item agrees; the compilation flag from the artists.
void DeriveAlbumTags() {
  if (!theTrackList) {
    theSettings.SetCompilation(false);
    theSettings.SelectTemplateSection();
    return;
  }
  // The flag is set before the template section is selected, in both branches, so the section is
  // chosen with the new flag in place.
  theSettings.SetCompilation(TrackListArtistsDiffer());
  theSettings.SelectTemplateSection();
  const CTrackTags& first = theTrackList->tags;
  // A tag on which the items differ keeps its previous album default. Agreement ignores case, so
  // the first item's spelling is the one taken over.
  theSettings.UpdateAlbumTags([&](CAlbumTagDefaults& album) {
    if (!TrackListArtistsDiffer()) album.artist = first.artist;
    if (!TrackListAlbumsDiffer()) album.album = first.album;
    if (!TrackListCommentsDiffer()) album.comment = first.comment;
    if (!TrackListYearsDiffer()) album.year = first.year;
    if (!TrackListGenresDiffer()) album.genre = first.genre;
    if (!TrackListComposersDiffer()) album.composer = first.composer;
    if (!TrackListUrlsDiffer()) album.url = first.url;
    if (!TrackListCopyrightsDiffer()) album.copyright = first.copyright;
    if (!TrackListEncodedByDiffer()) album.encodedBy = first.encodedBy;
    if (!TrackListOrigArtistsDiffer()) album.origArtist = first.origArtist;
  });
}

}  // namespace

ITrackListViewServices* SetTrackListViewServices(ITrackListViewServices* services) {
  return std::exchange(g_view, services);
}
ITrackListViewServices* GetTrackListViewServices() { return g_view; }
ITrackListLoadUi* SetTrackListLoadUi(ITrackListLoadUi* ui) { return std::exchange(g_ui, ui); }
ITrackListLoadUi* GetTrackListLoadUi() { return g_ui; }

bool AddWavFileItem(const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate, CTrackItem*& tail) {
  return AddFileItem(Format::Wav, path, checkDuplicate, setFolder, duplicate, tail);
}
bool AddOggFileItem(const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate, CTrackItem*& tail) {
  return AddFileItem(Format::Ogg, path, checkDuplicate, setFolder, duplicate, tail);
}
bool AddWmaFileItem(const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate, CTrackItem*& tail) {
  return AddFileItem(Format::Wma, path, checkDuplicate, setFolder, duplicate, tail);
}
bool AddMp3FileItem(const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate, CTrackItem*& tail) {
  return AddFileItem(Format::Mp3, path, checkDuplicate, setFolder, duplicate, tail);
}

bool AddSourceFileItem(const CStr& path, bool checkDuplicate, bool setFolder, bool& duplicate, CTrackItem*& tail) {
  // Set here because in a CD mode no loader runs that would set it.
  duplicate = false;
  if (theSettings.IsSourceWav()) return AddWavFileItem(path, checkDuplicate, setFolder, duplicate, tail);
  if (theSettings.IsSourceOgg()) return AddOggFileItem(path, checkDuplicate, setFolder, duplicate, tail);
  if (theSettings.IsSourceWma()) return AddWmaFileItem(path, checkDuplicate, setFolder, duplicate, tail);
  if (theSettings.IsSourceMp3()) return AddMp3FileItem(path, checkDuplicate, setFolder, duplicate, tail);
  return false;
}

// Without the dot, as HasExtension expects it.
const char* GetSourceFileExtension() {
  if (theSettings.IsSourceWav()) return "wav";
  if (theSettings.IsSourceOgg()) return "ogg";
  if (theSettings.IsSourceWma()) return "wma";
  if (theSettings.IsSourceMp3()) return "mp3";
  return "";
}

int AddFilesToTrackList(const std::vector<std::string>& paths) {
  TW_ON_MAIN_THREAD();
  // A run walks the list: nothing is appended under it.
  if (IsBusy() || theSettings.IsSourceCd()) return 0;
  CStrPtrVector skipped;
  int added = 0;
  {
    WaitCursor wait;
    // Found once and then moved along by each append. Appending with a null tail to a filled list
    // would cut off the items already there.
    CTrackItem* tail = GetLastTrackItem();
    for (const std::string& path : paths) {
      bool duplicate = false;
      if (AddSourceFileItem(CStr(path.c_str()), true, true, duplicate, tail))
        ++added;
      else if (!duplicate && !theSkipFilesHidden)
        skipped.Add(CStr(path.c_str()));
    }
  }
  RefreshMainWindow();
  ShowSkipped(skipped);
  return added;
}

int ScanInputFolder() {
  TW_ON_MAIN_THREAD();
  if (IsBusy() || theSettings.IsSourceCd()) return 0;
  CStrPtrVector skipped;
  int loaded = 0;
  {
    WaitCursor wait;
    const std::string folder = theSettings.GetInputDir().ToStdString();
    const std::vector<std::string> names = ListSourceFiles(folder);
    // Leaves before the clear, so a folder without matching files keeps the current list.
    // SwitchInputFolder therefore clears it beforehand.
    if (names.empty()) return 0;
    ClearTrackList();
    CTrackItem* tail = nullptr;
    const int total = static_cast<int>(names.size());
    for (int i = 0; i < total; ++i) {
      // Asked at files 0, 64, 128 and so on, so that progress reports do not slow the scan. A
      // refusal stops loading but keeps the items added so far, and the steps after the loop still
      // run.
      if (i % 64 == 0 && g_ui && !g_ui->ContinueScan(i, total)) break;
      const CStr path((folder + names[static_cast<size_t>(i)]).c_str());
      bool duplicate = false;
      // No duplicate check is needed: the list was just cleared and the names in one folder are
      // unique. The folder is already the input folder, so it is not set again.
      if (AddSourceFileItem(path, false, false, duplicate, tail))
        ++loaded;
      else if (!theSkipFilesHidden)
        skipped.Add(path);
    }
    if (g_ui) g_ui->ContinueScan(total, total);
  }
  RefreshMainWindow();
  ShowSkipped(skipped);
  // Needs the finished list, and must come before ApplyCompilationFlag, which reads the flag and
  // the template section chosen here.
  DeriveAlbumTags();
  ApplyCompilationFlag();
  return loaded;
}

void ApplyCompilationFlag() {
  const bool compilation = theSettings.GetCompilation();
  theTrackInfoCompilation = compilation;
  UpdateTrackInfoWindow(-1);
  // Without a main window or a view the work ends here: the mask is not reloaded and the output
  // names are not rebuilt.
  if (!GetMainWindowServices() || !g_view) return;
  if (compilation) {
    g_view->ShowArtistColumn(true);
    g_view->SetAlbumArtistLocked(true, false);
  } else {
    // The flag can be off while the artists still differ; the column then stays as it is, so the
    // differing names are not hidden.
    if (!TrackListArtistsDiffer()) g_view->ShowArtistColumn(false);
    g_view->SetAlbumArtistLocked(false, !theSettings.GetAlbumTags().artist.IsEmpty());
  }
  g_view->ReloadFileNamePage();
  theSettings.RefreshFileMask(true);
  // The template section must already fit the flag, or the mask of the other section would be
  // loaded.
  const std::string mask = CMaskComboProfile::LoadSelectedMask(theSettings.GetTemplateSection(), kDefaultMask);
  SetFileNameMask(mask.c_str(), true);
  // Repeated because the new mask has just rebuilt the output names, which the first refresh could
  // not show.
  UpdateTrackInfoWindow(-1);
  if (g_view->GetCurrentTab() != 2) g_view->RefreshCurrentTab();
}

void OpenInputFolder(const CStr& folder) {
  TW_ON_MAIN_THREAD();
  if (IsBusy()) return;
  {
    WaitCursor wait;
    theSettings.SetInputDir(folder);
    // Passes on the folder as the settings now hold it rather than the argument, so view and scan
    // use the same text.
    if (GetMainWindowServices() && g_view) g_view->SelectInputFolderQuietly(theSettings.GetInputDir().ToStdString());
  }
  ScanInputFolder();
}

void ReloadInputFolder() {
  OpenInputFolder(theSettings.GetInputDir());
  RefreshMainWindow();
  // The scan leaves the items in file-name order, so the view is asked to sort them again.
  if (GetMainWindowServices() && g_view) g_view->ResortTrackList();
}

void SwitchInputFolder(const CStr& folder) {
  TW_ON_MAIN_THREAD();
  if (IsBusy()) return;
  {
    WaitCursor wait;
    ClearTrackList();
    theSettings.SetInputDir(folder);
  }
  ScanInputFolder();
}

// Looks through the table in order and falls back to the decimal number, so the result is never
// empty: 1 gives "PCM", while 4 is not listed and gives "4".
CStr GetWaveFormatTagName(unsigned short tag) {
  static const struct {
    unsigned short tag;
    const char* name;
  } kNames[] = {
      {0, "Unknown, Microsoft Corp."}, {1, "PCM"}, {2, "ADPCM, Microsoft Corp."},
      {3, "IEEE Float,  Microsoft Corp."}, {5, "IBM CVSD, IBM Corp."}, {6, "ALAW, Microsoft Corp."},
      {7, "MULAW, Microsoft Corp."}, {16, "ADPCM, OKI"}, {17, "ADPCM, DVI"},
      {18, "MediaSpace ADPCM, Videologic"}, {19, "ADPCM, Sierra Semiconductor Corp."},
      {20, "G723 ADPCM, Antex Electronics Corp."}, {21, "DIGISTD, DSP Solutions, Inc."},
      {22, "DIGIFIX, DSP Solutions, Inc."}, {23, "OKI ADPCM, Dialogic Corp."},
      {24, "ADPCM, Media Vision, Inc."}, {32, "ADPCM, Yamaha Corporation of America"},
      {33, "SONARC, Speech Compression"}, {34, "TRUESPEECH, DSP Group, Inc."},
      {35, "ECHOSC1, Echo Speech Corp."}, {36, "AF36"}, {37, "APTX, Audio Processing Technology"},
      {38, "AF10"}, {48, "DOLBY AC2, Dolby Laboratories"}, {49, "GSM610, Microsoft Corp."},
      {50, "MSNAUDIO, Microsoft Corp."}, {51, "ADPCME, Antex Electronics Corp."},
      {52, "VQLPC, Control Resources Limited"}, {53, "DIGIREAL, DSP Solutions, Inc."},
      {54, "DIGIADPCM, DSP Solutions, Inc."}, {55, "CR10, Control Resources Limited"},
      {56, "VBXADPCM, Natural MicroSystems"}, {57, "IMAADPCM, Crystal Semiconductor IMA ADPCM"},
      {58, "ECHOSC3, Echo Speech Corp."}, {59, "ADPCM, Rockwell International"},
      {60, "DIGITALK, Rockwell International"}, {61, "XEBEC, Xebec Multimedia Solutions Limited"},
      {64, "G721 ADPCM, Antex Electronics Corp."}, {65, "G728 CELP, Antex Electronics Corp."},
      {80, "MPEG, Micrsoft Corp."}, {85, "MPEG Layer-3, ISO/MPEG Layer3 Format Tag"},
      {96, "CIRRUS, Cirrus Logic"}, {97, "ESPCM, ESS Technology"}, {98, "VOXWARE, Voxware Inc"},
      {100, "G726 ADPCM, APICOM"}, {101, "G722 ADPCM, APICOM"}, {103, "DSAT Display, Micrsoft Corp."},
      {128, "SOFTSOUND, Softsound, Ltd."}, {256, "ADPCM, Rhetorex Inc"},
      {512, "ADPCM, Creative Labs, Inc"}, {514, "FASTSPEECH8, Creative Labs, Inc"},
      {515, "FASTSPEECH10, Creative Labs, Inc"}, {544, "QUARTERDECK, Quarterdeck Corp."},
      {768, "FM TOWNS SND, Fujitsu Corp."}, {1024, "BTV_DIGITAL, Brooktree Corp."},
      {4096, "GSM, Ing C. Olivetti & C., S.p.A."}, {4097, "ADPCM, Ing C. Olivetti & C., S.p.A."},
      {4098, "CELP, Ing C. Olivetti & C., S.p.A."}, {4099, "SBC, Ing C. Olivetti & C., S.p.A."},
      {4100, "OPR, Ing C. Olivetti & C., S.p.A."}, {4352, "CODEC, Lernout & Hauspie"},
      {5120, "NORRIS, Norris Communications, Inc."}, {65535, "Development"},
  };
  for (const auto& entry : kNames)
    if (entry.tag == tag) return CStr(entry.name);
  return CStr(std::to_string(tag).c_str());
}
