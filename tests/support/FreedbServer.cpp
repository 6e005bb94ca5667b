/*
 * Runs the freedb server program as a child process over a temporary folder and also builds a
 * loopback port that leaves connects hanging. Tests write entries into the "db" folder; Start
 * passes the folder paths and the script on the command line, then reads the chosen ports from the
 * child's standard output. The child leaves its records as files, which Recorded reads back. Stop
 * ends the child, and both Start and the destructor go through it.
 */
#include "tests/support/FreedbServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

FreedbTestServer::FreedbTestServer() {
  fs::create_directories(m_dir.Path() / "db");
  fs::create_directories(m_dir.Path() / "record");
}

FreedbTestServer::~FreedbTestServer() { Stop(); }

std::string FreedbTestServer::ExecutablePath() {
#ifdef TW_FREEDB_SERVER
  return TW_FREEDB_SERVER;
#else
  return (fs::read_symlink("/proc/self/exe").parent_path() / "freedb_server").string();
#endif
}

bool FreedbTestServer::Start(const std::string& script, const std::string& proxyAuth) {
  Stop();
  const std::string scriptPath = m_dir.File("script.txt");
  WriteFile(scriptPath, script);
  std::vector<std::string> args = {ExecutablePath(), "--db", m_dir.File("db"), "--record",
                                   m_dir.File("record"), "--script", scriptPath};
  if (!proxyAuth.empty()) {
    args.push_back("--proxy-auth");
    args.push_back(proxyAuth);
  }
  // The pointers refer to the strings in args, so args must not change from here until the spawn.
  // The null entry ends the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps both pipe ends out of the child except for the copy made on its standard
  // output. With the parent's write end closed too, a child that exits gives end of file here.
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    // A failed spawn leaves the pid unspecified, and Stop must not signal it.
    m_pid = -1;
    return false;
  }
  // "cddbp N", "http N", "proxy N".
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // One read may bring part of a line or several, so the text is gathered until three newlines are
  // in. The 100 ms poll lets the deadline be checked while the child is silent.
  while (std::count(text.begin(), text.end(), '\n') < 3 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  std::istringstream lines(text);
  std::string kind;
  int port = 0;
  int found = 0;
  while (lines >> kind >> port) {
    if (kind == "cddbp") m_ports[0] = port, ++found;
    if (kind == "http") m_ports[1] = port, ++found;
    if (kind == "proxy") m_ports[2] = port, ++found;
  }
  if (found != 3) {
    Stop();
    return false;
  }
  return true;
}

void FreedbTestServer::Stop() {
  // Beyond skipping a stopped server, this keeps kill from getting -1, which would signal every
  // process the user may signal.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = -1;
}

void FreedbTestServer::AddCategory(const std::string& category) {
  fs::create_directories(m_dir.Path() / "db" / category);
}

void FreedbTestServer::AddEntry(const std::string& category, const std::string& discId,
                                const std::string& xmcd) {
  AddCategory(category);
  WriteFile((m_dir.Path() / "db" / category / discId).string(), xmcd);
}

void FreedbTestServer::SetSites(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteFile(m_dir.File("db/sites.txt"), text);
}

std::vector<std::string> FreedbTestServer::Recorded(const std::string& kind) const {
  std::vector<std::pair<int, std::string>> files;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(m_dir.Path() / "record", error)) {
    const std::string name = item.path().filename().string();
    if (name.rfind(kind + "-", 0) != 0) continue;
    // Sorting by the number rather than the name puts "http-10" after "http-2".
    files.emplace_back(std::atoi(name.c_str() + kind.size() + 1), item.path().string());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> texts;
  for (const auto& file : files) texts.push_back(ReadFile(file.second));
  return texts;
}

// ---- UnansweredPort ------------------------------------------------------------------------------

UnansweredPort::UnansweredPort() {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the system choose; getsockname writes the choice back into address, which the
  // connects below then use.
  if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 0) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  m_port = ntohs(address.sin_port);
  // Fill the accept queue until a connect no longer completes.
  for (int i = 0; i < 16 && !m_works; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    m_fillers.push_back(fd);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd p{fd, POLLOUT, 0};
    // A connect that completes or fails wakes poll, so a timeout means this one is still pending.
    // The fillers stay open to keep the queue full.
    if (::poll(&p, 1, 300) == 0) m_works = true;
  }
}

UnansweredPort::~UnansweredPort() {
  for (int fd : m_fillers) ::close(fd);
  if (m_listener >= 0) ::close(m_listener);
}

}  // namespace testsupport
