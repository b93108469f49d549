/*
 * Checks how pools carve allocations out of blocks, return the blocks to their allocator and run
 * cleanups, and how StackMemPool holders share a pool by reference count. The fixture tests use an
 * allocator of their own, whose free lists show which blocks came back after Clear or the last
 * DecRef. The log handler is process-wide, so a test that replaces it puts the previous one back
 * before it ends.
 */
#include "NWMP/NWMemPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NWMP/NWException.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/StackMemPool.h"

using namespace NW;

namespace {

// A pool on an allocator of the test's own, so that free lists and limits can be observed.
class NWMemPoolTest : public ::testing::Test {
protected:
    // A maxFree of 0 sets no limit on the freed blocks that the allocator keeps.
    explicit NWMemPoolTest(size_t maxFree = 0) : m_allocator(9, maxFree) {}
    NWMemPool* NewPool()
    {
        NWMemPool* pool = NWMemPool::Create(&m_allocator);
        // Create returns a pool with a count of 0. This reference belongs to the test, whose
        // closing DecRef destroys the pool.
        pool->AddRef();
        return pool;
    }
    // Adds up the blocks on all free lists; blocks still held by a live pool are not among them.
    uint32_t Listed()
    {
        uint32_t n = 0;
        for (uint32_t list = 0; list < NWMemAllocator::kMaxIndex; ++list) n += m_allocator.GetFreeBlockCount(list);
        return n;
    }
    NWMemAllocator m_allocator;
};

class NWMemPoolLimitTest : public NWMemPoolTest {
protected:
    NWMemPoolLimitTest() : NWMemPoolTest(2048) {}  // four 512-byte units
};

std::string g_logged;
// Stores the bare format string without filling in its arguments, so tests compare against the
// format itself.
void Capture(int, const char*, int, const char*, const char* format, va_list)
{
    g_logged += format;
    g_logged += "\n";
}

}  // namespace

TEST_F(NWMemPoolTest, FirstBlockIsTheSmallestBlock)
{
    NWMemPool* pool = NewPool();
    NWMemNode* block = pool->FindBlock(pool->Alloc(8));
    ASSERT_NE(block, nullptr);
    // The node sits at the start of its block, so the distance to endp is the size of the whole
    // block, header included.
    EXPECT_EQ(block->endp - reinterpret_cast<char*>(block), 1024);
    EXPECT_EQ(pool->GetBlockCount(), 1u);
    pool->DecRef();
}

TEST_F(NWMemPoolTest, ZeroByteRequestsDoNotAdvanceAndOneByteTakesEight)
{
    NWMemPool* pool = NewPool();
    char* a = static_cast<char*>(pool->Alloc(0));
    char* b = static_cast<char*>(pool->Alloc(0));
    char* c = static_cast<char*>(pool->Alloc(1));
    char* d = static_cast<char*>(pool->Alloc(1));
    EXPECT_NE(a, nullptr);
    // A zero-byte request returns the current position without moving it, so the first one-byte
    // request gets the same address. That one is rounded up to 8, which puts d at c + 8.
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    EXPECT_EQ(d, c + 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 8, 0u);
    pool->DecRef();
}

TEST_F(NWMemPoolTest, RequestThatFitsTheNextRingBlockReusesIt)
{
    NWMemPool* pool = NewPool();
    void* first = pool->Alloc(100);
    void* big = pool->Alloc(3000);  // a new, nearly full block becomes the active one
    EXPECT_NE(pool->FindBlock(big), pool->FindBlock(first));
    // The active block has too little left for 500 bytes, while the first, of 1024 bytes, has
    // given out only about 100.
    void* reused = pool->Alloc(500);
    EXPECT_EQ(pool->FindBlock(reused), pool->FindBlock(first));
    EXPECT_EQ(pool->GetBlockCount(), 2u);
    pool->DecRef();
}

TEST_F(NWMemPoolTest, LargeRequestGetsAWholeUnitBlockThatGoesToTheSinkList)
{
    NWMemPool* pool = NewPool();
    NWMemNode* block = pool->FindBlock(pool->Alloc(100000));
    ASSERT_NE(block, nullptr);
    // With its header the request exceeds 195 units of 512 bytes (99840), so it takes 196, which
    // is 100352. The index is the number of units less one.
    EXPECT_EQ(block->endp - reinterpret_cast<char*>(block), 100352);
    EXPECT_EQ(block->index, 195u);
    pool->DecRef();
    EXPECT_EQ(m_allocator.GetFreeBlockCount(0), 1u);
    EXPECT_EQ(m_allocator.GetFreeBlockCount(1), 1u);  // the 1024-byte first block

    // The listed block serves the next large request without the heap.
    NWMemPool* again = NewPool();
    // List 0 holds blocks of differing large sizes; a smaller request gets the whole listed block,
    // not a part of it.
    EXPECT_EQ(again->FindBlock(again->Alloc(90000)), block);
    again->DecRef();
}

TEST_F(NWMemPoolTest, ReallocGrowsTheLastAllocationInPlaceAndCopiesOthers)
{
    NWMemPool* pool = NewPool();
    auto* a = static_cast<char*>(pool->Alloc(16));
    std::memcpy(a, "0123456789abcde", 16);
    // Nothing was allocated after a, so the pool can extend it where it lies.
    EXPECT_EQ(pool->Realloc(a, 16, 64), a);
    EXPECT_EQ(pool->Realloc(a, 64, 60), a);  // not larger: unchanged
    // This allocation now sits directly behind a and forces the next growth to move and copy it.
    pool->Alloc(8);
    auto* moved = static_cast<char*>(pool->Realloc(a, 64, 128));
    EXPECT_NE(moved, a);
    EXPECT_STREQ(moved, "0123456789abcde");
    EXPECT_NE(pool->Realloc(nullptr, 0, 24), nullptr);
    pool->DecRef();
}

TEST_F(NWMemPoolTest, ClearKeepsExactlyTheFirstBlockAndRunsCleanups)
{
    NWMemPool* pool = NewPool();
    void* first = pool->Alloc(64);
    // Each request is too big for the first block and for the remainder of the one before it, so
    // five blocks join the first.
    for (int i = 0; i < 5; ++i) pool->Alloc(2000);
    EXPECT_EQ(pool->GetBlockCount(), 6u);
    int ran = 0;
    pool->RegisterCleanup(&ran, [](void* data) { ++*static_cast<int*>(data); });
    pool->Clear();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(pool->GetBlockCount(), 1u);
    // The same address comes back because Clear rewinds the block it keeps to its start.
    EXPECT_EQ(pool->Alloc(64), first);
    EXPECT_EQ(Listed(), 5u);
    pool->DecRef();
    // Clear also forgets the cleanups it ran, so destroying the pool does not run them a second
    // time.
    EXPECT_EQ(ran, 1);
}

TEST_F(NWMemPoolTest, ThrowingCleanupIsLoggedAndTheOthersStillRun)
{
    NWLogHandler previous = nw_log_set_handler(Capture);
    g_logged.clear();
    NWMemPool* pool = NewPool();
    int ran = 0;
    pool->RegisterCleanup(&ran, [](void* data) { ++*static_cast<int*>(data); });
    // The exception must stay inside the pool: DecRef returns normally, and the counting cleanup
    // still runs.
    pool->RegisterCleanup(nullptr, [](void*) { throw 3; });
    pool->DecRef();
    nw_log_set_handler(previous);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(g_logged, "Unexcepted occured with clean up function.\n");
}

TEST_F(NWMemPoolTest, UnlimitedAllocatorKeepsEveryFreedBlock)
{
    NWMemPool* pool = NewPool();
    for (int i = 0; i < 4; ++i) pool->Alloc(3000);
    pool->DecRef();
    EXPECT_EQ(Listed(), 5u);
}

TEST_F(NWMemPoolLimitTest, BlocksBeyondTheFreeLimitGoBackToTheHeap)
{
    NWMemPool* pool = NewPool();
    // Index 5 means six units, or 3072 bytes, so a single one of these blocks already exceeds the
    // allowance.
    for (int i = 0; i < 4; ++i) pool->Alloc(3000);  // four blocks of index 5
    pool->DecRef();
    // Only the first block (index 1) fits the allowance of four units.
    EXPECT_EQ(Listed(), 1u);
    EXPECT_EQ(m_allocator.GetFreeBlockCount(1), 1u);
}

TEST(NWMemPoolDeathTest, DoubleReleaseIsAssertedAndKeepsTheCount)
{
    // This style starts the test program anew for the dying statement instead of continuing in a
    // forked copy, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NWMemPool* pool = NWMemPool::Create(nullptr);
    NWLogHandler previous = nw_log_set_handler(Capture);
    g_logged.clear();
    // Without NDEBUG the statement runs and dies in a child process, so its log text would not
    // show up here. With NDEBUG it runs in this process, which is why only that build checks
    // g_logged.
    EXPECT_DEBUG_DEATH(pool->DecRef(), "DecRef on a pool without references");
    nw_log_set_handler(previous);
#ifdef NDEBUG
    EXPECT_EQ(g_logged, "NWMemPool::DefRef(), m_nRefCount is already 0\n");
#endif
    EXPECT_EQ(pool->GetRefCount(), 0);
    // The refused release left the pool alive with a count of 0; a proper pair of AddRef and
    // DecRef now destroys it.
    pool->AddRef();
    EXPECT_EQ(pool->DecRef(), 0);
}

TEST(NWMemPoolGlobals, GlobalPoolAndAllocators)
{
    EXPECT_STREQ(nw_mem_global_pool()->GetTag(), "global_pool");
    EXPECT_EQ(nw_mem_global_allocator()->GetMinBlockSize(), 8192u);
    EXPECT_EQ(nw_mem_global_allocator()->GetOwner(), nw_mem_global_pool());
    EXPECT_EQ(nw_mem_small_allocator()->GetMinBlockSize(), 1024u);
    EXPECT_EQ(nw_mem_global_pool()->GetAllocator(), nw_mem_global_allocator());
}

TEST(StackMemPool, HoldersShareOnePoolThatGoesWithTheLast)
{
    StackMemPool a;
    ASSERT_NE(a.GetPool(), nullptr);
    EXPECT_EQ(a.GetPool()->GetAllocator(), nw_mem_small_allocator());
    EXPECT_EQ(a.GetPool()->GetRefCount(), 1);
    {
        StackMemPool b(a);
        EXPECT_FALSE(a != b);
        EXPECT_EQ(a.GetPool()->GetRefCount(), 2);
        void* before = a.Alloc(16);
        a.Clear();  // two holders: nothing happens
        // Had Clear rewound the shared pool, this request would get the address in before again.
        EXPECT_NE(a.Alloc(16), before);
    }
    EXPECT_EQ(a.GetPool()->GetRefCount(), 1);
    StackMemPool c;
    EXPECT_TRUE(a != c);
    c = a;
    EXPECT_EQ(a.GetPool()->GetRefCount(), 2);
    c.Release();
    EXPECT_EQ(c.GetPool(), nullptr);
    EXPECT_EQ(a.GetPool()->GetRefCount(), 1);
}

TEST(StackMemPool, CreateOnTheGlobalOrAPrivateAllocator)
{
    // The second argument says whether to create a pool at all. The first picks its allocator: 0
    // for the global one, 1 for a private one owned by the pool.
    StackMemPool global(0, true);
    EXPECT_EQ(global.GetPool()->GetAllocator(), nw_mem_global_allocator());
    NWMemNode* block = global.GetPool()->FindBlock(global.Alloc(8));
    EXPECT_EQ(block->endp - reinterpret_cast<char*>(block), 8192);

    StackMemPool own(1, true);
    NWMemAllocator* allocator = own.GetPool()->GetAllocator();
    EXPECT_EQ(allocator->GetOwner(), own.GetPool());
    EXPECT_EQ(allocator->GetUnitSize(), 512u);
    own.Alloc(5000);
    own.Release();  // frees the allocator too (the leak checkers see it)

    StackMemPool none(0, false);
    EXPECT_EQ(none.GetPool(), nullptr);
}

TEST(StackMemPool, HolderWithoutPoolReturnsNull)
{
    StackMemPool none(0, false);
    EXPECT_EQ(none.Alloc(8), nullptr);
    EXPECT_EQ(none.Calloc(8), nullptr);
    EXPECT_EQ(none.StrDup("x"), nullptr);
    EXPECT_EQ(none.MemDup("x", 1), nullptr);
    EXPECT_EQ(none.Realloc(nullptr, 0, 8), nullptr);
    none.Clear();
    none.Release();
}

TEST(StackMemPool, CopiesAndZeroFilledAllocations)
{
    StackMemPool pool;
    EXPECT_STREQ(pool.StrDup("hello"), "hello");
    EXPECT_STREQ(pool.StrNDup("hello", 3), "hel");
    EXPECT_STREQ(pool.StrNDup("hi", 10), "hi");
    EXPECT_EQ(pool.StrDup(nullptr), nullptr);
    EXPECT_EQ(pool.StrNDup(nullptr, 3), nullptr);
    EXPECT_EQ(std::memcmp(pool.MemDup("a\0b", 3), "a\0b", 3), 0);
    auto* dirty = static_cast<unsigned char*>(pool.Alloc(64));
    // Dirties the memory that the zero-filled requests below receive after Clear, so leftover
    // bytes would show.
    std::memset(dirty, 0xAB, 64);
    pool.Clear();
    auto* zero = static_cast<unsigned char*>(pool.Calloc(13));
    // 13 bytes are rounded up to 16, and the padding has to be zero too.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(zero[i], 0) << i;
    auto* array = static_cast<unsigned char*>(pool.CallocArray(3, 5));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(array[i], 0) << i;
    // The product does not fit in size_t; the call returns null instead of allocating a wrapped
    // size.
    EXPECT_EQ(pool.CallocArray(SIZE_MAX / 2, 4), nullptr);
}

TEST_F(NWMemPoolTest, RequestsNoHeapCanServeThrowInsteadOfWrapping)
{
    NWMemPool* pool = NewPool();
    // Rounding the first two sizes up to a multiple of 8 would wrap to 0. SIZE_MAX / 2 does not
    // wrap but is beyond what the heap can supply.
    for (size_t size : {SIZE_MAX, SIZE_MAX - 3, SIZE_MAX / 2}) EXPECT_THROW(pool->Alloc(size), NWException) << size;
    EXPECT_NE(pool->Alloc(8), nullptr);
    pool->DecRef();
}
