/*
 * Checks a hash map from 32-bit keys to small records through its public calls. Each test fills a
 * fresh map with Set, changes it with Remove or Clear where needed, and then compares count,
 * capacity, cell positions or stored values with worked-out numbers. The last but one runs the
 * same random changes on a std::map and expects equal contents.
 */
#include "NWMP/TPoolMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

using namespace NW;

namespace {
struct Slot {
    int type;
    void* pointer;
    uint32_t size;
};
using Map = TPoolMap<Slot>;
}  // namespace

TEST(TPoolMap, GrowsBeforeTheEntryThatPassesEightyPercent)
{
    Map map;
    for (uint32_t key = 0; key < 7; ++key) map.Set(key, Slot{int(key), nullptr, 0});
    EXPECT_EQ(map.Capacity(), 8u);
    EXPECT_EQ(map.GetCount(), 7u);
    // Seven entries still fit in 8 cells; storing the eighth doubles the map first. Set returns
    // the number of entries afterwards, here 8.
    EXPECT_EQ(map.Set(7, Slot{7, nullptr, 0}), 8u);
    EXPECT_EQ(map.Capacity(), 16u);
    for (uint32_t key = 0; key < 8; ++key) EXPECT_EQ(map.Lookup(key).type, int(key));
}

TEST(TPoolMap, ShrinksWhenBelowAQuarter)
{
    Map map;
    for (uint32_t key = 0; key < 40; ++key) map.Set(key * 3, Slot{1, nullptr, key});
    ASSERT_EQ(map.Capacity(), 64u);
    uint32_t key = 0;
    while (map.GetCount() > 16) map.Remove(3 * key++);
    EXPECT_EQ(map.Capacity(), 64u);
    map.Remove(3 * key++);
    EXPECT_EQ(map.GetCount(), 15u);
    EXPECT_EQ(map.Capacity(), 32u);
    // Keys from index 25 on were never removed and must survive the move to 32 cells.
    for (uint32_t k = key; k < 40; ++k) EXPECT_EQ(map.Lookup(3 * k).size, k);
}

TEST(TPoolMap, LookupOfAnAbsentKeyCreatesAZeroEntry)
{
    Map map;
    map.Set(5, Slot{9, &map, 3});
    Slot& slot = map.Lookup(11);
    EXPECT_EQ(slot.type, 0);
    EXPECT_EQ(slot.pointer, nullptr);
    EXPECT_EQ(map.GetCount(), 2u);
    // Writing through the returned reference changes the stored entry, which the next Lookup
    // shows.
    slot.size = 44;
    EXPECT_EQ(map.Lookup(11).size, 44u);
    // Find, unlike Lookup, reports an absent key as -1.
    EXPECT_EQ(map.Find(12), -1);
}

TEST(TPoolMap, StoringAKeyAgainReplacesItsValue)
{
    Map map;
    map.Set(3, Slot{1, nullptr, 0});
    EXPECT_EQ(map.Set(3, Slot{2, nullptr, 0}), 1u);
    EXPECT_EQ(map.Lookup(3).type, 2);
}

// Keys 1, 9 and 17 share the home cell of an 8-cell map.
TEST(TPoolMap, KeyIsNeverHeldTwiceAfterARemovalInItsProbeSequence)
{
    Map map;
    map.Set(1, Slot{1, nullptr, 0});
    map.Set(9, Slot{9, nullptr, 0});
    map.Set(17, Slot{17, nullptr, 0});
    map.Set(2, Slot{2, nullptr, 0});
    map.Set(3, Slot{3, nullptr, 0});
    map.Remove(9);
    EXPECT_EQ(map.Capacity(), 8u);
    // Removing 9 opened a gap between the home cell and 17. A Set that took the first gap without
    // finding the old 17 would store the key twice, giving a count of 5.
    map.Set(17, Slot{170, nullptr, 0});
    EXPECT_EQ(map.GetCount(), 4u);
    EXPECT_EQ(map.Lookup(17).type, 170);
    int seen = 0;
    for (auto it = map.Begin(), end = map.End(); it != end; it.Next()) seen += it.Key() == 17;
    EXPECT_EQ(seen, 1);
}

TEST(TPoolMap, IterationVisitsEveryKeyOnceInCellOrder)
{
    Map map;
    std::set<uint32_t> keys = {100, 7, 3, 64, 1000, 12};
    for (uint32_t k : keys) map.Set(k, Slot{int(k), nullptr, 0});
    std::vector<int> cells;
    std::set<uint32_t> seen;
    for (auto it = map.Begin(), end = map.End(); it != end; it.Next()) {
        EXPECT_TRUE(seen.insert(it.Key()).second);
        EXPECT_EQ(it.Current().type, int(it.Key()));
        // Find gives the cell index, so sorted indexes prove the iteration order.
        cells.push_back(map.Find(it.Key()));
    }
    EXPECT_EQ(seen, keys);
    EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
    Map empty;
    auto it = empty.Begin();
    auto end = empty.End();
    EXPECT_TRUE(it == end);
    // Reading at the end position of an empty map must give a zero entry.
    EXPECT_EQ(it.Current().type, 0);
}

// The probe step of keys near 2^32 would overflow signed arithmetic (undefined behaviour that
// the sanitizer build reports); unsigned arithmetic just wraps.
TEST(TPoolMap, LargeKeysProbeWithoutOverflow)
{
    Map map;
    const uint32_t keys[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0xFFFFFFF7u, 0x9E3779B9u, 58040098u};
    for (uint32_t k : keys) map.Set(k, Slot{1, nullptr, k});
    for (uint32_t k : keys) EXPECT_EQ(map.Lookup(k).size, k);
    EXPECT_EQ(map.GetCount(), std::size(keys));
}

TEST(TPoolMap, AgreesWithAStandardMapUnderRandomChanges)
{
    Map map;
    std::map<uint32_t, uint32_t> reference;
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        // With only 300 keys, many steps replace a stored key or remove an absent one; the latter
        // must leave the count unchanged.
        uint32_t key = random() % 300;
        if (random() % 3 == 0) {
            map.Remove(key);
            reference.erase(key);
        } else {
            map.Set(key, Slot{0, nullptr, uint32_t(i)});
            reference[key] = uint32_t(i);
        }
        ASSERT_EQ(map.GetCount(), reference.size());
    }
    for (auto [key, value] : reference) EXPECT_EQ(map.Lookup(key).size, value);
}

TEST(TPoolMap, ClearStartsAgainWithEightCells)
{
    Map map;
    // A hundred entries force growth, so the capacity of 8 below shows that Clear gave up the
    // larger table.
    for (uint32_t key = 0; key < 100; ++key) map.Set(key, Slot{});
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.Capacity(), 8u);
    EXPECT_EQ(map.Find(5), -1);
    map.Set(5, Slot{5, nullptr, 0});
    EXPECT_EQ(map.Lookup(5).type, 5);
}
