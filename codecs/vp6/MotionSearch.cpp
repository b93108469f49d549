/*
 * Finds the motion vector of a 16x16 or 8x8 block by scoring candidates as SAD plus a cost for the
 * distance from the predictor. A full-pixel search around the zero vector comes first, then its
 * vector and score go through a half-pixel and a quarter-pixel pass, and the prediction error of
 * the final vector is returned. The passes share the score, so a later one replaces the vector
 * only with a cheaper one. Build must run before the pattern searches, since it computes their
 * pointer offsets from the reference stride.
 */
#include "codecs/vp6/MotionSearch.h"

#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

// Index 0 is the centre itself, 1 to 4 are the straight neighbours and 5 to 8 the diagonals.
// Refine relies on index 0 meaning no move.
constexpr int kNeighbourX[9] = {0, 0, -1, 1, 0, -1, 1, -1, 1};
constexpr int kNeighbourY[9] = {0, -1, 0, 0, 1, -1, -1, 1, 1};
constexpr int kWideLineLength = 480;

struct PatternOffset {
  int x, y;
};

// count may be at most 8, the room per level in the arrays.
SearchPattern BuildPattern(int referenceStride, const PatternOffset* unit, int count) {
  SearchPattern pattern;
  pattern.offsetsPerLevel = count;
  int i = 0;
  for (int level = 0; level < kSearchLevels; ++level) {
    const int step = 16 >> level;
    for (int k = 0; k < count; ++k, ++i) {
      pattern.x[i] = unit[k].x * step;
      pattern.y[i] = unit[k].y * step;
      // Fixed for one stride: with 100 bytes per row, the corner (-1, -1) at step 8 becomes -8 *
      // 100 - 8 = -808. A different stride needs a rebuild.
      pattern.pointerOffset[i] = static_cast<std::ptrdiff_t>(pattern.y[i]) * referenceStride + pattern.x[i];
    }
  }
  return pattern;
}

std::uint32_t Sad(int size, const SearchBlock& block, const std::uint8_t* reference, std::uint32_t threshold) {
  const EncoderKernelSlots& kernels = EncoderKernels();
  const BlockSad16Fn sad = size == 16 ? kernels.BlockSad16 : kernels.BlockSad8;
  return sad(block.source, block.sourceStride, reference, block.referenceStride, 0, threshold);
}

// Predictors far from zero on wide pictures start with the 16-pixel step.
int StartLevel(const MotionSearch& search, MotionVector predictor) {
  // The predictor is in quarter pixels, so 15 is just under 4 pixels and 47 just under 12.
  // Starting at level 0, 1 or 2 lets the steps add up to at most 31, 15 or 7 pixels per axis.
  const int px = predictor.x, py = predictor.y;
  if (search.sourceLineLength < kWideLineLength || (px >= -47 && px <= 47 && py > -48 && py < 48))
    return (px > 15 || px < -15 || py > 15 || py < -15) ? 1 : 2;
  return 0;
}

std::uint32_t PatternSearch(const MotionSearch& search, const SearchPattern& pattern, int size,
                            const SearchBlock& block, MotionVector& vector) {
  // The zero vector is scored first and stands as the result unless a candidate beats it. The
  // predictor affects only the cost and the start level, not the starting position.
  std::uint32_t best = Sad(size, block, block.reference, kFullSadThreshold);
  best = search.Score(best, 0, 0, block.predictor);
  int cx = 0, cy = 0;
  const std::uint8_t* centre = block.reference;
  for (int level = StartLevel(search, block.predictor); level < pattern.levels; ++level) {
    int bx = cx, by = cy;
    const std::uint8_t* bestPointer = centre;
    for (int k = level * pattern.offsetsPerLevel; k < (level + 1) * pattern.offsetsPerLevel; ++k) {
      const std::uint8_t* candidate = centre + pattern.pointerOffset[k];
      const int x = cx + pattern.x[k], y = cy + pattern.y[k];
      const std::uint32_t cost = search.VectorCost(4 * x, 4 * y, block.predictor);
      // The score is at least cost / 4, so this candidate cannot win. Skipping it also keeps the
      // unsigned best - cost / 4 below from wrapping.
      if (cost / 4 >= best) continue;
      const std::uint32_t score = search.ScoreOfCost(Sad(size, block, candidate, best - cost / 4), cost);
      // Strict comparison: on a tie the earlier candidate, or the centre, stays.
      if (score < best) {
        best = score;
        bx = x;
        by = y;
        bestPointer = candidate;
      }
    }
    // The centre moves only after the whole level, because the level's offsets are all relative to
    // the same centre.
    cx = bx;
    cy = by;
    centre = bestPointer;
  }
  vector = {static_cast<std::int16_t>(4 * cx), static_cast<std::int16_t>(4 * cy)};
  return best;
}

// The full SADs of a row of candidates.
void SadRow(int size, const SearchBlock& block, const std::uint8_t* reference, int count, std::uint32_t* sads) {
  const EncoderKernelSlots& kernels = EncoderKernels();
  const BlockSadRowFn row = size == 16 ? kernels.BlockSadRow16 : kernels.BlockSadRow8;
  if (row != nullptr) {
    row(block.source, block.sourceStride, reference, block.referenceStride, count, sads);
    return;
  }
  for (int j = 0; j < count; ++j) sads[j] = Sad(size, block, reference + j, kFullSadThreshold);
}

std::uint32_t Exhaustive(const MotionSearch& search, int size, const SearchBlock& block, MotionVector& vector) {
  // Reach on each side in pixels, equal to the farthest the pattern search gets from level 1 (8 +
  // 4 + 2 + 1 = 15) and from level 0 (16 more, 31).
  const int l = search.sourceLineLength < kWideLineLength ? 15 : 31;
  std::uint32_t best = UINT32_MAX;
  std::uint32_t sads[63];
  for (int i = 0; i <= 2 * l; ++i) {
    const int y = i - l;
    // The row starts l pixels left of the block, so sads[0] belongs to x = -l and sads[l] to x =
    // 0. The reference must be readable that far around the block.
    SadRow(size, block, block.reference + static_cast<std::ptrdiff_t>(y) * block.referenceStride - l, 2 * l + 1, sads);
    for (int j = 0; j <= 2 * l; ++j) {
      const int x = j - l;
      const std::uint32_t score = search.Score(sads[j], 4 * x, 4 * y, block.predictor);
      if (score < best) {
        best = score;
        vector = {static_cast<std::int16_t>(4 * x), static_cast<std::int16_t>(4 * y)};
      }
    }
  }
  return best;
}

// Tests the eight neighbours of the entry vector and moves once at the end, so the candidate
// positions do not depend on which one is ahead.
void Refine(const MotionSearch& search, int size, const SearchBlock& block, MotionVector& vector, std::uint32_t& best,
            int shift) {
  const EncoderKernelSlots& kernels = EncoderKernels();
  // A macroblock's halves in one call where a member measures two blocks at once.
  const bool pairs = size == 16 && kernels.FilteredBlockSad16x8 != nullptr;
  const FilteredBlockSad8Fn filteredSad = pairs ? kernels.FilteredBlockSad16x8 : kernels.FilteredBlockSad8;
  const int blocks = size == 16 ? 4 : 1;
  const int step = pairs ? 2 : 1;
  int chosen = 0;
  for (int k = 1; k <= 8; ++k) {
    const MotionVector c = RefinementCandidate(vector, k, shift);
    const std::uint32_t cost = search.VectorCost(c.x, c.y, block.predictor);
    if (cost / 4 >= best) continue;
    const ReferencePointers p = VectorReferencePointers(block.reference, block.referenceStride, c.x, c.y);
    std::uint32_t sad = 0;
    // b counts the 8x8 quarters in raster order: 3 is the lower right one at row 8, column 8. With
    // pairs only 0 and 2 are visited, the upper and lower halves. The sum stops once it is too
    // large to win.
    for (int b = 0; b < blocks && sad <= best - cost / 4; b += step) {
      const std::ptrdiff_t row = (b / 2) * 8, col = (b % 2) * 8;
      const std::ptrdiff_t offset = row * block.referenceStride + col;
      // The low two bits are the quarter-pixel fraction for negative vectors as well (-3 & 3 = 1),
      // doubled here to 0, 2, 4 or 6.
      sad += filteredSad(block.source + row * block.sourceStride + col, block.sourceStride, p.first + offset,
                         p.second + offset, block.referenceStride, (c.x & 3) * 2, (c.y & 3) * 2, kFullSadThreshold);
    }
    const std::uint32_t score = search.ScoreOfCost(sad, cost);
    if (score < best) {
      best = score;
      chosen = k;
    }
  }
  // chosen is still 0 when nothing was better, which gives back the entry vector unchanged.
  vector = RefinementCandidate(vector, chosen, shift);
}

// Full-pixel search, then the two refinement stages while the score is not 0.
std::uint32_t SearchAndRefine(const MotionSearch& search, const SearchBlock& block, MotionVector& vector,
                              VectorSearchFn fullPixel, RefineVectorFn half, RefineVectorFn quarter) {
  std::uint32_t best = fullPixel(search, block, vector);
  // The quarter pass starts from the half pass's result: a full-pixel x of 8 can become 10, then 9
  // to 11. A score of 0 cannot be improved, so the remaining passes are skipped.
  if (best != 0) half(search, block, vector, best, 1);
  if (best != 0) quarter(search, block, vector, best, 0);
  return best;
}

std::uint32_t MacroblockError(const MotionSearch& search, const SearchBlock& block, MotionVector vector,
                              std::uint32_t* blockErrors) {
  const ErrorBlock error{block.source, block.sourceStride, block.reference, block.referenceStride};
  return search.PredictMacroblockError(error, vector.x, vector.y, search.quantizerIndex, blockErrors);
}

std::uint32_t SubblockError(const MotionSearch& search, const SearchBlock& block, MotionVector vector) {
  return SubblockPredictionError(search, {block.source, block.sourceStride, block.reference, block.referenceStride},
                                 vector);
}

}  // namespace

SearchPattern BuildStepPatterns(int referenceStride) {
  static constexpr PatternOffset kSquare[8] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  return BuildPattern(referenceStride, kSquare, 8);
}

SearchPattern BuildDiamondPattern(int referenceStride) {
  static constexpr PatternOffset kDiamond[4] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
  return BuildPattern(referenceStride, kDiamond, 4);
}

// Resets the routines to the defaults, so a choice from SearchRoutinesForSpeed has to be assigned
// afterwards. The cost tables, line length and quantizer index are left as they were.
void MotionSearch::Build(int referenceStride) {
  square = BuildStepPatterns(referenceStride);
  diamond = BuildDiamondPattern(referenceStride);
  routines = SearchRoutines{};
}

std::uint32_t StepSearch16(const MotionSearch& search, const SearchBlock& block, MotionVector& vector) {
  return PatternSearch(search, search.square, 16, block, vector);
}
std::uint32_t StepSearch8(const MotionSearch& search, const SearchBlock& block, MotionVector& vector) {
  return PatternSearch(search, search.square, 8, block, vector);
}
std::uint32_t DiamondSearch16(const MotionSearch& search, const SearchBlock& block, MotionVector& vector) {
  return PatternSearch(search, search.diamond, 16, block, vector);
}
std::uint32_t DiamondSearch8(const MotionSearch& search, const SearchBlock& block, MotionVector& vector) {
  return PatternSearch(search, search.diamond, 8, block, vector);
}
std::uint32_t ExhaustiveSearch16(const MotionSearch& search, const SearchBlock& block, MotionVector& vector) {
  return Exhaustive(search, 16, block, vector);
}
std::uint32_t ExhaustiveSearch8(const MotionSearch& search, const SearchBlock& block, MotionVector& vector) {
  return Exhaustive(search, 8, block, vector);
}

MotionVector RefinementCandidate(MotionVector vector, int k, int shift) {
  const int d = 1 << shift;
  return {static_cast<std::int16_t>(vector.x + kNeighbourX[k] * d),
          static_cast<std::int16_t>(vector.y + kNeighbourY[k] * d)};
}

void RefineSubpel16(const MotionSearch& search, const SearchBlock& block, MotionVector& vector, std::uint32_t& best,
                    int shift) {
  Refine(search, 16, block, vector, best, shift);
}
void RefineSubpel8(const MotionSearch& search, const SearchBlock& block, MotionVector& vector, std::uint32_t& best,
                   int shift) {
  Refine(search, 8, block, vector, best, shift);
}
void RefineNone(const MotionSearch&, const SearchBlock&, MotionVector&, std::uint32_t&, int) {}

SearchRoutines SearchRoutinesForSpeed(int speedLevel) {
  SearchRoutines r;
  if (speedLevel >= 1) {
    r.SearchVectorMb = DiamondSearch16;
    r.SearchVectorSubblock = DiamondSearch8;
  }
  if (speedLevel >= 2) r.RefineVectorMbFine = r.RefineVectorSubblockFine = RefineNone;
  if (speedLevel >= 14) r.RefineVectorMb = r.RefineVectorSubblock = RefineNone;
  return r;
}

// The search score serves only to pick the vector; the caller gets the prediction error instead,
// which is computed without the predictor.
std::uint32_t SearchMacroblockStep(const MotionSearch& search, const SearchBlock& block, MotionVector& vector,
                                   std::uint32_t* blockErrors) {
  const SearchRoutines& r = search.routines;
  SearchAndRefine(search, block, vector, r.SearchVectorMb, r.RefineVectorMb, r.RefineVectorMbFine);
  return MacroblockError(search, block, vector, blockErrors);
}

// Replaces only the full-pixel stage; the refinements still come from search.routines.
std::uint32_t SearchMacroblockExhaustive(const MotionSearch& search, const SearchBlock& block, MotionVector& vector,
                                         std::uint32_t* blockErrors) {
  const SearchRoutines& r = search.routines;
  SearchAndRefine(search, block, vector, ExhaustiveSearch16, r.RefineVectorMb, r.RefineVectorMbFine);
  return MacroblockError(search, block, vector, blockErrors);
}

std::uint32_t SearchSubblockStep(const MotionSearch& search, const SearchBlock& block, MotionVector& vector) {
  const SearchRoutines& r = search.routines;
  SearchAndRefine(search, block, vector, r.SearchVectorSubblock, r.RefineVectorSubblock, r.RefineVectorSubblockFine);
  return SubblockError(search, block, vector);
}

std::uint32_t SearchSubblockExhaustive(const MotionSearch& search, const SearchBlock& block, MotionVector& vector) {
  const SearchRoutines& r = search.routines;
  SearchAndRefine(search, block, vector, ExhaustiveSearch8, r.RefineVectorSubblock, r.RefineVectorSubblockFine);
  return SubblockError(search, block, vector);
}

std::uint32_t SubblockPredictionError(const MotionSearch& search, const ErrorBlock& block, MotionVector vector) {
  // The routine pointer itself is the switch: with a routine other than the edge-aware one, the
  // plain error is used and the quantizer index plays no part.
  if (search.PredictMacroblockError == PredictMacroblockErrorEdgeAware)
    return BlockPredictionErrorEdgeAware(block, vector.x, vector.y, search.quantizerIndex);
  return BlockPredictionError(block, vector.x, vector.y);
}

}  // namespace vp6
