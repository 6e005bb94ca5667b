// The desktop player over MPRIS: a session bus of the test's own (dbus-daemon) with a small fake
// player that records the calls it gets; and what the commands say without a bus or a player.
#include "app/player/ExternalPlayer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <mutex>

#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace {

// Answers the MPRIS calls the program makes and records them as "Interface.Member args".
class FakePlayer : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QString line = message.interface().section('.', -1) + "." + message.member();
    for (const QVariant& a : message.arguments()) line += " " + a.toString();
    QDBusMessage reply = message.createReply();
    if (message.member() == "Get") {
      const QString name = message.arguments().value(1).toString();
      if (name == "Position") {
        reply << QVariant::fromValue(QDBusVariant(QVariant::fromValue(qlonglong(83'250'000))));
      } else if (name == "Metadata") {
        QVariantMap meta;
        meta["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath("/org/trackwright/track/1"));
        meta["mpris:length"] = QVariant::fromValue(qlonglong(185'000'000));
        reply << QVariant::fromValue(QDBusVariant(meta));
      }
    } else if (message.member() == "SetPosition") {
      line = "Player.SetPosition " + message.arguments().value(0).value<QDBusObjectPath>().path() + " " +
             message.arguments().value(1).toString();
    }
    {
      std::lock_guard lock(mutex);
      calls << line;
    }
    connection.send(reply);
    return true;
  }
  // Deep copies: the player's thread keeps no share in what the test goes on to change.
  QStringList Calls() {
    std::lock_guard lock(mutex);
    QStringList copy;
    for (const QString& call : calls) copy << QString(call.constData(), call.size());
    return copy;
  }

private:
  std::mutex mutex;
  QStringList calls;
};

// The fake player on its own thread, so that the program's blocking calls get their answers.
class FakePlayerThread : public QThread {
public:
  // The player answers on this thread, but is made and destroyed with the thread object, on the
  // test's thread, which reads its record.
  explicit FakePlayerThread(QString address) : m_address(std::move(address)) { fake.moveToThread(this); }
  FakePlayer fake;
  FakePlayer* player = &fake;
  std::atomic<bool> ready{false};

protected:
  void run() override {
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, "fake-player");
    bus.registerVirtualObject("/org/mpris/MediaPlayer2", &fake);
    bus.registerService("org.mpris.MediaPlayer2.fakeplayer");
    ready = true;
    exec();
    bus.unregisterObject("/org/mpris/MediaPlayer2");
    QDBusConnection::disconnectFromBus("fake-player");
  }

private:
  QString m_address;
};

class MprisTest : public ::testing::Test, public guitest::WithApp {
protected:
  static void SetUpTestSuite() {
    daemon = new QProcess;
    daemon->start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon->waitForStarted(20000));
    ASSERT_TRUE(guitest::WaitUntil([] { return daemon->waitForReadyRead(100) || daemon->canReadLine(); }))
        << daemon->readAllStandardError().toStdString();
    address = QString::fromUtf8(daemon->readLine()).trimmed();
  }
  static void TearDownTestSuite() {
    daemon->terminate();
    daemon->waitForFinished(20000);
    delete daemon;
    daemon = nullptr;
  }
  // No player program on the search path: the launch command starts no real player.
  void SetUp() override {
    path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(empty.Str()));
  }
  void TearDown() override {
    qputenv("PATH", path);
    if (fake) {
      fake->quit();
      fake->wait();
    }
  }
  void StartFakePlayer() {
    fake = std::make_unique<FakePlayerThread>(address);
    fake->start();
    ASSERT_TRUE(guitest::WaitUntil([this] { return fake->ready.load(); }));
  }
  CExternalPlayer& Player(const QString& busAddress) {
    player.SetBus([busAddress] { return QDBusConnection::connectToBus(busAddress, "program"); });
    EXPECT_EQ(player.SelectPlayer(CExternalPlayer::KindDesktop), -1);  // none to start
    return player;
  }

  static inline QProcess* daemon = nullptr;
  static inline QString address;
  testsupport::ScopedProfile profile;
  testsupport::TempDir empty;
  QByteArray path;
  std::unique_ptr<FakePlayerThread> fake;
  CExternalPlayer player;
};

TEST_F(MprisTest, TheCommandsReachThePlayerOnTheSessionBus) {
  StartFakePlayer();
  CExternalPlayer& p = Player(address);
  ASSERT_TRUE(p.PlayFile("/music/One & Two.ogg")) << p.Error();
  EXPECT_EQ(p.SendCommand(CExternalPlayer::CmdPause), 0);
  EXPECT_EQ(p.SendCommand(CExternalPlayer::CmdNext), 0);
  EXPECT_EQ(p.SendCommand(CExternalPlayer::CmdPrevious), 0);
  EXPECT_EQ(p.Seek(61500), 0);
  ExternalPlayerStatus status;
  ASSERT_EQ(p.GetStatus(status), 0);
  EXPECT_EQ(status.positionMinutes, 1);
  EXPECT_EQ(status.positionSeconds, 23);
  EXPECT_EQ(status.positionMilliseconds, 250);
  EXPECT_EQ(status.lengthMinutes, 3);
  EXPECT_EQ(status.lengthSeconds, 5);
  EXPECT_EQ(p.SendCommand(CExternalPlayer::CmdStop), 0);
  EXPECT_EQ(p.SendCommand(CExternalPlayer::CmdClose), 0);
  QStringList calls = fake->player->Calls();
  calls.removeAll("Properties.Get org.mpris.MediaPlayer2.Player Metadata");
  calls.removeAll("Properties.Get org.mpris.MediaPlayer2.Player Position");
  const QStringList expected{"Player.OpenUri file:///music/One%20&%20Two.ogg", "Player.Play",
                             "Player.PlayPause", "Player.Next", "Player.Previous",
                             "Player.SetPosition /org/trackwright/track/1 61500000", "Player.Stop",
                             "MediaPlayer2.Quit"};
  EXPECT_EQ(calls.join(" | ").toStdString(), expected.join(" | ").toStdString());
}

TEST_F(MprisTest, WithoutAPlayerOrABusTheCommandsSaySo) {
  CExternalPlayer& p = Player(address);  // a bus, but no player on it
  EXPECT_FALSE(p.PlayFile("/music/a.wav"));
  EXPECT_EQ(p.Error(), "No desktop media player answers on the session bus.");
  EXPECT_EQ(p.SendCommand(CExternalPlayer::CmdPlay), -1);

  CExternalPlayer none;
  none.SetBus([] { return QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nobus"); });
  none.SelectPlayer(CExternalPlayer::KindDesktop);
  EXPECT_FALSE(none.PlayFile("/music/a.wav"));
  EXPECT_EQ(none.Error(), "There is no session bus: the desktop media player cannot be reached.");
  ExternalPlayerStatus status;
  EXPECT_EQ(none.GetStatus(status), -1);
  EXPECT_EQ(none.Seek(1000), -1);
}

}  // namespace
