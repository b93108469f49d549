/*
 * Drives an Allocator through its cycle of SetProperties, Commit, GetBuffer, release and Decommit,
 * and checks both the return codes and the events that its AllocatorOwner records. The tests cover
 * what happens when the pool is empty: grow by a buffer, fail at once, or block until a release or
 * a Decommit. Others follow samples that outlive a Decommit, which must not slip back into a pool
 * committed later. The last group checks how buffers are laid out for various alignments and
 * prefixes.
 */
#include "media/framework/Allocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "AllocatorOwner.h"
#include "platform/com/ComPtr.h"

namespace RyxFlvSDK {
namespace {

using namespace std::chrono_literals;

// Generous: the CI machine is loaded.
constexpr auto kPatience = 10s;

// Polls about once a millisecond and gives up with false after kPatience. Tests use it to see that
// another thread has reached its wait, which no return value can tell them.
template <class Predicate>
bool Eventually(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class AllocatorTest : public ::testing::Test {
 protected:
  HRESULT Configure(LONG count, LONG size, LONG align = 1, LONG prefix = 0) {
    ALLOCATOR_PROPERTIES request{count, size, align, prefix}, actual{};
    return allocator.SetProperties(&request, &actual);
  }
  // gtest's ASSERT macros contain a bare return, so this helper has to return void.
  void CommitPool(LONG count, LONG size = 64) {
    ASSERT_EQ(Configure(count, size), S_OK);
    ASSERT_EQ(allocator.Commit(), S_OK);
  }
  // With flags of 0 an empty pool may grow or block, depending on the settings; AM_GBF_NOWAIT
  // rules out both.
  HRESULT Take(ComPtr<IMediaSample>& sample, DWORD flags = 0) {
    return allocator.GetBuffer(&sample.p(), nullptr, nullptr, flags);
  }

  AllocatorOwner owner;
  // Declared after owner so that it is destroyed first, as it keeps a pointer to it.
  Allocator allocator{&owner};
};

TEST_F(AllocatorTest, CountsOnItsOwner) {
  ComPtr<IMemAllocator> memAllocator;
  EXPECT_EQ(allocator.QueryInterface(IID_IMemAllocator, memAllocator.ppv()), S_OK);
  EXPECT_EQ(memAllocator.get(), static_cast<IMemAllocator*>(&allocator));
  // The allocator's references are counted on its owner: construction adds none, and each
  // successful query adds one.
  EXPECT_EQ(owner.references, 1);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(allocator.QueryInterface(IID_IUnknown, unknown.ppv()), S_OK);
  EXPECT_EQ(owner.references, 2);
  void* other = &owner;
  EXPECT_EQ(allocator.QueryInterface(IID_IMediaSample, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(allocator.QueryInterface(IID_IMemAllocator, nullptr), E_POINTER);
}

TEST_F(AllocatorTest, SetPropertiesRaisesCountAlignmentAndPrefixAndReportsThem) {
  // Out-of-range values are raised, not refused: 0 buffers become 1, alignment 0 becomes 1 and
  // prefix -5 becomes 0. The size of 100 passes unchanged.
  ALLOCATOR_PROPERTIES request{0, 100, 0, -5}, actual{};
  ASSERT_EQ(allocator.SetProperties(&request, &actual), S_OK);
  EXPECT_EQ(actual.cBuffers, 1);
  EXPECT_EQ(actual.cbBuffer, 100);
  EXPECT_EQ(actual.cbAlign, 1);
  EXPECT_EQ(actual.cbPrefix, 0);
  ALLOCATOR_PROPERTIES stored{};
  ASSERT_EQ(allocator.GetProperties(&stored), S_OK);
  EXPECT_EQ(stored.cBuffers, 1);
  EXPECT_EQ(stored.cbAlign, 1);
  EXPECT_EQ(stored.cbPrefix, 0);
}

TEST_F(AllocatorTest, RefusesBadPropertiesAndWorkBeforeTheSizeIsSet) {
  // Size 0 is the one value refused here. The rejected call stores nothing, so GetProperties and
  // Commit below still report that no size is set.
  ALLOCATOR_PROPERTIES properties{1, 0, 1, 0};
  EXPECT_EQ(allocator.SetProperties(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(allocator.SetProperties(&properties, nullptr), E_INVALIDARG);
  EXPECT_EQ(allocator.GetProperties(nullptr), E_POINTER);
  EXPECT_EQ(allocator.GetProperties(&properties), VFW_E_SIZENOTSET);
  EXPECT_EQ(allocator.Commit(), VFW_E_SIZENOTSET);
  ComPtr<IMediaSample> sample;
  EXPECT_EQ(Take(sample), VFW_E_NOT_COMMITTED);
  EXPECT_EQ(Take(sample, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);
  EXPECT_EQ(allocator.GetBuffer(nullptr, nullptr, nullptr, 0), E_POINTER);
}

TEST_F(AllocatorTest, CommitTwiceAndSetPropertiesWhileCommittedAreRefused) {
  CommitPool(2, 64);
  EXPECT_EQ(allocator.Commit(), VFW_E_ALREADY_COMMITTED);
  EXPECT_EQ(Configure(5, 500), VFW_E_ALREADY_COMMITTED);
  ALLOCATOR_PROPERTIES stored{};
  ASSERT_EQ(allocator.GetProperties(&stored), S_OK);
  EXPECT_EQ(stored.cBuffers, 2);
  EXPECT_EQ(stored.cbBuffer, 64);
}

TEST_F(AllocatorTest, CommitThatCannotAllocateFailsAndStaysDecommitted) {
  // SetProperties accepts these numbers; the prefix and alignment on top of the largest LONG push
  // the block over the limit, and that shows up only in Commit.
  ASSERT_EQ(Configure(2, 0x7FFFFFFF, 16, 1), S_OK);  // a block past what a LONG size can describe
  EXPECT_EQ(allocator.Commit(), E_OUTOFMEMORY);
  ComPtr<IMediaSample> sample;
  EXPECT_EQ(Take(sample), VFW_E_NOT_COMMITTED);
  // Succeeds only because the failed Commit left the allocator decommitted; otherwise it would
  // return VFW_E_ALREADY_COMMITTED.
  ASSERT_EQ(Configure(2, 64), S_OK);
  EXPECT_EQ(allocator.Commit(), S_OK);
}

TEST_F(AllocatorTest, EmptyPoolGrowsByOneBufferWithoutWaiting) {
  CommitPool(1);
  ComPtr<IMediaSample> first, second;
  ASSERT_EQ(Take(first), S_OK);
  EXPECT_EQ(owner.grows, 0);
  // Growth is on by default. The pool of 1 is empty, so it becomes 2 and the owner hears of the
  // growth, with no wait begun.
  ASSERT_EQ(Take(second), S_OK);
  EXPECT_EQ(owner.grows, 1);
  EXPECT_EQ(owner.lastGrowCount, 2);
  EXPECT_EQ(owner.waitBegins, 0);
  EXPECT_NE(first.get(), second.get());
  ALLOCATOR_PROPERTIES stored{};
  ASSERT_EQ(allocator.GetProperties(&stored), S_OK);
  EXPECT_EQ(stored.cBuffers, 2) << "growth stays in the buffer count";
}

TEST_F(AllocatorTest, NoWaitNeverGrows) {
  CommitPool(1);
  ComPtr<IMediaSample> first, second;
  ASSERT_EQ(Take(first, AM_GBF_NOWAIT), S_OK);
  // Growth is still on, but the flag takes precedence: the call fails and the owner gets a
  // no-buffer event instead of a grow event.
  EXPECT_EQ(Take(second, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
  EXPECT_EQ(owner.noBuffers, 1);
  EXPECT_EQ(owner.grows, 0);
}

TEST_F(AllocatorTest, FailWhenEmptyTimesOutAtOnce) {
  CommitPool(1);
  ASSERT_EQ(allocator.SetFailWhenEmpty(TRUE), S_OK);
  BOOL flag = FALSE;
  ASSERT_EQ(allocator.GetFailWhenEmpty(&flag), S_OK);
  EXPECT_EQ(flag, TRUE);
  ComPtr<IMediaSample> first, second;
  ASSERT_EQ(Take(first), S_OK);
  // No flag is passed, so the allocator-wide setting alone causes the failure and overrides
  // growth.
  EXPECT_EQ(Take(second), VFW_E_TIMEOUT);
  EXPECT_EQ(owner.noBuffers, 1);
  EXPECT_EQ(owner.grows, 0);
  EXPECT_EQ(owner.waitBegins, 0);
  EXPECT_EQ(allocator.GetFailWhenEmpty(nullptr), E_POINTER);
  EXPECT_EQ(allocator.GetGrowOnDemand(nullptr), E_POINTER);
}

TEST_F(AllocatorTest, WithoutGrowthACallerWaitsForARelease) {
  CommitPool(1);
  // Needed for the wait below; with growth on, the second caller would simply get a new buffer.
  ASSERT_EQ(allocator.SetGrowOnDemand(FALSE), S_OK);
  BOOL grow = TRUE;
  ASSERT_EQ(allocator.GetGrowOnDemand(&grow), S_OK);
  EXPECT_EQ(grow, FALSE);
  ComPtr<IMediaSample> held;
  ASSERT_EQ(Take(held), S_OK);
  IMediaSample* heldPointer = held.get();

  auto waiter = std::async(std::launch::async, [this] {
    ComPtr<IMediaSample> sample;
    const HRESULT hr = Take(sample);
    // The sample is released when the lambda returns, so the pointer in the pair is good only for
    // comparing addresses.
    return std::make_pair(hr, sample.get());
  });
  // The wait must have begun before the buffer is released. Otherwise the waiter could find it
  // already in the pool and never wait at all.
  ASSERT_TRUE(Eventually([&] { return owner.waitBegins == 1; }));
  EXPECT_EQ(owner.lastInUseAtWait, 1);
  EXPECT_EQ(owner.waitEnds, 0);
  held.Reset();
  ASSERT_EQ(waiter.wait_for(kPatience), std::future_status::ready);
  const auto [hr, sample] = waiter.get();
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(sample, heldPointer) << "the released buffer is reused";
  EXPECT_EQ(owner.waitBegins, 1);
  EXPECT_EQ(owner.waitEnds, 1);
  EXPECT_EQ(owner.grows, 0);
}

TEST_F(AllocatorTest, DecommitWakesEveryWaiterWithNotCommitted) {
  CommitPool(1);
  ASSERT_EQ(allocator.SetGrowOnDemand(FALSE), S_OK);
  ComPtr<IMediaSample> held;
  ASSERT_EQ(Take(held), S_OK);
  std::vector<std::future<HRESULT>> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.push_back(std::async(std::launch::async, [this] {
      ComPtr<IMediaSample> sample;
      return Take(sample);
    }));
  ASSERT_TRUE(Eventually([&] { return owner.waitBegins == 3; }));
  // held is still out at this point, so Decommit is the only thing that can wake the three
  // waiters.
  ASSERT_EQ(allocator.Decommit(), S_OK);
  bool allWoke = true;
  // Once one waiter times out, the && skips the rest, so a failure costs a single kPatience rather
  // than three.
  for (auto& waiter : waiters) allWoke = allWoke && waiter.wait_for(kPatience) == std::future_status::ready;
  EXPECT_TRUE(allWoke);
  held.Reset();
  for (int i = 0; !allWoke && i < 3; ++i) allocator.Decommit();  // free stuck waiters so the test ends
  for (auto& waiter : waiters) EXPECT_EQ(waiter.get(), VFW_E_NOT_COMMITTED);
  EXPECT_EQ(owner.waitEnds, 3);
}

TEST_F(AllocatorTest, ReportsEachNewHighOfBuffersInUse) {
  CommitPool(3);
  ComPtr<IMediaSample> a, b;
  ASSERT_EQ(Take(a), S_OK);
  ASSERT_EQ(Take(b), S_OK);
  EXPECT_EQ(owner.newMaximums, 2);
  EXPECT_EQ(owner.lastMaximum, 2);
  EXPECT_EQ(owner.lastMaximumCount, 3);
  b.Reset();
  ASSERT_EQ(Take(b), S_OK);
  // In use went 1, 2, back to 1 and to 2 again. Reaching 2 a second time is no new high, so the
  // count of events stays at 2.
  EXPECT_EQ(owner.newMaximums, 2);
  a.Reset();
  b.Reset();
  ASSERT_EQ(allocator.Decommit(), S_OK);
  ASSERT_EQ(allocator.Commit(), S_OK);
  ASSERT_EQ(Take(a), S_OK);
  // After the new Commit the high mark starts from zero, so a single buffer in use is reported
  // again as the third event.
  EXPECT_EQ(owner.newMaximums, 3) << "Commit starts counting again";
  EXPECT_EQ(owner.lastMaximum, 1);
}

TEST_F(AllocatorTest, EverySampleInUseHoldsTheOwner) {
  CommitPool(2);
  {
    ComPtr<IMediaSample> a, b;
    ASSERT_EQ(Take(a), S_OK);
    ASSERT_EQ(Take(b), S_OK);
    // One owner reference per sample in use; both are dropped when the samples go back at the end
    // of the block.
    EXPECT_EQ(owner.references, 2);
  }
  EXPECT_EQ(owner.references, 0);
}

TEST_F(AllocatorTest, SampleReleasedAfterDecommitIsDestroyedNotPooled) {
  CommitPool(1);
  ComPtr<IMediaSample> held;
  ASSERT_EQ(Take(held), S_OK);
  ASSERT_EQ(allocator.Decommit(), S_OK);
  held.Reset();
  EXPECT_EQ(owner.references, 0);
  ASSERT_EQ(allocator.Commit(), S_OK);
  ComPtr<IMediaSample> first, second;
  EXPECT_EQ(Take(first, AM_GBF_NOWAIT), S_OK);
  // Had the old buffer been pooled on release, it would sit beside the one from the new Commit and
  // this call would succeed.
  EXPECT_EQ(Take(second, AM_GBF_NOWAIT), VFW_E_TIMEOUT) << "the pool holds only the fresh buffer";
}

TEST_F(AllocatorTest, BufferOfOlderPropertiesIsNotPooledAfterRecommit) {
  CommitPool(1, 64);
  ComPtr<IMediaSample> old;
  ASSERT_EQ(Take(old), S_OK);
  ASSERT_EQ(allocator.Decommit(), S_OK);
  ASSERT_EQ(Configure(1, 4096), S_OK);
  ASSERT_EQ(allocator.Commit(), S_OK);
  EXPECT_GE(old->GetSize(), 64) << "a sample in use stays valid";
  // Released into a pool that is committed again, but with 4096-byte buffers. Pooling this 64-byte
  // block would hand a later caller a buffer that is too small.
  old.Reset();
  ComPtr<IMediaSample> first, second;
  ASSERT_EQ(Take(first, AM_GBF_NOWAIT), S_OK);
  EXPECT_GE(first->GetSize(), 4096);
  EXPECT_EQ(Take(second, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
}

TEST_F(AllocatorTest, ReleaseBufferRefusesWhatItDidNotHandOut) {
  EXPECT_EQ(allocator.ReleaseBuffer(nullptr), E_POINTER);
  AllocatorOwner otherOwner;
  Allocator other(&otherOwner);
  ALLOCATOR_PROPERTIES request{1, 16, 1, 0};
  ASSERT_EQ(other.SetProperties(&request, nullptr), S_OK);
  ASSERT_EQ(other.Commit(), S_OK);
  ComPtr<IMediaSample> foreign;
  ASSERT_EQ(other.GetBuffer(&foreign.p(), nullptr, nullptr, 0), S_OK);
  CommitPool(1);
  // The refused sample is left alone. foreign is declared after other, so it is released to its
  // own allocator first.
  EXPECT_EQ(allocator.ReleaseBuffer(foreign.get()), E_INVALIDARG);
}

struct LayoutCase {
  LONG size, alignment, prefix;
};

// AllocatorTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AllocatorLayoutTest : public AllocatorTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(AllocatorLayoutTest, PrefixStartsOnAnAlignmentBoundaryAndTheSizeIsKept) {
  const LayoutCase c = GetParam();
  ASSERT_EQ(Configure(4, c.size, c.alignment, c.prefix), S_OK);
  ASSERT_EQ(allocator.Commit(), S_OK);
  // All four samples are held together, so the loop sees four separate buffers and not one reused
  // four times.
  std::vector<ComPtr<IMediaSample>> samples(4);
  for (auto& sample : samples) {
    ASSERT_EQ(Take(sample), S_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    // The alignment applies to the start of the prefix, not to the data. With alignment 16 and
    // prefix 1 the data begins one byte past a multiple of 16.
    const auto prefixStart = reinterpret_cast<std::uintptr_t>(data) - static_cast<std::uintptr_t>(c.prefix);
    EXPECT_EQ(prefixStart % static_cast<std::uintptr_t>(c.alignment), 0u);
    EXPECT_GE(sample->GetSize(), c.size);
    // The size may be rounded up by less than one alignment step: for 100 bytes at alignment 16 it
    // lies between 100 and 115.
    EXPECT_LE(sample->GetSize(), c.size + c.alignment - 1);
    // With a prefix of 0 this is simply the first data byte.
    data[-c.prefix] = 0xAB;  // the prefix and the whole data area are ours to write
    data[sample->GetSize() - 1] = 0xCD;
  }
}

// Alignment 3 is not a power of two, so the layout arithmetic cannot rely on bit masks.
INSTANTIATE_TEST_SUITE_P(Layouts, AllocatorLayoutTest,
                         ::testing::Values(LayoutCase{100, 1, 0}, LayoutCase{100, 16, 1}, LayoutCase{1, 16, 16},
                                           LayoutCase{33, 8, 3}, LayoutCase{10, 3, 2}, LayoutCase{640, 64, 2}),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in these names, so
                           // the numbers are joined with words, as in Size100Align16Prefix1.
                           const LayoutCase& c = info.param;
                           return "Size" + std::to_string(c.size) + "Align" + std::to_string(c.alignment) + "Prefix" +
                                  std::to_string(c.prefix);
                         });

}  // namespace
}  // namespace RyxFlvSDK
