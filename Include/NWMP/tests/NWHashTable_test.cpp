/*
 * Checks the hash functions against known values and zlib's crc32, then drives the table through
 * Set, Get, iteration and Clear. A key is passed as a pointer and a length, and a length of -1
 * means it is measured up to the terminating zero. Values are small numbers cast to pointers, so
 * no memory stands behind them. They start at 1, because setting a null value removes the key.
 */
#include "NWMP/NWHashTable.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <string>

namespace NW {
namespace {

std::string Key(const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); }

void* Val(intptr_t n) { return reinterpret_cast<void*>(n); }

TEST(NWHash, Times33OfSmallKeys)
{
    // The hash takes its length from a variable because it writes a measured length back into it.
    int length = 1;
    EXPECT_EQ(nw_hash_times33("a", length), 97u);
    length = 2;
    EXPECT_EQ(nw_hash_times33("ab", length), 97u * 33 + 98);
    length = -1;
    // With -1 the text is measured as two bytes, so the result is that of "ab" with length 2: 97 *
    // 33 + 98 = 3299.
    EXPECT_EQ(nw_hash_times33("ab", length), 3299u);
    EXPECT_EQ(length, 2); // the measured length comes back
}

TEST(NWHash, CrcKindsMatchZlib)
{
    // The keys include an empty one and one with a zero byte and bytes above 0x7F, which would
    // expose a hash that stops at zero or sign-extends its input.
    const std::string keys[] = {"", "a", "123456789", "rtmp://localhost/live/stream", std::string("\x00\xFF\x80", 3),
                                std::string(1000, 'x')};
    for (const std::string& key : keys) {
        uLong expected = crc32(0L, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size()));
        for (int kind : {1, 2}) {
            int length = static_cast<int>(key.size());
            EXPECT_EQ(nw_hash_for_kind(kind)(key.data(), length), expected) << kind << " " << key.size();
        }
    }
    int length = 9;
    EXPECT_EQ(nw_hash_crc32("123456789", length), 0xCBF43926u); // the standard check value
}

TEST(NWHash, UnknownKindsAreTimes33)
{
    EXPECT_EQ(nw_hash_for_kind(0), &nw_hash_times33);
    EXPECT_EQ(nw_hash_for_kind(7), &nw_hash_times33);
}

TEST(NWHashTable, GrowsWhenTheCountPassesTheCapacity)
{
    NWHashTable table;
    EXPECT_EQ(table.GetCapacity(), 15u);
    std::string keys[40];
    for (int i = 0; i < 40; ++i) {
        keys[i] = Key("key", i);
        table.Set(keys[i].c_str(), -1, Val(i + 1));
        uint32_t count = static_cast<uint32_t>(i + 1);
        // The capacity is one less than the bucket count: entry 15 still fits 16 buckets, entry 16
        // brings 32 and entry 32 brings 64.
        uint32_t expected = count <= 15 ? 15 : count <= 31 ? 31 : 63; // 16, 32, 64 buckets
        EXPECT_EQ(table.GetCapacity(), expected) << count;
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(table.Get(keys[i].c_str(), -1), Val(i + 1));
    EXPECT_EQ(table.GetCount(), 40u);
}

TEST(NWHashTable, TrailingZeroMattersOnlyWithGivenLengths)
{
    NWHashTable table;
    table.Set("ab\0", 3, Val(1));
    table.Set("ab", 2, Val(2));
    EXPECT_EQ(table.Get("ab\0", 3), Val(1));
    EXPECT_EQ(table.Get("ab", 2), Val(2));
    EXPECT_EQ(table.Get("ab\0", -1), Val(2)); // both measured as "ab"
    EXPECT_EQ(table.GetCount(), 2u);
}

TEST(NWHashTable, NullValueRemovesAndTheEntryIsReused)
{
    NWHashTable table;
    table.Set("stream", -1, Val(1));
    table.Set("stream", -1, nullptr);
    EXPECT_EQ(table.Get("stream", -1), nullptr);
    EXPECT_EQ(table.GetCount(), 0u);
    table.Set("absent", -1, nullptr); // nothing to remove
    table.Set("strea", -1, Val(2));   // a shorter key fits the freed key buffer
    EXPECT_EQ(table.Get("strea", -1), Val(2));
    table.Set("strea", -1, Val(3));   // replacing keeps one entry
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(table.Get("strea", -1), Val(3));
}

TEST(NWHashTable, IterationMayRemoveTheVisitedEntry)
{
    NWHashTable table;
    std::set<std::string> keys;
    for (int i = 0; i < 100; ++i) {
        keys.insert(Key("k", i));
        // The temporary key string dies with this statement, yet the loop below reads the key back
        // from the table.
        table.Set(Key("k", i).c_str(), -1, Val(i + 1));
    }
    std::set<std::string> seen;
    for (NWHashTable::Iterator* it = table.First(); it != nullptr; it = table.Next(it)) {
        std::string key(it->GetKey(), it->GetKeyLength());
        // The insert reports false for a key already seen, so an entry visited twice fails here.
        EXPECT_TRUE(seen.insert(key).second) << key;
        table.Set(key.c_str(), -1, nullptr);
    }
    EXPECT_EQ(seen, keys);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.First(), nullptr);
}

TEST(NWHashTable, IteratorFromACallersPool)
{
    NWHashTable table;
    table.Set("x", -1, Val(1));
    StackMemPool pool;
    NWHashTable::Iterator* own = table.First();
    NWHashTable::Iterator* pooled = table.First(&pool);
    ASSERT_NE(pooled, nullptr);
    // The pooled iterator has to be a separate object from the one that First returns without a
    // pool.
    EXPECT_NE(pooled, own);
    EXPECT_EQ(pooled->GetValue(), Val(1));
    EXPECT_EQ(table.Next(pooled), nullptr);
}

TEST(NWHashTable, ClearEmptiesAndRecyclesEntries)
{
    NWHashTable table(1);
    for (int i = 0; i < 20; ++i)
        table.Set(Key("key", i).c_str(), -1, Val(i + 1));
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.Get("key3", -1), nullptr);
    table.Set("key3", -1, Val(9));
    EXPECT_EQ(table.Get("key3", -1), Val(9));
}

} // namespace
} // namespace NW
