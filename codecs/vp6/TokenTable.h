#pragma once
// Quantised coefficient value to DCT token and extra-bits word.

#include <cstdint>

namespace vp6 {

struct TokenEntry {
  std::uint8_t token;   // 0 ZERO, 1-4 ONE..FOUR, 5-10 categories 1-6
  std::uint16_t extra;  // (|v| - category start) << 1 | sign; the sign alone for tokens 1-4
};

inline constexpr int kTokenTableMin = -2048;
inline constexpr int kTokenTableMax = 2047;  // not filled: reads as token 0

// Fills the table (idempotent, safe from any thread).
void BuildTokenTable();
// v in kTokenTableMin..kTokenTableMax; BuildTokenTable must have run.
const TokenEntry& ValueToToken(int v);

}  // namespace vp6
