// A minimal HTTP/1.1 client over the line socket: one GET or POST per connection, directly or
// through an HTTP proxy with Basic authentication, the response body handed out line by line
// (chunked transfer coding decoded, Content-Length honoured). Also the two encodings the freedb
// client needs: query-value escaping and Base64.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "freedb/TcpSocket.h"

class CHttpConnection : public CLineSocket {
public:
  CHttpConnection();
  ~CHttpConnection() override;

  // Remembers host and port as the target of the requests, then connects to the proxy when
  // one is set, else to the target. The socket must have been created (Create).
  bool Connect(const char* host, unsigned port) override;
  // Both given: requests go through this proxy (the port text read as a decimal number, 0
  // when it is none). Either missing: nothing changes.
  void SetProxy(const char* host, const char* port);
  // Requests through the proxy carry a Basic authorisation; the texts are stored when both
  // are given.
  void SetProxyAuth(const char* user, const char* password);
  // Requests go straight to the target again, without authorisation.
  void ClearProxy();
  bool UsesProxy() const { return m_useProxy; }

  // Sends one request (lines ended by CR LF; "Host: host:port" unless the port is 80;
  // "Connection: close"), then the extra header lines, an empty line and the body, and reads
  // the response head. True when a status line naming "HTTP/" and the header block were read,
  // whatever the status; the body is then read with ReadLine. With a body, the extra headers
  // must hold its Content-Length. A head of more than 1000 lines fails as too large.
  bool SendRequest(const char* path, bool isPost, const std::vector<std::string>& extraHeaders = {},
                   const std::string& body = {});
  // The status code of the last response head; 0 before one was read.
  int GetStatus() const { return m_status; }
  bool IsHttp11() const { return m_http11; }
  bool IsChunked() const { return m_chunked; }

  // Escapes a text for a query value: letters, digits and the blank stay, every other byte
  // becomes "%" and two lower-case hexadecimal digits; then every blank becomes "+".
  static void UrlEscape(std::string& text);
  // Replaces the text by its Base64 form (no line breaks).
  static void Base64Encode(std::string& text);

protected:
  int ReadMore(std::string& buffer, unsigned& silentPolls) override;
  const std::string& GetTargetHost() const { return m_targetHost; }
  unsigned GetTargetPort() const { return m_targetPort; }

private:
  enum class ChunkState { Size, Data, DataEnd, Trailer, Done };

  // Fetches raw bytes of the connection into m_raw: >0, 0 closed, -1 failure.
  int FetchRaw(unsigned& silentPolls);
  // A line of the raw stream (through its LF, which is dropped along with a CR before it).
  // 1 a line, 0 the stream ended without one, -1 failure.
  int RawLine(std::string& line, unsigned& silentPolls);
  int ReadChunked(std::string& buffer, unsigned& silentPolls);

  std::string m_targetHost;
  unsigned m_targetPort = 80;
  bool m_useProxy = false;
  bool m_proxyAuthentication = false;
  std::string m_proxyHost;
  unsigned m_proxyPort = 0;
  std::string m_proxyUser;
  std::string m_proxyPassword;

  // The response being read.
  int m_status = 0;
  bool m_http11 = false;
  bool m_body = false;
  bool m_chunked = false;
  bool m_hasLength = false;
  uint64_t m_lengthLeft = 0;
  ChunkState m_chunkState = ChunkState::Size;
  uint64_t m_chunkLeft = 0;
  int m_trailerLines = 0;
  std::string m_raw;
  bool m_rawEnded = false;
};
