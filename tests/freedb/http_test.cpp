// CHttpConnection against the freedb test server: the request as it goes on the wire, directly
// and through the proxy, and the body codings of the response.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "freedb/HttpConnection.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/FreedbServer.h"

using namespace testsupport;

namespace {

// UrlEscape changes its argument in place, so the text is taken by value and the caller's string
// stays as it was.
std::string Escaped(std::string text) {
  CHttpConnection::UrlEscape(text);
  return text;
}

std::string Base64(std::string text) {
  CHttpConnection::Base64Encode(text);
  return text;
}

// Reads every body line.
std::vector<std::string> ReadBody(CHttpConnection& connection) {
  std::vector<std::string> lines;
  std::string line;
  while (connection.ReadLine(line)) lines.push_back(line);
  return lines;
}

const char kVerRequest[] = "/~cddb/cddb.cgi?cmd=ver&hello=a+b+c+d&proto=6";
const char kVerReply[] = "200 cddbd v1.5.2PL0 Copyright (c) 1996-2006 Steve Scherf et al.";

}  // namespace

// A blank becomes a plus sign and a real plus becomes %2b, which keeps the two apart. Punctuation
// such as - _ . ~ is escaped too, the hex digits are lower case, and two blanks in a row stay two
// plus signs.
TEST(HttpEncodingTest, QueryValueEscaping) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Rock & Roll", "Rock+%26+Roll"},
      {"\xE9", "%e9"},
      {"\t", "%09"},
      {"a+b", "a%2bb"},
      {"-_.~/=%", "%2d%5f%2e%7e%2f%3d%25"},
      {"cddb query 1 2  150", "cddb+query+1+2++150"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Escaped(c.in), c.out) << c.in;
}

TEST(HttpEncodingTest, Base64) {
  EXPECT_EQ(Base64("abc"), "YWJj");
  EXPECT_EQ(Base64("a"), "YQ==");
  EXPECT_EQ(Base64("ab"), "YWI=");
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("user:pa ss"), "dXNlcjpwYSBzcw==");
  // Credentials of any length are encoded whole.
  const std::string longText(200, '\xFF');
  // 200 bytes are 66 groups of three plus two bytes. The groups give 66 * 4 = 264 slashes; the
  // last 16 one-bits split into 63, 63 and 60, which encode as "//8", and one "=" fills up the
  // group.
  EXPECT_EQ(Base64(longText), std::string(264, '/') + "//8=");
}

// The fixture does not start the server. Each test does so itself, because the script and the
// proxy credentials are passed to Start.
class HttpConnectionTest : public ::testing::Test {
protected:
  // Creates, connects and sends in that order, stopping at the first step that fails. SendRequest
  // also reads the response head, so the status can be asked for right after success, and a bad
  // head makes this return false. Proxy settings have to be made on the connection before this
  // call.
  bool Get(CHttpConnection& connection, const std::string& path) {
    if (!connection.Create()) return false;
    if (!connection.Connect("127.0.0.1", static_cast<unsigned>(m_server.HttpPort()))) return false;
    return connection.SendRequest(path.c_str(), false);
  }
  FreedbTestServer m_server;
};

TEST_F(HttpConnectionTest, DirectRequestUsesCrLfHostWithPortAndConnectionClose) {
  ASSERT_TRUE(m_server.Start());
  CHttpConnection connection;
  ASSERT_TRUE(Get(connection, kVerRequest));
  EXPECT_EQ(connection.GetStatus(), 200);
  Stopwatch clock;
  EXPECT_EQ(ReadBody(connection), std::vector<std::string>{kVerReply});
  // A reader that missed the end of the body would wait for more data and exceed this limit.
  EXPECT_LT(clock.Ms(), kPromptMs);
  const auto requests = m_server.Recorded("http");
  ASSERT_EQ(requests.size(), 1u);
  // The whole request is compared, so an extra header or a different header order fails here.
  EXPECT_EQ(requests[0], std::string("GET ") + kVerRequest + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                             std::to_string(m_server.HttpPort()) + "\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpConnectionTest, ProxyGetsTheAbsoluteUrlAndTheBasicAuthorisation) {
  ASSERT_TRUE(m_server.Start({}, "user:pa ss"));
  const std::string target = "http://127.0.0.1:" + std::to_string(m_server.HttpPort());
  {
    CHttpConnection connection;
    connection.SetProxy("127.0.0.1", std::to_string(m_server.ProxyPort()).c_str());
    connection.SetProxyAuth("user", "pa ss");
    ASSERT_TRUE(Get(connection, kVerRequest));
    EXPECT_EQ(connection.GetStatus(), 200);
    EXPECT_EQ(ReadBody(connection), std::vector<std::string>{kVerReply});
  }
  auto viaProxy = m_server.Recorded("proxy");
  ASSERT_EQ(viaProxy.size(), 1u);
  // The request line carries the full URL, while Host still names the target server and not the
  // proxy. The credentials are the Base64 form of "user:pa ss".
  EXPECT_EQ(viaProxy[0], "GET " + target + kVerRequest + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                             std::to_string(m_server.HttpPort()) +
                             "\r\nProxy-Authorization: Basic dXNlcjpwYSBzcw==\r\n"
                             "Connection: close\r\n\r\n");
  // The proxy passes the request on without the credentials.
  ASSERT_EQ(m_server.Recorded("http").size(), 1u);
  EXPECT_EQ(m_server.Recorded("http")[0].find("Proxy-Authorization"), std::string::npos);

  // Wrong credentials: the proxy's refusal is a response like any other.
  CHttpConnection refused;
  refused.SetProxy("127.0.0.1", std::to_string(m_server.ProxyPort()).c_str());
  refused.SetProxyAuth("user", "wrong");
  // A 407 still counts as a completed request; the caller has to look at the status.
  ASSERT_TRUE(Get(refused, kVerRequest));
  EXPECT_EQ(refused.GetStatus(), 407);
  const auto body = ReadBody(refused);
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body[0].substr(0, 6), "<html>");
}

TEST_F(HttpConnectionTest, AuthorisationWithoutProxyIsNotSent) {
  ASSERT_TRUE(m_server.Start());
  CHttpConnection connection;
  connection.SetProxyAuth("user", "secret");
  ASSERT_TRUE(Get(connection, kVerRequest));
  ReadBody(connection);
  ASSERT_EQ(m_server.Recorded("http").size(), 1u);
  EXPECT_EQ(m_server.Recorded("http")[0].find("Proxy-Authorization"), std::string::npos);
  // Without a proxy the request line holds the path only, even though credentials were set.
  EXPECT_EQ(m_server.Recorded("http")[0].find("GET /~cddb/"), 0u);
}

TEST_F(HttpConnectionTest, BodyCodingsAreDecoded) {
  // Blanks at the end of a line are part of it (a continued entry value), in every coding.
  const std::string body = "body\nalpha \nb\xC3\xA9ta\n" + std::string(5000, 'L') + "\n.\nend\n";
  // The lone "." is an ordinary line at this level: the connection ends the body by its framing,
  // not by the cddb terminator.
  const std::vector<std::string> lines = {"alpha ", "b\xC3\xA9ta", std::string(5000, 'L'), "."};
  // The raw cases write their own head. A length of 7 covers "line1" and its CR LF, so EXTRA must
  // not appear. Under HTTP/1.0 the chunk sizes 5 and 0 come out as plain lines. In the last case
  // the size 6 counts "ab", CR LF and "cd", the header is matched without regard to case, the
  // trailer is dropped, and "cd" is returned although no line end follows it.
  const struct {
    const char* name;
    std::string rule;
    std::vector<std::string> expected;
    bool chunked;
  } cases[] = {
      {"plain with length", "", lines, false},
      {"chunks of 5", "chunked 5\n", lines, true},
      {"chunks of 1", "chunked 1\n", lines, true},
      {"chunks of 4 in packets of 3", "chunked 4\nsplit 3 0\n", lines, true},
      {"no length, ends at close", "nolength\n", lines, false},
      {"length shorter than the data",
       "raw\nbody\nHTTP/1.1 200 OK\nContent-Length: 7\n\nline1\nEXTRA\nend\n", {"line1"}, false},
      {"chunked is HTTP/1.1 only",
       "raw\nbody\nHTTP/1.0 200 OK\nTransfer-Encoding: chunked\n\n5\nhello\n0\n\nend\n",
       {"5", "hello", "0", ""}, false},
      {"chunk extensions and trailer",
       "raw\nbody\nHTTP/1.1 200 OK\ntransfer-encoding: Chunked\n\n6;x=y\nab\r\ncd\n0\nX-Trailer: 1\n\nend\n",
       {"ab", "cd"}, true},
  };
  std::string script;
  for (size_t i = 0; i < std::size(cases); ++i) {
    script += "rule http GET /case-" + std::to_string(i) + "/\n" + cases[i].rule;
    // Rules that bring their own body keep it; the others share the common one.
    if (cases[i].rule.find("body") == std::string::npos) script += body;
  }
  ASSERT_TRUE(m_server.Start(script));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    CHttpConnection connection;
    ASSERT_TRUE(Get(connection, "/case-" + std::to_string(i) + "/"));
    EXPECT_EQ(connection.IsChunked(), cases[i].chunked);
    Stopwatch clock;
    EXPECT_EQ(ReadBody(connection), cases[i].expected);
    // The end of the body ends the reads, not the silence budget.
    EXPECT_LT(clock.Ms(), kPromptMs);
  }
}

TEST_F(HttpConnectionTest, EndlessHeadsAndChunkLinesFail) {
  std::string headers;
  // 1001 headers are enough to pass the limit on a response head; the trailer below uses the same
  // number.
  for (int i = 0; i < 1001; ++i) headers += "X-Filler-" + std::to_string(i) + ": x\n";
  std::string trailers;
  for (int i = 0; i < 1001; ++i) trailers += "X-Trailer-" + std::to_string(i) + ": x\n";
  ASSERT_TRUE(m_server.Start(
      "rule http GET /head\nraw\nbody\nHTTP/1.1 200 OK\n" + headers + "\nbody\nend\n" +
      "rule http GET /size\nraw\nbody\nHTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n" +
      std::string(kMaxReplyLine + 100, '0') + "\nend\n" +
      "rule http GET /trailer\nraw\nbody\nHTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n"
      "2\nab\n0\n" + trailers + "\nend\n"));
  CHttpConnection head;
  // The head is read while sending, so the failure shows at once. For the size line and the
  // trailer the head is fine, and the failure comes only while the body is read.
  EXPECT_FALSE(Get(head, "/head"));
  EXPECT_TRUE(head.ReplyTooLarge());
  for (const char* path : {"/size", "/trailer"}) {
    SCOPED_TRACE(path);
    CHttpConnection connection;
    ASSERT_TRUE(Get(connection, path));
    std::string line;
    // ReadLine returns false both at a normal end and on failure, so ReplyTooLarge has to tell the
    // two apart.
    while (connection.ReadLine(line)) {
    }
    EXPECT_TRUE(connection.ReplyTooLarge());
  }
}

TEST_F(HttpConnectionTest, AnyStatusPassesButAHeadWithoutHttpFails) {
  ASSERT_TRUE(m_server.Start("rule http GET /plain\nraw\nbody\n200 just text\nend\n"));
  CHttpConnection missing;
  // No rule matches this path, and the 404 still comes back with a readable body.
  ASSERT_TRUE(Get(missing, "/nothing-here"));
  EXPECT_EQ(missing.GetStatus(), 404);
  EXPECT_TRUE(missing.IsHttp11());
  EXPECT_FALSE(ReadBody(missing).empty());

  CHttpConnection plain;
  EXPECT_FALSE(Get(plain, "/plain"));
  // A null path is refused.
  EXPECT_FALSE(plain.SendRequest(nullptr, false));
}

TEST_F(HttpConnectionTest, PostCarriesHeadersAndTheExactBody) {
  ASSERT_TRUE(m_server.Start("rule http POST /echo\nbody\n200 ok\nend\n"));
  CHttpConnection connection;
  ASSERT_TRUE(connection.Create());
  ASSERT_TRUE(connection.Connect("127.0.0.1", static_cast<unsigned>(m_server.HttpPort())));
  // Holds bare line feeds and a two-byte character, so any line end conversion or counting by
  // characters would show. The size is 9 + 12 = 21 bytes.
  const std::string entry = "line one\nline two \xC3\xA9\n";
  // The caller supplies Content-Length itself, as one of the extra headers.
  ASSERT_TRUE(connection.SendRequest(
      "/echo", true, {"X-Test: 1", "Content-Length: " + std::to_string(entry.size())}, entry));
  EXPECT_EQ(ReadBody(connection), std::vector<std::string>{"200 ok"});
  ASSERT_EQ(m_server.Recorded("http").size(), 1u);
  const std::string request = m_server.Recorded("http")[0];
  EXPECT_EQ(request.find("POST /echo HTTP/1.1\r\n"), 0u);
  const size_t headEnd = request.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  // The cut at headEnd drops the final CR LF, so the pattern ends with the number.
  EXPECT_NE(request.substr(0, headEnd)
                .find("\r\nX-Test: 1\r\nContent-Length: " + std::to_string(entry.size())),
            std::string::npos);
  EXPECT_EQ(request.substr(headEnd + 4), entry);
}
