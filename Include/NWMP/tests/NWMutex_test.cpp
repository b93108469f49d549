#include "NWMP/NWMutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace NW;

TEST(NWMutex, OwningThreadMayLockAgain)
{
    NWMutex mutex;
    mutex.Lock();
    {
        NWMutexLock again(mutex);
    }
    mutex.Unlock();
    SUCCEED();
}

TEST(NWMutex, ExcludesOtherThreads)
{
    NWMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                NWMutexLock hold(mutex);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}
