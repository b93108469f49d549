// What a running session does with its servers: DVR start and query (commands 8 and 9) on the
// servers the engine publishes to, and the servers connected anew by a restart. Against the
// scripted RTMP server, which records what arrives, and nginx.
#include <gtest/gtest.h>

#include "engine/tests/SessionFixture.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/ScriptedRtmpServer.h"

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
    int32_t channel = 0;
    ASSERT_TRUE(output.CreateChannel(handler, channel));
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

}  // namespace
