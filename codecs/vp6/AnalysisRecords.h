#pragma once
// What the two mode decisions (fast and trial-coding) share: the vector cost of a candidate and the
// records and statistics a chosen mode leaves.

#include <cstdint>
#include <cstdlib>

#include "codecs/vp6/FrameAnalysis.h"
#include "codecs/vp6/MacroblockCoder.h"

namespace vp6 {

inline std::uint32_t VectorBits(const MotionSearch& search, MotionVector v, MotionVector predictor) {
  return static_cast<std::uint32_t>(search.costX[v.x - predictor.x] + search.costY[v.y - predictor.y]);
}

// error + vector bits x (v + error / 8192)
inline std::uint32_t NewVectorCost(const FrameAnalysis& a, std::uint32_t error, std::uint32_t vectorBits) {
  return error + vectorBits * (static_cast<std::uint32_t>(a.weights.vectorWeight) + error / 8192);
}

inline void AddMotion(MotionStatistics& m, MotionVector v) {
  ++m.count;
  m.sumAbsX += std::abs(v.x);
  m.sumAbsY += std::abs(v.y);
  m.sumX += v.x;
  m.sumY += v.y;
  m.sumX2 += v.x * v.x;
  m.sumY2 += v.y * v.y;
}

// The coded difference's histogram counts and vector bits.
inline void CountNewVector(AnalysisSlice& slice, MotionVector v, MotionVector predictor) {
  ++slice.modes.vectorHistogram[0][v.x - predictor.x + kVectorRange];
  ++slice.modes.vectorHistogram[1][v.y - predictor.y + kVectorRange];
  slice.statistics.modeVectorBits += VectorBits(slice.search, v, predictor);
}

// The mode the bitstream codes the macroblock's mode after: its left neighbour, at a row start the
// last of the row above; none at the band's start (another band may still be deciding it).
inline int PreviousCodedMode(const MacroblockGrid& grid, int row, int column, int firstRow) {
  if (column > kGridBorder) return grid.modeMap[grid.Index(row, column - 1)];
  if (row > firstRow) return grid.modeMap[grid.Index(row - 1, grid.columns - kGridBorder - 1)];
  return 0;
}

// The fixed-vector candidates in the order both decisions try them: the last frame's zero, nearest
// and near vectors (unless golden-only; each with its array of four sub-block errors), then the
// golden frame's. tryMode(mode, vector, reference, subErrors or null).
template <typename TryMode>
void ForFixedVectorModes(bool goldenOnly, const VectorCandidates& last, const VectorCandidates& golden,
                         std::uint32_t (*subErrors)[4], TryMode tryMode) {
  const MotionVector zero{};
  if (!goldenOnly) {
    tryMode(kInterNoVector, zero, 1, subErrors[0]);
    if (!(last.nearest == zero)) tryMode(kInterNearest, last.nearest, 1, subErrors[1]);
    if (!(last.near == zero)) tryMode(kInterNear, last.near, 1, subErrors[2]);
  }
  tryMode(kGoldenNoVector, zero, 2, nullptr);
  if (!(golden.nearest == zero)) tryMode(kGoldenNearest, golden.nearest, 2, nullptr);
  if (!(golden.near == zero)) tryMode(kGoldenNear, golden.near, 2, nullptr);
}

// Mode and vector into word 0 of the record and into the frame's maps (a four-vector macroblock
// gives block 3's vector); the sub-block words of a four-vector macroblock.
inline void StoreMode(MacroblockGrid& grid, int index, int mode, MotionVector vector) {
  std::uint32_t& word = grid.records[static_cast<std::size_t>(index) * kRecordWords];
  word = WithMacroblockMode(word, mode, vector);
  grid.modeMap[index] = static_cast<std::uint8_t>(mode);
  grid.vectorMap[index] = vector;
}
inline void StoreSubblocks(MacroblockGrid& grid, int index, const int* modes, const MotionVector* vectors) {
  for (int b = 0; b < 4; ++b)
    grid.records[static_cast<std::size_t>(index) * kRecordWords + 1 + b] = SubblockWord(modes[b], vectors[b]);
}

}  // namespace vp6
