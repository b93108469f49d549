/*
 * Codes a frame as two transformed halves that share one set of band exponents and bit widths. The
 * encoder measures each band over both halves, writes the exponents as table indices, then writes
 * each half's coefficients divided by the band gain. The decoder rebuilds the same exponents,
 * derives the same widths from them and reads the fields in the same order. Both therefore have to
 * allocate from the coded exponents, never from the measured ones.
 */
#include "media/encoders/NellymoserFrame.h"

#include <cmath>

#include "media/encoders/NellymoserAllocation.h"
#include "media/encoders/NellymoserTables.h"
#include "media/encoders/NellymoserTransform.h"

namespace nellymoser {
namespace {

// Nearest entry by squared difference; a tie takes the lower index.
int Nearest(const int16_t* table, int count, int32_t value) {
  int best = 0;
  int64_t bestDistance = INT64_MAX;
  for (int i = 0; i < count; ++i) {
    const int64_t d = int64_t(value) - table[i];
    if (d * d < bestDistance) bestDistance = d * d, best = i;
  }
  return best;
}

}  // namespace

int QuantiseCoefficient(float e, int n) {
  const float* group = DequantisationGroup(n);
  const int size = 1 << n;
  int lo = 0, hi = size;
  // Bisects the ascending group until lo and hi are neighbours. If hi is still size, e lies above
  // the last entry; values below the first end at index 0.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (e > group[mid])
      lo = mid;
    else
      hi = mid;
  }
  if (hi == size) return size - 1;
  return e - group[lo] > group[hi] - e ? hi : lo;
}

namespace {

void SpreadOverCoefficients(const float perBand[kBands], float perCoefficient[kCodedCoefficients]) {
  for (int b = 0; b < kBands; ++b)
    for (int k = kBandStart[b]; k < kBandStart[b + 1]; ++k) perCoefficient[k] = perBand[b];
}

void WriteHalf(const float* coefficients, const float* gain, const int* bits, NellymoserBitStream& stream) {
  for (int k = 0; k < kCodedCoefficients; ++k)
    if (bits[k] > 0) stream.Write(uint32_t(QuantiseCoefficient(coefficients[k] * gain[k], bits[k])), bits[k]);
}

// Coefficients without bits get 0.7071 times the band gain with a random sign instead of zero. The
// last four of the 128 are not coded and are cleared.
void ReadHalf(NellymoserBitStream& stream, const float* gain, const int* bits, SignSource& signs, float* out) {
  for (int k = 0; k < kCodedCoefficients; ++k) {
    if (bits[k] > 0)
      out[k] = DequantisationGroup(bits[k])[stream.Read(bits[k])] * gain[k];
    else
      out[k] = signs.Next() > 16384 ? gain[k] * 0.7071f : gain[k] * -0.7071f;
  }
  for (int k = kCodedCoefficients; k < kHalfCoefficients; ++k) out[k] = 0;
}

// Limits first, as converting an out-of-range float is undefined; the cast then drops the
// fraction, so -12.9 becomes -12.
int16_t Clamp(float value) {
  if (value > 32767.0f) return 32767;
  if (value < -32768.0f) return -32768;
  return int16_t(value);
}

}  // namespace

void CodeExponents(const int32_t target[kBands], int32_t coded[kBands], int indices[kBands]) {
  indices[0] = Nearest(kInitialExponent, 64, target[0]);
  coded[0] = kInitialExponent[indices[0]];
  for (int b = 1; b < kBands; ++b) {
    // The difference is taken from the coded previous band, so errors do not build up: for targets
    // 5000 and 5300 with the first coded as 4900, the search is for 400, not 300.
    indices[b] = Nearest(kExponentDelta, 32, target[b] - coded[b - 1]);
    coded[b] = coded[b - 1] + kExponentDelta[indices[b]];
  }
}

void EncodeFrame(const int16_t pcm[256], float history[64], NellymoserBitStream& stream) {
  float x[256];
  for (int m = 0; m < 256; ++m) x[m] = float(pcm[m]);
  float xa[kHalfCoefficients], xb[kHalfCoefficients], middle[64];
  // The first call must read history before the second replaces it with the fold for the next
  // frame.
  ForwardMdct(history, x, xa, middle);
  ForwardMdct(middle, x + 128, xb, history);

  int32_t target[kBands], coded[kBands];
  int indices[kBands];
  for (int b = 0; b < kBands; ++b) {
    double energy = 0;
    for (int k = kBandStart[b]; k < kBandStart[b + 1]; ++k) energy += double(xa[k]) * xa[k] + double(xb[k]) * xb[k];
    // The floor of 1 keeps the logarithm defined for silence and the target at zero or above.
    const double mean = std::max(1.0, energy / (2 * (kBandStart[b + 1] - kBandStart[b])));
    // The factor is 1024 / ln 2: a mean energy of 4 gives 2048, which the decoder turns into a
    // gain of 2.
    target[b] = int32_t(std::floor(std::log(mean) * double(1477.3197f) + 0.5));
  }
  CodeExponents(target, coded, indices);

  float exponent[kBands], gainPerBand[kBands];
  for (int b = 0; b < kBands; ++b) {
    exponent[b] = float(coded[b]);
    gainPerBand[b] = 1.0f / std::exp2(float(coded[b]) / 2048.0f);
  }
  float q[kCodedCoefficients], gain[kCodedCoefficients];
  SpreadOverCoefficients(exponent, q);
  SpreadOverCoefficients(gainPerBand, gain);
  int bits[kCodedCoefficients];
  int unused = nciAllocateBits(q, bits);

  stream.Write(uint32_t(indices[0]), 6);
  for (int b = 1; b < kBands; ++b) stream.Write(uint32_t(indices[b]), 5);
  WriteHalf(xa, gain, bits, stream);
  // Zero bits fill the first half's share of the budget, so the second half starts 314 bits into
  // the packet. With 10 unused bits this writes 8, then 2.
  for (; unused > 8; unused -= 8) stream.Write(0, 8);
  stream.Write(0, unused);
  WriteHalf(xb, gain, bits, stream);
}

void DecodeFrame(NellymoserBitStream& stream, float overlap[64], SignSource& signs, int16_t pcm[256]) {
  float exponent[kBands], gainPerBand[kBands];
  float q = kInitialExponent[stream.Read(6)];
  exponent[0] = q;
  // Each exponent adds its delta to the running sum, mirroring CodeExponents().
  for (int b = 1; b < kBands; ++b) exponent[b] = q = q + float(kExponentDelta[stream.Read(5)]);
  for (int b = 0; b < kBands; ++b) gainPerBand[b] = std::exp2(exponent[b] / 2048.0f);
  float v[kCodedCoefficients], gain[kCodedCoefficients];
  SpreadOverCoefficients(exponent, v);
  SpreadOverCoefficients(gainPerBand, gain);
  int bits[kCodedCoefficients];
  int unused = nciAllocateBits(v, bits);

  float coefficients[kHalfCoefficients], out[kHalfCoefficients];
  for (int half = 0; half < 2; ++half) {
    ReadHalf(stream, gain, bits, signs, coefficients);
    if (half == 0)
      for (; unused > 0; unused -= 8) stream.Read(unused < 8 ? unused : 8);
    // The halves must run in order, since each call consumes the overlap left by the one before.
    InverseMdct(coefficients, overlap, out);
    for (int n = 0; n < kHalfCoefficients; ++n) pcm[half * kHalfCoefficients + n] = Clamp(out[n]);
  }
}

}  // namespace nellymoser
