/*
 * Checks that blocks are aligned, zeroed, writable over their full size and released by
 * AlignedFree, whichever of the three allocation functions made them. Requests that cannot be met
 * must give null.
 */
#include "media/framework/AlignedAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>

namespace {

struct Request {
  std::size_t alignment;
  std::size_t size;
};

// GoogleTest finds this by argument-dependent lookup and names the failing request with it instead
// of dumping raw bytes.
void PrintTo(const Request& r, std::ostream* out) { *out << "alignment " << r.alignment << ", size " << r.size; }

class AlignedAllocTest : public ::testing::TestWithParam<Request> {};

TEST_P(AlignedAllocTest, GivesAnAlignedZeroedBlockThatFreesWhole) {
  const Request r = GetParam();
  // Dirty the heap first so that a block missing its zero fill would show.
  void* dirty = std::malloc(r.size + r.alignment + 64);
  std::memset(dirty, 0xAB, r.size + r.alignment + 64);
  std::free(dirty);

  auto* block = static_cast<unsigned char*>(AlignedAlloc(r.alignment, r.size));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % r.alignment, 0u);
  for (std::size_t i = 0; i < r.size; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
  std::memset(block, 0xCD, r.size);  // the whole block is usable
  AlignedFree(block);  // the sanitizer build reports a wrong or cut raw pointer here
}

// Size 0 must still give a block that is not null, and 4096 with 10 bytes has an alignment far
// larger than the block.
INSTANTIATE_TEST_SUITE_P(Sizes, AlignedAllocTest,
                         ::testing::Values(Request{16, 100}, Request{1, 1}, Request{2, 3}, Request{8, 0},
                                           Request{32, 4096}, Request{64, 1000}, Request{4096, 10}));

TEST(AlignedAlloc, MemAllocAndMemCallocAreZeroedAndFreedTheSameWay) {
  auto* a = static_cast<unsigned char*>(MemAlloc(33));
  // 7 x 9 gives the 63 bytes checked below.
  auto* b = static_cast<unsigned char*>(MemCalloc(7, 9));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(a[i], 0);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(b[i], 0);
  AlignedFree(a);
  AlignedFree(b);
  AlignedFree(nullptr);
}

TEST(AlignedAlloc, UnrepresentableRequestsGiveNull) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(MemCalloc(kMax / 2, 3), nullptr) << "count x size overflows";
  // The size itself fits in size_t, but only 8 more bytes could be added to it, too few for
  // padding to a 16-byte boundary.
  EXPECT_EQ(AlignedAlloc(16, kMax - 8), nullptr);
  EXPECT_EQ(AlignedAlloc(0, 10), nullptr);
  EXPECT_EQ(AlignedAlloc(24, 10), nullptr) << "not a power of two";
}

}  // namespace
