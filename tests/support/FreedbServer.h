// The freedb test server (tests/support/freedb_server) as a fixture: started on 127.0.0.1 with
// ephemeral ports, a temporary database folder and a script of its own, killed at teardown.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

class FreedbTestServer {
public:
  // Makes the database and record folders; the server is started by Start.
  FreedbTestServer();
  ~FreedbTestServer();
  FreedbTestServer(const FreedbTestServer&) = delete;
  FreedbTestServer& operator=(const FreedbTestServer&) = delete;

  // Starts the server with the script text (see freedb_server/main.cpp) and, when given,
  // the "user:password" its proxy requires. False when it did not come up.
  bool Start(const std::string& script = {}, const std::string& proxyAuth = {});
  // Kills the server and waits for it; nothing when it is not running.
  void Stop();

  int CddbpPort() const { return m_ports[0]; }
  int HttpPort() const { return m_ports[1]; }
  int ProxyPort() const { return m_ports[2]; }

  // An entry file <category>/<discId> of the database (the category folder is made).
  void AddEntry(const std::string& category, const std::string& discId, const std::string& xmcd);
  void AddCategory(const std::string& category);
  // The lines of the "sites" answer; without them the server has no site information.
  void SetSites(const std::vector<std::string>& lines);
  // What the server received, one text per connection ("cddbp") or request ("http",
  // "proxy"), in arrival order.
  std::vector<std::string> Recorded(const std::string& kind) const;

  const TempDir& Dir() const { return m_dir; }
  static std::string ExecutablePath();

private:
  TempDir m_dir;
  pid_t m_pid = -1;
  int m_ports[3] = {0, 0, 0};
};

// A loopback port whose listener never accepts and whose queue is full, so that a connect to
// it neither succeeds nor fails until the connecting side gives up.
class UnansweredPort {
public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;
  int Port() const { return m_port; }
  // Whether a probe connect really hung (the trick may not work on every system).
  bool Works() const { return m_works; }

private:
  int m_listener = -1;
  std::vector<int> m_fillers;
  int m_port = 0;
  bool m_works = false;
};

}  // namespace testsupport
