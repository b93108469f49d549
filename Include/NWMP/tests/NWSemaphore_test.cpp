/*
 * Exercises counting, timeouts, waking a blocked thread and the exceptions thrown on failure,
 * where Wait returns 1 for a count taken and 0 for a timeout.
 */
#include "NWMP/NWSemaphore.h"

#include <gtest/gtest.h>

#include <thread>

#include "NWMP/NWException.h"
#include "NWMP/NWWin32Error.h"

using namespace NW;

TEST(NWSemaphore, ZeroWaitTakesACountWhenThereIsOne)
{
    NWSemaphore sem;
    sem.Create(1);
    EXPECT_EQ(sem.Wait(0), 1);
    EXPECT_EQ(sem.Wait(0), 0);
    sem.Post();
    sem.Post();
    EXPECT_EQ(sem.Wait(0), 1);
    EXPECT_EQ(sem.Wait(0), 1);
    EXPECT_EQ(sem.Wait(10), 0);
}

TEST(NWSemaphore, PostWakesAWaiter)
{
    NWSemaphore sem;
    sem.Create(0);
    std::thread waiter([&] { sem.Wait(); });
    sem.Post();
    waiter.join();
    // The waiter used up the single post, whether it came before or after the wait began.
    EXPECT_EQ(sem.Wait(0), 0);
}

TEST(NWSemaphore, FailuresThrowThreadFatalWithTheWindowsCode)
{
    NWSemaphore unmade;
    try {
        unmade.Post();
        FAIL() << "no exception";
    } catch (const NWThreadFatal& e) {
        EXPECT_EQ(e.GetErrorCode(), ERROR_INVALID_HANDLE);
    }
    NWSemaphore full;
    // Created at the largest 32-bit signed count, so one more post would overflow.
    full.Create(2147483647);
    try {
        full.Post();
        FAIL() << "no exception";
    } catch (const NWThreadFatal& e) {
        EXPECT_EQ(e.GetErrorCode(), ERROR_TOO_MANY_POSTS);
    }
}
