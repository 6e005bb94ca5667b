/*
 * Runs the main window's central area: it builds the tab pages, swaps the encoder page with the
 * mode, fills the track list from the CD and handles the commands. The pages and the player exist
 * only after OnInitialUpdate, which is why many methods test their pointers. A disc is read
 * through OnRefreshCd, directly or from SetCdDoor, and RefreshCdTrackList then replaces
 * theTrackList, sets theCdState and starts the lookup. m_doorOpen and the drive's own door flag
 * are kept in step, and m_refreshing marks a read in progress.
 */
#include "app/View.h"

#include <QApplication>
#include <QUrl>
#include <QVBoxLayout>

#include "app/CommandTable.h"
#include "app/FrameServices.h"
#include "app/PlayerState.h"
#include "app/StatusBar.h"
#include "app/tabs/FileFormatPage.h"
#include "app/tabs/Id3TagPage.h"
#include "app/tabs/Mp3Page.h"
#include "app/tabs/OggPage.h"
#include "app/tracklist/TrackListPanel.h"
#include "app/tabs/WmaPage.h"
#include "app/dialogs/RipSegmentDlg.h"
#include "app/player/Player.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "app/tracklist/TrackListCtrl.h"
#include "cdrom/CdDrive.h"
#include "app/dialogs/FolderChooser.h"
#include "app/ModeCommands.h"
#include "app/WaitCursor.h"
#include "controls/FolderBrowser.h"
#include "controls/FolderTreeCtrl.h"
#include "core/FileVersionInfo.h"
#include "core/ui/TrackListLoadUi.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/MainThreadInvoker.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {

QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }

constexpr const char* kDefaultMask = "<artist> <year> '<album>'\\<number>.<title>";

bool HasFile(const CTrackItem& item, unsigned command) {
  switch (command) {
    case kCmdPlayWav: return item.HasWavFile();
    case kCmdPlayMp3: return item.HasMp3File();
    case kCmdPlayOgg: return item.HasOggFile();
    case kCmdPlayWma: return item.HasWmaFile();
    default: return false;
  }
}

CStr FilePath(const CTrackItem& item, unsigned command) {
  switch (command) {
    case kCmdPlayWav: return item.GetWavPath();
    case kCmdPlayMp3: return item.GetMp3Path();
    case kCmdPlayOgg: return item.GetOggPath();
    // The default stands for kCmdPlayWma, so HasFile, which refuses unknown commands, has to be
    // asked first.
    default: return item.GetWmaPath();
  }
}

}  // namespace

CTrackwrightView::CTrackwrightView(IFrameServices& frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
  m_tabs = new CSettingsTabCtrl(this);
  CTABPage::SetControlId(m_tabs, kIdcViewTabs);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 2);
  layout->addWidget(m_tabs);
}

// Encoder pages out of tab 3 stay children of the tab control and go with it.
CTrackwrightView::~CTrackwrightView() {
  // A registration is withdrawn only if it is still this view's own, so one made by another object
  // in the meantime survives. Without the withdrawal the global pointers would outlive what they
  // point to.
  if (GetTrackListViewServices() == this) SetTrackListViewServices(nullptr);
  if (m_loadUi && GetTrackListLoadUi() == m_loadUi.get()) SetTrackListLoadUi(nullptr);
  GetCdDrive()->StopPlayback();
  // The panel is still alive here: Qt deletes child widgets in the QWidget destructor, which runs
  // after this body.
  if (m_trackList) m_trackList->SaveState();
}

CTABPage* CTrackwrightView::GetEncoderPage(int mode) const {
  // The page follows the compressed format, not the direction: ModeWmaToWav shares the page of
  // ModeCdToWma. Modes not named here, such as ModeWavToMp3, get the MP3 page.
  switch (mode) {
    case ModeWavToOgg: case ModeOggToWav: case ModeCdToOgg: return m_ogg;
    case ModeCdToWma: case ModeWmaToWav: case ModeWavToWma: return m_wma;
    default: return m_mp3;
  }
}

void CTrackwrightView::OnInitialUpdate(CMarkerSliderCtrl* slider) {
  CWaitCursor wait;
  m_trackList = new CTrackListPanel(&m_frame);
  m_id3 = new CTABID3Tag;
  m_fileName = new CTABFileFormat(&m_frame);
  m_mp3 = new CTABMp3(&m_frame);
  m_ogg = new CTABOgg(&m_frame);
  m_wma = new CTABWma(&m_frame);
  // All six pages are set up now although four fit into the tabs, so a later change of mode only
  // has to swap the fourth.
  for (CTABPage* page : std::initializer_list<CTABPage*>{m_trackList, m_id3, m_fileName, m_mp3, m_ogg, m_wma}) {
    page->setParent(m_tabs);
    page->hide();
    page->InitPage();
  }
  SelectEncoderPage(false);
  // The encoder captions are consecutive string ids in mode order: mode 3 takes
  // kStrFirstEncoderTab + 3. A new mode or string must keep the two in line.
  m_tabs->SetTabCaptions({Lng(kStrTabTrackList), Lng(kStrTabId3Tag), Lng(kStrTabFilename), Lng(kStrFirstEncoderTab + theSettings.GetMode())});
  // The view and the load window are registered before the track list page is filled, because the
  // loaders reach them through these global pointers.
  SetTrackListViewServices(this);
  m_loadUi = std::make_unique<CTrackListLoadUi>();
  SetTrackListLoadUi(m_loadUi.get());
  RegisterCommands(m_frame.Commands());
  m_trackList->LoadFromSettings();
  m_player = new CPlayer(m_frame, this);
  m_player->Attach(m_frame.Commands(), slider);
  // Set here and not in RegisterCommands because the handler uses m_player without a test, and the
  // player has only just been created. Playback stops before the segment dialog opens.
  m_frame.Commands().SetHandler(kCmdExtractSegment, [this](unsigned) {
    m_player->OnPlayerStop();
    CRipSegmentDlg::OnExtractCdSegment(&m_frame);
  });
}

void CTrackwrightView::SelectEncoderPage(bool showNow) {
  CTABPage* page = GetEncoderPage(theSettings.GetMode());
  // Tab 3 holds the encoder page. It is reloaded at once only when the user is looking at it, and
  // before SetPages puts it in place.
  if (showNow && m_tabs->currentIndex() == 3) page->LoadFromSettings();
  m_tabs->SetPages(m_trackList, m_id3, m_fileName, page);
  m_tabs->SetEncoderTabCaption(Lng(kStrFirstEncoderTab + theSettings.GetMode()));
  m_tabs->RedrawCurrentHelpPane();
}

void CTrackwrightView::RefreshCurrentTab() { m_tabs->RefreshCurrentPage(); }

void CTrackwrightView::RefreshTabAndRows() {
  m_tabs->RefreshCurrentPage();
  if (m_trackList) m_trackList->ResetLastUpdatedRow();
}

void CTrackwrightView::RefreshTabAfterLookup() {
  // A lookup brings titles and album data, which tabs 0 to 2 show; the encoder tab falls to the
  // default and is left alone.
  switch (m_tabs->GetCurrentPageIndex()) {
    case 0: if (m_trackList) m_trackList->RefillRows(); break;
    case 1: if (m_id3) m_id3->LoadFromSettings(); break;
    case 2: if (m_fileName) m_fileName->LoadFromSettings(); break;
    default: break;
  }
}

int CTrackwrightView::GetCurrentTab() { return m_tabs->GetCurrentPageIndex(); }

void CTrackwrightView::ReloadFileNamePage() {
  if (m_fileName) m_fileName->LoadFromSettings();
}

// ---- the disc ----

void CTrackwrightView::StopCdPlayback() {
  const int state = thePlayerState.load();
  // Outside states 1 to 3 there is nothing to end, so neither the drive nor the items are touched.
  if (state < 1 || state > 3) return;
  GetCdDrive()->StopPlayback();
  if (m_player) m_player->StopPlayer();
  thePlayerState = 0;
  // The play marks are kept in the items, so they are reset too; otherwise a row would still count
  // as playing or paused after the stop.
  for (CTrackItem* item = theTrackList; item; item = item->next)
    if (item->playState == PlayCd || item->playState == PlayPaused) item->playState = PlayIdle;
}

void CTrackwrightView::StopPlayback() {
  // Before OnInitialUpdate has made the player, stopping the disc directly is the only way.
  if (m_player)
    m_player->OnPlayerStop();
  else
    StopCdPlayback();
}

void CTrackwrightView::OnRefreshCd() {
  if (!theSettings.IsSourceCd()) {
    ReloadInputFolder();
    return;
  }
  // Reading the disc discards the list, so edited titles are offered for saving first. Cancel, or
  // a save that fails after Yes, leaves everything as it was; No goes on and loses the edits.
  if (AnyTrackTitleEdited()) {
    const int answer = MsgBox::Show(CLngString(kStrSaveEditedTitles).GetText(), "Trackwright",
                                    MsgBox::IconQuestion | MsgBox::YesNoCancel);
    if (answer == MsgBox::Cancel) return;
    if (answer == MsgBox::Yes && !m_frame.App().SaveCdInfo()) return;
  }
  // Raised before playback is stopped, so the mark covers the whole operation and not just the
  // reading in RefreshCdTrackList.
  m_refreshing = true;
  if (CTrackwrightStatusBar* bar = m_frame.GetStatusBar()) bar->SetMessageById(kStrReadingCd);
  StopPlayback();
  if (m_doorOpen) {
    m_doorOpen = false;
    GetCdDrive()->SetDoorOpen(false);
  }
  RefreshCdTrackList();
  m_refreshing = false;
}

void CTrackwrightView::RefreshCdTrackList() {
  CWaitCursor wait;
  // The media notices that arrive while the refresh waits for the disc start no second one.
  struct Refreshing {
    bool& flag;
    const bool before = flag;
    // The destructor puts the flag back on the early returns as well. It restores the earlier
    // value instead of false, so a call from OnRefreshCd leaves the mark up until that method
    // lowers it.
    ~Refreshing() { flag = before; }
  } refreshing{m_refreshing};
  m_refreshing = true;
  CTrackwrightStatusBar* bar = m_frame.GetStatusBar();
  if (bar) bar->SetMessageById(kStrReadingCd);
  // Cleared before the drive is asked, so a missing disc leaves an empty list and not the tracks
  // of the previous one.
  ClearTrackList();
  if (m_trackList) m_trackList->ResetLastUpdatedRow();
  // Placeholders for a disc without CD text; the items take them over below. The album-wide
  // comment is not reset and goes into the new items too.
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& album) {
    album.artist = "Artist1";
    album.album = "Album1";
    album.year = "";
  });
  CCdDrive* drive = GetCdDrive();
  // The shared way out for an empty drive and for a disc that still shows no tracks after the
  // second reading.
  auto noDisc = [&](bool clearMessage) {
    theCdState = CdStateNoDisc;
    m_frame.RefreshAll();
    if (clearMessage && bar) bar->SetMessageText(QString());
  };
  drive->Reinit();
  if (!drive->m_discPresent) return noDisc(true);
  int count = drive->GetTrackCount();
  if (count < 1) {
    // A disc just closed in may not show its tracks at once.
    MainThread::Wait(std::chrono::milliseconds(500));
    // The disc may have been taken out during the wait, so its presence is checked again before
    // the count is read.
    drive->Reinit();
    if (!drive->m_discPresent) return noDisc(true);
    count = drive->GetTrackCount();
    if (count < 1) return noDisc(false);
  }
  m_doorOpen = false;

  // Copied after the placeholders were set, so the items built below share one set of values.
  const CAlbumTagDefaults album = theSettings.GetAlbumTags();
  const CStr cdAlbum = drive->GetCdTextAlbum();
  const CStr cdArtist = drive->GetCdTextArtist();
  CTrackItem* tail = nullptr;
  for (int i = 1; i <= count; ++i) {
    auto* item = new (std::nothrow) CTrackItem("");
    // A track without memory is skipped. The others keep their right numbers, since these come
    // from i and not from the length of the list.
    if (!item) continue;
    item->cd.present = true;
    item->tags.track = i;
    const CStr title = drive->GetCdTextTitle(i);
    if (!title.IsEmpty()) {
      item->tags.title = title;
    } else {
      char text[16];
      // Two digits at least: track 7 becomes Track07 and track 12 becomes Track12.
      std::snprintf(text, sizeof text, "Track%02d", i);
      item->tags.title = text;
    }
    // A title from the disc is not a user's edit; left marked as one, it would make the next
    // OnRefreshCd ask about saving.
    item->tags.titleEdited = false;
    item->tags.album = cdAlbum.IsEmpty() ? album.album : cdAlbum;
    item->tags.artist = cdArtist.IsEmpty() ? album.artist : cdArtist;
    item->RefreshOutputNames();
    item->tags.writeId3v1 = album.GetUseTagV1();
    item->tags.writeId3v2 = album.GetUseTagV2();
    item->tags.comment = album.comment;
    // The drive counts tracks from 1 and trackIndex from 0, so track 1 has index 0.
    item->cd.trackIndex = i - 1;
    item->cd.isAudio = drive->IsAudioTrack(i);
    // On a mixed disc the data tracks appear in the list but start unchecked.
    item->checked = item->cd.isAudio;
    item->cd.startSector = static_cast<uint32_t>(drive->GetTrackStart(i));
    item->cd.endSector = static_cast<uint32_t>(drive->GetTrackEnd(i));
    item->cd.byteLength = static_cast<uint32_t>(drive->GetTrackSizeBytes(i));
    drive->GetTrackStartText(i, item->cd.startText);
    drive->GetTrackEndText(i, item->cd.endText);
    item->SetPlayTime(static_cast<int>(drive->GetTrackLengthSeconds(i)), true);
    // The WAV settings are applied whatever the target is; an MP3, OGG or WMA target then adds its
    // own.
    item->ApplyWavSettings();
    if (theSettings.IsTargetMp3()) item->ApplyMp3Settings();
    else if (theSettings.IsTargetOgg()) item->ApplyOggSettings();
    else if (theSettings.IsTargetWma()) item->ApplyWmaSettings();
    AppendTrackItem(item, tail);
    item->UpdateOutputNames();
  }

  // One audio item is enough to raise the state to CdStateAudio and start the lookup. The lookup
  // runs in the background, so the window is filled now and the answer is applied when it comes.
  theCdState = CdStateNotAudio;
  if (GetFirstAudioTrackItem()) {
    theCdState = CdStateAudio;
    m_frame.App().QueryDiscInfo(true);
  }
  m_frame.RefreshAll();
  ResortTrackList();
  if (bar) {
    bar->SetMessageText(QString());
    bar->OnUpdatePane(kIndicatorCdState);
  }
  UpdateTrackInfoWindow(-1);
  const std::string mask = CMaskComboProfile::LoadSelectedMask(theSettings.GetTemplateSection(), kDefaultMask);
  SetFileNameMask(mask.c_str(), false);
  theSettings.RefreshFileMask(false);
  m_frame.RedrawInfoBar();
}

void CTrackwrightView::SetCdDoor(bool open, bool reload, bool refreshAll) {
  CWaitCursor wait;
  // Playback ends before the door moves, while the drive still has its disc.
  StopCdPlayback();
  CCdDrive* drive = GetCdDrive();
  if (open) {
    theCdState = CdStateNoDisc;
    if (reload) {
      ClearTrackList();
      if (m_trackList) m_trackList->ResetLastUpdatedRow();
    }
    m_doorOpen = true;
    drive->SetDoorOpen(true);
    if (refreshAll) m_frame.RefreshAll();
  } else {
    m_doorOpen = false;
    drive->SetDoorOpen(false);
    // The disc is read afresh after closing. The scan stops at the first audio track, so a disc
    // with data on track 1 and audio on track 2 counts as audio.
    drive->Reinit();
    bool refreshed = false;
    if (drive->m_discPresent) {
      theCdState = CdStateNotAudio;
      const int count = drive->GetTrackCount();
      for (int i = 1; i <= count; ++i) {
        if (drive->IsAudioTrack(i)) {
          theCdState = CdStateAudio;
          break;
        }
      }
      if (theCdState == CdStateAudio && reload) {
        OnRefreshCd();
        // OnRefreshCd redraws the window itself once it has read the disc, so the flag holds back
        // a second RefreshAll.
        refreshed = true;
      }
    } else {
      theCdState = CdStateNoDisc;
    }
    if (!refreshed && refreshAll) m_frame.RefreshAll();
  }
  // Done in both directions and even without refreshAll, so an eject that leaves the list alone
  // still shows the new state.
  if (CTrackwrightStatusBar* bar = m_frame.GetStatusBar()) bar->OnUpdatePane(kIndicatorCdState);
}

void CTrackwrightView::OnEjectCd() { SetCdDoor(!m_doorOpen, false, false); }

void CTrackwrightView::OnStop() {
  CWaitCursor wait;
  // ToggleConversion also starts runs, so without this test Stop would begin one while the program
  // is idle.
  if (m_frame.App().IsBusy()) m_frame.App().ToggleConversion();
}

void CTrackwrightView::OnStartConversion() {
  StopPlayback();
  m_frame.App().ToggleConversion();
}

// ---- list commands ----

void CTrackwrightView::ApplyChecks(int how) {
  if (!m_trackList) return;
  // Takes over the ticks the user made in the list control first; otherwise an inversion would
  // start from old values.
  m_trackList->SyncChecksFromList();
  CTrackListCtrl* list = m_trackList->GetList();
  int row = 0;
  // The row counter also advances past items that are skipped, so it stays matched to the item's
  // place in the list.
  for (CTrackItem* item = theTrackList; item; item = item->next, ++row) {
    if (!item->NeedsWork()) continue;
    // 0 checks, 1 unchecks, and any other value inverts.
    const bool checked = how == 0 ? true : how == 1 ? false : !item->checked;
    item->checked = checked;
    list->SetCheck(row, checked);
  }
  m_frame.RefreshTotals();
}

int CTrackwrightView::GetSelectedTrackIndex() const {
  const int row = m_trackList ? m_trackList->GetSelectedRow() : -1;
  // Without a selection the answer is 0, which a caller cannot tell from a selected first row.
  return row < 0 ? 0 : row;
}

CTrackItem* CTrackwrightView::GetSelectedOrFirstItem() const {
  if (!theTrackList) return nullptr;
  const int row = m_trackList ? m_trackList->GetSelectedRow() : -1;
  return row < 0 ? theTrackList : GetTrackItemAt(row);
}

void CTrackwrightView::OnPlayFile(unsigned command) {
  const CTrackItem* item = GetSelectedOrFirstItem();
  if (!item || !HasFile(*item, command)) return;
  // Full encoding keeps special characters intact on the way to the desktop: "My Song.wav" is
  // passed as "My%20Song.wav".
  const QUrl file = QUrl::fromLocalFile(QString::fromUtf8(FilePath(*item, command).GetText()));
  OpenUrlInDesktop(file.toString(QUrl::FullyEncoded).toStdString());
}

void CTrackwrightView::OnDirectoryTree() {
  if (m_trackList) m_trackList->ToggleFolderTree();
}

void CTrackwrightView::OnSelectOutputDir() {
  // The output folder must not change under a running conversion.
  if (m_frame.App().IsBusy()) return;
  const std::string caption =
      theVersionInfo.GetStringValue("InternalName").ToStdString() + " " +
      theVersionInfo.GetStringValue("ProductVersion").ToStdString();
  // The WAV text stays for the modes not named below, which are those that write WAV files.
  unsigned instruction = kStrSelectWavOutput;
  switch (theSettings.GetMode()) {
    case ModeCdToMp3: case ModeWavToMp3: instruction = kStrSelectMp3Output; break;
    case ModeWavToOgg: case ModeCdToOgg: instruction = kStrSelectOggOutput; break;
    case ModeCdToWma: case ModeWavToWma: instruction = kStrSelectWmaOutput; break;
    default: break;
  }
  const std::string text = CLngString(instruction).GetText();
  // The three texts are held in locals so that the pointers given to the chooser stay valid while
  // it is open.
  const std::string start = theSettings.GetOutputDir().ToStdString();
  CFolderChooser chooser(caption.c_str(), text.c_str(), start.c_str(), window());
  if (chooser.Browse() != 1) return;
  theSettings.SetOutputDir(CStr(chooser.GetPath().c_str()));
  m_frame.RefreshAll();
}

void CTrackwrightView::OnAddFiles() { RunAddFilesDialog(window()); }

void CTrackwrightView::OnOpenInputDir() {
  unsigned instruction = 0;
  switch (theSettings.GetMode()) {
    case ModeWavToMp3: case ModeWavToOgg: case ModeWavToWma: instruction = kStrOpenWavDirectory; break;
    case ModeOggToWav: instruction = kStrOpenOggDirectory; break;
    case ModeWmaToWav: instruction = kStrOpenWmaDirectory; break;
    case ModeMp3ToWav: instruction = kStrOpenMp3Directory; break;
    // The CD modes have no input folder and leave here before a dialog opens.
    default: return;
  }
  if (m_frame.App().IsBusy()) return;
  CFolderBrowser browser;
  browser.m_strCaption = CLngString(kStrOpenDirectory).GetText().c_str();
  browser.m_strInstruction = CLngString(instruction).GetText().c_str();
  browser.m_strInitialFolder = theSettings.GetInputDir();
  if (!browser.Browse(window())) return;
  OpenInputFolder(browser.m_strSelectedPath);
  m_frame.RefreshAll();
}

// ---- for the loaders ----

void CTrackwrightView::ResortTrackList() {
  if (m_trackList) m_trackList->GetList()->Resort();
}

void CTrackwrightView::SelectInputFolderQuietly(const std::string& path) {
  if (!m_trackList) return;
  CFolderTreePanel* panel = m_trackList->GetFolderPanel();
  // Selecting a folder in the tree would otherwise load it, while the caller is itself busy with
  // the list. The flag is set to true afterwards, whatever it was before.
  panel->SetReloadFlag(false);
  panel->GetTree()->SelectPath(path);
  panel->SetReloadFlag(true);
}

void CTrackwrightView::ShowArtistColumn(bool show) {
  if (m_trackList) m_trackList->GetList()->ShowColumn(CTrackListCtrl::KeyArtist, show);
}

void CTrackwrightView::SetAlbumArtistLocked(bool locked, bool caseButtonEnabled) {
  if (!m_id3) return;
  // Read-only rather than disabled, so the artist can still be selected and copied. The case
  // button has its own parameter because it need not follow the lock.
  if (auto* edit = qobject_cast<QLineEdit*>(m_id3->GetDlgItem(kIdcId3TagArtist))) edit->setReadOnly(locked);
  if (QWidget* button = m_id3->GetDlgItem(kIdcId3TagArtistCase)) button->setEnabled(caseButtonEnabled);
}

// ---- commands ----

void CTrackwrightView::RegisterCommands(CCommandTable& t) {
  // The lambda is copied into the update handlers below, since this local is gone by the time they
  // run.
  auto firstTab = [this] { return m_tabs->currentIndex() == 0; };
  t.SetHandler(kCmdRefreshCd, [this](unsigned) { OnRefreshCd(); });
  t.SetHandler(kCmdStop, [this](unsigned) { OnStop(); });
  for (unsigned id : kStartCommands) t.SetHandler(id, [this](unsigned) { OnStartConversion(); });
  t.SetHandler(kCmdEject, [this](unsigned) { OnEjectCd(); });
  // The position in kModeCommands is the mode number, so the ids must stay in mode order. mode is
  // captured by value, or the handlers would refer to a loop variable that no longer exists.
  for (int mode = 0; mode < 10; ++mode)
    t.SetHandler(kModeCommands[mode], [this, mode](unsigned) { m_frame.App().SetConversionMode(mode); });
  t.SetHandler(kCmdCheckAll, [this](unsigned) { OnCheckAll(); });
  t.SetHandler(kCmdUncheckAll, [this](unsigned) { OnUncheckAll(); });
  t.SetHandler(kCmdInvertAll, [this](unsigned) { OnInvertAll(); });
  for (unsigned id : {kCmdPlayWav, kCmdPlayMp3, kCmdPlayOgg, kCmdPlayWma})
    t.Add(id, [this](unsigned cmd) { OnPlayFile(cmd); },
          [this, firstTab](CCmdUI& ui) {
            const CTrackItem* item = GetSelectedOrFirstItem();
            // Offered on the Track List tab alone, and with the same file test that OnPlayFile
            // makes.
            ui.Enable(firstTab() && item && HasFile(*item, ui.id));
          });
  t.Add(kCmdDirectoryTree, [this](unsigned) { OnDirectoryTree(); },
        [firstTab](CCmdUI& ui) {
          // The CD modes have no folder to choose, so the command is greyed and unticked even if
          // the tree is set to be shown.
          if (theSettings.IsSourceCd()) {
            ui.Enable(false);
            ui.SetCheck(false);
            return;
          }
          ui.Enable(firstTab());
          ui.SetCheck(CTrackListPanel::IsFolderTreeShown());
        });
  t.SetHandler(kCmdOutputDirectory, [this](unsigned) { OnSelectOutputDir(); });
  t.SetHandler(kCmdOpenFile, [this](unsigned) { OnAddFiles(); });
  t.SetHandler(kCmdOpenDirectory, [this](unsigned) { OnOpenInputDir(); });
  t.SetHandler(kCmdEditTitle, [this](unsigned) {
    if (m_trackList) m_trackList->GetList()->EditSelectedTitle();
  });
  // The column keys serve as command ids as well, so one pair of handlers fits all columns and
  // casts the id back to its key.
  for (int key : CTrackListCtrl::kColumnKeys)
    t.Add(static_cast<unsigned>(key),
          [this](unsigned id) {
            if (m_trackList) m_trackList->GetList()->ToggleColumn(static_cast<int>(id));
          },
          [this](CCmdUI& ui) {
            if (m_trackList) m_trackList->GetList()->UpdateColumnCommand(ui);
          });
}
