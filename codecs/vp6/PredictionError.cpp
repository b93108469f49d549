/*
 * Scores a motion vector by how much the source block differs from its prediction. The vector is
 * split into a full-pixel pointer and a quarter-pixel fraction, and the block is interpolated only
 * if there is a fraction. The macroblock versions apply this to four luma blocks and add up the
 * results. The edge-aware path differs only in reading from a filtered copy of the reference.
 */
#include "codecs/vp6/PredictionError.h"

#include "codecs/vp6/BlockPredictor.h"
#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

// The search filter's prediction of the vector from reference (plane or filtered copy) against source.
std::uint32_t ErrorFrom(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference, int stride, int x,
                        int y) {
  // The reference already stands at the full-pixel position, so no whole-pixel offset is added
  // here.
  const EncoderKernelSlots& kernels = EncoderKernels();
  // Without a fraction in x or y the reference is compared directly, saving the interpolation.
  if ((x & 3) == 0 && (y & 3) == 0) return kernels.BlockDiffVariance8(source, sourceStride, reference, stride);
  const std::uint8_t* second = SecondFilterPointer(reference, stride, x, y, 3);
  alignas(16) std::uint8_t predicted[64];
  // Doubling turns quarters into eighths: x = 5, y = 2 has fractions 1 and 2, passed as 2 and 4.
  // The prediction is packed in rows of 8, hence the stride below.
  kernels.FilterBlockBilinear(reference, second, predicted, stride, (x & 3) * 2, (y & 3) * 2);
  return kernels.BlockDiffVariance8(source, sourceStride, predicted, 8);
}

template <typename BlockError>
std::uint32_t SumOfLumaBlocks(const ErrorBlock& macroblock, std::uint32_t* blockErrors, BlockError blockError) {
  // Needs room for four entries in blockErrors; b = 3 is the block at row 8, column 8.
  std::uint32_t total = 0;
  for (int b = 0; b < 4; ++b) {
    const int row = (b / 2) * 8, col = (b % 2) * 8;
    const ErrorBlock block{macroblock.source + row * macroblock.sourceStride + col, macroblock.sourceStride,
                           macroblock.reference + row * macroblock.referenceStride + col, macroblock.referenceStride};
    blockErrors[b] = blockError(block);
    total += blockErrors[b];
  }
  return total;
}

}  // namespace

ReferencePointers VectorReferencePointers(const std::uint8_t* reference, int stride, int x, int y) {
  // For x = 7, y = 9 this is one pixel right and two lines down, leaving fractions 3 and 1.
  const std::uint8_t* first = reference + FullPixelOffset(y, 2) * stride + FullPixelOffset(x, 2);
  return {first, SecondFilterPointer(first, stride, x, y, 3)};
}

std::uint32_t BlockPredictionError(const ErrorBlock& block, int x, int y) {
  const ReferencePointers p = VectorReferencePointers(block.reference, block.referenceStride, x, y);
  return ErrorFrom(block.source, block.sourceStride, p.first, block.referenceStride, x, y);
}

std::uint32_t BlockPredictionErrorEdgeAware(const ErrorBlock& block, int x, int y, int quantizerIndex) {
  // Backs the filtered copy, so it has to live until ErrorFrom has finished; the copy is read with
  // kScratchStride, not the reference's stride.
  alignas(16) std::uint8_t scratch[kScratchSize];
  const std::uint8_t* copy = FetchEdgeFilteredPredictor(block.reference, block.referenceStride, FullPixelOffset(x, 2),
                                                        FullPixelOffset(y, 2), quantizerIndex, scratch);
  return ErrorFrom(block.source, block.sourceStride, copy, kScratchStride, x, y);
}

// The quantizer index is ignored; it is there so that both versions fit PredictMacroblockErrorFn.
std::uint32_t PredictMacroblockErrorBilinear(const ErrorBlock& macroblock, int x, int y, int,
                                             std::uint32_t* blockErrors) {
  return SumOfLumaBlocks(macroblock, blockErrors, [&](const ErrorBlock& b) { return BlockPredictionError(b, x, y); });
}

std::uint32_t PredictMacroblockErrorEdgeAware(const ErrorBlock& macroblock, int x, int y, int quantizerIndex,
                                              std::uint32_t* blockErrors) {
  return SumOfLumaBlocks(macroblock, blockErrors,
                         [&](const ErrorBlock& b) { return BlockPredictionErrorEdgeAware(b, x, y, quantizerIndex); });
}

}  // namespace vp6
