// The plane scaler: tap counts and pass order from the sizes, the weight tables, exact copies at
// scale 1, replicated edges, and bytes that do not depend on the thread count.
#include "media/filters/ResizeScaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace ryxds {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Owns one scaler and checks both its creation and its destruction. Pass it by reference: a copy
// would destroy the same handle twice. After a failed creation the handle is null and the
// destructor leaves it alone.
struct Scaler {
  Scaler(int sw, int sh, int dw, int dh) {
    EXPECT_EQ(CreateResizeScaler(ResizeScaler::kKind, sw, sh, dw, dh, &handle), kScalerOk);
  }
  ~Scaler() {
    if (handle) {
      EXPECT_EQ(DestroyResizeScaler(handle), kScalerOk);
    }
  }
  // Context 0 can stand for the others where taps and scales matter, since the geometry test finds
  // those equal in every context.
  const ScalerContext& Context() const { return handle->contexts[0]; }
  ResizeScaler* handle = nullptr;
};

// Rows are packed without padding, so the stride equals the width. A seed gives the same bytes in
// every run, which makes a failure repeatable.
Bytes RandomPlane(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes plane(size);
  for (auto& b : plane) b = std::uint8_t(rng());
  return plane;
}

// The scale is destination over source but at most 1, and the tap count is 4 divided by it: 480 to
// 320 gives 2/3 and 6 taps, 1280 to 320 gives 0.25 and 16, and an upscale stays at 1 and 4.
struct Geometry {
  int sw, sh, dw, dh;
  int horizontalTaps, verticalTaps;
  double horizontalScale, verticalScale;
  bool verticalFirst;
};

class ScalerGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(ScalerGeometry, TapsScaleAndPassOrderFollowTheSizes) {
  const Geometry& g = GetParam();
  Scaler scaler(g.sw, g.sh, g.dw, g.dh);
  ASSERT_NE(scaler.handle, nullptr);
  EXPECT_EQ(scaler.handle->tag, 0x535F5050u);
  EXPECT_EQ(scaler.handle->kind, 2);
  for (int t = 0; t < ResizeScaler::kContexts; ++t) {
    const ScalerContext& c = scaler.handle->contexts[t];
    EXPECT_EQ(c.horizontalTaps, g.horizontalTaps);
    EXPECT_EQ(c.verticalTaps, g.verticalTaps);
    EXPECT_DOUBLE_EQ(c.horizontalScale, g.horizontalScale);
    EXPECT_DOUBLE_EQ(c.verticalScale, g.verticalScale);
    EXPECT_EQ(c.verticalFirst, g.verticalFirst);
    // Aligned 256-bit loads need addresses that are multiples of 32.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c.horizontalWeights) % 32, 0u);
    if (t > 0) {
      // Threads sharing a line buffer would overwrite each other's intermediate samples.
      EXPECT_NE(c.line, scaler.handle->contexts[0].line) << "each thread has a line buffer of its own";
    }
  }
}

// The expected order is the one with fewer taps times samples. For 1000x100 to 1000x50, horizontal
// first costs 1000*100*4 + 1000*50*8 = 800,000 and vertical first 1000*50*8 + 1000*50*4 = 600,000,
// so vertical goes first. For 100x1000 to 50x1000 the same sums favour horizontal.
INSTANTIATE_TEST_SUITE_P(
    Table, ScalerGeometry,
    ::testing::Values(Geometry{640, 480, 320, 240, 8, 8, 0.5, 0.5, false},      // equal costs: horizontal first
                      Geometry{320, 240, 640, 480, 4, 4, 1.0, 1.0, false},
                      Geometry{480, 270, 320, 180, 6, 6, 2.0 / 3, 2.0 / 3, false},  // 3:2
                      Geometry{100, 1000, 50, 1000, 8, 4, 0.5, 1.0, false},
                      Geometry{1000, 100, 1000, 50, 4, 8, 1.0, 0.5, true},
                      Geometry{1280, 720, 320, 180, 16, 16, 0.25, 0.25, false},
                      Geometry{64, 48, 64, 48, 4, 4, 1.0, 1.0, false}));

// The stored weights are the kernel's values normalised to 32767 and truncated, horizontally
// dividing first and vertically multiplying first.
TEST(ResizeScaler, WeightTablesHoldTheNormalisedKernel) {
  // Width and height are scaled alike, so both tables have the same taps and scale and one set of
  // expected weights serves both. The three ratios give 8, 4 and 6 taps.
  for (const auto& [sw, dw] : {std::pair{640, 320}, std::pair{320, 640}, std::pair{480, 320}}) {
    Scaler scaler(sw, sw, dw, dw);
    const ScalerContext& c = scaler.Context();
    const int taps = c.horizontalTaps;
    for (int p = 0; p < 256; ++p) {
      std::vector<double> w(std::size_t(taps), 0.0);
      double sum = 0;
      // Tap k lies 1 - taps / 2 + k samples from the base sample, less the phase in 256ths. With 4
      // taps at phase 128 the distances are -1.5, -0.5, 0.5 and 1.5, the weights -0.125, 0.625,
      // 0.625 and -0.125, stored as -4095, 20479, 20479 and -4095.
      for (int k = 0; k < taps; ++k) sum += w[std::size_t(k)] = CubicWeight((1 - taps / 2 + k - p / 256.0) * c.horizontalScale);
      int stored = 0;
      for (int k = 0; k < taps; ++k) {
        const double x = w[std::size_t(k)];
        // One unit of slack, because dividing or multiplying first can put a product on either
        // side of a whole number before it is truncated.
        ASSERT_NEAR(c.horizontalWeights[p * taps + k], std::trunc(x / sum * 32767), 1) << sw << " phase " << p;
        ASSERT_NEAR(c.verticalWeights[p * taps + k], std::trunc(x * 32767 / sum), 1) << sw << " phase " << p;
        stored += c.horizontalWeights[p * taps + k];
      }
      // Truncation moves each weight by less than 1, so the sum can be off by no more than the
      // number of taps.
      ASSERT_NEAR(stored, 32767, taps);
    }
  }
  EXPECT_DOUBLE_EQ(CubicWeight(0), 1);
  EXPECT_DOUBLE_EQ(CubicWeight(1), 0);
  // These values fit the cubic convolution kernel with parameter -1; the common -0.5 would give
  // 0.5625 here. The negative argument also checks that the kernel is symmetric.
  EXPECT_DOUBLE_EQ(CubicWeight(-0.5), 0.625);
  EXPECT_DOUBLE_EQ(CubicWeight(1.5), -0.125);
  EXPECT_DOUBLE_EQ(CubicWeight(2), 0);
  // Phase 0 at scale 1 takes the sample itself.
  Scaler up(32, 32, 64, 64);
  EXPECT_EQ(std::vector<std::int32_t>(up.Context().horizontalWeights, up.Context().horizontalWeights + 4),
            (std::vector<std::int32_t>{0, 32767, 0, 0}));
}

// Without a rounding term each pass loses the 1/32768 that the weights lack: at phase 0 a sample
// v comes out as max(v - 2, 0) after both passes.
TEST(ResizeScaler, PhaseZeroKeepsTheSampleLessTheMissingRounding) {
  const Bytes source = RandomPlane(64 * 48, 1);
  Bytes same(source.size());
  Scaler equal(64, 48, 64, 48);
  ASSERT_EQ(RunResizeScaler(equal.handle, source.data(), same.data(), 64, 64), kScalerOk);
  Bytes doubled(128 * 96);
  Scaler twice(64, 48, 128, 96);
  ASSERT_EQ(RunResizeScaler(twice.handle, source.data(), doubled.data(), 64, 128), kScalerOk);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // For example 200 * 32767 / 32768 = 199.99 truncates to 199, and the second pass makes it
      // 198. Samples of 0, 1 and 2 all end at 0.
      const int expected = std::max(source[std::size_t(y * 64 + x)] - 2, 0);
      ASSERT_EQ(same[std::size_t(y * 64 + x)], expected) << x << "," << y;
      // Output 2x falls exactly on source x, with no half-sample shift, so every second sample of
      // every second row is at phase 0. Those in between are interpolated and not compared.
      ASSERT_EQ(doubled[std::size_t(2 * y * 128 + 2 * x)], expected) << x << "," << y;
    }
}

// A random picture inside a buffer whose row padding and rows above and below are first 0, then
// 255: a tap that read outside the picture would change the result.
TEST(ResizeScaler, EdgeTapsReplicateTheEdgeSamples) {
  // The sizes cover both pass orders and an upscale, so edge handling is exercised whichever
  // direction runs first.
  for (const auto& [w, h, dw, dh] : {std::tuple{640, 480, 320, 240}, std::tuple{100, 1000, 50, 1000},
                                     std::tuple{1000, 100, 1000, 50}, std::tuple{64, 48, 150, 100}}) {
    // The 16 spare bytes after a row also lie just before the next one, so they catch reads past
    // the left edge as well as the right.
    const int stride = w + 16, margin = 16;
    const Bytes picture = RandomPlane(std::size_t(w) * h, unsigned(w + h));
    Scaler scaler(w, h, dw, dh);
    Bytes results[2];
    for (int fill : {0, 1}) {
      Bytes buffer(std::size_t(stride) * (h + 2 * margin), std::uint8_t(fill * 255));
      for (int y = 0; y < h; ++y)
        std::copy_n(picture.begin() + std::ptrdiff_t(y) * w, w, buffer.begin() + std::ptrdiff_t(margin + y) * stride);
      results[fill].assign(std::size_t(dw) * dh, 0);
      // The source pointer skips the rows above the picture, and the stride steps over the
      // padding.
      ASSERT_EQ(RunResizeScaler(scaler.handle, buffer.data() + margin * stride, results[fill].data(), stride, dw),
                kScalerOk);
    }
    EXPECT_EQ(results[0], results[1]) << w << "x" << h << " to " << dw << "x" << dh;
  }
}

TEST(ResizeScaler, OneThreadAndEightThreadsGiveTheSameBytes) {
  // Eight threads even on a busy machine.
  SetResizeDynamicThreads(false);
  for (const auto& [sw, sh, dw, dh] : {std::tuple{1280, 720, 640, 360}, std::tuple{640, 360, 320, 180},
                                       std::tuple{1000, 100, 1000, 50}, std::tuple{321, 243, 177, 301}}) {
    const Bytes source = RandomPlane(std::size_t(sw) * sh, unsigned(sw));
    // One scaler serves both runs, so nothing left in its contexts by the first may affect the
    // second.
    Scaler scaler(sw, sh, dw, dh);
    Bytes one(std::size_t(dw) * dh), eight(one.size());
    SetResizeThreadLimit(1);
    EXPECT_EQ(ResizeThreadLimit(), 1);
    RunResizeScaler(scaler.handle, source.data(), one.data(), sw, dw);
    SetResizeThreadLimit(8);
    RunResizeScaler(scaler.handle, source.data(), eight.data(), sw, dw);
    EXPECT_EQ(one, eight) << sw << "x" << sh << " to " << dw << "x" << dh;
  }
  // The limit is clamped to 1 through 8. It outlives this test, which leaves it at 8, and dynamic
  // threads are switched back on for whatever runs next.
  SetResizeThreadLimit(0);
  EXPECT_EQ(ResizeThreadLimit(), 1);
  SetResizeThreadLimit(99);
  EXPECT_EQ(ResizeThreadLimit(), 8);
  SetResizeDynamicThreads(true);
}

// A batch of planes (a picture's luma and both chroma planes, the chroma scaler serving two) gives
// the bytes of one run per plane, whichever pass order each scaler takes; a bad handle refuses the batch.
TEST(ResizeScaler, ABatchOfPlanesGivesTheBytesOfOneRunEach) {
  for (const auto& [sw, sh, dw, dh] : {std::tuple{1280, 720, 640, 360}, std::tuple{322, 242, 160, 480},
                                       std::tuple{1000, 100, 1000, 50}}) {
    Scaler luma(sw, sh, dw, dh), chroma(sw / 2, sh / 2, dw / 2, dh / 2);
    // All sizes are even, so a quarter of the luma size is exactly one chroma plane: 322 * 242 / 4
    // = 161 * 121.
    const Bytes y = RandomPlane(std::size_t(sw) * sh, 1), u = RandomPlane(y.size() / 4, 2), v = RandomPlane(y.size() / 4, 3);
    Bytes single[3] = {Bytes(std::size_t(dw) * dh), Bytes(std::size_t(dw / 2) * (dh / 2)), Bytes(std::size_t(dw / 2) * (dh / 2))};
    Bytes batched[3] = {single[0], single[1], single[2]};
    RunResizeScaler(luma.handle, y.data(), single[0].data(), sw, dw);
    RunResizeScaler(chroma.handle, u.data(), single[1].data(), sw / 2, dw / 2);
    RunResizeScaler(chroma.handle, v.data(), single[2].data(), sw / 2, dw / 2);
    // The last two jobs share one scaler and so its line buffers; any mixing of the two planes
    // there would show as a difference from the single runs.
    const ResizeJob jobs[] = {{luma.handle, y.data(), batched[0].data(), sw, dw},
                              {chroma.handle, u.data(), batched[1].data(), sw / 2, dw / 2},
                              {chroma.handle, v.data(), batched[2].data(), sw / 2, dw / 2}};
    ASSERT_EQ(RunResizeScalers(jobs, 3), kScalerOk);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(single[p], batched[p]) << sw << "x" << sh << " to " << dw << "x" << dh << ", plane " << p;
  }
  const ResizeJob bad{nullptr, nullptr, nullptr, 0, 0};
  EXPECT_EQ(RunResizeScalers(&bad, 1), kScalerBadHandle);
}

TEST(ResizeScaler, RefusesBadSizesKindsAndHandles) {
  // Starts as a non-null junk pointer, so the null check below proves that a refused creation
  // clears it.
  ResizeScaler* scaler = reinterpret_cast<ResizeScaler*>(std::uintptr_t{1});
  for (const auto& [sw, sh, dw, dh] : {std::tuple{0, 10, 10, 10}, std::tuple{10, -1, 10, 10},
                                       std::tuple{10, 10, 0, 10}, std::tuple{10, 10, 10, -5}}) {
    EXPECT_EQ(CreateResizeScaler(2, sw, sh, dw, dh, &scaler), kScalerBadSize);
    EXPECT_EQ(scaler, nullptr);
  }
  EXPECT_EQ(CreateResizeScaler(1, 10, 10, 5, 5, &scaler), kScalerBadKind);
  std::uint8_t plane[16] = {};
  // Besides null, the bad handles are a zero-filled block without the scaler's tag and the same
  // block one byte on, which is misaligned. The block is on the stack, so DestroyResizeScaler must
  // refuse it before freeing anything.
  alignas(8) std::uint8_t notAScaler[sizeof(ResizeScaler)] = {};
  for (ResizeScaler* bad : {static_cast<ResizeScaler*>(nullptr), reinterpret_cast<ResizeScaler*>(notAScaler),
                            reinterpret_cast<ResizeScaler*>(notAScaler + 1)}) {
    EXPECT_EQ(DestroyResizeScaler(bad), kScalerBadHandle);
    EXPECT_EQ(RunResizeScaler(bad, plane, plane, 4, 4), kScalerBadHandle);
  }
}

}  // namespace
}  // namespace ryxds
