// What a running session does with its servers: DVR start and query (commands 8 and 9) on the
// servers the engine publishes to, the servers connected anew by a restart, and the RTMP buffer
// watch over a link slower than the stream. Against the scripted RTMP server, which records what
// arrives, and nginx (through the throttling proxy).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/tests/SessionFixture.h"
#include "publish/testsupport/FlvFixture.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/ScriptedRtmpServer.h"
#include "publish/testsupport/ThrottlingProxy.h"

namespace {

using namespace lvtest;
using publishtest::RtmpServerPeer;
using publishtest::ScriptedRtmpServer;

struct Outputs : Session {
  // The engine's own output manager, as the build reaches it.
  publish::COutputManager& Output() {
    publish::IFileConfig* files = nullptr;
    EXPECT_EQ(engine().QueryInterface(uuidof<publish::IFileConfig>(), reinterpret_cast<void**>(&files)), S_OK);
    return *static_cast<publish::COutputManager*>(files);
  }
  // The session's servers connected and publishing "show" from one channel, as the build leaves them.
  void Publish(const std::vector<std::pair<std::string, std::string>>& servers) {
    publish::COutputManager& output = Output();
    ASSERT_TRUE(output.CreateChannel(handler, channel));
    output.SetVideoPresent(true);
    std::vector<publish::ServerEntry> entries, streams;
    config.servers.clear();
    for (const auto& [url, role] : servers) {
      entries.push_back({url, role, "", {}});
      streams.push_back({url, "", "", {{"show", channel, 25, 400}}});
      ServerSettings& server = config.servers.emplace_back();
      server.url = ToWideString(url);
      server.role = ToWideString(role);
    }
    output.SetServers(entries);
    output.SetStreamList(streams);
    output.SetReconnectPolicy({0, 1, 3, 1});
    ASSERT_TRUE(output.ConnectServers());
    ASSERT_TRUE(output.ConnectAll());
    for (const auto& [url, role] : servers) ASSERT_EQ(output.GetStreamState(url, "show"), 0) << role;
  }
  // Display lines that hold the text.
  int DisplayLines(const std::string& part) {
    int count = 0;
    const std::u16string text = ToWideString(part);
    for (const auto& event : sink.Events()) count += event.name == u"DisplayLog" && event.text1.find(text) != std::u16string::npos;
    return count;
  }
  std::unique_ptr<RyxFlvMux::PacketHandler> handler;
  int32_t channel = 0;
};

DVRSettings Record() {
  DVRSettings dvr;
  dvr.startRec = 1700000000;
  dvr.stopRec = 1800000000;
  dvr.begOffset = 5;
  dvr.endOffset = 6;
  dvr.maxLen = 600;
  return dvr;
}

TEST_F(Outputs, DVRStartAndQueryReachAServerFromVersionThreeFive) {
  ScriptedRtmpServer server;
  server.setVersionText("x/3,5,1,516");
  server.setRecordedLength(12.5);
  Publish({{server.url(), "Primary"}});
  StartEncoding();
  DVRSettings dvr = Record();
  EXPECT_EQ(core->SendCommand(8, &dvr), S_OK);
  ASSERT_EQ(server.waitForCommands("DVRSetStreamInfo,", 1), 1u);
  std::string set;
  for (const std::string& command : server.commands())
    if (command.starts_with("DVRSetStreamInfo,")) set = command;
  for (const char* field : {"streamName:show", "startRec:date:1700000000000", "stopRec:date:1800000000000",
                            "maxLen:600", "begOffset:5", "endOffset:6", "append:false"})
    EXPECT_NE(set.find(field), std::string::npos) << field << " in " << set;
  EXPECT_EQ(core->SendCommand(9, nullptr), S_OK);
  ASSERT_EQ(server.waitForCommands("DVRGetStreamInfo,", 1), 1u);
  EXPECT_TRUE(WaitFor([&] { return DisplayLines("Recorded Duration    : 12.50 seconds") == 1; }));
  EXPECT_EQ(core->Stop(), S_OK);
}

TEST_F(Outputs, NginxAnnouncesNoVersionAndGetsNoDVRCall) {
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(nginx.start());
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
  Publish({{url, "Primary"}});
  StartEncoding();
  DVRSettings dvr = Record();
  EXPECT_EQ(core->SendCommand(8, &dvr), S_OK);
  EXPECT_TRUE(WaitFor([&] {
    return DisplayLines("DVR functionality is available from OBQ version 3.5 and above. Requested DVR command will "
                        "not be issued to Primary server.") == 1;
  }));
  EXPECT_EQ(DisplayLines("Requested DVR command has been successfully issued"), 0);
  EXPECT_EQ(core->Stop(), S_OK);
}

TEST_F(Outputs, ARestartConnectsEveryServerAgain) {
  ScriptedRtmpServer primary, backup;
  Publish({{primary.url(), "Primary"}, {backup.url(), "Backup"}});
  config.streamingEnabled = true;
  StartEncoding();
  ASSERT_EQ(primary.connectionCount(), 1);
  ASSERT_EQ(backup.connectionCount(), 1);
  ASSERT_EQ(source->Raise(EC_MUX_QUEUE_FULL, 0, 0), S_OK);
  ASSERT_TRUE(WaitFor([&] { return primary.connectionCount() == 2 && backup.connectionCount() == 2; }));
  EXPECT_EQ(primary.waitForCommands("publish,", 2), 2u);
  EXPECT_EQ(backup.waitForCommands("publish,", 2), 2u);
  EXPECT_TRUE(Monitoring());
  EXPECT_EQ(GraphState(), State_Running);
  EXPECT_EQ(core->Stop(), S_OK);
}

TEST_F(Outputs, ASlowLinkFillsTheBufferUntilTheServerIsConnectedAgain) {
  const std::string folder = publishtest::MakeTempFolder("lv_engine_buffer_");
  publishtest::FlvFixture fixture;
  ASSERT_TRUE(fixture.make(folder, 4, 400));
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(nginx.start());
  // A sixth of what the stream needs: the buffer grows by most of a second each second.
  publishtest::ThrottlingProxy proxy(nginx.port(), 10000);
  ASSERT_GT(proxy.port(), 0);
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(proxy.port()) + "/live";
  Publish({{url, "Primary"}});
  for (const publishtest::FlvTag& tag : fixture.tags())
    if (tag.type == 18) Output().StoreDataMessage(channel, "@setDataFrame", tag.body.data(), int32_t(tag.body.size()));
  config.streamingEnabled = true;
  config.muxOptions.rtmpBufferCheck = 1;
  config.muxOptions.maxRtmpBufferSize = 0;
  config.muxOptions.maxRtmpBufferDuration = 12;
  StartEncoding();

  // The fixture in real time, round after round, as the multiplexer delivers it.
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    const uint32_t length = fixture.tags().back().timestamp + 40;
    const auto begin = std::chrono::steady_clock::now();
    for (uint32_t round = 0; !stop; ++round) {
      for (const publishtest::FlvTag& tag : fixture.tags()) {
        if (stop) break;
        if (tag.type == 18 || (round > 0 && tag.body.size() > 1 && tag.body[1] == 0)) continue;
        const uint32_t timestamp = round * length + tag.timestamp;
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(timestamp));
        const bool video = tag.type == 9;
        const int32_t codec = video ? ((tag.body[0] & 0x0F) == 7 ? 1 : 2) : ((tag.body[0] >> 4) == 10 ? 5 : 4);
        RyxFlvSDK::tPacket packet{video ? RyxFlvSDK::tPacket::kVideo : RyxFlvSDK::tPacket::kAudio, codec,
                                  tag.body.data(), int32_t(tag.body.size()), timestamp};
        (*handler)(packet);
      }
    }
  });
  const std::string warning = "Primary - More than ";
  const std::string flushing = "Primary - RTMP buffer exceeded the specified threshold values (Max buffer size 0 KB or "
                               "Max buffer duration 12 sec). Flushing the RTMP buffer  and re-publishing the streams.";
  const bool flushed = WaitFor([&] { return DisplayLines(flushing) == 1; }, 60);
  stop = true;
  feeder.join();
  ASSERT_TRUE(flushed);
  std::vector<std::u16string> levels;
  for (const auto& event : sink.Events()) {
    if (event.name != u"DisplayLog") continue;
    if (event.text1.find(ToWideString(flushing)) != std::u16string::npos) break;
    const size_t at = event.text1.find(ToWideString(warning));
    if (at != std::u16string::npos) levels.push_back(event.text1.substr(at + warning.size(), 2));
  }
  // How far the buffer got by the tenth round depends on the machine's load: any warnings came
  // first, each level once and rising.
  EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
  EXPECT_TRUE(std::adjacent_find(levels.begin(), levels.end()) == levels.end());
  // nginx sees the stream published a second time.
  EXPECT_TRUE(WaitFor([&] {
    const std::string log = nginx.log();
    size_t count = 0;
    for (size_t at = log.find("publish: name='show'"); at != std::string::npos; at = log.find("publish: name='show'", at + 1))
      ++count;
    return count >= 2;
  })) << nginx.log();
  EXPECT_EQ(core->Stop(), S_OK);
  publishtest::RemoveFolder(folder);
}

}  // namespace
