// The chunk layer and the AMF code against real servers on loopback: nginx with its RTMP module
// and QRZCore, each started by the test. A few lines of test code drive the reader and the
// writer over a plain socket; what was published is read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "publish/rtmpclient/AmfObject.h"
#include "publish/rtmpclient/tests/SocketSession.h"
#include "publish/testsupport/FlvFixture.h"
#include "publish/testsupport/RecordingProbe.h"
#include "publish/testsupport/RtmpServerPeer.h"

namespace rtmpclient {
namespace {

using publishtest::CommandOutput;
using publishtest::FlvFixture;
using publishtest::FlvTag;
using publishtest::FfprobePackets;
using publishtest::RtmpServerPeer;
using publishtest::WaitUntilWritten;

constexpr int kTimeoutMs = 10000;

std::string ParamName(const testing::TestParamInfo<RtmpServerPeer::Kind>& info) {
  return info.param == RtmpServerPeer::Kind::kNginx ? "Nginx" : "QrzCore";
}

class ChunkLayerPeerTest : public testing::TestWithParam<RtmpServerPeer::Kind> {
 protected:
  void SetUp() override {
    // A small acknowledgement window at nginx, so that acknowledgements flow both ways on short
    // streams (this test code does not pace to the peer bandwidth that comes with it).
    server = std::make_unique<RtmpServerPeer>(GetParam(), 2048);
    ASSERT_TRUE(server->start()) << server->name() << " does not start";
  }
  void TearDown() override {
    if (server) server.reset();
  }

  // Handshake, then connect, answered with NetConnection.Connect.Success.
  void connect(SocketSession& session) {
    ASSERT_TRUE(session.open(server->port()));
    AmfCommand command;
    command.setName("connect");
    command.setTransactionId(AmfValue::number(1));
    const std::string tcUrl = "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live";
    command.addCommandProperty("app", AmfValue::string("live"));
    command.addCommandProperty("type", AmfValue::string("nonprivate"));
    command.addCommandProperty("flashVer", AmfValue::string("FMLE/3.0 (compatible; FMSc/1.0)"));
    command.addCommandProperty("tcUrl", AmfValue::string(tcUrl.c_str()));
    session.sendCommand(command, 0);
    auto answer = session.waitForCommand("_result", kTimeoutMs);
    ASSERT_TRUE(answer) << server->log();
    const CommandAnswer a = ReadAnswer(*answer);
    EXPECT_EQ(a.transactionId, 1u);
    EXPECT_EQ(a.code, "NetConnection.Connect.Success");
  }

  // createStream and publish; returns the stream id.
  uint32_t publish(SocketSession& session, const std::string& name) {
    AmfCommand create;
    create.setName("createStream");
    create.setTransactionId(AmfValue::number(2));
    session.sendCommand(create, 0);
    auto created = session.waitForCommand("_result", kTimeoutMs);
    EXPECT_TRUE(created);
    if (!created) return 0;
    const CommandAnswer c = ReadAnswer(*created);
    EXPECT_EQ(c.transactionId, 2u);
    EXPECT_GT(c.number, 0u);

    AmfCommand publish;
    publish.setName("publish");
    publish.setTransactionId(AmfValue::number(3));
    publish.addArgument(AmfValue::string(name.c_str()));
    publish.addArgument(AmfValue::string("live"));
    session.sendCommand(publish, c.number);
    auto status = session.waitFor(
        [](const TCMessage& m) {
          const CommandAnswer s = ReadAnswer(m);
          return s.name == "onStatus" && s.code.rfind("NetStream.Publish.", 0) == 0;
        },
        kTimeoutMs);
    EXPECT_TRUE(status);
    if (status) {
      EXPECT_EQ(ReadAnswer(*status).code, "NetStream.Publish.Start");
    }
    return c.number;
  }

  std::unique_ptr<RtmpServerPeer> server;
};

TEST_P(ChunkLayerPeerTest, HandshakeConnectAndControlMessages) {
  SocketSession session;
  connect(session);
  EXPECT_TRUE(session.writer.established());
  EXPECT_TRUE(session.s2Received);
  // The server's Window Acknowledgement Size and Set Peer Bandwidth reached the writer.
  EXPECT_GT(session.windowAcknowledgementSize, 0u);
  EXPECT_GT(session.peerBandwidth, 0u);
  EXPECT_EQ(session.writer.bandwidth(), std::max<uint32_t>(session.peerBandwidth, 1000));
  EXPECT_FALSE(session.reader.error());
}

// Sends the fixture's metadata and tags as a published stream, their times shifted by shift
// milliseconds. With a play URL they go at the fixture's pace while ffprobe plays the stream, and
// what ffprobe said is returned; without one they go as fast as the server takes them.
std::string PublishFixture(SocketSession& session, uint32_t streamId, const FlvFixture& fixture, uint32_t shift,
                           const std::string& playUrl) {
  std::future<std::string> probe;
  const auto start = std::chrono::steady_clock::now();
  for (const FlvTag& tag : fixture.tags()) {
    if (tag.type == 18) {
      // The metadata goes as "@setDataFrame" before the tag's own "onMetaData" and array.
      AmfCommand data;
      data.setName("@setDataFrame");
      data.setEncodedArguments(tag.body.data(), uint32_t(tag.body.size()));
      session.sendMedia(data.buildData(), streamId, 0);
      continue;
    }
    if (!playUrl.empty()) {
      const auto due = start + std::chrono::milliseconds(tag.timestamp);
      while (std::chrono::steady_clock::now() < due) session.pump(2);
      if (!probe.valid() && tag.timestamp >= 800) {
        // A second of analysis: a probe that starts late on a busy machine still ends before the
        // fixture does.
        probe = std::async(std::launch::async, [playUrl] {
          return CommandOutput("timeout 20 ffprobe -v error -analyzeduration 1000000 -show_entries stream=codec_name "
                               "-of csv=p=0 '" + playUrl + "' 2>&1");
        });
      }
    }
    TCMessage* message = TCMessage::createWithPayload(tag.type, tag.body.data(), uint32_t(tag.body.size()));
    session.sendMedia(message, streamId, tag.timestamp + shift);
    if (playUrl.empty()) session.pump(0);
  }
  session.flush(kTimeoutMs);
  // Keep the stream open until ffprobe is done.
  while (probe.valid() && probe.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) session.pump(10);
  return probe.valid() ? probe.get() : std::string();
}

// "video,1234" shifted by delta milliseconds.
std::string Shifted(const std::string& packet, int64_t delta) {
  const size_t comma = packet.find(',');
  return packet.substr(0, comma + 1) + std::to_string(std::stoll(packet.substr(comma + 1)) + delta);
}

TEST_P(ChunkLayerPeerTest, PublishedStreamReadsBack) {
  const std::string folder = publishtest::MakeTempFolder("lv_rtmp_fixture_");
  FlvFixture fixture;
  // Over 2.5 MB, so that QRZCore's acknowledgement window is crossed too.
  ASSERT_TRUE(fixture.make(folder, 4, 6000));
  std::vector<std::string> expected = FfprobePackets(fixture.path());
  ASSERT_GT(expected.size(), 200u);
  // QRZCore's recorder starts at the first video frame (as when ffmpeg publishes the fixture):
  // the fixture's audio before it is not recorded.
  if (server->kind() == RtmpServerPeer::Kind::kQrzCore) {
    while (!expected.empty() && expected.front().rfind("video,", 0) != 0) expected.erase(expected.begin());
  }
  // Once as it is and once with the times crossing 0xFFFFFF ms, so extended timestamps go out.
  for (uint32_t shift : {0u, 0xFFFFFFu - 2000}) {
    SCOPED_TRACE(shift);
    const std::string stream = shift ? "shifted" : "plain";
    const std::string play = "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live/" + stream;
    {
      SocketSession session;
      connect(session);
      // QRZCore plays live and records under names of their own.
      const std::string live = server->recordsLiveStreams() ? stream : stream + "-live";
      const uint32_t id = publish(session, live);
      ASSERT_GT(id, 0u);
      const std::string probed = PublishFixture(session, id, fixture, shift, play + live.substr(stream.size()));
      EXPECT_NE(probed.find("h264"), std::string::npos) << probed;
      EXPECT_NE(probed.find("aac"), std::string::npos) << probed;
      EXPECT_GT(session.acknowledgementsReceived, 0);
      // QRZCore's window (2.5 MB) is more than a publisher receives.
      if (server->kind() == RtmpServerPeer::Kind::kNginx) {
        EXPECT_GT(session.acknowledgementsSent, 0);
      }
      EXPECT_FALSE(session.closedByPeer());
      EXPECT_FALSE(session.reader.error());
      if (!server->recordsLiveStreams()) {
        SocketSession recorder;
        connect(recorder);
        const uint32_t recordId = publish(recorder, server->recordingPublishName(stream));
        ASSERT_GT(recordId, 0u);
        PublishFixture(recorder, recordId, fixture, shift, std::string());
      }
    }
    // The recording: every packet, at the fixture's times from its first packet on (a server
    // may start its file at 0), and it decodes.
    const std::string recording = server->recordingPath(stream);
    WaitUntilWritten(recording);
    const std::vector<std::string> recorded = FfprobePackets(recording);
    ASSERT_EQ(recorded.size(), expected.size()) << recording;
    const int64_t delta = std::stoll(recorded[0].substr(recorded[0].find(',') + 1)) -
                          std::stoll(expected[0].substr(expected[0].find(',') + 1));
    std::printf("%s %s: the recording's times are the sent ones %+lld ms\n", server->name(), stream.c_str(),
                static_cast<long long>(delta - shift));
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(recorded[i], Shifted(expected[i], delta)) << i;
    std::string decode;
    EXPECT_TRUE(publishtest::DecodesCleanly(recording, &decode)) << decode;
  }
  publishtest::RemoveFolder(folder);
}

INSTANTIATE_TEST_SUITE_P(Servers, ChunkLayerPeerTest,
                         testing::Values(RtmpServerPeer::Kind::kNginx, RtmpServerPeer::Kind::kQrzCore), ParamName);

}  // namespace
}  // namespace rtmpclient
