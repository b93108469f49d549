/*
 * Checks a lock that many readers may share and one writer holds alone, including the order in
 * which waiting threads get in. Each Unlock passes the same mode as its Lock. The ordering tests
 * rely on sleeps to bring threads into position, so their pauses must stay long compared with the
 * time a thread needs to start and queue.
 */
#include "NWMP/NWRWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace NW;
using namespace std::chrono_literals;

constexpr int kExclusive = 2;

TEST(NWRWLock, ReadersShareTheLock)
{
    NWRWLock lock;
    ASSERT_EQ(lock.Lock(NWRWLock::kShared), 0);
    std::atomic<bool> entered{false};
    std::thread second([&] {
        lock.Lock(NWRWLock::kShared);
        entered = true;
        lock.Unlock(NWRWLock::kShared);
    });
    // The first shared hold is still in place, so this join would never return if readers shut
    // each other out.
    second.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(lock.Unlock(NWRWLock::kShared), 0);
}

TEST(NWRWLock, WriterWaitsForTheReaders)
{
    NWRWLock lock;
    lock.Lock(NWRWLock::kShared);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.Lock(kExclusive);
        written = true;
        lock.Unlock(kExclusive);
    });
    // A writer that wrongly got in would have set the flag by now.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(written.load());
    lock.Unlock(NWRWLock::kShared);
    writer.join();
    EXPECT_TRUE(written.load());
}

// Five writers hold the lock in turn (this test's thread first) while readers wait: the readers
// get in once the fourth writer leaves, before the fifth. Each writer holds the lock long enough
// for the woken writers to park again.
TEST(NWRWLock, WaitingReadersEnterAfterTheFourthConsecutiveWriter)
{
    NWRWLock lock;
    std::atomic<int> writersLeft{0};
    // The -1 marks a reader that never got in, which differs from every count a reader can see.
    std::vector<int> readerSaw(3, -1);
    lock.Lock(kExclusive);

    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w)
        threads.emplace_back([&] {
            lock.Lock(kExclusive);
            std::this_thread::sleep_for(150ms);
            writersLeft.fetch_add(1);
            lock.Unlock(kExclusive);
        });
    std::this_thread::sleep_for(300ms);  // the writers draw their tickets
    for (int r = 0; r < 3; ++r)
        threads.emplace_back([&, r] {
            lock.Lock(NWRWLock::kShared);
            // The count is raised before each writer unlocks, so it gives the number of writers
            // that are done. This thread and three others make 4, and the fifth cannot add to it
            // while a reader holds the lock.
            readerSaw[r] = writersLeft.load();
            std::this_thread::sleep_for(50ms);
            lock.Unlock(NWRWLock::kShared);
        });
    std::this_thread::sleep_for(300ms);  // the readers queue behind the writers
    writersLeft.fetch_add(1);
    lock.Unlock(kExclusive);
    for (auto& t : threads) t.join();
    EXPECT_EQ(readerSaw, (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(writersLeft.load(), 5);
}

TEST(NWRWLock, MixedLoadKeepsWritersExclusive)
{
    NWRWLock lock;
    std::atomic<int> readers{0}, writers{0};
    std::atomic<bool> broken{false};
    // A plain long on purpose: only the exclusive lock protects it, so two writers at once could
    // lose an increment and miss the final sum.
    long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Offsetting by t spreads the writes. Threads 0 to 5 write 667, 666, 667, 667, 666
                // and 667 times, 4000 in all.
                if ((i + t) % 3 == 0) {
                    lock.Lock(kExclusive);
                    if (writers.fetch_add(1) != 0 || readers.load() != 0) broken = true;
                    ++total;
                    writers.fetch_sub(1);
                    lock.Unlock(kExclusive);
                } else {
                    lock.Lock(NWRWLock::kShared);
                    readers.fetch_add(1);
                    if (writers.load() != 0) broken = true;
                    readers.fetch_sub(1);
                    lock.Unlock(NWRWLock::kShared);
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(broken.load());
    EXPECT_EQ(total, 6 * 2000 / 3);
}
