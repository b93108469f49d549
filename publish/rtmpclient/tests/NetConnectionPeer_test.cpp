// The client library as the encoder uses it, against nginx with its RTMP module and QRZCore,
// each started by the test: connect, createStream, publish an ffmpeg-made H.264 and AAC fixture
// at its pace, read it back with ffprobe, rtmpdump and the servers' recordings, unpublish and
// delete the stream; a second publisher of a name; the server going away; nothing listening.
// Each over TCP and through an RTMPT bridge, plain ("rtmpt:") and with TLS ("rtmps:").
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "publish/rtmpclient/INetConnection.h"
#include "publish/rtmpclient/INetStream.h"
#include "publish/rtmpclient/tests/RecordingSinks.h"
#include "publish/testsupport/FlvFixture.h"
#include "publish/testsupport/LoopbackSocket.h"
#include "publish/testsupport/RecordingProbe.h"
#include "publish/testsupport/WaitUntil.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/RtmptBridge.h"
#include "platform/http/testsupport/TestCertificate.h"

namespace rtmpclient {
namespace {

using publishtest::CommandOutput;
using publishtest::FlvFixture;
using publishtest::FlvTag;
using publishtest::FfprobePackets;
using publishtest::RtmpServerPeer;
using publishtest::WaitUntil;
using publishtest::WaitUntilWritten;

// The values index the name table in ParamName, so a new transport needs its entry there at the
// same position.
enum class Transport { kTcp, kTunnel, kSecureTunnel };

struct Peer {
  RtmpServerPeer::Kind server;
  Transport transport;
};

// Test names have no room for separators such as spaces or dashes, so the parts are simply joined:
// nginx over kTunnel gives "NginxRtmpt".
std::string ParamName(const testing::TestParamInfo<Peer>& info) {
  const char* transports[] = {"Tcp", "Rtmpt", "Rtmps"};
  return std::string(info.param.server == RtmpServerPeer::Kind::kNginx ? "Nginx" : "QrzCore") +
         transports[int(info.param.transport)];
}

// A connection made and destroyed through the library's two entry points.
struct Connection {
  // The sink is initialised before this body runs and destroyed after the destructor's body, so
  // the library can report to it for the connection's whole life.
  Connection() { IKTCreateNetConnection(&connection, &sink); }
  ~Connection() { IKTDestroyNetConnection(connection); }
  INetConnection* operator->() const { return connection; }

  RecordingConnectionSink sink;
  INetConnection* connection = nullptr;
};

class NetConnectionPeerTest : public testing::TestWithParam<Peer> {
 protected:
  void SetUp() override {
    server = std::make_unique<RtmpServerPeer>(GetParam().server);
    // A failed assertion in SetUp() makes gtest skip the test's body, so no test runs against a
    // server that is not there.
    ASSERT_TRUE(server->start()) << server->name() << " does not start";
    switch (GetParam().transport) {
      case Transport::kTcp:
        url = "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live";
        break;
      case Transport::kTunnel:
        // The server is started before the bridge is made, as the bridge needs its port; the
        // client then talks to the bridge's port instead of the server's.
        bridge = std::make_unique<publishtest::RtmptBridge>(server->port());
        url = "rtmpt://127.0.0.1:" + std::to_string(bridge->port()) + "/live";
        break;
      case Transport::kSecureTunnel:
        certificate = std::make_unique<httptest::TestCertificate>("127.0.0.1");
        trust = std::make_unique<httptest::TrustedCertificate>(certificate->certificateFile());
        bridge = std::make_unique<publishtest::RtmptBridge>(server->port(), certificate->certificateFile(),
                                                            certificate->keyFile());
        url = "rtmps://127.0.0.1:" + std::to_string(bridge->port()) + "/live";
        break;
    }
  }

  // The outcome is the status that waitFor() blocks for, up to ten seconds, not the return value
  // of the library's connect(). A failed ASSERT here leaves this helper, not the calling test.
  void connect(Connection& c) {
    ASSERT_NE(c.connection, nullptr);
    EXPECT_TRUE(c->connect(url.c_str(), nullptr, 0));
    const std::string status = c.sink.waitFor("NetConnection.Connect.");
    // Neither server starts its command object with "obqVer": no server version.
    EXPECT_EQ(status.substr(0, status.find('|')), "NetConnection.Connect.Success") << status;
    EXPECT_NE(status.find("|status|"), std::string::npos) << status;
    EXPECT_NE(status.find("|(null)|(null)"), std::string::npos) << status;
    EXPECT_TRUE(c->isConnected());
  }

  // A stream publishing name: the "publish" goes out once the createStream answer is there.
  INetStream* publish(Connection& c, RecordingStreamSink& sink, const std::string& name) {
    INetStream* stream = c->createStream(&sink);
    // The call does not wait for the stream to exist and still returns 1. The event expected next
    // ends in '|' because its details are an empty text; a null pointer would read "(null)".
    EXPECT_EQ(stream->publish(name.c_str(), "live"), 1);
    EXPECT_EQ(sink.waitFor("Success"), "Success|status|StreamCreated|");
    return stream;
  }

  // Members are destroyed in reverse order: the bridge before the server it forwards to, and the
  // certificate last, after the trust and the bridge that were given its files.
  std::unique_ptr<httptest::TestCertificate> certificate;
  std::unique_ptr<httptest::TrustedCertificate> trust;
  std::unique_ptr<RtmpServerPeer> server;
  std::unique_ptr<publishtest::RtmptBridge> bridge;
  std::string url;
};

TEST_P(NetConnectionPeerTest, PublishesAFixtureThatPlaysAndRecords) {
  const std::string folder = publishtest::MakeTempFolder("lv_rtmp_fixture_");
  FlvFixture fixture;
  ASSERT_TRUE(fixture.make(folder, 4, 1500));
  Connection c;
  connect(c);
  // nginx records what it plays; QRZCore plays "live" and records "rec?mode=1", here both from
  // one connection.
  RecordingStreamSink liveSink, recordSink;
  INetStream* live = publish(c, liveSink, "live");
  // Null where the server records what it plays; the later steps use recorded to tell the two
  // servers apart.
  INetStream* recorded = server->recordsLiveStreams() ? nullptr : publish(c, recordSink, "rec?mode=1");
  std::vector<INetStream*> streams{live};
  if (recorded) streams.push_back(recorded);
  for (RecordingStreamSink* sink : {&liveSink, &recordSink}) {
    if (sink == &recordSink && !recorded) continue;
    // Waiting for the common prefix ends at the first publish status, so a refusal fails the count
    // below at once instead of running into the timeout.
    EXPECT_NE(sink->waitFor("NetStream.Publish."), "");
    EXPECT_EQ(sink->count("NetStream.Publish.Start"), 1);
  }

  const std::string play = "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live/live";
  std::future<std::string> probe, dump;
  auto start = std::chrono::steady_clock::now();
  for (const FlvTag& tag : fixture.tags()) {
    for (INetStream* stream : streams) {
      if (tag.type == 18) {
        ASSERT_TRUE(stream->send("@setDataFrame", tag.body.data(), uint32_t(tag.body.size()), 0));
      } else {
        // Paces against one common start, so delays do not add up: the tag at 800 ms goes out 800
        // ms after start, or at once if that has passed.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(tag.timestamp));
        ASSERT_TRUE(stream->writeMedia(tag.timestamp, tag.type, tag.body.data(), uint32_t(tag.body.size())));
      }
    }
    if (!probe.valid() && tag.timestamp >= 800) {
      probe = std::async(std::launch::async, [play] {
        return CommandOutput("timeout 20 ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + play +
                             "' 2>&1");
      });
      dump = std::async(std::launch::async, [play, folder] {
        return CommandOutput("timeout 5 rtmpdump -q -v -r '" + play + "' -o '" + folder + "/dump.flv' 2>&1");
      });
      // Both players join mid-stream however slowly they start: the stream waits for them.
      const auto paused = std::chrono::steady_clock::now();
      // Three connections: the publishing one and those of the two players.
      EXPECT_TRUE(WaitUntil([this] { return publishtest::EstablishedConnectionsAt(server->port()) >= 3; }, 20000));
      // Moves the start by the time waited; without it the tags after the pause would be overdue
      // and go out in a burst. After a wait of 2 s the tag at 840 ms leaves 2840 ms after the
      // first start.
      start += std::chrono::steady_clock::now() - paused;
    }
  }
  for (INetStream* stream : streams) EXPECT_TRUE(WaitUntil([stream] { return stream->getQueuedCount() == 0; }));
  const std::string probed = probe.get();
  EXPECT_NE(probed.find("h264"), std::string::npos) << probed;
  EXPECT_NE(probed.find("aac"), std::string::npos) << probed;
  // Waits for rtmpdump to end, so that its file is no longer being written when it is read.
  dump.get();
  // rtmpdump got onMetaData first, and each stream's sequence header before its first frame (a
  // server may send the audio of the group it joined before the video's next key frame).
  std::vector<FlvTag> dumped;
  ASSERT_TRUE(FlvFixture::read(folder + "/dump.flv", dumped));
  ASSERT_GE(dumped.size(), 4u);
  EXPECT_EQ(dumped[0].type, 18);
  for (uint8_t type : {8, 9}) {
    std::vector<int> packetTypes;  // 0 sequence header, 1 frame
    // For H.264 and AAC the second byte of an FLV body is the packet type, so bodies too short to
    // have one are passed over.
    for (const FlvTag& t : dumped)
      if (t.type == type && t.body.size() > 1) packetTypes.push_back(t.body[1]);
    ASSERT_GE(packetTypes.size(), 2u) << int(type);
    EXPECT_EQ(packetTypes[0], 0) << int(type);
    EXPECT_EQ(packetTypes[1], 1) << int(type);
  }

  for (INetStream* stream : streams) {
    EXPECT_EQ(stream->unpublish(), 1);
    // The queue must drain before deleteStream(), so that the unpublish has left it by then.
    EXPECT_TRUE(WaitUntil([stream] { return stream->getQueuedCount() == 0; }));
    EXPECT_TRUE(c->deleteStream(stream));
  }
  EXPECT_TRUE(c->close());

  const std::string recording = server->recordingPath(recorded ? "rec" : "live");
  WaitUntilWritten(recording);
  std::vector<std::string> expected = FfprobePackets(fixture.path());
  // QRZCore's recorder starts at the first video frame, as it does for ffmpeg.
  if (recorded)
    while (!expected.empty() && expected.front().rfind("video,", 0) != 0) expected.erase(expected.begin());
  // The packet lists are compared whole, so a lost, added or reordered packet fails the test.
  EXPECT_EQ(FfprobePackets(recording), expected);
  std::string decode;
  EXPECT_TRUE(publishtest::DecodesCleanly(recording, &decode)) << decode;
  publishtest::RemoveFolder(folder);
}

TEST_P(NetConnectionPeerTest, SecondPublisherOfANameGetsBadName) {
  Connection first, second;
  connect(first);
  connect(second);
  RecordingStreamSink firstSink, secondSink;
  publish(first, firstSink, "taken");
  // The first publisher must hold the name before the second asks, or it would be open which of
  // them is refused.
  EXPECT_NE(firstSink.waitFor("NetStream.Publish.Start"), "");
  // The helper's checks still hold for the second stream: it is created and its publish() returns
  // 1; the refusal comes later, as a status.
  publish(second, secondSink, "taken");
  EXPECT_NE(secondSink.waitFor("NetStream.Publish.BadName"), "") << ::testing::PrintToString(secondSink.events());
}

TEST_P(NetConnectionPeerTest, ServerGoingAwayGivesClosedOnce) {
  Connection c;
  connect(c);
  RecordingStreamSink sink;
  publish(c, sink, "gone");
  server->stop();
  EXPECT_EQ(c.sink.waitFor("NetConnection.Connect.Closed"), "NetConnection.Connect.Closed|status|(null)|(null)|(null)");
  EXPECT_TRUE(WaitUntil([&c] { return !c->isConnected(); }));
  // Gives a second "Closed" time to arrive; counting straight after the first could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(c.sink.count("NetConnection.Connect.Closed"), 1);
}

// Reuses the fixture for tests that need the bridge, which stays null over kTcp. As a suite of its
// own it is instantiated apart, so the base's tests do not run again under it.
class TunnelPeerTest : public NetConnectionPeerTest {};

TEST_P(TunnelPeerTest, TunnelGoingAwayGivesClosedOnce) {
  Connection c;
  connect(c);
  RecordingStreamSink sink;
  publish(c, sink, "cut");
  bridge->Stop();
  EXPECT_EQ(c.sink.waitFor("NetConnection.Connect.Closed"), "NetConnection.Connect.Closed|status|(null)|(null)|(null)");
  EXPECT_TRUE(WaitUntil([&c] { return !c->isConnected(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(c.sink.count("NetConnection.Connect.Closed"), 1);
}

using Kind = RtmpServerPeer::Kind;
INSTANTIATE_TEST_SUITE_P(Servers, NetConnectionPeerTest,
                         testing::Values(Peer{Kind::kNginx, Transport::kTcp}, Peer{Kind::kQrzCore, Transport::kTcp},
                                         Peer{Kind::kNginx, Transport::kTunnel},
                                         Peer{Kind::kQrzCore, Transport::kTunnel},
                                         Peer{Kind::kNginx, Transport::kSecureTunnel},
                                         Peer{Kind::kQrzCore, Transport::kSecureTunnel}),
                         ParamName);
// Tunnel transports only: Transport::kTcp here would make TunnelGoingAwayGivesClosedOnce call
// Stop() on a null bridge.
INSTANTIATE_TEST_SUITE_P(Servers, TunnelPeerTest,
                         testing::Values(Peer{Kind::kNginx, Transport::kTunnel}, Peer{Kind::kQrzCore, Transport::kTunnel},
                                         Peer{Kind::kNginx, Transport::kSecureTunnel}),
                         ParamName);

TEST(NetConnectionTest, NothingListeningGivesConnectFailed) {
  const int port = publishtest::FreeLoopbackPort();
  Connection c;
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live";
  c->connect(url.c_str(), nullptr, 0);
  // Failure comes by the same status route as success, with the address tried in the detail field;
  // connect()'s return value is left unchecked.
  EXPECT_EQ(c.sink.waitFor("NetConnection.Connect."),
            "NetConnection.Connect.Failed|error|Connection failed|host:127.0.0.1 port:" + std::to_string(port) +
                "|(null)");
  EXPECT_FALSE(c->isConnected());
}

}  // namespace
}  // namespace rtmpclient
