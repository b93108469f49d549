/*
 * Runs the temporal noise filter on groups of 4 or 8 byte positions with SSE2 integer
 * instructions. For each group the new values enter the history, the history is transposed into
 * one vector per slot, and the weighted mean is built in 16-bit lanes. The first picture and the
 * positions left after the last group go through the byte-by-byte routine, whose results the lanes
 * reproduce.
 */
#include <emmintrin.h>

#include "codecs/vp6/TemporalDenoise.h"

namespace vp6 {
namespace {

// The seven history values of `lanes` positions, one 16-bit vector per history slot: the groups
// of seven are read as rows of eight bytes and transposed (the eighth byte is the next position's
// first and is not used).
template <int kLanes>
void LoadHistory(const std::uint8_t* history, __m128i (&values)[kDenoiseHistory]) {
  // Rows past kLanes are zero instead of loaded, so the four-lane form does not read history
  // beyond its own group and the one byte after it.
  __m128i rows[8];
  for (int p = 0; p < 8; ++p)
    rows[p] = p < kLanes ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(history + p * kDenoiseHistory))
                         : _mm_setzero_si128();
  // Interleaving by bytes, then 16-bit and 32-bit units brings equal slots together: slots[0] ends
  // up with slot 0 of all eight rows in its low half and slot 1 in its high half.
  const __m128i a0 = _mm_unpacklo_epi8(rows[0], rows[1]);
  const __m128i a1 = _mm_unpacklo_epi8(rows[2], rows[3]);
  const __m128i a2 = _mm_unpacklo_epi8(rows[4], rows[5]);
  const __m128i a3 = _mm_unpacklo_epi8(rows[6], rows[7]);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1);
  const __m128i b1 = _mm_unpackhi_epi16(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3);
  const __m128i b3 = _mm_unpackhi_epi16(a2, a3);
  const __m128i slots[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                            _mm_unpackhi_epi32(b1, b3)};
  const __m128i zero = _mm_setzero_si128();
  // Even slots sit in low halves and odd ones in high halves; the high half of slots[3] is the
  // surplus eighth byte and is left out.
  for (int j = 0; j < kDenoiseHistory; ++j)
    values[j] = j % 2 == 0 ? _mm_unpacklo_epi8(slots[j / 2], zero) : _mm_unpackhi_epi8(slots[j / 2], zero);
}

template <int kLanes>
void DenoiseGroups(const DenoiseView& view, const std::uint8_t* source, std::uint8_t* destination, std::size_t size,
                   int strength) {
  // Only the byte routine fills the whole history, which the first picture requires.
  if (view.frameCounter == 0) {
    TemporalDenoiseSpan(view, source, destination, size, strength);
    return;
  }
  const __m128i shift = _mm_cvtsi32_si128(DenoiseShift(strength));
  const __m128i zero = _mm_setzero_si128();
  const __m128i six = _mm_set1_epi16(6);
  const __m128i sixteen = _mm_set1_epi16(16);
  const unsigned slot = view.frameCounter % kDenoiseHistory;
  std::size_t k = 0;
  // A group reads one byte past its last position's history, so it stops before the run's end.
  for (; k + kLanes < size; k += kLanes) {
    std::uint8_t* history = view.history + k * kDenoiseHistory;
    // The new values must be stored before the history is loaded, so that each takes part in its
    // own mean with weight 16.
    for (int p = 0; p < kLanes; ++p) history[p * kDenoiseHistory + slot] = source[k + p];
    __m128i values[kDenoiseHistory];
    LoadHistory<kLanes>(history, values);
    alignas(16) std::uint8_t current[16] = {};
    for (int p = 0; p < kLanes; ++p) current[p] = source[k + p];
    const __m128i x = _mm_unpacklo_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(current)), zero);
    __m128i sum = zero;
    __m128i weights = zero;
    for (const __m128i& h : values) {
      const __m128i difference = _mm_sub_epi16(x, h);
      // A square of up to 65025 fits 16 bits only as unsigned, so the shift must be the logical
      // one; an arithmetic shift would treat large differences as negative.
      const __m128i d = _mm_srl_epi16(_mm_mullo_epi16(difference, difference), shift);
      const __m128i limited = _mm_sub_epi16(d, _mm_subs_epu16(d, six));  // min(d, 6)
      // Three times the limited value is taken from 16 with saturation: d = 5 leaves 1, and d = 6
      // would give -2 but stops at 0.
      const __m128i w = _mm_subs_epu16(sixteen, _mm_add_epi16(limited, _mm_add_epi16(limited, limited)));
      // The sum stays within 112 * 255 = 28560, so 16-bit lanes do not overflow.
      sum = _mm_add_epi16(sum, _mm_mullo_epi16(w, h));
      weights = _mm_add_epi16(weights, w);
    }
    alignas(16) std::uint16_t weightLanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(weightLanes), weights);
    alignas(16) std::uint16_t reciprocalLanes[8] = {};
    // Each total is at least 16, so the reciprocal is at most 4096 and survives the narrowing to
    // 16 bits.
    for (int p = 0; p < kLanes; ++p)
      reciprocalLanes[p] = static_cast<std::uint16_t>(view.reciprocals[weightLanes[p]]);
    const __m128i reciprocal = _mm_load_si128(reinterpret_cast<const __m128i*>(reciprocalLanes));
    const __m128i rounded = _mm_add_epi16(sum, _mm_srli_epi16(weights, 1));
    // The high half of the unsigned product is the plain routine's shift by 16.
    const __m128i out = _mm_packus_epi16(_mm_mulhi_epu16(reciprocal, rounded), zero);
    alignas(16) std::uint8_t outLanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(outLanes), out);
    for (int p = 0; p < kLanes; ++p) destination[k + p] = outLanes[p];
  }
  // The copied view needs its history moved along with source and destination; the frame counter
  // stays, so the rest uses the same slot.
  DenoiseView rest = view;
  rest.history = view.history + k * kDenoiseHistory;
  TemporalDenoiseSpan(rest, source + k, destination + k, size - k, strength);
}

}  // namespace

void TemporalDenoiseRows_MMX(const DenoiseView& view, const std::uint8_t* source, std::uint8_t* destination,
                             std::size_t size, int strength) {
  DenoiseGroups<4>(view, source, destination, size, strength < 16 ? strength : 16);
}

void TemporalDenoiseRows_SSE2(const DenoiseView& view, const std::uint8_t* source, std::uint8_t* destination,
                              std::size_t size, int strength) {
  DenoiseGroups<8>(view, source, destination, size, strength);
}

}  // namespace vp6
