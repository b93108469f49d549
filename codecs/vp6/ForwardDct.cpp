#include "codecs/vp6/ForwardDct.h"

#include <emmintrin.h>

#include "codecs/vp6/FixedPoint.h"
#include "codecs/vp6/SimdRows.h"
#include "codecs/vp6/Transpose8x8.h"

namespace vp6 {
namespace {

// (c x x) / 65536 truncated toward zero.
int P(int c, int x) {
  const std::int32_t product = Product32(c, x);
  return (product + (product < 0 ? 65535 : 0)) >> 16;
}

void ForwardDct1d(const int* x, int* y) {
  const int s07 = x[0] + x[7], s12 = x[1] + x[2], s34 = x[3] + x[4], s56 = x[5] + x[6];
  const int d07 = x[0] - x[7], d12 = x[1] - x[2], d34 = x[3] - x[4], d56 = x[5] - x[6];
  const int s0734 = s07 + s34, s1256 = s12 + s56;
  const int p1 = P(C4, s12 - s56), p2 = P(C4, d12 + d56);
  y[0] = P(C4, s0734 + s1256);
  y[4] = P(C4, s0734 - s1256);
  int a = d12 - d56, b = s07 - s34;
  y[2] = P(C6, a) + P(C2, b);
  y[6] = P(C6, b) - P(C2, a);
  a = p1 + d07;
  b = -(d34 + p2);
  y[1] = P(C1, a) - P(C7, b);
  y[7] = P(C1, b) + P(C7, a);
  a = d07 - p1;
  b = d34 - p2;
  y[3] = P(C3, a) - P(C5, b);
  y[5] = P(C3, b) + P(C5, a);
}

// P in 16-bit lanes: the exact high half (constants above 32767 as x times (c - 65536) plus x),
// plus one where a negative product has a non-zero low half.
template <int C>
__m128i PLanes(__m128i x) {
  const __m128i c = _mm_set1_epi16(static_cast<std::int16_t>(C > 32767 ? C - 65536 : C));
  __m128i high = _mm_mulhi_epi16(x, c);
  if (C > 32767) high = _mm_add_epi16(high, x);
  const __m128i low = _mm_mullo_epi16(x, c);
  const __m128i inexact = _mm_andnot_si128(_mm_cmpeq_epi16(low, _mm_setzero_si128()),
                                           _mm_cmplt_epi16(x, _mm_setzero_si128()));
  return _mm_sub_epi16(high, inexact);
}

void ForwardDct1dLanes(__m128i* r) {
  const __m128i s07 = _mm_add_epi16(r[0], r[7]), s12 = _mm_add_epi16(r[1], r[2]);
  const __m128i s34 = _mm_add_epi16(r[3], r[4]), s56 = _mm_add_epi16(r[5], r[6]);
  const __m128i d07 = _mm_sub_epi16(r[0], r[7]), d12 = _mm_sub_epi16(r[1], r[2]);
  const __m128i d34 = _mm_sub_epi16(r[3], r[4]), d56 = _mm_sub_epi16(r[5], r[6]);
  const __m128i s0734 = _mm_add_epi16(s07, s34), s1256 = _mm_add_epi16(s12, s56);
  const __m128i p1 = PLanes<C4>(_mm_sub_epi16(s12, s56)), p2 = PLanes<C4>(_mm_add_epi16(d12, d56));
  r[0] = PLanes<C4>(_mm_add_epi16(s0734, s1256));
  r[4] = PLanes<C4>(_mm_sub_epi16(s0734, s1256));
  __m128i a = _mm_sub_epi16(d12, d56), b = _mm_sub_epi16(s07, s34);
  r[2] = _mm_add_epi16(PLanes<C6>(a), PLanes<C2>(b));
  r[6] = _mm_sub_epi16(PLanes<C6>(b), PLanes<C2>(a));
  a = _mm_add_epi16(p1, d07);
  b = _mm_sub_epi16(_mm_setzero_si128(), _mm_add_epi16(d34, p2));
  r[1] = _mm_sub_epi16(PLanes<C1>(a), PLanes<C7>(b));
  r[7] = _mm_add_epi16(PLanes<C1>(b), PLanes<C7>(a));
  a = _mm_sub_epi16(d07, p1);
  b = _mm_sub_epi16(d34, p2);
  r[3] = _mm_sub_epi16(PLanes<C3>(a), PLanes<C5>(b));
  r[5] = _mm_add_epi16(PLanes<C3>(b), PLanes<C5>(a));
}

int HalveTowardZero(int v) { return (v + (v < 0 ? 1 : 0)) >> 1; }

}  // namespace

void ForwardDct8_C(const std::int16_t* input, std::int16_t* output) {
  int rows[64];
  for (int r = 0; r < 8; ++r) {
    int x[8];
    for (int k = 0; k < 8; ++k) x[k] = 2 * input[r * 8 + k];
    ForwardDct1d(x, rows + r * 8);
  }
  for (int u = 0; u < 8; ++u) {
    int x[8], y[8];
    for (int v = 0; v < 8; ++v) x[v] = rows[v * 8 + u];
    ForwardDct1d(x, y);
    for (int v = 0; v < 8; ++v) output[v * 8 + u] = static_cast<std::int16_t>(HalveTowardZero(static_cast<std::int16_t>(y[v])));
  }
}

void ForwardDct8_SSE2(const std::int16_t* input, std::int16_t* output) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = LoadShorts(input + 8 * i);
  // Lanes hold rows for the row pass, columns for the column pass.
  Transpose8x8(r);
  for (auto& lane : r) lane = _mm_add_epi16(lane, lane);
  ForwardDct1dLanes(r);
  Transpose8x8(r);
  ForwardDct1dLanes(r);
  for (int i = 0; i < 8; ++i) {
    const __m128i halved = _mm_srai_epi16(_mm_sub_epi16(r[i], _mm_srai_epi16(r[i], 15)), 1);
    StoreShorts(output + 8 * i, halved);
  }
}

}  // namespace vp6
