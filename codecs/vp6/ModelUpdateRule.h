#pragma once
// The keep-or-replace decision every conditional probability update uses.

#include <cstdint>

#include "codecs/vp6/BoolEncoder.h"

namespace vp6 {

// A value derived from decision counts: even and at least 1. total > 0.
std::uint8_t DerivedProbability(std::uint64_t zeros, std::uint64_t total);
// What a decoder holds after receiving value (sent as value >> 1, 0 standing for 1).
inline std::uint8_t SentProbability(int value) { return static_cast<std::uint8_t>(value >> 1 ? (value >> 1) * 2 : 1); }

int VectorUpdateThreshold(int flagProbability);
int TokenUpdateThreshold(int flagProbability);
int RunUpdateThreshold(int flagProbability);

// A 1 at flagProbability and value >> 1 as seven bits; current takes what the decoder gets.
void WriteProbabilityUpdate(BoolEncoder& coder, std::uint8_t& current, int value, int flagProbability);
// Replaces current by candidate when the estimated saving over the counted decisions exceeds the
// threshold, else writes the keep flag. Returns whether it replaced.
bool WriteConditionalUpdate(BoolEncoder& coder, std::uint8_t& current, std::uint8_t candidate, std::uint32_t zeros,
                            std::uint32_t ones, int flagProbability, int threshold);

}  // namespace vp6
