/*
 * Computes the token and extra-bits word of each coefficient value once, under a once_flag, so
 * that later lookups are a plain offset index with no range check.
 */
#include "codecs/vp6/TokenTable.h"

#include <array>
#include <mutex>

namespace vp6 {
namespace {

constexpr int kCategoryStart[] = {5, 7, 11, 19, 35, 67};

std::array<TokenEntry, kTokenTableMax - kTokenTableMin + 1> g_tokens{};
std::once_flag g_built;

TokenEntry Classify(int v) {
  if (v == 0) return {0, 0};
  const int magnitude = v < 0 ? -v : v;
  const std::uint16_t sign = v < 0 ? 1 : 0;
  if (magnitude <= 4) return {static_cast<std::uint8_t>(magnitude), sign};
  // Steps down to the highest category starting at or below the magnitude: -9 stops at start 7,
  // giving token 6 and extra (2 << 1) | 1 = 5.
  int category = 5;
  while (category > 0 && magnitude < kCategoryStart[category]) --category;
  return {static_cast<std::uint8_t>(5 + category),
          static_cast<std::uint16_t>(((magnitude - kCategoryStart[category]) << 1) | sign)};
}

}  // namespace

void BuildTokenTable() {
  std::call_once(g_built, [] {
    for (int v = kTokenTableMin; v < kTokenTableMax; ++v) g_tokens[v - kTokenTableMin] = Classify(v);
  });
}

const TokenEntry& ValueToToken(int v) { return g_tokens[v - kTokenTableMin]; }

}  // namespace vp6
