#include <emmintrin.h>

#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/FixedPoint.h"
#include "codecs/vp6/InverseDct.h"
#include "codecs/vp6/NonZeroMask.h"
#include "codecs/vp6/SimdRows.h"
#include "codecs/vp6/Transpose8x8.h"

namespace vp6 {
namespace {

// Four lane masks, C1..C7 as signed 16-bit values (those above 32767 minus 65536), the rounding 8;
// four lanes each.
constexpr int kLaneMaskQuads = 4;
constexpr int kConstantQuad = kLaneMaskQuads;  // C1 at quad 4 .. C7 at quad 10
constexpr int kRoundingQuad = kConstantQuad + 7;
alignas(16) std::int16_t g_idctConstants[(kRoundingQuad + 1) * 4];

__m128i LoadQuad(int quad) {
  const __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(g_idctConstants + quad * 4));
  return _mm_unpacklo_epi64(q, q);
}

// M(x, Ck) = (x * Ck) >> 16 exactly: the high half, plus x for the constants stored minus 65536.
template <int K>
__m128i MLanes(__m128i x) {
  const __m128i high = _mm_mulhi_epi16(x, LoadQuad(kConstantQuad + K - 1));
  return K <= 5 ? _mm_add_epi16(high, x) : high;
}

[[gnu::always_inline]] inline void OutputButterflies(__m128i* x, __m128i gd, __m128i cd, __m128i add, __m128i hd,
                                                     __m128i ed, __m128i dd, __m128i fd, __m128i bdd) {
  x[0] = _mm_add_epi16(gd, cd);
  x[7] = _mm_sub_epi16(gd, cd);
  x[1] = _mm_add_epi16(add, hd);
  x[2] = _mm_sub_epi16(add, hd);
  x[3] = _mm_add_epi16(ed, dd);
  x[4] = _mm_sub_epi16(ed, dd);
  x[5] = _mm_add_epi16(fd, bdd);
  x[6] = _mm_sub_epi16(fd, bdd);
}

[[gnu::always_inline]] inline void InverseDct1dLanes(__m128i* x) {
  const __m128i a = _mm_add_epi16(MLanes<1>(x[1]), MLanes<7>(x[7]));
  const __m128i b = _mm_sub_epi16(MLanes<7>(x[1]), MLanes<1>(x[7]));
  const __m128i c = _mm_add_epi16(MLanes<3>(x[3]), MLanes<5>(x[5]));
  const __m128i d = _mm_sub_epi16(MLanes<3>(x[5]), MLanes<5>(x[3]));
  const __m128i ad = MLanes<4>(_mm_sub_epi16(a, c)), bd = MLanes<4>(_mm_sub_epi16(b, d));
  const __m128i cd = _mm_add_epi16(a, c), dd = _mm_add_epi16(b, d);
  const __m128i e = MLanes<4>(_mm_add_epi16(x[0], x[4])), f = MLanes<4>(_mm_sub_epi16(x[0], x[4]));
  const __m128i g = _mm_add_epi16(MLanes<2>(x[2]), MLanes<6>(x[6]));
  const __m128i h = _mm_sub_epi16(MLanes<6>(x[2]), MLanes<2>(x[6]));
  const __m128i ed = _mm_sub_epi16(e, g), gd = _mm_add_epi16(e, g);
  const __m128i add = _mm_add_epi16(f, ad), bdd = _mm_sub_epi16(bd, h);
  const __m128i fd = _mm_sub_epi16(f, ad), hd = _mm_add_epi16(bd, h);
  OutputButterflies(x, gd, cd, add, hd, ed, dd, fd, bdd);
}

// InverseDct1dLanes with x4..x7 zero: every product of a zero is zero, so the sums are the same.
[[gnu::always_inline]] inline void InverseDct1dLanesShort(__m128i* x) {
  const __m128i a = MLanes<1>(x[1]), b = MLanes<7>(x[1]);
  const __m128i c = MLanes<3>(x[3]), d = _mm_sub_epi16(_mm_setzero_si128(), MLanes<5>(x[3]));
  const __m128i ad = MLanes<4>(_mm_sub_epi16(a, c)), bd = MLanes<4>(_mm_sub_epi16(b, d));
  const __m128i cd = _mm_add_epi16(a, c), dd = _mm_add_epi16(b, d);
  const __m128i e = MLanes<4>(x[0]);
  const __m128i g = MLanes<2>(x[2]), h = MLanes<6>(x[2]);
  const __m128i ed = _mm_sub_epi16(e, g), gd = _mm_add_epi16(e, g);
  const __m128i add = _mm_add_epi16(e, ad), bdd = _mm_sub_epi16(bd, h);
  const __m128i fd = _mm_sub_epi16(e, ad), hd = _mm_add_epi16(bd, h);
  OutputButterflies(x, gd, cd, add, hd, ed, dd, fd, bdd);
}

// x[k] holds horizontal frequency k of rows 0..7 (one row per lane), dequantised. The short form
// has x4..x7 zero and lanes 4..7 zero, so every later register 4..7 stays zero too.
template <bool Short>
[[gnu::always_inline]] inline void InverseDctLanes(__m128i* x, std::int16_t* output) {
  if constexpr (Short) {
    InverseDct1dLanesShort(x);
    Transpose8x8LeftHalf(x);
    InverseDct1dLanesShort(x);
  } else {
    InverseDct1dLanes(x);
    Transpose8x8(x);
    InverseDct1dLanes(x);
  }
  const __m128i rounding = LoadQuad(kRoundingQuad);
  for (int v = 0; v < 8; ++v)
    StoreShorts(output + 8 * v, _mm_srai_epi16(_mm_add_epi16(x[v], rounding), 4));
}

// Element-wise 16-bit products, in whatever order the coefficients are stored.
void Dequantize16(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* products) {
  for (int i = 0; i < 64; i += 8)
    StoreShorts(products + i, _mm_mullo_epi16(LoadShorts(coefficients + i), LoadShorts(factors + i)));
}

// Transposed storage: storage row k is frequency k of every row. The short form reads the first
// four values of rows 0..3 only.
template <bool Short>
__m128i LoadTransposedRow(const std::int16_t* values, int k) {
  return Short ? LoadShorts<4>(values + k * 8) : LoadShorts<8>(values + k * 8);
}

template <bool Short>
void IdctTransposed(const std::int16_t* dequantized, std::int16_t* output) {
  __m128i x[8];
  for (int k = 0; k < 8; ++k)
    x[k] = Short && k >= 4 ? _mm_setzero_si128() : LoadTransposedRow<Short>(dequantized, k);
  InverseDctLanes<Short>(x, output);
}

// IdctTransposed of the products, formed only for the values the transform reads.
template <bool Short>
void IdctTransposedDequantizing(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  __m128i x[8];
  for (int k = 0; k < 8; ++k)
    x[k] = Short && k >= 4 ? _mm_setzero_si128()
                           : _mm_mullo_epi16(LoadTransposedRow<Short>(coefficients, k),
                                             LoadTransposedRow<Short>(factors, k));
  InverseDctLanes<Short>(x, output);
}

// Quadrant-transposed storage: frequency k of rows 0..3 at (k / 4) * 4 + (k % 4) * 8, of rows
// 4..7 32 further on.
template <bool Short>
void IdctQuadrants(const std::int16_t* dequantized, std::int16_t* output) {
  __m128i x[8];
  for (int k = 0; k < 8; ++k) {
    const int at = (k / 4) * 4 + (k % 4) * 8;
    if (Short)
      x[k] = k < 4 ? LoadShorts<4>(dequantized + at) : _mm_setzero_si128();
    else
      x[k] = _mm_unpacklo_epi64(LoadShorts<4>(dequantized + at), LoadShorts<4>(dequantized + at + 32));
  }
  InverseDctLanes<Short>(x, output);
}

// Zig-zag index to its place in transposed storage.
constexpr CoefficientOrder ZigzagToTransposed = [] {
  CoefficientOrder order{};
  for (int j = 0; j < 64; ++j) order[j] = static_cast<std::uint8_t>((ZigzagToRaster[j] % 8) * 8 + ZigzagToRaster[j] / 8);
  return order;
}();

// Zig-zag input: the first Count positions placed in transposed storage, dequantised as the
// 16-bit product (its low half). Only the non-zero ones are placed: a zero stays zero.
template <int Count>
void IdctZigzag(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  alignas(16) std::int16_t transposed[64] = {};
  std::uint64_t placed = NonZeroMask_SSE2(coefficients);
  if constexpr (Count < 64) placed &= (std::uint64_t{1} << Count) - 1;
  for (; placed != 0; placed &= placed - 1) {
    const int j = __builtin_ctzll(placed);
    transposed[ZigzagToTransposed[j]] = static_cast<std::int16_t>(coefficients[j] * factors[j]);
  }
  IdctTransposed<(Count < 64)>(transposed, output);
}

template <void (*Transform)(const std::int16_t*, std::int16_t*)>
void IdctStored(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  alignas(16) std::int16_t products[64];
  Dequantize16(coefficients, factors, products);
  Transform(products, output);
}

}  // namespace

void BuildIdctConstants_MMX() {
  for (int lane = 0; lane < 4; ++lane)
    for (int i = 0; i < 4; ++i) g_idctConstants[lane * 4 + i] = static_cast<std::int16_t>(i == lane ? -1 : 0);
  const int constants[7] = {C1, C2, C3, C4, C5, C6, C7};
  for (int k = 0; k < 7; ++k)
    for (int i = 0; i < 4; ++i)
      g_idctConstants[(kConstantQuad + k) * 4 + i] =
          static_cast<std::int16_t>(constants[k] > 32767 ? constants[k] - 65536 : constants[k]);
  for (int i = 0; i < 4; ++i) g_idctConstants[kRoundingQuad * 4 + i] = 8;
}

void EncoderIdctFull_MMX(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  IdctZigzag<64>(coefficients, factors, output);
}

void EncoderIdct10_MMX(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  IdctZigzag<10>(coefficients, factors, output);
}

void IdctDc_MMX(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  const __m128i value = _mm_set1_epi16(DcOnlyResidual16(coefficients[0], factors[0]));
  for (int i = 0; i < 64; i += 8) StoreShorts(output + i, value);
}

void DecoderIdctFull_MMX(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  IdctStored<IdctQuadrants<false>>(coefficients, factors, output);
}

void DecoderIdct10_MMX(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  IdctStored<IdctQuadrants<true>>(coefficients, factors, output);
}

void DecoderIdctFull_SSE2(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  IdctTransposedDequantizing<false>(coefficients, factors, output);
}

void DecoderIdct10_SSE2(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  IdctTransposedDequantizing<true>(coefficients, factors, output);
}

}  // namespace vp6
