/*
 * Tests a stream on a live connection, checking the commands it sends and the events its sink
 * gets. The fixture stops with createStream sent but unanswered, so each test decides when, and
 * with what, the server replies. Expected command counts include connect and createStream, which
 * is why the first command of a stream is the third. The last test runs over both transports and
 * puts the stream and its connection under load from several threads.
 */
#include "publish/rtmpclient/KtsNetStream.h"

#include <gtest/gtest.h>

#include "publish/rtmpclient/tests/ClientHarness.h"

namespace rtmpclient {
namespace {

using publishtest::WaitUntil;

class KtsNetStreamTest : public testing::Test {
 protected:
  explicit KtsNetStreamTest(bool tunnel = false) : h(tunnel) {}
  void SetUp() override {
    h.connect();
    h.acceptConnect();
    stream = h.connection->createStream(&sink);
    // Connect took transaction id 1, so createStream has 2, which is the default that answerCreate
    // replies to.
    ASSERT_EQ(h.waitForCommands(2).back(), "0:createStream,2,null");
  }
  // The server's answer to the createStream call with this transaction id: stream id 1.
  void answerCreate(double transaction = 2, RecordingStreamSink* created = nullptr) {
    // The answer is matched by transaction id, and its one argument is the stream id the client
    // must use from then on. Waiting for the sink ensures that the client has taken the id in
    // before the test goes on.
    AmfCommand answer;
    answer.setTransactionId(AmfValue::number(transaction));
    answer.addArgument(AmfValue::number(1));
    h.send(answer.buildCommand());
    EXPECT_EQ((created ? *created : sink).waitFor("Success"), "Success|status|StreamCreated|");
  }
  // An onStatus command on stream 1.
  void sendStatus(const char* code, const char* description) {
    AmfCommand status;
    status.setName("onStatus");
    status.setStatus("status", code, description, nullptr);
    h.send(status.buildCommand(), 1);
  }
  void serverSends(uint8_t type, uint32_t timestamp, std::vector<uint8_t> payload) {
    // The harness sets the stream id, sends the message and deletes it, so the pointer must not be
    // used after that.
    TCMessage* m = TCMessage::createWithPayload(type, payload.data(), uint32_t(payload.size()));
    m->setTimestamp(timestamp);
    h.send(m, 1);
  }

  RecordingStreamSink sink;  // outlives the connection
  ClientHarness h;
  INetStream* stream = nullptr;
};

TEST_F(KtsNetStreamTest, PublishWaitsForTheCreateStreamAnswer) {
  // Returns 1 although nothing can be sent yet: the request is kept until the stream has an id.
  EXPECT_EQ(stream->publish("cam", "live"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(h.commands().size(), 2u);
  answerCreate();
  EXPECT_EQ(h.waitForCommands(3).back(), "1:publish,0,null,cam,live");
  // An FLV video payload: 0x17 is a key frame in AVC, 1 marks picture data, and three zero bytes
  // give the composition time. The harness lists only message types 18 and 20, so this frame does
  // not add to the command count.
  const uint8_t frame[] = {0x17, 1, 0, 0, 0};
  EXPECT_TRUE(stream->writeMedia(40, 9, frame, sizeof frame));
  EXPECT_TRUE(stream->send("@setDataFrame", nullptr, 0, 0));
  EXPECT_EQ(h.waitForCommands(4).back(), "1:@setDataFrame");
  EXPECT_EQ(stream->unpublish(), 1);
  EXPECT_EQ(h.waitForCommands(5).back(), "1:publish,0,null,false");
  EXPECT_TRUE(h.connection->deleteStream(stream));
  // Deleting after a publish adds two commands, taking the count from five to seven. Only the last
  // is compared.
  EXPECT_EQ(h.waitForCommands(7).back(), "0:deleteStream,0,null,1");
}

TEST_F(KtsNetStreamTest, PlayFlagsAndPauseTime) {
  answerCreate();
  EXPECT_EQ(stream->play("a", -2, -1, true, true), 1);
  // The final number combines the two flags: the first adds 1 and the second adds 2. Both give 3
  // here, and the second alone gives 2 in the later play.
  EXPECT_EQ(h.waitForCommands(3).back(), "1:play,0,null,a,-2,-1,3");
  serverSends(9, 1234, {0x27, 1});
  EXPECT_NE(sink.waitFor("media:9@1234"), "");
  // The pause command carries the timestamp of the last media received, so the frame at 1234 has
  // to reach the sink first.
  EXPECT_TRUE(stream->pause(true));
  EXPECT_EQ(h.waitForCommands(4).back(), "1:pause,0,null,true,1234");
  // Publishing while playing closes the stream and fails.
  EXPECT_EQ(stream->publish("b", "live"), 0);
  EXPECT_EQ(h.waitForCommands(5).back(), "1:closeStream,0,null");
  EXPECT_EQ(stream->play("c", 0, -1, false, true), 1);
  // This play is the sixth command, right after closeStream, which shows that the failed publish
  // sent nothing of its own.
  EXPECT_EQ(h.waitForCommands(6).back(), "1:play,0,null,c,0,-1,2");
}

TEST_F(KtsNetStreamTest, IncomingStreamMessages) {
  answerCreate();
  stream->play("a", 0, -1, false, false);
  // A data onStatus gives only its code; a command onStatus level, code and description.
  AmfCommand data;
  data.setName("onStatus");
  data.addArgumentProperty("code", AmfValue::string("NetStream.Publish.Start"));
  data.addArgumentProperty("level", AmfValue::string("status"));
  TCMessage* dataMessage = data.buildData();
  h.send(dataMessage, 1);
  EXPECT_EQ(sink.waitFor("NetStream.Publish.Start"), "NetStream.Publish.Start|(null)|(null)|(null)");
  sendStatus("NetStream.Play.Start", "Started");
  EXPECT_EQ(sink.waitFor("NetStream.Play.Start"), "NetStream.Play.Start|status|Started|(null)");
  // Other data goes to OnData; audio with receiving switched off is not delivered.
  AmfCommand other;
  other.setName("onCuePoint");
  h.send(other.buildData(), 1);
  EXPECT_NE(sink.waitFor("data:onCuePoint"), "");
  stream->receive(8, false);
  // Audio goes first and video second. Once the video has reached the sink, the audio has been
  // handled too, so a count of zero means it was dropped and not just late.
  serverSends(8, 500, {0xAF, 1});
  serverSends(9, 600, {0x27, 1});
  EXPECT_NE(sink.waitFor("media:9@600"), "");
  EXPECT_EQ(sink.count("media:8"), 0);
  EXPECT_EQ(h.waitForCommands(4).back(), "1:receiveAudio,0,null,false");
}

TEST_F(KtsNetStreamTest, CreateStreamErrorReachesTheSink) {
  AmfCommand error;
  error.setErrorName();
  error.setTransactionId(AmfValue::number(2));
  error.setStatus("error", "NetConnection.Call.Failed", "refused", nullptr);
  h.send(error.buildCommand());
  EXPECT_EQ(sink.waitFor("NetConnection.Call.Failed"), "NetConnection.Call.Failed|error|refused|");
  EXPECT_EQ(stream->publish("cam", "live"), 1);  // kept, never sent
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(h.commands().size(), 2u);
}

TEST_F(KtsNetStreamTest, ASecondStreamGivenTheSameIdCanStillBeDeleted) {
  answerCreate();
  RecordingStreamSink secondSink;
  INetStream* second = h.connection->createStream(&secondSink);
  ASSERT_EQ(h.waitForCommands(3).back(), "0:createStream,3,null");
  // nginx answers every createStream of a connection with stream id 1.
  answerCreate(3, &secondSink);
  // The id's messages go to the newest stream, which waits for its answers.
  sendStatus("NetStream.Publish.Start", "");
  EXPECT_NE(secondSink.waitFor("NetStream.Publish.Start"), "");
  EXPECT_EQ(sink.count("NetStream.Publish.Start"), 0);
  // Both streams carry id 1, so deletion has to go by the stream object. Looking it up by id would
  // find only the newer one.
  for (INetStream* s : {stream, second}) EXPECT_TRUE(h.connection->deleteStream(s));
  // Five commands: connect, two createStream and two deleteStream. Neither stream was published or
  // played, so each deletion adds just one.
  const std::vector<std::string> commands = h.waitForCommands(5);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "0:deleteStream,0,null,1"), 2)
      << testing::PrintToString(commands);
}

}  // namespace
}  // namespace rtmpclient

namespace rtmpclient {
namespace {

// Over TCP and over the HTTP tunnel.
class KtsNetStreamTransportTest : public KtsNetStreamTest, public testing::WithParamInterface<bool> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam can already choose
  // the transport here.
  KtsNetStreamTransportTest() : KtsNetStreamTest(GetParam()) {}
};

TEST_P(KtsNetStreamTransportTest, PublishingWhileOtherThreadsCallReadStatisticsAndClose) {
  answerCreate();
  ASSERT_EQ(stream->publish("cam", "live"), 1);
  stream->SetFrameDrop(0, 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    const uint8_t key[] = {0x17, 1, 0, 0, 0}, inter[] = {0x27, 1, 0, 0, 0}, audio[] = {0xAF, 1, 2, 3};
    // Timestamps advance 20 ms per pass while a pass sleeps about 1 ms, so media is offered much
    // faster than real time. Every 50th video frame, where t is a multiple of 1000, is a key
    // frame.
    for (uint32_t t = 0; !stop; t += 20) {
      stream->writeMedia(t, 9, t % 1000 == 0 ? key : inter, 5);
      stream->writeMedia(t, 8, audio, 4);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Reads the counters without pausing, so that the reads overlap with the writer as often as
  // possible.
  std::thread statistics([&] {
    while (!stop) {
      int32_t bytes = 0, rate = 0;
      stream->GetBufferLength(&bytes);
      stream->GetDroppedFrames();
      stream->GetBufferGrowth();
      stream->GetUpstreamRate(&rate);
      stream->getQueuedCount();
    }
  });
  std::atomic<bool> closed{false};
  // Runs until close has returned, so some calls meet a connection that is shutting down. Their
  // results are ignored because both outcomes are possible.
  std::thread caller([&] {
    while (!closed) h.connection->call("keepAlive", nullptr, 0, nullptr);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;
  // The threads that use the stream end before the connection closes, so only the calls overlap
  // with closing.
  writer.join();
  statistics.join();
  // Close from yet another thread while calls go on.
  std::thread closer([&] { h.connection->close(); });
  closer.join();
  closed = true;
  caller.join();
  EXPECT_FALSE(h.connection->isConnected());
  // Shows that data really reached the server during the run, as the threads would also finish if
  // nothing had been sent.
  EXPECT_GT(h.server.receivedSize(), 1000u);
}

// Bool yields false and true, and the lambda turns them into the test name endings Tcp and Tunnel.
INSTANTIATE_TEST_SUITE_P(Transports, KtsNetStreamTransportTest, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Tunnel" : "Tcp"); });

}  // namespace
}  // namespace rtmpclient
