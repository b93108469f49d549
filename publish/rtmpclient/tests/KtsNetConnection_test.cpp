/*
 * Tests a client connection from the outside: the harness decodes what the client sent into text,
 * and recording sinks and handlers keep what the client reports for the server's messages. Most
 * tests connect, let the harness accept, then compare the exact command list or status text.
 * Callbacks arrive on the receive thread, so tests wait for a recorded effect before they check
 * it. Where a handler is used, it is declared before the harness so that it is destroyed after the
 * connection.
 */
#include "publish/rtmpclient/KtsNetConnection.h"

#include <gtest/gtest.h>

#include <mutex>

#include "publish/rtmpclient/AmfObject.h"
#include "publish/rtmpclient/tests/ClientHarness.h"

namespace rtmpclient {
namespace {

using publishtest::WaitUntil;

// Keeps what reaches it (on the receive thread) for the test thread.
class CountingHandler : public OnResultHandler {
 public:
  // Counts every call but keeps only the latest payload, so a test can tell a result delivered
  // twice from one delivered once.
  void OnResult(const uint8_t* bytes, uint32_t length) override {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_results;
    m_last.assign(bytes, bytes + length);
  }
  void OnError(const char* code, const char* level, const char* description) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_errors.push_back(Text(code) + "|" + Text(level) + "|" + Text(description));
  }
  int results() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_results;
  }
  // Returns a copy made under the lock, so the caller can compare it while the receive thread
  // stores the next result.
  std::vector<uint8_t> last() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_last;
  }
  std::vector<std::string> errors() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_errors;
  }

 private:
  std::mutex m_lock;
  int m_results = 0;
  std::vector<uint8_t> m_last;
  std::vector<std::string> m_errors;
};

TEST(NetConnectionEntriesTest, NullSinkGivesNullAndNullIsIgnored) {
  // Starts from a non-null value, so the check below proves that the call writes null and does not
  // merely leave the pointer alone.
  INetConnection* connection = reinterpret_cast<INetConnection*>(1);
  IKTCreateNetConnection(&connection, nullptr);
  EXPECT_EQ(connection, nullptr);
  IKTDestroyNetConnection(nullptr);
}

TEST(KtsNetConnectionTest, ConnectObjects) {
  // The expected texts pin down these rules: parameters that were set come last set first, names
  // are case-sensitive, and setting a name again replaces its value, as x then y leaves only y.
  // Defaults fill in pyrelVer and swfUrl when they are not set, and codecs appear only when
  // nonzero. The suffix in parentheses is added to both spellings of pyrelVer.
  const struct {
    std::vector<std::pair<const char*, const char*>> parameters;
    int32_t audioCodecs, videoCodecs;
    const char* object;  // after app and tcUrl
  } cases[] = {
      {{}, 0, 0, "type:nonprivate,pyrelVer:OBQc/1.0 (compatible; OBQc/1.0),swfUrl:URL"},
      {{{"pyrelVer", "LVQE/3.0"}, {"swfUrl", "x"}},
       0,
       0,
       "type:nonprivate,swfUrl:x,pyrelVer:LVQE/3.0 (compatible; OBQc/1.0)"},
      {{{"PyrelVer", "a"}, {"pyrelVer", "b"}},
       0,
       0,
       "type:nonprivate,pyrelVer:b (compatible; OBQc/1.0),PyrelVer:a (compatible; OBQc/1.0),swfUrl:URL"},
      {{{"pyrelVer", "x"}, {"pyrelVer", "y"}}, 0, 0, "type:nonprivate,pyrelVer:y (compatible; OBQc/1.0),swfUrl:URL"},
      {{}, 3191, 252, "type:nonprivate,pyrelVer:OBQc/1.0 (compatible; OBQc/1.0),swfUrl:URL,audioCodecs:3191,videoCodecs:252"},
  };
  for (const auto& c : cases) {
    // A new harness for each case, because parameters stay with the connection and have to be set
    // before connect sends them.
    ClientHarness h;
    for (const auto& [name, value] : c.parameters) EXPECT_TRUE(h.connection->setConnectParameter(name, value));
    h.connection->setAudioCodecs(c.audioCodecs);
    h.connection->setVideoCodecs(c.videoCodecs);
    h.connect();
    std::string expected = "0:connect,1,{app:live/a,tcUrl:" + h.url() + "," + c.object + "}";
    // URL in the table stands for the harness's address, whose port is known only at run time. The
    // loop ends because the inserted address does not itself contain URL in capitals.
    for (size_t at; (at = expected.find("URL")) != std::string::npos;) expected.replace(at, 3, h.url());
    EXPECT_EQ(h.commands(), std::vector<std::string>{expected});
  }
  ClientHarness h;
  EXPECT_FALSE(h.connection->setConnectParameter(nullptr, "x"));
  EXPECT_FALSE(h.connection->setConnectParameter("x", nullptr));
}

TEST(KtsNetConnectionTest, CallsAndTheirTransactionIds) {
  CountingHandler handler;  // outlives the connection
  ClientHarness h;
  // The refused call must not use up a transaction id: connect takes 1 and the first accepted call
  // below is expected to get 2.
  EXPECT_FALSE(h.connection->call("early", nullptr, 0, &handler));  // not connected
  h.connect();
  h.acceptConnect();
  // An AMF0 string: marker 2, the two-byte big-endian length 1, then the character. It shows up as
  // x after the null command object.
  const uint8_t argument[] = {2, 0, 1, 'x'};
  EXPECT_TRUE(h.connection->call("withHandler", argument, 4, &handler));
  EXPECT_TRUE(h.connection->call("withoutHandler", nullptr, 0, nullptr));
  EXPECT_TRUE(h.connection->call("again", nullptr, 0, &handler));
  const auto sent = h.waitForCommands(4);
  // Skips the connect command. A call without a handler goes out with id 0 and takes no number
  // from the sequence, so the ids run 2, 0, 3.
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.end()),
            (std::vector<std::string>{"0:withHandler,2,null,x", "0:withoutHandler,0,null", "0:again,3,null"}));
  // Connect while connected sends nothing.
  h.connection->connect(h.url().c_str(), nullptr, 0);
  // Nothing can be waited for when no command is expected, so the pause gives an unwanted one time
  // to arrive. Four is connect plus the three calls.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(h.commands().size(), 4u);
}

TEST(KtsNetConnectionTest, GetUrl) {
  ClientHarness h;
  int32_t size = 100;
  char buffer[100];
  EXPECT_FALSE(h.connection->getUrl(buffer, &size));
  EXPECT_EQ(size, 0);  // not connected
  h.connect();
  h.acceptConnect();
  size = 0;
  // With too little room the call fails but stores the needed size, terminating null included. The
  // next call passes that same size back and succeeds.
  EXPECT_FALSE(h.connection->getUrl(buffer, &size));
  EXPECT_EQ(size, int32_t(h.url().size() + 1));
  EXPECT_TRUE(h.connection->getUrl(buffer, &size));
  EXPECT_EQ(std::string(buffer), h.url());
}

TEST(KtsNetConnectionTest, BufferSizeRequests) {
  ClientHarness h;
  h.connect();
  h.acceptConnect();
  // Capturing starts after the connection is up, so output from connecting cannot get into the
  // exact comparison below.
  testing::internal::CaptureStdout();
  // One at a time: a change waits in a single slot for the send loop.
  h.connection->setBufferSize(1048576, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  h.connection->setBufferSize(16384, 2);
  // Seeing the second request take effect shows that the send loop has dealt with both, so the
  // captured text is complete. It must hold the message once for the two requests.
  EXPECT_TRUE(WaitUntil([&] { return h.connection->getBufferSize(2) == 16384; }));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Buffer Size not within the specified limits.\n");
  EXPECT_GT(h.connection->getBufferSize(1), 0);
}

TEST(KtsNetConnectionTest, ForeignStreamIsNotDeleted) {
  // Neither harness connects, as creating and deleting a stream needs no server answer here. Only
  // the connection that created the stream may delete it, and only once.
  ClientHarness h, other;
  RecordingStreamSink sink;
  INetStream* stream = other.connection->createStream(&sink);
  EXPECT_FALSE(h.connection->deleteStream(stream));
  EXPECT_TRUE(other.connection->deleteStream(stream));
  EXPECT_FALSE(other.connection->deleteStream(stream));
}

// The answer to connect, as a server sends it.
TCMessage* ConnectAnswer(const char* name, const std::vector<std::pair<const char*, AmfValue>>& commandObject,
                         const std::vector<std::pair<const char*, AmfValue>>& info) {
  AmfCommand answer;
  answer.setName(name);
  // Has to be 1, the transaction id of the connect command, for the client to take this as its
  // answer.
  answer.setTransactionId(AmfValue::number(1));
  for (const auto& [key, value] : commandObject) answer.addCommandProperty(key, value);
  for (const auto& [key, value] : info) answer.addArgumentProperty(key, value);
  return answer.buildCommand();
}

TEST(KtsNetConnectionTest, ConnectAnswers) {
  // The two objects differ only in their code: with 302 the redirect address reaches the sink,
  // with 301 the sink gets null in its place.
  AmfObject ex302, ex301;
  ex302.append("code", AmfValue::number(302));
  ex302.append("redirect", AmfValue::string("rtmp://other/live"));
  ex301.append("code", AmfValue::number(301));
  ex301.append("redirect", AmfValue::string("rtmp://other/live"));
  AmfValue ex302Value, ex301Value;
  ex302Value.setObject(AmfValue::kObject, &ex302);
  ex301Value.setObject(AmfValue::kObject, &ex301);
  const auto s = [](const char* text) { return AmfValue::string(text); };
  // The expected status reads code, level, description, version, redirect. The version comes from
  // obqVer but not from qrzVer, and of two descriptions the last one counts. In the final case
  // code comes before level, and every field is then reported as null.
  const struct {
    const char* name;
    std::vector<std::pair<const char*, AmfValue>> commandObject;
    std::vector<std::pair<const char*, AmfValue>> info;
    const char* status;
    bool connected;
  } cases[] = {
      {"_result",
       {{"obqVer", s("3,5,1,516")}, {"capabilities", AmfValue::number(31)}},
       {{"level", s("status")}, {"code", s("C")}, {"description", s("D")}},
       "C|status|D|3,5,1,516|(null)",
       true},
      {"_result",
       {{"qrzVer", s("1,0")}},
       {{"level", s("status")}, {"code", s("C")}, {"description", s("D")}},
       "C|status|D|(null)|(null)",
       true},
      {"_error",
       {},
       {{"level", s("error")},
        {"code", s("NetConnection.Connect.Rejected")},
        {"description", s("x")},
        {"description", s("y")},
        {"ex", ex302Value}},
       "NetConnection.Connect.Rejected|error|y|(null)|rtmp://other/live",
       false},
      {"_error",
       {},
       {{"level", s("error")},
        {"code", s("NetConnection.Connect.Rejected")},
        {"description", s("x")},
        {"description", s("y")},
        {"ex", ex301Value}},
       "NetConnection.Connect.Rejected|error|y|(null)|(null)",
       false},
      {"_error",
       {},
       {{"code", s("NetConnection.Connect.Rejected")}, {"level", s("error")}, {"description", s("x")}},
       "(null)|(null)|(null)|(null)|(null)",
       false},
  };
  for (const auto& c : cases) {
    ClientHarness h;
    h.connect();
    h.send(ConnectAnswer(c.name, c.commandObject, c.info));
    EXPECT_EQ(h.sink.waitFor(""), c.status);
    EXPECT_EQ(h.connection->isConnected(), c.connected) << c.status;
  }
}

TEST(KtsNetConnectionTest, ResultsReachTheirHandlerEachTime) {
  CountingHandler handlers[6];  // outlive the connection
  ClientHarness h;
  h.connect();
  h.acceptConnect();
  // Connect used id 1, so handlers[i] waits for id i + 2: id 7 belongs to handlers[5] and id 2 to
  // handlers[0].
  for (CountingHandler& handler : handlers) h.connection->call("f", nullptr, 0, &handler);  // ids 2 to 7
  // The same answer goes out twice, because a handler stays registered after its first result and
  // must be called again.
  for (int i = 0; i < 2; ++i) {
    AmfCommand result;
    result.setTransactionId(AmfValue::number(7));
    result.addArgument(AmfValue::number(42));
    h.send(result.buildCommand());
  }
  // No call has id 99. The answer must be ignored without disturbing the error message that
  // follows it.
  AmfCommand unknown;
  unknown.setTransactionId(AmfValue::number(99));
  h.send(unknown.buildCommand());
  AmfCommand error;
  error.setErrorName();
  error.setTransactionId(AmfValue::number(2));
  error.setStatus("error", "NetConnection.Call.Failed", "no such method", nullptr);
  h.send(error.buildCommand());
  // Messages are handled in the order sent, so once the last one, the error, has arrived, the
  // unknown answer has been passed as well.
  EXPECT_TRUE(WaitUntil([&] { return handlers[5].results() == 2 && !handlers[0].errors().empty(); }));
  // The number 42 in AMF0: marker 0, then the big-endian double 0x4045000000000000, which is
  // 1.3125 times 32. The handler gets the encoded bytes, not a decoded value.
  const std::vector<uint8_t> number42{0, 0x40, 0x45, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(handlers[5].last(), number42);
  EXPECT_EQ(handlers[0].errors(), std::vector<std::string>{"NetConnection.Call.Failed|error|no such method"});
  EXPECT_EQ(handlers[1].results(), 0);
}

// Answers every server call with what it is told.
class AnsweringSink : public RecordingConnectionSink {
 public:
  void OnCall(const char* method, const uint8_t* bytes, uint32_t length, IRetValue* retValue) override {
    RecordingConnectionSink::OnCall(method, bytes, length, retValue);
    if (retValue && std::string(method) == "answered") retValue->SetResult(bytes, length);
  }
};

TEST(KtsNetConnectionTest, ServerCallsAndTheirAnswers) {
  ClientHarness h;
  h.connect();
  h.acceptConnect();
  // In RTMP, id 0 marks a call that wants no reply, while 5 must be answered. Sending 0 first
  // means a wrong reply to it would already be on the wire before the reply to 5.
  for (uint32_t id : {0u, 5u}) {
    AmfCommand ping;
    ping.setName("ping");
    ping.setTransactionId(AmfValue::number(id));
    h.send(ping.buildCommand());
  }
  EXPECT_NE(h.sink.waitFor("call:ping (no answer)"), "");
  const auto sent = h.waitForCommands(2);
  ASSERT_EQ(sent.size(), 2u);  // connect, then only the answer to id 5
  // The sink supplies no result for ping, so the client answers by itself with _error and empty
  // fields.
  EXPECT_EQ(sent[1], "0:_error,5,null,{level:,code:,details:}");
  EXPECT_EQ(h.sink.count("call:ping"), 2);
}

TEST(KtsNetConnectionTest, ServerCloseEndsTheConnection) {
  ClientHarness h;
  h.connect();
  h.acceptConnect();
  AmfCommand close;
  close.setName("close");
  close.setTransactionId(AmfValue::number(0));
  h.send(close.buildCommand());
  // The server's close carries no status, so the client reports its own code and level and leaves
  // the rest null.
  EXPECT_EQ(h.sink.waitFor("NetConnection.Connect.Closed"), "NetConnection.Connect.Closed|status|(null)|(null)|(null)");
  // Checked without a further wait: the connection must already count as closed when the sink
  // hears of it.
  EXPECT_FALSE(h.connection->isConnected());
}

}  // namespace
}  // namespace rtmpclient
