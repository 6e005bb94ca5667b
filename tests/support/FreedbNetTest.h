// What the freedb network tests share: a configuration folder of their own (so CDPLAYER.INI
// and the local database live in temporary folders), the program fields of the hello line,
// connection options pointing at the test server, the fixture over the server with its one
// album, helpers for the log lines, and a few timing helpers. Header-only: used by tests that
// link tw_freedb.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/FileVersionInfo.h"
#include "freedb/AlbumInfo.h"
#include "freedb/AlbumList.h"
#include "freedb/CddbOptions.h"
#include "freedb/CddbpSource.h"
#include "freedb/TcpSocket.h"
#include "platform/Profile.h"
#include "tests/support/FreedbFakes.h"
#include "tests/support/FreedbServer.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

// The xmcd entry of a three-track album, as a freedb database holds it.
inline std::string RockEntry(const std::string& title = "Test \xC3\x81lbum") {
  return "# xmcd\n#\n# Track frame offsets:\n#\t150\n#\t18901\n#\t40263\n#\n"
         "# Disc length: 820 seconds\n#\n# Revision: 0\n# Submitted via: handmade 1.0\n#\n"
         "DISCID=19033203\nDTITLE=Test Artist / " +
         title +
         "\nDYEAR=1999\nDGENRE=Rock\nTTITLE0=First\nTTITLE1=Second\nTTITLE2=Third\nEXTD=\n"
         "EXTT0=\nEXTT1=\nEXTT2=\nPLAYORDER=\n";
}

// The track start frames and disc length of RockEntry's disc.
inline const std::vector<int> kFrames = {150, 18901, 40263};
inline constexpr int kLength = 820;

// A record naming the entry to read: its category and disc id (RockEntry's by default).
inline CAlbumInfo EntryToRead(const std::string& category = "rock",
                              const std::string& discId = "19033203") {
  CAlbumInfo album;
  album.SetCategory(category);
  album.SetDiscId(discId);
  return album;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The "[ERR]" lines of a log.
inline std::vector<std::string> ErrorLines(const std::vector<std::string>& lines) {
  std::vector<std::string> errors;
  for (const std::string& line : lines)
    if (line.rfind("[ERR]", 0) == 0) errors.push_back(line);
  return errors;
}

// Sets an environment variable for the object's lifetime.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_had)
      ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }

private:
  std::string m_name, m_old;
  bool m_had = false;
};

// A configuration folder of its own, the local database below it, and the version fields of
// the hello line taken from the test server program.
class FreedbEnvironment {
public:
  FreedbEnvironment() : m_env("TRACKWRIGHT_CONFIG_DIR", m_config.Str()) {
    theVersionInfo.Load(FreedbTestServer::ExecutablePath(), false);
    Profile::WriteString("FreeDB", "LocalDBPath", m_config.Folder() + "db/");
  }
  ~FreedbEnvironment() {
    Profile::DeleteSection("FreeDB");
    theVersionInfo.Free();
  }
  std::string ConfigFolder() const { return m_config.Folder(); }
  std::string CdPlayerIni() const { return m_config.File("CDPLAYER.INI"); }
  std::string LocalDb() const { return m_config.Folder() + "db/"; }

  // Points the options at the server (cddbp or HTTP); SaveOptions writes them to CDPLAYER.INI.
  static void Configure(CCddbOptions& options, const FreedbTestServer& server, bool http,
                        unsigned timeout = 30) {
    options.remoteServer = "127.0.0.1";
    options.remotePort = std::to_string(http ? server.HttpPort() : server.CddbpPort());
    options.httpPath = "/~cddb/cddb.cgi";
    options.timeout = static_cast<int>(timeout);
    options.useHttp = http;
    options.submitEmailAddress = "tester@example.invalid";
  }
  void SaveOptions(const FreedbTestServer& server, bool http, unsigned timeout = 30) {
    CCddbOptions options(CCddbOptions::NoLoad{});
    options.SetFile(CdPlayerIni());
    Configure(options, server, http, timeout);
    ASSERT_TRUE(options.Save());
  }
  static void PointWebSiteAt(const FreedbTestServer& server) {
    Profile::WriteString("FreeDB", "WebHost", "127.0.0.1");
    Profile::WriteString("FreeDB", "WebPort", std::to_string(server.HttpPort()));
  }

private:
  TempDir m_config;
  ScopedEnv m_env;
};

// The fixture of the tests that talk to the freedb test server: an environment of their own
// and a server whose database holds RockEntry in "rock" and an empty "misc".
class FreedbServerTest : public ::testing::Test {
protected:
  FreedbServerTest() {
    m_server.AddEntry("rock", "19033203", RockEntry());
    m_server.AddCategory("misc");
  }
  // Starts the server with the script and stores connection options for it in CDPLAYER.INI.
  bool Start(const std::string& script = {}, bool http = false) {
    if (!m_server.Start(script)) return false;
    m_env.SaveOptions(m_server, http);
    return true;
  }

  FreedbEnvironment m_env;
  FreedbTestServer m_server;
};

// The fixture of the network album-source tests: connection options, a log window and a stop
// request of their own.
class FreedbSourceTest : public FreedbServerTest {
protected:
  // Points the source at the server (cddbp or HTTP), with the test's log and stop request.
  void PrepareSource(CNetAlbumSource& source, bool http, unsigned timeout) {
    FreedbEnvironment::Configure(m_options, m_server, http, timeout);
    source.SetOptions(&m_options);
    source.SetLogSink(&m_log);
    source.SetStopFlag(&m_stop);
  }

  CCddbOptions m_options{CCddbOptions::NoLoad{}};
  RecordingLogWindow m_log;
  std::atomic<int> m_stop{0};
};

// Milliseconds since construction.
class Stopwatch {
public:
  double Ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
        .count();
  }

private:
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// Sets the flag after a delay, on a thread of its own.
class DelayedStop {
public:
  DelayedStop(std::atomic<int>& flag, int ms)
      : m_thread([&flag, ms] {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          flag.store(1);
        }) {}
  ~DelayedStop() { m_thread.join(); }

private:
  std::thread m_thread;
};

// A query the server answers slowly ends soon after the stop request, logged as a user break.
inline void ExpectStopEndsSlowQuery(CNetAlbumSource& source, std::atomic<int>& stop,
                                    const RecordingLogWindow& log) {
  ASSERT_TRUE(source.Open(false));
  CAlbumInfo album = MakeAlbum("", "", kFrames, kLength);
  CAlbumList results;
  Stopwatch clock;
  {
    DelayedStop delayed(stop, 150);
    EXPECT_FALSE(source.Query(album, results));
  }
  EXPECT_LT(clock.Ms(), kPromptMs);
  EXPECT_EQ(ErrorLines(log.Lines()).back(), "[ERR]Error 105: User break.");
}

// A name resolver that blocks until released, for a name lookup that never answers.
class HangingResolver {
public:
  HangingResolver() {
    m_previous = CTcpSocket::SetNameResolver([this](const std::string&, in_addr&) {
      std::unique_lock lock(m_mutex);
      ++m_calls;
      m_cv.wait(lock, [this] { return m_released; });
      ++m_returned;
      m_cv.notify_all();
      return false;
    });
  }
  ~HangingResolver() {
    {
      std::unique_lock lock(m_mutex);
      m_released = true;
      m_cv.notify_all();
      // The abandoned look-ups still use this object: wait until they have returned.
      m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_returned == m_calls; });
    }
    CTcpSocket::SetNameResolver(m_previous);
  }
  int Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_released = false;
  int m_calls = 0, m_returned = 0;
  CTcpSocket::NameResolver m_previous;
};

}  // namespace testsupport
