/*
 * Adds random grain to the luma plane and clamps luma to a black and white range. For noise, a
 * 256-entry table is built whose values occur as often as a bell curve asks, a buffer is filled by
 * random picks from it, and each row reads that buffer from a random offset. Pixels are first
 * pulled in from both ends by the largest noise value, so the addition cannot wrap. The SIMD forms
 * replace the comparisons with saturating arithmetic and work in whole steps of 8 or 16 pixels.
 */
#include "codecs/vp6/PostNoise.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace vp6 {
namespace {

constexpr int kSimdNoiseValues = 2048;

void FillNoise(PostProcessRecord& record, const std::int8_t* table, std::size_t count) {
  record.noiseBuffer.resize(count);
  // Each table entry is equally likely, so a value turns up as often as the table repeats it.
  for (std::int8_t& n : record.noiseBuffer) n = table[record.random.Next() & 255];
}

template <int Step>
__m128i LoadStep(const void* p) {
  if constexpr (Step == 8)
    return _mm_loadl_epi64(static_cast<const __m128i*>(p));
  else
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
template <int Step>
void StoreStep(void* p, __m128i v) {
  if constexpr (Step == 8)
    _mm_storel_epi64(static_cast<__m128i*>(p), v);
  else
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

template <int Step>
void AddNoiseSimd(PostProcessRecord& record, std::uint8_t* luma, int width, int height, int stride, int level) {
  std::int8_t table[256];
  const int n = BuildNoiseTable(level, table);
  // Rounded up: a width of 20 with 16-pixel steps processes 32 bytes, so each row needs room for
  // the whole last step.
  const int steps = (width + Step - 1) / Step;
  // A wide picture takes a longer buffer than the usual 2048 values, so no row reads past it.
  FillNoise(record, table, std::max<std::size_t>(kSimdNoiseValues, steps * Step + 256));
  const __m128i low = _mm_set1_epi8(static_cast<char>(n)), both = _mm_set1_epi8(static_cast<char>(2 * n));
  for (int r = 0; r < height; ++r) {
    std::uint8_t* row = luma + static_cast<std::ptrdiff_t>(r) * stride;
    const std::int8_t* noise = record.noiseBuffer.data() + (record.random.Next() & 255);
    for (int s = 0; s < steps; ++s) {
      __m128i v = LoadStep<Step>(row + s * Step);
      // Clamps to n..255 - n by saturation. With n = 5, 2 goes 0, 10, 5; 253 goes 248, 255, 250;
      // and 100 comes back as 100.
      v = _mm_subs_epu8(_mm_adds_epu8(_mm_subs_epu8(v, low), both), low);
      StoreStep<Step>(row + s * Step, _mm_add_epi8(v, LoadStep<Step>(noise + s * Step)));
    }
  }
}

template <int Step>
void LevelClampSimd(int black, int white, std::uint8_t* luma, int width, int height, int stride) {
  const __m128i a = _mm_set1_epi8(static_cast<char>(black)), b = _mm_set1_epi8(static_cast<char>(white));
  // If black + white passes 255, the capped sum saturates each pixel and the result is 255 -
  // white, as in the plain form.
  const __m128i sum = _mm_set1_epi8(static_cast<char>(std::min(black + white, 255)));
  const int steps = (width + Step - 1) / Step;
  for (int r = 0; r < height; ++r) {
    std::uint8_t* row = luma + static_cast<std::ptrdiff_t>(r) * stride;
    for (int s = 0; s < steps; ++s) {
      const __m128i v = LoadStep<Step>(row + s * Step);
      // With black 16 and white 20, 5 goes 0, 36, 16 and 250 goes 234, 255, 235.
      StoreStep<Step>(row + s * Step, _mm_subs_epu8(_mm_adds_epu8(_mm_subs_epu8(v, a), sum), b));
    }
  }
}

}  // namespace

double GaussianWeight(double sigma, double mean, double x) {
  return std::exp(-(x - mean) * (x - mean) / (2 * sigma * sigma)) / (std::sqrt(6.2831853) * sigma);
}

int BuildNoiseTable(int level, std::int8_t table[256]) {
  // Level 0 gives 1.8 and a largest noise value of 5; level 63 gives 1 and a largest value of 3.
  const double sigma = (63 - level) * 0.8 / 63 + 1;
  int counts[64];
  int total = 0;
  for (int x = -32; x < 32; ++x) total += counts[x + 32] = static_cast<int>(GaussianWeight(sigma, 0, x) * 256 + 0.5);
  // Rounding can overfill the table, and the surplus is taken from the zeros. At level 0 the
  // counts add up to 257, so 57 zeros become 56.
  if (total > 256) counts[32] -= total - 256;
  int next = 0;
  for (int x = -32; x < 32; ++x)
    for (int i = 0; i < counts[x + 32]; ++i) table[next++] = static_cast<std::int8_t>(x);
  std::fill(table + next, table + 256, 0);
  // Values are stored in ascending order, so the first entry is the most negative one and its size
  // bounds the noise.
  return -table[0];
}

void PostAddNoise_C(PostProcessRecord& record, std::uint8_t* luma, int width, int height, int stride, int level) {
  // The table stays in the record and is rebuilt only when the level changes; the noise buffer is
  // refilled on each call.
  if (record.noiseLevel != level) {
    BuildNoiseTable(level, record.noiseTable);
    record.noiseLevel = level;
  }
  const int n = -record.noiseTable[0];
  // The largest row offset is 255, so width + 255 values are just enough for the last pixel.
  FillNoise(record, record.noiseTable, static_cast<std::size_t>(width) + 255);
  for (int r = 0; r < height; ++r) {
    std::uint8_t* row = luma + static_cast<std::ptrdiff_t>(r) * stride;
    const std::int8_t* noise = record.noiseBuffer.data() + (record.random.Next() & 255);
    for (int c = 0; c < width; ++c) row[c] = static_cast<std::uint8_t>(std::clamp<int>(row[c], n, 255 - n) + noise[c]);
  }
}

void PostAddNoise_MMX(PostProcessRecord& record, std::uint8_t* luma, int width, int height, int stride, int level) {
  AddNoiseSimd<8>(record, luma, width, height, stride, level);
}
void PostAddNoise_SSE2(PostProcessRecord& record, std::uint8_t* luma, int width, int height, int stride, int level) {
  AddNoiseSimd<16>(record, luma, width, height, stride, level);
}

void PostLevelClamp_C(int black, int white, std::uint8_t* luma, int width, int height, int stride) {
  std::uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    int out = std::max(v, black);
    // white is a distance down from 255, not a level. Tested last, this bound wins if the two
    // cross.
    if (out > 255 - white) out = 255 - white;
    table[v] = static_cast<std::uint8_t>(out);
  }
  for (int r = 0; r < height; ++r) {
    std::uint8_t* row = luma + static_cast<std::ptrdiff_t>(r) * stride;
    for (int c = 0; c < width; ++c) row[c] = table[row[c]];
  }
}

void PostLevelClamp_MMX(int black, int white, std::uint8_t* luma, int width, int height, int stride) {
  LevelClampSimd<8>(black, white, luma, width, height, stride);
}
void PostLevelClamp_SSE2(int black, int white, std::uint8_t* luma, int width, int height, int stride) {
  LevelClampSimd<16>(black, white, luma, width, height, stride);
}

}  // namespace vp6
