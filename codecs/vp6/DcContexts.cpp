/*
 * Predicts the DC level of a block from neighbours coded with the same reference type, else from
 * the last level of that type. Contexts must be reset before a frame and the left ones before each
 * row, and updated after every block, since the next prediction reads them.
 */
#include "codecs/vp6/DcContexts.h"

#include <algorithm>

namespace vp6 {

void DcContexts::Resize(int codedColumns) {
  constexpr int kSpare = 8;
  above[0].assign(1 + 2 * codedColumns + kSpare, DcContextEntry{});
  above[1].assign(1 + codedColumns + kSpare, DcContextEntry{});
  above[2].assign(1 + codedColumns + kSpare, DcContextEntry{});
}

void ResetLeftBlockContexts(DcContexts& contexts) { std::fill(std::begin(contexts.left), std::end(contexts.left), DcContextEntry{}); }

void ResetAboveBlockContexts(DcContexts& contexts, int version) {
  for (auto& plane : contexts.above) std::fill(plane.begin(), plane.end(), DcContextEntry{});
  // Index 1 is the first column. Typed as intra with level 0, it makes a first intra chroma block
  // predict 0 instead of the 128 below.
  if (version < 6) {
    contexts.above[1][1].type = 0;
    contexts.above[2][1].type = 0;
  }
  for (auto& plane : contexts.lastDc) std::fill(std::begin(plane), std::end(plane), 0);
  contexts.lastDc[1][0] = 128;
  contexts.lastDc[2][0] = 128;
}

int PredictDcLevel(const DcContextEntry& left, const DcContextEntry& above, const std::int16_t* lastDc, int type) {
  const bool leftMatches = left.type == type;
  const bool aboveMatches = above.type == type;
  // Levels -3 and 0 give -1, not -2.
  if (leftMatches && aboveMatches) return (left.level + above.level) / 2;  // toward zero
  if (leftMatches) return left.level;
  if (aboveMatches) return above.level;
  return lastDc[type];
}

void UpdateDcContexts(DcContextEntry& left, DcContextEntry& above, std::int16_t* lastDc, int type,
                      int quantizedResidual, int level) {
  // The flag tells whether the residual was nonzero, while the level includes the prediction.
  const DcContextEntry entry{static_cast<std::uint8_t>(quantizedResidual != 0), static_cast<std::uint8_t>(type),
                             static_cast<std::int16_t>(level)};
  left = entry;
  above = entry;
  lastDc[type] = entry.level;
}

}  // namespace vp6
