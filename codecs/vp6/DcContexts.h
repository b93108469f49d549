#pragma once
// The DC prediction contexts: the left and above neighbours of every block and the last DC coded
// with each reference frame, per plane.

#include <cstdint>
#include <vector>

namespace vp6 {

inline constexpr std::uint8_t kNoReference = 4;  // type of a context that holds no block yet

struct DcContextEntry {
  std::uint8_t flag = 0;  // the quantised DC residual was not zero
  std::uint8_t type = kNoReference;  // 0 intra, 1 last frame, 2 golden frame
  std::int16_t level = 0;
};

struct DcContexts {
  // Luma rows 0 and 1 of the macroblock, U, V.
  DcContextEntry left[4];
  // Luma: two entries per macroblock column, U and V: one; all after one leading spare entry.
  std::vector<DcContextEntry> above[3];
  std::int16_t lastDc[3][3] = {};  // [plane Y, U, V][type 0..2]

  void Resize(int codedColumns);
  // Left and above entries of block 0..5 of the macroblock in coded column c.
  DcContextEntry* Left(int block) { return &left[block < 4 ? block >> 1 : block - 2]; }
  DcContextEntry* Above(int block, int column) {
    return block < 4 ? &above[0][1 + 2 * column + (block & 1)] : &above[block - 3][1 + column];
  }
};

void ResetLeftBlockContexts(DcContexts& contexts);
// Version: the frame header's version field (below 6 starts the chroma from intra).
void ResetAboveBlockContexts(DcContexts& contexts, int version);

// The predicted DC level of a block coded with reference type t.
int PredictDcLevel(const DcContextEntry& left, const DcContextEntry& above, const std::int16_t* lastDc, int type);

// Stores the block's quantised DC (residual + prediction) in both contexts and as the plane's last
// DC of the type.
void UpdateDcContexts(DcContextEntry& left, DcContextEntry& above, std::int16_t* lastDc, int type,
                      int quantizedResidual, int level);

}  // namespace vp6
