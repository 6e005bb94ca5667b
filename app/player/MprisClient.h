// The desktop media player, reached over MPRIS on the session bus: the first player that names
// itself "org.mpris.MediaPlayer2.*" gets the commands.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <optional>

class CMprisClient {
public:
  // The session bus of the desktop.
  CMprisClient();
  explicit CMprisClient(const QDBusConnection& bus);

  bool IsBusConnected() const { return m_bus.isConnected(); }
  // Looks for a player; false when the bus is missing or no player is on it.
  bool FindPlayer();
  const QString& PlayerName() const { return m_player; }

  // org.mpris.MediaPlayer2.Player: Previous, Play, Pause, PlayPause, Stop, Next.
  bool Call(const char* method);
  bool OpenUri(const QString& uri);
  // Moves to the position within the current track.
  bool SetPositionMs(int64_t ms);
  std::optional<int64_t> PositionMs();
  std::optional<int64_t> LengthMs();
  // org.mpris.MediaPlayer2.Quit.
  bool Quit();

  // Why the last call failed, for the user.
  const QString& LastError() const { return m_error; }

private:
  bool Ready();
  QVariant Property(const char* name);

  QDBusConnection m_bus;
  QString m_player;
  QString m_error;
};
