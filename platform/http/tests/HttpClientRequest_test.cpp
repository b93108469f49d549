/*
 * Runs HttpClientRequest against a real server on the loopback whose handler scripts each answer.
 * The tests post a small body, read the reply to its end, and check both the bytes and how the
 * reading ended. They cover body framing, reuse and replacement of kept connections, waiting for
 * late bytes, the proxy's request form and certificate checks. A handler's return value decides
 * whether the server keeps the connection open, which is how the closing cases are made.
 */
#include "platform/http/HttpClientRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/HttpProxy.h"
#include "platform/http/testsupport/TestCertificate.h"
#include "platform/http/testsupport/TestHttpServer.h"

namespace platformhttp {
namespace {

using httptest::TestHttpConnection;
using httptest::TestHttpRequest;
using httptest::TestHttpServer;
using Clock = std::chrono::steady_clock;

const HttpProxy kDirect("", "", "");
// A one-byte body for tests where the content sent does not matter.
const uint8_t kBody[] = {0};

// The buffer holds 3 bytes on purpose, so a body such as "hello" takes at least two reads and the
// request has to keep its place between them. The value that stopped the loop is left in last,
// which tells a finished body from a broken connection.
std::string ReadAll(HttpClientRequest& request, long& last) {
  std::string body;
  uint8_t buffer[3];
  while ((last = request.Read(buffer, sizeof buffer)) > 0) body.append(reinterpret_cast<char*>(buffer), last);
  return body;
}

struct ReadCase {
  const char* name;
  std::vector<std::string> parts;  // sent one after another, 150 ms apart
  bool closeAfter;
  // What Post itself must return; when it is false the body and last fields are not looked at.
  bool posted;
  std::string body;
  long last;  // the read after the body: 0 at its end, -1 when the connection failed
};

class HttpClientReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HttpClientReads, ReadsTheBodyAsTheServerSendsIt) {
  const ReadCase& c = GetParam();
  TestHttpServer server([&](const TestHttpRequest&, TestHttpConnection& connection) {
    for (size_t i = 0; i < c.parts.size(); ++i) {
      // The pause makes it likely that the parts reach the client as separate receives instead of
      // one joined block.
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      connection.Send(c.parts[i]);
    }
    // True leaves the connection open, so the client must find the end of the body from the
    // framing alone.
    return !c.closeAfter;
  });
  HttpClientRequest request;
  ASSERT_EQ(request.Post("127.0.0.1", server.port(), false, "/x", kBody, 1, "Tremlo Pyrel", kDirect), c.posted)
      << request.error();
  if (!c.posted) return;
  long last = 1;
  EXPECT_EQ(ReadAll(request, last), c.body);
  EXPECT_EQ(last, c.last);
}

// UntilClose and ClosedMidBody both end with the server closing, yet differ in the result: without
// a length the close is the regular end and the last read gives 0, while 4 bytes of a promised 10
// are handed over and then followed by -1. The 404 and the malformed status line must already fail
// in Post.
INSTANTIATE_TEST_SUITE_P(
    Responses, HttpClientReads,
    ::testing::ValuesIn(std::vector<ReadCase>{
        {"WholeBody", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}, false, true, "hello", 0},
        {"BodyInPieces", {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nab", "cd", "ef"}, false, true, "abcdef", 0},
        {"Chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", "1\r\nc\r\n0\r\n\r\n"}, false,
         true, "abc", 0},
        {"UntilClose", {"HTTP/1.0 200 OK\r\n\r\nxyz"}, true, true, "xyz", 0},
        {"ClosedMidBody", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"}, true, true, "abcd", -1},
        {"ClosedBeforeTheResponse", {}, true, false, "", 0},
        {"NotFoundFails", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, false, false, "", 0},
        {"GarbageFails", {"SSH-2.0-x\r\n\r\n"}, false, false, "", 0},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClientRequest, TwoPostsShareOneKeptConnection) {
  // Filled on the server's thread. The test looks at it only after both replies have been read,
  // when both entries are in place.
  std::vector<TestHttpRequest> seen;
  TestHttpServer server([&](const TestHttpRequest& request, TestHttpConnection& connection) {
    seen.push_back(request);
    return connection.Respond(200, request.body);
  });
  for (const std::string body : {"first", "second"}) {
    // The request object is destroyed at the end of each round, so a count of one connection shows
    // that the connection outlives the request that opened it.
    HttpClientRequest request;
    ASSERT_TRUE(request.Post("127.0.0.1", server.port(), false, "/send/1", reinterpret_cast<const uint8_t*>(body.data()),
                             body.size(), "Tremlo Pyrel", kDirect))
        << request.error();
    long last;
    // The server echoes the posted body, so this also checks that the second reply is not mixed
    // with the first on the shared connection.
    EXPECT_EQ(ReadAll(request, last), body);
  }
  EXPECT_EQ(server.connections(), 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/send/1");
  EXPECT_EQ(seen[0].header("User-Agent"), "Tremlo Pyrel");
  EXPECT_EQ(seen[0].header("Pragma"), "no-cache");
  EXPECT_EQ(seen[0].header("Cookie"), "");
}

TEST(HttpClientRequest, KeptConnectionClosedByTheServerIsReplaced) {
  TestHttpServer server([](const TestHttpRequest&, TestHttpConnection& connection) {
    // Respond announces Keep-Alive, so the client has no hint that the connection is about to
    // close.
    connection.Respond(200, {'k'});
    return false;  // closes without saying so
  });
  for (int round = 0; round < 2; ++round) {
    HttpClientRequest request;
    ASSERT_TRUE(request.Post("127.0.0.1", server.port(), false, "/", kBody, 1, "UA", kDirect)) << request.error();
    long last;
    EXPECT_EQ(ReadAll(request, last), "k");
    // Gives the close time to reach the client, so the second Post starts with a kept connection
    // that is already dead. It must still succeed, on a new connection, which makes two in all.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(server.connections(), 2);
}

TEST(HttpClientRequest, AvailableBytesAreReportedAndAMissingByteIsWaitedFor) {
  TestHttpServer server([](const TestHttpRequest&, TestHttpConnection& connection) {
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    connection.Send("cd");
    return true;
  });
  HttpClientRequest request;
  ASSERT_TRUE(request.Post("127.0.0.1", server.port(), false, "/", kBody, 1, "UA", kDirect));
  // The first two bytes may arrive after Post returns, so this polls, with a 2 second limit to
  // keep a failing run from hanging. The exact counts below rely on being checked within the
  // server's 300 ms pause, before "cd" arrives.
  const auto until = Clock::now() + std::chrono::seconds(2);
  while (request.QueryDataAvailable() < 2 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(request.QueryDataAvailable(), 2u);
  uint8_t buffer[8];
  // There is room for 8 bytes but only 2 have arrived; Read returns those and does not wait to
  // fill the buffer.
  EXPECT_EQ(request.Read(buffer, sizeof buffer), 2);
  EXPECT_EQ(request.QueryDataAvailable(), 0u);
  const auto start = Clock::now();
  EXPECT_EQ(request.Read(buffer, 1), 1);
  // Part of the 300 ms pause has passed before the clock starts, so the wait is checked against
  // 200 ms.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(buffer[0], 'c');
}

TEST(HttpClientRequest, GoesThroughTheHttpProxy) {
  TestHttpRequest seen;
  TestHttpServer proxy([&](const TestHttpRequest& request, TestHttpConnection& connection) {
    seen = request;
    return connection.Respond(200, {'p'});
  });
  const HttpProxy settings("http://127.0.0.1:" + std::to_string(proxy.port()) + "/", "", "localhost");
  HttpClientRequest request;
  ASSERT_TRUE(request.Post("tunnel.example", 8080, false, "/open/1", kBody, 1, "UA", settings)) << request.error();
  // A plain request through a proxy names the whole URL, where a direct one would carry just
  // "/open/1".
  EXPECT_EQ(seen.target, "http://tunnel.example:8080/open/1");
  EXPECT_EQ(seen.header("Host"), "tunnel.example:8080");
  // A host on the no_proxy list goes directly (and nothing listens there).
  HttpClientRequest direct;
  // Had this gone through the proxy, the handler would have answered 200 and Post would have
  // succeeded; the failure shows that the proxy was bypassed.
  EXPECT_FALSE(direct.Post("localhost", 1, false, "/", kBody, 1, "UA", settings));
}

struct TlsCase {
  const char* name;
  const char* certifiedName;
  bool trusted;
  bool posted;
};

class HttpClientTls : public ::testing::TestWithParam<TlsCase> {};

TEST_P(HttpClientTls, VerifiesTheCertificateAndTheHostName) {
  const TlsCase& c = GetParam();
  httptest::TestCertificate certificate(c.certifiedName);
  // Carries the right address but a different key, so the Untrusted case can fail only for lack of
  // trust, not for the name.
  httptest::TestCertificate stranger("127.0.0.1");
  // Must be in place before Post, because the client reads SSL_CERT_FILE while it sets up its TLS
  // context.
  httptest::TrustedCertificate trust(c.trusted ? certificate.certificateFile() : stranger.certificateFile());
  TestHttpServer server(
      [](const TestHttpRequest& request, TestHttpConnection& connection) {
        return connection.Respond(200, request.body);
      },
      certificate.certificateFile(), certificate.keyFile());
  HttpClientRequest request;
  const uint8_t body[] = {'s', 'e', 'c'};
  ASSERT_EQ(request.Post("127.0.0.1", server.port(), true, "/", body, 3, "UA", kDirect), c.posted) << request.error();
  if (c.posted) {
    long last;
    EXPECT_EQ(ReadAll(request, last), "sec");
  } else {
    // Matches the "certificate refused" text of the transport, so a handshake that fails for some
    // unrelated reason does not pass as a refusal.
    EXPECT_NE(request.error().find("certificate"), std::string::npos) << request.error();
  }
}

// Each failing case breaks one condition: Untrusted has the right name without trust,
// OtherHostName has trust with the wrong name.
INSTANTIATE_TEST_SUITE_P(Certificates, HttpClientTls,
                         ::testing::ValuesIn(std::vector<TlsCase>{
                             {"Trusted", "127.0.0.1", true, true},
                             {"Untrusted", "127.0.0.1", false, false},
                             {"OtherHostName", "other.example", true, false},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platformhttp
