#pragma once
// What the entropy and syntax layer of one stream context reads and keeps: the frame's header
// fields, macroblock grid, token records and statistics, the probability models and the coders.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/vp6/BitWriter.h"
#include "codecs/vp6/BoolEncoder.h"
#include "codecs/vp6/MacroblockGrid.h"
#include "codecs/vp6/ProbabilityModels.h"
#include "codecs/vp6/TokenRecord.h"

namespace vp6 {

inline constexpr int kVectorRange = 255;  // component differences -255..255

struct FilterInfo {
  int mode = 0;  // 0 bilinear, 1 bicubic, 2 automatic
  int varianceThreshold = 0;
  int maxVectorLengthCode = 0;
  int selection = 0;  // 0..15, sent for format versions above 7
  friend bool operator==(const FilterInfo&, const FilterInfo&) = default;
};

struct FrameHeaderFields {
  bool keyFrame = true;
  int quantizerIndex = 0;  // 0..63
  int version = 6;         // 5 bits
  int profile = 0;         // 0 simple, 3 advanced
  bool twoPartitions = false;
  bool huffmanTokens = false;
  bool goldenRefresh = false;
  bool loopFilter = false;
  int loopFilterKind = 2;
  FilterInfo filter;
  int scalingMode = 0;
  int width = 0;  // picture size in pixels
  int height = 0;
  int hScale = 1, hRatio = 1, vScale = 1, vRatio = 1;  // spatial resampling, scale / ratio
  bool resamplingOverridden = false;
  bool errorResilient = false;
  bool scanOrderUpdates = false;
  bool savesCoefficientModels = false;  // error resilience: this key frame's models are the base
};

// Gathered while the macroblocks are coded; indexed by token 0..11 (end of block last).
struct TokenStatistics {
  std::uint32_t dc[kPlaneTypes][kTokenCount] = {};
  std::uint32_t ac[kPlaneTypes][kTokenContexts][kCoefficientBands][kTokenCount] = {};
  std::uint32_t runLengths[2][64] = {};  // by run length 1..63
  // Huffman coding counts a run of zero DCs or of blocks without AC once.
  std::uint32_t dcRunStarts[kPlaneTypes][kTokenCount] = {};
  std::uint32_t acRunStarts[kPlaneTypes][kTokenContexts][kCoefficientBands][kTokenCount] = {};
};

struct ModeStatistics {
  std::uint32_t same[kModeContexts][kModeCount] = {};
  std::uint32_t different[kModeContexts][kModeCount] = {};
  std::uint32_t vectorHistogram[2][2 * kVectorRange + 1] = {};  // index difference + 255
};

// Vector probabilities last derived, with their decision counts; kept while a frame derives none.
struct VectorModelCandidates {
  std::uint8_t candidate[2][kVectorProbabilities] = {};
  std::uint32_t zeros[2][kVectorProbabilities] = {};
  std::uint32_t ones[2][kVectorProbabilities] = {};
};

struct VectorCandidates {
  int position = 12;  // candidate index of the nearest, 12 when none
  MotionVector nearest;
  MotionVector near;
};

// Tokens go to a second partition in two-partition streams and in the simple profile; Huffman
// tokens can only live there.
inline bool UsesSeparatePartitions(const FrameHeaderFields& h) {
  return h.twoPartitions || h.profile == 0 || h.huffmanTokens;
}

struct BitstreamEncoder {
  FrameHeaderFields header;
  MacroblockGrid grid;
  std::vector<TokenRecord> tokens;  // in coding order, six blocks per coded macroblock
  TokenStatistics tokenStatistics;
  ModeStatistics modeStatistics;

  CoefficientModel coefficients{};
  ModeModel modes{};
  VectorModel vectors{};
  VectorModelCandidates vectorCandidates;
  std::uint8_t savedDc[kPlaneTypes][11] = {};  // error resilience: the models of the base key frame
  std::uint8_t savedAc[kPlaneTypes][kTokenContexts][kCoefficientBands][11] = {};

  VectorCandidates candidates[3];  // by reference frame 1 (last) and 2 (golden)
  int previousMode = 0;
  FilterInfo lastFilter;
  int modeCost[20] = {};                                // 1/64 bit
  int vectorCost[2][2 * kVectorRange + 1] = {};         // 1/64 bit, index difference + 255

  BoolEncoder first;
  BoolEncoder second;
  BitWriter huffman;
  std::vector<std::uint8_t> secondPartition;  // one frame's size
  std::uint8_t* output = nullptr;
  std::size_t outputCapacity = 0;
  std::uint32_t frameBits = 0;  // size of the last assembled frame
};

}  // namespace vp6
