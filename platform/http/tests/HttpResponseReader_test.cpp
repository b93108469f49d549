/*
 * Checks the response reader on byte strings alone, without a socket. A table gives each response
 * with its expected end state, body and number of bytes taken, and one parameterized test feeds it
 * in two pieces at every possible cut. Two separate tests cover the line limit and the reply to
 * CONNECT, which do not fit the table.
 */
#include "platform/http/HttpResponseReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platformhttp {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  bool closeAfter;  // the connection ends after the bytes
  bool done;
  bool failed;
  int status;
  std::string body;
  // Compared only for responses that complete; in the other rows the value has no effect.
  bool keepAlive;
  size_t used;  // bytes the reader takes; kAll: every one
};

// No real string has this length, so it cannot collide with an actual byte count.
constexpr size_t kAll = std::string::npos;

const std::vector<Case>& Cases() {
  // Rows with a number show where reading must stop. BytesAfterTheBodyAreLeft takes 17 bytes of
  // status line, 19 of Content-Length, 2 of blank line and 2 of body, 40 in all, leaving "XY".
  // ConflictingLengthsRefused stops at 17 + 19 + 19 = 55, right after the second length and before
  // the blank line. In Chunked the sizes are hexadecimal, so "A" announces the ten digits.
  static const std::vector<Case> cases = {
      // name, bytes, closeAfter, done, failed, status, body, keepAlive, used
      {"ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, true, false, 200, "hello",
       true, kAll},
      {"BytesAfterTheBodyAreLeft", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhiXY", false, true, false, 200,
       "hi", true, 40},
      {"Chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: 1\r\n\r\n",
       false, true, false, 200, "abc0123456789", true, kAll},
      {"UntilCloseEndsWithTheConnection", "HTTP/1.1 200 OK\r\n\r\nrest", true, true, false, 200, "rest", false, kAll},
      {"Http10ClosesByDefault", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nz", false, true, false, 200, "z",
       false, kAll},
      {"ConnectionClose", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", false, true,
       false, 200, "", false, kAll},
      {"InterimResponseSkipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Made\r\nContent-Length: 1\r\n\r\nq", false, true, false, 201,
       "q", true, kAll},
      {"NoContentHasNoBody", "HTTP/1.1 204 None\r\n\r\n", false, true, false, 204, "", true, kAll},
      {"UnfinishedIsNeitherDoneNorFailed", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab", false, false, false,
       200, "ab", true, kAll},
      {"ClosedMidBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", true, false, true, 200, "abcd", true,
       kAll},
      {"ClosedInHeaders", "HTTP/1.1 200 OK\r\nContent-Len", true, false, true, 200, "", true, kAll},
      {"BadStatusLine", "HTP/1.1 200 OK\r\n\r\n", false, false, true, 0, "", true, 16},
      {"BadChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, false, true, 200,
       "", true, kAll},
      {"HugeChunkSizeRefused",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFF\r\n", false, false, true, 200, "",
       true, kAll},
      {"ConflictingLengthsRefused", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", false,
       false, true, 200, "", true, 55},
      {"NegativeLengthRefused", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, false, true, 200, "",
       true, 37},
  };
  return cases;
}

class HttpResponseReaderCases : public ::testing::TestWithParam<Case> {};

// The same bytes, whole and cut at every position, give the same response.
TEST_P(HttpResponseReaderCases, ReadsTheSameAtEverySplit) {
  const Case& c = GetParam();
  const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
  // Both ends are included, so one of the two pieces can be empty. A fresh reader is used for each
  // cut because its state carries over between calls.
  for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    HttpResponseReader reader;
    std::vector<uint8_t> body;
    size_t used = reader.Feed(bytes, cut, body);
    // Feeds the second piece only if the first was used up; taking less means the reader has
    // finished or failed. With 40 usable bytes, a cut at 41 stops after the first call, while a
    // cut at 40 makes a second call that must take nothing.
    if (used == cut) used += reader.Feed(bytes + cut, c.bytes.size() - cut, body);
    if (c.closeAfter) reader.OnEndOfStream();
    SCOPED_TRACE("cut at " + std::to_string(cut));
    EXPECT_EQ(reader.done(), c.done);
    EXPECT_EQ(reader.failed(), c.failed);
    EXPECT_EQ(reader.status(), c.status);
    EXPECT_EQ(std::string(body.begin(), body.end()), c.body);
    if (c.done) {
      EXPECT_EQ(reader.keepAlive(), c.keepAlive);
    }
    EXPECT_EQ(used, c.used == kAll ? c.bytes.size() : c.used);
  }
}

INSTANTIATE_TEST_SUITE_P(Responses, HttpResponseReaderCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpResponseReader, OverlongHeaderLineFails) {
  HttpResponseReader reader;
  std::vector<uint8_t> body;
  // The header line is 3 + 8192 = 8195 characters and has no line end, so the reader has to fail
  // while still collecting it instead of waiting for the end.
  const std::string head = "HTTP/1.1 200 OK\r\nX: " + std::string(HttpResponseReader::kMaxLine, 'a');
  reader.Feed(reinterpret_cast<const uint8_t*>(head.data()), head.size(), body);
  EXPECT_TRUE(reader.failed());
}

TEST(HttpResponseReader, SuccessfulConnectEndsAtItsHeaders) {
  HttpResponseReader reader(true);
  std::vector<uint8_t> body;
  const std::string bytes = "HTTP/1.1 200 Connection established\r\n\r\n\x16\x03";
  const size_t used = reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), body);
  EXPECT_TRUE(reader.done());
  // The last two bytes stand for the start of the tunnelled traffic. Without the CONNECT flag a
  // 200 with no length would run until the connection closes and swallow them as body.
  EXPECT_EQ(used, bytes.size() - 2);
  EXPECT_TRUE(body.empty());
}

}  // namespace
}  // namespace platformhttp
