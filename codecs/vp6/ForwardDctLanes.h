#pragma once
// The SIMD forward transform on eight registers of 16-bit lanes: one block in 128-bit registers,
// two in 256-bit ones (a block per half). Equals the plain member for every block of residuals in
// -255..255.

#include "codecs/vp6/FixedPoint.h"
#include "codecs/vp6/LaneOps.h"
#include "codecs/vp6/Transpose8x8.h"

namespace vp6 {
namespace {  // NOLINT: internal linkage, as the lane operations

// (c x x) / 65536 truncated toward zero in 16-bit lanes: the exact high half (constants above
// 32767 as x times (c - 65536) plus x), plus one where a negative product has a non-zero low half.
template <int C, typename V>
[[gnu::always_inline]] inline V PLanes(V x) {
  const V c = Broadcast16(x, static_cast<short>(C > 32767 ? C - 65536 : C));
  V high = MulHi16(x, c);
  if (C > 32767) high = Add16(high, x);
  return Sub16(high, AndNot(IsZero16(MulLo16(x, c)), IsNegative16(x)));
}

template <typename V>
[[gnu::always_inline]] inline void ForwardDct1dLanes(V* r) {
  const V s07 = Add16(r[0], r[7]), s12 = Add16(r[1], r[2]);
  const V s34 = Add16(r[3], r[4]), s56 = Add16(r[5], r[6]);
  const V d07 = Sub16(r[0], r[7]), d12 = Sub16(r[1], r[2]);
  const V d34 = Sub16(r[3], r[4]), d56 = Sub16(r[5], r[6]);
  const V s0734 = Add16(s07, s34), s1256 = Add16(s12, s56);
  const V p1 = PLanes<C4>(Sub16(s12, s56)), p2 = PLanes<C4>(Add16(d12, d56));
  r[0] = PLanes<C4>(Add16(s0734, s1256));
  r[4] = PLanes<C4>(Sub16(s0734, s1256));
  V a = Sub16(d12, d56), b = Sub16(s07, s34);
  r[2] = Add16(PLanes<C6>(a), PLanes<C2>(b));
  r[6] = Sub16(PLanes<C6>(b), PLanes<C2>(a));
  a = Add16(p1, d07);
  b = Sub16(Zero(a), Add16(d34, p2));
  r[1] = Sub16(PLanes<C1>(a), PLanes<C7>(b));
  r[7] = Add16(PLanes<C1>(b), PLanes<C7>(a));
  a = Sub16(d07, p1);
  b = Sub16(d34, p2);
  r[3] = Sub16(PLanes<C3>(a), PLanes<C5>(b));
  r[5] = Add16(PLanes<C3>(b), PLanes<C5>(a));
}

// r: the residual rows; leaves the coefficients' rows (halved toward zero) in r.
template <typename V>
[[gnu::always_inline]] inline void ForwardDctLanes(V* r) {
  // Lanes hold rows for the row pass, columns for the column pass.
  Transpose8x8(r);
  for (int i = 0; i < 8; ++i) r[i] = Add16(r[i], r[i]);
  ForwardDct1dLanes(r);
  Transpose8x8(r);
  ForwardDct1dLanes(r);
  for (int i = 0; i < 8; ++i) r[i] = ShiftRight16(Sub16(r[i], ShiftRight16(r[i], 15)), 1);
}

}  // namespace
}  // namespace vp6
