#pragma once
// Constant tables of the VP6 probability models, shared by the encoder's writers and the decoder.

#include <cstdint>

namespace vp6 {

inline constexpr int kPlaneTypes = 2;      // luma, chroma
inline constexpr int kTokenContexts = 3;
inline constexpr int kCoefficientBands = 6;
inline constexpr int kModeCount = 10;
inline constexpr int kModeContexts = 3;
inline constexpr int kVectorProbabilities = 17;  // long form, sign, 7 short-tree, 8 long-bit

// Update-flag probabilities.
extern const std::uint8_t kDcUpdateProbs[kPlaneTypes][11];
extern const std::uint8_t kRunUpdateProbs[2][14];
extern const std::uint8_t kScanUpdateProbs[64];
extern const std::uint8_t kAcUpdateProbs[kTokenContexts][kPlaneTypes][kCoefficientBands][11];
extern const std::uint8_t kVectorUpdateProbs[2][kVectorProbabilities];

// Key-frame defaults.
extern const std::uint8_t kDefaultRunProbs[2][14];
extern const std::uint8_t kDefaultScanBands[64];
// Per context: the ten "different" statistics (s1), then the ten "same" statistics (s0).
extern const std::uint8_t kDefaultModeStatistics[kModeContexts][2][kModeCount];

// Predefined macroblock-type statistics: [set][context][mode] = {s0, s1}.
extern const std::uint8_t kPredefinedModeStatistics[16][kModeContexts][kModeCount][2];

// DC context probability coefficients (a, b) by node 0..4 and context.
extern const std::int16_t kDcContextCoefficients[5][3][2];

// Reference frame of each macroblock mode: 0 none, 1 last frame, 2 golden frame.
extern const std::uint8_t kModeReference[kModeCount];

}  // namespace vp6
