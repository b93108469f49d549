/*
 * Checks ComPtr ownership through the number of live counters: copying, moving, the out-parameter
 * forms, and Attach with Detach.
 */
#include "platform/com/ComPtr.h"

#include <gtest/gtest.h>

#include "TestObjects.h"

namespace {

// Returns the sole reference to a new counter; a failed creation is recorded, but the test goes on
// with whatever pointer results.
ComPtr<ICounter> NewCounter() {
  ComPtr<ICounter> counter;
  EXPECT_EQ(CreateAggregatable<Counter>(nullptr, uuidof<ICounter>(), counter.ppv()), S_OK);
  return counter;
}

TEST(ComPtr, CopiesCountAndOutFormsReleaseWhatWasHeld) {
  ComPtr<ICounter> first = NewCounter();
  {
    ComPtr<ICounter> copy = first;
    // The move takes over copy's reference, so leaving the block releases one reference and first
    // keeps the object alive.
    ComPtr<ICounter> moved = std::move(copy);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(moved->Next(), 1);
  }
  EXPECT_EQ(g_countersAlive, 1);
  ICounter** slot = &first.p();  // the out-parameter form empties the pointer
  EXPECT_EQ(*slot, nullptr);
  EXPECT_EQ(g_countersAlive, 0);

  first = NewCounter();
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(first->QueryInterface(IID_IUnknown, unknown.ppv()), S_OK);
  first.Reset();
  EXPECT_EQ(g_countersAlive, 1) << "the second pointer still holds it";
  *unknown.ppv() = nullptr;
  EXPECT_EQ(g_countersAlive, 0) << "ppv() released the held object";
}

TEST(ComPtr, AttachAndDetachMoveOwnershipWithoutCounting) {
  ComPtr<ICounter> counter = NewCounter();
  // Between Detach and Attach the raw pointer carries the only reference; dropping it there would
  // leak the counter.
  ICounter* raw = counter.Detach();
  EXPECT_EQ(counter.get(), nullptr);
  EXPECT_EQ(g_countersAlive, 1);
  counter.Attach(raw);
  counter.Reset();
  EXPECT_EQ(g_countersAlive, 0);
}

}  // namespace
