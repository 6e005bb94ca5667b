/*
 * Drives playback of the track list, one item at a time, on the CD drive or through the external
 * player, and shows the progress in the row, the status bar and the slider. The play commands lead
 * to StartPlaying, which uses PlayItem as Step does; a timer then polls the position and moves on
 * at the end of an item. m_current, its playState and thePlayerState belong together, and
 * StopPlayer resets all three. Slider moves come back as seeks, with m_dragging and m_movingMarker
 * telling the user's moves from the program's own.
 */
#include "app/player/Player.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QUrl>

#include "app/CommandTable.h"
#include "app/FrameServices.h"
#include "app/PlayerState.h"
#include "app/StatusBar.h"
#include "app/WaitCursor.h"
#include "app/player/FilePlayer.h"
#include "cdrom/CdDrive.h"
#include "core/AppServices.h"
#include "core/Lng.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/MainThreadInvoker.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"

namespace {

// Playing one, playing all and paused, per player kind.
constexpr int kStates[5][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {15, 16, 17}, {21, 22, 23}};

QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }

CStr PathOf(const CTrackItem& item, int kind) {
  switch (kind) {
    case PlayerWav: return item.GetWavPath();
    case PlayerMp3: return item.GetMp3Path();
    case PlayerOgg: return item.GetOggPath();
    case PlayerWma: return item.GetWmaPath();
    default: return CStr();
  }
}

// These are the middle column of kStates and must be changed together with it.
bool IsPlayAllState(int state) {
  return state == 2 || state == 5 || state == 8 || state == 16 || state == 22;
}

// The paused column is left out on purpose, so OnPositionScroll ignores the slider while playback
// is paused.
bool IsPlayingState(int state) {
  for (const auto& s : kStates)
    if (state == s[0] || state == s[1]) return true;
  return false;
}

// "%s %02d:%02d" with "Song", 3 and 7 gives "Song 03:07". Inserted text is not scanned again, so a
// percent sign in a title does no harm. Once the arguments run out, further placeholders stay as
// written.
QString Format(const QString& pattern, std::initializer_list<QVariant> args) {
  // The texts use printf formats: %02d and %s in order.
  QString out;
  auto it = args.begin();
  for (int i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern.mid(i, 4) == "%02d" && it != args.end()) {
        out += QString("%1").arg((it++)->toInt(), 2, 10, QChar('0'));
        i += 3;
        continue;
      }
      if ((pattern.mid(i, 2) == "%s" || pattern.mid(i, 2) == "%d") && it != args.end()) {
        out += (it++)->toString();
        i += 1;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

// The player the CD player's notifications go to: the newest one made, until it goes.
CPlayer* g_notifiedPlayer = nullptr;

}  // namespace

CPlayer::CPlayer(IFrameServices& frame, QObject* parent) : QObject(parent), m_frame(frame) {
  g_notifiedPlayer = this;
  m_timer.setInterval(kTimerPeriodMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnPlayerTimer(); });
  // The listener that was set before is kept, so the destructor can put it back.
  m_previousListener = SetCdPlaybackListener(this);
  m_open = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  // The list must not change under a playing item.
  SetTrackListClearHook([this] { OnPlayerStop(); });
}

// The hook and the listener both point at this object, so they have to be taken back before it
// goes. g_notifiedPlayer is cleared only if no newer player has taken it over.
CPlayer::~CPlayer() {
  if (g_notifiedPlayer == this) g_notifiedPlayer = nullptr;
  SetTrackListClearHook(nullptr);
  SetCdPlaybackListener(m_previousListener);
  m_timer.stop();
  if (m_current) GetCdDrive()->StopPlayback();
}

void CPlayer::Attach(CCommandTable& t, CMarkerSliderCtrl* slider) {
  t.SetHandler(kCmdPlay, [this](unsigned) { OnPlay(); });
  t.SetHandler(kCmdPlaySelected, [this](unsigned) { OnPlay(); });
  t.SetHandler(kCmdPlayAll, [this](unsigned) { OnPlayAll(); });
  t.SetHandler(kCmdPreviousTrack, [this](unsigned) { OnPlayPrevious(); });
  t.SetHandler(kCmdNextTrack, [this](unsigned) { OnPlayNext(); });
  t.SetHandler(kCmdStopPlaying, [this](unsigned) { OnPlayerStop(); });
  t.SetHandler(kCmdPause, [this](unsigned) { OnPause(); });
  for (unsigned id : {kCmdPlayWav, kCmdPlayMp3, kCmdPlayOgg, kCmdPlayWma})
    t.Add(id, [this](unsigned cmd) { OnPlayFile(cmd); }, [this](CCmdUI& ui) { ui.Enable(CanPlayFile(ui.id)); });
  m_slider = slider;
  if (m_slider) {
    m_slider->SetOwner(this);
    // The filter lets eventFilter see the mouse release that ends a drag.
    m_slider->installEventFilter(this);
  }
}

int CPlayer::GetPlayerKind() const { return m_frame.GetPlayerKind(); }

// Falls back to the head of the list when no row is selected; null when the list is empty.
CTrackItem* CPlayer::GetSelectedOrFirstItem() const {
  const int row = m_frame.GetSelectedTrackIndex();
  if (CTrackItem* item = row >= 0 ? GetTrackItemAt(row) : nullptr) return item;
  return theTrackList;
}

// The search includes `from` itself, so callers that want a neighbour pass its next or prev. A
// null start gives null.
CTrackItem* CPlayer::Playable(CTrackItem* from, bool forward, int kind) const {
  for (CTrackItem* i = from; i; i = forward ? i->next : i->prev)
    if (CanPlayTrackItem(kind, -1, i)) return i;
  return nullptr;
}

// StopPlayer returns early when there is no current item, so the state is set to 0 here as well.
// The message comes last, after the display has been brought up to date.
void CPlayer::Fail(const QString& why) {
  StopPlayer();
  thePlayerState = 0;
  m_frame.RefreshAll();
  MsgBox::Show(why.toStdString(), {}, MsgBox::OkOnly | MsgBox::IconError);
}

// Starts the sound and marks the item, but leaves m_current and thePlayerState to the caller. On a
// device or file failure it has already run Fail, so m_current is null afterwards and must not be
// used.
bool CPlayer::PlayItem(CTrackItem* item, int kind) {
  if (kind == PlayerCd) {
    CCdDrive* drive = GetCdDrive();
    drive->PlayTrack(item->cd.trackIndex, 0, 0);
    // A short stretch may be over already; what fails is a device that did not open.
    if (drive->m_mciDevice == 0 || !drive->m_discPresent.load()) {
      // trackIndex counts from zero, people count from one: index 4 is reported as track 5.
      Fail(Format(Lng(kStrCannotPlayTrack), {item->cd.trackIndex + 1}));
      return false;
    }
  } else if (kind >= PlayerWav && kind <= PlayerWma) {
    const CStr path = PathOf(*item, kind);
    if (!m_external.PlayFile(path)) {
      const QString why = m_external.GetKind() == CExternalPlayer::KindNone
                              ? Lng(kStrNoFilePlayerChosen)
                              : QString::fromStdString(m_external.Error());
      Fail(Format(Lng(kStrCannotPlayFile), {QString::fromUtf8(path.GetText()), why}));
      return false;
    }
  } else {
    return false;
  }
  item->playState = kind + 1;
  return true;
}

// column picks the kStates entry: 0 for a single item, 1 for playing all. The range check on the
// kind must come first because it also indexes that table.
bool CPlayer::StartPlaying(CTrackItem* first, int column) {
  const int kind = GetPlayerKind();
  if (kind < PlayerCd || kind > PlayerWma) return false;
  // Set before PlayItem, so that a failure there can reset this item through StopPlayer.
  m_current = first;
  if (!m_current) return false;
  // Read again at each start, so a changed choice of player takes effect with the next play.
  if (kind != PlayerCd) m_external.SelectPlayer(Profile::GetInt("Settings", "ExternalPlayerID", 1));
  if (!PlayItem(m_current, kind)) return false;
  thePlayerState = kStates[kind][column];
  m_frame.RefreshAll();
  m_timer.start();
  return true;
}

void CPlayer::OnPlay() {
  CWaitCursor wait;
  OnPlayerStop();
  CTrackItem* item = GetSelectedOrFirstItem();
  const int kind = GetPlayerKind();
  // If the chosen item has nothing to play for this kind, the next one down the list that has is
  // taken.
  if (item && !CanPlayTrackItem(kind, -1, item)) item = Playable(item, true, kind);
  StartPlaying(item, 0);
}

void CPlayer::OnPlayAll() {
  CWaitCursor wait;
  // Items without a file of the kind, and data tracks, are passed over.
  StartPlaying(Playable(theTrackList, true, GetPlayerKind()), 1);
}

void CPlayer::OnPlayPrevious() { Step(false); }

void CPlayer::OnPlayNext() { Step(true); }

// Moves from the playing item, not from the selected row. The sound is stopped even without a
// current item, but then nothing new starts.
void CPlayer::Step(bool forward) {
  CWaitCursor wait;
  const int kind = GetPlayerKind();
  if (kind == PlayerCd) GetCdDrive()->StopPlayback();
  else if (kind >= PlayerWav && kind <= PlayerWma) m_external.SendCommand(CExternalPlayer::CmdStop);
  else return;
  if (!m_current) return;
  // Without a playable item that way the same item plays again from its start.
  if (CTrackItem* other = Playable(forward ? m_current->next : m_current->prev, forward, kind)) {
    // The old item must go idle before m_current moves on: StopPlayer resets only the current
    // item, so this one would otherwise stay marked as playing.
    m_current->playState = PlayIdle;
    m_current = other;
  }
  PlayItem(m_current, kind);
  m_frame.RefreshAll();
}

void CPlayer::OnPlayerStop() {
  if (thePlayerState.load() == 0 && !m_current) return;
  CWaitCursor wait;
  // Both the drive and the external player are stopped without asking for the kind, so this works
  // even if the kind was changed after playback began.
  GetCdDrive()->StopPlayback();
  m_external.SendCommand(CExternalPlayer::CmdStop);
  StopPlayer();
}

// Resets only the state and the display; it sends no stop to a device. Callers that need silence
// stop the device themselves, as OnPlayerStop does.
void CPlayer::StopPlayer() {
  m_timer.stop();
  if (!m_current) return;
  // The row has to be looked up while m_current is still set; a negative row means there is no row
  // to update.
  const int row = GetTrackItemIndex(m_current);
  m_current->playState = PlayIdle;
  if (row >= 0) SetRowStatus(row, QString::fromUtf8(m_current->GetStatusText().GetText()));
  m_current = nullptr;
  m_dragging = false;
  if (CTrackwrightStatusBar* bar = m_frame.GetStatusBar()) bar->SetMessageText(QString());
  MoveMarker(0);
  thePlayerState = 0;
  m_frame.RefreshAll();
}

void CPlayer::OnPause() {
  if (!m_current) return;
  CWaitCursor wait;
  const int kind = GetPlayerKind();
  if (kind < PlayerCd || kind > PlayerWma) return;
  if (m_current->playState == PlayPaused) {
    m_current->playState = kind + 1;
    thePlayerState = m_stateBeforePause;
  } else {
    // Remembers whether one item or all were playing. With the row {4, 5, 6}, playing all goes
    // from 5 to 6 and back to 5; without this, resuming could not tell 4 from 5.
    m_stateBeforePause = thePlayerState.load();
    m_current->playState = PlayPaused;
    thePlayerState = kStates[kind][2];
  }
  if (kind == PlayerCd) GetCdDrive()->TogglePause(m_current->cd.trackIndex);
  else m_external.SendCommand(CExternalPlayer::CmdPause);
  m_frame.RefreshAll();
}

void CPlayer::SetRowStatus(int row, const QString& text) {
  // Kept even when no hook is set, so the last text is still known.
  m_rowText = text;
  if (m_rowHook) m_rowHook(row, text);
}

// Runs on each tick: reads the position, then either shows it or handles the end of the item. It
// stays out of the way during a drag, or it would overwrite the rewind time and pull the marker
// back.
void CPlayer::OnPlayerTimer() {
  if (!m_current || m_current->playState == PlayIdle || m_dragging) return;
  const bool paused = m_current->playState == PlayPaused;
  if (!paused && (m_current->playState < PlayCd || m_current->playState > PlayWma)) return;
  const int row = GetTrackItemIndex(m_current);
  if (row < 0) return;
  const int kind = GetPlayerKind();
  int minutes = 0, seconds = 0;
  bool ended = false;
  if (kind == PlayerCd) {
    CCdDrive* drive = GetCdDrive();
    uint32_t tmsf = 0;
    // The track number in the position counts from one and trackIndex from zero, so index 4 is
    // expected to report track 5; any other track means this one is over.
    CdPlayer::GetPosition(drive->m_mciDevice, &tmsf);
    minutes = TmsfMinutes(tmsf);
    seconds = TmsfSeconds(tmsf);
    // The disc plays on into the next track: a tick that comes late still sees the end.
    ended = !paused && (TmsfTrack(tmsf) != m_current->cd.trackIndex + 1 || !CdPlayer::IsPlaying(drive->m_mciDevice));
  } else if (kind >= PlayerWav && kind <= PlayerWma) {
    ExternalPlayerStatus status;
    m_external.GetStatus(status);
    minutes = status.positionMinutes;
    seconds = status.positionSeconds;
    // Only the built-in player is asked whether it still plays. For other players the end is
    // judged by the play time alone.
    const CFilePlayer* own = m_external.GetKind() == CExternalPlayer::KindBuiltIn ? m_external.GetFilePlayer() : nullptr;
    ended = !paused && own && !own->IsPlaying();
  } else {
    return;
  }
  const int playTime = m_current->seconds;
  // The extra second ends an item just before its full length: with 200 seconds, 3:18 still counts
  // as playing and 3:19 as ended.
  if (!ended && minutes * 60 + seconds + 1 < playTime) {
    const QString title = QString::fromUtf8(m_current->tags.title.GetText());
    SetRowStatus(row, Format(Lng(paused ? kStrPauseTime : kStrPlayTime), {minutes, seconds}));
    if (CTrackwrightStatusBar* bar = m_frame.GetStatusBar())
      bar->SetMessageText(Format(Lng(paused ? kStrPauseFileTime : kStrPlayFileTime),
                                 {title, minutes, seconds, playTime / 60, playTime % 60}));
    if (m_slider) {
      // The slider reports what these move, too: none of it is a seek.
      m_movingMarker = true;
      // The slider works in whole seconds, so marker positions can be used as times directly.
      m_slider->SetPageSize(10);
      m_slider->SetTicFreq(30);
      m_slider->SetRange(0, playTime, false);
      m_slider->SetMarkerPos(minutes * 60 + seconds, 0);
      m_movingMarker = false;
    }
    return;
  }
  // The item has reached its end.
  m_current->playState = PlayIdle;
  if (kind == PlayerCd) GetCdDrive()->StopPlayback();
  const int state = thePlayerState.load();
  CTrackItem* next = IsPlayAllState(state) ? Playable(m_current->next, true, kind) : nullptr;
  SetRowStatus(row, QString::fromUtf8(m_current->GetStatusText().GetText()));
  if (next) {
    m_current = next;
    // The row is updated only on success, since after a failure m_current is null. The timer and
    // thePlayerState carry on unchanged for the new item.
    if (PlayItem(m_current, kind)) {
      SetRowStatus(GetTrackItemIndex(m_current), QString::fromUtf8(m_current->GetStatusText().GetText()));
      m_frame.RefreshAll();
    }
    return;
  }
  thePlayerState = 0;
  StopPlayer();
}

// Shows the time the marker points at without seeking yet: 125 is shown as 2 minutes and 5
// seconds. Setting m_dragging silences the timer until Seek clears it.
void CPlayer::ShowRewind(int p) {
  static const QString cell = Lng(kStrRewindTime);
  static const QString message = Lng(kStrRewindFileTime);
  m_dragging = true;
  if (!m_current) return;
  const int row = GetTrackItemIndex(m_current);
  if (row >= 0) SetRowStatus(row, Format(cell, {p / 60, p % 60}));
  const int playTime = m_current->seconds;
  if (CTrackwrightStatusBar* bar = m_frame.GetStatusBar())
    bar->SetMessageText(Format(message, {QString::fromUtf8(m_current->tags.title.GetText()), p / 60, p % 60,
                                         playTime / 60, playTime % 60}));
}

// Takes seconds. For 125 the drive gets 2 minutes and 5 seconds within the track, a file player
// 125000 ms. m_dragging is cleared even when nothing was sought, or the timer would stay silent.
void CPlayer::Seek(int p) {
  const int kind = GetPlayerKind();
  if (m_current && kind == PlayerCd) GetCdDrive()->PlayTrack(m_current->cd.trackIndex, p / 60, p % 60);
  else if (m_current && kind >= PlayerWav && kind <= PlayerWma) m_external.Seek(p * 1000);
  m_dragging = false;
}

void CPlayer::OnPositionScroll(int code, int position) {
  if (!IsPlayingState(thePlayerState.load())) return;
  switch (code) {
    case ThumbTrack: ShowRewind(position); break;
    case ThumbPosition: Seek(position); break;
    case EndScroll: Seek(m_slider ? m_slider->GetMarkerPos(0) : position); break;
    case LineUp: case LineDown: case PageUp: case PageDown: case Top: case Bottom:
      ShowRewind(m_slider ? m_slider->GetMarkerPos(0) : position);
      break;
    default: break;
  }
}

void CPlayer::MoveMarker(int position) {
  if (!m_slider) return;
  // The slider reports every move, also this one: it is no seek.
  m_movingMarker = true;
  m_slider->SetMarkerPos(position, 0);
  m_movingMarker = false;
}

long CPlayer::OnMarkerMoved(CMarkerSliderCtrl& slider) {
  // Moves made by MoveMarker or the timer end here; without this test each tick would seek.
  if (m_movingMarker) return 0;
  // A drag reports the thumb as it moves; the release seeks (eventFilter). A click or a key
  // moves the marker in one step and seeks at once.
  if (slider.GetPressedMarker()) {
    OnPositionScroll(ThumbTrack, slider.GetMarkerPos(0));
  } else {
    // LineDown stands for any move in one step; the direction does not matter, because ShowRewind
    // works from the position alone.
    OnPositionScroll(LineDown, slider.GetMarkerPos(0));
    OnPositionScroll(EndScroll, slider.GetMarkerPos(0));
  }
  return 0;
}

bool CPlayer::eventFilter(QObject* watched, QEvent* event) {
  // m_dragging limits this to a release that ends a drag; a click in one step has already sought
  // and cleared the flag.
  if (watched == m_slider && event->type() == QEvent::MouseButtonRelease && m_dragging)
    OnPositionScroll(ThumbPosition, m_slider->GetMarkerPos(0));
  return QObject::eventFilter(watched, event);
}

void CPlayer::OnCdPlaybackNotify(unsigned flags, uint32_t deviceId) {
  // The disc played to its end, or the play failed. This runs on the CD player's thread: the
  // main thread finds the player again, which may be gone by then.
  if (flags != kCdNotifySuccessful && flags != kCdNotifyFailure) return;
  // Only plain values are captured, never this, because the object may be destroyed before the
  // main thread runs the call.
  MainThread::Post([flags, deviceId] {
    CPlayer* player = g_notifiedPlayer;
    // A late notice is dropped when the user has since changed to another kind of player.
    if (!player || player->GetPlayerKind() != PlayerCd) return;
    if (flags == kCdNotifySuccessful)
      player->StopPlayer();
    else
      player->OnCdOutputFailed(deviceId);
  });
}

void CPlayer::OnCdOutputFailed(uint32_t deviceId) {
  CCdDrive* drive = GetCdDrive();
  // Only the play that is shown; a failed read keeps its old handling.
  if (!m_current || deviceId == 0 || drive->m_mciDevice != deviceId) return;
  // The reason is fetched before StopPlayback, while the drive still holds the device it belongs
  // to.
  const std::string reason = CdPlayer::GetOutputError(deviceId);
  if (reason.empty()) return;
  drive->StopPlayback();
  Fail(Format(Lng(kStrAudioOutputFailed), {QString::fromUtf8(reason.c_str())}));
}

void CPlayer::OnPlayerFormatChanged() {
  OnPlayerStop();
  if (m_frame.GetCurrentTab() == 0) m_frame.RefreshCurrentTab();
}

namespace {
// Gives -1 for a command that plays no file; callers accept only kinds above 0.
int KindOfFileCommand(unsigned command) {
  switch (command) {
    case kCmdPlayWav: return PlayerWav;
    case kCmdPlayMp3: return PlayerMp3;
    case kCmdPlayOgg: return PlayerOgg;
    case kCmdPlayWma: return PlayerWma;
    default: return -1;
  }
}
}  // namespace

// Used to enable the menu commands: the list tab must be showing and the item must have a file of
// that kind.
bool CPlayer::CanPlayFile(unsigned command) const {
  const bool listTab = m_frame.GetCurrentTab() == 0;
  const CTrackItem* item = GetSelectedOrFirstItem();
  const int kind = KindOfFileCommand(command);
  return listTab && item && kind > 0 && CanPlayTrackItem(kind, -1, item);
}

// Opens the file through m_open, by default the desktop's own application, so m_current, the timer
// and the play state are not touched.
void CPlayer::OnPlayFile(unsigned command) {
  const int kind = KindOfFileCommand(command);
  const CTrackItem* item = GetSelectedOrFirstItem();
  if (!item || kind <= 0 || !CanPlayTrackItem(kind, -1, item)) return;
  m_open(QString::fromUtf8(PathOf(*item, kind).GetText()));
}
