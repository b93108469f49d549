// What a running session does with its servers: DVR start and query (commands 8 and 9) on the
// servers the engine publishes to, the servers connected anew by a restart, and the RTMP buffer
// watch over a link slower than the stream. Against the scripted RTMP server, which records what
// arrives, and nginx (through the throttling proxy).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/tests/SessionFixture.h"
#include "engine/testsupport/FiguresFilter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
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
      server.streamNames = {u"show"};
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

// A session fed in real time with an FLV fixture, round after round, as a multiplexer would.
struct Feeding : Outputs {
  void SetUp() override {
    Outputs::SetUp();
    folder = publishtest::MakeTempFolder("lv_engine_feeding_");
    ASSERT_TRUE(fixture.make(folder, 4, 400));
    config.streamingEnabled = true;
  }
  void TearDown() override {
    StopFeeding();
    Outputs::TearDown();
    publishtest::RemoveFolder(folder);
  }
  // Publishes to the servers with the fixture's metadata stored for the channel.
  void PublishFixture(const std::vector<std::pair<std::string, std::string>>& servers) {
    Publish(servers);
    for (const publishtest::FlvTag& tag : fixture.tags())
      if (tag.type == 18) Output().StoreDataMessage(channel, "@setDataFrame", tag.body.data(), int32_t(tag.body.size()));
  }
  void StartFeeding() {
    feeder = std::thread([this] {
      const uint32_t length = fixture.tags().back().timestamp + 40;
      const auto begin = std::chrono::steady_clock::now();
      for (uint32_t round = 0; !stop; ++round) {
        for (const publishtest::FlvTag& tag : fixture.tags()) {
          if (stop) break;
          // The sequence headers come once, before the first frames.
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
  }
  void StopFeeding() {
    stop = true;
    if (feeder.joinable()) feeder.join();
  }
  // The numbers of the display lines that start with the text, in order.
  std::vector<int> Numbers(const std::string& start) {
    std::vector<int> numbers;
    const std::u16string text = u" : " + ToWideString(start);
    for (const auto& event : sink.Events()) {
      const size_t at = event.text1.find(text);
      if (event.name == u"DisplayLog" && at != std::u16string::npos)
        numbers.push_back(std::stoi(ToNarrowString(event.text1.substr(at + text.size()))));
    }
    return numbers;
  }

  std::string folder;
  publishtest::FlvFixture fixture;
  std::atomic<bool> stop{false};
  std::thread feeder;
};

// nginx behind a link a sixth as fast as the stream.
struct SlowLink : Feeding {
  void SetUp() override {
    Feeding::SetUp();
    ASSERT_TRUE(nginx.start());
    proxy = std::make_unique<publishtest::ThrottlingProxy>(nginx.port(), 10000);
    ASSERT_GT(proxy->port(), 0);
    PublishFixture({{"rtmp://127.0.0.1:" + std::to_string(proxy->port()) + "/live", "Primary"}});
  }

  RtmpServerPeer nginx{RtmpServerPeer::Kind::kNginx};
  std::unique_ptr<publishtest::ThrottlingProxy> proxy;
};

// What ffprobe finds playing the live stream, codec names one a line; empty when nothing plays.
std::string PlayLive(int port) {
  std::string probe;
  lvtest::RunCommand("timeout 30 ffprobe -v error -show_entries stream=codec_name -of csv=p=0 rtmp://127.0.0.1:" +
                         std::to_string(port) + "/live/show",
                     &probe);
  return probe;
}

TEST_F(Feeding, ARestartPublishesToNginxAndQRZCoreAgainAndNginxPlaysIt) {
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx), qrzcore(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(nginx.start());
  ASSERT_TRUE(qrzcore.start());
  PublishFixture({{"rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live", "Primary"},
                  {"rtmp://127.0.0.1:" + std::to_string(qrzcore.port()) + "/live", "Backup"}});
  StartEncoding();
  StartFeeding();
  ASSERT_EQ(source->Raise(EC_MUX_QUEUE_FULL, 0, 0), S_OK);
  ASSERT_TRUE(WaitFor([&] { return Lines(u"DisplayLog", u"Unexpected error encountered in encoding process.") == 1; }));
  for (const RtmpServerPeer* server : {&nginx, &qrzcore}) {
    SCOPED_TRACE(server->name());
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live";
    EXPECT_TRUE(WaitFor([&] { return Output().GetStreamState(url, "show") == 0; }));
  }
  // nginx plays what arrives after the restart.
  const std::string codecs = PlayLive(nginx.port());
  EXPECT_NE(codecs.find("h264"), std::string::npos) << codecs;
  EXPECT_NE(codecs.find("aac"), std::string::npos) << codecs;
  EXPECT_TRUE(Monitoring());
  StopFeeding();
  EXPECT_EQ(core->Stop(), S_OK);
}



// Realtime: the send buffer behind a link paced in wall time, waited for by its figures, not by the clock.
TEST_F(SlowLink, TheBufferFillsUntilTheServerIsConnectedAgain) {
  config.muxOptions.rtmpBufferCheck = 1;
  config.muxOptions.maxRtmpBufferSize = 0;
  config.muxOptions.maxRtmpBufferDuration = 12;
  StartEncoding();
  StartFeeding();
  const std::string flushing = "Primary - RTMP buffer exceeded the specified threshold values (Max buffer size 0 KB or "
                               "Max buffer duration 12 sec). Flushing the RTMP buffer  and re-publishing the streams.";
  ASSERT_TRUE(WaitFor([&] { return DisplayLines(flushing) == 1; }, 60));
  // How far the buffer got by the tenth round depends on the machine's load: any warnings came
  // first, each level once and rising.
  const std::vector<int> levels = Numbers("Primary - More than ");
  EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
  EXPECT_TRUE(std::adjacent_find(levels.begin(), levels.end()) == levels.end());
  for (const auto& event : sink.Events()) {
    if (event.text1.find(ToWideString(flushing)) != std::u16string::npos) break;
    EXPECT_EQ(event.text1.find(u"Primary - More than "), std::u16string::npos) << "a warning after the flush";
  }
  // nginx sees the stream published a second time.
  EXPECT_TRUE(WaitFor([&] {
    const std::string log = nginx.log();
    size_t count = 0;
    for (size_t at = log.find("publish: name='show'"); at != std::string::npos; at = log.find("publish: name='show'", at + 1))
      ++count;
    return count >= 2;
  })) << nginx.log();
  EXPECT_EQ(core->Stop(), S_OK);
}

// Realtime: the rates auto-adjust sets against a link paced in wall time, read from the log, not timed.
TEST_F(SlowLink, AutoAdjustLowersTheBitRateAndTheFrameRateStopsAtHalf) {
  // The H.264 encoder's interface on a stand-in, running at 400 of the 1000 kbit/s configured:
  // the run-time changes are what is watched here, the encoding itself comes with the graph build.
  const auto encoder = FiguresFilter::Create(0);
  ASSERT_EQ(source->graph->AddFilter(encoder, u"H264 Compressor"), S_OK);
  const LONG running = 400;
  ASSERT_EQ(encoder->set_RuntimeBitRate(0, &running, 1), S_OK);
  config.videoinfo.videoCodec = 2;
  config.videoinfo.outputs = {OutputStream{1000, 320, 240}};
  config.videoinfo.frameRate = 25;
  config.videoinfo.autoAdjust = {.enabled = true, .maxBuffer = 1, .dropFrames = false, .degradeQuality = true,
                                 .minVideoBitrate = 50, .preserveQuality = true};
  StartEncoding();
  StartFeeding();
  // The link carries 80 kbit/s of a stream of about 500: the first step goes below what runs.
  ASSERT_TRUE(WaitFor([&] { return !Numbers("Auto Adjust : Video bitrate set to ").empty(); }, 60));
  StopFeeding();
  EXPECT_EQ(core->Stop(), S_OK);
  // The stop sets the configured rate and the whole frame rate back.
  std::vector<int> rates = Numbers("Auto Adjust : Video bitrate set to ");
  ASSERT_GE(rates.size(), 2u);
  EXPECT_EQ(rates.back(), 1000);
  rates.pop_back();
  EXPECT_TRUE(std::is_sorted(rates.rbegin(), rates.rend()));
  EXPECT_LT(rates.front(), 400);
  EXPECT_GE(rates.back(), 50);
  EXPECT_EQ(encoder->BitRate(), 1000);
  EXPECT_EQ(encoder->FrameRatePercent(), 100);
  std::vector<int> percents = Numbers("Auto Adjust : Output frame rate set to ");
  ASSERT_GE(percents.size(), 2u);
  EXPECT_EQ(percents.back(), 100);
  percents.pop_back();
  // Under half of the configured rate the frame rate follows only down to half.
  for (int percent : percents) EXPECT_EQ(percent, 50);
}

}  // namespace
