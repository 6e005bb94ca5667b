// The TCP client socket of the freedb client (CTcpSocket) and its line-oriented subclass
// (CLineSocket). Every wait is a poll of at most 100 ms followed by a look at the stop request,
// so that a user's Stop ends a name lookup, a connect or a read promptly; the time-out budget
// counts those polls.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

class CTcpSocket {
public:
  CTcpSocket();
  CTcpSocket(const CTcpSocket&) = delete;
  CTcpSocket& operator=(const CTcpSocket&) = delete;
  virtual ~CTcpSocket();

  // Closes a socket still held, then creates an IPv4 stream socket. True when one was obtained.
  bool Create();
  // Closes the socket, if any.
  void Close();
  bool IsOpen() const { return m_socket >= 0; }
  // The budget of every wait, in seconds (30 after construction).
  void SetTimeout(unsigned seconds) { m_timeout = seconds; }
  unsigned GetTimeout() const { return m_timeout; }

  // Host is a dotted address or a name. The name is resolved on a helper thread that is left
  // to finish on its own when a stop or the budget ends the wait. False on a name that does
  // not resolve, refusal, time-out or stop; the socket then stays open but unused.
  virtual bool Connect(const char* host, unsigned port);
  // Sends every byte, repeating the send as needed; false on an error, a stop or when the
  // peer takes nothing for the whole budget.
  bool Send(const char* bytes, size_t length);
  // One receive; its result unchanged.
  int Receive(char* buffer, size_t size);

  // Asked between waits; the network album sources answer with their stop request.
  virtual bool IsStopped() const;

  // The local end of the connected socket as a name (looked up by address), else its dotted
  // address; "hostname" when the socket has no local address.
  std::string GetLocalName() const;

  // Resolves a host name to an IPv4 address; may block. The default uses getaddrinfo.
  using NameResolver = std::function<bool(const std::string& host, in_addr& address)>;
  // Installs the resolver every socket uses (empty: the default); returns the previous one.
  static NameResolver SetNameResolver(NameResolver resolver);

protected:
  // Waits until the socket can be read: 1 readable, -1 stop or budget spent. Polls without
  // data are counted in silentPolls.
  int WaitReadable(unsigned& silentPolls);
  unsigned PollBudget() const { return m_timeout * 10; }
  int Handle() const { return m_socket; }

private:
  bool Resolve(const char* host, in_addr& address);
  bool SetBlocking(bool blocking);

  int m_socket = -1;
  unsigned m_timeout = 30;
};

// What a server may make the client hold: one line, and one reply (everything received after
// a command or request was sent). Generous for any real answer.
constexpr size_t kMaxReplyLine = 1u << 20;
constexpr size_t kMaxReplyBytes = 64u << 20;
// The time-out counts silence; a reply that trickles in gets this many time-outs in all.
constexpr unsigned kReplyTimeouts = 10;

class CLineSocket : public CTcpSocket {
public:
  CLineSocket();
  ~CLineSocket() override;

  // Forgets what was received on the previous connection, then CTcpSocket::Create.
  bool Create();
  // The text followed by one line feed; false for a null text or a failed send. A new reply
  // begins.
  bool SendLine(const char* text);
  bool SendLine(const std::string& text) { return SendLine(text.c_str()); }
  // One line without its line end (LF, and the CRs before it); every other byte stays, blanks
  // too. Text that is not valid UTF-8 is read as Latin-1. When the peer has closed the
  // connection its last unfinished line is delivered at once, after which every read fails.
  // False on a stop, a spent silence budget, a reply still unfinished after kReplyTimeouts
  // time-outs, a receive error, or a line or reply beyond the limits above (the unfinished
  // text is lost).
  virtual bool ReadLine(std::string& out);
  // Whether the last failed read failed because the reply went beyond the limits.
  bool ReplyTooLarge() const { return m_tooLarge; }
  // Told of every line sent (1) and received (-1); the base does nothing.
  virtual void DebugTrace(int direction, const std::string& text);

protected:
  // Appends the next bytes of the stream the lines are read from: the count appended, 0 at
  // the end of the stream, -1 on failure. The base reads the socket.
  virtual int ReadMore(std::string& buffer, unsigned& silentPolls);
  // Waits for and receives what the socket holds: the count appended, 0 when the peer closed,
  // -1 on failure.
  int ReceiveSome(std::string& buffer, unsigned& silentPolls);
  // Hands over the bytes received but not yet returned as lines (a subclass that decodes the
  // rest of the stream takes them over), and the end-of-stream mark with them.
  std::string TakePending();
  bool StreamEnded() const { return m_ended; }
  void ResetStream();
  // A new reply begins: its byte budget starts again.
  void StartReply();
  // Fails the reply as too large.
  void FailTooLarge() { m_tooLarge = true; }

private:
  bool FinishLine(std::string raw, std::string& out);

  std::string m_pending;
  bool m_ended = false;
  size_t m_replyBytes = 0;
  bool m_tooLarge = false;
  std::chrono::steady_clock::time_point m_replyStart = std::chrono::steady_clock::now();
};
