/*
 * Writes a macroblock's mode and any new vectors to the first Bool encoder, in the order the
 * decoder reads them. WriteMacroblockModes searches the vector candidates, codes the mode through
 * WriteMacroblockMode and passes new vectors to WriteVector, which codes each component's
 * difference from a predictor. The previous mode is kept in the encoder, so macroblocks must be
 * written in coding order.
 */
#include "codecs/vp6/MacroblockModeWriter.h"

#include "codecs/vp6/VectorCandidates.h"

namespace vp6 {
namespace {

constexpr int kInterNewVector = 2;
constexpr int kGoldenNewVector = 6;
constexpr int kInterFourVector = 7;

// Tree path of each mode: the nodes visited and the bit taken at each.
struct ModePath {
  // Only the first length entries of both arrays count. Mode 7 takes bit 1 at node 0, bit 0 at
  // node 2 and bit 1 at node 5.
  int length;
  std::uint8_t node[4];
  std::uint8_t bit[4];
};
constexpr ModePath kModePaths[kModeCount] = {
    {3, {0, 1, 3}, {0, 0, 0}},    {3, {0, 2, 5}, {1, 0, 0}},    {3, {0, 1, 3}, {0, 0, 1}},
    {3, {0, 1, 4}, {0, 1, 0}},    {3, {0, 1, 4}, {0, 1, 1}},    {4, {0, 2, 6, 7}, {1, 1, 0, 0}},
    {4, {0, 2, 6, 7}, {1, 1, 0, 1}}, {3, {0, 2, 5}, {1, 0, 1}}, {4, {0, 2, 6, 8}, {1, 1, 1, 0}},
    {4, {0, 2, 6, 8}, {1, 1, 1, 1}},
};

// Two-bit sub-block codes: InterNoVector 0, InterNewVector 1, InterNearest 2, InterNear 3.
int SubblockCode(int mode) { return mode == 0 ? 0 : mode == kInterNewVector ? 1 : mode == 3 ? 2 : 3; }

}  // namespace

void WriteMacroblockMode(BoolEncoder& coder, const ModeModel& model, int previousMode, int context, int mode) {
  const int sameProbability = model.same[context][previousMode];
  // A repeated mode costs this single bit, and the tree is not walked.
  if (mode == previousMode) {
    BoolEncodeBit(coder, 1, sameProbability);
    return;
  }
  BoolEncodeBit(coder, 0, sameProbability);
  const ModePath& path = kModePaths[mode];
  for (int i = 0; i < path.length; ++i)
    BoolEncodeBit(coder, path.bit[i], model.node[context][previousMode][path.node[i]]);
}

void WriteMacroblockModes(BitstreamEncoder& encoder, int row, int column) {
  const int context = FindVectorCandidates(encoder, row, column, 1);
  // The return value is not needed, but the search must run before WriteVector asks for a golden
  // predictor.
  FindVectorCandidates(encoder, row, column, 2);
  const int index = encoder.grid.Index(row, column);
  const int mode = encoder.grid.modeMap[index];
  WriteMacroblockMode(encoder.first, encoder.modes, encoder.previousMode, context, mode);
  encoder.previousMode = mode;
  if (mode == kInterFourVector) {
    // Skips word 0, leaving the four sub-block words.
    const std::uint32_t* words = &encoder.grid.records[static_cast<std::size_t>(index) * kRecordWords + 1];
    for (int b = 0; b < 4; ++b) WriteLiteral(encoder.first, SubblockCode(SubblockMode(words[b])), 2);
    for (int b = 0; b < 4; ++b) {
      if (SubblockMode(words[b]) != kInterNewVector) continue;
      const MotionVector v = SubblockVector(words[b]);
      WriteVector(encoder, v.x, v.y, kInterNewVector);
    }
  } else if (mode == kInterNewVector || mode == kGoldenNewVector) {
    const MotionVector v = encoder.grid.vectorMap[index];
    WriteVector(encoder, v.x, v.y, mode);
  }
}

void WriteVector(BitstreamEncoder& encoder, int x, int y, int mode) {
  const MotionVector predictor = SearchPredictor(encoder, kModeReference[mode]);
  WriteVectorComponent(encoder.first, encoder.vectors, 0, x, predictor.x);
  WriteVectorComponent(encoder.first, encoder.vectors, 1, y, predictor.y);
}

void WriteVectorComponent(BoolEncoder& coder, const VectorModel& model, int component, int value, int predictor) {
  const std::uint8_t* p = model.probabilities[component];
  const int difference = value - predictor;
  const int d = difference < 0 ? -difference : difference;
  // The long form carries eight bits of magnitude, in the order 0, 1, 2, 7, 6, 5, 4, then 3. For 9
  // bit 3 is left out, as the upper four bits are zero; for 20 it is written as 0.
  if (d > 7) {
    BoolEncodeBit(coder, 1, p[kVectorLongForm]);
    for (int bit = 0; bit < 3; ++bit) BoolEncodeBit(coder, (d >> bit) & 1, p[kVectorLongBits + bit]);
    for (int bit = 7; bit > 3; --bit) BoolEncodeBit(coder, (d >> bit) & 1, p[kVectorLongBits + bit]);
    // Below 16 bit 3 is known to be set.
    if (d & 0xF0) BoolEncodeBit(coder, (d >> 3) & 1, p[kVectorLongBits + 3]);
  } else {
    // Magnitudes 0 to 7 walk a three-level tree: 5 writes 1 with tree[0], 0 with tree[4] and 1
    // with tree[5].
    const std::uint8_t* tree = p + kVectorShortTree;
    BoolEncodeBit(coder, 0, p[kVectorLongForm]);
    BoolEncodeBit(coder, d >= 4, tree[0]);
    if (d < 4) {
      BoolEncodeBit(coder, d >= 2, tree[1]);
      BoolEncodeBit(coder, d & 1, tree[d < 2 ? 2 : 3]);
    } else {
      BoolEncodeBit(coder, d >= 6, tree[4]);
      BoolEncodeBit(coder, d & 1, tree[d < 6 ? 5 : 6]);
    }
  }
  // A zero difference has no sign bit.
  if (d > 0) BoolEncodeBit(coder, difference < 0, p[kVectorSign]);
}

}  // namespace vp6
