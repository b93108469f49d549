/*
 * Scales a plane with SSE2 or AVX2, producing whole output rows. Building the tables narrows the
 * weights to 16 bits, gives each output column its own weights and line offset, and sets aside
 * scratch memory per worker; it yields null when the weights or taps don't fit, and the caller
 * then keeps to its plain loops. A run takes a block of rows, picks one pair of row kernels and
 * applies them in the order the context asks for. Source lines are padded with their end samples,
 * so the horizontal kernels need no edge tests. Worker t must use scratch buffer t alone.
 */
#include "media/filters/ResizeScalerSimd.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <new>


namespace ryxds {

namespace {

inline std::uint8_t Clamped(std::int32_t sum) { return static_cast<std::uint8_t>(std::clamp(sum >> 15, 0, 255)); }

// The clamped sums of 4 x 32-bit lanes, as 4 bytes.
inline void StoreFour(__m128i sums, std::uint8_t* out) {
  const __m128i shifted = _mm_srai_epi32(sums, 15);
  // The two saturating packs do the clamping: a lane of 300 ends as 255 and one of -5 as 0.
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(shifted, shifted), _mm_setzero_si128());
  const std::int32_t word = _mm_cvtsi128_si32(bytes);
  std::memcpy(out, &word, 4);
}

// Two adjacent taps' weights as one 32-bit word, the first in the low half.
inline std::int32_t WeightPair(const std::int16_t* weights) {
  // The first weight goes through uint16 so that its sign doesn't spill into the upper half: -1
  // and 2 give 0x0002FFFF.
  return static_cast<std::int32_t>(static_cast<std::uint16_t>(weights[0]) |
                                   static_cast<std::uint32_t>(static_cast<std::uint16_t>(weights[1])) << 16);
}

// out[c] = sum over the taps of weights[k] x rows[k][c], first <= c < width; an even tap count.
void VerticalRow(const std::uint8_t* const* rows, const std::int16_t* weights, int taps, int first, int width,
                 std::uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  int c = first;
  // A block is loaded only when 16 columns remain, so no row is read past width.
  for (; c + 16 <= width; c += 16) {
    __m128i sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
    for (int k = 0; k < taps; k += 2) {
      const __m128i pair = _mm_set1_epi32(WeightPair(weights + k));
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + c));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + c));
      // Interleaving the two rows puts vertically adjacent samples side by side, and madd then
      // yields both taps' share in one lane: samples 10 and 20 with weights 3 and 4 give 110.
      const __m128i low = _mm_unpacklo_epi8(a, b), high = _mm_unpackhi_epi8(a, b);
      sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), pair));
      sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), pair));
      sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), pair));
      sum3 = _mm_add_epi32(sum3, _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), pair));
    }
    // The four sums hold columns 0-3, 4-7, 8-11 and 12-15, so packing them in this order keeps the
    // columns in place. Saturation clamps as Clamped does.
    const __m128i first = _mm_packs_epi32(_mm_srai_epi32(sum0, 15), _mm_srai_epi32(sum1, 15));
    const __m128i second = _mm_packs_epi32(_mm_srai_epi32(sum2, 15), _mm_srai_epi32(sum3, 15));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(first, second));
  }
  // The columns left over, fewer than 16, get the same sums one at a time.
  for (; c < width; ++c) {
    std::int32_t sum = 0;
    for (int k = 0; k < taps; ++k) sum += weights[k] * rows[k][c];
    out[c] = Clamped(sum);
  }
}

// The taps of one output column, in groups of 8, as 4 partial sums.
template <int kGroups>
inline __m128i ColumnPartials(const std::uint8_t* samples, const std::int16_t* weights, int stride) {
  const __m128i zero = _mm_setzero_si128();
  // A positive kGroups fixes the loop count at compile time; 0 derives it from the stride, which
  // must then be a multiple of 8.
  const int groups = kGroups > 0 ? kGroups : stride / 8;
  __m128i sum = zero;
  for (int g = 0; g < groups; ++g) {
    // Eight bytes are loaded even where fewer taps are real. The surplus weights are 0, and the
    // line's padding keeps the load inside the buffer.
    const __m128i values = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + 8 * g)), zero);
    sum =
        _mm_add_epi32(sum, _mm_madd_epi16(values, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * g))));
  }
  return sum;
}

// Four output columns from their offsets into the padded line; kGroups 0: any number of groups.
template <int kGroups>
inline __m128i FourColumnsWide(const std::uint8_t* line, const std::int32_t* offsets, const std::int16_t* weights,
                               int stride) {
  const __m128i p0 = ColumnPartials<kGroups>(line + offsets[0], weights, stride);
  const __m128i p1 = ColumnPartials<kGroups>(line + offsets[1], weights + stride, stride);
  const __m128i p2 = ColumnPartials<kGroups>(line + offsets[2], weights + 2 * stride, stride);
  const __m128i p3 = ColumnPartials<kGroups>(line + offsets[3], weights + 3 * stride, stride);
  // SSE2 has no horizontal add for 32-bit lanes, so the partial sums are transposed while being
  // added. t0 holds halves of columns 0 and 1 alternately, t1 those of 2 and 3, and the last
  // addition joins the halves into one total per column.
  const __m128i t0 = _mm_add_epi32(_mm_unpacklo_epi32(p0, p1), _mm_unpackhi_epi32(p0, p1));
  const __m128i t1 = _mm_add_epi32(_mm_unpacklo_epi32(p2, p3), _mm_unpackhi_epi32(p2, p3));
  return _mm_add_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
}

// Four samples of a in the low half and four of b in the high half, widened to 16 bits. Copying
// through integers allows unaligned addresses and reads exactly 4 bytes each.
inline __m128i FourSamples(const std::uint8_t* a, const std::uint8_t* b) {
  std::int32_t wa, wb;
  std::memcpy(&wa, a, 4);
  std::memcpy(&wb, b, 4);
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(wa), _mm_cvtsi32_si128(wb)), _mm_setzero_si128());
}

// Four output columns of at most 4 taps.
inline __m128i FourColumnsNarrow(const std::uint8_t* line, const std::int32_t* offsets, const std::int16_t* weights) {
  // At stride 4, one register holds the weights of two columns, so columns 2 and 3 start at weight
  // 8. Each column comes out of madd as two partial sums.
  const __m128i first = _mm_madd_epi16(FourSamples(line + offsets[0], line + offsets[1]),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)));
  const __m128i second = _mm_madd_epi16(FourSamples(line + offsets[2], line + offsets[3]),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8)));
  const __m128 a = _mm_castsi128_ps(first), b = _mm_castsi128_ps(second);
  // The even lanes hold each column's first partial sum and the odd lanes its second. The float
  // shuffle merely moves bits, so the integers pass unchanged.
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Four output columns at a time, x from 0 below `width` in steps of 4.
template <typename Four>
inline void HorizontalColumns(const ScalerSimdTables& tables, const std::uint8_t* line, int width, std::uint8_t* out,
                              Four four) {
  const int stride = tables.horizontalStride;
  // The last step may reach beyond width; the tables are filled up to a multiple of 8 columns, so
  // its offsets and weights exist.
  for (int x = 0; x < width; x += 4) {
    const __m128i sums =
        four(line, tables.columnOffsets.data() + x, tables.horizontal.data() + std::size_t(x) * stride, stride);
    if (x + 4 <= width) {
      StoreFour(sums, out + x);
    } else {
      // A partial group goes through a temporary so that nothing is written past the row: width 10
      // copies 2 bytes at x = 8.
      std::uint8_t last[4];
      StoreFour(sums, last);
      std::copy_n(last, width - x, out + x);
    }
  }
}

// The output row from a padded line.
void HorizontalRow(const ScalerSimdTables& tables, const std::uint8_t* line, int width, std::uint8_t* out) {
  switch (tables.horizontalStride) {
    case 4:
      // The lambda drops the stride, which the narrow kernel doesn't take, to fit the
      // four-argument call.
      HorizontalColumns(tables, line, width, out,
                        [](auto l, auto o, auto w, int) { return FourColumnsNarrow(l, o, w); });
      break;
    case 8:
      HorizontalColumns(tables, line, width, out, FourColumnsWide<1>);
      break;
    case 16:
      HorizontalColumns(tables, line, width, out, FourColumnsWide<2>);
      break;
    default:
      HorizontalColumns(tables, line, width, out, FourColumnsWide<0>);
  }
}

// The same rows 32 columns at a time (the 256-bit unpacks and packs stay inside their 128-bit
// halves, so the columns come out in order).
__attribute__((target("avx2"))) void VerticalRowAvx2(const std::uint8_t* const* rows, const std::int16_t* weights,
                                                     int taps, int width, std::uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  int c = 0;
  for (; c + 32 <= width; c += 32) {
    __m256i sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
    // Taps are taken in pairs, so rows[k + 1] must exist: this relies on an even tap count, as the
    // 128-bit row does.
    for (int k = 0; k < taps; k += 2) {
      const __m256i pair = _mm256_set1_epi32(WeightPair(weights + k));
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + c));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + c));
      const __m256i low = _mm256_unpacklo_epi8(a, b), high = _mm256_unpackhi_epi8(a, b);
      sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), pair));
      sum1 = _mm256_add_epi32(sum1, _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), pair));
      sum2 = _mm256_add_epi32(sum2, _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), pair));
      sum3 = _mm256_add_epi32(sum3, _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), pair));
    }
    const __m256i first = _mm256_packs_epi32(_mm256_srai_epi32(sum0, 15), _mm256_srai_epi32(sum1, 15));
    const __m256i second = _mm256_packs_epi32(_mm256_srai_epi32(sum2, 15), _mm256_srai_epi32(sum3, 15));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_packus_epi16(first, second));
  }
  // The rest goes to the 128-bit row from column c on: a width of 50 is done as 32, then 16, then
  // 2 single columns.
  VerticalRow(rows, weights, taps, c, width, out);
}

// Output columns i (low half) and i + 4 (high half), 4 partial sums each.
template <int kGroups>
__attribute__((target("avx2"))) inline __m256i ColumnPairPartials(const std::uint8_t* a, const std::uint8_t* b,
                                                                  const std::int16_t* weightsA,
                                                                  const std::int16_t* weightsB, int stride) {
  const int groups = kGroups > 0 ? kGroups : stride / 8;
  __m256i sum = _mm256_setzero_si256();
  for (int g = 0; g < groups; ++g) {
    // Samples of a fill the low half and those of b the high half, so one madd serves two columns.
    // The weights below are joined in the same way.
    const __m256i values =
        _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 8 * g)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 8 * g))));
    const __m256i weights = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weightsA + 8 * g))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(weightsB + 8 * g)), 1);
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(values, weights));
  }
  return sum;
}

// Eight output columns of more than 4 taps, as 8 bytes.
template <int kGroups>
__attribute__((target("avx2"))) inline std::int64_t EightColumnsWide(const std::uint8_t* line,
                                                                     const std::int32_t* offsets,
                                                                     const std::int16_t* weights, int stride) {
  // Pairing column i with i + 4 means that the additions, which work within 128-bit halves, leave
  // columns 0-3 in the low half and 4-7 in the high half, each in order.
  __m256i partial[4];
  for (int i = 0; i < 4; ++i)
    partial[i] = ColumnPairPartials<kGroups>(line + offsets[i], line + offsets[i + 4], weights + i * stride,
                                             weights + (i + 4) * stride, stride);
  const __m256i t0 =
      _mm256_add_epi32(_mm256_unpacklo_epi32(partial[0], partial[1]), _mm256_unpackhi_epi32(partial[0], partial[1]));
  const __m256i t1 =
      _mm256_add_epi32(_mm256_unpacklo_epi32(partial[2], partial[3]), _mm256_unpackhi_epi32(partial[2], partial[3]));
  const __m256i sums =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi64(t0, t1), _mm256_unpackhi_epi64(t0, t1)), 15);
  // Packing a register with itself leaves each half's four results in its lowest 4 bytes, and the
  // unpack below sets the two groups next to each other.
  const __m256i words = _mm256_packs_epi32(sums, sums);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m128i both = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
  // Moving 64 bits out at once needs a 64-bit target.
  return _mm_cvtsi128_si64(both);
}

template <int kGroups>
__attribute__((target("avx2"))) void HorizontalColumnsAvx2(const ScalerSimdTables& tables, const std::uint8_t* line,
                                                           int width, std::uint8_t* out) {
  const int stride = tables.horizontalStride;
  for (int x = 0; x < width; x += 8) {
    const std::int64_t bytes = EightColumnsWide<kGroups>(line, tables.columnOffsets.data() + x,
                                                         tables.horizontal.data() + std::size_t(x) * stride, stride);
    // On x86 the lowest byte is stored first, so copying width - x bytes keeps the leading columns
    // and drops those past the row.
    if (x + 8 <= width)
      std::memcpy(out + x, &bytes, 8);
    else
      std::memcpy(out + x, &bytes, std::size_t(width - x));
  }
}

void HorizontalRowAvx2(const ScalerSimdTables& tables, const std::uint8_t* line, int width, std::uint8_t* out) {
  switch (tables.horizontalStride) {
    case 4:
      // The AVX2 kernels count taps in groups of 8, and a stride of 4 would give them no group at
      // all.
      HorizontalRow(tables, line, width, out);
      break;
    case 8:
      HorizontalColumnsAvx2<1>(tables, line, width, out);
      break;
    case 16:
      HorizontalColumnsAvx2<2>(tables, line, width, out);
      break;
    default:
      HorizontalColumnsAvx2<0>(tables, line, width, out);
  }
}

void VerticalRowSse2(const std::uint8_t* const* rows, const std::int16_t* weights, int taps, int width,
                     std::uint8_t* out) {
  // Adapts the row function to the kernel signature, which has no starting column.
  VerticalRow(rows, weights, taps, 0, width, out);
}

// The pair of row functions for one instruction set. Both are chosen together at the start of a
// block, so the loops needn't test the processor for each row.
struct RowKernels {
  void (*vertical)(const std::uint8_t* const* rows, const std::int16_t* weights, int taps, int width,
                   std::uint8_t* out);
  void (*horizontal)(const ScalerSimdTables& tables, const std::uint8_t* line, int width, std::uint8_t* out);
};

// Replicates the line's end samples (`count` of them start at line + pad) into its padding.
void PadLine(std::uint8_t* line, int pad, int count) {
  // count must be at least 1, since both ends are read. Call it after the line's samples are in
  // place, because it copies the first and last of them.
  std::memset(line, line[pad], std::size_t(pad));
  std::memset(line + pad + count, line[pad + count - 1], std::size_t(pad));
}

std::size_t LineBytes(const ScalerContext& shape, const ScalerSimdTables& tables) {
  // The padding counts twice, once for each end. The ring of filtered rows starts right after
  // these bytes.
  return std::size_t(shape.sourceWidth) + 2 * std::size_t(tables.pad);
}

void RunRows(const ScalerContext& shape, ScalerSimdTables& tables, int context, int firstRow, int endRow,
             const std::uint8_t* source, std::uint8_t* destination, int sourceStride, int destinationStride) {
  const int sw = shape.sourceWidth, sh = shape.sourceHeight, dw = shape.destWidth, dh = shape.destHeight;
  const int vt = shape.verticalTaps;
  const std::int64_t stepY = std::int64_t{sh} * 65536 / dh;
  std::uint8_t* line = tables.scratch[context].data();
  // The array is of fixed size; tables are refused for more taps than it has entries.
  const std::uint8_t* rows[kMaxSimdTaps];
  const RowKernels kernels =
      tables.avx2 ? RowKernels{VerticalRowAvx2, HorizontalRowAvx2} : RowKernels{VerticalRowSse2, HorizontalRow};
  if (shape.verticalFirst) {
    for (int y = firstRow; y < endRow; ++y) {
      const SamplePosition row = SamplePositionOf(y, stepY);
      for (int k = 0; k < vt; ++k)
        rows[k] = source + std::ptrdiff_t(std::clamp(row.index + 1 - vt / 2 + k, 0, sh - 1)) * sourceStride;
      // The result lands behind the left padding, where columnOffsets expect it. Padding must
      // follow, as the new end samples don't exist before.
      kernels.vertical(rows, tables.vertical.data() + row.phase * vt, vt, sw, line + tables.pad);
      PadLine(line, tables.pad, sw);
      kernels.horizontal(tables, line, dw, destination + std::ptrdiff_t(y) * destinationStride);
    }
    return;
  }
  // Horizontal first: ring slot r % vt holds the horizontally filtered source row r.
  std::uint8_t* ring = line + LineBytes(shape, tables);
  // The first source row not yet filtered. Each block starts with an empty ring, so rows needed on
  // both sides of a block boundary are filtered by both workers.
  int filteredEnd = -1;
  for (int y = firstRow; y < endRow; ++y) {
    const SamplePosition row = SamplePositionOf(y, stepY);
    const int first = row.index + 1 - vt / 2;
    const int low = std::clamp(first, 0, sh - 1), high = std::clamp(first + vt - 1, 0, sh - 1);
    // Only rows new to the window are filtered. With 4 taps, going from rows 9-12 to 10-13 filters
    // row 13 into slot 1, replacing row 9, which is no longer needed. The window spans at most vt
    // rows, so its rows never share a slot. This relies on y rising within the block.
    for (int r = std::max(low, filteredEnd); r <= high; ++r) {
      // The source row has no room for padding, so it is filtered from a copy.
      std::memcpy(line + tables.pad, source + std::ptrdiff_t(r) * sourceStride, std::size_t(sw));
      PadLine(line, tables.pad, sw);
      kernels.horizontal(tables, line, dw, ring + std::size_t(r % vt) * dw);
    }
    filteredEnd = std::max(filteredEnd, high + 1);
    // Indices are clamped before the modulo, so taps beyond an edge point to the slot of the end
    // row.
    for (int k = 0; k < vt; ++k) rows[k] = ring + std::size_t(std::clamp(first + k, 0, sh - 1) % vt) * dw;
    kernels.vertical(rows, tables.vertical.data() + row.phase * vt, vt, dw,
                     destination + std::ptrdiff_t(y) * destinationStride);
  }
}

bool FitsSixteenBits(const std::int32_t* weights, std::size_t count) {
  // madd takes signed 16-bit factors; a weight outside that range would wrap when narrowed and
  // change the picture.
  return std::all_of(weights, weights + count, [](std::int32_t w) { return w >= -32768 && w <= 32767; });
}

}  // namespace

std::unique_ptr<ScalerSimdTables> BuildScalerSimdTables(const ScalerContext& shape) {
  const int ht = shape.horizontalTaps, vt = shape.verticalTaps;
  // Refusing here isn't an error for the caller: it means that the plain run does the work.
  if (vt > kMaxSimdTaps || !FitsSixteenBits(shape.horizontalWeights, std::size_t(ResizeScaler::kPhases) * ht) ||
      !FitsSixteenBits(shape.verticalWeights, std::size_t(ResizeScaler::kPhases) * vt))
    return nullptr;
  try {
    auto tables = std::make_unique<ScalerSimdTables>();
    tables->avx2 = __builtin_cpu_supports("avx2");
    const int sw = shape.sourceWidth, dw = shape.destWidth;
    // Up to 4 taps use the narrow kernel; more are rounded up to whole groups of 8, so 6 taps take
    // a stride of 8 and 10 take 16.
    const int stride = ht <= 4 ? 4 : (ht + 7) / 8 * 8;
    tables->horizontalStride = stride;
    // The kernels load a whole stride from each offset, even where it exceeds the taps, so the
    // padding is made wider than the stride.
    tables->pad = stride + 8;
    const int columns = (dw + 7) / 8 * 8;
    tables->columnOffsets.assign(std::size_t(columns), 0);
    tables->horizontal.assign(std::size_t(columns) * stride, 0);
    const std::int64_t stepX = std::int64_t{sw} * 65536 / dw;
    for (int x = 0; x < columns; ++x) {
      // Columns added by the rounding reuse the last real column's offset, which keeps their loads
      // inside the line. Their weights stay 0 and their results are dropped.
      const SamplePosition column = SamplePositionOf(std::min(x, dw - 1), stepX);
      // The offset points to the column's first tap, counted from the start of the padded line; it
      // may lie in the left padding.
      tables->columnOffsets[x] = tables->pad + column.index + 1 - ht / 2;
      if (x >= dw) continue;
      // Entries from ht up to the stride keep the 0 assigned above, so the extra samples loaded
      // add nothing.
      for (int k = 0; k < ht; ++k)
        tables->horizontal[std::size_t(x) * stride + k] =
            static_cast<std::int16_t>(shape.horizontalWeights[column.phase * ht + k]);
    }
    // The assignment narrows 32-bit weights to 16 bits, which the range check above makes
    // lossless.
    tables->vertical.assign(shape.verticalWeights, shape.verticalWeights + std::size_t(ResizeScaler::kPhases) * vt);
    // Horizontal first also needs the ring: vt rows of the output's width.
    const std::size_t scratch = LineBytes(shape, *tables) + (shape.verticalFirst ? 0 : std::size_t(vt) * dw);
    for (auto& buffer : tables->scratch) buffer.assign(scratch, 0);
    return tables;
  } catch (const std::bad_alloc&) {
    // Running out of memory costs speed and not the scaler, as the plain run needs none of these
    // tables.
    return nullptr;
  }
}

void RunScalerSimdBlock(const ScalerContext& shape, ScalerSimdTables& tables, const std::uint8_t* source,
                        std::uint8_t* destination, int sourceStride, int destinationStride, int t, int threads) {
  // Blocks are ranges of output rows in both pass orders, unlike the plain run, which splits
  // columns when it goes horizontal first.
  const auto [first, end] = OutputBlock(shape.destHeight, t, threads);
  RunRows(shape, tables, t, first, end, source, destination, sourceStride, destinationStride);
}

}  // namespace ryxds
