#pragma once
// Motion search of a 16x16 macroblock or one 8x8 luma block: a full-pixel step, diamond or
// exhaustive search, then a half-pixel and a quarter-pixel refinement pass. Candidates score by
// SAD plus a vector-cost term that grows with the SAD.

#include <array>
#include <cstddef>
#include <cstdint>

#include "codecs/vp6/MacroblockGrid.h"
#include "codecs/vp6/PredictionError.h"

namespace vp6 {

inline constexpr int kSearchLevels = 5;  // steps 16, 8, 4, 2, 1 pixels

// Offsets of a logarithmic search, level by level, with their pointer offsets in the reference.
struct SearchPattern {
  int levels = kSearchLevels;
  int offsetsPerLevel = 0;
  std::array<int, kSearchLevels * 8> x{};  // pixels
  std::array<int, kSearchLevels * 8> y{};
  std::array<std::ptrdiff_t, kSearchLevels * 8> pointerOffset{};
};

// Eight offsets per level around the centre.
SearchPattern BuildStepPatterns(int referenceStride);
// Four offsets per level: up, left, right, down.
SearchPattern BuildDiamondPattern(int referenceStride);

// One searched block: source and reference at the block's position (the zero vector), and the
// predictor the vector will be coded against.
struct SearchBlock {
  const std::uint8_t* source = nullptr;
  int sourceStride = 0;
  const std::uint8_t* reference = nullptr;
  int referenceStride = 0;
  MotionVector predictor;
};

struct MotionSearch;

// Full-pixel searches: vector out in quarter pixels; returns the best score.
using VectorSearchFn = std::uint32_t (*)(const MotionSearch& search, const SearchBlock& block, MotionVector& vector);
// One refinement pass (shift 1: half pixel, 0: quarter pixel); best is the score of the vector on entry.
using RefineVectorFn = void (*)(const MotionSearch& search, const SearchBlock& block, MotionVector& vector,
                                std::uint32_t& best, int shift);

std::uint32_t StepSearch16(const MotionSearch& search, const SearchBlock& block, MotionVector& vector);
std::uint32_t StepSearch8(const MotionSearch& search, const SearchBlock& block, MotionVector& vector);
std::uint32_t DiamondSearch16(const MotionSearch& search, const SearchBlock& block, MotionVector& vector);
std::uint32_t DiamondSearch8(const MotionSearch& search, const SearchBlock& block, MotionVector& vector);
std::uint32_t ExhaustiveSearch16(const MotionSearch& search, const SearchBlock& block, MotionVector& vector);
std::uint32_t ExhaustiveSearch8(const MotionSearch& search, const SearchBlock& block, MotionVector& vector);

void RefineSubpel16(const MotionSearch& search, const SearchBlock& block, MotionVector& vector, std::uint32_t& best,
                    int shift);
void RefineSubpel8(const MotionSearch& search, const SearchBlock& block, MotionVector& vector, std::uint32_t& best,
                   int shift);
// A refinement stage switched off.
void RefineNone(const MotionSearch& search, const SearchBlock& block, MotionVector& vector, std::uint32_t& best,
                int shift);

// The neighbour k (1..8) of a refinement pass around vector.
MotionVector RefinementCandidate(MotionVector vector, int k, int shift);

// The per-frame choice of the stream context.
struct SearchRoutines {
  VectorSearchFn SearchVectorMb = StepSearch16;
  VectorSearchFn SearchVectorSubblock = StepSearch8;
  RefineVectorFn RefineVectorMb = RefineSubpel16;  // the half-pixel stage
  RefineVectorFn RefineVectorSubblock = RefineSubpel8;
  RefineVectorFn RefineVectorMbFine = RefineSubpel16;  // the quarter-pixel stage
  RefineVectorFn RefineVectorSubblockFine = RefineSubpel8;
};

// Speed level 1 and up: diamond searches; 2 and up: no quarter-pixel pass; 14 and up: no
// half-pixel pass either.
SearchRoutines SearchRoutinesForSpeed(int speedLevel);

struct MotionSearch {
  SearchPattern square;
  SearchPattern diamond;
  SearchRoutines routines;
  // Vector cost (1/64 bit) by quarter-pixel difference from the predictor, -255..255.
  const int* costX = nullptr;  // at difference 0
  const int* costY = nullptr;
  int sourceLineLength = 0;  // luma; 480 and up searches wider
  PredictMacroblockErrorFn PredictMacroblockError = PredictMacroblockErrorBilinear;
  int quantizerIndex = 0;

  // Patterns for the reference stride and the square step search with both refinements.
  void Build(int referenceStride);
  std::uint32_t Score(std::uint32_t sad, int x, int y, MotionVector predictor) const {
    return ScoreOfCost(sad, VectorCost(x, y, predictor));
  }
  std::uint32_t VectorCost(int x, int y, MotionVector predictor) const {
    return static_cast<std::uint32_t>(costX[x - predictor.x] + costY[y - predictor.y]);
  }
  // At least sad + cost / 4 and rising with the SAD: a candidate whose SAD exceeds
  // best - cost / 4 cannot win, so the searches let the SAD stop there.
  static std::uint32_t ScoreOfCost(std::uint32_t sad, std::uint32_t cost) {
    const std::uint32_t score = sad + cost / 4;
    return score + ((cost * score) >> 14);
  }
};

// Full-pixel search, refinements (skipped once the score is 0), then the prediction error of the
// final vector (the four luma block errors also into blockErrors).
std::uint32_t SearchMacroblockStep(const MotionSearch& search, const SearchBlock& block, MotionVector& vector,
                                   std::uint32_t* blockErrors);
std::uint32_t SearchMacroblockExhaustive(const MotionSearch& search, const SearchBlock& block, MotionVector& vector,
                                         std::uint32_t* blockErrors);
// One 8x8 luma block (on the last frame); returns its prediction error.
std::uint32_t SearchSubblockStep(const MotionSearch& search, const SearchBlock& block, MotionVector& vector);
std::uint32_t SearchSubblockExhaustive(const MotionSearch& search, const SearchBlock& block, MotionVector& vector);

// The error of one 8x8 block in the form the macroblock error routine uses (plain or edge-filtered).
std::uint32_t SubblockPredictionError(const MotionSearch& search, const ErrorBlock& block, MotionVector vector);

}  // namespace vp6
