/*
 * Turns exponents into bit widths by subtracting one common offset and rounding, and searches for
 * the offset whose widths sum to the budget. A first guess comes from the mean, equal steps then
 * move it until the sum crosses the budget, and bisection narrows the gap. Any excess still left
 * is trimmed from the end. A change to a shift, rounding or 16-bit wrap here can change the
 * widths, and a decoder without it would then misread the packet.
 */
#include "media/encoders/NellymoserAllocation.h"

#include <algorithm>
#include <cstdlib>

namespace nellymoser {
namespace {

// 2^19 / 124, rounded: the reciprocal of the coefficient count with the exponent 19.
constexpr int32_t kReciprocal = 4228;

int16_t Wrap16(int32_t value) { return int16_t(value); }

int32_t ShiftBy(int32_t value, int shift) { return shift >= 0 ? value << shift : value >> -shift; }

// Shifts left until the value reaches 2^30 in magnitude; the count of shifts (31 for zero).
int Normalise(int32_t& value) {
  if (value == 0) return 31;
  int count = 0;
  if (value > 0)
    while (value < (1 << 30)) value <<= 1, ++count;
  else
    while (value > -(1 << 30)) value = int32_t(uint32_t(value) << 1), ++count;
  return count;
}

struct Widths {
  const int16_t* scaled;
  int shift;

  int Of(int k, int32_t offset) const {
    const int32_t d = scaled[k] - offset;
    if (d < 0) return 0;
    // Rounds to the nearest whole bit: with a shift of 12, d = 6144 gives 2 bits and 6143 gives 1.
    return std::min(kBitCap, int((d + (1 << (shift - 1))) >> shift));
  }
  int Count(int32_t offset) const {
    int sum = 0;
    for (int k = 0; k < kCodedCoefficients; ++k) sum += Of(k, offset);
    return sum;
  }
};

}  // namespace

int nciAllocateBits(const float exponent[kCodedCoefficients], int bits[kCodedCoefficients]) {
  constexpr int B = kDetailBudget;
  float largest = 0;
  for (int k = 0; k < kCodedCoefficients; ++k) largest = std::max(largest, exponent[k]);
  int32_t normalised = int32_t(largest);
  // Scales a positive maximum to at least 2^14 but below 2^15, so it fits 16 bits: 10000 takes 17
  // shifts, s is 1 and it becomes 20000.
  const int s = Normalise(normalised) - 16;

  int16_t scaled[kCodedCoefficients];
  int32_t total = 0;
  for (int k = 0; k < kCodedCoefficients; ++k) {
    const int16_t shifted = Wrap16(ShiftBy(int32_t(exponent[k]), s));
    scaled[k] = Wrap16((3 * int32_t(shifted)) >> 2);
    total += scaled[k];
  }

  const int ss = s + 11;
  // Without rounding and limits, the widths would sum to B at the offset (total - B * 2^ss) / 124.
  int32_t d = total - int32_t(uint32_t(B) << ss);
  const int c2 = Normalise(d);
  const int h = ss + c2;
  int32_t off = ((d >> 16) * kReciprocal) >> 15;
  off = Wrap16(ShiftBy(off, ss - 19 - h + 31));

  const Widths widths{scaled, ss};
  int sum = widths.Count(off);
  int j = 1;
  if (sum != B) {
    int32_t e = Wrap16(sum - B);
    int c3 = 0;
    if (e > 0)
      while (e < 16384) e = Wrap16(e * 2), ++c3;
    else
      while (e >= -16384) e = Wrap16(e * 2), ++c3;
    // The step is the excess shared over the 124 coefficients; too many bits raise the offset.
    const int32_t step = Wrap16(ShiftBy((e * kReciprocal) >> 15, ss - 19 - c3 + 15));

    int32_t lastOff;
    int lastSum;
    do {
      lastOff = off;
      lastSum = sum;
      off = Wrap16(off + step);
      sum = widths.Count(off);
      ++j;
    } while ((lastSum - B) * (sum - B) > 0 && j < 20);

    if (sum != B) {
      int32_t highOff = off, lowOff = lastOff;
      int highSum = sum, lowSum = lastSum;
      if (sum <= B) {
        std::swap(highOff, lowOff);
        std::swap(highSum, lowSum);
      }
      while (j < 20) {
        const int32_t mid = (highOff + lowOff) >> 1;
        const int m = widths.Count(mid);
        ++j;
        if (m > B)
          highOff = mid, highSum = m;
        else
          lowOff = mid, lowSum = m;
        if (m == B) break;
      }
      if (std::abs(highSum - B) < std::abs(lowSum - B))
        off = highOff, sum = highSum;
      else
        off = lowOff, sum = lowSum;
    }
  }

  for (int k = 0; k < kCodedCoefficients; ++k) bits[k] = widths.Of(k, off);
  // The width that crosses the budget is cut and later ones become zero: at 196 bits, a width of 5
  // reaches 201 and is cut to 2.
  if (sum > B) {
    int running = 0, k = 0;
    for (; k < kCodedCoefficients && running < B; ++k) running += bits[k];
    bits[k - 1] -= running - B;
    for (; k < kCodedCoefficients; ++k) bits[k] = 0;
    sum = B;
  }
  return B - sum;
}

}  // namespace nellymoser
