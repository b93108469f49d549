/*
 * Checks random ids and raw random bytes for length, alphabet, even spread and uniqueness across
 * threads. The results are random, so the limits are set wide enough that a sound generator
 * practically never fails.
 */
#include "NWMP/NWRandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace NW {
namespace {

const std::string kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(NWRandom, IdHasTheLengthAndAlphabetAndWritesNothingMore)
{
    char buffer[12];
    // The filler is not in the alphabet, so a write past the eighth character, a terminator
    // included, shows up.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(nw_make_random_id(buffer, 8), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(kAlphabet.find(buffer[i]), std::string::npos) << buffer[i];
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(buffer[i], '#');
}

TEST(NWRandom, ConcurrentServerIdsDoNotRepeat)
{
    // With the time-seeded generator, ids drawn in the same microsecond on several
    // threads came out equal.
    constexpr int kThreads = 8;
    // That makes 16000 ids out of 62^8, about 2.2e14, so a chance repeat is far below one in a
    // million.
    constexpr int kPerThread = 2000;
    std::vector<std::vector<std::string>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            char id[8];
            for (int i = 0; i < kPerThread; ++i) {
                nw_make_random_id(id, sizeof(id));
                // The id has no terminator, so its length must be passed. Each thread fills only
                // its own list and needs no lock.
                ids[t].emplace_back(id, sizeof(id));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    std::set<std::string> unique;
    for (const auto& list : ids)
        unique.insert(list.begin(), list.end());
    EXPECT_EQ(unique.size(), size_t(kThreads * kPerThread));
}

// A random byte taken mod 62 would favour eight characters, since 256 is 4 * 62 + 8. Each would
// come up about 2422 times, well outside the 250 allowed.
TEST(NWRandom, CharactersAreEvenlyDrawn)
{
    std::vector<int> counts(128, 0);
    std::vector<char> id(62 * 2000);
    nw_make_random_id(id.data(), static_cast<uint32_t>(id.size()));
    for (char c : id)
        ++counts[static_cast<unsigned char>(c)];
    // Expected 2000 each; a mod-62 draw gave the first eight characters 25% more.
    for (char c : kAlphabet)
        EXPECT_NEAR(counts[static_cast<unsigned char>(c)], 2000, 250) << c;
}

TEST(NWRandom, BytesFillTheBuffer)
{
    std::vector<uint8_t> a(64, 0), b(64, 0);
    EXPECT_EQ(nw_make_random_bytes(a.data(), 64), 64u);
    nw_make_random_bytes(b.data(), 64);
    EXPECT_NE(a, b);
    EXPECT_EQ(nw_make_random_bytes(nullptr, 0), 0u);
}

} // namespace
} // namespace NW
