// How long a stop takes to end a freedb read that waits on a silent server: the sockets look at
// the stop request between waits, so this is what a user waits after pressing Stop or closing a
// window during a lookup.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "freedb/TcpSocket.h"

namespace {

class StoppableSocket : public CLineSocket {
public:
  std::atomic<int> stop{0};
  bool IsStopped() const override { return stop.load() != 0; }
};

// A loopback listener that accepts and never says a word.
class SilentServer {
public:
  SilentServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_fd, 16);
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(m_fd); }
  unsigned Port() const { return m_port; }

private:
  int m_fd = -1;
  unsigned m_port = 0;
};

// From the stop request to the end of the read, after the read has waited `state.range(0)` ms.
void BM_StopEndsASilentRead(benchmark::State& state) {
  SilentServer server;
  for (auto _ : state) {
    StoppableSocket socket;
    socket.SetTimeout(60);
    if (!socket.Create() || !socket.Connect("127.0.0.1", server.Port())) {
      state.SkipWithError("no loopback connection");
      return;
    }
    std::chrono::steady_clock::time_point requested;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
      requested = std::chrono::steady_clock::now();
      socket.stop = 1;
    });
    std::string line;
    socket.ReadLine(line);
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    state.SetIterationTime(std::chrono::duration<double>(ended - requested).count());
  }
}
BENCHMARK(BM_StopEndsASilentRead)->Arg(0)->Arg(250)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
