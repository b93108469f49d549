/*
 * Scans twelve neighbours in a fixed order for up to two different non-zero vectors of one
 * reference frame, and derives from them the mode context and the predictor for a vector search.
 * The encoder overload stores its result per reference, so it must run before SearchPredictor
 * reads that entry.
 */
#include "codecs/vp6/VectorCandidates.h"

#include "codecs/vp6/ModelTables.h"

namespace vp6 {
namespace {

struct Offset {
  int column;
  int row;
};
constexpr Offset kCandidateOffsets[12] = {{0, -1}, {-1, 0}, {-1, -1}, {1, -1}, {0, -2},  {-2, 0},
                                          {-2, -1}, {-1, -2}, {1, -2}, {2, -1}, {-2, -2}, {2, -2}};

}  // namespace

int FindVectorCandidates(BitstreamEncoder& encoder, int row, int column, int reference) {
  return FindVectorCandidates(encoder.grid, row, column, reference, encoder.candidates[reference]);
}

int FindVectorCandidates(const MacroblockGrid& grid, int row, int column, int reference, VectorCandidates& found) {
  found = VectorCandidates{};
  int context = 1;
  int i = 0;
  const auto counted = [&](int index) {
    return kModeReference[grid.modeMap[index]] == reference && !(grid.vectorMap[index] == MotionVector{});
  };
  for (; i < 12; ++i) {
    const int index = grid.Index(row + kCandidateOffsets[i].row, column + kCandidateOffsets[i].column);
    if (counted(index)) {
      found.position = i;
      found.nearest = grid.vectorMap[index];
      context = 2;
      break;
    }
  }
  // Resumes one place after the nearest and skips vectors equal to it. With A at positions 0 and 1
  // and B at 4, nearest is A, near is B and the context is 0.
  for (++i; found.position < 12 && i < 12; ++i) {
    const int index = grid.Index(row + kCandidateOffsets[i].row, column + kCandidateOffsets[i].column);
    if (counted(index) && !(grid.vectorMap[index] == found.nearest)) {
      found.near = grid.vectorMap[index];
      context = 0;
      break;
    }
  }
  return context;
}

MotionVector SearchPredictor(const BitstreamEncoder& encoder, int reference) {
  return SearchPredictor(encoder.candidates[reference]);
}

// Positions 0 and 1 are the macroblocks directly above and to the left.
MotionVector SearchPredictor(const VectorCandidates& c) { return c.position <= 1 ? c.nearest : MotionVector{}; }

}  // namespace vp6
