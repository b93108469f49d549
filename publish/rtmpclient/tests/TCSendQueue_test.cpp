#include "publish/rtmpclient/TCSendQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace rtmpclient {
namespace {

class FakeHost : public TCSendQueueHost {
 public:
  uint32_t messageStreamId() override { return 1; }
  void wakeSendThread() override { ++wakes; }
  void requestBufferSize(bool socketBuffer, int32_t size) override { requests.push_back({socketBuffer, size}); }

  int wakes = 0;
  std::vector<std::pair<bool, int32_t>> requests;
};

class TCSendQueueTest : public testing::Test {
 protected:
  TCSendQueueTest() : queue(host, true) {}

  // Video: key frame 0x17, inter frame 0x27, AVC sequence header 0x17 0x00.
  void video(uint32_t timestamp, bool key = false) { add(9, timestamp, {uint8_t(key ? 0x17 : 0x27), 1, 0, 0, 0}); }
  void sequenceHeader(uint32_t timestamp) { add(9, timestamp, {0x17, 0x00, 0, 0, 0, 1, 2}); }
  void audio(uint32_t timestamp) { add(8, timestamp, {0xAF, 1, 2, 3}); }
  void data(uint32_t timestamp) { add(18, timestamp, {2, 0, 1, 'x'}); }
  void add(uint8_t type, uint32_t timestamp, std::vector<uint8_t> bytes, uint32_t streamId = 1) {
    TCMessage* m = TCMessage::createWithPayload(type, bytes.data(), uint32_t(bytes.size()));
    m->setTimestamp(timestamp);
    m->setStreamId(streamId);
    queue.enqueue(m);
  }
  // Pulls everything: "type@timestamp" in order.
  std::vector<std::string> drain() {
    std::vector<std::string> out;
    uint32_t id, ts;
    while (TCMessage* m = queue.pull(&id, &ts)) {
      out.push_back(std::to_string(m->type()) + "@" + std::to_string(ts));
      delete m;
    }
    return out;
  }
  // Video frames every 40 ms from first to last inclusive.
  void frames(uint32_t first, uint32_t last) {
    for (uint32_t t = first; t <= last; t += 40) video(t);
  }

  FakeHost host;
  TCSendQueue queue;
};

TEST_F(TCSendQueueTest, NoDropsBeforeTheFirstKeyFrame) {
  queue.setDropMode(TCSendQueue::kAdaptive, 0);
  frames(0, 8000);
  EXPECT_EQ(queue.droppedCount(), 0);
  EXPECT_EQ(queue.bufferedDuration(), 8000u - 8000 % 40);
}

TEST_F(TCSendQueueTest, InterFrameAfterTheAllowanceIsDropped) {
  // 1000 ms queued when the key frame at 2000 arrives (the key frame itself pulls nothing).
  video(1000);
  video(2000 - 1);
  add(9, 2000, {0x27, 1});  // an inter frame at 2000 makes D = 1000 before the key frame
  video(2000, true);
  EXPECT_EQ(queue.averageRateOfIncrease(), 50);
  drain();
  queue.setDropMode(TCSendQueue::kAdaptive, 0);
  video(2000 + 1000);  // allowance (100 - 50) x 2000 / 100 = 1000: kept
  EXPECT_EQ(queue.droppedCount(), 0);
  video(2000 + 1001);  // dropped, and every later inter frame of the group
  video(2000 + 1040);
  audio(2000 + 1040);
  EXPECT_EQ(queue.droppedCount(), 2);
  EXPECT_EQ(drain(), (std::vector<std::string>{"9@3000", "8@3040"}));
  EXPECT_EQ(queue.pendingCount(), 2);  // the dropped ones were accepted and are never pulled
}

TEST_F(TCSendQueueTest, BacklogOfHalfAnIntervalEmptiesQueuedVideo) {
  video(2000, true);  // interval 2000, nothing queued before it: rate 0
  drain();
  queue.setDropMode(TCSendQueue::kAdaptive, 0);
  sequenceHeader(2040);
  audio(2040);
  data(2040);
  frames(2040, 3040);  // D = 1000 = K / 2 at the next key frame
  video(4000, true);
  EXPECT_EQ(queue.droppedCount(), 26);
  // Audio, data, the sequence header and the key frame stay.
  EXPECT_EQ(drain(), (std::vector<std::string>{"9@2040", "8@2040", "18@2040", "9@4000"}));
}

TEST_F(TCSendQueueTest, SmallerBacklogLosesTheEndOfTheInterval) {
  frames(0, 2000);
  video(2000, true);  // D = 2000 over an interval of 2000: rate 100, kept as 100
  EXPECT_EQ(queue.averageRateOfIncrease(), 100);
  drain();
  frames(3000, 3900);  // D = 880 at the next key frame: rate 0, R = 50, K = 2000
  queue.setDropMode(TCSendQueue::kAdaptive, 0);
  video(4000, true);
  // T = 4000 - 50 x 2000 / 100 = 3000: video after 3000 goes, 3000 itself stays.
  EXPECT_EQ(drain(), (std::vector<std::string>{"9@3000", "9@4000"}));
}

TEST_F(TCSendQueueTest, RatesAboveOneHundredAreStoredAsNinetyNine) {
  const struct {
    uint32_t buffered;
    int32_t rate;
  } cases[] = {{2020, 99}, {2000, 100}, {1000, 50}, {0, 0}};
  for (const auto& c : cases) {
    TCSendQueue q(host, true);
    for (uint32_t t : {uint32_t(0), c.buffered}) {
      TCMessage* m = TCMessage::createWithPayload(9, reinterpret_cast<const uint8_t*>("\x27"), 1);
      m->setTimestamp(t);
      m->setStreamId(1);
      q.enqueue(m);
    }
    TCMessage* key = TCMessage::createWithPayload(9, reinterpret_cast<const uint8_t*>("\x17"), 1);
    key->setTimestamp(2000);
    key->setStreamId(1);
    q.enqueue(key);
    EXPECT_EQ(q.averageRateOfIncrease(), c.rate) << c.buffered;
  }
}

TEST_F(TCSendQueueTest, SequenceHeadersAreNeverDroppedNorCounted) {
  video(2000, true);
  drain();
  queue.setDropMode(TCSendQueue::kAdaptive, 0);
  frames(2040, 3040);
  video(3041);  // rate 0: kept; the sequence header below is no key frame for the statistics
  sequenceHeader(3100);
  EXPECT_EQ(queue.averageRateOfIncrease(), 0);
  queue.setDropMode(TCSendQueue::kFinishDrop, 0);
  sequenceHeader(3200);
  EXPECT_EQ(queue.droppedCount(), 0);
}

TEST_F(TCSendQueueTest, FinishDropModeDropsUntilTheNextKeyFrame) {
  // A drop in adaptive mode sets dropping.
  video(1000);
  add(9, 2000, {0x27, 1});
  video(2000, true);
  drain();
  queue.setDropMode(TCSendQueue::kAdaptive, 0);
  video(3001);
  ASSERT_EQ(queue.droppedCount(), 1);
  queue.setDropMode(TCSendQueue::kFinishDrop, 0);
  video(3040);
  audio(3040);
  sequenceHeader(3050);
  video(4000, true);
  video(4040);
  EXPECT_EQ(queue.droppedCount(), 2);
  EXPECT_EQ(drain(), (std::vector<std::string>{"8@3040", "9@3050", "9@4000", "9@4040"}));
}

TEST_F(TCSendQueueTest, StreamZeroMessages) {
  add(8, 10, {0xAF, 1}, 0);  // audio on stream 0: freed
  EXPECT_EQ(queue.pendingCount(), 0);
  add(20, 0, {2, 0, 1, 'c'}, 0);  // a command on stream 0: queued
  audio(20);
  EXPECT_EQ(host.wakes, 3);
  // A stream's queue passes over it; the session's takes it.
  EXPECT_EQ(drain(), (std::vector<std::string>{"8@20"}));
  EXPECT_EQ(queue.pendingCount(), 1);

  TCSendQueue session(host, false);
  session.enqueueNew(20, reinterpret_cast<const uint8_t*>("\x02"), 1, 0);
  uint32_t id = 7, ts = 7;
  std::unique_ptr<TCMessage> m(session.pull(&id, &ts));
  ASSERT_TRUE(m);
  EXPECT_EQ(id, 0u);
}

TEST_F(TCSendQueueTest, BufferSizeRequestBetweenTwoCommandsIsApplied) {
  TCSendQueue session(host, false);
  const uint8_t command[] = {2, 0, 1, 'a'};
  int32_t size = 65536;
  uint8_t request[5] = {1};
  std::memcpy(request + 1, &size, 4);
  session.enqueueNew(20, command, 4, 0);
  session.enqueueNew(TCSendQueue::kBufferSizeRequest, request, 5, 0);
  session.enqueueNew(20, command, 4, 1);
  uint32_t id, ts;
  std::unique_ptr<TCMessage> first(session.pull(&id, &ts));
  EXPECT_TRUE(host.requests.empty());
  std::unique_ptr<TCMessage> second(session.pull(&id, &ts));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->type(), 20);
  EXPECT_EQ(ts, 1u);
  EXPECT_EQ(host.requests, (std::vector<std::pair<bool, int32_t>>{{true, 65536}}));
  EXPECT_EQ(session.pull(&id, &ts), nullptr);
  EXPECT_EQ(session.pendingCount(), 0);
}

TEST_F(TCSendQueueTest, BufferedDurationCountsVideoOnly) {
  audio(0);
  audio(5000);
  int32_t bytes = -1;
  EXPECT_EQ(queue.bufferedDuration(&bytes), 0u);
  EXPECT_EQ(bytes, 8);
  video(100);
  video(700);
  EXPECT_EQ(queue.bufferedDuration(&bytes), 600u);
  EXPECT_EQ(bytes, 18);
  drain();
  bytes = -1;
  EXPECT_EQ(queue.bufferedDuration(&bytes), 0u);
  EXPECT_EQ(bytes, -1);  // an empty queue leaves it
}

}  // namespace
}  // namespace rtmpclient
