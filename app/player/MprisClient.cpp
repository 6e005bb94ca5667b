/*
 * Controls a desktop media player through blocking D-Bus calls. Each command first passes Ready,
 * which keeps the service name in m_player and searches the bus only when that name is empty.
 * Properties are read through Property, which the position and length queries build on. Failed
 * calls leave their reason in m_error. MPRIS counts time in microseconds, while callers here deal
 * in milliseconds, so each value is converted at this border.
 */
#include "app/player/MprisClient.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>

#include "core/Lng.h"
#include "resources/StringIds.h"

namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// In milliseconds; a player that does not answer can hold the calling thread this long for each
// call.
constexpr int kTimeoutMs = 5000;

QString Text(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }

}  // namespace

CMprisClient::CMprisClient() : CMprisClient(QDBusConnection::sessionBus()) {}

CMprisClient::CMprisClient(const QDBusConnection& bus) : m_bus(bus) {}

bool CMprisClient::FindPlayer() {
  // Cleared first, so a failed search leaves no old name behind for Ready to accept.
  m_player.clear();
  if (!m_bus.isConnected()) {
    m_error = Text(kStrNoSessionBus);
    return false;
  }
  QDBusConnectionInterface* names = m_bus.interface();
  const QDBusReply<QStringList> reply = names ? names->registeredServiceNames() : QDBusReply<QStringList>();
  QStringList players;
  if (reply.isValid())
    for (const QString& name : reply.value())
      if (name.startsWith(QString(kRoot) + '.')) players << name;
  if (players.isEmpty()) {
    m_error = Text(kStrNoMediaPlayerAnswers);
    return false;
  }
  // Sorted so that the choice among several players does not depend on the order in which the bus
  // lists them.
  players.sort();
  m_player = players.first();
  return true;
}

bool CMprisClient::Ready() { return !m_player.isEmpty() || FindPlayer(); }

bool CMprisClient::Call(const char* method) {
  if (!Ready()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(m_player, kPath, kPlayer, method);
  const QDBusMessage answer = m_bus.call(call, QDBus::Block, kTimeoutMs);
  if (answer.type() == QDBusMessage::ErrorMessage) {
    m_error = answer.errorMessage();
    m_player.clear();  // it may have quit: look again next time
    return false;
  }
  return true;
}

bool CMprisClient::OpenUri(const QString& uri) {
  if (!Ready()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(m_player, kPath, kPlayer, "OpenUri");
  call << uri;
  const QDBusMessage answer = m_bus.call(call, QDBus::Block, kTimeoutMs);
  if (answer.type() == QDBusMessage::ErrorMessage) {
    m_error = answer.errorMessage();
    return false;
  }
  return true;
}

// Returns an invalid QVariant on any failure, which callers must test for. The value arrives
// wrapped in a D-Bus variant, so it is unwrapped once before it is returned.
QVariant CMprisClient::Property(const char* name) {
  if (!Ready()) return {};
  QDBusMessage call = QDBusMessage::createMethodCall(m_player, kPath, kProperties, "Get");
  call << QString(kPlayer) << QString(name);
  const QDBusMessage answer = m_bus.call(call, QDBus::Block, kTimeoutMs);
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
    m_error = answer.errorMessage();
    return {};
  }
  return answer.arguments().first().value<QDBusVariant>().variant();
}

std::optional<int64_t> CMprisClient::PositionMs() {
  const QVariant v = Property("Position");
  if (!v.isValid()) return std::nullopt;
  // Microseconds to milliseconds: 2500000 gives 2500.
  return v.toLongLong() / 1000;
}

namespace {
// Qt leaves a map nested inside a variant as a raw QDBusArgument, which has to be streamed out by
// hand. An invalid input ends as an empty map, so lookups simply find nothing.
QVariantMap Demarshal(const QVariant& v) {
  if (v.canConvert<QDBusArgument>()) {
    QVariantMap map;
    v.value<QDBusArgument>() >> map;
    return map;
  }
  return v.toMap();
}
}  // namespace

std::optional<int64_t> CMprisClient::LengthMs() {
  const QVariantMap meta = Demarshal(Property("Metadata"));
  // A player may leave the length out, for example for a live stream; that is no value rather than
  // 0.
  if (!meta.contains("mpris:length")) return std::nullopt;
  return meta.value("mpris:length").toLongLong() / 1000;
}

bool CMprisClient::SetPositionMs(int64_t ms) {
  const QVariantMap meta = Demarshal(Property("Metadata"));
  if (!Ready()) return false;
  QDBusMessage call;
  const QVariant track = meta.value("mpris:trackid");
  if (track.isValid()) {
    // SetPosition needs the current track's id; without one only the relative Seek is left.
    call = QDBusMessage::createMethodCall(m_player, kPath, kPlayer, "SetPosition");
    // The track id may come as an object path or as a plain string; an empty object path means the
    // string form is used. A target of 90000 ms is sent as 90000000.
    call << QVariant::fromValue(QDBusObjectPath(track.value<QDBusObjectPath>().path().isEmpty()
                                                    ? track.toString()
                                                    : track.value<QDBusObjectPath>().path()))
         << static_cast<qlonglong>(ms * 1000);
  } else {
    const std::optional<int64_t> now = PositionMs();
    if (!now) return false;
    call = QDBusMessage::createMethodCall(m_player, kPath, kPlayer, "Seek");
    // Seek takes a signed offset: from 30000 ms to 45000 sends 15000000, back to 10000 sends
    // -20000000.
    call << static_cast<qlonglong>((ms - *now) * 1000);
  }
  const QDBusMessage answer = m_bus.call(call, QDBus::Block, kTimeoutMs);
  if (answer.type() == QDBusMessage::ErrorMessage) {
    m_error = answer.errorMessage();
    return false;
  }
  return true;
}

bool CMprisClient::Quit() {
  if (!Ready()) return false;
  const QDBusMessage answer =
      m_bus.call(QDBusMessage::createMethodCall(m_player, kPath, kRoot, "Quit"), QDBus::Block, kTimeoutMs);
  // The name is dropped whatever the answer was, so the next command searches the bus again.
  m_player.clear();
  return answer.type() != QDBusMessage::ErrorMessage;
}
