/*
 * Checks that one Set releases three threads and holds until Reset, and that an event can start
 * out signalled.
 */
#include "NWMP/NWSysEvent.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace NW;

TEST(NWSysEvent, StaysSignalledAndReleasesEveryWaiterUntilReset)
{
    NWSysEvent event;
    EXPECT_FALSE(event.Wait(0));
    std::vector<std::thread> waiters;
    // A thread that reaches Wait after Set still passes, since the signal stays up.
    for (int i = 0; i < 3; ++i) waiters.emplace_back([&] { event.Wait(); });
    event.Set();
    for (auto& t : waiters) t.join();
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.Wait(20));
}

TEST(NWSysEvent, InitiallySignalled)
{
    NWSysEvent event(true);
    EXPECT_TRUE(event.Wait(0));
}
