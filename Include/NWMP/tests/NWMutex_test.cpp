/*
 * Checks that the mutex is recursive for its owning thread and excludes other threads.
 */
#include "NWMP/NWMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace NW;

TEST(NWMutex, OwningThreadMayLockAgainAndHoldsItUntilTheLastUnlock)
{
    NWMutex mutex;
    std::atomic<bool> acquired{false};
    mutex.Lock();
    std::thread other;
    {
        NWMutexLock again(mutex);
        // The thread starts while two levels are held; leaving the scope releases just one of
        // them.
        other = std::thread([&] {
            NWMutexLock hold(mutex);
            acquired = true;
        });
    }
    // One level is left: the other thread still waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(NWMutex, ExcludesOtherThreads)
{
    NWMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // The counter is a plain long, so unguarded increments could get lost and leave
                // less than 4 * 10000.
                NWMutexLock hold(mutex);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}
