#include "codecs/vp6/BlockPredictor.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

PredictionKernels g_kernels;

int FullPelOffset(int v, int shift) { return (v < 0 ? v + (1 << shift) - 1 : v) >> shift; }

// Bilinear or bicubic from a source with its full-pel block at `source`.
void PredictFromSource(const std::uint8_t* source, int stride, MotionVector vector, int shift, bool bicubic,
                       int filterSet, std::int16_t* prediction) {
  const int mask = (1 << shift) - 1;
  const int fx = vector.x & mask;
  const int fy = vector.y & mask;
  const auto& kernels = PredictionKernelSlots();
  if (fx == 0 && fy == 0) {
    EncoderKernels().CopyBlockToShorts(source, prediction, stride);
    return;
  }
  const std::uint8_t* second =
      source + (fx != 0 ? (vector.x > 0 ? 1 : -1) : 0) + (fy != 0 ? (vector.y > 0 ? stride : -stride) : 0);
  const int scale = shift == 2 ? 2 : 1;  // luma fractions to eighth pel
  kernels.PredictSubpel8x8(source, second, prediction, stride, fx * scale, fy * scale, bicubic, filterSet);
}

bool UsesBicubic(const BlockPredictionOptions& options, MotionVector vector, const std::uint8_t* source,
                 int stride) {
  if (!options.advancedProfile) return false;
  switch (options.filterMode) {
    case 1:
      return true;
    case 2: {
      if (options.maxVectorLength > 0) {
        const int limit = 4 << (options.maxVectorLength - 1);
        if (std::abs(vector.x) > limit || std::abs(vector.y) > limit) return false;
      }
      return options.varianceThreshold == 0 ||
             SubsampledBlockVariance(source, stride) >= static_cast<std::uint32_t>(options.varianceThreshold);
    }
    default:
      return false;
  }
}

}  // namespace

void SelectPredictionKernels() {
  const ryxds::CpuFeatureFlags features = [] {
    ryxds::CpuFeatureFlags f;
    ryxds::GetSimdSupport(&f.mmx, &f.sse, &f.sse2);
    return f;
  }();
  switch (ChooseCommonSet(features)) {
    case RoutineSet::Sse2:
      g_kernels = {PredictSubpel8x8_SSE2, PredictionEdgeFilterCols_MMX, PredictionEdgeFilterRows_MMX};
      break;
    case RoutineSet::Mmx:
    case RoutineSet::Sse:
      g_kernels = {PredictSubpel8x8_MMX, PredictionEdgeFilterCols_MMX, PredictionEdgeFilterRows_MMX};
      break;
    case RoutineSet::Plain:
      g_kernels = {PredictSubpel8x8_C, PredictionEdgeFilterCols_C, PredictionEdgeFilterRows_C};
      break;
  }
}

const PredictionKernels& PredictionKernelSlots() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!g_kernels.PredictSubpel8x8) SelectPredictionKernels();
  });
  return g_kernels;
}

std::uint32_t SubsampledBlockVariance(const std::uint8_t* block, int stride) {
  std::uint32_t sum = 0, squares = 0;
  for (int r = 0; r < 8; r += 2)
    for (int c = 0; c < 8; c += 2) {
      const std::uint32_t v = block[r * stride + c];
      sum += v;
      squares += v * v;
    }
  return (16 * squares - sum * sum) >> 8;
}

void PredictBlockPlain(const BlockPredictionOptions&, const std::uint8_t* reference, int stride,
                       MotionVector vector, int shift, bool, std::int16_t* prediction) {
  const std::uint8_t* source =
      reference + FullPelOffset(vector.x, shift) + static_cast<std::ptrdiff_t>(FullPelOffset(vector.y, shift)) * stride;
  PredictFromSource(source, stride, vector, shift, false, 14, prediction);
}

void PredictBlockFiltered(const BlockPredictionOptions& options, const std::uint8_t* reference, int stride,
                          MotionVector vector, int shift, bool luma, std::int16_t* prediction) {
  const int xi = FullPelOffset(vector.x, shift);
  const int yi = FullPelOffset(vector.y, shift);
  const std::uint8_t* source = reference + xi + static_cast<std::ptrdiff_t>(yi) * stride;
  int sourceStride = stride;
  alignas(16) std::uint8_t area[12 * 16];
  if (options.advancedProfile) {
    const std::uint8_t* from = source - 2 * static_cast<std::ptrdiff_t>(stride) - 2;
    for (int r = 0; r < 12; ++r) std::memcpy(area + 16 * r, from + static_cast<std::ptrdiff_t>(r) * stride, 12);
    const int ex = (8 - (xi & 7)) & 7;
    const int ey = (8 - (yi & 7)) & 7;
    const auto& kernels = PredictionKernelSlots();
    if (ex != 0) kernels.PredictionEdgeFilterCols(options.quantizerIndex, area + 2 + ex, 16);
    if (ey != 0) kernels.PredictionEdgeFilterRows(options.quantizerIndex, area + 16 * (2 + ey), 16);
    source = area + 2 * 16 + 2;
    sourceStride = 16;
  }
  const bool bicubic = luma && UsesBicubic(options, vector, source, sourceStride);
  PredictFromSource(source, sourceStride, vector, shift, bicubic,
                    options.advancedProfile && luma ? options.filterSelection : 14, prediction);
}

}  // namespace vp6
