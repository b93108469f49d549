/*
 * Drives the map through its cells: GetOrAdd returns the address of a value slot for the test to
 * assign, while Lookup and Remove return the value itself. Shared pointers as values make
 * ownership countable, so a use count shows when the map has let go of an object.
 */
#include "NWMP/NWStrHashMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace NW {
namespace {

std::string Key(const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); }

struct Cached {
    explicit Cached(int v) : value(v) {}
    int value;
};
using Handle = std::shared_ptr<Cached>;

TEST(NWStrHashMap, GetOrAddMakesAnEmptyCell)
{
    NWStrHashMap<Handle> map;
    Handle* cell = map.GetOrAdd("live/a");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(*cell, nullptr);
    EXPECT_EQ(map.Lookup("live/a"), nullptr);
    *cell = std::make_shared<Cached>(4);
    EXPECT_EQ(map.Lookup("live/a")->value, 4);
    // An existing key yields the same address again, so the handle stored through the first call
    // is still in place.
    EXPECT_EQ(map.GetOrAdd("live/a"), cell);
}

TEST(NWStrHashMap, NullKeysUseTheSharedEmptyCell)
{
    NWStrHashMap<Handle> map;
    EXPECT_EQ(map.GetOrAdd(nullptr), map.GetOrAdd(nullptr));
    EXPECT_EQ(map.Lookup(nullptr), nullptr);
    EXPECT_EQ(map.Remove(nullptr), nullptr);
    // The shared cell belongs to no entry, so asking for it leaves the count at zero.
    EXPECT_EQ(map.GetCount(), 0u);
}

TEST(NWStrHashMap, RemoveReturnsTheHandle)
{
    NWStrHashMap<Handle> map;
    *map.GetOrAdd("k") = std::make_shared<Cached>(1);
    EXPECT_EQ(map.Remove("absent"), nullptr);
    EXPECT_EQ(map.GetCount(), 1u);
    Handle h = map.Remove("k");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->value, 1);
    // One owner means the map gave up its own reference on Remove instead of handing out a copy.
    EXPECT_EQ(h.use_count(), 1);
    EXPECT_EQ(map.Lookup("k"), nullptr);
}

TEST(NWStrHashMap, ClearAndDestructionDropTheHandles)
{
    auto object = std::make_shared<Cached>(2);
    {
        NWStrHashMap<Handle> map;
        *map.GetOrAdd("a") = object;
        *map.GetOrAdd("b") = object;
        // Three owners: the local pointer and the cells of "a" and "b".
        EXPECT_EQ(object.use_count(), 3);
        map.Clear();
        EXPECT_EQ(object.use_count(), 1);
        *map.GetOrAdd("c") = object;
    }
    // "c" was added after Clear, so this count depends on the destructor.
    EXPECT_EQ(object.use_count(), 1);
}

TEST(NWStrHashMap, IterationVisitsEveryEntry)
{
    NWStrHashMap<int*> map;
    int values[5];
    std::set<std::string> keys;
    for (int i = 0; i < 5; ++i) {
        keys.insert(Key("s", i));
        *map.GetOrAdd(Key("s", i).c_str()) = &values[i];
    }
    std::set<std::string> seen;
    for (auto* it = map.Begin(); it != map.End(); it = map.Next(it)) {
        seen.insert(std::string(it->GetKey(), it->GetKeyLength()));
        EXPECT_NE(NWStrHashMap<int*>::CellOf(it), nullptr);
    }
    EXPECT_EQ(seen, keys);
    NWStrHashMap<int*> empty;
    EXPECT_EQ(empty.Begin(), empty.End());
}

} // namespace
} // namespace NW
