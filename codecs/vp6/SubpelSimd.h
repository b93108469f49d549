#pragma once
// Tap tables and filter steps shared by the SIMD sub-pixel members: taps replicated over eight
// 16-bit lanes, and one filter step of Lanes (4 or 8) outputs.

#include <array>
#include <cstdint>

#include "codecs/vp6/SimdRows.h"
#include "codecs/vp6/SubpelTaps.h"

namespace vp6 {

// Taps replicated over eight 16-bit lanes, built from the plain tables at compile time.
template <int Count>
struct TapLanes {
  alignas(16) std::int16_t lanes[Count][8];
  __m128i Tap(int i) const { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[i])); }
};

template <int Count, typename Row>
constexpr TapLanes<Count> Replicate(const Row& taps) {
  TapLanes<Count> result{};
  for (int i = 0; i < Count; ++i)
    for (auto& lane : result.lanes[i]) lane = static_cast<std::int16_t>(taps[i]);
  return result;
}

constexpr auto BuildBilinearTapLanes() {
  std::array<TapLanes<2>, 8> table{};
  for (int k = 0; k < 8; ++k) table[k] = Replicate<2>(BilinearTaps[k]);
  return table;
}

constexpr auto BuildBicubicTapLanes() {
  std::array<std::array<TapLanes<4>, 8>, kBicubicFilterSets> table{};
  for (int set = 0; set < kBicubicFilterSets; ++set)
    for (int k = 0; k < 8; ++k) table[set][k] = Replicate<4>(BicubicTaps[set][k]);
  return table;
}

inline constexpr std::array<TapLanes<2>, 8> BilinearTapLanes = BuildBilinearTapLanes();
inline constexpr std::array<std::array<TapLanes<4>, 8>, kBicubicFilterSets> BicubicTapLanes = BuildBicubicTapLanes();

inline __m128i Rounding() { return _mm_set1_epi16(64); }

// Negative taps first, then the positive ones, with saturating sums: a sum saturates only where
// the exact value clamps to 255 anyway.
template <int Lanes>
__m128i BicubicLanes(const std::uint8_t* p, int step, const TapLanes<4>& taps) {
  __m128i sum = _mm_adds_epi16(_mm_mullo_epi16(LoadPixels<Lanes>(p - step), taps.Tap(0)),
                               _mm_mullo_epi16(LoadPixels<Lanes>(p + 2 * step), taps.Tap(3)));
  sum = _mm_adds_epi16(sum, _mm_mullo_epi16(LoadPixels<Lanes>(p), taps.Tap(1)));
  sum = _mm_adds_epi16(sum, _mm_mullo_epi16(LoadPixels<Lanes>(p + step), taps.Tap(2)));
  return _mm_srai_epi16(_mm_adds_epi16(sum, Rounding()), 7);
}

// At most 255 x 128 + 64: plain 16-bit arithmetic is exact.
inline __m128i BilinearLanes(__m128i a, __m128i b, const TapLanes<2>& taps) {
  const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, taps.Tap(0)), _mm_mullo_epi16(b, taps.Tap(1)));
  return _mm_srli_epi16(_mm_add_epi16(sum, Rounding()), 7);
}

template <int Lanes>
__m128i BilinearLanes(const std::uint8_t* p, int step, const TapLanes<2>& taps) {
  return BilinearLanes(LoadPixels<Lanes>(p), LoadPixels<Lanes>(p + step), taps);
}

}  // namespace vp6
