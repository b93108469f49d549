// Mode and vector coding: candidates, the mode and vector syntax, mode model updates, cost tables.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/vp6/BitCost.h"
#include "codecs/vp6/MacroblockModeWriter.h"
#include "codecs/vp6/ModeCostTables.h"
#include "codecs/vp6/ModeModelUpdate.h"
#include "codecs/vp6/ModeVectorReader.h"
#include "codecs/vp6/VectorCandidates.h"

namespace vp6 {
namespace {

// Writes modes, vectors and model updates with the encoder's routines and reads them back with the
// decoder's, or compares candidates and cost tables with values worked out from the models. The
// fixture holds one encoder with a 4 x 4 macroblock grid and key-frame default models, whose first
// partition goes to buffer_. A typical test sets neighbours or statistics, writes, calls Flushed()
// and reads in exactly the order of writing with the same models; a different order or probability
// would put the rest of the stream out of step. A test that writes several streams restarts the
// encoder for each.
constexpr int kRow = 5, kColumn = 5;  // has all twelve candidate positions inside the grid

class ModeCoding : public testing::Test {
 protected:
  ModeCoding() {
    encoder_.grid.Resize(4, 4);
    ResetKeyFrameModels(encoder_.coefficients, encoder_.modes, encoder_.vectors);
    BoolEncoderStart(encoder_.first, buffer_.data(), buffer_.size());
  }
  // Takes the column offset first, unlike the row-first calls elsewhere: Set(0, -1, ...) is the
  // macroblock above (kRow, kColumn), Set(-1, 0, ...) the one to its left.
  void Set(int column, int row, int mode, MotionVector v) {
    const int index = encoder_.grid.Index(kRow + row, kColumn + column);
    encoder_.grid.modeMap[index] = static_cast<std::uint8_t>(mode);
    encoder_.grid.vectorMap[index] = v;
  }
  // Ends the stream, so further writing needs a new BoolEncoderStart. The decoder is given a
  // pointer to buffer_, whose bytes must stay untouched until its reads are done.
  BoolDecoder Flushed() {
    BoolEncoderFlush(encoder_.first);
    BoolDecoder d;
    BoolDecoderStart(d, buffer_.data(), encoder_.first.position);
    return d;
  }

  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(4096);
  BitstreamEncoder encoder_;
};

TEST_F(ModeCoding, NeighboursOnTheGoldenFrameGiveNoLastFrameCandidates) {
  Set(0, -1, 6, {4, 4});  // GoldenNewVector
  Set(-1, 0, 8, {2, 0});  // GoldenNearest
  // The result is 0 when both a nearest and a near vector are found, 1 for neither and 2 for the
  // nearest alone. Position 12, one past the last candidate position, means that none was found.
  EXPECT_EQ(FindVectorCandidates(encoder_, kRow, kColumn, 1), 1);
  EXPECT_EQ(encoder_.candidates[1].position, 12);
  EXPECT_EQ(encoder_.candidates[1].nearest, MotionVector{});
  EXPECT_EQ(encoder_.candidates[1].near, MotionVector{});
  // For reference 2 the same neighbours count: the one above is visited first and becomes the
  // nearest, the left one the near vector.
  FindVectorCandidates(encoder_, kRow, kColumn, 2);
  EXPECT_EQ(encoder_.candidates[2].nearest, (MotionVector{4, 4}));
  EXPECT_EQ(encoder_.candidates[2].near, (MotionVector{2, 0}));
}

TEST_F(ModeCoding, ZeroVectorsAndRepeatsOfTheNearestAreSkipped) {
  Set(0, -1, 0, {0, 0});   // counted reference, zero vector: never nearest
  Set(-1, 0, 2, {6, -2});  // nearest, at position 1
  Set(-1, -1, 3, {6, -2}); // same as the nearest: not the near one
  Set(1, -1, 4, {0, 0});
  Set(0, -2, 2, {-8, 1});  // near
  EXPECT_EQ(FindVectorCandidates(encoder_, kRow, kColumn, 1), 0);
  EXPECT_EQ(encoder_.candidates[1].position, 1);
  EXPECT_EQ(encoder_.candidates[1].nearest, (MotionVector{6, -2}));
  EXPECT_EQ(encoder_.candidates[1].near, (MotionVector{-8, 1}));
  // Position 1 is close enough for the nearest vector to serve as predictor; at position 11, in
  // the next test, the zero vector takes its place.
  EXPECT_EQ(SearchPredictor(encoder_, 1), (MotionVector{6, -2}));
}

TEST_F(ModeCoding, NearestFarAwayIsNoSearchPredictor) {
  Set(2, -2, 2, {3, 3});  // position 11
  EXPECT_EQ(FindVectorCandidates(encoder_, kRow, kColumn, 1), 2);
  EXPECT_EQ(encoder_.candidates[1].position, 11);
  EXPECT_EQ(SearchPredictor(encoder_, 1), MotionVector{});
}

struct VectorCase {
  int difference;
  int decisions;  // boolean decisions written
};

// Decisions the writer makes for a difference: with every probability 128 each costs 255 or 257
// units of cost, so that the count is the total divided by 255.
int WrittenDecisions(int difference) {
  VectorModel even;
  std::memset(even.probabilities, 128, sizeof even.probabilities);
  BoolEncoder counter;
  BoolEncoderStartCounting(counter);
  WriteVectorComponent(counter, even, 1, difference + 3, 3);
  // The division drops the excess of the decisions that cost 257: ten of them total at most 2570,
  // and 2570 / 255 is still 10.
  return static_cast<int>(counter.costTotal) / BitCost(128);
}

// 8: long form with bit 3 implied; 15: bits 0-2 and 4-7 only; 16: bit 3 as well; 0: no sign.
TEST_F(ModeCoding, VectorDifferencesUseTheirFormAndReadBack) {
  // Differences up to 7 take one form decision and three tree decisions, plus a sign unless zero:
  // 4 or 5. The long form takes the form decision, bits 0-2 and 4-7, and the sign: 9. From 16 up
  // bit 3 is written too, which makes 10; below 16 the long form can only mean 8 to 15, so bit 3
  // must be 1.
  const VectorCase cases[] = {{0, 4}, {1, 5}, {-7, 5}, {8, 9}, {15, 9}, {16, 10}, {-16, 10}, {255, 10}, {-100, 10}};
  for (const VectorCase& c : cases) {
    BoolEncoderStart(encoder_.first, buffer_.data(), buffer_.size());
    WriteVectorComponent(encoder_.first, encoder_.vectors, 1, c.difference + 3, 3);
    // A marker behind the vector: it reads back correctly only if the reader used up exactly the
    // decisions that were written.
    WriteLiteral(encoder_.first, 0x5A, 8);
    BoolDecoder d = Flushed();
    EXPECT_EQ(ReadVectorComponent(d, encoder_.vectors, 1), c.difference);
    EXPECT_EQ(WrittenDecisions(c.difference), c.decisions) << c.difference;
    EXPECT_EQ(BoolDecoderReadLiteral(d, 8), 0x5Au) << c.difference;
  }
}

TEST_F(ModeCoding, EveryModeAfterEveryModeReadsBack) {
  // All combinations share one stream, so the reading loops must nest in the same order as these.
  for (int c = 0; c < kModeContexts; ++c)
    for (int p = 0; p < kModeCount; ++p)
      for (int m = 0; m < kModeCount; ++m) WriteMacroblockMode(encoder_.first, encoder_.modes, p, c, m);
  BoolDecoder d = Flushed();
  for (int c = 0; c < kModeContexts; ++c)
    for (int p = 0; p < kModeCount; ++p)
      for (int m = 0; m < kModeCount; ++m) ASSERT_EQ(ReadMacroblockMode(d, encoder_.modes, p, c), m);
}

TEST_F(ModeCoding, FourVectorMacroblockWritesSubblockCodesThenNewVectors) {
  Set(0, -1, 2, {10, -6});  // nearest at position 0: the predictor
  const int index = encoder_.grid.Index(kRow, kColumn);
  encoder_.grid.modeMap[index] = 7;
  // The four words after the first word of the record hold the modes and vectors of the
  // sub-blocks.
  std::uint32_t* words = &encoder_.grid.records[static_cast<std::size_t>(index) * kRecordWords + 1];
  words[0] = SubblockWord(2, {12, -6});
  words[1] = SubblockWord(0, {});
  words[2] = SubblockWord(4, {});
  words[3] = SubblockWord(2, {-20, 40});
  WriteMacroblockModes(encoder_, kRow, kColumn);
  EXPECT_EQ(encoder_.previousMode, 7);
  BoolDecoder d = Flushed();
  ASSERT_EQ(ReadMacroblockMode(d, encoder_.modes, 0, 2), 7);
  // Sub-block modes 2, 0 and 4 are written as codes 1, 0 and 3, and all four codes come before the
  // first vector.
  EXPECT_EQ(BoolDecoderReadLiteral(d, 2), 1u);
  EXPECT_EQ(BoolDecoderReadLiteral(d, 2), 0u);
  EXPECT_EQ(BoolDecoderReadLiteral(d, 2), 3u);
  EXPECT_EQ(BoolDecoderReadLiteral(d, 2), 1u);
  // Blocks 0 and 3 have new vectors, both coded against the macroblock's predictor {10, -6} and
  // not against each other: 12 - 10 = 2 and -6 + 6 = 0, then -20 - 10 = -30 and 40 + 6 = 46.
  EXPECT_EQ(ReadVectorComponent(d, encoder_.vectors, 0), 2);
  EXPECT_EQ(ReadVectorComponent(d, encoder_.vectors, 1), 0);
  EXPECT_EQ(ReadVectorComponent(d, encoder_.vectors, 0), -30);
  EXPECT_EQ(ReadVectorComponent(d, encoder_.vectors, 1), 46);
}

TEST_F(ModeCoding, StatisticDeltasReadBack) {
  std::vector<int> deltas;
  // Multiples of 4 only, because the magnitude is sent divided by 4, as 32 is sent as 8 in the
  // next test.
  for (int d = -252; d <= 252; d += 4) deltas.push_back(d);
  for (int d : deltas) WriteModeModelDelta(encoder_.first, d);
  BoolDecoder d = Flushed();
  for (int delta : deltas) ASSERT_EQ(ReadModeModelDelta(d), delta);
}

TEST_F(ModeCoding, DeltaOf32IsASevenBitLiteralOf8) {
  WriteModeModelDelta(encoder_.first, 32);
  BoolDecoder d = Flushed();
  EXPECT_EQ(BoolDecoderRead(d, 205), 1);
  EXPECT_EQ(BoolDecoderReadLiteral(d, 1), 0u);
  EXPECT_EQ(BoolDecoderRead(d, 171), 1);
  EXPECT_EQ(BoolDecoderRead(d, 199), 1);
  EXPECT_EQ(BoolDecoderReadLiteral(d, 7), 8u);
  EXPECT_EQ(ModeModelDeltaCost(32), 518);
  EXPECT_EQ(ModeModelDeltaCost(-12), 69);
}

// The decoder's statistics follow the encoder's choice of predefined sets and deltas.
TEST_F(ModeCoding, ModeModelUpdatesKeepDecoderInStep) {
  std::mt19937 rng(3);
  for (const bool resilient : {false, true})
    for (int frame = 0; frame < 6; ++frame) {
      encoder_.header.errorResilient = resilient;
      // Copied before the update, so that the decoder starts from what the encoder had. The
      // encoder's own model carries over from one frame to the next.
      ModeModel decoderModel = encoder_.modes;
      ModeStatistics& s = encoder_.modeStatistics;
      s = ModeStatistics{};
      for (int c = 0; c < kModeContexts; ++c)
        for (int m = 0; m < kModeCount; ++m) {
          // Even frames count a single repeated mode, the one numbered like the frame; odd frames
          // have random counts. In frame 0 the modulus of the next line is 1, so no mode changes
          // are counted.
          s.same[c][m] = frame % 2 ? rng() % 400 : (m == frame ? 300 : 0);
          s.different[c][m] = rng() % (frame * 30 + 1);
        }
      BoolEncoderStart(encoder_.first, buffer_.data(), buffer_.size());
      UpdateModeModels(encoder_);
      BoolDecoder d = Flushed();
      ReadModeModelUpdates(d, decoderModel);
      ASSERT_EQ(0, std::memcmp(&decoderModel, &encoder_.modes, sizeof decoderModel)) << frame << resilient;
    }
}

TEST_F(ModeCoding, CostTablesCountTheDecisionsOfTheModels) {
  BuildModeCostTable(encoder_);
  BuildVectorCostTables(encoder_);
  const ModeModel& m = encoder_.modes;
  // The first kModeCount entries price a mode that repeats the previous one, here 3 after 3 in
  // context 0. Costs are stored divided by 4.
  EXPECT_EQ(encoder_.modeCost[3], BitCost(255 - m.same[0][3]) / 4);
  // The next kModeCount entries price a mode that differs from the previous one. Mode 0 is priced
  // as if it followed mode 1, since after mode 0 it would be a repeat.
  EXPECT_EQ(encoder_.modeCost[kModeCount + 0],
            (BitCost(m.same[0][1]) + BitCost(m.node[0][1][0]) + BitCost(m.node[0][1][1]) + BitCost(m.node[0][1][3])) / 4);
  const std::uint8_t* p = encoder_.vectors.probabilities[0];
  // Entries are indexed by difference + kVectorRange. Difference 0 takes the short form and the
  // zero branch at three tree nodes, with no sign.
  EXPECT_EQ(encoder_.vectorCost[0][kVectorRange + 0],
            (BitCost(p[kVectorLongForm]) + BitCost(p[2]) + BitCost(p[3]) + BitCost(p[4])) / 4);
  EXPECT_EQ(encoder_.vectorCost[0][kVectorRange - 1] - encoder_.vectorCost[0][kVectorRange + 1],
            (BitCost(255 - p[2]) + BitCost(p[3]) + BitCost(255 - p[4]) + BitCost(255 - p[kVectorSign])) / 4 -
                (BitCost(255 - p[2]) + BitCost(p[3]) + BitCost(255 - p[4]) + BitCost(p[kVectorSign])) / 4);
}

TEST_F(ModeCoding, ModeBitCostUsesTheMacroblockToTheLeftOrTheEndOfTheRowAbove) {
  BuildModeCostTable(encoder_);
  MacroblockGrid& g = encoder_.grid;
  g.modeMap[g.Index(3, 6)] = 2;  // last coded macroblock of row 3
  g.modeMap[g.Index(4, 3)] = 4;
  EXPECT_EQ(ModeBitCost(encoder_, 3, 3, 0), encoder_.modeCost[0]);  // first macroblock: previous 0
  EXPECT_EQ(ModeBitCost(encoder_, 4, 3, 2), encoder_.modeCost[2]);
  EXPECT_EQ(ModeBitCost(encoder_, 4, 4, 4), encoder_.modeCost[4]);
  // The left neighbour has mode 4, so mode 1 is a change and its cost comes from the second group
  // of entries.
  EXPECT_EQ(ModeBitCost(encoder_, 4, 4, 1), encoder_.modeCost[kModeCount + 1]);
}

}  // namespace
}  // namespace vp6
