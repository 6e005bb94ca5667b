/*
 * Plays files through either a desktop media player reached over MPRIS or the built-in
 * CFilePlayer, behind one set of commands. SelectPlayer must pick the kind first; PlayFile then
 * finds the player, launches it if needed, hands over the file and starts it. FindTargetWindow is
 * the shared test for a reachable player, run again before commands, seeks and status reads
 * because a desktop player can quit at any time. Failures leave their text in m_error, which
 * PlayFile also uses to tell whether OpenFile succeeded.
 */
#include "app/player/ExternalPlayer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <QStandardPaths>
#include <QUrl>

#include "app/player/FilePlayer.h"
#include "app/player/MprisClient.h"
#include "platform/MainThreadInvoker.h"
#include "platform/Profile.h"

namespace {
constexpr int kLaunchWaitMs = 8000;
}  // namespace

std::string GetMediaPlayerProgram() {
  const std::string configured = Profile::GetString("Settings", "MediaPlayerProgram", "");
  // A configured program is returned without checking that it exists; otherwise the first name
  // found on the search path wins.
  if (!configured.empty()) return configured;
  for (const char* name : {"vlc", "audacious", "rhythmbox", "totem", "celluloid", "mpv"}) {
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty()) return found.toStdString();
  }
  return {};
}

CExternalPlayer::CExternalPlayer() : m_bus([] { return QDBusConnection::sessionBus(); }) {}

CExternalPlayer::~CExternalPlayer() = default;

void CExternalPlayer::SetBus(std::function<QDBusConnection()> bus) {
  m_bus = std::move(bus);
  // Drops the client of the old bus; the next Mpris() call creates one on the new bus.
  m_mpris.reset();
}

CMprisClient& CExternalPlayer::Mpris() {
  if (!m_mpris) m_mpris = std::make_unique<CMprisClient>(m_bus());
  return *m_mpris;
}

int CExternalPlayer::SelectPlayer(int kind) {
  if (kind == KindDesktop) {
    // The kind is set even if no program is found and -1 is returned, so a player that is already
    // running can still be reached.
    m_kind = KindDesktop;
    m_programPath = GetMediaPlayerProgram();
    return m_programPath.empty() ? -1 : 1;
  }
  if (kind == KindBuiltIn) {
    m_kind = KindBuiltIn;
    return 2;
  }
  m_kind = KindNone;
  return -1;
}

bool CExternalPlayer::FindTargetWindow() {
  if (m_kind == KindDesktop) {
    m_hasTarget = Mpris().FindPlayer();
    if (!m_hasTarget) m_error = Mpris().LastError().toStdString();
  } else if (m_kind == KindBuiltIn) {
    // The built-in player counts as found once CmdLaunch has created it.
    m_hasTarget = m_filePlayer != nullptr;
  }
  return m_hasTarget;
}

int CExternalPlayer::SendCommand(int command) {
  if (m_kind == KindNone) return -1;
  if (m_kind == KindDesktop) {
    if (command == CmdLaunch) {
      if (m_programPath.empty() || !Mpris().IsBusConnected()) return -1;
      qint64 pid = 0;
      if (!QProcess::startDetached(QString::fromStdString(m_programPath), {}, {}, &pid)) return -1;
      m_launched = pid;
      return 0;
    }
    if (!FindTargetWindow()) return -1;
    bool ok = false;
    switch (command) {
      case CmdClose: ok = Mpris().Quit(); break;
      case CmdPrevious: ok = Mpris().Call("Previous"); break;
      case CmdPlay: ok = Mpris().Call("Play"); break;
      // A toggle, as in the built-in player: a second CmdPause resumes.
      case CmdPause: ok = Mpris().Call("PlayPause"); break;
      case CmdStop: ok = Mpris().Call("Stop"); break;
      case CmdNext: ok = Mpris().Call("Next"); break;
      default: return -1;
    }
    if (!ok) m_error = Mpris().LastError().toStdString();
    return ok ? 0 : -1;
  }
  // The program's own player.
  if (!m_filePlayer) {
    if (command != CmdLaunch) return -1;
    m_filePlayer = std::make_unique<CFilePlayer>();
    m_hasTarget = true;
    return 0;
  }
  switch (command) {
    case CmdClose:
    case CmdStop: m_filePlayer->Stop(); return 0;
    case CmdPause: m_filePlayer->TogglePause(); return 0;
    case CmdPrevious:
    case CmdPlay:
    case CmdNext: return 0;  // a single file: the view picks the items
    default: return -1;
  }
}

void CExternalPlayer::OpenFile(const CStr& path) {
  if (m_kind == KindDesktop) {
    // MPRIS takes a URI, so the path is turned into a percent-encoded file URL: a space becomes
    // %20.
    if (!Mpris().OpenUri(QUrl::fromLocalFile(QString::fromUtf8(path.GetText())).toString(QUrl::FullyEncoded)))
      m_error = Mpris().LastError().toStdString();
  } else if (m_kind == KindBuiltIn && m_filePlayer) {
    if (!m_filePlayer->Play(path.GetText())) m_error = m_filePlayer->Error();
  }
}

bool CExternalPlayer::PlayFile(const CStr& path) {
  m_error.clear();
  if (m_kind == KindNone) return false;
  if (!FindTargetWindow()) {
    // Reset so that a failed launch leaves 0 and the wait below ends at once, not watching the
    // process of an earlier launch.
    m_launched = 0;
    SendCommand(CmdLaunch);
    // A player just started needs a moment before it is on the bus; one that quits is not waited for.
    QElapsedTimer clock;
    clock.start();
    // Signal 0 sends nothing and only tests that the process exists. The loop looks again about
    // every 100 ms, for at most 8 seconds.
    while (!FindTargetWindow() && m_launched > 0 && ::kill(static_cast<pid_t>(m_launched), 0) == 0 &&
           clock.elapsed() < kLaunchWaitMs)
      MainThread::Wait(std::chrono::milliseconds(100));
    // One last look also catches a player that appeared just as the wait ended.
    if (!FindTargetWindow()) {
      if (m_error.empty()) m_error = Mpris().LastError().toStdString();
      return false;
    }
    // The failed looks during the wait left their error texts, which would make the check after
    // OpenFile report a failure.
    m_error.clear();
  }
  OpenFile(path);
  if (!m_error.empty()) return false;
  // The desktop player gets a separate play command after opening the file; the built-in one
  // already starts in OpenFile.
  if (m_kind == KindDesktop && SendCommand(CmdPlay) != 0) return false;
  return true;
}

int CExternalPlayer::Seek(int milliseconds) {
  if (!FindTargetWindow()) return -1;
  if (m_kind == KindDesktop) return Mpris().SetPositionMs(milliseconds) ? 0 : -1;
  if (m_kind == KindBuiltIn) return m_filePlayer->Seek(milliseconds) ? 0 : -1;
  return -1;
}

int CExternalPlayer::GetStatus(ExternalPlayerStatus& status) {
  // KindNone is tested separately because FindTargetWindow does not update m_hasTarget for it and
  // would return the earlier result.
  if (m_kind == KindNone || !FindTargetWindow()) return -1;
  int64_t position = 0, length = 0;
  if (m_kind == KindDesktop) {
    position = Mpris().PositionMs().value_or(0);
    length = Mpris().LengthMs().value_or(0);
  } else {
    position = m_filePlayer->PositionMs();
    length = m_filePlayer->LengthMs();
    // Only the built-in player fills these two; for a desktop player they keep the caller's
    // values.
    status.sampleRate = m_filePlayer->SampleRate();
    status.channels = m_filePlayer->Channels();
  }
  position = std::max<int64_t>(0, position);
  // Position stays in milliseconds while length becomes whole seconds: 185250 ms gives 3 min, 5 s
  // and 250 ms, and a length of 245900 ms gives 245 s, or 4 min 5 s.
  length = std::max<int64_t>(0, length) / 1000;
  status.positionMinutes = static_cast<int>(position / 60000);
  status.positionSeconds = static_cast<int>(position % 60000 / 1000);
  status.positionMilliseconds = static_cast<int>(position % 1000);
  status.lengthMinutes = static_cast<int>(length / 60);
  status.lengthSeconds = static_cast<int>(length % 60);
  return 0;
}
