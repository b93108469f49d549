// SIMD members of the sub-pixel predictors: Lanes 4 for the MMX members, 8 for the SSE2 ones.

#include <array>

#include "codecs/vp6/ReconstructKernels.h"
#include "codecs/vp6/SimdRows.h"
#include "codecs/vp6/SubpelPrediction.h"
#include "codecs/vp6/SubpelSimd.h"

namespace vp6 {
namespace {

// rows x 8 outputs, pitch 8, by a filter step of SubpelSimd.h: bytes (saturated) or 16-bit values.
template <int Lanes, typename Out, typename Filter>
void FilterRows(const std::uint8_t* source, int stride, int rows, Out* out, Filter filter) {
  // Four lanes take two steps for a row of 8, eight lanes take one.
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < 8; col += Lanes) {
      const __m128i values = filter(source + row * stride + col);
      // Only the branch that fits Out is instantiated, since each store takes a different output
      // pointer type.
      if constexpr (sizeof(Out) == 1)
        StorePixels<Lanes>(out + row * 8 + col, values);
      else
        StoreShorts<Lanes>(out + row * 8 + col, values);
    }
}

// Bytes only: the byte packing is the clamp to 0..255.
template <int Lanes>
void Bicubic1D(const std::uint8_t* source, int stride, int step, const TapLanes<4>& taps, std::uint8_t* out,
               int rows = 8) {
  // The filter step returns at most 32767 >> 7 = 255 but may return negative lanes. Those become 0
  // only when packed to bytes, which is why there is no 16-bit output here.
  FilterRows<Lanes>(source, stride, rows, out,
                    [&](const std::uint8_t* p) { return BicubicLanes<Lanes>(p, step, taps); });
}

template <int Lanes, typename Out>
void Bilinear1D(const std::uint8_t* source, int stride, int step, const TapLanes<2>& taps, Out* out, int rows = 8) {
  // A bilinear value already lies within 0 to 255, so both output types hold the same numbers.
  FilterRows<Lanes>(source, stride, rows, out,
                    [&](const std::uint8_t* p) { return BilinearLanes<Lanes>(p, step, taps); });
}

// The 11-row intermediate stays bytes (clamped), as in the plain member.
template <int Lanes>
void Bicubic2D(const std::uint8_t* source, int stride, const TapLanes<4>& horizontal, const TapLanes<4>& vertical,
               std::uint8_t* out) {
  alignas(16) std::uint8_t rows[11 * 8];
  // Starting one row up fills stored row 0 with source row -1, which the vertical pass needs above
  // its first output row; two extra rows follow below for its last one.
  Bicubic1D<Lanes>(source - stride, stride, 1, horizontal, rows, 11);
  // Pitch and step are both 8 because the intermediate rows are packed without gaps.
  Bicubic1D<Lanes>(rows + 8, 8, 8, vertical, out);
}

template <int Lanes, typename Out>
void Bilinear2D(const std::uint8_t* source, int stride, const TapLanes<2>& horizontal, const TapLanes<2>& vertical,
                Out* out) {
  alignas(16) std::uint8_t rows[9 * 8];
  // Nine rows, because the vertical pass blends row 7 with row 8.
  Bilinear1D<Lanes>(source, stride, 1, horizontal, rows, 9);
  Bilinear1D<Lanes>(rows, 8, 8, vertical, out);
}

template <int Lanes, typename Out>
bool PredictBilinear(const std::uint8_t* first, const std::uint8_t* second, Out* out, int stride, int xfrac,
                     int yfrac) {
  // False means that out was left untouched, so a caller that passes a local block must test the
  // result before reading it.
  return ForSubpelDirection(
      first, second, stride, xfrac, yfrac,
      [&](const std::uint8_t* start, int step, int fraction) {
        Bilinear1D<Lanes>(start, stride, step, BilinearTapLanes[fraction], out);
      },
      [&](const std::uint8_t* start) {
        Bilinear2D<Lanes>(start, stride, BilinearTapLanes[xfrac], BilinearTapLanes[yfrac], out);
      });
}

// Into an 8x8 byte block; false when the pointers ask for no filter.
template <int Lanes>
bool PredictBicubic(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* block, int stride, int xfrac,
                    int yfrac, int filterSet) {
  // The index is limited before the lookup, so no filterSet value can reach past the table. The
  // fractions have no such limit and must be 0 to 7.
  const auto& taps = BicubicTapLanes[BicubicSetIndex(filterSet)];
  return ForSubpelDirection(
      first, second, stride, xfrac, yfrac,
      [&](const std::uint8_t* start, int step, int fraction) {
        Bicubic1D<Lanes>(start, stride, step, taps[fraction], block);
      },
      [&](const std::uint8_t* start) { Bicubic2D<Lanes>(start, stride, taps[xfrac], taps[yfrac], block); });
}

}  // namespace

// Both taps through a byte block, widened at the end.
void PredictSubpel8x8_MMX(const std::uint8_t* first, const std::uint8_t* second, std::int16_t* out, int stride,
                          int xfrac, int yfrac, bool useBicubic, int filterSet) {
  // The block starts uninitialised and is filled only when a filter runs.
  alignas(16) std::uint8_t block[64];
  const bool written = useBicubic ? PredictBicubic<4>(first, second, block, stride, xfrac, yfrac, filterSet)
                                  : PredictBilinear<4>(first, second, block, stride, xfrac, yfrac);
  // Copying without this test would put indeterminate bytes into out, where the plain member
  // leaves out as it was.
  if (written) CopyBlockToShorts_MMX(block, out, 8);
}

// Bicubic through a byte block; bilinear straight to 16-bit values.
void PredictSubpel8x8_SSE2(const std::uint8_t* first, const std::uint8_t* second, std::int16_t* out, int stride,
                           int xfrac, int yfrac, bool useBicubic, int filterSet) {
  if (!useBicubic) {
    // The result can be dropped: the filter writes straight to out, and equal pointers then change
    // nothing, as in the plain member.
    PredictBilinear<8>(first, second, out, stride, xfrac, yfrac);
    return;
  }
  alignas(16) std::uint8_t block[64];
  // Bicubic needs the detour through bytes for its clamp at 0; widening afterwards keeps the
  // values. As above, the copy depends on the block having been written.
  if (PredictBicubic<8>(first, second, block, stride, xfrac, yfrac, filterSet)) CopyBlockToShorts_MMX(block, out, 8);
}

void FilterBlockBilinear_MMX(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out, int stride,
                             int xfrac, int yfrac) {
  // Here out is already a byte block, so no intermediate or widening is needed.
  PredictBilinear<4>(first, second, out, stride, xfrac, yfrac);
}

void FilterBlockBilinear_SSE2(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out, int stride,
                              int xfrac, int yfrac) {
  PredictBilinear<8>(first, second, out, stride, xfrac, yfrac);
}

}  // namespace vp6
