// The player of files: the desktop's media player over MPRIS (kind 1), or the program's own file
// player (kind 2). The commands keep the numbers the view sends.
#pragma once

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <string>

#include "core/Str.h"

class CFilePlayer;
class CMprisClient;

struct ExternalPlayerStatus {
  int positionMinutes = 0;
  int positionSeconds = 0;
  int positionMilliseconds = 0;
  int lengthMinutes = 0;
  int lengthSeconds = 0;
  int sampleRate = 0;
  int bitrate = 0;
  int channels = 0;
};

class CExternalPlayer {
public:
  enum Kind { KindNone = 0, KindDesktop = 1, KindBuiltIn = 2 };
  enum Command {
    CmdLaunch = 1, CmdClose = 40001, CmdPrevious = 40044, CmdPlay = 40045,
    CmdPause = 40046, CmdStop = 40047, CmdNext = 40048,
  };

  CExternalPlayer();
  ~CExternalPlayer();

  // Kind 1: the desktop player, started by "Settings" "MediaPlayerProgram" or the first of the
  // usual players on the search path; 1, or -1 when none is known. Kind 2: 2. Others: -1.
  int SelectPlayer(int kind);
  bool FindTargetWindow();
  int SendCommand(int command);
  void OpenFile(const CStr& path);
  // false when the file could not be handed to a player; Error() says why.
  bool PlayFile(const CStr& path);
  int Seek(int milliseconds);
  int GetStatus(ExternalPlayerStatus& status);

  int GetKind() const { return m_kind; }
  const std::string& Error() const { return m_error; }
  CFilePlayer* GetFilePlayer() const { return m_filePlayer.get(); }
  // The bus the desktop player is looked for on (the session bus by default).
  void SetBus(std::function<QDBusConnection()> bus);

private:
  CMprisClient& Mpris();

  int m_kind = KindNone;
  std::string m_programPath;
  std::string m_error;
  std::function<QDBusConnection()> m_bus;
  std::unique_ptr<CMprisClient> m_mpris;
  std::unique_ptr<CFilePlayer> m_filePlayer;
  bool m_hasTarget = false;
  int64_t m_launched = 0;  // the player process the launch command started
};

// The program that the desktop player kind starts when none runs.
std::string GetMediaPlayerProgram();
