// Every predictor over random pictures with vectors that reach the edges of the padded reference
// planes, in every routine set. Each plane is its own exact allocation, so under ASan any read
// past the padding fails; the SIMD sets must also give the plain set's values.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

using ryxds::CpuFeatureFlags;

struct Plane {
  int width, height, border;
  std::vector<std::uint8_t> pixels;
  Plane(int w, int h, int b, std::mt19937& rng)
      : width(w), height(h), border(b), pixels(static_cast<std::size_t>((w + 2 * b) * (h + 2 * b))) {
    std::uniform_int_distribution<int> value(0, 255);
    const bool flatBands = rng() % 2 == 0;  // flat areas with steps exercise the edge filter
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>(flatBands ? (i / 5 % 3) * 60 + value(rng) % 8 : value(rng));
  }
  int Stride() const { return width + 2 * border; }
  const std::uint8_t* At(int x, int y) const { return pixels.data() + (y + border) * Stride() + x + border; }
};

// A vector component (in 1/unit pixels) whose full-pixel position from block position p lies in
// [low, high] (picture coordinates), often at the very ends.
int Component(std::mt19937& rng, int p, int low, int high, int unit) {
  std::uniform_int_distribution<int> any(low, high), pick(0, 3), fraction(0, unit - 1);
  const int choice = pick(rng);
  const int position = choice == 0 ? low : choice == 1 ? high : any(rng);
  const int offset = position - p, f = fraction(rng);
  if (offset > 0) return offset * unit + f;
  if (offset < 0) return offset * unit - f;
  return rng() % 2 ? f : -f;
}

struct Results {
  std::vector<std::int16_t> predictions;
  std::vector<std::uint32_t> errors;
};

// The reads of every predictor reach two pixels before and nine after the full-pixel position.
Results RunPredictors(const CpuFeatureFlags& features, unsigned seed) {
  SelectEncoderKernels(features);
  SelectPredictionFilters(features);
  const EncoderKernelSlots& k = EncoderKernels();
  std::mt19937 rng(seed);
  Results results;
  for (int picture = 0; picture < 4; ++picture) {
    const Plane luma(48, 32, 48, rng), chroma(24, 16, 24, rng), source(48, 32, 0, rng);
    for (int trial = 0; trial < 60; ++trial) {
      PredictionFilterSettings settings;
      settings.advancedProfile = rng() % 4 != 0;
      settings.filterMode = static_cast<int>(rng() % 3);
      settings.maxVectorLength = static_cast<int>(rng() % 8);
      settings.varianceThreshold = rng() % 2 ? 0 : rng() % 2000;
      settings.filterSelection = static_cast<int>(rng() % 16);
      settings.quantizerIndex = static_cast<int>(rng() % 64);
      for (const Plane* plane : {&luma, &chroma}) {
        const bool isLuma = plane == &luma;
        const int unit = isLuma ? 4 : 8, b = plane->border;
        const int bx = static_cast<int>(rng() % (plane->width / 8)) * 8,
                  by = static_cast<int>(rng() % (plane->height / 8)) * 8;
        const int x = Component(rng, bx, -b + 2, plane->width + b - 10, unit);
        const int y = Component(rng, by, -b + 2, plane->height + b - 10, unit);
        for (PredictBlockFn predictor : {PredictBlockPlain, PredictBlockFiltered}) {
          std::array<std::int16_t, 64> out{};
          predictor(settings, {plane->At(bx, by), plane->Stride(), x, y, isLuma}, out.data());
          results.predictions.insert(results.predictions.end(), out.begin(), out.end());
        }
      }
      // The motion search on luma: 16x16 areas, so the position stays 18 pixels inside the far edge.
      const int mx = static_cast<int>(rng() % 3) * 16, my = static_cast<int>(rng() % 2) * 16;
      const int x = Component(rng, mx, -46, 48 + 48 - 18, 4), y = Component(rng, my, -46, 32 + 48 - 18, 4);
      const ErrorBlock mb{source.At(mx, my), source.Stride(), luma.At(mx, my), luma.Stride()};
      std::array<std::uint32_t, 4> blockErrors{};
      results.errors.push_back(PredictMacroblockErrorBilinear(mb, x, y, settings.quantizerIndex, blockErrors.data()));
      results.errors.push_back(PredictMacroblockErrorEdgeAware(mb, x, y, settings.quantizerIndex, blockErrors.data()));
      const ReferencePointers p = VectorReferencePointers(mb.reference, mb.referenceStride, x, y);
      if (p.first != p.second)
        results.errors.push_back(k.FilteredBlockSad8(mb.source, mb.sourceStride, p.first, p.second, mb.referenceStride,
                                                     (x & 3) * 2, (y & 3) * 2, kFullSadThreshold));
      // Full-pixel SADs reach the padding's outermost pixels.
      const int fx = Component(rng, mx, -48, 48 + 48 - 16, 1), fy = Component(rng, my, -48, 32 + 48 - 16, 1);
      const std::uint8_t* r = luma.At(mx + fx, my + fy);
      results.errors.push_back(k.BlockSad16(mb.source, mb.sourceStride, r, luma.Stride(), 0, kFullSadThreshold));
      results.errors.push_back(k.BlockSad8(mb.source, mb.sourceStride, r + 8, luma.Stride(), 0, kFullSadThreshold));
      results.errors.push_back(k.BlockDiffVariance8(mb.source, mb.sourceStride, r, luma.Stride()));
    }
  }
  return results;
}

TEST(PredictorBorders, EverySetStaysInsideThePaddedPlanesAndMatchesThePlainSet) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const Results plain = RunPredictors(CpuFeatureFlags{}, seed);
    for (const CpuFeatureFlags& features :
         {CpuFeatureFlags{1, 0, 0}, CpuFeatureFlags{1, 1, 0}, CpuFeatureFlags{1, 1, 1}}) {
      const Results simd = RunPredictors(features, seed);
      ASSERT_EQ(simd.predictions, plain.predictions)
          << "seed " << seed << " set " << features.mmx << features.sse << features.sse2;
      ASSERT_EQ(simd.errors.size(), plain.errors.size());
      for (std::size_t i = 0; i < plain.errors.size(); ++i)
        ASSERT_EQ(simd.errors[i], plain.errors[i])
            << "seed " << seed << " measure " << i << " set " << features.mmx << features.sse << features.sse2;
    }
  }
}

}  // namespace
}  // namespace vp6
