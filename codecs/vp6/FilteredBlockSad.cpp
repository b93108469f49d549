/*
 * Measures how far a source block is from a bilinearly filtered reference block, as a sum of
 * absolute differences. ResolveSubpelPointers turns the two reference pointers into a start
 * address and a filter direction, which decides whether rows, columns or both are filtered. The C
 * member filters into a temporary block and then compares; the SIMD members do both in one pass,
 * four or eight columns, two rows, or one sixteen-pixel row at a time. Only the C member hands the
 * threshold to a comparison; the others always return the full sum.
 */
#include "codecs/vp6/FilteredBlockSad.h"

#include <immintrin.h>

#include <array>

#include "codecs/vp6/BlockErrorKernels.h"
#include "codecs/vp6/SubpelPrediction.h"
#include "codecs/vp6/SubpelSimd.h"

namespace vp6 {
namespace {

// Filtering fused with the SAD, a row per step (Lanes columns at a time); the diagonal keeps the
// previous horizontally filtered row instead of a temporary block.
template <int Lanes>
std::uint32_t FilteredSad(const std::uint8_t* source, int sourceStride, const std::uint8_t* first,
                          const std::uint8_t* second, int stride, int xfrac, int yfrac) {
  const SubpelStart s = ResolveSubpelPointers(first, second, stride);
  // Both tap entries are looked up whatever the direction, so xfrac and yfrac must both be valid
  // table indices even when one goes unused.
  const TapLanes<2>& xTaps = BilinearTapLanes[xfrac];
  const TapLanes<2>& yTaps = BilinearTapLanes[yfrac];
  __m128i total = _mm_setzero_si128();
  // Four lanes need two passes, over columns 0 to 3 and then 4 to 7; eight lanes need one.
  for (int col = 0; col < 8; col += Lanes) {
    const std::uint8_t* p = s.start + col;
    auto horizontal = [&](int row) { return BilinearLanes<Lanes>(p + row * stride, 1, xTaps); };
    // Eight diagonal output rows need nine horizontally filtered ones, 0 to 8. Row 0 is made here
    // and each step adds the row below.
    __m128i previous = s.direction == SubpelDirection::Diagonal ? horizontal(0) : _mm_setzero_si128();
    for (int row = 0; row < 8; ++row) {
      __m128i predicted = _mm_setzero_si128();
      switch (s.direction) {
        case SubpelDirection::Horizontal:
          predicted = horizontal(row);
          break;
        case SubpelDirection::Vertical:
          predicted = BilinearLanes<Lanes>(p + row * stride, stride, yTaps);
          break;
        case SubpelDirection::Diagonal: {
          const __m128i next = horizontal(row + 1);
          predicted = BilinearLanes(previous, next, yTaps);
          // Kept as the upper row of the next step, so each row is filtered across only once per
          // pass.
          previous = next;
          break;
        }
        case SubpelDirection::None:
          break;
      }
      // Values 0..255 in 16-bit lanes, so the byte SAD of the packed rows is the SAD.
      const __m128i src = _mm_packus_epi16(LoadPixels<Lanes>(source + row * sourceStride + col), _mm_setzero_si128());
      // The upper eight bytes are zero on both sides, so the whole row's sum lands in the low
      // 64-bit half.
      total = _mm_add_epi64(total, _mm_sad_epu8(src, _mm_packus_epi16(predicted, _mm_setzero_si128())));
    }
  }
  // The low 32 bits are enough, since 64 pixels differ by at most 64 x 255 = 16320.
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(total));
}

// Rows p and p + stride, eight pixels each, in 16-bit lanes (the first row in the low half).
__attribute__((target("avx2"))) __m256i LoadRowPair(const std::uint8_t* p, int stride) {
  // Joins the two rows into 16 bytes before widening, so the first row fills the low 128 bits and
  // the second the high 128.
  return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride))));
}

// The SSE2 filter step on sixteen lanes.
__attribute__((target("avx2"))) __m256i BilinearPair(__m256i a, __m256i b, const TapLanes<2>& taps) {
  // The products and their sum stay in 16-bit lanes. With weights adding up to 128, which the
  // shift by 7 implies, the largest value is 255 x 128 + 64 = 32704, so nothing wraps.
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_set1_epi16(taps.lanes[0][0])),
                                       _mm256_mullo_epi16(b, _mm256_set1_epi16(taps.lanes[1][0])));
  // Adding 64 rounds to nearest: pixels 10 and 20 with weights 96 and 32 give 960 + 640 + 64 =
  // 1664, and 1664 / 128 = 13.
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(64)), 7);
}

// The second load starts one pixel to the right, so nine columns of each row are read.
__attribute__((target("avx2"))) __m256i HorizontalPair(const std::uint8_t* p, int stride, const TapLanes<2>& taps) {
  return BilinearPair(LoadRowPair(p, stride), LoadRowPair(p + 1, stride), taps);
}

// Sixteen pixels of a row in 16-bit lanes.
__attribute__((target("avx2"))) __m256i LoadRow16(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Reads 17 columns: sixteen from p and the one after them.
__attribute__((target("avx2"))) __m256i HorizontalRow16(const std::uint8_t* p, const TapLanes<2>& taps) {
  return BilinearPair(LoadRow16(p), LoadRow16(p + 1), taps);
}

}  // namespace

std::uint32_t FilteredBlockSad8_C(const std::uint8_t* source, int sourceStride, const std::uint8_t* first,
                                  const std::uint8_t* second, int stride, int xfrac, int yfrac,
                                  std::uint32_t threshold) {
  // Packed without gaps, hence the stride of 8 passed to the comparison below.
  std::array<std::uint8_t, 64> predicted{};
  FilterBlockBilinear_C(first, second, predicted.data(), stride, xfrac, yfrac);
  return BlockSad8_C(source, sourceStride, predicted.data(), 8, 0, threshold);
}

// Works in four-column strips and has no early exit; the unnamed last parameter only keeps the
// signature equal to the C member's.
std::uint32_t FilteredBlockSad8_MMX(const std::uint8_t* source, int sourceStride, const std::uint8_t* first,
                                    const std::uint8_t* second, int stride, int xfrac, int yfrac, std::uint32_t) {
  return FilteredSad<4>(source, sourceStride, first, second, stride, xfrac, yfrac);
}

// Same template as the four-lane member with all eight columns at once, so the threshold is
// ignored here as well.
std::uint32_t FilteredBlockSad8_SSE2(const std::uint8_t* source, int sourceStride, const std::uint8_t* first,
                                     const std::uint8_t* second, int stride, int xfrac, int yfrac, std::uint32_t) {
  return FilteredSad<8>(source, sourceStride, first, second, stride, xfrac, yfrac);
}

}  // namespace vp6

namespace vp6 {

// Two rows per step: the same filter arithmetic as the SSE2 member, lane for lane.
__attribute__((target("avx2"))) std::uint32_t FilteredBlockSad8_AVX2(const std::uint8_t* source, int sourceStride,
                                                                      const std::uint8_t* first,
                                                                      const std::uint8_t* second, int stride,
                                                                      int xfrac, int yfrac, std::uint32_t threshold) {
  const SubpelStart s = ResolveSubpelPointers(first, second, stride);
  if (s.direction == SubpelDirection::None)
    return FilteredBlockSad8_SSE2(source, sourceStride, first, second, stride, xfrac, yfrac, threshold);
  const TapLanes<2>& xTaps = BilinearTapLanes[xfrac];
  const TapLanes<2>& yTaps = BilinearTapLanes[yfrac];
  const std::uint8_t* p = s.start;
  __m128i total = _mm_setzero_si128();
  for (int row = 0; row < 8; row += 2) {
    const std::uint8_t* at = p + row * stride;
    __m256i predicted;
    switch (s.direction) {
      case SubpelDirection::Horizontal:
        predicted = HorizontalPair(at, stride, xTaps);
        break;
      case SubpelDirection::Vertical:
        // The second pair starts one row lower: for row 6 it blends rows 6 and 7 with rows 7 and
        // 8, so the reference must be readable one row below the block.
        predicted = BilinearPair(LoadRowPair(at, stride), LoadRowPair(at + stride, stride), yTaps);
        break;
      default:
        // Nothing is carried between steps here: the row shared by the two pairs is filtered
        // across twice, and so is the row where one step meets the next.
        predicted = BilinearPair(HorizontalPair(at, stride, xTaps), HorizontalPair(at + stride, stride, xTaps), yTaps);
        break;
    }
    // Packing the two 128-bit halves keeps the rows in order, bytes 0 to 7 for the first and 8 to
    // 15 for the second. A 256-bit pack works within each half and would need a permute
    // afterwards.
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(predicted), _mm256_extracti128_si256(predicted, 1));
    const std::uint8_t* src = source + row * sourceStride;
    // Laid out like the predicted bytes, first row low, so that each pixel is compared with its
    // own counterpart.
    const __m128i sourceBytes =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + sourceStride)));
    total = _mm_add_epi64(total, _mm_sad_epu8(sourceBytes, bytes));
  }
  // The byte SAD leaves one sum per eight bytes, here one per row, so the upper half must be added
  // to the lower before the low 32 bits are read.
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(total, _mm_unpackhi_epi64(total, total))));
}

}  // namespace vp6

namespace vp6 {

// A whole row of both blocks per step; the diagonal keeps the previous horizontally filtered row,
// as the eight-wide members do.
__attribute__((target("avx2"))) std::uint32_t FilteredBlockSad16x8_AVX2(const std::uint8_t* source, int sourceStride,
                                                                         const std::uint8_t* first,
                                                                         const std::uint8_t* second, int stride,
                                                                         int xfrac, int yfrac,
                                                                         std::uint32_t threshold) {
  // Resolved once from the left block's pointers: the right block lies 8 pixels on and shares its
  // direction and fractions.
  const SubpelStart s = ResolveSubpelPointers(first, second, stride);
  if (s.direction == SubpelDirection::None)
    return FilteredBlockSad8_SSE2(source, sourceStride, first, second, stride, xfrac, yfrac, threshold) +
           FilteredBlockSad8_SSE2(source + 8, sourceStride, first + 8, second + 8, stride, xfrac, yfrac, threshold);
  const TapLanes<2>& xTaps = BilinearTapLanes[xfrac];
  const TapLanes<2>& yTaps = BilinearTapLanes[yfrac];
  const std::uint8_t* p = s.start;
  // Primes the diagonal with row 0; the other directions never read it.
  __m256i previous = s.direction == SubpelDirection::Diagonal ? HorizontalRow16(p, xTaps) : _mm256_setzero_si256();
  __m128i total = _mm_setzero_si128();
  for (int row = 0; row < 8; ++row) {
    const std::uint8_t* at = p + row * stride;
    __m256i predicted;
    switch (s.direction) {
      case SubpelDirection::Horizontal:
        predicted = HorizontalRow16(at, xTaps);
        break;
      case SubpelDirection::Vertical:
        predicted = BilinearPair(LoadRow16(at), LoadRow16(at + stride), yTaps);
        break;
      default: {
        // Filtered from the row below, so the last step reads row 8, one past the block.
        const __m256i next = HorizontalRow16(at + stride, xTaps);
        predicted = BilinearPair(previous, next, yTaps);
        previous = next;
        break;
      }
    }
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(predicted), _mm256_extracti128_si256(predicted, 1));
    total = _mm_add_epi64(
        total, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + row * sourceStride)), bytes));
  }
  // The halves hold the left and right blocks' sums, and folding them returns a single total for
  // both, at most 128 x 255 = 32640.
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(total, _mm_unpackhi_epi64(total, total))));
}

}  // namespace vp6
