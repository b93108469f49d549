// The live publisher's audio/video queue and data queue.
#include <gtest/gtest.h>

#include <vector>

#include "NWMP/NWLogFunctions.h"
#include "PAVQueue.h"
#include "PDataQueue.h"
#include "support/LogCapture.h"

using namespace RTMP;

namespace {

// Builds a whole packet as a publisher would send it. The channel is nonzero on purpose, 4 for
// audio and 6 for the rest, so tests can see the queues reset it to 0 on packets they set aside.
PPacket Media(uint32_t type, uint32_t timestamp, std::vector<uint8_t> body)
{
    PPacket packet;
    packet.m_header.type = type;
    packet.m_header.channel = type == 8 ? 4 : 6;
    packet.m_header.timestamp = timestamp;
    packet.m_header.length = static_cast<uint32_t>(body.size());
    packet.m_payload.Write(body.data(), static_cast<uint32_t>(body.size()));
    return packet;
}

} // namespace

// The first AVC and AAC configuration packets (second byte 0) are held apart from the queue and
// use up no sequence number, so the next packet pushed still gets 0.
TEST(PAVQueue, FirstCodecConfigurationsAreSetAside)
{
    PAVQueue queue;
    bool key = true;
    EXPECT_EQ(queue.PushBack(Media(9, 0, {0x17, 0x00, 1}), key), PAVQueue::kNoSequence);
    EXPECT_EQ(queue.PushBack(Media(8, 0, {0xAF, 0x00, 0x12}), key), PAVQueue::kNoSequence);
    ASSERT_NE(queue.VideoConfig(), nullptr);
    ASSERT_NE(queue.AudioConfig(), nullptr);
    EXPECT_EQ(queue.VideoConfig()->m_header.flags & (PHeader::kVideoKeyFrame | PHeader::kVideoConfig),
              uint32_t(PHeader::kVideoKeyFrame | PHeader::kVideoConfig));
    EXPECT_EQ(queue.VideoConfig()->m_header.channel, 0u);
    EXPECT_TRUE(queue.AudioConfig()->m_header.flags & PHeader::kAudioConfig);
    // A later configuration packet is queued like any other.
    EXPECT_EQ(queue.PushBack(Media(8, 10, {0xAF, 0x00, 0x12}), key), 0u);
    EXPECT_TRUE(key);
    EXPECT_EQ(queue.PushBack(Media(9, 20, {0x17, 0x00, 1}), key), 1u);
    EXPECT_TRUE(queue.HasVideo());
}

// Sequence numbers count up from 0, and the duration is the newest time less the oldest kept: 140
// - 100 = 40.
TEST(PAVQueue, KeyFlagsRunningTimesAndLookups)
{
    PAVQueue queue;
    bool key = false;
    EXPECT_EQ(queue.PushBack(Media(9, 100, {0x27, 0x01}), key), 0u);  // inter frame, first video
    EXPECT_FALSE(key);
    EXPECT_EQ(queue.PushBack(Media(8, 110, {0x2F, 0x01}), key), 1u);  // MP3 audio: a key packet
    EXPECT_TRUE(key);
    EXPECT_EQ(queue.PushBack(Media(9, 140, {0x17, 0x01}), key), 2u);
    EXPECT_TRUE(key);
    EXPECT_EQ(queue.StreamTime(), 140u);
    EXPECT_EQ(queue.Duration(), 40u);

    int status = -1;
    // A null result alone is ambiguous; the status tells a number not reached yet from one already
    // dropped.
    const PAVQueue::QueuedPacket* packet = queue.Get(2, status);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(status, PAVQueue::kFound);
    EXPECT_EQ(packet->time, 140u);
    EXPECT_TRUE(packet->packet.m_header.flags & PHeader::kVideoKeyFrame);
    EXPECT_EQ(queue.Get(3, status), nullptr);
    EXPECT_EQ(status, PAVQueue::kNotYet);

    EXPECT_EQ(queue.DropGroup(), 1u);  // packet 0, then stops at key packet 1
    EXPECT_EQ(queue.Get(0, status), nullptr);
    EXPECT_EQ(status, PAVQueue::kTooOld);
    // Packet 1, at 110 ms, is now the oldest: 140 - 110 = 30.
    EXPECT_EQ(queue.Duration(), 30u);

    RTMPTest::LogCapture log;
    EXPECT_EQ(queue.PushBack(Media(18, 150, {2}), key), PAVQueue::kNoSequence);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "Try to add NONE-VIDEO packet into video packet queue!"));
    // The refused packet returns no sequence but still uses up number 3. Asking for 3 therefore
    // gives "too old" rather than "not yet", and a reader can step past the gap instead of waiting
    // on it.
    EXPECT_EQ(queue.Next(), 4u);
    EXPECT_EQ(queue.Get(3, status), nullptr);
    EXPECT_EQ(status, PAVQueue::kTooOld);
}

// The second timestamp is smaller but counts as later: the stream time runs on in 64 bits to
// 0x100000100, 0x200 = 512 ms after the first.
TEST(PAVQueue, TimesCrossTheThirtyTwoBitWrap)
{
    PAVQueue queue;
    bool key = false;
    queue.PushBack(Media(8, 0xFFFFFF00u, {0x2F, 1}), key);
    queue.PushBack(Media(8, 0x00000100u, {0x2F, 1}), key);
    EXPECT_EQ(queue.StreamTime(), 0x100000100ull);
    EXPECT_EQ(queue.Duration(), 0x200u);
}

TEST(PAVQueue, TrimToDurationKeepsWholeGroups)
{
    PAVQueue queue;
    bool key = false;
    // Key frames fall at 0, 10 and 20, which makes three groups of ten frames, 100 ms apart.
    for (uint32_t i = 0; i < 30; ++i)
        queue.PushBack(Media(9, i * 100, {static_cast<uint8_t>(i % 10 == 0 ? 0x12 : 0x22), 1}), key);
    // Dropping the first group leaves 1000 to 2900 ms, 1900 and still too long. Dropping the
    // second leaves 2000 to 2900, so the history starts at key frame 20 with 900 ms.
    queue.TrimToDuration(1500);
    EXPECT_LE(queue.Duration(), 1500u);
    int status = -1;
    const PAVQueue::QueuedPacket* oldest = queue.Get(queue.Oldest(), status);
    ASSERT_NE(oldest, nullptr);
    EXPECT_TRUE(oldest->key);
    EXPECT_EQ(oldest->sequence, 20u);
    queue.Clear();
    // Clearing also restarts the numbering, so sequence numbers from before it no longer identify
    // the same packets.
    EXPECT_EQ(queue.Next(), 0u);
    EXPECT_EQ(queue.Duration(), 0u);
}

// Unlike the audio/video queue, this one gives the packet it sets aside a sequence number, 0. That
// number cannot be fetched with Get; the packet is reached through FirstData.
TEST(PDataQueue, FirstDataGroupsAndTrim)
{
    PDataQueue queue;
    bool group = false;
    EXPECT_EQ(queue.PushBack(Media(18, 0, {2, 0, 1, 'm'}), group), 0u);
    ASSERT_NE(queue.FirstData(), nullptr);
    EXPECT_EQ(queue.FirstData()->m_header.channel, 0u);
    int status = -1;
    EXPECT_EQ(queue.Get(0, status), nullptr);
    EXPECT_EQ(status, PDataQueue::kNotYet);
    std::vector<uint32_t> groups;
    for (uint32_t i = 1; i <= 30; ++i) {
        ASSERT_EQ(queue.PushBack(Media(18, i * 100, {5}), group), i);
        if (group)
            groups.push_back(i);
    }
    EXPECT_EQ(groups, (std::vector<uint32_t>{12, 24}));
    const PDataQueue::PDataItem* item = queue.Get(5, status);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->packet.m_header.timestamp, 500u);
    EXPECT_TRUE(item->packet.m_header.flags & PHeader::kAbsoluteTimestamp);
    // The newest item is at 3000 ms, so the limit reaches back to 2000: item 11 at 1100 ms is
    // gone, while item 24 at 2400 ms, a group start, remains.
    queue.TrimToDuration(1000);
    EXPECT_EQ(queue.Get(11, status), nullptr);
    EXPECT_EQ(status, PDataQueue::kTooOld);
    ASSERT_NE(queue.Get(24, status), nullptr);

    RTMPTest::LogCapture log;
    EXPECT_EQ(queue.PushBack(Media(9, 3100, {0x17}), group), PDataQueue::kNoSequence);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "Try to add NONE-AUDIO packet into audio packet queue"));
    // Items 0 to 30 were accepted and the refused packet took 31, so the next number is 32.
    EXPECT_EQ(queue.Next(), 32u);
}

// Inter frames only: no key packet ever comes, yet the history stays within both limits.
TEST(PAVQueue, LimitsBoundAStreamWithoutKeyFrames)
{
    // Each case leaves one limit to do the work. Frames 40 ms apart hit the 1000 ms limit under a
    // huge byte allowance; frames with equal timestamps never gain duration, so bytes alone must
    // bound them.
    struct Case {
        uint32_t step;       // milliseconds between frames
        uint64_t maxMs;
        uint64_t maxBytes;
    } cases[] = {{40, 1000, 1u << 30}, {0, 1u << 30, 20 * (NW::NWBuffer::kBlockSize + 512)}};
    for (const Case& c : cases) {
        PAVQueue queue;
        bool key = false;
        for (uint32_t i = 0; i < 500; ++i) {
            queue.PushBack(Media(9, i * c.step, {0x27, 0x01, 0, 0}), key);
            ASSERT_FALSE(key);
            // Trimmed after each push, so the limits are checked at every length of the stream and
            // not just at its end.
            queue.TrimToLimits(c.maxMs, c.maxBytes);
            EXPECT_LE(queue.Duration(), c.maxMs);
            EXPECT_LE(queue.KeptBytes(), c.maxBytes);
        }
        int status = -1;
        EXPECT_EQ(queue.Get(0, status), nullptr);
        EXPECT_EQ(status, PAVQueue::kTooOld);
        // Trimming must not empty the queue: the newest frame survives although no key frame
        // exists to start from.
        EXPECT_NE(queue.Get(499, status), nullptr);
        EXPECT_GT(queue.KeptBytes(), 0u);
        queue.Clear();
        EXPECT_EQ(queue.KeptBytes(), 0u);
    }
}

// With all timestamps at 0 the duration trim finds nothing too old, which leaves the byte limit as
// the one bound on memory.
TEST(PDataQueue, BytesLimitHoldsWhenTimestampsStandStill)
{
    PDataQueue queue;
    bool group = false;
    const uint64_t limit = 10 * (NW::NWBuffer::kBlockSize + 512);
    for (uint32_t i = 0; i < 200; ++i) {
        PPacket data = Media(18, 0, {2, 0, 1, 'x'});
        queue.PushBack(data, group);
        queue.TrimToDuration(1000);
        queue.TrimToBytes(limit);
        EXPECT_LE(queue.KeptBytes(), limit);
    }
    int status = -1;
    EXPECT_NE(queue.Get(199, status), nullptr);
    // Item 5 is asked for rather than 0, because the first item is set aside and would not report
    // "too old".
    EXPECT_EQ(queue.Get(5, status), nullptr);
    EXPECT_EQ(status, PDataQueue::kTooOld);
}
