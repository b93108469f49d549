// The FLV player on a task of its own with a recording handler: headers, the play range,
// seek, pause and unpause while a read is under way (the read's completion runs on the same
// task, so a test's calls in one step all happen before it), a stop that takes a new item, and
// the index shared by two players.
#include "FLVPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FLVPlayerHandler.h"
#include "FlvBuilder.h"
#include "PPacket.h"
#include "PeerTools.h"
#include "TempFolder.h"

namespace {

using namespace FLVUtils;
using namespace std::chrono_literals;
using RTMPTest::LongFlv;
using RTMPTest::TaskRunner;

class Handler : public FLVPlayerHandler {
public:
    void OnPlayStart(bool live) override
    {
        m_events.push_back(live ? "start live" : "start");
        m_player->SendNext();
    }
    void OnSeek() override { m_events.push_back("seek"); }
    void OnPause() override { m_events.push_back("pause"); }
    void OnUnpause() override { m_events.push_back("unpause"); }
    void OnStop() override {}
    void OnPlayComplete() override { m_events.push_back("complete"); }
    void OnPlayerStopped() override
    {
        m_events.push_back("stopped");
        if (!m_next.empty()) {
            std::string next = m_next;
            m_next.clear();
            m_player->Play(next.c_str(), (next + ".idx").c_str(), -2, -1);
        }
    }
    void OnPlayerClosed() override { m_events.push_back("closed"); }
    void SendPacket(const RTMP::PPacket& packet, uint32_t source, uint32_t position, uint32_t) override
    {
        EXPECT_EQ(source, kFromFile);
        ++m_turn;
        if (position != kNoPosition) {
            m_turnSizes.push_back(m_turn);
            m_turn = 0;
            ++m_asks;
        }
        m_events.push_back((packet.m_header.type == 18 ? "meta" : packet.m_header.type == 8 ? "a" : "v") +
                           std::to_string(packet.m_header.timestamp));
    }
    void ScheduleCallback(Callback, void*) override { m_events.push_back("wait"); }
    void PostDelivery(uint32_t, uint32_t) override {}
    void DeliverFrom(uint32_t, uint32_t) override {}
    void OnIndexReady() override { m_ready = true; }
    void PostStop() override {}

    FLVPlayer* m_player = nullptr;
    std::vector<std::string> m_events;
    std::string m_next;
    bool m_ready = false;
    // Packets that ask for the next, and how many packets each such turn held.
    size_t m_asks = 0;
    size_t m_turn = 0;
    std::vector<size_t> m_turnSizes;
};

class FLVPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.IsValid());
        m_media = m_dir.File("long.flv");
        ASSERT_TRUE(LongFlv(30000).Save(m_media));
        m_handler.m_player = &m_player;
        m_runner.Run([&] { m_player.Init(m_runner.GetTask(), &m_handler); });
    }
    void TearDown() override
    {
        m_runner.Run([&] { m_player.Close(); });
        WaitFor([&] { return m_player.GetLifeState() == FLVPlayer::kClosed; });
    }
    // Plays up to the first read (the headers are out then) and does the rest in the same step,
    // while that read is still under way.
    void StartPlaying(int32_t start = -2, int32_t duration = -1, const std::function<void()>& then = [] {})
    {
        m_runner.Run([&] {
            ASSERT_EQ(m_player.Play(m_media.c_str(), (m_media + ".idx").c_str(), start, duration), 0);
            ASSERT_TRUE(m_handler.m_ready);
            ASSERT_EQ(m_player.StartPlay(), 0);
            m_player.Advance();  // after onMetaData
            m_player.Advance();  // after the AAC header: the first read starts
            then();
        });
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500; ++i) {
            bool finished = false;
            m_runner.Run([&] { finished = done(); });
            if (finished) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        m_runner.Run([&] { events = m_handler.m_events; });
        return events;
    }
    // On the task only.
    size_t Count(const std::string& event) const
    {
        return size_t(std::count(m_handler.m_events.begin(), m_handler.m_events.end(), event));
    }

    NW::test::TempFolder m_dir;
    std::string m_media;
    TaskRunner m_runner;
    Handler m_handler;
    FLVPlayer m_player;
};

TEST_F(FLVPlayerTest, HeadersThenTagsFromTheStartAndPlaysEachRecordOnce)
{
    StartPlaying();
    for (size_t sent = 4; sent <= 7; ++sent) {
        ASSERT_TRUE(WaitFor([&] { return m_handler.m_events.size() >= sent; }));
        m_runner.Run([&] { m_player.Advance(); });
    }
    std::vector<std::string> events = Events();
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 7),
              (std::vector<std::string>{"start", "meta0", "a0", "a0", "v0", "a20", "v40"}));
}

TEST_F(FLVPlayerTest, SeekDuringAReadTakesEffectWhenItCompletes)
{
    StartPlaying(-2, -1, [&] {
        ASSERT_EQ(m_player.GetPlayState(), FLVPlayer::kPlaying);
        ASSERT_EQ(m_player.Seek(12300), 0);
        EXPECT_EQ(m_player.GetPlayState(), FLVPlayer::kSeekRequested);
    });
    ASSERT_TRUE(WaitFor([&] { return m_handler.m_events.size() >= 5; }));
    std::vector<std::string> events = Events();
    // The record read for the old position is not sent.
    EXPECT_EQ(std::vector<std::string>(events.begin() + 2, events.begin() + 5),
              (std::vector<std::string>{"a0", "seek", "v12000"}));
}

TEST_F(FLVPlayerTest, PauseDuringAReadIgnoresAnUnpauseBeforeItCompletes)
{
    StartPlaying(-2, -1, [&] {
        ASSERT_EQ(m_player.Pause(500), 0);
        EXPECT_EQ(m_player.GetPlayState(), FLVPlayer::kPauseRequested);
        m_player.Unpause();
    });
    ASSERT_TRUE(WaitFor([&] { return m_player.GetPlayState() == FLVPlayer::kPaused; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Events(), (std::vector<std::string>{"start", "meta0", "a0", "pause"}));

    // Paused, an unpause resumes at the record the pause kept; a second pause is nothing new.
    m_runner.Run([&] {
        EXPECT_EQ(m_player.Pause(500), 0);
        m_player.Unpause();
    });
    ASSERT_TRUE(WaitFor([&] { return m_handler.m_events.size() >= 6; }));
    std::vector<std::string> events = Events();
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6),
              (std::vector<std::string>{"start", "meta0", "a0", "pause", "unpause", "a0"}));
}

// The tags due at once leave in one turn, from one block read: only the turn's last packet asks
// for the next, and the turn after it needs no read of its own.
TEST_F(FLVPlayerTest, TagsDueTogetherLeaveInOneTurnAndOnlyTheLastAsksForTheNext)
{
    StartPlaying();
    // onMetaData and the AAC header are a turn each, then the first tags.
    ASSERT_TRUE(WaitFor([&] { return m_handler.m_asks >= 3; }));
    std::vector<std::string> events = Events();
    size_t firstTurn = 0;
    m_runner.Run([&] {
        firstTurn = m_handler.m_turnSizes.at(2);
        m_player.Advance();
        // Served from the block at hand: the next turn is out before this step ends.
        EXPECT_EQ(m_handler.m_asks, 4u);
    });
    EXPECT_GT(firstTurn, 10u);
    EXPECT_EQ(std::vector<std::string>(events.begin() + 3, events.begin() + 7),
              (std::vector<std::string>{"a0", "v0", "a20", "v40"}));
}

TEST_F(FLVPlayerTest, ARangeEndsAtTheKeyframeOfItsEndAndCompletes)
{
    StartPlaying(2000, 1000);
    bool complete = false;
    for (int sent = 4; sent < 60 && !complete; ++sent) {
        if (!WaitFor([&] { return int(m_handler.m_events.size()) >= sent; })) break;
        m_runner.Run([&] {
            complete = Count("complete") > 0;
            if (!complete) m_player.Advance();
        });
    }
    std::vector<std::string> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "complete");
    EXPECT_EQ(events[3], "v2000");
    // The range runs from the keyframe at 2000 ms through the one at 3000 ms.
    EXPECT_EQ(events[events.size() - 2], "v3000");
    EXPECT_EQ(m_player.GetPlayState(), FLVPlayer::kComplete);
}

TEST_F(FLVPlayerTest, PacingWaitsOnceElevenSecondsAhead)
{
    auto began = std::chrono::steady_clock::now();
    StartPlaying();
    bool waiting = false;
    for (int sent = 4; sent < 1000 && !waiting; ++sent) {
        if (!WaitFor([&] { return int(m_handler.m_events.size()) >= sent; })) break;
        m_runner.Run([&] {
            waiting = Count("wait") > 0;
            if (!waiting) m_player.Advance();
        });
    }
    std::vector<std::string> events = Events();
    ASSERT_EQ(events.back(), "wait");
    // The last tag sent lies 11 s ahead of the time the play has run, within one tag.
    long elapsed =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
    std::string last = events[events.size() - 2];
    long ahead = std::stol(last.substr(1));
    EXPECT_GE(ahead, 11000);
    EXPECT_LE(ahead, elapsed + 11000 + 40);
}

TEST_F(FLVPlayerTest, AStoppedPlayerTakesANewItemFromItsStopNotice)
{
    std::string other = m_dir.File("other.flv");
    ASSERT_TRUE(LongFlv(2000).Save(other));
    StartPlaying(-2, -1, [&] {
        m_handler.m_next = other;
        m_player.Stop();
    });
    // The read under way completes, the index is let go, and the new item taken.
    ASSERT_TRUE(WaitFor([&] { return Count("stopped") == 1 && m_handler.m_ready; }));
    m_runner.Run([&] {
        EXPECT_EQ(m_player.GetLifeState(), FLVPlayer::kRunning);
        m_handler.m_events.clear();
        ASSERT_EQ(m_player.StartPlay(), 0);
    });
    EXPECT_EQ(Events(), (std::vector<std::string>{"start", "meta0"}));
}

TEST_F(FLVPlayerTest, SeekBeforeThePlayHasStartedIsRefused)
{
    m_runner.Run([&] {
        EXPECT_EQ(m_player.Seek(1000), 25);
        EXPECT_EQ(m_player.Pause(1000), 25);
        ASSERT_EQ(m_player.Play(m_media.c_str(), (m_media + ".idx").c_str(), -2, -1), 0);
        EXPECT_EQ(m_player.Seek(1000), 25);
    });
}

} // namespace
