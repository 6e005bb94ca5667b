/*
 * Runs an IPv4 TCP client whose waits are cut into short polls, and on top of it splits the
 * received bytes into lines. Connect resolves the name, starts a non-blocking connect and polls
 * until it settles; Send and ReceiveSome transfer without blocking and poll when the socket is not
 * ready. ReadLine takes lines out of m_pending and calls ReadMore when no complete one is there.
 * Look-ups that can block run on a detached thread through RunAbandonable. The installed resolver
 * is shared by all sockets and guarded by a mutex.
 */
#include "freedb/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Utf8.h"

namespace {

// PollBudget turns seconds into polls by multiplying by 10, which holds only while a poll lasts
// 100 ms: a time-out of 30 gives 300 polls, or 30 seconds.
constexpr int kPollMs = 100;

std::mutex g_resolverMutex;
CTcpSocket::NameResolver g_resolver;

bool DefaultResolve(const std::string& host, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return false;
  bool ok = false;
  for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && ai->ai_addr != nullptr) {
      address = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr;
      ok = true;
      break;
    }
  }
  ::freeaddrinfo(result);
  return ok;
}

// Runs a blocking look-up on a thread of its own and waits for it in steps of 100 ms, asking
// `stopped` between them. When the stop or the budget ends the wait, the thread is left to
// finish on its own; it then only fills the shared state, which nobody reads any more.
template <class Result>
bool RunAbandonable(std::function<bool(Result&)> work, const std::function<bool()>& stopped,
                    unsigned budget, Result& out) {
  // Owned jointly by the waiting caller and the worker thread, so it outlives whichever finishes
  // first. The worker must never refer to the caller's locals, which may be gone by then.
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
    Result result{};
  };
  auto state = std::make_shared<State>();
  try {
    std::thread([state, work = std::move(work)] {
      Result result{};
      bool ok = false;
      // An exception leaving a thread function would terminate the program, so a throwing look-up
      // counts as a failed one.
      try {
        ok = work(result);
      } catch (...) {
        ok = false;
      }
      std::lock_guard lock(state->mutex);
      state->result = std::move(result);
      state->ok = ok;
      state->finished = true;
      state->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  std::unique_lock lock(state->mutex);
  for (unsigned polls = 0; !state->finished;) {
    if (stopped()) return false;
    if (state->done.wait_for(lock, std::chrono::milliseconds(kPollMs), [&] { return state->finished; }))
      break;
    // Only a wait that timed out gets here, so the count measures elapsed steps; a result that
    // arrives during the last step is still taken.
    if (++polls >= budget) return false;
  }
  if (!state->ok) return false;
  out = std::move(state->result);
  return true;
}

}  // namespace

// ---- CTcpSocket ---------------------------------------------------------------------------------

CTcpSocket::CTcpSocket() = default;

CTcpSocket::~CTcpSocket() { Close(); }

bool CTcpSocket::Create() {
  Close();
  m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return m_socket >= 0;
}

void CTcpSocket::Close() {
  if (m_socket >= 0) {
    ::close(m_socket);
    // Without the reset a second Close could close an unrelated file that has since been given the
    // same descriptor number.
    m_socket = -1;
  }
}

bool CTcpSocket::IsStopped() const { return false; }

CTcpSocket::NameResolver CTcpSocket::SetNameResolver(NameResolver resolver) {
  std::lock_guard lock(g_resolverMutex);
  NameResolver previous = std::move(g_resolver);
  g_resolver = std::move(resolver);
  return previous;
}

bool CTcpSocket::Resolve(const char* host, in_addr& address) {
  if (*host == '\0') return false;
  NameResolver resolver;
  {
    // The resolver is copied under the lock and called without it, so a slow look-up does not hold
    // up SetNameResolver or other sockets.
    std::lock_guard lock(g_resolverMutex);
    resolver = g_resolver;
  }
  if (!resolver) resolver = DefaultResolve;
  // The worker may outlive this call and the caller's host buffer, hence captured copies of the
  // name and the resolver. Only the stop check uses this object, and it runs on the calling
  // thread.
  const std::string name = host;
  return RunAbandonable<in_addr>([resolver, name](in_addr& out) { return resolver(name, out); },
                                 [this] { return IsStopped(); }, PollBudget(), address);
}

bool CTcpSocket::SetBlocking(bool blocking) {
  const int flags = ::fcntl(m_socket, F_GETFL, 0);
  if (flags < 0) return false;
  const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return wanted == flags || ::fcntl(m_socket, F_SETFL, wanted) == 0;
}

bool CTcpSocket::Connect(const char* host, unsigned port) {
  if (host == nullptr || m_socket < 0 || port > 0xFFFF) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // A dotted address is used as it is; only names are looked up.
  if (::inet_aton(host, &address.sin_addr) == 0 && !Resolve(host, address.sin_addr)) return false;

  // A blocking connect could not be interrupted by a stop. Blocking mode comes back on both
  // success paths, since Receive relies on the socket's own mode.
  if (!SetBlocking(false)) return false;
  if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return SetBlocking(true);
  // After EINTR the connection attempt goes on in the background, so it is awaited just like
  // EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return false;
  for (unsigned polls = 0;;) {
    if (IsStopped()) return false;
    pollfd p{m_socket, POLLOUT, 0};
    const int ready = ::poll(&p, 1, kPollMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0) {
      // Poll reports a refused connection as ready too; SO_ERROR tells whether the attempt
      // succeeded.
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return false;
      return SetBlocking(true);
    }
    if (ready == 0 && ++polls >= PollBudget()) return false;
  }
}

bool CTcpSocket::Send(const char* bytes, size_t length) {
  if (m_socket < 0 || (bytes == nullptr && length != 0)) return false;
  size_t sent = 0;
  unsigned silentPolls = 0;
  while (sent < length) {
    if (IsStopped()) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process. The kernel may take only part of the bytes, so the loop continues
    // from the sent offset.
    const ssize_t n = ::send(m_socket, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      // Any progress renews the budget, so a large transfer may last longer than the time-out as
      // long as the peer keeps taking data.
      silentPolls = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{m_socket, POLLOUT, 0};
      const int ready = ::poll(&p, 1, kPollMs);
      if (ready == 0 && ++silentPolls >= PollBudget()) return false;
      continue;
    }
    return false;
  }
  return true;
}

int CTcpSocket::Receive(char* buffer, size_t size) {
  if (m_socket < 0) return -1;
  return static_cast<int>(::recv(m_socket, buffer, size, 0));
}

int CTcpSocket::WaitReadable(unsigned& silentPolls) {
  if (m_socket < 0) return -1;
  for (;;) {
    if (IsStopped()) return -1;
    pollfd p{m_socket, POLLIN, 0};
    const int ready = ::poll(&p, 1, kPollMs);
    // Readable, closed or in error: the receive tells which.
    if (ready > 0) return 1;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (++silentPolls >= PollBudget()) return -1;
  }
}

std::string CTcpSocket::GetLocalName() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (m_socket < 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      local.sin_family != AF_INET || local.sin_addr.s_addr == htonl(INADDR_ANY))
    return "hostname";
  std::string name;
  const bool found = RunAbandonable<std::string>(
      [local](std::string& out) {
        char host[NI_MAXHOST];
        // NI_NAMEREQD makes an address without a name fail, so that the dotted form is built below
        // rather than by the look-up.
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&local), sizeof local, host,
                          sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
          return false;
        out = host;
        return !out.empty();
      },
      [this] { return IsStopped(); }, PollBudget(), name);
  if (found) return name;
  const uint32_t a = ntohl(local.sin_addr.s_addr);
  char dotted[16];
  std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                a & 0xFF);
  return dotted;
}

// ---- CLineSocket --------------------------------------------------------------------------------

CLineSocket::CLineSocket() = default;

CLineSocket::~CLineSocket() = default;

bool CLineSocket::Create() {
  ResetStream();
  return CTcpSocket::Create();
}

void CLineSocket::ResetStream() {
  m_pending.clear();
  m_ended = false;
  StartReply();
}

void CLineSocket::StartReply() {
  m_replyBytes = 0;
  m_tooLarge = false;
  m_replyStart = std::chrono::steady_clock::now();
}

// The end mark is cleared along with the bytes, so that ReadLine goes on to ask ReadMore for
// whatever the new owner of the bytes delivers.
std::string CLineSocket::TakePending() {
  std::string pending = std::move(m_pending);
  m_pending.clear();
  m_ended = false;
  return pending;
}

bool CLineSocket::SendLine(const char* text) {
  if (text == nullptr) return false;
  std::string line = text;
  line += '\n';
  // The reply's size and time limits start before the send, so time spent sending counts towards
  // the reply's total.
  StartReply();
  if (!Send(line.data(), line.size())) return false;
  DebugTrace(1, text);
  return true;
}

void CLineSocket::DebugTrace(int, const std::string&) {}

int CLineSocket::ReceiveSome(std::string& buffer, unsigned& silentPolls) {
  char chunk[8192];
  for (;;) {
    if (WaitReadable(silentPolls) < 0) return -1;
    // Readiness from poll does not guarantee data, so the receive must not block; finding nothing
    // leads back to the wait, with its stop check and budget.
    const ssize_t n = ::recv(Handle(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      buffer.append(chunk, static_cast<size_t>(n));
      return static_cast<int>(n);
    }
    if (n == 0) return 0;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    // A peer that closed abortively has ended the data just the same.
    if (errno == ECONNRESET) return 0;
    return -1;
  }
}

int CLineSocket::ReadMore(std::string& buffer, unsigned& silentPolls) {
  return ReceiveSome(buffer, silentPolls);
}

bool CLineSocket::FinishLine(std::string raw, std::string& out) {
  // Only the line end goes: blanks at the end of an entry line belong to its value.
  while (!raw.empty() && raw.back() == '\r') raw.pop_back();
  out = Utf8::FromExternal(raw);
  DebugTrace(-1, out);
  return true;
}

bool CLineSocket::ReadLine(std::string& out) {
  unsigned silentPolls = 0;
  // Bytes already searched for a line feed: a long line is not searched again from its start
  // after every receive.
  size_t searched = 0;
  for (;;) {
    const size_t lineFeed = m_pending.find('\n', searched);
    if (lineFeed != std::string::npos) {
      // A complete line may arrive within one receive and pass the unfinished-line check below, so
      // its length is checked here as well. Exactly 1048576 bytes is still accepted.
      if (lineFeed > kMaxReplyLine) {
        m_tooLarge = true;
        m_pending.clear();
        return false;
      }
      std::string raw = m_pending.substr(0, lineFeed);
      m_pending.erase(0, lineFeed + 1);
      return FinishLine(std::move(raw), out);
    }
    // Complete lines are handed out first; then the unfinished rest is delivered once, and with
    // nothing pending each further read fails.
    if (m_ended) {
      if (m_pending.empty()) return false;
      std::string raw = std::move(m_pending);
      m_pending.clear();
      return FinishLine(std::move(raw), out);
    }
    searched = m_pending.size();
    if (m_tooLarge || m_pending.size() > kMaxReplyLine) {
      m_tooLarge = true;
      m_pending.clear();
      return false;
    }
    // Checked only when more data is needed, so lines already received are still returned. With a
    // time-out of 30 the reply may take 300 seconds in all.
    if (std::chrono::steady_clock::now() - m_replyStart >
        std::chrono::seconds(static_cast<int64_t>(GetTimeout()) * kReplyTimeouts)) {
      m_pending.clear();
      return false;
    }
    const int n = ReadMore(m_pending, silentPolls);
    // An override of ReadMore can call FailTooLarge and still return a count, so the flag is
    // tested besides the result.
    if (n < 0 || m_tooLarge) {
      m_pending.clear();
      return false;
    }
    if (n == 0) m_ended = true;
    // Counts what ReadMore appended, summed over all lines since StartReply, so many short lines
    // reach the limit as surely as a few long ones.
    m_replyBytes += static_cast<size_t>(n);
    if (m_replyBytes > kMaxReplyBytes) {
      m_tooLarge = true;
      m_pending.clear();
      return false;
    }
  }
}
