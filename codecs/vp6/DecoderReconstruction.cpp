#include "codecs/vp6/DecoderReconstruction.h"

#include <cstdint>

#include "codecs/vp6/BlockPredictor.h"
#include "codecs/vp6/ModelTables.h"
#include "codecs/vp6/ReconstructKernels.h"
#include "codecs/vp6/SimdRows.h"

namespace vp6 {
namespace {

// Pixels around a predicted block that the filters may read: the edge-filtered copy reaches two
// before and two past it, the bicubic taps one more.
constexpr int kFetchMargin = 3;

std::uint8_t* Destination(DecoderState& d, const DecoderBlock& block) {
  return d.current.origin[block.plane] + block.offset;
}

const std::uint8_t* Reference(const BorderedFrame& frame, const DecoderBlock& block) {
  return frame.origin[block.plane] + block.offset;
}

template <typename BlockFn>
void ForEachBlock(DecoderState& d, BlockFn&& fn) {
  for (DecoderBlock& block : d.blocks) fn(block);
}

// Wrapping 16-bit sums saturated to bytes are ClampSum16.
void AddReferenceResidual_SSE2(std::uint8_t* destination, const std::uint8_t* reference,
                               const std::int16_t* residual, int stride) {
  for (int row = 0; row < 8; ++row)
    StorePixels(destination + row * stride,
                _mm_add_epi16(LoadPixels(reference + row * stride), LoadShorts(residual + row * 8)));
}

void AddPredictionResidual_SSE2(std::uint8_t* destination, const std::int16_t* prediction,
                                 const std::int16_t* residual, int stride) {
  for (int row = 0; row < 8; ++row)
    StorePixels(destination + row * stride,
                _mm_add_epi16(LoadShorts(prediction + row * 8), LoadShorts(residual + row * 8)));
}

// The reference block itself where the prediction is a plain copy of it: a full-pixel vector, and
// with the edge filter on, one that keeps the block on the reference's 8-pixel grid (no edge
// passes through it). Null otherwise.
const std::uint8_t* WholePixelSource(const PredictedBlock& block, bool edgeFiltered) {
  const int mask = block.luma ? 3 : 7, shift = block.luma ? 2 : 3;
  if ((block.x & mask) != 0 || (block.y & mask) != 0) return nullptr;
  const int x = FullPixelOffset(block.x, shift), y = FullPixelOffset(block.y, shift);
  if (edgeFiltered && ((x & 7) != 0 || (y & 7) != 0)) return nullptr;
  return block.reference + y * block.stride + x;
}

bool InsideReference(const DecoderState& d, const DecoderBlock& block) {
  const int shift = block.plane == 0 ? 2 : 3;
  const int x = block.column + FullPixelOffset(block.vector.x, shift);
  const int y = block.row + FullPixelOffset(block.vector.y, shift);
  const int border = d.last.PlaneBorder(block.plane);
  return x - kFetchMargin >= -border && x + 8 + kFetchMargin <= d.last.PlaneWidth(block.plane) + border &&
         y - kFetchMargin >= -border && y + 8 + kFetchMargin <= d.last.PlaneHeight(block.plane) + border;
}

PredictionFilterSettings FilterSettings(const FrameHeaderState& h) {
  PredictionFilterSettings s;
  s.advancedProfile = h.profile != 0;
  s.filterMode = h.filterMode;
  s.maxVectorLength = h.vectorLengthCode;
  s.varianceThreshold = static_cast<std::uint32_t>(h.varianceThreshold);
  s.filterSelection = h.filterSet;
  s.quantizerIndex = h.quantizerIndex;
  return s;
}

}  // namespace

void AddReferenceResidual(std::uint8_t* destination, int destinationStride, const std::uint8_t* source,
                          int sourceStride, const std::int16_t* residual) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      destination[row * destinationStride + col] = ClampSum16(source[row * sourceStride + col] + residual[row * 8 + col]);
}

void AddPredictionResidual(std::uint8_t* destination, int stride, const std::int16_t* prediction,
                           const std::int16_t* residual) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      destination[row * stride + col] = ClampSum16(prediction[row * 8 + col] + residual[row * 8 + col]);
}

const BorderedFrame& ModeReferenceFrame(const DecoderState& d, int mode) {
  return kModeReference[mode] == 2 ? d.golden : d.last;
}

void PrefetchReconstructionAreas(const DecoderState& d) {
  const bool intra = kModeReference[d.mode] == 0;
  const BorderedFrame& reference = ModeReferenceFrame(d, d.mode);
  for (int index = 0; index < kDecoderBlocks; ++index) {
    const DecoderBlock& b = d.blocks[index];
    // The right luma block of a pair shares the lines of the left one (its reference lines too
    // where the vectors are the same).
    const bool right = index == 1 || index == 3;
    if (!right)
      for (int row = 0; row < 8; ++row) __builtin_prefetch(d.current.origin[b.plane] + b.offset + row * b.stride, 1);
    if (intra || (right && b.vector == d.blocks[index - 1].vector)) continue;
    // Integer addresses: a vector not yet checked may point outside the plane, and a prefetch
    // never faults.
    const int shift = b.plane == 0 ? 2 : 3;
    const std::uintptr_t source = reinterpret_cast<std::uintptr_t>(reference.origin[b.plane] + b.offset) +
                                  static_cast<std::intptr_t>(FullPixelOffset(b.vector.y, shift)) * b.stride +
                                  FullPixelOffset(b.vector.x, shift);
    for (int row = 0; row < 8; ++row) __builtin_prefetch(reinterpret_cast<const void*>(source + row * b.stride));
  }
}

namespace decoder {

void ReconstructNoVector_C(DecoderState& d) {
  const BorderedFrame& reference = ModeReferenceFrame(d, d.mode);
  ForEachBlock(d, [&](DecoderBlock& b) {
    AddReferenceResidual(Destination(d, b), b.stride, Reference(reference, b), b.stride, b.residual);
  });
}

void ReconstructNoVector_MMX(DecoderState& d) {
  const BorderedFrame& reference = ModeReferenceFrame(d, d.mode);
  ForEachBlock(d, [&](DecoderBlock& b) { ReconstructAdd_MMX(Destination(d, b), Reference(reference, b), b.residual, b.stride); });
}

void ReconstructNoVector_SSE2(DecoderState& d) {
  const BorderedFrame& reference = ModeReferenceFrame(d, d.mode);
  ForEachBlock(d, [&](DecoderBlock& b) {
    AddReferenceResidual_SSE2(Destination(d, b), Reference(reference, b), b.residual, b.stride);
  });
}

void ReconstructIntra_C(DecoderState& d) {
  ForEachBlock(d, [&](DecoderBlock& b) { vp6::ReconstructIntra_C(Destination(d, b), b.residual, b.stride); });
}

// The block kernel packs with signed saturation and flips the top bit, eight pixels a row: what
// both SIMD sets do.
void ReconstructIntra_MMX(DecoderState& d) {
  ForEachBlock(d, [&](DecoderBlock& b) { vp6::ReconstructIntra_MMX(Destination(d, b), b.residual, b.stride); });
}

void ReconstructIntra_SSE2(DecoderState& d) { ReconstructIntra_MMX(d); }

namespace {

// Simd: whole-pixel blocks straight from the reference and the SSE2 sums, the plain bytes.
template <bool Simd>
void ReconstructFromVectors(DecoderState& d) {
  const BorderedFrame& reference = ModeReferenceFrame(d, d.mode);
  const FrameHeaderState& header = d.models.header;
  const PredictionFilterSettings settings = FilterSettings(header);
  const bool filtered = header.profile != 0 && header.edgeFilter != 0;
  ForEachBlock(d, [&](DecoderBlock& b) {
    if (!InsideReference(d, b)) {
      d.failed = true;
      return;
    }
    const PredictedBlock predicted{Reference(reference, b), b.stride, b.vector.x, b.vector.y, b.plane == 0};
    if constexpr (Simd) {
      if (const std::uint8_t* source = WholePixelSource(predicted, filtered))
        return AddReferenceResidual_SSE2(Destination(d, b), source, b.residual, b.stride);
    }
    if (filtered)
      PredictBlockFiltered(settings, predicted, d.prediction);
    else
      PredictBlockUnfiltered(settings, predicted, d.prediction);
    if constexpr (Simd)
      AddPredictionResidual_SSE2(Destination(d, b), d.prediction, b.residual, b.stride);
    else
      AddPredictionResidual(Destination(d, b), b.stride, d.prediction, b.residual);
  });
}

}  // namespace

void ReconstructWithVectors(DecoderState& d) { ReconstructFromVectors<false>(d); }

void ReconstructWithVectors_SSE2(DecoderState& d) { ReconstructFromVectors<true>(d); }

}  // namespace decoder
}  // namespace vp6
