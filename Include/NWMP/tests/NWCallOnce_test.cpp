/*
 * Races eight threads into nw_call_once with one shared state, then calls once more, to check that
 * the routine runs a single time and that no caller returns before it is done.
 */
#include "NWMP/NWCallOnce.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace NW;

namespace {
NWOnceState g_once;
std::atomic<int> g_runs{0};
std::atomic<bool> g_finished{false};
void SlowRoutine()
{
    g_runs.fetch_add(1);
    // Holds the routine open so that a caller let through early would find g_finished still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_finished = true;
}
}  // namespace

TEST(NWCallOnce, RunsOnceAndEveryCallerReturnsAfterItFinished)
{
    std::atomic<int> early{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            nw_call_once(g_once, SlowRoutine);
            if (!g_finished.load()) early.fetch_add(1);
        });
    for (auto& t : threads) t.join();
    nw_call_once(g_once, SlowRoutine);
    EXPECT_EQ(g_runs.load(), 1);
    EXPECT_EQ(early.load(), 0);
}
