// Channels and stream adapters with a recording stream: the order of what reaches a stream on a
// first publish and a republish, the kinds that never go to RTMP, and the channel's bind order.
#include <gtest/gtest.h>

#include <map>

#include "publish/output/CChannel.h"
#include "publish/output/CStreamAdapter.h"
#include "publish/testsupport/RecordingNetStream.h"

namespace publish {
namespace {

using RyxFlvSDK::tPacket;

using publishtest::RecordingNetStream;

// The owner's stored entries for channel 1.
class StoredEntries final : public ICStreamAdapterSink {
 public:
  // The adapter reports state changes and log lines here. The tests check only what reaches the
  // stream, so both are dropped.
  void OnStateChanged() override {}
  void OnLog(const char*) override {}
  // Only channel 1 has entries, which is the channel the adapters below are built with. The out
  // pointer is either null or the address of a member, so it is good only while this object lives,
  // and the return value is just whether it is non-null.
  bool GetDataMessage(int32_t channel, const DataMessage*& message) override {
    message = channel == 1 && data ? &dataMessage : nullptr;
    return message;
  }
  bool GetVideoConfig(int32_t channel, const StoredPacket*& packet) override {
    packet = channel == 1 && video ? &videoConfig : nullptr;
    return packet;
  }
  bool GetAudioConfig(int32_t channel, const StoredPacket*& packet) override {
    packet = channel == 1 && audio ? &audioConfig : nullptr;
    return packet;
  }

  // Clearing a flag makes the matching getter report that nothing is stored, without touching the
  // entry itself.
  bool data = true, video = true, audio = true;
  DataMessage dataMessage{"@setDataFrame", {2, 0}};
  // The entries carry the same kind, codec and bytes as the "avc-header" and "aac-header" roles
  // but keep their own timestamps, so a stored header sent at a key frame's time shows that the
  // adapter restamped it.
  StoredPacket videoConfig{tPacket{2, 1, std::vector<uint8_t>{0x17, 0}.data(), 2, 0}};
  StoredPacket audioConfig{tPacket{1, 5, std::vector<uint8_t>{0xAF, 0}.data(), 2, 0}};
};

// A packet named by its role: "avc-header", "aac-header", "key", "inter", "vp6-key", "audio",
// "script", "final-metadata", "tags", "placeholder"; its timestamp is given.
struct Packet {
  // Must be a key of the table in Make, whose at() throws for an unknown role.
  const char* role;
  uint32_t timestamp;
};

// Copies the role's body into the caller's vector and points the packet at it, so bytes must
// outlive the packet and stay unchanged while it is in use. In the table each role maps to {{kind,
// codec}, body}: "key" gives kind 2, codec 1 and the bytes 0x17 0x01.
tPacket Make(const Packet& p, std::vector<uint8_t>& bytes) {
  static const std::map<std::string, std::pair<std::pair<int32_t, int32_t>, std::vector<uint8_t>>> roles = {
      {"avc-header", {{2, 1}, {0x17, 0}}}, {"aac-header", {{1, 5}, {0xAF, 0}}}, {"key", {{2, 1}, {0x17, 1}}},
      {"inter", {{2, 1}, {0x27, 1}}},      {"vp6-key", {{2, 2}, {0x14, 0}}},    {"audio", {{1, 5}, {0xAF, 1}}},
      {"script", {{3, 1}, {2, 0}}},        {"final-metadata", {{4, 0}, {2, 0}}}, {"tags", {{5, 0}, {0, 0}}},
      {"placeholder", {{6, 0}, {0, 0}}}};
  const auto& [kindCodec, body] = roles.at(p.role);
  bytes = body;
  return tPacket{kindCodec.first, kindCodec.second, bytes.data(), int32_t(bytes.size()), p.timestamp};
}

// One run of an adapter. In expected, a packet reads as its FLV tag type, its body bytes in
// decimal and its time: "inter" at 40 has the body 0x27 0x01 and gives "9:39.1.@40".
struct AdapterCase {
  const char* label;
  // The mode the adapter starts in. The test expects kStreaming at the end whichever it was.
  int32_t mode;
  bool waitForKeyFrame;
  // Switches the stored video and audio headers together; the data message stays stored in either
  // case.
  bool storedConfigs;
  std::vector<Packet> packets;
  std::vector<std::string> expected;
};

// In the second case the frames at 10 and 20 are dropped while the headers at 30 and 35 pass. The
// key frame at 40 then releases the data message and both stored headers, all stamped 40, ahead of
// itself. In the last case the file-only packets do not set off the data message, which waits for
// the script packet at 5.
TEST(StreamAdapterTest, WhatReachesTheStream) {
  const AdapterCase cases[] = {
      {"first publish: the data message before the first packet, no configurations", CStreamAdapter::kFirstPublish,
       true, true, {{"inter", 40}, {"audio", 50}}, {"data:@setDataFrame@40", "9:39.1.@40", "8:175.1.@50"}},
      {"republish waits for a key frame; headers pass; stored ones at the key frame's time",
       CStreamAdapter::kRepublish, true, true,
       {{"inter", 10}, {"audio", 20}, {"avc-header", 30}, {"aac-header", 35}, {"key", 40}, {"audio", 45}},
       {"9:23.0.@30", "8:175.0.@35", "data:@setDataFrame@40", "9:23.0.@40", "8:175.0.@40", "9:23.1.@40",
        "8:175.1.@45"}},
      {"a republished audio-only output starts at once", CStreamAdapter::kRepublish, false, true, {{"audio", 7}},
       {"data:@setDataFrame@7", "9:23.0.@7", "8:175.0.@7", "8:175.1.@7"}},
      {"VP6: its first key frame starts it", CStreamAdapter::kRepublish, true, false, {{"inter", 1}, {"vp6-key", 2}},
       {"data:@setDataFrame@2", "9:20.0.@2"}},
      {"files only: final metadata, tags and placeholders never go out", CStreamAdapter::kFirstPublish, true, true,
       {{"placeholder", 0}, {"tags", 0}, {"final-metadata", 0}, {"script", 5}},
       {"data:@setDataFrame@5", "18:2.0.@5"}},
  };
  for (const AdapterCase& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingNetStream stream;
    StoredEntries stored;
    stored.video = stored.audio = c.storedConfigs;
    // The adapter gets raw pointers to stream and stored, so both are declared before it and
    // destroyed after it.
    CStreamAdapter adapter(&stream, "rtmp://a/live", "show", 1, &stored, c.waitForKeyFrame, c.mode);
    for (const Packet& p : c.packets) {
      std::vector<uint8_t> bytes;
      tPacket packet = Make(p, bytes);
      // A packet that is held back or never sent also returns 0, so dropping is not reported as an
      // error.
      EXPECT_EQ(adapter.OnPacket(packet), 0);
    }
    EXPECT_EQ(stream.calls(), c.expected);
    EXPECT_EQ(adapter.mode(), CStreamAdapter::kStreaming);
  }
}

// Puts both kinds of header into one list, so a test sees their relative order as well as the
// channel number passed along.
class ConfigRecorder final : public IChannelSink {
 public:
  void OnVideoConfig(int32_t channel, tPacket packet) override { seen.push_back("video:" + Describe(channel, packet)); }
  void OnAudioConfig(int32_t channel, tPacket packet) override { seen.push_back("audio:" + Describe(channel, packet)); }
  static std::string Describe(int32_t channel, const tPacket& p) {
    return std::to_string(channel) + "@" + std::to_string(p.timestamp);
  }
  std::vector<std::string> seen;
};

// Stands in for an adapter. All recorders append to one shared log, so the log shows the order of
// calls across adapters and not just within one.
class Recorder {
 public:
  Recorder(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  long OnPacket(tPacket& packet) {
    m_log.push_back(m_name + "@" + std::to_string(packet.timestamp));
    return 0;
  }

 private:
  // A reference to the test's log, which has to outlive the recorder.
  std::vector<std::string>& m_log;
  std::string m_name;
};

TEST(ChannelTest, HeadersToTheOwnerAndPacketsToTheAdaptersInBindOrder) {
  ConfigRecorder owner;
  // Channel number 2 differs from the adapter ids' start, so the "2@" in the owner's entries can
  // only come from the channel itself.
  CChannel channel(2, &owner);
  std::vector<std::string> log;
  Recorder file(log, "file"), first(log, "first"), second(log, "second");
  using Handler = quenmark::functor::MemFunHandler<Recorder, long(tPacket&)>;
  int32_t ids[3] = {};
  channel.AddAdapter(Handler(&file, &Recorder::OnPacket), ids[0]);
  channel.AddAdapter(Handler(&first, &Recorder::OnPacket), ids[1]);
  channel.AddAdapter(Handler(&second, &Recorder::OnPacket), ids[2]);
  // Ids start at 1 and rise by one with each adapter added.
  EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{1, 2, 3}));

  // "vp6-key" has a second byte of 0 just like "avc-header", but its codec is 2, so the owner must
  // not be told of a configuration at time 4.
  for (const Packet& p : {Packet{"avc-header", 1}, Packet{"aac-header", 2}, Packet{"key", 3}, Packet{"vp6-key", 4}}) {
    std::vector<uint8_t> bytes;
    tPacket packet = Make(p, bytes);
    EXPECT_EQ(channel.OnPacket(packet), 0);
  }
  EXPECT_EQ(owner.seen, (std::vector<std::string>{"video:2@1", "audio:2@2"}));
  // Headers go to the adapters too, not only to the owner, and each packet reaches all three
  // adapters before the next one comes.
  EXPECT_EQ(log, (std::vector<std::string>{"file@1", "first@1", "second@1", "file@2", "first@2", "second@2",
                                           "file@3", "first@3", "second@3", "file@4", "first@4", "second@4"}));

  // An id can be removed once. A second try and the id 9, which was never given out, both return
  // false.
  EXPECT_TRUE(channel.RemoveAdapter(ids[1]));
  EXPECT_FALSE(channel.RemoveAdapter(ids[1]));
  EXPECT_FALSE(channel.RemoveAdapter(9));
  log.clear();
  std::vector<uint8_t> bytes;
  tPacket packet = Make({"inter", 5}, bytes);
  channel.OnPacket(packet);
  // Taking out the middle adapter leaves the other two in their bind order.
  EXPECT_EQ(log, (std::vector<std::string>{"file@5", "second@5"}));
}

}  // namespace
}  // namespace publish
