/*
 * Turns a motion vector into 64 predicted values: find the source pixels, then interpolate. The
 * three entry points differ in whether the source is the reference plane or an edge-smoothed
 * scratch copy, and in whether bicubic may be chosen. They meet in PredictFrom, which copies
 * whole-pixel blocks and otherwise passes two pointers and the fractions to the filter routine.
 */
#include "codecs/vp6/BlockPredictor.h"

#include <cstdlib>
#include <cstring>

#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

// The bilinear filter ignores the set; this one is what the simple profile passes.
constexpr int kSimpleProfileFilterSet = 14;

bool UseBicubic(const PredictionFilterSettings& settings, const PredictedBlock& block, const std::uint8_t* source,
                int stride) {
  if (!block.luma || !settings.advancedProfile) return false;
  switch (settings.filterMode) {
    case 1:
      return true;
    case 2: {
      if (settings.maxVectorLength != 0) {
        // In quarter pixels: a setting of 1 gives limit 4, one pixel, and 7 gives 256, or 64
        // pixels. A component equal to the limit still passes.
        const int limit = 1 << (settings.maxVectorLength + 1);
        if (std::abs(block.x) > limit || std::abs(block.y) > limit) return false;
      }
      return settings.varianceThreshold == 0 || SubsampledBlockVariance(source, stride) >= settings.varianceThreshold;
    }
    default:
      return false;
  }
}

const std::uint8_t* FullPixelSource(const PredictedBlock& block) {
  const int shift = block.luma ? 2 : 3;
  return block.reference + FullPixelOffset(block.y, shift) * block.stride + FullPixelOffset(block.x, shift);
}

// From source (the full-pixel position in the plane or in the filtered copy) with the fractions.
void PredictFrom(const PredictionFilterSettings& settings, const PredictedBlock& block, const std::uint8_t* source,
                 int stride, bool mayUseBicubic, std::int16_t* out) {
  const int mask = block.luma ? 3 : 7;
  // Masking a negative component counts the fraction from the lower pixel: luma x = -5 gives fx 3,
  // since -1.25 is -2 + 3/4, while source stands at -1 and second lies toward -2.
  const int fx = block.x & mask, fy = block.y & mask;
  if (fx == 0 && fy == 0) return EncoderKernels().CopyBlockToShorts(source, out, stride);
  const std::uint8_t* second = SecondFilterPointer(source, stride, block.x, block.y, mask);
  const int scale = block.luma ? 2 : 1;  // luma fractions to eighth pixels
  const bool bicubic = mayUseBicubic && UseBicubic(settings, block, source, stride);
  const int set = settings.advancedProfile ? settings.filterSelection : kSimpleProfileFilterSet;
  PredictionFilters().PredictSubpel8x8(source, second, out, stride, fx * scale, fy * scale, bicubic, set);
}

}  // namespace

// Shifting the magnitude rounds toward zero: -5 with shift 2 gives -1, where a plain arithmetic
// shift gives -2 and SecondFilterPointer would step away from the wanted position.
int FullPixelOffset(int component, int shift) { return component < 0 ? -((-component) >> shift) : component >> shift; }

const std::uint8_t* SecondFilterPointer(const std::uint8_t* first, int stride, int x, int y, int mask) {
  return first + ((x & mask) != 0 ? (x > 0 ? 1 : -1) : 0) + ((y & mask) != 0 ? (y > 0 ? stride : -stride) : 0);
}

const std::uint8_t* FetchEdgeFilteredPredictor(const std::uint8_t* block, int stride, int xi, int yi,
                                               int quantizerIndex, std::uint8_t* scratch) {
  const std::uint8_t* area = block + (yi - 2) * stride + (xi - 2);
  for (int row = 0; row < 12; ++row) std::memcpy(scratch + row * kScratchStride, area + row * stride, 12);
  // Distance from the block's first column or row to the next grid edge inside it: xi = 3 gives 5,
  // xi = -3 gives 3. At 0 no edge crosses the block, so that pass is skipped.
  const int ex = (8 - (xi & 7)) & 7, ey = (8 - (yi & 7)) & 7;
  const PredictionFilterSlots& filters = PredictionFilters();
  if (ex != 0) filters.PredictionEdgeFilterCols(quantizerIndex, scratch + 2 + ex, kScratchStride);
  if (ey != 0) filters.PredictionEdgeFilterRows(quantizerIndex, scratch + (2 + ey) * kScratchStride, kScratchStride);
  return scratch + 2 * kScratchStride + 2;
}

std::uint32_t SubsampledBlockVariance(const std::uint8_t* p, int stride) {
  std::uint32_t sum = 0, squares = 0;
  for (int row = 0; row < 8; row += 2)
    for (int col = 0; col < 8; col += 2) {
      const std::uint32_t v = p[row * stride + col];
      sum += v;
      squares += v * v;
    }
  // Eight pixels of 10 and eight of 20 give (16 * 4000 - 240 * 240) >> 8 = 25. Neither product
  // exceeds 16646400, so 32 bits suffice.
  return (16 * squares - sum * sum) >> 8;
}

void PredictBlockPlain(const PredictionFilterSettings& settings, const PredictedBlock& block, std::int16_t* out) {
  PredictFrom(settings, block, FullPixelSource(block), block.stride, false, out);
}

void PredictBlockUnfiltered(const PredictionFilterSettings& settings, const PredictedBlock& block, std::int16_t* out) {
  PredictFrom(settings, block, FullPixelSource(block), block.stride, true, out);
}

// The decoder filters reference areas only in the advanced profile; so must the encoder's picture.
void PredictBlockFiltered(const PredictionFilterSettings& settings, const PredictedBlock& block, std::int16_t* out) {
  if (!settings.advancedProfile) return PredictBlockPlain(settings, block, out);
  const int shift = block.luma ? 2 : 3;
  alignas(16) std::uint8_t scratch[kScratchSize];
  const std::uint8_t* source =
      FetchEdgeFilteredPredictor(block.reference, block.stride, FullPixelOffset(block.x, shift),
                                 FullPixelOffset(block.y, shift), settings.quantizerIndex, scratch);
  // The automatic mode measures its variance on the filtered copy here, not on the reference.
  PredictFrom(settings, block, source, kScratchStride, true, out);
}

}  // namespace vp6
