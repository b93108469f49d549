#pragma once
// Transpose of an 8x8 block of 16-bit values held in eight registers (register i = row i); in
// 256-bit registers each half holds a block of its own.

#include "codecs/vp6/LaneOps.h"

namespace vp6 {
namespace {  // NOLINT: internal linkage, as the lane operations

// The last step: rows 0..3 and 4..7 of columns c..c+1 (two 16-bit rows of four per register) into
// out[0..3].
template <typename V>
inline void JoinQuarters(V upper0, V upper1, V lower0, V lower1, V* out) {
  out[0] = UnpackLo64(upper0, lower0);
  out[1] = UnpackHi64(upper0, lower0);
  out[2] = UnpackLo64(upper1, lower1);
  out[3] = UnpackHi64(upper1, lower1);
}

template <typename V>
inline void Transpose8x8(V* r) {
  const V a0 = UnpackLo16(r[0], r[1]), a1 = UnpackHi16(r[0], r[1]);
  const V a2 = UnpackLo16(r[2], r[3]), a3 = UnpackHi16(r[2], r[3]);
  const V a4 = UnpackLo16(r[4], r[5]), a5 = UnpackHi16(r[4], r[5]);
  const V a6 = UnpackLo16(r[6], r[7]), a7 = UnpackHi16(r[6], r[7]);
  const V b0 = UnpackLo32(a0, a2), b1 = UnpackHi32(a0, a2);
  const V b2 = UnpackLo32(a1, a3), b3 = UnpackHi32(a1, a3);
  const V b4 = UnpackLo32(a4, a6), b5 = UnpackHi32(a4, a6);
  const V b6 = UnpackLo32(a5, a7), b7 = UnpackHi32(a5, a7);
  JoinQuarters(b0, b1, b4, b5, r);
  JoinQuarters(b2, b3, b6, b7, r + 4);
}

// Transpose8x8 when lanes 4..7 are zero: r[0..3] take the result, r[4..7] (which would be zero)
// are left as they were.
template <typename V>
inline void Transpose8x8LeftHalf(V* r) {
  const V a0 = UnpackLo16(r[0], r[1]), a2 = UnpackLo16(r[2], r[3]);
  const V a4 = UnpackLo16(r[4], r[5]), a6 = UnpackLo16(r[6], r[7]);
  JoinQuarters(UnpackLo32(a0, a2), UnpackHi32(a0, a2), UnpackLo32(a4, a6), UnpackHi32(a4, a6), r);
}

}  // namespace
}  // namespace vp6
