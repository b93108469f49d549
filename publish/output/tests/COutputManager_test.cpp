// The output manager: channel numbers, its interfaces, stored data messages, and the order on
// the wire (a scripted server records messages as they arrive) for a first publish, a server
// connected after packets flow, and a republish after a drop.
#include "publish/output/COutputManager.h"
#include "publish/output/tests/EngineSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <mutex>

#include "media/framework/Amf0Writer.h"
#include "publish/connectionmanager/tests/RecordingOwner.h"
#include "publish/testsupport/ScriptedRtmpServer.h"

namespace publish {
namespace {

using publishtest::ScriptedRtmpServer;
using publishtest::WaitUntil;
using RyxFlvSDK::tPacket;

// "@setDataFrame" with an onMetaData object.
std::vector<uint8_t> MetadataMessage() {
  std::vector<uint8_t> bytes(64);
  size_t at = WriteAmfString("onMetaData", bytes.data(), 0);
  at = WriteAmfObjectStart(bytes.data(), at);
  at = WriteAmfNumber(0, bytes.data(), WriteAmfStringBody("duration", 8, bytes.data(), at));
  bytes.resize(WriteAmfObjectEnd(bytes.data(), at));
  return bytes;
}

class OutputManagerTest : public testing::Test {
 protected:
  OutputManagerTest() : ticks(20), manager(&engine, &ticks) {}

  // Feeds one packet of a role into the channel's handler.
  void feed(RyxFlvMux::PacketHandler& handler, const char* role, uint32_t timestamp) {
    static const std::map<std::string, std::pair<std::pair<int32_t, int32_t>, std::vector<uint8_t>>> roles = {
        {"avc-header", {{2, 1}, {0x17, 0, 0, 0, 1}}}, {"aac-header", {{1, 5}, {0xAF, 0, 0x12, 0x10}}},
        {"key", {{2, 1}, {0x17, 1, 0, 0, 0, 9}}},     {"inter", {{2, 1}, {0x27, 1, 0, 0, 0, 9}}},
        {"audio", {{1, 5}, {0xAF, 1, 7, 7}}}};
    const auto& [kindCodec, body] = roles.at(role);
    std::vector<uint8_t> bytes = body;
    tPacket packet{kindCodec.first, kindCodec.second, bytes.data(), int32_t(bytes.size()), timestamp};
    handler(packet);
  }
  // The media and data messages of one connection: "<type>:<byte 0>.<byte 1>@<time>", data
  // messages as their text.
  static std::vector<std::string> Media(ScriptedRtmpServer& server, int connection) {
    std::vector<std::string> out;
    for (const publishtest::ReceivedMessage& m : server.messages()) {
      if (m.connection != connection || (m.type != 8 && m.type != 9 && m.type != 18)) continue;
      const std::string what =
          m.type == 18 ? m.text : std::to_string(m.body[0]) + "." + std::to_string(m.body.size() > 1 ? m.body[1] : 0);
      out.push_back(std::to_string(m.type) + ":" + what + "@" + std::to_string(m.timestamp));
    }
    return out;
  }

  EngineSink engine;
  FastTicks ticks;
  COutputManager manager;
};

TEST_F(OutputManagerTest, ChannelsInterfacesAndStoredMessages) {
  std::unique_ptr<RyxFlvMux::PacketHandler> handler;
  int32_t numbers[3] = {};
  ASSERT_TRUE(manager.CreateChannel(handler, numbers[0]));
  ASSERT_TRUE(manager.CreateChannel(handler, numbers[1]));
  EXPECT_TRUE(manager.DestroyChannel(numbers[0]));
  EXPECT_FALSE(manager.DestroyChannel(numbers[0]));
  ASSERT_TRUE(manager.CreateChannel(handler, numbers[2]));
  EXPECT_EQ(std::vector<int32_t>(numbers, numbers + 3), (std::vector<int32_t>{1, 2, 3})) << "never reused";

  void* out = &out;
  EXPECT_EQ(manager.QueryInterface(uuidof<IConnectionConfig>(), &out), S_OK);
  EXPECT_EQ(out, static_cast<IConnectionConfig*>(&manager));
  EXPECT_EQ(static_cast<IFileConfig*>(&manager)->QueryInterface(uuidof<IFileConfig>(), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(manager.QueryInterface(uuidof<IConnectionConfig>(), nullptr), E_POINTER);
  EXPECT_EQ(manager.GetFileState(u"/nowhere/show.flv"), 2) << "no recording of that name";

  const uint8_t first[] = {1, 2}, second[] = {3};
  manager.StoreDataMessage(2, "@setDataFrame", first, 2);
  manager.StoreDataMessage(2, "@other", second, 1);
  const DataMessage* message = nullptr;
  ASSERT_TRUE(manager.GetDataMessage(2, message));
  EXPECT_EQ(message->name, "@setDataFrame");
  EXPECT_EQ(message->bytes, (std::vector<uint8_t>{1, 2})) << "the first one stays";
  EXPECT_FALSE(manager.GetDataMessage(3, message));

  // A later sequence header replaces the stored one; other packets are not stored.
  const StoredPacket* config = nullptr;
  EXPECT_FALSE(manager.GetVideoConfig(numbers[2], config));
  feed(*handler, "avc-header", 5);
  feed(*handler, "key", 6);
  feed(*handler, "avc-header", 7);
  ASSERT_TRUE(manager.GetVideoConfig(numbers[2], config));
  EXPECT_EQ(config->timestamp, 7u);
  EXPECT_EQ(config->bytes, (std::vector<uint8_t>{0x17, 0, 0, 0, 1}));
  EXPECT_FALSE(manager.GetAudioConfig(numbers[2], config));
  EXPECT_TRUE(manager.DestroyChannel(numbers[2]));
  EXPECT_FALSE(manager.GetVideoConfig(numbers[2], config)) << "freed with its channel";

  EXPECT_FALSE(manager.HasServers());
  manager.SetServers({{"rtmp://127.0.0.1:1/live", "Primary", "", {}}});
  EXPECT_TRUE(manager.HasServers());
  EXPECT_TRUE(manager.PublishServer("rtmp://elsewhere/live", false)) << "an unknown server changes nothing";
  manager.ClearServers();
  EXPECT_FALSE(manager.HasServers());
}

TEST_F(OutputManagerTest, OrderOnTheWire) {
  ScriptedRtmpServer primary, backup;
  std::unique_ptr<RyxFlvMux::PacketHandler> handler;
  int32_t channel = 0;
  ASSERT_TRUE(manager.CreateChannel(handler, channel));
  manager.SetVideoPresent(true);
  manager.SetServers({{primary.url(), "Primary", "", {}}, {backup.url(), "Backup", "", {}}});
  manager.SetStreamList({{primary.url(), "", "", {{"show", channel, 25, 400}}},
                         {backup.url(), "", "", {{"show", channel, 25, 400}}}});
  manager.SetReconnectPolicy({0, 1, 3, 1});  // {access-module flag, limited, attempts, interval}
  const std::vector<uint8_t> metadata = MetadataMessage();
  manager.StoreDataMessage(channel, "@setDataFrame", metadata.data(), int32_t(metadata.size()));
  const std::string data = "18:@setDataFrame,onMetaData,{duration:0}";

  // A first publish before any packet: the data message, then the packets as they come.
  ASSERT_TRUE(manager.ConnectServer(primary.url()));
  ASSERT_TRUE(manager.PublishServer(primary.url(), false));
  feed(*handler, "avc-header", 0);
  feed(*handler, "aac-header", 0);
  feed(*handler, "key", 0);
  feed(*handler, "inter", 40);
  ASSERT_TRUE(WaitUntil([&] { return Media(primary, 0).size() >= 5; }));
  EXPECT_EQ(Media(primary, 0), (std::vector<std::string>{data + "@0", "9:23.0@0", "8:175.0@0", "9:23.1@0", "9:39.1@40"}));

  // A server connected after packets flow starts as a republish does.
  ASSERT_TRUE(manager.ConnectServer(backup.url()));
  ASSERT_TRUE(manager.PublishServer(backup.url(), false));
  feed(*handler, "inter", 80);
  feed(*handler, "audio", 90);
  feed(*handler, "key", 120);
  ASSERT_TRUE(WaitUntil([&] { return Media(backup, 0).size() >= 4; }));
  EXPECT_EQ(Media(backup, 0), (std::vector<std::string>{data + "@120", "9:23.0@120", "8:175.0@120", "9:23.1@120"}));

  // A drop: the primary's adapter goes, the backup's stays; the reconnect republishes with the
  // stored configurations in front of the next key frame.
  ASSERT_TRUE(manager.ConnectServers());
  primary.dropConnections();
  uint32_t time = 160;
  ASSERT_TRUE(WaitUntil([&] {
    feed(*handler, time % 400 ? "inter" : "key", time);
    time += 40;
    return Media(primary, 1).size() >= 4;
  }));
  const std::vector<std::string> again = Media(primary, 1);
  ASSERT_GE(again.size(), 4u);
  const std::string at = again[3].substr(again[3].find('@'));
  EXPECT_EQ(std::vector<std::string>(again.begin(), again.begin() + 4),
            (std::vector<std::string>{data + at, "9:23.0" + at, "8:175.0" + at, "9:23.1" + at}));
  EXPECT_EQ(primary.connectionCount(), 2);
  EXPECT_EQ(backup.connectionCount(), 1);
  const std::string last =
      "9:" + std::string(((time - 40) % 400) ? "39.1" : "23.1") + "@" + std::to_string(time - 40);
  EXPECT_TRUE(WaitUntil([&] { return Media(backup, 0).back() == last; })) << "the backup kept receiving";

  manager.DisconnectAll(2);
  manager.DisconnectServers();
}

// Packets on two multiplexer threads, publishing and unpublishing on the engine thread, drops
// that the connection manager's worker reports and republishes, statistics read and frame drop
// switched meanwhile (as auto-adjust does, on streams being closed): the locks never wait for each
// other, and under the thread sanitizer no stream is touched after it is closed.
TEST_F(OutputManagerTest, NoDeadlockUnderConcurrentUse) {
  ScriptedRtmpServer primary, backup;
  std::unique_ptr<RyxFlvMux::PacketHandler> handlers[2];
  int32_t channels[2] = {};
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(manager.CreateChannel(handlers[i], channels[i]));
  manager.SetVideoPresent(true);
  manager.SetServers({{primary.url(), "Primary", "", {}}, {backup.url(), "Backup", "", {}}});
  for (const std::string& url : {primary.url(), backup.url()})
    manager.SetStreamList({{url, "", "", {{"high", channels[0], 25, 800}, {"low", channels[1], 25, 300}}}});
  manager.SetReconnectPolicy({0, 1, 1000000, 1});  // {access-module flag, limited, attempts, interval}
  ASSERT_TRUE(manager.ConnectServers());

  std::atomic<bool> stop{false};
  std::atomic<int> dropsSet{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      feed(*handlers[i], "avc-header", 0);
      feed(*handlers[i], "aac-header", 0);
      for (uint32_t time = 0; !stop; time += 40) {
        feed(*handlers[i], time % 400 ? "inter" : "key", time);
        feed(*handlers[i], "audio", time);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  threads.emplace_back([&] {
    while (!stop) {
      StatisticsTable table;
      manager.GetStatistics(table);
      manager.GetServerState(primary.url());
      for (const char* name : {"high", "low"})
        if (manager.SetFrameDrop(primary.url(), name, dropsSet % 2, 0)) ++dropsSet;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  auto engineThread = std::async(std::launch::async, [&] {
    for (int round = 0; round < 30; ++round) {
      manager.ConnectAll();
      if (round % 3 == 0) primary.dropConnections();
      if (round % 5 == 1) backup.dropConnections();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (round % 4 == 2) manager.ReconnectNow(backup.url(), false);
      if (round % 2) manager.DisconnectAll(2);
      if (round % 6 == 5) manager.MarkForReconnect(primary.url());
    }
  });
  const bool finished = engineThread.wait_for(std::chrono::seconds(90)) == std::future_status::ready;
  stop = true;
  if (!finished) {
    ADD_FAILURE() << "the output and connection managers wait for each other";
    std::_Exit(1);
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(primary.connectionCount(), 1) << "the primary was reconnected";
  EXPECT_GT(dropsSet, 0) << "frame drop reached open streams";
  manager.DisconnectAll(2);
  manager.DisconnectServers();
}

}  // namespace
}  // namespace publish
