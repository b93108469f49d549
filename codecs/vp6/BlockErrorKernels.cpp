#include "codecs/vp6/BlockErrorKernels.h"

#include <immintrin.h>

#include "codecs/vp6/GlobalTables.h"
#include "codecs/vp6/SimdRows.h"

namespace vp6 {
namespace {

std::uint32_t RowSad8_C(const std::uint8_t* a, const std::uint8_t* b) {
  const std::int32_t* abs = AbsTable();
  std::uint32_t sum = 0;
  for (int col = 0; col < 8; ++col) sum += abs[a[col] - b[col]];
  return sum;
}

// Sum of the four 32-bit lanes.
std::int32_t HorizontalSum32(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}

std::uint32_t SadSum(__m128i sads) {
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(sads, _mm_unpackhi_epi64(sads, sads))));
}

// Sums of d and of d^2 over an 8x8 block.
struct Moments {
  std::int32_t sum = 0, squares = 0;
  std::uint32_t Variance() const {
    return static_cast<std::uint32_t>(64 * squares) - static_cast<std::uint32_t>(sum * sum);
  }
};

// d = a - b, or d = a where b is null.
template <int Lanes>
Moments BlockMoments(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride) {
  __m128i sum = _mm_setzero_si128(), squares = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; col += Lanes) {
      __m128i d = LoadPixels<Lanes>(a + row * aStride + col);
      if (b != nullptr) d = _mm_sub_epi16(d, LoadPixels<Lanes>(b + row * bStride + col));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(d, ones));
      squares = _mm_add_epi32(squares, _mm_madd_epi16(d, d));
    }
  return {HorizontalSum32(sum), HorizontalSum32(squares)};
}

// sample(row, col) gives d for one position.
template <typename Sample>
Moments BlockMoments_C(Sample sample) {
  Moments m;
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      const int d = sample(row, col);
      m.sum += d;
      m.squares += d * d;
    }
  return m;
}

}  // namespace

// Compared with the threshold after the left half of every row and after row 7.
std::uint32_t BlockSad16_C(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                           int referenceStride, std::uint32_t, std::uint32_t threshold) {
  std::uint32_t sum = 0;
  for (int row = 0; row < 16; ++row) {
    const std::uint8_t* s = source + row * sourceStride;
    const std::uint8_t* r = reference + row * referenceStride;
    sum += RowSad8_C(s, r);
    if (threshold < sum) return sum;
    sum += RowSad8_C(s + 8, r + 8);
    if (row == 7 && threshold < sum) return sum;
  }
  return sum;
}

// Compared with the threshold after every fourth row: the searches pass thresholds most
// candidates pass within a few rows.
std::uint32_t BlockSad16_SSE2(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                              int referenceStride, std::uint32_t, std::uint32_t threshold) {
  __m128i sads = _mm_setzero_si128();
  for (int row = 0; row < 16; ++row) {
    sads = _mm_add_epi64(
        sads, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + row * sourceStride)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + row * referenceStride))));
    if ((row & 3) == 3 && row != 15 && SadSum(sads) > threshold) return SadSum(sads);
  }
  return SadSum(sads);
}

// Two rows per step, with the SSE2 member's checks.
__attribute__((target("avx2"))) std::uint32_t BlockSad16_AVX2(const std::uint8_t* source, int sourceStride,
                                                               const std::uint8_t* reference, int referenceStride,
                                                               std::uint32_t, std::uint32_t threshold) {
  __m256i sads = _mm256_setzero_si256();
  for (int row = 0; row < 16; row += 2) {
    const std::uint8_t* s = source + row * sourceStride;
    const std::uint8_t* r = reference + row * referenceStride;
    const __m256i sourceRows = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + sourceStride),
                                                   reinterpret_cast<const __m128i*>(s));
    const __m256i referenceRows = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(r + referenceStride),
                                                      reinterpret_cast<const __m128i*>(r));
    sads = _mm256_add_epi64(sads, _mm256_sad_epu8(sourceRows, referenceRows));
    if ((row & 3) == 2 && row != 14) {
      const std::uint32_t sum =
          SadSum(_mm_add_epi64(_mm256_castsi256_si128(sads), _mm256_extracti128_si256(sads, 1)));
      if (sum > threshold) return sum;
    }
  }
  return SadSum(_mm_add_epi64(_mm256_castsi256_si128(sads), _mm256_extracti128_si256(sads, 1)));
}

namespace {

// Sixteen 16-bit sums (references 0-7 in the low half, 8-15 in the high half) widened into sads.
__attribute__((target("avx2"))) void StoreSadLanes(__m256i sums, std::uint32_t* sads) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sads), _mm256_cvtepu16_epi32(_mm256_castsi256_si128(sums)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sads + 8), _mm256_cvtepu16_epi32(_mm256_extracti128_si256(sums, 1)));
}

// Bytes p .. p + 15 in the low half and p + 8 .. p + 23 in the high half.
__attribute__((target("avx2"))) __m256i ReferenceHalves(const std::uint8_t* p) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 8), reinterpret_cast<const __m128i*>(p));
}

}  // namespace

// Sixteen references per step: each half's multiple-SAD instruction sums four source columns
// against eight neighbouring references; a block's SAD is at most 16 x 16 x 255, so 16-bit sums
// are exact. The last references that fill no step take the one-block member.
template <int Size>
__attribute__((target("avx2"))) void SadRowAvx2(const std::uint8_t* source, int sourceStride,
                                                 const std::uint8_t* reference, int referenceStride, int count,
                                                 std::uint32_t* sads) {
  int j = 0;
  for (; j + 16 <= count; j += 16) {
    __m256i sums = _mm256_setzero_si256();
    for (int row = 0; row < Size; ++row) {
      const std::uint8_t* line = source + row * sourceStride;
      const __m256i s = _mm256_broadcastsi128_si256(Size == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(line))
                                                               : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)));
      const std::uint8_t* r = reference + row * referenceStride + j;
      // Per half: source columns 0-3 against offset 0 and 4-7 against offset 4, then (16 wide)
      // columns 8-15 the same eight bytes further on.
      const __m256i left = ReferenceHalves(r);
      sums = _mm256_add_epi16(sums, _mm256_mpsadbw_epu8(left, s, 0x00));
      sums = _mm256_add_epi16(sums, _mm256_mpsadbw_epu8(left, s, 0x2D));
      if constexpr (Size == 16) {
        const __m256i right = ReferenceHalves(r + 8);
        sums = _mm256_add_epi16(sums, _mm256_mpsadbw_epu8(right, s, 0x12));
        sums = _mm256_add_epi16(sums, _mm256_mpsadbw_epu8(right, s, 0x3F));
      }
    }
    StoreSadLanes(sums, sads + j);
  }
  for (; j < count; ++j)
    sads[j] = Size == 16 ? BlockSad16_AVX2(source, sourceStride, reference + j, referenceStride, 0, kFullSadThreshold)
                         : BlockSad8_SSE2(source, sourceStride, reference + j, referenceStride, 0, kFullSadThreshold);
}

void BlockSadRow16_AVX2(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                        int referenceStride, int count, std::uint32_t* sads) {
  SadRowAvx2<16>(source, sourceStride, reference, referenceStride, count, sads);
}

void BlockSadRow8_AVX2(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                       int referenceStride, int count, std::uint32_t* sads) {
  SadRowAvx2<8>(source, sourceStride, reference, referenceStride, count, sads);
}

std::uint32_t BlockSad8_C(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                          int referenceStride, std::uint32_t initial, std::uint32_t threshold) {
  std::uint32_t sum = initial;
  for (int row = 0; row < 8; ++row) {
    sum += RowSad8_C(source + row * sourceStride, reference + row * referenceStride);
    if (threshold < sum) return sum;
  }
  return sum;
}

// |a - b| as the larger of the two saturated differences, summed in 16-bit lanes.
std::uint32_t BlockSad8_MMX(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                            int referenceStride, std::uint32_t initial, std::uint32_t) {
  __m128i sum = _mm_setzero_si128();
  for (int row = 0; row < 8; ++row) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + row * sourceStride));
    const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reference + row * referenceStride));
    const __m128i difference = _mm_or_si128(_mm_subs_epu8(s, r), _mm_subs_epu8(r, s));
    sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(difference, _mm_setzero_si128()));
  }
  return initial + static_cast<std::uint32_t>(HorizontalSum32(_mm_madd_epi16(sum, _mm_set1_epi16(1))));
}

std::uint32_t BlockSad8_SSE2(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                             int referenceStride, std::uint32_t initial, std::uint32_t) {
  __m128i sads = _mm_setzero_si128();
  for (int row = 0; row < 8; ++row)
    sads = _mm_add_epi64(
        sads, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + row * sourceStride)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reference + row * referenceStride))));
  return initial + SadSum(sads);
}

std::uint32_t BlockDiffVariance8_C(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride) {
  return BlockMoments_C([&](int row, int col) { return a[row * aStride + col] - b[row * bStride + col]; }).Variance();
}

std::uint32_t BlockDiffVariance8_MMX(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride) {
  return BlockMoments<4>(a, aStride, b, bStride).Variance();
}

std::uint32_t BlockDiffVariance8_SSE2(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride) {
  return BlockMoments<8>(a, aStride, b, bStride).Variance();
}

namespace {

// Sum of the four 32-bit lanes of each half: the low half's sum and the high half's.
__attribute__((target("avx2"))) Moments HalfMoments(__m256i sum, __m256i squares, int half) {
  const __m128i s = half == 0 ? _mm256_castsi256_si128(sum) : _mm256_extracti128_si256(sum, 1);
  const __m128i q = half == 0 ? _mm256_castsi256_si128(squares) : _mm256_extracti128_si256(squares, 1);
  return {HorizontalSum32(s), HorizontalSum32(q)};
}

// Rows p and p + stride, eight bytes each, as sixteen 16-bit lanes.
__attribute__((target("avx2"))) __m256i TwoRowsOf8(const std::uint8_t* p, int stride) {
  return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride))));
}

}  // namespace

// Two rows per step; the integer sums are those of the other members in another order.
__attribute__((target("avx2"))) std::uint32_t BlockDiffVariance8_AVX2(const std::uint8_t* a, int aStride,
                                                                      const std::uint8_t* b, int bStride) {
  __m256i sum = _mm256_setzero_si256(), squares = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  for (int row = 0; row < 8; row += 2) {
    const __m256i d = _mm256_sub_epi16(TwoRowsOf8(a + row * aStride, aStride), TwoRowsOf8(b + row * bStride, bStride));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(d, ones));
    squares = _mm256_add_epi32(squares, _mm256_madd_epi16(d, d));
  }
  sum = _mm256_add_epi32(sum, _mm256_permute2x128_si256(sum, sum, 1));
  squares = _mm256_add_epi32(squares, _mm256_permute2x128_si256(squares, squares, 1));
  return HalfMoments(sum, squares, 0).Variance();
}

std::uint32_t MacroblockVariance_C(const std::uint8_t* source, int stride) {
  std::uint32_t total = 0;
  for (int block = 0; block < 4; ++block)
  {
    const std::uint8_t* p = source + (block / 2) * 8 * stride + (block % 2) * 8;
    total += BlockMoments_C([&](int row, int col) { return int{p[row * stride + col]}; }).Variance();
  }
  return total;
}

std::uint32_t MacroblockVariance_SSE2(const std::uint8_t* source, int stride) {
  std::uint32_t total = 0;
  for (int block = 0; block < 4; ++block)
    total += BlockMoments<8>(source + (block / 2) * 8 * stride + (block % 2) * 8, stride, nullptr, 0).Variance();
  return total;
}

// A whole 16-pixel row per step: the left block in the low half, the right block in the high half.
__attribute__((target("avx2"))) std::uint32_t MacroblockVariance_AVX2(const std::uint8_t* source, int stride) {
  const __m256i ones = _mm256_set1_epi16(1);
  std::uint32_t total = 0;
  for (int top = 0; top < 16; top += 8) {
    __m256i sum = _mm256_setzero_si256(), squares = _mm256_setzero_si256();
    for (int row = top; row < top + 8; ++row) {
      const __m256i x =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + row * stride)));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(x, ones));
      squares = _mm256_add_epi32(squares, _mm256_madd_epi16(x, x));
    }
    total += HalfMoments(sum, squares, 0).Variance() + HalfMoments(sum, squares, 1).Variance();
  }
  return total;
}

}  // namespace vp6
