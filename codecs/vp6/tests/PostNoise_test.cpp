// The added noise (its table by level, the clamp before the noise, one generator per decoder) and
// the level clamp of every set.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codecs/vp6/PostNoise.h"

namespace vp6::test {
namespace {

constexpr int kWidth = 40, kHeight = 6, kStride = 64;  // room for the SIMD members' whole steps

TEST(PostNoise, TableRangeFollowsTheLevel) {
  const struct {
    int level;
    int magnitude;
  } cases[] = {{63, 3}, {0, 5}};
  for (const auto& c : cases) {
    std::int8_t table[256];
    EXPECT_EQ(BuildNoiseTable(c.level, table), c.magnitude) << c.level;
    EXPECT_EQ(*std::min_element(table, table + 256), -c.magnitude);
    EXPECT_EQ(*std::max_element(table, table + 256), c.magnitude);
  }
  // Every level: a full table, symmetric (dropped entries are zeros), centred on 0.
  for (int level = 0; level < 64; ++level) {
    std::int8_t table[256];
    const int n = BuildNoiseTable(level, table);
    for (int v = 1; v <= n; ++v) EXPECT_EQ(std::count(table, table + 256, v), std::count(table, table + 256, -v)) << level;
  }
}

int LevelWithMagnitude(int magnitude) {
  for (int level = 0; level < 64; ++level) {
    std::int8_t table[256];
    if (BuildNoiseTable(level, table) == magnitude) return level;
  }
  return -1;
}

std::vector<std::uint8_t> Noised(PostAddNoiseFn noise, std::uint8_t value, int level, std::uint32_t seed) {
  std::vector<std::uint8_t> plane(kStride * kHeight, value);
  PostProcessRecord record;
  record.random.Seed(seed);
  noise(record, plane.data(), kWidth, kHeight, kStride, level);
  std::vector<std::uint8_t> visible;
  for (int r = 0; r < kHeight; ++r) visible.insert(visible.end(), plane.begin() + r * kStride, plane.begin() + r * kStride + kWidth);
  return visible;
}

// With N = 4, a 0 is first raised to 4 and a 255 lowered to 251: the same noise on 4 and 251
// gives the same pictures.
TEST(PostNoise, PixelsAreClampedBeforeTheNoise) {
  const int level = LevelWithMagnitude(4);
  ASSERT_GE(level, 0);
  for (PostAddNoiseFn noise : {PostAddNoise_C, PostAddNoise_MMX, PostAddNoise_SSE2}) {
    EXPECT_EQ(Noised(noise, 0, level, 9), Noised(noise, 4, level, 9));
    EXPECT_EQ(Noised(noise, 255, level, 9), Noised(noise, 251, level, 9));
    const std::vector<std::uint8_t> grey = Noised(noise, 128, level, 9);
    for (std::uint8_t g : grey) EXPECT_LE(std::abs(g - 128), 4);
    EXPECT_NE(grey, std::vector<std::uint8_t>(grey.size(), 128));
  }
}

TEST(PostNoise, DecodersWithOneSeedShareNothing) {
  PostProcessRecord a, b;
  a.random.Seed(21);
  b.random.Seed(21);
  std::vector<std::uint8_t> pa(kStride * kHeight, 100), pb = pa;
  PostAddNoise_C(a, pa.data(), kWidth, kHeight, kStride, 30);
  PostAddNoise_C(a, pa.data(), kWidth, kHeight, kStride, 30);  // a second run on one decoder
  PostAddNoise_C(b, pb.data(), kWidth, kHeight, kStride, 30);
  PostAddNoise_C(b, pb.data(), kWidth, kHeight, kStride, 30);
  EXPECT_EQ(pa, pb);
  std::vector<std::uint8_t> once(kStride * kHeight, 100);
  PostProcessRecord c;
  c.random.Seed(21);
  PostAddNoise_C(c, once.data(), kWidth, kHeight, kStride, 30);
  EXPECT_NE(once, pa);
}

TEST(PostNoise, LevelClampOfEverySet) {
  const struct {
    int in, out;
  } values[] = {{10, 16}, {240, 235}, {100, 100}, {16, 16}, {235, 235}, {0, 16}, {255, 235}};
  for (PostLevelClampFn clamp : {PostLevelClamp_C, PostLevelClamp_MMX, PostLevelClamp_SSE2}) {
    for (const auto& v : values) {
      std::vector<std::uint8_t> plane(kStride * kHeight, static_cast<std::uint8_t>(v.in));
      clamp(16, 20, plane.data(), kWidth, kHeight, kStride);
      EXPECT_EQ(plane[kStride + 7], v.out) << v.in;
    }
  }
  // The sets agree over random pictures for black + white up to 255; white 0 leaves the top alone.
  std::mt19937 rng(4);
  for (auto [black, white] : {std::pair{16, 20}, {3, 0}, {100, 155}, {0, 7}}) {
    std::vector<std::uint8_t> plane(kStride * kHeight);
    for (auto& p : plane) p = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> plain = plane, mmx = plane, sse2 = plane;
    PostLevelClamp_C(black, white, plain.data(), kWidth, kHeight, kStride);
    PostLevelClamp_MMX(black, white, mmx.data(), kWidth, kHeight, kStride);
    PostLevelClamp_SSE2(black, white, sse2.data(), kWidth, kHeight, kStride);
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c) {
        const int i = r * kStride + c;
        ASSERT_EQ(plain[i], mmx[i]);
        ASSERT_EQ(plain[i], sse2[i]);
        ASSERT_GE(plain[i], black);
        ASSERT_LE(plain[i], 255 - white);
      }
  }
}

}  // namespace
}  // namespace vp6::test
