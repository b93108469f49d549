#include "NWMP/NWCondition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "NWMP/NWTime.h"

using namespace NW;
using Clock = std::chrono::steady_clock;

namespace {

class NWConditionTest : public ::testing::Test {
protected:
    NWConditionTest() { m_cond.Init(&m_mutex); }

    // True once the predicate holds under the bound lock (polled, generous limit).
    template <class F>
    bool Eventually(F predicate)
    {
        for (int i = 0; i < 20000; ++i) {
            m_mutex.Lock();
            bool ok = predicate();
            m_mutex.Unlock();
            if (ok) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    NWMutex m_mutex;
    NWCondition m_cond;
};

}  // namespace

// Threads not started through NWThread: each wait borrows a spare wrapper.
TEST_F(NWConditionTest, SignalsWakeWaitersInTheOrderTheyBeganWaiting)
{
    std::vector<int> parked, woken;
    std::vector<std::thread> threads;
    for (int id = 0; id < 3; ++id) {
        threads.emplace_back([this, id, &parked, &woken] {
            NWMutexLock hold(m_mutex);
            parked.push_back(id);
            m_cond.Wait();
            woken.push_back(id);
        });
        // The waiter sets its mark under the lock and leaves the lock only inside Wait, queued.
        ASSERT_TRUE(Eventually([&] { return parked.size() == size_t(id + 1); }));
    }
    for (size_t n = 1; n <= 3; ++n) {
        m_mutex.Lock();
        m_cond.Signal();
        m_mutex.Unlock();
        ASSERT_TRUE(Eventually([&] { return woken.size() == n; }));
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken, (std::vector<int>{0, 1, 2}));
}

TEST_F(NWConditionTest, BroadcastWakesEveryWaiter)
{
    int parked = 0, woken = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            NWMutexLock hold(m_mutex);
            ++parked;
            m_cond.Wait();
            ++woken;
        });
    ASSERT_TRUE(Eventually([&] { return parked == 4; }));
    m_mutex.Lock();
    m_cond.Broadcast();
    m_mutex.Unlock();
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken, 4);
}

TEST_F(NWConditionTest, TimedWaitTimesOutAfterItsLimitHoldingTheLockAgain)
{
    m_mutex.Lock();
    auto start = Clock::now();
    int result = m_cond.TimedWait(1, 500000000);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    m_mutex.Unlock();
    EXPECT_EQ(result, 0);
    EXPECT_GE(elapsed, 1500);
    EXPECT_LT(elapsed, 10000);
}

TEST_F(NWConditionTest, WaitUntilAPastDeadlineReturnsTimeOutAtOnce)
{
    uint64_t now = 0;
    nw_time_now(&now);
    m_mutex.Lock();
    EXPECT_EQ(nw_cond_wait_until(&m_cond, now - 10000000), 2);
    EXPECT_EQ(nw_cond_wait_until(&m_cond, 0), 2);
    m_mutex.Unlock();
}

TEST_F(NWConditionTest, WaitUntilANearDeadlineEndsNoEarlierThanIt)
{
    m_mutex.Lock();
    for (uint64_t ahead : {1000u, 5000u, 9999u, 15000u}) {  // 0.1 to 1.5 ms
        uint64_t deadline = 0;
        nw_time_now(&deadline);
        deadline += ahead;
        EXPECT_EQ(nw_cond_wait_until(&m_cond, deadline), 2);
        uint64_t after = 0;
        nw_time_now(&after);
        EXPECT_GE(after, deadline) << ahead;
    }
    m_mutex.Unlock();
}

TEST_F(NWConditionTest, WaitUntilReturnsWokenWhenSignalled)
{
    bool parked = false;
    int result = -1;
    std::thread waiter([&] {
        uint64_t deadline = 0;
        nw_time_now(&deadline);
        deadline += 600ull * 10000000;  // ten minutes
        NWMutexLock hold(m_mutex);
        parked = true;
        result = nw_cond_wait_until(&m_cond, deadline);
    });
    ASSERT_TRUE(Eventually([&] { return parked; }));
    m_mutex.Lock();
    m_cond.Signal();
    m_mutex.Unlock();
    waiter.join();
    EXPECT_EQ(result, 0);
}

// Signals aimed at the moment a short wait times out: whichever way each round ends, the wait
// returns with the lock held and no release is left over on the waiter's semaphore.
TEST_F(NWConditionTest, SignalRacingATimeOutLeavesNoStrayRelease)
{
    std::atomic<bool> stop{false};
    std::thread signaller([&] {
        while (!stop.load()) {
            m_mutex.Lock();
            m_cond.Signal();
            m_mutex.Unlock();
        }
    });
    std::thread waiter([&] {
        int woken = 0;
        for (int round = 0; round < 2000; ++round) {
            NWMutexLock hold(m_mutex);
            woken += m_cond.TimedWait(0, 1000000);
        }
        stop.store(true);
        signaller.join();
        // No signaller any more: a stray release would end this wait early with 1.
        NWMutexLock hold(m_mutex);
        EXPECT_EQ(m_cond.TimedWait(0, 200000000), 0);
        EXPECT_GT(woken, 0);
    });
    waiter.join();
}
