// CTcpSocket and CLineSocket against the freedb test server: its cddbp greeting is scripted to
// send what each test needs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "freedb/TcpSocket.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/FreedbServer.h"

using namespace testsupport;

namespace {

// A line socket that a test can stop from outside while a call on it is blocking.
class StoppableSocket : public CLineSocket {
public:
  // Atomic because it is set while the test thread is inside a read or connect that keeps asking
  // IsStopped.
  std::atomic<int> stop{0};
  bool IsStopped() const override { return stop.load() != 0; }
};

// A greeting rule sending the lines as they are (CR LF after each) with extra directives.
std::string Greeting(const std::vector<std::string>& lines, const std::string& directives = {}) {
  // Directives stand between the rule's name and its body, and each must bring its own line feed,
  // as in "split 7 1\n".
  std::string script = "rule cddbp greeting\n" + directives;
  script += "body\n";
  for (const std::string& line : lines) script += line + "\n";
  return script + "end\n";
}

class SocketTest : public ::testing::Test {
protected:
  // The time-out is in seconds and is set before Connect, so it covers the connect as well as
  // later reads.
  void Connect(StoppableSocket& socket, unsigned timeout = 30) {
    ASSERT_TRUE(socket.Create());
    socket.SetTimeout(timeout);
    ASSERT_TRUE(socket.Connect("127.0.0.1", static_cast<unsigned>(m_server.CddbpPort())));
  }
  FreedbTestServer m_server;
};

// A port where nothing listens.
unsigned ClosedPort() {
  // The port in the zeroed address is 0, so bind picks a free one and getsockname tells which. The
  // socket never listens and is closed again, so a connect to that port is refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace

TEST_F(SocketTest, LinesArriveWholeWithTheirBlanksAndAsUtf8WhateverThePackets) {
  const std::string longLine(3000, 'x');
  // Packets of 7 bytes cut through lines and can part the two bytes of a UTF-8 character or a CR
  // from its LF. The single byte E9 is not valid UTF-8 and must arrive converted, as C3 A9.
  ASSERT_TRUE(m_server.Start(Greeting({"  201 first line \t", "second", "", "caf\xC3\xA9",
                                       "latin \xE9 byte", longLine, "last"},
                                      "split 7 1\n")));
  StoppableSocket socket;
  Connect(socket);
  std::string line;
  // Only the line end goes: blanks at the end of an entry line are part of its value.
  const std::vector<std::string> expected = {"  201 first line \t", "second", "", "caf\xC3\xA9",
                                             "latin \xC3\xA9 byte", longLine, "last"};
  for (const std::string& want : expected) {
    ASSERT_TRUE(socket.ReadLine(line));
    EXPECT_EQ(line, want);
  }
}

TEST_F(SocketTest, TwoLinesInOnePacketAreReadOneByOne) {
  ASSERT_TRUE(m_server.Start(Greeting({"one", "two"})));
  StoppableSocket socket;
  Connect(socket);
  std::string first, second;
  ASSERT_TRUE(socket.ReadLine(first));
  // The first read may already have taken both lines off the wire; the rest has to be kept for
  // this call.
  ASSERT_TRUE(socket.ReadLine(second));
  EXPECT_EQ(first, "one");
  EXPECT_EQ(second, "two");
}

TEST_F(SocketTest, ClosedConnectionIsEndOfDataWithItsLastPartialLine) {
  // With "nofinal" the last line is sent without its line end, and then the connection closes.
  ASSERT_TRUE(m_server.Start(Greeting({"210 list", "unfinished"}, "nofinal\n")));
  StoppableSocket socket;
  Connect(socket, 30);
  Stopwatch clock;
  std::string line;
  ASSERT_TRUE(socket.ReadLine(line));
  EXPECT_EQ(line, "210 list");
  ASSERT_TRUE(socket.ReadLine(line));
  EXPECT_EQ(line, "unfinished");
  // The partial line is handed out once; after it there is nothing left.
  EXPECT_FALSE(socket.ReadLine(line));
  // Not the 30 s silence budget: the close itself ends the data.
  EXPECT_LT(clock.Ms(), kPromptMs);
}

TEST_F(SocketTest, SilenceEndsTheReadWhenTheBudgetIsSpent) {
  ASSERT_TRUE(m_server.Start("rule cddbp greeting\nsilence\n"));
  StoppableSocket socket;
  Connect(socket, 1);
  Stopwatch clock;
  std::string line;
  EXPECT_FALSE(socket.ReadLine(line));
  // Slightly under the 1 s budget, to leave room for timer inaccuracy; a read that gave up at once
  // would still fail here.
  EXPECT_GE(clock.Ms(), 900);
  EXPECT_LT(clock.Ms(), kPromptMs);
}

TEST_F(SocketTest, AReplyThatTricklesInEndsAfterTenTimeOuts) {
  // A line every 400 ms is never a second of silence, yet the 150 lines would take a minute.
  ASSERT_TRUE(m_server.Start(Greeting(std::vector<std::string>(150, "x"), "split 3 400\n")));
  StoppableSocket socket;
  Connect(socket, 1);
  Stopwatch clock;
  std::string line;
  int lines = 0;
  while (socket.ReadLine(line)) ++lines;
  // Ten time-outs of 1 s make about 10 s. At one line per 400 ms some 25 of the 150 lines get
  // through.
  EXPECT_GE(clock.Ms(), 9000);
  EXPECT_LT(lines, 150);
  // The read ended on time, not on the size limit.
  EXPECT_FALSE(socket.ReplyTooLarge());
}

TEST_F(SocketTest, StopEndsAReadPromptly) {
  ASSERT_TRUE(m_server.Start("rule cddbp greeting\nsilence\n"));
  StoppableSocket socket;
  Connect(socket, 30);
  Stopwatch clock;
  std::string line;
  {
    // Asks for the stop after 100 ms. With a time-out of 30 s, nothing else could end the read
    // this early.
    DelayedStop stop(socket.stop, 100);
    EXPECT_FALSE(socket.ReadLine(line));
  }
  EXPECT_LT(clock.Ms(), kPromptMs);
}

TEST_F(SocketTest, SendLinePutsTheTextAndOneLineFeedOnTheWire) {
  ASSERT_TRUE(m_server.Start());
  StoppableSocket socket;
  Connect(socket);
  std::string greeting;
  ASSERT_TRUE(socket.ReadLine(greeting));
  ASSERT_TRUE(socket.SendLine("quit"));
  // Reading the reply to quit also makes sure that the server has received the command before its
  // record is checked.
  ASSERT_TRUE(socket.ReadLine(greeting));
  EXPECT_EQ(greeting.substr(0, 4), "230 ");
  ASSERT_EQ(m_server.Recorded("cddbp").size(), 1u);
  // A line feed alone, with no carriage return before it.
  EXPECT_EQ(m_server.Recorded("cddbp")[0], "quit\n");
  EXPECT_FALSE(socket.SendLine(nullptr));
}

TEST_F(SocketTest, SendGetsEveryByteThroughAFullBuffer) {
  ASSERT_TRUE(m_server.Start());
  StoppableSocket socket;
  Connect(socket);
  // More than the socket buffers hold at once; the server reads it as one long command.
  const std::string big(4 * 1024 * 1024, 'a');
  // A send may accept only part of the data, so success here means the rest was sent on until all
  // 4 MB were gone.
  ASSERT_TRUE(socket.SendLine(big));
  std::string line;
  ASSERT_TRUE(socket.ReadLine(line));  // greeting
  ASSERT_TRUE(socket.ReadLine(line));
  EXPECT_EQ(line, "500 Unrecognized command.");
}

TEST_F(SocketTest, RefusedConnectFailsAtOnce) {
  StoppableSocket socket;
  ASSERT_TRUE(socket.Create());
  Stopwatch clock;
  EXPECT_FALSE(socket.Connect("127.0.0.1", ClosedPort()));
  EXPECT_LT(clock.Ms(), kPromptMs);
}

TEST_F(SocketTest, ConnectThatNeverCompletesEndsOnStopOrBudget) {
  UnansweredPort port;
  if (!port.Works()) GTEST_SKIP() << "this system completes or refuses every loopback connect";
  {
    StoppableSocket socket;
    ASSERT_TRUE(socket.Create());
    Stopwatch clock;
    // No time-out is set in this block, so the stop is what must end the connect promptly.
    DelayedStop stop(socket.stop, 150);
    EXPECT_FALSE(socket.Connect("127.0.0.1", static_cast<unsigned>(port.Port())));
    EXPECT_LT(clock.Ms(), kPromptMs);
  }
  {
    StoppableSocket socket;
    ASSERT_TRUE(socket.Create());
    // Here nobody stops the socket; the budget of 1 s has to end the connect.
    socket.SetTimeout(1);
    Stopwatch clock;
    EXPECT_FALSE(socket.Connect("127.0.0.1", static_cast<unsigned>(port.Port())));
    EXPECT_GE(clock.Ms(), 900);
    EXPECT_LT(clock.Ms(), kPromptMs);
  }
}

TEST_F(SocketTest, NamesAreResolvedAndDottedAddressesAreNot) {
  ASSERT_TRUE(m_server.Start());
  int calls = 0;
  // Replaces the resolver with one that knows a single name and counts its calls. The previous one
  // is kept to be put back.
  const CTcpSocket::NameResolver previous =
      CTcpSocket::SetNameResolver([&calls](const std::string& host, in_addr& address) {
        ++calls;
        return host == "freedb.test" && ::inet_aton("127.0.0.1", &address) != 0;
      });
  StoppableSocket socket;
  ASSERT_TRUE(socket.Create());
  EXPECT_TRUE(socket.Connect("127.0.0.1", static_cast<unsigned>(m_server.CddbpPort())));
  EXPECT_EQ(calls, 0);
  // Create is called again before every further connect, to start from a fresh socket.
  ASSERT_TRUE(socket.Create());
  EXPECT_TRUE(socket.Connect("freedb.test", static_cast<unsigned>(m_server.CddbpPort())));
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(socket.Create());
  Stopwatch clock;
  EXPECT_FALSE(socket.Connect("unknown.test", static_cast<unsigned>(m_server.CddbpPort())));
  EXPECT_LT(clock.Ms(), kPromptMs);
  // The lambda refers to the local counter, so it must not stay installed after this test.
  CTcpSocket::SetNameResolver(previous);

  // The system's resolver knows localhost.
  ASSERT_TRUE(socket.Create());
  EXPECT_TRUE(socket.Connect("localhost", static_cast<unsigned>(m_server.CddbpPort())));
  std::string greeting;
  ASSERT_TRUE(socket.ReadLine(greeting));
  EXPECT_EQ(greeting.substr(0, 4), "201 ");
}

TEST_F(SocketTest, StopEndsANameLookupThatNeverAnswers) {
  HangingResolver resolver;
  StoppableSocket socket;
  ASSERT_TRUE(socket.Create());
  Stopwatch clock;
  {
    DelayedStop stop(socket.stop, 150);
    // The resolver never returns, so Connect has to give up waiting for it when the stop comes.
    EXPECT_FALSE(socket.Connect("unreachable.test", 8880));
  }
  EXPECT_LT(clock.Ms(), kPromptMs);
  EXPECT_EQ(resolver.Calls(), 1);
}

TEST_F(SocketTest, LocalNameOfAConnectedSocket) {
  ASSERT_TRUE(m_server.Start());
  StoppableSocket socket;
  ASSERT_TRUE(socket.Create());
  // Without a connection there is no local address to name, and the fixed word is returned.
  EXPECT_EQ(socket.GetLocalName(), "hostname");
  ASSERT_TRUE(socket.Connect("127.0.0.1", static_cast<unsigned>(m_server.CddbpPort())));
  const std::string name = socket.GetLocalName();
  EXPECT_FALSE(name.empty());
  EXPECT_NE(name, "hostname");
  // Blanks separate the words of a cddb command, so a name containing one would shift those after
  // it.
  EXPECT_EQ(name.find(' '), std::string::npos);
}
