#include "NWMP/NWTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "NWMP/NWTask.h"
#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWThread.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimerMgr.h"
#include "TaskTestSupport.h"

namespace NW {
namespace {

using test::TaskGate;
using test::WaitFor;

constexpr uint64_t kMs = 10000;  // 100-ns units per millisecond
// A timer event may arrive late on a loaded machine, never early.
constexpr uint64_t kLateTolerance = 1500 * kMs;

uint64_t Now()
{
    uint64_t now;
    nw_time_now(&now);
    return now;
}

struct Firing {
    uint32_t code;
    uint64_t expiry;   // the scheduled time the event carries
    uint64_t arrived;  // when its callback ran
};

// Collects the expiries one timer posts to its task.
class Expiries {
public:
    static void Callback(NWTask*, NWIOContext* record)
    {
        auto* self = static_cast<Expiries*>(record->m_context);
        auto* event = static_cast<NWTimerEvent*>(record);
        {
            std::lock_guard<std::mutex> hold(self->m_mutex);
            self->m_firings.push_back({event->m_code, event->m_expiry, Now()});
        }
        if (self->m_onFire) self->m_onFire(event);
        record->Free();
    }
    std::vector<Firing> Get()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_firings;
    }
    size_t Count() { return Get().size(); }

    std::function<void(NWTimerEvent*)> m_onFire;

private:
    std::mutex m_mutex;
    std::vector<Firing> m_firings;
};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tasks = new NWTaskMgr;
        ASSERT_EQ(m_tasks->Start(2, 5, THREAD_PRIORITY_NORMAL), 0);
        ASSERT_EQ(NWTimerMgr::Create(&m_timers), 0);
        m_task = new NWTask;
        ASSERT_EQ(m_task->Bind(m_tasks, 0), 0);
    }
    void TearDown() override
    {
        if (m_timer) NWTimer::Release(&m_timer);
        NWTask::Release(&m_task);
        NWTimerMgr::Destroy(&m_timers);
        NWTaskMgr::Destroy(&m_tasks);
    }

    int Start(uint32_t kind, uint64_t endTime, uint64_t period)
    {
        m_timer = new NWTimer;
        return m_timer->Start(m_timers, kind, endTime ? &endTime : nullptr, period ? &period : nullptr, m_task,
                              Expiries::Callback, &m_expiries);
    }

    static void ExpectOnTime(const Firing& firing, uint64_t expected)
    {
        EXPECT_GE(firing.expiry, expected);
        EXPECT_LE(firing.expiry, expected + kLateTolerance);
        EXPECT_GE(firing.arrived, firing.expiry);
        EXPECT_LE(firing.arrived, firing.expiry + kLateTolerance);
    }

    NWTaskMgr* m_tasks = nullptr;
    NWTimerMgr* m_timers = nullptr;
    NWTask* m_task = nullptr;
    NWTimer* m_timer = nullptr;
    Expiries m_expiries;
};

struct BadTimer {
    uint32_t kind;
    uint64_t endTime;
    uint64_t period;
};

class TimerArgumentTest : public TimerTest, public ::testing::WithParamInterface<BadTimer> {};

// Such timers would be due again at the instant they fire, for ever.
TEST_P(TimerArgumentTest, TimerWithoutEndIsRefused)
{
    EXPECT_EQ(Start(GetParam().kind, GetParam().endTime, GetParam().period), 27);
    NWTimer::Release(&m_timer);
    m_timer = new NWTimer;
    const uint64_t period = 100 * kMs;
    ASSERT_EQ(m_timer->Start(m_timers, NWTimer::kPeriodic, nullptr, &period, m_task, Expiries::Callback, &m_expiries),
              0);
    const uint64_t end = GetParam().endTime, every = GetParam().period;
    EXPECT_EQ(m_timer->Reset(GetParam().kind, end ? &end : nullptr, every ? &every : nullptr, false), 27);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TimerArgumentTest,
                         ::testing::Values(BadTimer{NWTimer::kPeriodic, 0, 0},
                                           BadTimer{NWTimer::kPeriodicUntilEnd, Now() + 1000 * kMs, 0},
                                           BadTimer{NWTimer::kTimeout, 0, 0}, BadTimer{4, 0, 100 * kMs}));

TEST_F(TimerTest, StoppedTimerNeverFires)
{
    ASSERT_EQ(Start(NWTimer::kStopped, 0, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_expiries.Count(), 0u);
}

// Each period counts from the dispatch of the one before.
// Realtime: expiries in wall time, within 1.5 s; run few at a time, a woken thread arrives well within it.
TEST_F(TimerTest, PeriodicTimerFiresEveryPeriod)
{
    const uint64_t start = Now();
    ASSERT_EQ(Start(NWTimer::kPeriodic, 0, 200 * kMs), 0);
    ASSERT_TRUE(WaitFor([&] { return m_expiries.Count() >= 3; }));
    auto firings = m_expiries.Get();
    ExpectOnTime(firings[0], start + 200 * kMs);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(firings[i].code, NW_EVENT_TIMER_PERIOD);
        ExpectOnTime(firings[i], firings[i - 1].expiry + 200 * kMs);
    }
}

// Realtime: expiries in wall time, within 1.5 s; run few at a time, a woken thread arrives well within it.
TEST_F(TimerTest, PeriodicUntilEndFiresTwiceThenAtTheEnd)
{
    const uint64_t start = Now();
    ASSERT_EQ(Start(NWTimer::kPeriodicUntilEnd, start + 250 * kMs, 100 * kMs), 0);
    ASSERT_TRUE(WaitFor([&] { return m_expiries.Count() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto firings = m_expiries.Get();
    ASSERT_EQ(firings.size(), 3u);
    EXPECT_EQ(firings[0].code, NW_EVENT_TIMER_PERIOD);
    EXPECT_EQ(firings[1].code, NW_EVENT_TIMER_PERIOD);
    EXPECT_EQ(firings[2].code, NW_EVENT_TIMER_END);
    EXPECT_EQ(firings[2].expiry, start + 250 * kMs);
}

// Realtime: the expiry in wall time, within 1.5 s; run few at a time, a woken thread arrives well within it.
TEST_F(TimerTest, TimeoutFiresOnceAtTheIdleDeadline)
{
    const uint64_t start = Now();
    ASSERT_EQ(Start(NWTimer::kTimeout, 0, 200 * kMs), 0);
    ASSERT_TRUE(WaitFor([&] { return m_expiries.Count() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    auto firings = m_expiries.Get();
    ASSERT_EQ(firings.size(), 1u);
    EXPECT_EQ(firings[0].code, NW_EVENT_TIMER_IDLE);
    ExpectOnTime(firings[0], start + 200 * kMs);
}

// Realtime: the expiry in wall time, within 1.5 s; run few at a time, a woken thread arrives well within it.
TEST_F(TimerTest, ResetMovesTheIdleDeadline)
{
    ASSERT_EQ(Start(NWTimer::kTimeout, 0, 300 * kMs), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const uint64_t reset = Now();
    const uint64_t period = 300 * kMs;
    ASSERT_EQ(m_timer->Reset(NWTimer::kTimeout, nullptr, &period, false), 0);
    ASSERT_TRUE(WaitFor([&] { return m_expiries.Count() == 1; }));
    ExpectOnTime(m_expiries.Get()[0], reset + 300 * kMs);
}

// Realtime: the expiry in wall time, within 1.5 s; run few at a time, a woken thread arrives well within it.
TEST_F(TimerTest, TimeoutWithOnlyAnEndTimeFiresAtIt)
{
    const uint64_t end = Now() + 150 * kMs;
    ASSERT_EQ(Start(NWTimer::kTimeout, end, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return m_expiries.Count() == 1; }));
    auto firing = m_expiries.Get()[0];
    EXPECT_EQ(firing.code, NW_EVENT_TIMER_END);
    EXPECT_EQ(firing.expiry, end);
    EXPECT_GE(firing.arrived, end);
}

// The thread sleeps for the 10-second timer; a nearer one must wake it.
// Realtime: the expiry in wall time, within 1.5 s; run few at a time, a woken thread arrives well within it.
TEST_F(TimerTest, NearerTimerWakesTheSleepingThread)
{
    Expiries far;
    NWTimer* farTimer = new NWTimer;
    const uint64_t farPeriod = 10000 * kMs;
    ASSERT_EQ(farTimer->Start(m_timers, NWTimer::kTimeout, nullptr, &farPeriod, m_task, Expiries::Callback, &far), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t start = Now();
    ASSERT_EQ(Start(NWTimer::kTimeout, 0, 50 * kMs), 0);
    ASSERT_TRUE(WaitFor([&] { return m_expiries.Count() == 1; }, std::chrono::milliseconds(5000)));
    ExpectOnTime(m_expiries.Get()[0], start + 50 * kMs);
    EXPECT_EQ(far.Count(), 0u);
    NWTimer::Release(&farTimer);
}

struct DropCase {
    bool drop;
    size_t delivered;
};

class TimerDropTest : public TimerTest, public ::testing::WithParamInterface<DropCase> {};

// The expiry is queued behind a gate on the task when the timer is reset.
TEST_P(TimerDropTest, ResetWithDropRemovesTheQueuedExpiry)
{
    TaskGate gate;
    gate.PostTo(m_task);
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(Start(NWTimer::kTimeout, 0, 20 * kMs), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // fired, and waits on the task
    ASSERT_EQ(m_timer->Reset(NWTimer::kStopped, nullptr, nullptr, GetParam().drop), 0);
    gate.Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_expiries.Count(), GetParam().delivered);
}

INSTANTIATE_TEST_SUITE_P(Drop, TimerDropTest, ::testing::Values(DropCase{true, 0}, DropCase{false, 1}));

TEST_F(TimerTest, LastReleaseDeletesTheQueuedExpiry)
{
    TaskGate gate;
    gate.PostTo(m_task);
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(Start(NWTimer::kPeriodic, 0, 20 * kMs), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    NWTimer::Release(&m_timer);
    EXPECT_EQ(m_timer, nullptr);
    gate.Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_expiries.Count(), 0u);
}

TEST_F(TimerTest, TimerReleasedFromItsOwnCallbackStops)
{
    std::atomic<bool> cleared{false};
    m_expiries.m_onFire = [&](NWTimerEvent*) {
        NWTimer::Release(&m_timer);
        cleared = m_timer == nullptr;
    };
    ASSERT_EQ(Start(NWTimer::kPeriodic, 0, 10 * kMs), 0);
    ASSERT_TRUE(WaitFor([&] { return m_expiries.Count() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(test::WaitForQueuedRecords(m_task));
    EXPECT_EQ(m_expiries.Count(), 1u);
    EXPECT_TRUE(cleared.load());
}

// Many timers started, reset and released from several threads while they fire.
TEST_F(TimerTest, TimersChurnFromManyThreads)
{
    std::atomic<int> fired{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto* timer = new NWTimer;
                const uint64_t period = uint64_t(1 + i % 3) * kMs;
                ASSERT_EQ(timer->Start(m_timers, NWTimer::kPeriodic, nullptr, &period, m_task,
                                       [](NWTask*, NWIOContext* record) {
                                           ++*static_cast<std::atomic<int>*>(record->m_context);
                                           record->Free();
                                       },
                                       &fired),
                          0);
                if (i % 2) {
                    ASSERT_EQ(timer->Reset(NWTimer::kTimeout, nullptr, &period, i % 4 == 1), 0);
                }
                // Most go before they fire; every tenth lives long enough to fire.
                std::this_thread::sleep_for(std::chrono::microseconds(i % 10 ? 300 : 5000));
                NWTimer::Release(&timer);
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(test::WaitForQueuedRecords(m_task));
    EXPECT_GT(fired.load(), 0);
}

}  // namespace
}  // namespace NW
