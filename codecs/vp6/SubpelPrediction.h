#pragma once
// 8x8 motion-compensated prediction at eighth-pixel positions from two reference pointers: the
// full-pixel block and the one a pixel (or a row, or both) toward the vector. Part of the
// bitstream semantics: every member gives exactly the plain member's values.

#include <cstdint>

namespace vp6 {

// 64 values, 8 a row. Bicubic taps come from set filterSet (0..16, low 8 bits counted; larger
// values take the last set), else bilinear taps. Equal pointers write nothing.
using PredictSubpel8x8Fn = void (*)(const std::uint8_t* first, const std::uint8_t* second, std::int16_t* out,
                                    int stride, int xfrac, int yfrac, bool useBicubic, int filterSet);
// Bilinear taps, 64 bytes 8 a row: the motion search's filter.
using FilterBlockBilinearFn = void (*)(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out,
                                       int stride, int xfrac, int yfrac);

void PredictSubpel8x8_C(const std::uint8_t* first, const std::uint8_t* second, std::int16_t* out, int stride, int xfrac,
                        int yfrac, bool useBicubic, int filterSet);
void PredictSubpel8x8_MMX(const std::uint8_t* first, const std::uint8_t* second, std::int16_t* out, int stride,
                          int xfrac, int yfrac, bool useBicubic, int filterSet);
void PredictSubpel8x8_SSE2(const std::uint8_t* first, const std::uint8_t* second, std::int16_t* out, int stride,
                           int xfrac, int yfrac, bool useBicubic, int filterSet);

void FilterBlockBilinear_C(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out, int stride,
                           int xfrac, int yfrac);
void FilterBlockBilinear_MMX(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out, int stride,
                             int xfrac, int yfrac);
void FilterBlockBilinear_SSE2(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out, int stride,
                              int xfrac, int yfrac);

// Which filter the pointer distance asks for, and where it starts: the lower of the two pointers,
// one pixel further left for a down-left (or up-right) diagonal.
enum class SubpelDirection { None, Horizontal, Vertical, Diagonal };
struct SubpelStart {
  SubpelDirection direction = SubpelDirection::None;
  const std::uint8_t* start = nullptr;
};
SubpelStart ResolveSubpelPointers(const std::uint8_t* first, const std::uint8_t* second, int stride);

// Runs oneD(start, step, fraction) or twoD(start) as the pointers ask; false when they ask for nothing.
template <typename OneD, typename TwoD>
bool ForSubpelDirection(const std::uint8_t* first, const std::uint8_t* second, int stride, int xfrac, int yfrac,
                        OneD oneD, TwoD twoD) {
  const SubpelStart s = ResolveSubpelPointers(first, second, stride);
  switch (s.direction) {
    case SubpelDirection::Horizontal:
      oneD(s.start, 1, xfrac);
      return true;
    case SubpelDirection::Vertical:
      oneD(s.start, stride, yfrac);
      return true;
    case SubpelDirection::Diagonal:
      twoD(s.start);
      return true;
    case SubpelDirection::None:
      break;
  }
  return false;
}

int BicubicSetIndex(int filterSet);

}  // namespace vp6
