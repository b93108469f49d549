// SSE2 members of the post-processing block filters. The members named after MMX work on 8
// pixels in 16-bit lanes, which is one SSE2 register; the deringing's SSE2 members are the same
// code (a block row of 8 pixels fills one register either way).

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "codecs/vp6/PostFilters.h"

namespace vp6 {
namespace {

constexpr int kLimitAreaEntries = 256;  // the limit vectors sit 1024 bytes into the work area

// Reads exactly 8 bytes and zero-extends them to 16-bit lanes, which leaves room for signed
// differences and sums.
__m128i Load8(const std::uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
// The pack saturates to 0..255, so callers can hand over sums that lie outside the pixel range.
void Store8(std::uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
}
__m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// sign(v) * max(0, L - abs(L - abs(v))): the table of the plain set as arithmetic.
__m128i EdgeBound(__m128i v, __m128i limit) {
  // With limit 4, v = 3 gives 4 - 1 = 3, v = 6 gives 4 - 2 = 2, and v = 9 gives 4 - 5, which is
  // held to 0.
  const __m128i t = _mm_max_epi16(_mm_sub_epi16(limit, Abs16(_mm_sub_epi16(limit, Abs16(v)))), _mm_setzero_si128());
  const __m128i negative = _mm_cmpgt_epi16(_mm_setzero_si128(), v);
  // The mask is -1 in lanes where v was negative; XOR and subtraction negate those lanes and leave
  // the others as they are.
  return _mm_sub_epi16(_mm_xor_si128(t, negative), negative);
}

// The limit comes from record.q and not from the pointer the edge filters are given, so q must be
// set before they run. The results match the plain set when its table was built for this same
// limit.
__m128i LimitOf(const PostProcessRecord& record) { return _mm_set1_epi16(static_cast<short>(PostDeblockLimits[record.q])); }

// The edge filter on 8 lines a b | c d; results unclamped (the store saturates).
void FilterEdge(__m128i& a, __m128i& b, __m128i& c, __m128i& d, __m128i limit) {
  const __m128i one = _mm_set1_epi16(1);
  // An all-ones lane marks a line that is not flat. The mask then replaces both branches of the
  // plain filter: it lets a - d into v, and it blanks the half correction of the outer pixels.
  const __m128i notFlat =
      _mm_or_si128(_mm_cmpgt_epi16(Abs16(_mm_sub_epi16(a, b)), one), _mm_cmpgt_epi16(Abs16(_mm_sub_epi16(c, d)), one));
  const __m128i cb = _mm_sub_epi16(c, b);
  __m128i v = _mm_add_epi16(_mm_add_epi16(cb, cb), cb);
  v = _mm_add_epi16(v, _mm_and_si128(notFlat, _mm_sub_epi16(a, d)));
  // v stays within -1020..1020, so the 16-bit lanes cannot overflow; the arithmetic shift rounds
  // negative values down as the plain code does.
  const __m128i f = EdgeBound(_mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(4)), 3), limit);
  const __m128i half = _mm_andnot_si128(notFlat, _mm_srai_epi16(f, 1));
  b = _mm_add_epi16(b, f);
  c = _mm_sub_epi16(c, f);
  a = _mm_add_epi16(a, half);
  d = _mm_sub_epi16(d, half);
}

// Needed where a result goes on in 16-bit lanes or through ScatterRows, which does not saturate.
__m128i Clamp8(__m128i v) { return _mm_unpacklo_epi8(_mm_packus_epi16(v, v), _mm_setzero_si128()); }

// Eight lines of ten pixels x0..x9 across an edge between x4 and x5, one per lane.
struct FlatLines {
  // Input and output at once: filtering replaces x1..x8 and leaves x0 and x9.
  __m128i x[10];
  __m128i before, after;  // the measures, each held to 255
};

void FilterFlatLines(FlatLines& l, int threshold, int flatLimit, __m128i limit) {
  // This aliases the lanes that are overwritten at the end, so both candidate results have to be
  // complete before the final loop stores anything.
  const __m128i* x = l.x;
  __m128i sa = _mm_setzero_si128(), sb = _mm_setzero_si128();
  for (int k = 1; k <= 4; ++k) sa = _mm_add_epi16(sa, Abs16(_mm_sub_epi16(x[k], x[k - 1])));
  for (int k = 5; k <= 8; ++k) sb = _mm_add_epi16(sb, Abs16(_mm_sub_epi16(x[k], x[k + 1])));
  const __m128i t = _mm_set1_epi16(static_cast<short>(threshold));
  // The test uses the full sums, which can reach 4 * 255 = 1020; they are capped only afterwards,
  // for the activity.
  const __m128i flat = _mm_and_si128(
      _mm_and_si128(_mm_cmplt_epi16(sa, t), _mm_cmplt_epi16(sb, t)),
      _mm_cmplt_epi16(Abs16(_mm_sub_epi16(x[5], x[4])), _mm_set1_epi16(static_cast<short>(flatLimit))));
  const __m128i cap = _mm_set1_epi16(255);
  l.before = _mm_min_epi16(sa, cap);
  l.after = _mm_min_epi16(sb, cap);

  // The running-sum low-pass of flat lines.
  __m128i low[10];
  __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(x[0], x[0]), x[0]), _mm_set1_epi16(4));
  s = _mm_add_epi16(s, _mm_add_epi16(_mm_add_epi16(x[1], x[2]), _mm_add_epi16(x[3], x[4])));
  // The pixel entering and the pixel leaving the window for each output: x2 is reached by adding
  // x5 and dropping x0, x5 by adding x8 and dropping x1. Entry 0 is a filler, as the first output
  // uses the starting sum.
  static constexpr int kIn[8] = {-1, 5, 6, 7, 8, 9, 9, 9};
  static constexpr int kOut[8] = {-1, 0, 0, 0, 1, 2, 3, 4};
  for (int k = 1; k <= 8; ++k) {
    if (k > 1) s = _mm_add_epi16(s, _mm_sub_epi16(x[kIn[k - 1]], x[kOut[k - 1]]));
    low[k] = _mm_srai_epi16(_mm_add_epi16(s, x[k]), 3);
  }
  // The edge correction of the other lines.
  const __m128i x45 = _mm_sub_epi16(x[5], x[4]);
  const __m128i v = _mm_add_epi16(_mm_sub_epi16(x[3], x[6]), _mm_add_epi16(_mm_add_epi16(x45, x45), x45));
  const __m128i f = EdgeBound(_mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(4)), 3), limit);
  const __m128i edge4 = Clamp8(_mm_add_epi16(x[4], f));
  const __m128i edge5 = Clamp8(_mm_sub_epi16(x[5], f));
  for (int k = 1; k <= 8; ++k) {
    const __m128i other = k == 4 ? edge4 : k == 5 ? edge5 : x[k];
    // Each lane picks its own result through the mask, so flat and uneven lines can share a
    // register.
    l.x[k] = _mm_or_si128(_mm_and_si128(flat, low[k]), _mm_andnot_si128(flat, other));
  }
}

int LaneSum(__m128i v) {
  // Multiplying by 1 and adding neighbours widens to four 32-bit sums. Measures capped at 255 give
  // at most 8 * 255 = 2040 in total.
  const __m128i pairs = _mm_madd_epi16(v, _mm_set1_epi16(1));
  alignas(16) std::int32_t s[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(s), pairs);
  return s[0] + s[1] + s[2] + s[3];
}

// Lines along rows: lane r is row r of 8, pixel k of each line at p + k.
void GatherRows(const std::uint8_t* p, int stride, int count, __m128i* lanes) {
  alignas(16) std::int16_t v[10][8];
  // Transposes the block so that one register holds the same pixel position of all eight rows. At
  // most ten positions fit.
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < count; ++k) v[k][r] = p[r * stride + k];
  for (int k = 0; k < count; ++k) lanes[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(v[k]));
}
void ScatterRows(std::uint8_t* p, int stride, int first, int last, const __m128i* lanes) {
  alignas(16) std::int16_t v[10][8];
  for (int k = first; k <= last; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(v[k]), lanes[k]);
  // The cast drops the high byte, so the lanes must already lie in 0..255. Columns outside
  // first..last are not touched.
  for (int r = 0; r < 8; ++r)
    for (int k = first; k <= last; ++k) p[r * stride + k] = static_cast<std::uint8_t>(v[k][r]);
}

__m128i DeringWeights(__m128i a, __m128i b, bool mild, int limit, int negative) {
  __m128i d = Abs16(_mm_sub_epi16(a, b));
  if (mild) d = _mm_add_epi16(d, d);
  const __m128i w = _mm_sub_epi16(_mm_set1_epi16(static_cast<short>(limit + 32)), d);
  const __m128i cap = _mm_set1_epi16(static_cast<short>(std::min(3 * limit, mild ? 24 : 32)));
  // Lanes from -64 to -1 become 0 here, and the mask below puts the negative weight in lanes under
  // -64, which gives the three cases of DeringWeight.
  const __m128i clipped = _mm_min_epi16(_mm_max_epi16(w, _mm_setzero_si128()), cap);
  const __m128i veryFar = _mm_cmplt_epi16(w, _mm_set1_epi16(-64));
  return _mm_or_si128(_mm_and_si128(veryFar, _mm_set1_epi16(static_cast<short>(negative))),
                      _mm_andnot_si128(veryFar, clipped));
}

__m128i Widen(__m128i v, bool high) {
  // Pairing each value with itself puts a copy in the upper half of a 32-bit lane; the arithmetic
  // shift then brings it down with its sign.
  const __m128i pair = high ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
  return _mm_srai_epi32(pair, 16);
}

template <bool Mild>
void DeringSimd(const std::uint8_t* s, std::uint8_t* d, int stride, int q, const std::int32_t* weightLimits) {
  const int limit = weightLimits[q];
  const int negative = PostDeringNegativeWeights[q];
  // All weights are ready before the first store, because in place the stores would change the
  // pixels they are measured from.
  __m128i vertical[9], left[8], right[8];
  for (int r = 0; r <= 8; ++r)
    vertical[r] = DeringWeights(Load8(s + r * stride), Load8(s + (r - 1) * stride), Mild, limit, negative);
  for (int r = 0; r < 8; ++r) {
    const std::uint8_t* row = s + r * stride;
    left[r] = DeringWeights(Load8(row), Load8(row - 1), Mild, limit, negative);
    right[r] = DeringWeights(Load8(row + 1), Load8(row), Mild, limit, negative);
  }
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    const std::uint8_t* row = s + r * stride;
    const __m128i up = vertical[r], down = vertical[r + 1];
    // Four neighbours at the highest weight of 32 add up to at most 4 * 32 * 255 = 32640, which
    // still fits a signed 16-bit lane.
    const __m128i neighbours = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(left[r], Load8(row - 1)), _mm_mullo_epi16(up, Load8(row - stride))),
        _mm_add_epi16(_mm_mullo_epi16(down, Load8(row + stride)), _mm_mullo_epi16(right[r], Load8(row + 1))));
    const __m128i centreWeight = _mm_sub_epi16(
        _mm_set1_epi16(128), _mm_add_epi16(_mm_add_epi16(left[r], right[r]), _mm_add_epi16(up, down)));
    const __m128i centre = Load8(row);
    // The centre needs the full 32-bit product: negative neighbour weights lift its weight above
    // 128, and 129 * 255 is already 32895.
    const __m128i lo = _mm_mullo_epi16(centreWeight, centre), hi = _mm_mulhi_epi16(centreWeight, centre);
    __m128i sums[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i product = h ? _mm_unpackhi_epi16(lo, hi) : _mm_unpacklo_epi16(lo, hi);
      __m128i sum = _mm_add_epi32(_mm_add_epi32(product, Widen(neighbours, h != 0)), _mm_set1_epi32(64));
      // Negative sums become 0 before the shift; the upper bound of 255 is left to the saturating
      // store.
      sum = _mm_andnot_si128(_mm_cmplt_epi32(sum, zero), sum);
      sums[h] = _mm_srai_epi32(sum, 7);
    }
    Store8(d + r * stride, _mm_packs_epi32(sums[0], sums[1]));
  }
}

}  // namespace

const std::int32_t* PostBuildLimitTable_SIMD(PostProcessRecord& record, int limit) {
  auto* area = reinterpret_cast<std::int16_t*>(record.work + kLimitAreaEntries);
  // Three groups of four 16-bit lanes, 24 bytes in all: the limit, 1 and 4. The result points at
  // these vectors and is not a table to index by a correction, unlike that of the plain builder.
  for (int i = 0; i < 4; ++i) {
    area[i] = static_cast<std::int16_t>(limit);
    area[4 + i] = 1;
    area[8 + i] = 4;
  }
  record.deblockTable = record.work + kLimitAreaEntries;
  return record.deblockTable;
}

void PostDeblockCols_MMX(const PostProcessRecord& record, std::uint8_t* p, int stride, const std::int32_t*) {
  __m128i x[4];
  GatherRows(p, stride, 4, x);
  FilterEdge(x[0], x[1], x[2], x[3], LimitOf(record));
  // The filter leaves its sums unclamped and the scatter would wrap them, so they are clamped in
  // between.
  for (__m128i& v : x) v = Clamp8(v);
  ScatterRows(p, stride, 0, 3, x);
}

void PostDeblockRows_MMX(const PostProcessRecord& record, std::uint8_t* p, int stride, const std::int32_t*) {
  __m128i a = Load8(p - 2 * stride), b = Load8(p - stride), c = Load8(p), d = Load8(p + stride);
  FilterEdge(a, b, c, d, LimitOf(record));
  Store8(p - 2 * stride, a);
  Store8(p - stride, b);
  Store8(p, c);
  Store8(p + stride, d);
}

void PostFlatDeblockRows_MMX(PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                             int stride, int blocks, int firstIndex, const std::int32_t* flatLimits) {
  const int flatLimit = flatLimits[record.q];
  const int threshold = (3 * flatLimit) >> 2;
  const __m128i limit = LimitOf(record);
  std::int32_t* activity = record.activity.data();
  for (int i = 0; i < blocks; ++i) {
    const int j = firstIndex + i;
    FlatLines lines;
    // Register k is row k - 5 relative to the edge, so the eight columns of a block are filtered
    // as eight vertical lines at once.
    for (int k = 0; k < 10; ++k) lines.x[k] = Load8(source + (k - 5) * stride + 8 * i);
    FilterFlatLines(lines, threshold, flatLimit, limit);
    for (int k = 1; k <= 8; ++k) Store8(destination + (k - 5) * stride + 8 * i, lines.x[k]);
    activity[j] += LaneSum(lines.before);
    activity[j + blocks] += LaneSum(lines.after);
    if (i == 0) continue;
    // As in the plain member, the left edge of block i in the band above comes after its bottom
    // edge, since these lines read five pixels into that block.
    std::uint8_t* band = destination - 8 * stride + 8 * i - 5;
    GatherRows(band, stride, 10, lines.x);
    FilterFlatLines(lines, threshold, flatLimit, limit);
    // No clamp is needed here: low-pass results are averages of pixels, and the corrected x4 and
    // x5 were clamped in the filter.
    ScatterRows(band, stride, 1, 8, lines.x);
    activity[j - 1] += LaneSum(lines.before);
    activity[j] += LaneSum(lines.after);
  }
}

void PostDeringStrong_MMX(const PostProcessRecord&, const std::uint8_t* source, std::uint8_t* destination, int stride,
                          int q, const std::int32_t* weightLimits) {
  DeringSimd<false>(source, destination, stride, q, weightLimits);
}
void PostDeringStrong_SSE2(const PostProcessRecord&, const std::uint8_t* source, std::uint8_t* destination,
                           int stride, int q, const std::int32_t* weightLimits) {
  DeringSimd<false>(source, destination, stride, q, weightLimits);
}
void PostDeringMild_MMX(const PostProcessRecord&, const std::uint8_t* source, std::uint8_t* destination, int stride,
                        int q, const std::int32_t* weightLimits) {
  DeringSimd<true>(source, destination, stride, q, weightLimits);
}
void PostDeringMild_SSE2(const PostProcessRecord&, const std::uint8_t* source, std::uint8_t* destination, int stride,
                         int q, const std::int32_t* weightLimits) {
  DeringSimd<true>(source, destination, stride, q, weightLimits);
}

}  // namespace vp6
