#pragma once
// One DCT token as the tokeniser leaves it for the bitstream writer (four 32-bit values).

#include <array>
#include <cstdint>

namespace vp6 {

enum DctToken : std::int32_t {
  kZeroToken = 0,
  kOneToken = 1,
  kFourToken = 4,
  kCategory1Token = 5,
  kCategory6Token = 10,
  kEndOfBlockToken = 11,
};

inline constexpr int kTokenCount = 12;
inline constexpr int kDctNodeCount = 11;
inline constexpr int kRunNodeCount = 14;

struct TokenRecord {
  std::int32_t token = kZeroToken;
  // Extra-bits word of the value ((offset << 1) | sign, the sign alone for ONE..FOUR); for an AC
  // ZERO the run length minus one; for a DC ZERO or a first-position end of block the pending run
  // count of Huffman coding.
  std::int32_t extra = 0;
  std::int32_t aboveFlag = 0;  // set in a block's first record only
  std::int32_t leftFlag = 0;
};

inline constexpr std::array<std::uint8_t, 64> kBandOfScanIndex = [] {
  std::array<std::uint8_t, 64> bands{};
  for (int i = 0; i < 64; ++i) bands[i] = i <= 1 ? 0 : i <= 4 ? 1 : i <= 10 ? 2 : i <= 21 ? 3 : i <= 36 ? 4 : 5;
  return bands;
}();

// Coefficient band of scan index 1..63 (boolean token probabilities).
inline int CoefficientBand(int scanIndex) { return kBandOfScanIndex[scanIndex & 63]; }

// Context of the next token: 0 after ZERO and end of block, 1 after ONE, 2 after larger tokens.
inline int ContextAfterToken(int token) {
  return token == kZeroToken || token == kEndOfBlockToken ? 0 : token == kOneToken ? 1 : 2;
}

// Zero-run set of a run starting at scan index i.
inline int RunSet(int scanIndex) { return scanIndex < 6 ? 0 : 1; }

}  // namespace vp6
