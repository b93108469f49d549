// The process's total of kept live history: publishers without key frames stay within it, the
// largest history loses its oldest packets first, and leaving gives the bytes back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KeptHistory.h"
#include "PPacket.h"
#include "Publisher.h"

using namespace RTMP;

namespace {

constexpr uint64_t kFrameBytes = 32 * 1024;

// An inter frame of about 32 KiB (a stream of them never starts a group), or a data message of
// that size.
PPacket InterFrame(uint32_t timestamp, uint32_t type = 9)
{
    std::vector<uint8_t> body(kFrameBytes, 0);
    body[0] = 0x27;
    body[1] = 0x01;
    PPacket packet;
    packet.m_header.type = type;
    packet.m_header.channel = 6;
    packet.m_header.timestamp = timestamp;
    packet.m_header.length = static_cast<uint32_t>(body.size());
    packet.m_payload.Write(body.data(), static_cast<uint32_t>(body.size()));
    return packet;
}

class KeptHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { KeptHistory::SetTotal(4u << 20); }
    void TearDown() override
    {
        for (auto& publisher : m_publishers) publisher->Unpublish();
        KeptHistory::SetTotal(0);
    }
    Publisher& Start(const std::string& name)
    {
        m_publishers.push_back(std::make_unique<Publisher>());
        Publisher& publisher = *m_publishers.back();
        publisher.SetName(name.c_str(), nullptr);
        EXPECT_EQ(publisher.Publish(), 1);
        return publisher;
    }
    static void Frames(Publisher& publisher, uint32_t count, uint32_t type = 9)
    {
        // Timestamps stand still: only the bytes bound the history.
        for (uint32_t i = 0; i < count; ++i) publisher.OnPacket(InterFrame(0, type));
    }

    std::vector<std::unique_ptr<Publisher>> m_publishers;
};

TEST_F(KeptHistoryTest, PublishersStayWithinTheTotalAndTheLargestLosesFirst)
{
    Publisher& first = Start("kh-first");
    Frames(first, 96);  // about 3 MiB, within the total
    uint64_t alone = first.KeptBytes();
    EXPECT_GT(alone, 3u << 20);
    EXPECT_EQ(KeptHistory::Kept(), alone);
    Publisher& second = Start("kh-second");
    Frames(second, 48);  // about 1.5 MiB: together past the total
    // A packet of slack: the total is restored after the packet that passed it.
    EXPECT_LE(KeptHistory::Kept(), KeptHistory::Total() + 2 * kFrameBytes);
    EXPECT_EQ(KeptHistory::Kept(), first.KeptBytes() + second.KeptBytes());
    EXPECT_LT(first.KeptBytes(), alone) << "the largest history lost its oldest packets";
    EXPECT_GT(second.KeptBytes(), 3u * (1u << 20) / 2 - 2 * kFrameBytes) << "the smaller kept all of its own";
    // However long they go on, together they stay within the total, evened out between them.
    for (int round = 0; round < 10; ++round) {
        Frames(first, 16);
        Frames(second, 16);
        EXPECT_LE(KeptHistory::Kept(), KeptHistory::Total() + 2 * kFrameBytes);
    }
    EXPECT_LE(first.KeptBytes(), KeptHistory::Total() / 2 + 2 * kFrameBytes);
    EXPECT_LE(second.KeptBytes(), KeptHistory::Total() / 2 + 2 * kFrameBytes);
    first.Unpublish();
    EXPECT_EQ(KeptHistory::Kept(), second.KeptBytes());
    second.Unpublish();
    EXPECT_EQ(KeptHistory::Kept(), 0u);
}

// Data messages are kept history too: publishers of nothing else are held to the total as well.
TEST_F(KeptHistoryTest, DataHistoriesCountTowardsTheTotal)
{
    KeptHistory::SetTotal(2u << 20);
    for (int i = 0; i < 3; ++i) Frames(Start("kh-data-" + std::to_string(i)), 40, 18);
    uint64_t sum = 0;
    for (auto& publisher : m_publishers) sum += publisher->KeptBytes();
    EXPECT_EQ(KeptHistory::Kept(), sum);
    EXPECT_GT(sum, 0u);
    EXPECT_LE(KeptHistory::Kept(), KeptHistory::Total() + 2 * kFrameBytes);
}

// Publishers on their own threads, as their connections are: the one that passes the total trims
// while the others go on; once they stop, at most a packet each lies past it.
TEST_F(KeptHistoryTest, ConcurrentPublishersStayWithinTheTotal)
{
    constexpr int kPublishers = 4;
    for (int i = 0; i < kPublishers; ++i) Start("kh-" + std::to_string(i));
    std::vector<std::thread> threads;
    for (auto& publisher : m_publishers) threads.emplace_back([&publisher] { Frames(*publisher, 200); });
    for (std::thread& thread : threads) thread.join();
    uint64_t sum = 0;
    for (auto& publisher : m_publishers) sum += publisher->KeptBytes();
    EXPECT_EQ(KeptHistory::Kept(), sum);
    EXPECT_LE(KeptHistory::Kept(), KeptHistory::Total() + kPublishers * 2 * kFrameBytes);
}

} // namespace
