/*
 * Transforms an 8x8 block of residuals by a one-dimensional pass over the rows and another over
 * the columns of the result. The plain member uses int arithmetic and the SSE2 member 16-bit
 * lanes, so a change to rounding or term order has to be made in both.
 */
#include "codecs/vp6/ForwardDct.h"

#include <emmintrin.h>

#include "codecs/vp6/FixedPoint.h"
#include "codecs/vp6/SimdRows.h"
#include "codecs/vp6/ForwardDctLanes.h"

namespace vp6 {
namespace {

// (c x x) / 65536 truncated toward zero.
int P(int c, int x) {
  const std::int32_t product = Product32(c, x);
  // The shift alone rounds down, so negative products get 65535 first: -1 then gives 0 and -65536
  // gives -1.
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

int HalveTowardZero(int v) { return (v + (v < 0 ? 1 : 0)) >> 1; }

}  // namespace

void ForwardDct8_C(const std::int16_t* input, std::int16_t* output) {
  int rows[64];
  for (int r = 0; r < 8; ++r) {
    int x[8];
    // The doubling carries one more bit through the truncating products; HalveTowardZero takes it
    // out after the column pass.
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
  ForwardDctLanes(r);
  for (int i = 0; i < 8; ++i) StoreShorts(output + 8 * i, r[i]);
}

}  // namespace vp6
