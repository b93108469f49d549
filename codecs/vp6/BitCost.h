#pragma once
// Cost of one boolean decision by its 8-bit probability, in 1/256 bit: every rate estimate of the
// encoder reads this table.

#include <cstdint>

namespace vp6 {

// 256 entries: a 0 decision at probability p costs table[p], a 1 decision table[255 - p].
const std::uint16_t* BitCostTable();

inline int BitCost(int probability) { return BitCostTable()[probability]; }
// The cost rounded to whole bits.
inline int Bits(int probability) { return (BitCost(probability) + 128) >> 8; }

}  // namespace vp6
