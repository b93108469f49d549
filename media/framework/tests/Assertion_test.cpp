// The filters' assertion: fatal, it stops the process with the expression and its place; not
// fatal, the call fails with the given result.
#include "media/framework/Assertion.h"

#include <gtest/gtest.h>

namespace {

int Checked(int value) {
  LV_ASSERT_OR_RETURN(value > 0, -1);
  return value * 2;
}

class AssertionTest : public ::testing::Test {
 public:
  ~AssertionTest() override { ryxcommon::SetAssertionsFatal(m_fatal); }

 private:
  const bool m_fatal = ryxcommon::AssertionsFatal();
};

TEST_F(AssertionTest, AFailureReturnsTheResultWhenNotFatal) {
  ryxcommon::SetAssertionsFatal(false);
  EXPECT_EQ(Checked(3), 6);
  EXPECT_EQ(Checked(0), -1);
}

TEST_F(AssertionTest, AFatalFailureStopsWithTheExpression) {
  ryxcommon::SetAssertionsFatal(true);
  EXPECT_EQ(Checked(1), 2);
  EXPECT_DEATH(Checked(-5), "Assertion failed: value > 0, file media/framework/tests/Assertion_test.cpp");
}

}  // namespace
