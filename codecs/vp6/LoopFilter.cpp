/*
 * Smooths twelve positions along a block edge by moving the two pixels that touch it towards or
 * away from each other by a bounded amount. The plain members work pixel by pixel through a clamp
 * table; the SIMD members compute the same value in 16-bit lanes, as a group of eight and a group
 * of four. Both take their strength from the limit table, the SIMD ones through a widened copy
 * that has to be built before they run.
 */
#include "codecs/vp6/LoopFilter.h"

#include <mmintrin.h>

#include <cstdlib>
#include <cstring>

#include "codecs/vp6/GlobalTables.h"
#include "codecs/vp6/SimdRows.h"

namespace vp6 {

// The limit is also the largest change a pixel can receive; it falls from 14 to 2 as the index
// rises.
const std::array<std::int32_t, 64> LoopFilterLimits = {
    14, 14, 13, 13, 12, 12, 10, 10, 10, 10, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8,  8,  8,  8,  7,  7,  7,  7,  7,  7,  6, 6, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 2};

alignas(8) std::int16_t LoopFilterLimitQuads[64][4];

// Until this has run the quads are zero, and a zero limit makes the SIMD filter value zero, so
// edges would silently stay unfiltered.
void BuildLoopFilterLimitQuads() {
  for (int k = 0; k < 64; ++k)
    for (auto& lane : LoopFilterLimitQuads[k]) lane = static_cast<std::int16_t>(LoopFilterLimits[k]);
}

namespace {

// One position: a, b | c, d across the edge, step apart; b and c move.
void FilterPosition(int limit, std::uint8_t* p, int step, const std::uint8_t* clamp) {
  const int a = p[-2 * step], b = p[-step], c = p[0], d = p[step];
  // With a, b = 100 and c, d = 108, v is (-8 + 24 + 4) >> 3 = 2, so b becomes 102 and c 106 for
  // any limit of 2 or more.
  const int v = ((a - d) + 3 * (c - b) + 4) >> 3;
  const int magnitude = std::abs(v);
  // The response is a tent: it follows v up to the limit, falls back to zero at twice the limit,
  // and stays zero beyond, which leaves strong picture edges alone. With limit 8, v = 5 gives 5,
  // 12 gives 4 and 16 gives 0.
  const int t = (magnitude < 2 * limit ? magnitude : 0) - limit;
  const int f = (v < 0 ? -1 : v > 0 ? 1 : 0) * (limit - std::abs(t));
  // b + f can fall below 0 or exceed 255 by up to the limit, so the table must be indexable on
  // both sides of the byte range.
  p[-step] = clamp[b + f];
  p[0] = clamp[c - f];
}

// step crosses the edge and advance runs along it. The index is not checked and must be 0 to 63.
void FilterEdge_C(int quantizerIndex, std::uint8_t* p, int step, int advance) {
  const int limit = LoopFilterLimits[quantizerIndex];
  const std::uint8_t* clamp = ClampTable();
  for (int position = 0; position < 12; ++position) FilterPosition(limit, p + position * advance, step, clamp);
}

// For -5 the sign is -1: the xor gives 4 and subtracting -1 gives 5.
__m128i AbsLanes(__m128i v) {
  const __m128i sign = _mm_srai_epi16(v, 15);
  return _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
}

// Filter value of 16-bit lanes: sign(v) * max(0, L - |L - |v||).
__m128i FilterLanes(__m128i a, __m128i b, __m128i c, __m128i d, __m128i limit) {
  const __m128i three = _mm_set1_epi16(3);
  // The sum stays within -1020 to 1020, so 16-bit lanes cannot overflow.
  __m128i v = _mm_add_epi16(_mm_sub_epi16(a, d), _mm_mullo_epi16(_mm_sub_epi16(c, b), three));
  v = _mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(4)), 3);
  const __m128i sign = _mm_srai_epi16(v, 15);
  // Unsigned saturation replaces the plain member's cut-off at twice the limit: with limit 8 and
  // |v| = 20, 8 - 12 becomes 0.
  const __m128i magnitude = _mm_subs_epu16(limit, AbsLanes(_mm_sub_epi16(limit, AbsLanes(v))));
  return _mm_sub_epi16(_mm_xor_si128(magnitude, sign), sign);
}

__m128i LimitLanes(int quantizerIndex) {
  const __m128i quad = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(LoopFilterLimitQuads[quantizerIndex]));
  return _mm_unpacklo_epi64(quad, quad);
}

// Up to eight rows of the four pixels around a vertical edge, transposed so that each of a, b, c, d
// holds one column of the rows; missing rows are zero and are not written back.
void FilterColsGroup(__m128i limit, std::uint8_t* p, int stride, int rows) {
  std::int32_t words[8] = {};
  for (int r = 0; r < rows; ++r) std::memcpy(&words[r], p + r * stride - 2, 4);
  const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
  // Three rounds of byte interleaving transpose the rows: t0 pairs rows 0 and 4, u0 collects the
  // even rows, and ab ends with eight a values followed by eight b values.
  const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4));
  const __m128i t0 = _mm_unpacklo_epi8(x0, x1), t1 = _mm_unpackhi_epi8(x0, x1);
  const __m128i u0 = _mm_unpacklo_epi8(t0, t1), u1 = _mm_unpackhi_epi8(t0, t1);
  const __m128i ab = _mm_unpacklo_epi8(u0, u1), cd = _mm_unpackhi_epi8(u0, u1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_unpacklo_epi8(ab, zero), b = _mm_unpackhi_epi8(ab, zero);
  const __m128i c = _mm_unpacklo_epi8(cd, zero), d = _mm_unpackhi_epi8(cd, zero);
  const __m128i f = FilterLanes(a, b, c, d, limit);
  // Packing saturates to 0..255, doing the work of the clamp table.
  const __m128i bc = _mm_packus_epi16(_mm_add_epi16(b, f), _mm_sub_epi16(c, f));
  alignas(16) std::uint8_t pairs[16];
  // Interleaving the halves puts each row's new b and c side by side, ready for a two-byte store.
  _mm_store_si128(reinterpret_cast<__m128i*>(pairs), _mm_unpacklo_epi8(bc, _mm_unpackhi_epi64(bc, bc)));
  for (int r = 0; r < rows; ++r) std::memcpy(p + r * stride - 1, pairs + 2 * r, 2);
}

// Columns of the four rows around a horizontal edge, Lanes (4 or 8) at a time.
template <int Lanes>
void FilterRowsGroup(__m128i limit, std::uint8_t* p, int stride) {
  const __m128i a = LoadPixels<Lanes>(p - 2 * stride), b = LoadPixels<Lanes>(p - stride);
  const __m128i c = LoadPixels<Lanes>(p), d = LoadPixels<Lanes>(p + stride);
  const __m128i f = FilterLanes(a, b, c, d, limit);
  StorePixels<Lanes>(p - stride, _mm_add_epi16(b, f));
  StorePixels<Lanes>(p, _mm_sub_epi16(c, f));
}

}  // namespace

void PredictionEdgeFilterCols_C(int quantizerIndex, std::uint8_t* p, int stride) {
  FilterEdge_C(quantizerIndex, p, 1, stride);
}

void PredictionEdgeFilterRows_C(int quantizerIndex, std::uint8_t* p, int stride) {
  FilterEdge_C(quantizerIndex, p, stride, 1);
}

void PredictionEdgeFilterCols_MMX(int quantizerIndex, std::uint8_t* p, int stride) {
  const __m128i limit = LimitLanes(quantizerIndex);
  FilterColsGroup(limit, p, stride, 8);
  // Eight rows and then four make up the plain member's twelve; a second full group would alter
  // rows below the area.
  FilterColsGroup(limit, p + 8 * stride, stride, 4);
}

void PredictionEdgeFilterRows_MMX(int quantizerIndex, std::uint8_t* p, int stride) {
  const __m128i limit = LimitLanes(quantizerIndex);
  FilterRowsGroup<8>(limit, p, stride);
  FilterRowsGroup<4>(limit, p + 8, stride);
}

void EndSimdSection_C() {}

// MMX shares its registers with the x87 unit, which can give wrong results until they are marked
// free.
void EndSimdSection_MMX() { _mm_empty(); }

}  // namespace vp6
