/*
 * Opens a handle on a process by its id, waits on it with a time limit and kills it through the
 * handle. Forked children serve as targets, and Wait tells a timeout, an ended process and a
 * failure apart.
 */
#include "NWMP/NWProcessHandle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using NW::NWProcessHandle;

TEST(NWProcessHandle, WaitEndsWhenTheProcessEnds)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child sleeps until it is killed, and _exit keeps it from running on into the test
    // framework.
    if (child == 0) {
        pause();
        _exit(0);
    }
    NWProcessHandle handle;
    ASSERT_EQ(handle.Open(child), 0);
    uint32_t error = 0;
    EXPECT_EQ(handle.Wait(50, &error), NWProcessHandle::kTimeout);
    ASSERT_TRUE(handle.Terminate());
    EXPECT_EQ(handle.Wait(10000, &error), NWProcessHandle::kEnded);
    int status = 0;
    // The handle's Wait has not reaped the child, so its exit status can still be collected here.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    handle.Close();
    EXPECT_FALSE(handle.Terminate());
}

TEST(NWProcessHandle, OwnProcessNeverEnds)
{
    NWProcessHandle handle;
    ASSERT_EQ(handle.Open(getpid()), 0);
    EXPECT_EQ(handle.Wait(20, nullptr), NWProcessHandle::kTimeout);
}

TEST(NWProcessHandle, UnknownProcessCannotBeOpened)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    // Once reaped, the child's id no longer names a process.
    waitpid(child, nullptr, 0);
    NWProcessHandle handle;
    EXPECT_EQ(handle.Open(child), 34);
    EXPECT_EQ(handle.Open(0), 34);
    uint32_t error = 0;
    EXPECT_EQ(handle.Wait(0, &error), NWProcessHandle::kFailed);
    EXPECT_NE(error, 0u);
}

} // namespace
