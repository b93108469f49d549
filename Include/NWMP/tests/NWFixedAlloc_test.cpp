#include "NWMP/NWFixedAlloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NWMP/NWException.h"
#include "NWMP/NWMagic.h"

using namespace NW;

// Pools are process-wide, so each test uses object sizes no other code of this program has.

TEST(NWFixedAlloc, TinySizesGetThePointerSizedPool)
{
    NWFixedAlloc* pool = NWFixedAlloc::GetPool(2, 10);
    EXPECT_EQ(pool->GetObjectSize(), sizeof(void*));
    EXPECT_EQ(NWFixedAlloc::GetPool(sizeof(void*), 500), pool);
    EXPECT_EQ(NWFixedAlloc::PoolSizeFor(13), 16u);
}

TEST(NWFixedAlloc, CountOfZeroOrOneMeans64AndTheFirstCountStays)
{
    struct Case {
        uint32_t size, count, expected;
    } cases[] = {{4008, 0, 64}, {4016, 1, 64}, {4024, 2, 2}, {4032, 1000, 1000}};
    for (const Case& c : cases) {
        NWFixedAlloc* pool = NWFixedAlloc::GetPool(c.size, c.count);
        EXPECT_EQ(pool->GetCount(), c.expected) << c.size;
        EXPECT_EQ(NWFixedAlloc::GetPool(c.size, 7), pool);
        EXPECT_EQ(pool->GetCount(), c.expected) << c.size;
    }
}

TEST(NWFixedAlloc, FreshBlockGoesOutInAddressOrderThenASecondBlockIsAdded)
{
    // A size of its own on every run, so that the pool is fresh also when the test repeats.
    static uint32_t run = 0;
    const uint32_t kSize = 8000 + 8 * run++, kCount = 4;
    NWFixedAlloc* pool = NWFixedAlloc::GetPool(kSize, kCount);
    ASSERT_EQ(pool->GetBlockCount(), 0u);
    std::vector<char*> objects;
    for (uint32_t i = 0; i < kCount; ++i) objects.push_back(static_cast<char*>(NWFixedAlloc::Alloc(pool)));
    for (uint32_t i = 1; i < kCount; ++i) EXPECT_EQ(objects[i], objects[i - 1] + kSize);
    EXPECT_EQ(pool->GetBlockCount(), 1u);
    objects.push_back(static_cast<char*>(NWFixedAlloc::Alloc(pool)));
    EXPECT_EQ(pool->GetBlockCount(), 2u);

    for (char* o : objects) NWFixedAlloc::Free(pool, o);
    // Nothing goes back to the heap; the blocks serve again.
    for (int i = 0; i < 5; ++i) objects[i] = static_cast<char*>(NWFixedAlloc::Alloc(pool));
    EXPECT_EQ(pool->GetBlockCount(), 2u);
    for (char* o : objects) NWFixedAlloc::Free(pool, o);
}

TEST(NWFixedAlloc, FreeListIsLastInFirstOut)
{
    NWFixedAlloc* pool = NWFixedAlloc::GetPool(4048, 8);
    void* a = NWFixedAlloc::Alloc(pool);
    void* b = NWFixedAlloc::Alloc(pool);
    NWFixedAlloc::Free(pool, a);
    NWFixedAlloc::Free(pool, b);
    NWFixedAlloc::Free(pool, nullptr);
    EXPECT_EQ(NWFixedAlloc::Alloc(pool), b);
    EXPECT_EQ(NWFixedAlloc::Alloc(pool), a);
    NWFixedAlloc::Free(pool, a);
    NWFixedAlloc::Free(pool, b);
}

TEST(CPlex, ZeroCountOrSizeIsRefused)
{
    CPlex* head = nullptr;
    for (auto [count, size] : {std::pair{0u, 8u}, std::pair{4u, 0u}}) {
        try {
            CPlex::Create(head, count, size);
            FAIL() << "no exception";
        } catch (const NWException& e) {
            EXPECT_STREQ(e.GetLocation(), "NW::CPlex::Create");
            EXPECT_STREQ(e.GetMessage(), "Invalid arguments");
        }
    }
    EXPECT_EQ(head, nullptr);
}

namespace {

struct Pooled : NWPooled<Pooled, 16> {
    explicit Pooled(bool fail)
    {
        if (fail) throw 5;
    }
    char payload[4056 - 8];
    long tail;
};
static_assert(sizeof(Pooled) == 4056);

struct Larger : Pooled {
    Larger() : Pooled(false) {}
    char more[64];
};

}  // namespace

TEST(NWPooled, ObjectsComeFromTheirSizesPoolAndReturnOnAThrowingConstructor)
{
    auto* first = new Pooled(false);
    delete first;
    EXPECT_EQ(Pooled::Pool(), NWFixedAlloc::GetPool(4056, 1));
    EXPECT_THROW(new Pooled(true), int);
    // The object given up by the failed construction is the next one handed out.
    auto* again = new Pooled(false);
    EXPECT_EQ(again, first);
    delete again;
    // A derived class of another size lives on the ordinary heap.
    auto* larger = new Larger;
    delete larger;
}

TEST(NWFixedAlloc, ReleaseUnusedGivesBackBlocksWithoutObjectsInUse)
{
    // A size no other class of the test uses.
    NWFixedAlloc* pool = NWFixedAlloc::GetPool(4096 + 24, 8);
    std::vector<void*> objects;
    for (int i = 0; i < 8 * 4; ++i) objects.push_back(NWFixedAlloc::Alloc(pool));
    ASSERT_EQ(pool->GetBlockCount(), 4u);
    // One object stays in use: its block stays.
    void* kept = objects[5];
    for (void* object : objects)
        if (object != kept) NWFixedAlloc::Free(pool, object);
    EXPECT_EQ(pool->ReleaseUnused(), 3u);
    EXPECT_EQ(pool->GetBlockCount(), 1u);
    // The free objects of the kept block serve again, then a new block.
    std::vector<void*> again;
    for (int i = 0; i < 7 + 1; ++i) again.push_back(NWFixedAlloc::Alloc(pool));
    EXPECT_EQ(pool->GetBlockCount(), 2u);
    for (void* object : again) NWFixedAlloc::Free(pool, object);
    NWFixedAlloc::Free(pool, kept);
    EXPECT_EQ(pool->ReleaseUnused(), 2u);
    EXPECT_EQ(pool->GetBlockCount(), 0u);
}

namespace {
struct Tagged : NWMagic {
    Tagged() : NWMagic(nw_fourcc("BUFF")) {}
};
// Out of line, so that the read below sees the memory the destructor left.
[[gnu::noinline]] void Destroy(NWMagic* object) { object->~NWMagic(); }
}  // namespace

TEST(NWMagic, TagReadsBackWhileAliveAndZeroAfterDestruction)
{
    EXPECT_EQ(nw_fourcc("BUFF"), 0x42554646u);
    alignas(Tagged) unsigned char storage[sizeof(Tagged)];
    std::memset(storage, 0xFF, sizeof storage);
    auto* object = new (storage) Tagged;
    EXPECT_EQ(object->GetMagic(), nw_fourcc("BUFF"));
    Destroy(object);
    uint32_t code;
    std::memcpy(&code, storage + sizeof(void*), sizeof code);
    EXPECT_EQ(code, 0u);
}
