/*
 * Sends one HTTP request per connection and turns the response into a plain byte stream for the
 * base class's line reader. Connect records the target and dials either it or the proxy;
 * SendRequest then sends head and body, reads the status line and headers, and moves the bytes
 * already received beyond them into m_raw. Up to that point ReadMore passes the socket's bytes
 * through; afterwards it serves the body from m_raw, which FetchRaw refills, and strips the chunk
 * framing or stops at the Content-Length.
 */
#include "freedb/HttpConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// More header (or trailer) lines than any server sends.
constexpr int kMaxHeaderLines = 1000;

// Changes ASCII letters only, so header names compare the same in every locale and other bytes
// pass unchanged.
std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The decimal number at the start of the text (blanks skipped); false when there is none.
bool ParseUnsigned(const char* text, int base, uint64_t& value) {
  while (*text == ' ' || *text == '\t') ++text;
  // The first character is tested here because strtoull would also accept a sign and turn "-1"
  // into a huge value. Text after the number is ignored, and a number too large for 64 bits comes
  // back as the largest value.
  const bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(*text)) != 0
                                : (*text >= '0' && *text <= '9');
  if (!digit) return false;
  char* end = nullptr;
  value = std::strtoull(text, &end, base);
  return end != text;
}

}  // namespace

CHttpConnection::CHttpConnection() = default;

CHttpConnection::~CHttpConnection() = default;

bool CHttpConnection::Connect(const char* host, unsigned port) {
  if (host == nullptr) return false;
  // The target is recorded even when a proxy is dialled, since SendRequest needs it for the Host
  // line and for the full address in the request line.
  m_targetHost = host;
  m_targetPort = port;
  m_status = 0;
  m_http11 = m_body = m_chunked = m_hasLength = false;
  if (m_useProxy) return CLineSocket::Connect(m_proxyHost.c_str(), m_proxyPort);
  return CLineSocket::Connect(host, port);
}

void CHttpConnection::SetProxy(const char* host, const char* port) {
  if (host == nullptr || port == nullptr) return;
  m_useProxy = true;
  m_proxyHost = host;
  uint64_t value = 0;
  // "8080" gives 8080, while "70000" or a text without a leading number gives 0.
  m_proxyPort = ParseUnsigned(port, 10, value) && value <= 0xFFFF ? static_cast<unsigned>(value) : 0;
}

void CHttpConnection::SetProxyAuth(const char* user, const char* password) {
  // Authorisation is switched on even when a text is missing; the pair stored earlier then stays
  // in use.
  m_proxyAuthentication = true;
  if (user != nullptr && password != nullptr) {
    m_proxyUser = user;
    m_proxyPassword = password;
  }
}

void CHttpConnection::ClearProxy() {
  m_useProxy = false;
  m_proxyAuthentication = false;
}

bool CHttpConnection::SendRequest(const char* path, bool isPost,
                                  const std::vector<std::string>& extraHeaders,
                                  const std::string& body) {
  if (path == nullptr) return false;
  // All state of the previous response is cleared. With m_body false, ReadMore delivers undecoded
  // socket bytes, which reading the head depends on.
  m_status = 0;
  m_http11 = m_body = m_chunked = m_hasLength = false;
  m_lengthLeft = 0;
  m_chunkState = ChunkState::Size;
  m_chunkLeft = 0;
  m_trailerLines = 0;
  m_raw.clear();
  m_rawEnded = false;

  std::string host = m_targetHost;
  if (m_targetPort != 80) host += ":" + std::to_string(m_targetPort);
  // Each line as sent and as traced (credentials never reach the trace).
  std::vector<std::pair<std::string, std::string>> lines;
  const auto add = [&](std::string line, std::string trace) {
    lines.emplace_back(std::move(line), std::move(trace));
  };
  std::string requestLine = isPost ? "POST " : "GET ";
  if (m_useProxy) requestLine += "http://" + host;
  requestLine += path;
  requestLine += " HTTP/1.1";
  add(requestLine, requestLine);
  add("Host: " + host, "Host: " + host);
  if (m_useProxy && m_proxyAuthentication) {
    std::string credentials = m_proxyUser + ":" + m_proxyPassword;
    Base64Encode(credentials);
    add("Proxy-Authorization: Basic " + credentials, "Proxy-Authorization: Basic");
  }
  add("Connection: close", "Connection: close");
  for (const std::string& header : extraHeaders) add(header, header);

  std::string request;
  for (const auto& line : lines) request += line.first + "\r\n";
  request += "\r\n";
  request += body;
  StartReply();
  if (!Send(request.data(), request.size())) return false;
  for (const auto& line : lines) DebugTrace(1, line.second);
  if (!body.empty()) DebugTrace(1, body);

  std::string line;
  if (!CLineSocket::ReadLine(line) || line.find("HTTP/") == std::string::npos) return false;
  m_http11 = line.find("HTTP/1.1") != std::string::npos;
  const size_t blank = line.find(' ');
  uint64_t status = 0;
  // For "HTTP/1.1 200 OK" parsing starts at the first blank and yields 200. An unreadable code, or
  // one of 1000 and above, leaves the status 0 but does not fail the request.
  if (blank != std::string::npos && ParseUnsigned(line.c_str() + blank, 10, status) && status < 1000)
    m_status = static_cast<int>(status);
  for (int count = 0;; ++count) {
    if (count == kMaxHeaderLines) {
      FailTooLarge();
      return false;
    }
    if (!CLineSocket::ReadLine(line)) return false;
    if (line.empty()) break;
    const std::string upper = AsciiUpper(line);
    // Chunked coding belongs to HTTP/1.1, so the header is ignored in a reply that names another
    // version.
    if (m_http11 && upper.find("TRANSFER-ENCODING") != std::string::npos &&
        upper.find("CHUNKED") != std::string::npos)
      m_chunked = true;
    uint64_t length = 0;
    // The offset 15 is the length of "CONTENT-LENGTH:"; ParseUnsigned skips the blanks after it.
    if (StartsWith(upper, "CONTENT-LENGTH:") && ParseUnsigned(upper.c_str() + 15, 10, length)) {
      m_hasLength = true;
      m_lengthLeft = length;
    }
  }
  // A chunked body carries its own lengths.
  if (m_chunked) m_hasLength = false;
  // What arrived after the head is the start of the body, decoded from here on.
  m_rawEnded = StreamEnded();
  m_raw = TakePending();
  // From here ReadMore decodes the body, so this must follow the last header line and the move of
  // the pending bytes into m_raw.
  m_body = true;
  return true;
}

int CHttpConnection::FetchRaw(unsigned& silentPolls) {
  // Once the end of the stream was seen, the socket is not asked again; bytes still in m_raw
  // remain readable.
  if (m_rawEnded) return 0;
  const int n = ReceiveSome(m_raw, silentPolls);
  if (n == 0) m_rawEnded = true;
  return n;
}

// Bytes of an incomplete line stay in m_raw when this returns 0 or -1. The length limit is checked
// both on a found line and on a growing buffer, so a peer that never sends a line feed cannot make
// m_raw grow without end.
int CHttpConnection::RawLine(std::string& line, unsigned& silentPolls) {
  size_t searched = 0;
  for (;;) {
    const size_t lineFeed = m_raw.find('\n', searched);
    if (lineFeed != std::string::npos) {
      if (lineFeed > kMaxReplyLine) {
        FailTooLarge();
        return -1;
      }
      line.assign(m_raw, 0, lineFeed);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      m_raw.erase(0, lineFeed + 1);
      return 1;
    }
    // The next search starts at the new bytes, as the old ones hold no line feed.
    searched = m_raw.size();
    if (m_raw.size() > kMaxReplyLine) {
      FailTooLarge();
      return -1;
    }
    const int n = FetchRaw(silentPolls);
    if (n <= 0) return n;
  }
}

// Answers the number of body bytes appended, 0 at the end or -1 on failure, and keeps its place in
// m_chunkState between calls. For the lines "5;x=1", "hello", "0" and an empty one, Size reads 5,
// Data appends "hello" and returns 5, and DataEnd drops the line end; then Size reads 0 and
// Trailer meets the empty line and returns 0.
int CHttpConnection::ReadChunked(std::string& buffer, unsigned& silentPolls) {
  for (;;) {
    std::string line;
    switch (m_chunkState) {
      case ChunkState::Size: {
        const int r = RawLine(line, silentPolls);
        if (r <= 0) return r;
        uint64_t size = 0;
        // The size may be followed by chunk extensions after ';'.
        if (!ParseUnsigned(line.c_str(), 16, size)) return -1;
        if (size == 0) {
          m_chunkState = ChunkState::Trailer;
        } else {
          m_chunkLeft = size;
          m_chunkState = ChunkState::Data;
        }
        break;
      }
      case ChunkState::Data: {
        if (m_raw.empty()) {
          const int n = FetchRaw(silentPolls);
          if (n <= 0) return n;
        }
        // Both amounts are above zero here, so the count returned is never 0, which would mean the
        // end of the body. A chunk may be handed out in several calls.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(m_raw.size(), m_chunkLeft));
        buffer.append(m_raw, 0, take);
        m_raw.erase(0, take);
        m_chunkLeft -= take;
        if (m_chunkLeft == 0) m_chunkState = ChunkState::DataEnd;
        return static_cast<int>(take);
      }
      case ChunkState::DataEnd: {
        // The line end that closes the chunk's data.
        const int r = RawLine(line, silentPolls);
        if (r <= 0) return r;
        m_chunkState = ChunkState::Size;
        break;
      }
      case ChunkState::Trailer: {
        if (++m_trailerLines > kMaxHeaderLines) {
          FailTooLarge();
          return -1;
        }
        const int r = RawLine(line, silentPolls);
        if (r < 0) return -1;
        // A connection closed in the trailer ends the body normally, because the closing chunk of
        // size 0 has already been read.
        if (r == 0 || line.empty()) {
          m_chunkState = ChunkState::Done;
          return 0;
        }
        break;
      }
      case ChunkState::Done:
        return 0;
    }
  }
}

int CHttpConnection::ReadMore(std::string& buffer, unsigned& silentPolls) {
  if (!m_body) return CLineSocket::ReadMore(buffer, silentPolls);
  if (m_chunked) return ReadChunked(buffer, silentPolls);
  // Answers the end without touching the socket, so the reader need not wait for the server to
  // close the connection. Without a length or chunks, the body runs until the close.
  if (m_hasLength && m_lengthLeft == 0) return 0;
  if (m_raw.empty()) {
    const int n = FetchRaw(silentPolls);
    if (n <= 0) return n;
  }
  size_t take = m_raw.size();
  if (m_hasLength) {
    // Bytes beyond the announced length stay in m_raw and are never delivered.
    take = static_cast<size_t>(std::min<uint64_t>(take, m_lengthLeft));
    m_lengthLeft -= take;
  }
  buffer.append(m_raw, 0, take);
  m_raw.erase(0, take);
  return static_cast<int>(take);
}

void CHttpConnection::UrlEscape(std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // The unsigned value keeps the table index below in range for bytes above 127. "AC/DC Live"
    // becomes "AC%2fDC+Live".
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  text = std::move(out);
}

void CHttpConnection::Base64Encode(std::string& text) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((text.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    // Three bytes form 24 bits, which are cut into four 6-bit indexes: "Man" becomes "TWFu".
    const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8 |
                       static_cast<unsigned char>(text[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = text.size() - i;
  // One or two bytes left over are padded to a group of four: "M" gives "TQ==" and "Ma" gives
  // "TWE=".
  if (rest > 0) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  text = std::move(out);
}
