#pragma once
// Quantised blocks to token records, with the token statistics the size estimate and the model
// updates read.

#include <cstdint>
#include <vector>

#include "codecs/vp6/BitstreamEncoder.h"
#include "codecs/vp6/NonZeroMask.h"
#include "codecs/vp6/ScanTables.h"
#include "codecs/vp6/TokenRecord.h"

namespace vp6 {

inline constexpr int kLongestZeroRun = 74;  // a pending run count closes here

// A run of zero DCs or of blocks whose first AC token is end of block, whose length is written
// into the run's first record when it closes.
struct ZeroRunTracker {
  int count = 0;
  std::int32_t record = -1;  // index into the token records; -1 when no run is open
};

struct ZeroRunTrackers {
  ZeroRunTracker dc[kPlaneTypes];
  ZeroRunTracker firstAcEob[kPlaneTypes];

  void Clear() { *this = ZeroRunTrackers{}; }
  // Writes every pending count into its record.
  void Close(std::vector<TokenRecord>& tokens);
};

struct TokenizerState {
  std::vector<TokenRecord>* tokens = nullptr;
  TokenStatistics* statistics = nullptr;
  ZeroRunTrackers* runs = nullptr;
  const ScanTables* scan = nullptr;
  NonZeroMaskFn nonZeroMask = NonZeroMask_C;
};

// quantized: 64 values in zig-zag order, its DC the residual after prediction. plane 0 luma,
// 1 chroma. Returns the block's coefficient count index.
int TokenizeBlock(const TokenizerState& state, const std::int16_t* quantized, int plane, int aboveFlag,
                  int leftFlag);

}  // namespace vp6
