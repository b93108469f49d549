// The output manager feeding QRZCore (recording, as primary) and nginx with its RTMP module
// (recording every stream, as backup) from a fixture's packets on channel 1, with the primary
// stopped and started again in between: both recordings decode, the primary's new one from its
// first frame.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "publish/output/COutputManager.h"
#include "publish/output/tests/EngineSink.h"
#include "publish/testsupport/FlvFixture.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RecordingProbe.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/WaitUntil.h"

namespace publish {
namespace {

using publishtest::FlvFixture;
using publishtest::FlvTag;
using publishtest::RtmpServerPeer;
using RyxFlvSDK::tPacket;

// The multiplexer's packet for an FLV tag.
tPacket PacketOf(const FlvTag& tag, uint32_t timestamp) {
  const bool video = tag.type == 9;
  const int32_t codec = video ? ((tag.body[0] & 0x0F) == 7 ? 1 : 2) : ((tag.body[0] >> 4) == 10 ? 5 : 4);
  return tPacket{video ? tPacket::kVideo : tPacket::kAudio, codec, tag.body.data(), int32_t(tag.body.size()),
                 timestamp};
}

TEST(OutputManagerPeerTest, RecordingsDecodeAcrossAPrimaryRestart) {
  const std::string folder = publishtest::MakeTempFolder("lv_output_peer_");
  FlvFixture fixture;
  ASSERT_TRUE(fixture.make(folder, 4, 300));
  RtmpServerPeer primary(RtmpServerPeer::Kind::kQrzCore), backup(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(primary.start());
  ASSERT_TRUE(backup.start());
  const std::string primaryUrl = "rtmp://127.0.0.1:" + std::to_string(primary.port()) + "/live";
  const std::string backupUrl = "rtmp://127.0.0.1:" + std::to_string(backup.port()) + "/live";

  EngineSink engine;
  COutputManager manager(&engine);
  std::unique_ptr<RyxFlvMux::PacketHandler> handler;
  int32_t channel = 0;
  ASSERT_TRUE(manager.CreateChannel(handler, channel));
  manager.SetVideoPresent(true);
  for (const FlvTag& tag : fixture.tags())
    if (tag.type == 18) manager.StoreDataMessage(channel, "@setDataFrame", tag.body.data(), int32_t(tag.body.size()));
  manager.SetServers({{primaryUrl, "Primary", "", {}}, {backupUrl, "Backup", "", {}}});
  manager.SetStreamList({{primaryUrl, "", "", {{primary.recordingPublishName("show"), channel, 25, 400}}},
                         {backupUrl, "", "", {{backup.recordingPublishName("show"), channel, 25, 400}}}});
  manager.SetReconnectPolicy({0, 1, 10, 1});  // {access-module flag, limited, attempts, interval}
  ASSERT_TRUE(manager.ConnectServers());
  ASSERT_TRUE(manager.ConnectAll());
  ASSERT_EQ(manager.GetStreamState(primaryUrl, primary.recordingPublishName("show")), 0);
  ASSERT_EQ(manager.GetStreamState(backupUrl, "show"), 0);

  // Three rounds of the fixture in real time, as the multiplexer delivers them.
  std::thread feeder([&] {
    const uint32_t length = fixture.tags().back().timestamp + 40;
    const auto begin = std::chrono::steady_clock::now();
    for (uint32_t round = 0; round < 3; ++round) {
      for (const FlvTag& tag : fixture.tags()) {
        if (tag.type == 18) continue;
        // The sequence headers come once, before the first frames.
        if (round > 0 && tag.body.size() > 1 && tag.body[1] == 0) continue;
        const uint32_t timestamp = round * length + tag.timestamp;
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(timestamp));
        tPacket packet = PacketOf(tag, timestamp);
        (*handler)(packet);
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  primary.stop();
  EXPECT_TRUE(publishtest::WaitUntil([&] { return manager.GetServerState(primaryUrl) == 2; }));
  ASSERT_TRUE(primary.start());
  EXPECT_TRUE(publishtest::WaitUntil(
      [&] { return manager.GetStreamState(primaryUrl, primary.recordingPublishName("show")) == 0; }, 15000));
  feeder.join();
  manager.DisconnectAll(2);
  manager.DisconnectServers();

  for (const RtmpServerPeer* server : {&primary, &backup}) {
    SCOPED_TRACE(server->name());
    const std::string recording = server->recordingPath("show");
    publishtest::WaitUntilWritten(recording);
    const std::vector<std::string> packets = publishtest::FfprobePackets(recording);
    EXPECT_GT(packets.size(), 100u);
    std::string output;
    EXPECT_TRUE(publishtest::DecodesCleanly(recording, &output)) << output;
  }
  publishtest::RemoveFolder(folder);
}

}  // namespace
}  // namespace publish
