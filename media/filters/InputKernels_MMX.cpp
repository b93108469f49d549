// The SIMD input kernels, written with SSE2: the same sums as the plain members, 16-bit
// multiply-add and logical shifts (every sum is positive, so the shifts agree).
#include <emmintrin.h>

#include "ConversionKernels.h"
#include "SimdStaging.h"

namespace ryxds {

using colorrows::ForEachStep;
using colorrows::InStrip;
using colorrows::OutStrip;
using colorrows::PackedLayout;

namespace {

__m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four pixels as 32-bit B | G << 8 | R << 16 words.
template <int kBytes>
__m128i LoadFourPixels(const std::uint8_t* s) {
  // RGB32 already has one pixel in each 32-bit word; its fourth byte stays in place and is masked
  // out by the later steps.
  if constexpr (kBytes == 4) {
    return Load(s);
  } else {
    // Exactly twelve bytes, then each pixel's three bytes moved to the bottom of its own word.
    int last = 0;
    // A full 16-byte load would read four bytes beyond the fourth pixel, which at the end of the
    // last row may lie outside the buffer.
    std::memcpy(&last, s + 8, 4);
    const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), _mm_cvtsi32_si128(last));
    // Pixel n starts at byte 3n, so shifts by 3, 6 and 9 bytes bring pixels 1, 2 and 3 to the
    // bottom of a word.
    const __m128i p01 = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    // The top byte of the first three words still holds the next pixel's blue; the mask clears it.
    return _mm_and_si128(_mm_unpacklo_epi64(p01, p23), _mm_set1_epi32(0x00FFFFFF));
  }
}

// Both packs saturate, but luma lies between 16 and 235, so no value is changed on the way down to
// bytes.
void StoreFour(std::uint8_t* d, __m128i words32) {
  const __m128i words16 = _mm_packs_epi32(words32, words32);
  const __m128i bytes = _mm_packus_epi16(words16, words16);
  const int four = _mm_cvtsi128_si32(bytes);
  std::memcpy(d, &four, 4);
}

// Y = (8421 R + 16515 G + 3211 B + 540672) >> 15; the constant rides as 32 x 16896 beside red.
__m128i Luma(__m128i px) {
  // Blue goes to the low and green to the high 16 bits of each word, matching the order of the two
  // weights in the multiply-add below.
  const __m128i bg = _mm_or_si128(_mm_and_si128(px, _mm_set1_epi32(0xFF)),
                                  _mm_slli_epi32(_mm_and_si128(px, _mm_set1_epi32(0xFF00)), 8));
  // The multiply-add takes signed 16-bit factors, and 540672 does not fit in one; as the product
  // 32 x 16896 it needs no extra addition.
  const __m128i ra = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(px, 16), _mm_set1_epi32(0xFF)), _mm_set1_epi32(32 << 16));
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(bg, _mm_set1_epi32(16515 << 16 | 3211)),
                                    _mm_madd_epi16(ra, _mm_set1_epi32(16896 << 16 | 8421)));
  // White gives 28147 x 255 + 540672 = 7718157, which shifts down to 235; black leaves the
  // constant alone, which gives 16.
  return _mm_srli_epi32(sum, 15);
}

// U or V of two 2x2 blocks from B', G', R', 256 words; the constant rides as 256 x 16448.
void StoreChroma(std::uint8_t* d, __m128i averages, __m128i coefficients) {
  const __m128i products = _mm_madd_epi16(averages, coefficients);
  // The multiply-add leaves blue plus green in one 32-bit half of a block and red plus the
  // constant in the other. The shuffle swaps the halves so that the addition completes the sum. A
  // pure blue block gives U = (14385 x 255 + 4210688) >> 15 = 240.
  const __m128i sums = _mm_srli_epi32(_mm_add_epi32(products, _mm_shuffle_epi32(products, _MM_SHUFFLE(2, 3, 0, 1))), 15);
  d[0] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(sums));
  // 16-bit word 4 is the low half of the third 32-bit sum, which belongs to the second block.
  d[1] = static_cast<std::uint8_t>(_mm_extract_epi16(sums, 4));
}

// Two source rows of four pixels: four luma bytes per row, two U and two V.
template <int kBytes>
void RgbStep(const std::uint8_t* const* s, std::uint8_t* const* d) {
  const __m128i top = LoadFourPixels<kBytes>(s[0]);
  const __m128i bottom = LoadFourPixels<kBytes>(s[1]);
  StoreFour(d[0], Luma(top));
  StoreFour(d[1], Luma(bottom));
  const __m128i zero = _mm_setzero_si128();
  // Bytes are widened to 16 bits before adding, because the sum of four reaches 1020. These two
  // lines add the rows; the next adds horizontal neighbours, leaving one 2x2 sum per 64-bit half.
  const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
  const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
  const __m128i blocks = _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)), _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
  // Adding 2 before the shift rounds to nearest, as the starting value of the sums does in the
  // plain kernel.
  __m128i averages = _mm_srli_epi16(_mm_add_epi16(blocks, _mm_set1_epi16(2)), 2);
  // The fourth word of each block is cleared and set to 256, the partner of 16448. This also keeps
  // the fourth byte of RGB32 out of the chroma.
  averages = _mm_or_si128(_mm_and_si128(averages, _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1)),
                          _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0));
  // _mm_set_epi16 lists the highest word first, so each group reads constant, red, green, blue.
  // The three colour weights add up to 1, so a grey block comes out as 128.
  StoreChroma(d[2], averages, _mm_set_epi16(16448, -4849, -9535, 14385, 16448, -4849, -9535, 14385));
  StoreChroma(d[3], averages, _mm_set_epi16(16448, 14385, -12058, -2326, 16448, 14385, -12058, -2326));
}

// Two source rows of sixteen pixels: sixteen luma bytes per row, eight U and eight V.
template <PackedLayout kLayout>
void PackedStep(const std::uint8_t* const* s, std::uint8_t* const* d) {
  const __m128i low = _mm_set1_epi16(0xFF);
  // In a little-endian 16-bit word the even byte is the low one. Luma there is taken by mask and
  // chroma by shift; for UYVY the two are exchanged.
  constexpr bool kLumaEven = kLayout.y0 == 0;
  const auto luma = [&](__m128i a) { return kLumaEven ? _mm_and_si128(a, low) : _mm_srli_epi16(a, 8); };
  const auto chroma = [&](__m128i a) { return kLumaEven ? _mm_srli_epi16(a, 8) : _mm_and_si128(a, low); };
  const __m128i t0 = Load(s[0]), t1 = Load(s[0] + 16);
  const __m128i b0 = Load(s[1]), b1 = Load(s[1] + 16);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d[0]), _mm_packus_epi16(luma(t0), luma(t1)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d[1]), _mm_packus_epi16(luma(b0), luma(b1)));
  // Truncating average of the two rows, then the pair's first and second chroma byte apart.
  const __m128i c0 = _mm_srli_epi16(_mm_add_epi16(chroma(t0), chroma(b0)), 1);
  // _mm_avg_epu8 would round up, turning 100 and 101 into 101 where the plain kernel gives 100,
  // hence the 16-bit add and shift.
  const __m128i c1 = _mm_srli_epi16(_mm_add_epi16(chroma(t1), chroma(b1)), 1);
  const __m128i word = _mm_set1_epi32(0xFFFF);
  // Each 32-bit word holds the two chroma samples of one pixel pair, the one stored first in the
  // low half. Separating the halves collects eight samples of each kind.
  const __m128i first = _mm_packs_epi32(_mm_and_si128(c0, word), _mm_and_si128(c1, word));
  const __m128i second = _mm_packs_epi32(_mm_srli_epi32(c0, 16), _mm_srli_epi32(c1, 16));
  // YVYU stores V before U, so the plane that receives the first sample depends on the layout.
  std::uint8_t* firstOut = kLayout.u < kLayout.v ? d[2] : d[3];
  std::uint8_t* secondOut = kLayout.u < kLayout.v ? d[3] : d[2];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(firstOut), _mm_packus_epi16(first, first));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(secondOut), _mm_packus_epi16(second, second));
}

// Runs a step over each pair of rows. kPixels is the number of pixels a step consumes and has to
// match what that step reads and writes; the whole width goes to ForEachStep, which divides it
// into steps.
template <int kPixels, int kSourceBytes, typename Step>
void ToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                  std::uint8_t* v, int sourceStride, int lumaStride, Step step) {
  const std::ptrdiff_t chromaStride = lumaStride >> 1;
  for (int j = 0; j < height / 2; ++j) {
    const std::uint8_t* s0 = source + static_cast<std::ptrdiff_t>(sourceStride) * 2 * j;
    std::uint8_t* y0 = y + static_cast<std::ptrdiff_t>(lumaStride) * 2 * j;
    const InStrip in[2] = {{s0, kSourceBytes, 1}, {s0 + sourceStride, kSourceBytes, 1}};
    // The order of the strips is the order of d[0] to d[3] in the steps: two luma rows, U, V. The
    // numbers after each pointer pair bytes with pixels, so chroma moves one byte for every two
    // pixels.
    const OutStrip out[4] = {{y0, 1, 1}, {y0 + lumaStride, 1, 1}, {u + chromaStride * j, 1, 2}, {v + chromaStride * j, 1, 2}};
    ForEachStep<kPixels>(width, in, out, step);
  }
}

}  // namespace

void Rgb32ToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                       std::uint8_t* v, int sourceStride, int lumaStride) {
  ToPlanar_MMX<4, 4>(source, width, height, y, u, v, sourceStride, lumaStride, RgbStep<4>);
}

void Rgb24ToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                       std::uint8_t* v, int sourceStride, int lumaStride) {
  ToPlanar_MMX<4, 3>(source, width, height, y, u, v, sourceStride, lumaStride, RgbStep<3>);
}

// Sixteen pixels of two bytes fill two registers per row, and their luma fills exactly one.
void UyvyToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                      std::uint8_t* v, int sourceStride, int lumaStride) {
  ToPlanar_MMX<16, 2>(source, width, height, y, u, v, sourceStride, lumaStride, PackedStep<colorrows::kUyvyLayout>);
}

void Yuy2ToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                      std::uint8_t* v, int sourceStride, int lumaStride) {
  ToPlanar_MMX<16, 2>(source, width, height, y, u, v, sourceStride, lumaStride, PackedStep<colorrows::kYuy2Layout>);
}

void YvyuToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                      std::uint8_t* v, int sourceStride, int lumaStride) {
  ToPlanar_MMX<16, 2>(source, width, height, y, u, v, sourceStride, lumaStride, PackedStep<colorrows::kYvyuLayout>);
}

}  // namespace ryxds
