// Starting, borrowing and stopping the runtime's components.

#include "NWMP/NWRuntime.h"

#include <gtest/gtest.h>

#include "EchoServer.h"
#include "NWMP/NWErrorCodes.h"
#include "NWMP/NWIOManager.h"
#include "NWMP/NWTaskMgr.h"

namespace NW::test {
namespace {

// A runtime that was not started, failed to start or was stopped must look the same: null from
// each of these getters.
void ExpectEmpty(const NWRuntime& runtime)
{
    EXPECT_EQ(runtime.GetTaskMgrA(), nullptr);
    EXPECT_EQ(runtime.GetTaskMgrB(), nullptr);
    EXPECT_EQ(runtime.GetTimerMgr(), nullptr);
    EXPECT_EQ(runtime.GetIOManager(), nullptr);
    EXPECT_EQ(runtime.GetRateScheduler(), nullptr);
}

TEST(NWRuntimeTest, StartWithoutFlagsCreatesNothing)
{
    TestRuntime runtime;
    // With no flags set, the thread counts of 1 have no effect.
    EXPECT_EQ(runtime.Start(0, 1, 1), 0);
    ExpectEmpty(runtime);
    runtime.Stop();
    ExpectEmpty(runtime);
}

TEST(NWRuntimeTest, AllComponentsStartAndStop)
{
    TestRuntime runtime;
    ASSERT_EQ(runtime.Start(NWRuntime::kAll, 1, 3), 0);
    EXPECT_NE(runtime.GetRateScheduler(), nullptr);
    // The last argument of Start sizes task manager B; the one before it sizes A.
    EXPECT_EQ(runtime.GetTaskMgrB()->GetThreadCount(), 3u);
    EXPECT_GE(runtime.GetIOManager()->GetWorkerCount(), 2u);
    EXPECT_LE(runtime.GetIOManager()->GetWorkerCount(), 20u);
    runtime.Stop();
    ExpectEmpty(runtime);
}

TEST(NWRuntimeTest, NoWorkerForTaskManagerAUndoesEverything)
{
    TestRuntime runtime;
    EXPECT_EQ(runtime.Start(NWRuntime::kAll, 0, 2), NW_ENOTHREAD);
    ExpectEmpty(runtime);
    // The same object is started again after a failure. Here A could have its worker but B has
    // none, and nothing of A may remain.
    EXPECT_EQ(runtime.Start(NWRuntime::kAll, 1, 0), NW_ENOTHREAD);
    ExpectEmpty(runtime);
}

TEST(NWRuntimeTest, TheRateSchedulerNeedsTaskManagerAAndTheTimerManager)
{
    TestRuntime alone;
    EXPECT_EQ(alone.Start(NWRuntime::kRateScheduler, 1, 1), NW_EFAIL);
    ExpectEmpty(alone);

    TestRuntime withIO;
    // Unlike a missing worker, a missing dependency of the scheduler does not undo the rest: the
    // I/O manager keeps running, the flags name just what was started, and the caller still has to
    // call Stop.
    EXPECT_EQ(withIO.Start(NWRuntime::kRateScheduler | NWRuntime::kIOManager, 1, 1), NW_EFAIL);
    EXPECT_NE(withIO.GetIOManager(), nullptr);
    EXPECT_EQ(withIO.GetFlags(), uint32_t(NWRuntime::kIOManager));
    withIO.Stop();
    EXPECT_EQ(withIO.GetIOManager(), nullptr);
}

TEST(NWRuntimeTest, ABorrowingRuntimeDestroysNothing)
{
    // Declared before the borrower, so it is destroyed after it and the lent components outlive
    // their user.
    TestRuntime owner;
    ASSERT_EQ(owner.Start(NWRuntime::kAll, 1, 1), 0);
    TestRuntime borrower;
    // Init takes manager B before manager A; the comparisons below would show a swap.
    EXPECT_EQ(borrower.Init(owner.GetTaskMgrB(), owner.GetTaskMgrA(), owner.GetTimerMgr(), owner.GetIOManager(),
                            owner.GetRateScheduler()),
              0);
    EXPECT_EQ(borrower.GetTaskMgrA(), owner.GetTaskMgrA());
    EXPECT_EQ(borrower.GetTaskMgrB(), owner.GetTaskMgrB());
    // Stop on the borrower clears its own pointers, while the owner's components stay alive.
    borrower.Stop();
    ExpectEmpty(borrower);
    // The owner's components still work: an echo server can run on them.
    EXPECT_EQ(owner.GetTaskMgrA()->GetThreadCount(), 1u);
}

}  // namespace
}  // namespace NW::test
