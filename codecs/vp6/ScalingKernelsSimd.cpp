// SIMD members of the resampling kernels: eight (or four) columns or samples per step in 16-bit lanes.
// Weighted sums reach at most 256 x 255 + 128, which fits an unsigned 16-bit lane.

#include <cstring>

#include "codecs/vp6/ScalingGroups.h"
#include "codecs/vp6/ScalingKernels.h"
#include "codecs/vp6/SimdRows.h"

namespace vp6 {
namespace {

// Blends two lanes by a weight out of 256, rounding to nearest: with weight 128, samples 10 and 13
// give (1280 + 1664 + 128) >> 8 = 12.
__m128i ScaledLanes(const ScalingTap& tap, __m128i a, __m128i b) {
  const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(static_cast<short>(tap.weight))),
                                    _mm_mullo_epi16(b, _mm_set1_epi16(static_cast<short>(256 - tap.weight))));
  // The shift must be logical: a sum above 32767 sets the lane's top bit, and an arithmetic shift
  // would turn it negative, which StorePixels would saturate to 0.
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}

template <int Lanes>
void ScaleColumns(const ScalingGroup& group, const __m128i* s, std::uint8_t* out, int outLineLength, int firstLine) {
  for (int j = firstLine; j < group.out; ++j) {
    const ScalingTap& tap = group.taps[j];
    StorePixels<Lanes>(out + j * outLineLength, ScaledLanes(tap, s[tap.a], s[tap.b]));
  }
}

// Eight columns per step over the count rounded up to eight; every input line is loaded before
// any output line is stored.
void ScaleLinesInPlace(const ScalingGroup& group, std::uint8_t* lines, int lineLength, int count) {
  const bool next = ReadsNext(group);
  for (int col = 0; col < RoundUp(count, 8); col += 8) {
    __m128i s[6] = {};
    // Lines from 1 on can be both source and output, so a store before the last load would feed
    // blended pixels back in.
    for (int i = 0; i < group.in; ++i) s[i] = LoadPixels(lines + i * lineLength + col);
    if (next) s[group.in] = LoadPixels(lines + group.out * lineLength + col);
    ScaleColumns<8>(group, s, lines + col, lineLength, 1);
  }
}

// Columns in steps of four: eight at a time while eight remain of the rounded count.
template <typename Step>
void ForColumnsByFour(int count, Step step) {
  // A count of 18 becomes 20 and runs as 8, 8 and 4; a count of 0 runs no step. The lane count
  // cannot be deduced from col, hence the explicit operator() calls.
  const int rounded = RoundUp(count, 4);
  int col = 0;
  for (; col + 8 <= rounded; col += 8) step.template operator()<8>(col);
  if (col < rounded) step.template operator()<4>(col);
}

// No next line is loaded here, unlike in place, so the taps must stay within the group's own
// group.in lines.
void ScaleLinesDown(const ScalingGroup& group, const std::uint8_t* source, int sourceLineLength, std::uint8_t* out,
                    int outLineLength, int count) {
  ForColumnsByFour(count, [&]<int Lanes>(int col) {
    __m128i s[6] = {};
    for (int i = 0; i < group.in; ++i) s[i] = LoadPixels<Lanes>(source + i * sourceLineLength + col);
    ScaleColumns<Lanes>(group, s, out + col, outLineLength, 0);
  });
}

}  // namespace

// The average instruction rounds as (a + b + 1) >> 1; the last group of the rounded count repeats
// its sample.
void HorizontalScale1To2_MMX(const std::uint8_t* source, int count, std::uint8_t* out) {
  const int rounded = RoundUp(count, 8);
  for (int i = 0; i < rounded; i += 8) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + i));
    std::uint8_t following[8];
    // Only a group with another after it may read source[i + 8]; for the last one that sample lies
    // past the rounded count.
    if (i + 8 < rounded) {
      std::memcpy(following, source + i + 1, 8);
    } else {
      std::memcpy(following, source + i + 1, 7);
      following[7] = source[i + 7];
    }
    const __m128i n = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(following));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(s, _mm_avg_epu8(s, n)));
  }
}

void HorizontalScale2To1_MMX(const std::uint8_t* source, int count, std::uint8_t* out) {
  // A count of 9 or 10 gives 5 outputs, rounded up to 8, which read 16 source samples.
  const int outputs = RoundUp((count + 1) / 2, 4);
  const __m128i even = _mm_set1_epi16(0x00FF);
  for (int k = 0; k < outputs; k += 4) {
    const __m128i pairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 2 * k));
    // Each lane holds an even sample low and its odd neighbour high, so the mask drops the odd one
    // and leaves the pack nothing to saturate.
    const std::int32_t picked = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_and_si128(pairs, even), _mm_setzero_si128()));
    std::memcpy(out + k, &picked, 4);
  }
}

void VerticalScale1To2_MMX(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale1To2, group, lineLength, count);
}

void VerticalScale1To2Last_MMX(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale1To2Last, group, lineLength, count);
}

void VerticalScale3To5_MMX(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale3To5, group, lineLength, count);
}

void VerticalScale3To5Last_MMX(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale3To5Last, group, lineLength, count);
}

void VerticalScale4To5_MMX(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale4To5, group, lineLength, count);
}

void VerticalScale4To5Last_MMX(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale4To5Last, group, lineLength, count);
}

void VerticalScale5To4_MMX(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int outLineLength,
                           int count) {
  ScaleLinesDown(kScale5To4, source, sourceLineLength, out, outLineLength, count);
}

void VerticalScale5To3_MMX(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int outLineLength,
                           int count) {
  ScaleLinesDown(kScale5To3, source, sourceLineLength, out, outLineLength, count);
}

void VerticalScale2To1_MMX(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int count) {
  ForColumnsByFour(count, [&]<int Lanes>(int col) {
    const __m128i outer = _mm_add_epi16(LoadPixels<Lanes>(source + col - sourceLineLength),
                                        LoadPixels<Lanes>(source + col + sourceLineLength));
    // The weights 3, 10 and 3 add up to 16, so the result peaks at 255: 10 above, 20 on the line
    // and 40 below give (150 + 200 + 8) >> 4 = 22.
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(outer, _mm_set1_epi16(3)),
                                      _mm_mullo_epi16(LoadPixels<Lanes>(source + col), _mm_set1_epi16(10)));
    StorePixels<Lanes>(out + col, _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(8)), 4));
  });
}

}  // namespace vp6
