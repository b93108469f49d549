// SIMD members of the sub-pixel predictors: Lanes 4 for the MMX members, 8 for the SSE2 ones.

#include <array>

#include "codecs/vp6/ReconstructKernels.h"
#include "codecs/vp6/SimdRows.h"
#include "codecs/vp6/SubpelPrediction.h"
#include "codecs/vp6/SubpelSimd.h"

namespace vp6 {
namespace {

// rows x 8 outputs, pitch 8, through Filter (one of the two above) into bytes or 16-bit values.
template <int Lanes, typename Out, typename Filter>
void FilterRows(const std::uint8_t* source, int stride, int rows, Out* out, Filter filter) {
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < 8; col += Lanes) {
      const __m128i values = filter(source + row * stride + col);
      if constexpr (sizeof(Out) == 1)
        StorePixels<Lanes>(out + row * 8 + col, values);
      else
        StoreShorts<Lanes>(out + row * 8 + col, values);
    }
}

template <int Lanes, typename Out>
void Bicubic1D(const std::uint8_t* source, int stride, int step, const TapLanes<4>& taps, Out* out, int rows = 8) {
  FilterRows<Lanes>(source, stride, rows, out, [&](const std::uint8_t* p) { return BicubicLanes<Lanes>(p, step, taps); });
}

template <int Lanes, typename Out>
void Bilinear1D(const std::uint8_t* source, int stride, int step, const TapLanes<2>& taps, Out* out, int rows = 8) {
  FilterRows<Lanes>(source, stride, rows, out,
                    [&](const std::uint8_t* p) { return BilinearLanes<Lanes>(p, step, taps); });
}

// The 11-row intermediate stays bytes (clamped), as in the plain member.
template <int Lanes>
void Bicubic2D(const std::uint8_t* source, int stride, const TapLanes<4>& horizontal, const TapLanes<4>& vertical,
               std::uint8_t* out) {
  alignas(16) std::uint8_t rows[11 * 8];
  Bicubic1D<Lanes>(source - stride, stride, 1, horizontal, rows, 11);
  Bicubic1D<Lanes>(rows + 8, 8, 8, vertical, out);
}

template <int Lanes, typename Out>
void Bilinear2D(const std::uint8_t* source, int stride, const TapLanes<2>& horizontal, const TapLanes<2>& vertical,
                Out* out) {
  alignas(16) std::uint8_t rows[9 * 8];
  Bilinear1D<Lanes>(source, stride, 1, horizontal, rows, 9);
  Bilinear1D<Lanes>(rows, 8, 8, vertical, out);
}

template <int Lanes, typename Out>
void PredictBilinear(const std::uint8_t* first, const std::uint8_t* second, Out* out, int stride, int xfrac,
                     int yfrac) {
  const SubpelStart s = ResolveSubpelPointers(first, second, stride);
  switch (s.direction) {
    case SubpelDirection::Horizontal:
      return Bilinear1D<Lanes>(s.start, stride, 1, BilinearTapLanes[xfrac], out);
    case SubpelDirection::Vertical:
      return Bilinear1D<Lanes>(s.start, stride, stride, BilinearTapLanes[yfrac], out);
    case SubpelDirection::Diagonal:
      return Bilinear2D<Lanes>(s.start, stride, BilinearTapLanes[xfrac], BilinearTapLanes[yfrac], out);
    case SubpelDirection::None:
      return;
  }
}

// Into an 8x8 byte block; false when the pointers ask for no filter.
template <int Lanes>
bool PredictBicubic(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* block, int stride,
                    int xfrac, int yfrac, int filterSet) {
  const auto& taps = BicubicTapLanes[BicubicSetIndex(filterSet)];
  const SubpelStart s = ResolveSubpelPointers(first, second, stride);
  switch (s.direction) {
    case SubpelDirection::Horizontal:
      Bicubic1D<Lanes>(s.start, stride, 1, taps[xfrac], block);
      return true;
    case SubpelDirection::Vertical:
      Bicubic1D<Lanes>(s.start, stride, stride, taps[yfrac], block);
      return true;
    case SubpelDirection::Diagonal:
      Bicubic2D<Lanes>(s.start, stride, taps[xfrac], taps[yfrac], block);
      return true;
    case SubpelDirection::None:
      return false;
  }
  return false;
}

}  // namespace

// Both taps through a byte block, widened at the end.
void PredictSubpel8x8_MMX(const std::uint8_t* first, const std::uint8_t* second, std::int16_t* out, int stride,
                          int xfrac, int yfrac, bool useBicubic, int filterSet) {
  alignas(16) std::uint8_t block[64];
  if (useBicubic) {
    if (!PredictBicubic<4>(first, second, block, stride, xfrac, yfrac, filterSet)) return;
  } else {
    if (ResolveSubpelPointers(first, second, stride).direction == SubpelDirection::None) return;
    PredictBilinear<4>(first, second, block, stride, xfrac, yfrac);
  }
  CopyBlockToShorts_MMX(block, out, 8);
}

// Bicubic through a byte block; bilinear straight to 16-bit values.
void PredictSubpel8x8_SSE2(const std::uint8_t* first, const std::uint8_t* second, std::int16_t* out, int stride,
                           int xfrac, int yfrac, bool useBicubic, int filterSet) {
  if (!useBicubic) return PredictBilinear<8>(first, second, out, stride, xfrac, yfrac);
  alignas(16) std::uint8_t block[64];
  if (PredictBicubic<8>(first, second, block, stride, xfrac, yfrac, filterSet)) CopyBlockToShorts_MMX(block, out, 8);
}

void FilterBlockBilinear_MMX(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out, int stride,
                             int xfrac, int yfrac) {
  PredictBilinear<4>(first, second, out, stride, xfrac, yfrac);
}

void FilterBlockBilinear_SSE2(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out, int stride,
                              int xfrac, int yfrac) {
  PredictBilinear<8>(first, second, out, stride, xfrac, yfrac);
}

}  // namespace vp6
