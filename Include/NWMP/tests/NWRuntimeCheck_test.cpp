/*
 * Checks that a failing RUNTIME_CHECK ends the process with a line naming file, line and
 * condition, and that a passing one evaluates its condition once.
 */
#include "NWMP/NWRuntimeCheck.h"

#include <gtest/gtest.h>

TEST(NWRuntimeCheckDeathTest, FailedCheckPrintsOneLineAndEndsTheProcess)
{
    // This style runs the test binary afresh for the dying child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int value = 3;
    EXPECT_DEATH(RUNTIME_CHECK(value == 4),
                 "NWRuntimeCheck_test.cpp:[0-9]+: fatal error: RUNTIME_CHECK\\(value == 4\\) failed\n");
}

TEST(NWRuntimeCheck, PassingCheckEvaluatesItsConditionOnceAndGoesOn)
{
    int evaluations = 0;
    RUNTIME_CHECK(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
}
