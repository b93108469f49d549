/*
 * Exercises the task allocator through its free functions and its IMalloc object, which must act
 * on one heap: a block grown by CoTaskMemRealloc is measured and freed through the interface.
 */
#include "platform/com/TaskMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(TaskMemory, BlocksAreAlignedGrowAndReportTheirSize) {
  auto* block = static_cast<char*>(CoTaskMemAlloc(10));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
  std::memcpy(block, "abcdefghij", 10);
  block = static_cast<char*>(CoTaskMemRealloc(block, 1000));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "abcdefghij", 10), 0);

  IMalloc* malloc = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &malloc), S_OK);
  EXPECT_EQ(malloc->GetSize(block), 1000u);
  malloc->Free(block);  // the same heap as CoTaskMemFree
  CoTaskMemFree(nullptr);
  // A zero-byte request still yields a non-null block, which has to be freed as well.
  void* empty = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);
  EXPECT_EQ(CoTaskMemAlloc(SIZE_MAX), nullptr);
}

TEST(TaskMemory, GetMallocRefusesOtherContexts) {
  // Starts non-null so the test can tell that a refused call clears the pointer.
  IMalloc* malloc = reinterpret_cast<IMalloc*>(1);
  EXPECT_EQ(CoGetMalloc(0, &malloc), E_INVALIDARG);
  EXPECT_EQ(malloc, nullptr);
  EXPECT_EQ(CoGetMalloc(MEMCTX_TASK, nullptr), E_POINTER);
}

}  // namespace
