/*
 * Checks the per-pixel temporal filter that replaces each new value by a weighted mean of itself
 * and recent values at the same position. A fixture owns the history and the reciprocal table, and
 * hands out a view for a given frame number. Calls must follow the frame order, because each one
 * reads the history that earlier calls wrote. The filter runs in place here, with one buffer as
 * both source and destination. The plain member is checked against worked values, and the SIMD
 * members against the plain one.
 */
#include "codecs/vp6/TemporalDenoise.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vp6 {
namespace {

// History and table for `size` positions, as the filter state lays them out.
struct DenoiseFixture {
  explicit DenoiseFixture(std::size_t size) : history(size * kDenoiseHistory + 32) { FillDenoiseReciprocals(table); }
  // The view points into this fixture's own vector and table, so it must not outlive the fixture.
  DenoiseView View(unsigned frame) { return {history.data(), table, frame}; }
  std::vector<std::uint8_t> history;
  std::int32_t table[kDenoiseReciprocals];
};

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::mt19937& rng, int low, int high) {
  std::uniform_int_distribution<int> value(low, high);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(value(rng));
  return bytes;
}

TEST(TemporalDenoise, ReciprocalTableHoldsSixtyFiveThousandFiveHundredThirtySixOverIndex) {
  std::int32_t table[kDenoiseReciprocals];
  FillDenoiseReciprocals(table);
  EXPECT_EQ(table[1], 65536);
  EXPECT_EQ(table[16], 4096);
  // The quotients are truncated: 65536 / 112 is 585.14 and 65536 / 254 is 258.02.
  EXPECT_EQ(table[112], 585);
  EXPECT_EQ(table[254], 258);
}

TEST(TemporalDenoise, StaticPictureStaysUnchanged) {
  std::mt19937 rng(3);
  const auto picture = RandomBytes(1000, rng, 0, 255);
  DenoiseFixture fixture(picture.size());
  // Ten frames are more than the history needs to fill, so both the start and the steady state are
  // covered.
  for (unsigned frame = 0; frame < 10; ++frame) {
    auto buffer = picture;
    TemporalDenoiseRows_C(fixture.View(frame), buffer.data(), buffer.data(), buffer.size(), 4);
    ASSERT_EQ(buffer, picture) << "frame " << frame;
  }
}

TEST(TemporalDenoise, FirstFramePassesUnchanged) {
  std::mt19937 rng(4);
  DenoiseFixture fixture(500);
  // These frames fill the history with unrelated noise. Frame number 0 must then ignore it, so a
  // restart needs no clearing of the buffer.
  for (unsigned frame = 0; frame < 5; ++frame) {
    auto buffer = RandomBytes(500, rng, 0, 255);
    TemporalDenoiseRows_C(fixture.View(frame), buffer.data(), buffer.data(), buffer.size(), 6);
  }
  const auto fresh = RandomBytes(500, rng, 0, 255);
  auto buffer = fresh;
  TemporalDenoiseRows_C(fixture.View(0), buffer.data(), buffer.data(), buffer.size(), 6);
  EXPECT_EQ(buffer, fresh);
}

TEST(TemporalDenoise, StrengthZeroKeepsAJumpOfThreeOrMore) {
  struct Case {
    int before, after, expected;
  };
  // A jump of 1 still weighs the old values (d = 1, weight 13); 2 gives d = 4, weight 4.
  const Case cases[] = {{100, 103, 103}, {100, 160, 160}, {100, 97, 97}, {100, 101, 100}, {0, 255, 255}};
  for (const Case& c : cases) {
    DenoiseFixture fixture(1);
    std::uint8_t value = static_cast<std::uint8_t>(c.before);
    for (unsigned frame = 0; frame < 7; ++frame)
      TemporalDenoiseRows_C(fixture.View(frame), &value, &value, 1, 0);
    value = static_cast<std::uint8_t>(c.after);
    TemporalDenoiseRows_C(fixture.View(7), &value, &value, 1, 0);
    EXPECT_EQ(value, c.expected) << c.before << " -> " << c.after;
  }
}

TEST(TemporalDenoise, WeightedMeanOfHistory) {
  // Six values of 100 and the new 101 at strength 0: d = 1, weight 13 each, 16 for the new one.
  DenoiseFixture fixture(1);
  std::uint8_t value = 100;
  for (unsigned frame = 0; frame < 6; ++frame) TemporalDenoiseRows_C(fixture.View(frame), &value, &value, 1, 0);
  value = 101;
  TemporalDenoiseRows_C(fixture.View(6), &value, &value, 1, 0);
  const unsigned weights = 6 * 13 + 16;
  const unsigned sum = 6 * 13 * 100 + 16 * 101;
  // Division is replaced by the truncated reciprocal: 65536 / 94 = 697, the sum is 9416, and 697 x
  // (9416 + 47) >> 16 gives 100. Adding half the weights rounds the mean to nearest.
  EXPECT_EQ(value, (65536 / weights) * (sum + weights / 2) >> 16);
}

// Every member gives the plain member's bytes and history, over odd sizes, many frames and
// strengths, on random, near-static and extreme pictures.
TEST(TemporalDenoise, SimdMembersMatchPlain) {
  const TemporalDenoiseRowsFn members[] = {TemporalDenoiseRows_MMX, TemporalDenoiseRows_SSE2};
  for (TemporalDenoiseRowsFn member : members) {
    for (int seed = 0; seed < 12; ++seed) {
      std::mt19937 rng(static_cast<unsigned>(seed));
      // Sizes run from 1 to 408 and are mostly not multiples of a SIMD register, so leftover
      // pixels are covered too. Even seeds use strengths up to 6, odd seeds 21 to 31.
      const std::size_t size = 1 + static_cast<std::size_t>(seed) * 37;
      const int strength = seed % 2 == 0 ? seed % 8 : 20 + seed;
      DenoiseFixture plain(size), simd(size);
      auto base = RandomBytes(size, rng, 0, 255);
      for (unsigned frame = 0; frame < 12; ++frame) {
        std::vector<std::uint8_t> picture;
        // Three kinds of picture alternate: full noise, the base picture shifted by at most 3 per
        // pixel, and pure 0 or 255. They mix small differences with the largest possible ones.
        if (frame % 3 == 0) {
          picture = RandomBytes(size, rng, 0, 255);
        } else if (frame % 3 == 1) {
          picture = base;
          for (auto& p : picture) p = static_cast<std::uint8_t>(std::clamp(p + static_cast<int>(rng() % 7) - 3, 0, 255));
        } else {
          picture = RandomBytes(size, rng, 0, 1);
          for (auto& p : picture) p = p ? 255 : 0;
        }
        auto expected = picture, actual = picture;
        TemporalDenoiseRows_C(plain.View(frame), expected.data(), expected.data(), size, strength);
        member(simd.View(frame), actual.data(), actual.data(), size, strength);
        ASSERT_EQ(actual, expected) << "seed " << seed << " frame " << frame;
        // A wrong history would show up only in later frames, so it is compared after each one.
        // The 32 extra bytes at the end are left out of the comparison.
        ASSERT_TRUE(std::equal(plain.history.begin(), plain.history.begin() + size * kDenoiseHistory,
                               simd.history.begin()));
      }
    }
  }
}

}  // namespace
}  // namespace vp6
