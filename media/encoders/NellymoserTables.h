#pragma once

#include <cstdint>

// The tables encoder and decoder share.
namespace nellymoser {

constexpr int kBands = 23;
constexpr int kCodedCoefficients = 124;
constexpr int kHalfCoefficients = 128;
constexpr int kDetailBudget = 198;
constexpr int kBitCap = 6;
constexpr int kHeaderBits = 6 + 22 * 5;
constexpr int kSecondHalfBit = kHeaderBits + kDetailBudget;

// First coefficient of each band; entry kBands is the end.
extern const uint8_t kBandStart[kBands + 1];
extern const int16_t kInitialExponent[64];
extern const int16_t kExponentDelta[32];
// 127 ascending groups: the n-bit group starts at entry 2^n - 1.
extern const float kDequantisation[127];

inline const float* DequantisationGroup(int bits) { return kDequantisation + (1 << bits) - 1; }

// The sine window of the 256-sample transforms, sin(pi * (m + 0.5) / 256).
const float* SineWindow();

}  // namespace nellymoser
