// The rate scheduler's arithmetic tick by tick, and a limited loopback transfer.

#include "NWMP/NWRateScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "EchoServer.h"
#include "NWMP/NWBuffer.h"
#include "NWMP/NWRateLimiterObject.h"
#include "SocketTestSupport.h"
#include "TaskTestSupport.h"

namespace NW::test {
namespace {

class CountingLimiter : public NWRateLimiterObject {
public:
    void OnRateEvent(int direction) override { ++events[direction]; }
    std::atomic<int> events[2] = {0, 0};
};

// The scheduler without its timer: each test ticks by hand.
class RateArithmeticTest : public ::testing::Test {
protected:
    void Limit(uint64_t total, uint64_t perConnection)
    {
        m_scheduler.SetLimit(0, 1, total);
        m_scheduler.SetLimit(0, 0, perConnection);
    }
    void Add(CountingLimiter& limiter)
    {
        limiter.SetScheduler(&m_scheduler);
        limiter.Register();
    }

    NWRateScheduler m_scheduler;
};

TEST_F(RateArithmeticTest, OneLimiterGetsAQuarterSecondPerTickUpToFourTicks)
{
    Limit(100, 0);
    CountingLimiter limiter;
    Add(limiter);
    EXPECT_EQ(limiter.GetBudget(1), 25600);
    m_scheduler._Tick();
    EXPECT_EQ(limiter.GetBudget(1), 51200);
    for (int i = 0; i < 10; ++i) m_scheduler._Tick();
    EXPECT_EQ(limiter.GetBudget(1), 102400);
    limiter.Consume(1, 2400);
    EXPECT_EQ(limiter.GetBudget(1), 100000);
    limiter.Consume(1, 200000);
    EXPECT_EQ(limiter.GetBudget(1), 0);
    limiter.Unregister();
}

TEST_F(RateArithmeticTest, APerConnectionLimitCapsEachShare)
{
    Limit(100, 8);
    CountingLimiter a, b;
    Add(a);
    Add(b);
    int64_t before = b.GetBudget(1);
    m_scheduler._Tick();
    EXPECT_EQ(b.GetBudget(1) - before, 2048);
    a.Unregister();
    b.Unregister();
}

TEST_F(RateArithmeticTest, ExcessAboveTheCapGoesToTheLimitersBelowIt)
{
    Limit(100, 0);
    CountingLimiter full, hungry;
    Add(full);
    Add(hungry);
    for (int i = 0; i < 12; ++i) {
        m_scheduler._Tick();
        hungry.Consume(1, 1 << 30);
    }
    // The idle limiter sits at the cap; the busy one got its share and the excess.
    EXPECT_EQ(full.GetBudget(1), 102400);
    m_scheduler._Tick();
    EXPECT_EQ(hungry.GetBudget(1), 25600);
    full.Unregister();
    hungry.Unregister();
}

TEST_F(RateArithmeticTest, APauseHoldsTheDirectionForWholeTicks)
{
    Limit(100, 0);
    CountingLimiter limiter;
    Add(limiter);
    limiter.SetPause(1, 500, true);
    m_scheduler._Tick();
    EXPECT_EQ(limiter.events[1], 0);
    m_scheduler._Tick();
    EXPECT_EQ(limiter.events[1], 1);
    EXPECT_FALSE(limiter.IsWaiting(1));
    limiter.SetPause(1, 1, true);
    m_scheduler._Tick();
    EXPECT_EQ(limiter.events[1], 2);
    limiter.Unregister();
}

TEST_F(RateArithmeticTest, AWaiterIsNotifiedOnceItsBudgetCoversTheWantedBytes)
{
    Limit(16, 0);  // 4096 bytes a tick
    CountingLimiter limiter;
    Add(limiter);
    limiter.Consume(1, 4096);
    limiter.WaitForBudget(1, 10000, 1);
    m_scheduler._Tick();
    m_scheduler._Tick();
    EXPECT_EQ(limiter.events[1], 0);
    m_scheduler._Tick();  // 12288
    EXPECT_EQ(limiter.events[1], 1);
    EXPECT_FALSE(limiter.IsWaiting(1));
    limiter.Unregister();
}

TEST_F(RateArithmeticTest, WhatADepartedLimiterUsedIsNotGrantedAgainInTheSameTick)
{
    Limit(100, 16);  // first shares of 4096
    CountingLimiter departed, newcomer, late;
    Add(departed);
    departed.Consume(1, 3000);
    departed.Unregister();
    Add(newcomer);
    EXPECT_EQ(newcomer.GetBudget(1), 4096 - 3000);
    newcomer.Consume(1, 4096);
    newcomer.Unregister();  // used its whole share: a carry of 4096
    m_scheduler.SetLimit(0, 0, 8);  // first shares of 2048, below the carry
    Add(late);
    EXPECT_EQ(late.GetBudget(1), 0);
    late.Unregister();
}

// Without a total limit, short connections coming and going one after another are never held
// back by what those before them sent.
TEST_F(RateArithmeticTest, WithoutATotalLimitDepartedConnectionsHoldNoNewcomerBack)
{
    Limit(0, 0);
    for (int i = 0; i < 100; ++i) {
        CountingLimiter connection;
        Add(connection);
        EXPECT_GT(connection.GetBudget(1), int64_t(1) << 24) << "connection " << i;
        connection.Consume(1, 100 << 20);
        connection.Unregister();
    }
}

TEST_F(RateArithmeticTest, ATotalLimitOfZeroMeansUnlimited)
{
    Limit(0, 0);
    CountingLimiter limiter;
    Add(limiter);
    EXPECT_GT(limiter.GetBudget(1), int64_t(1) << 28);
    limiter.Consume(1, 1 << 20);
    limiter.WaitForBudget(1, 1 << 20, 1);
    m_scheduler._Tick();
    EXPECT_EQ(limiter.events[1], 1);
    limiter.Unregister();
}

// A tick after which every budget stands at its cap and nobody waits stops the timer: the ticks
// due meanwhile would change nothing. A charge, a wait or a pause starts it again, a period later.
TEST(RateSchedulerTicksTest, TheTimerRestsWhileEveryBudgetIsAtItsCapAndWakesForAChargeOrAWait)
{
    TestRuntime runtime;
    ASSERT_EQ(runtime.Start(NWRuntime::kAll, 1, 2), 0);
    NWRateScheduler* scheduler = runtime.GetRateScheduler();
    scheduler->SetLimit(0, 1, 100);  // outbound: 25600 bytes a tick, at most 102400
    CountingLimiter limiter;
    limiter.SetScheduler(scheduler);
    limiter.Register();
    ASSERT_TRUE(WaitFor([&] { return !scheduler->IsTicking(); }));
    EXPECT_EQ(limiter.GetBudget(1), 102400);
    DeadlineClock clock(runtime.GetTimerMgr(), runtime.GetTaskMgrB(), NWRateScheduler::kTickMs);
    uint64_t ticks = scheduler->GetTickCount();
    ASSERT_TRUE(clock.Pass(4));
    EXPECT_EQ(scheduler->GetTickCount(), ticks);

    // A charge needs the next tick: it comes within a period, then the timer rests again.
    limiter.Consume(1, 1000);
    EXPECT_TRUE(scheduler->IsTicking());
    ASSERT_TRUE(clock.Pass(3));
    EXPECT_GT(scheduler->GetTickCount(), ticks);
    ASSERT_TRUE(WaitFor([&] { return !scheduler->IsTicking(); }));
    EXPECT_EQ(limiter.GetBudget(1), 102400);

    // A pause of two ticks ends on the second one after it began.
    ticks = scheduler->GetTickCount();
    limiter.SetPause(1, 500, true);
    EXPECT_TRUE(scheduler->IsTicking());
    ASSERT_TRUE(WaitFor([&] { return limiter.events[1] == 1; }));
    EXPECT_GE(scheduler->GetTickCount(), ticks + 2);

    // A wait for more than the budget holds the timer until the budget covers it.
    limiter.Consume(1, 102400);
    ASSERT_TRUE(WaitFor([&] { return !scheduler->IsTicking(); }));
    limiter.Consume(1, 60000);
    limiter.WaitForBudget(1, 90000, 1);
    ASSERT_TRUE(WaitFor([&] { return limiter.events[1] == 2; }));
    EXPECT_GE(limiter.GetBudget(1), 90000);
    limiter.Unregister();
}

// Sends in pieces while its budget covers them and waits for the scheduler otherwise.
class LimitedSender : public NWRateLimiterObject {
public:
    static constexpr uint32_t kPiece = 4096;

    LimitedSender(NWSocket* socket, NWTaskMgr* manager, NWRateScheduler* scheduler) : m_socket(socket)
    {
        m_task = new NWTask;
        m_task->Bind(manager, 0);
        SetScheduler(scheduler);
        std::vector<uint8_t> bytes(kPiece, 0x42);
        m_buffer.Write(bytes.data(), kPiece);
    }
    ~LimitedSender() override { NWTask::Release(&m_task); }

    void Begin()
    {
        Register();
        Resume();
    }
    void Finish()
    {
        m_stop = true;
        Unregister();
    }
    void OnRateEvent(int) override { Resume(); }

private:
    void Resume()
    {
        NWIOContext* record = new NWIOContext(nullptr, 0x7300, &LimitedSender::_Pump, this);
        m_task->Post(&record);
    }
    static void _Pump(NWTask*, NWIOContext* record)
    {
        auto* self = static_cast<LimitedSender*>(record->m_context);
        record->Free();
        self->Pump();
    }
    static void _Sent(NWTask*, NWIOContext* record)
    {
        auto* self = static_cast<LimitedSender*>(record->m_context);
        self->m_sending = false;
        if (self->m_send.m_result == 0) self->Consume(1, kPiece);
        self->Pump();
    }
    void Pump()
    {
        if (m_stop || m_sending || IsWaiting(1)) return;
        if (GetBudget(1) < int64_t(kPiece)) {
            WaitForBudget(1, kPiece, 1);
            return;
        }
        m_sending = m_socket->Send(&m_buffer, m_task, nullptr, &m_send) == 0;
    }

    NWSocket* m_socket;
    NWTask* m_task = nullptr;
    NWBuffer m_buffer;
    NWSockIOContext m_send{NW_EVENT_SOCKET_SEND, &LimitedSender::_Sent, this};
    bool m_sending = false;
    std::atomic<bool> m_stop{false};
};

// Realtime: bytes a second of wall time; run few at a time, the limiter keeps its pace with the CPU it gets.
TEST(RateLimitTest, ALoopbackTransferUnderOneHundredKibibytesPerSecondMeasuresAboutThat)
{
    TestRuntime runtime;
    ASSERT_EQ(runtime.Start(NWRuntime::kAll, 1, 2), 0);
    runtime.GetRateScheduler()->SetLimit(0, 1, 100);
    RawListener listener;
    CompletionCatcher catcher(runtime.GetTaskMgrB());
    NWSocket* socket = new NWSocket;
    ASSERT_EQ(socket->Open(runtime.GetIOManager(), NW_AF_INET, NWSocket::kStream), 0);
    NWSockAddr address = LoopbackAddress(false, listener.Port());
    ASSERT_EQ(socket->Connect(&address, catcher.Task(), &CompletionCatcher::Catch, &catcher), 0);
    Completion c;
    ASSERT_TRUE(catcher.Next(&c));
    ASSERT_EQ(c.result, 0);
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    // Measured over five seconds, so that one tick more or less is 5%.
    using Clock = std::chrono::steady_clock;
    LimitedSender sender(socket, runtime.GetTaskMgrB(), runtime.GetRateScheduler());
    const auto start = Clock::now();
    sender.Begin();
    uint64_t inWindow = 0;
    uint8_t chunk[65536];
    timeval wait{0, 100000};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    for (;;) {
        ssize_t n = recv(peer, chunk, sizeof chunk, 0);
        auto elapsed = Clock::now() - start;
        if (elapsed >= std::chrono::milliseconds(5500)) break;
        if (n > 0 && elapsed >= std::chrono::milliseconds(500)) inWindow += uint64_t(n);
    }
    sender.Finish();
    const double rate = double(inWindow) / 5.0;
    RecordProperty("bytes_per_second", std::to_string(rate));
    EXPECT_NEAR(rate, 102400.0, 102400.0 * 0.15) << "bytes per second";
    socket->Cancel(nullptr, NWSocket::kSends);
    NWSocket::Release(&socket);
    close(peer);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace NW::test
