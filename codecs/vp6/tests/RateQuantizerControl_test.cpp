/*
 * Checks how a frame's bit target becomes a quantizer index and how that index is limited.
 * BeginFrame must come first, as it ties the control to the stream, the correction state, the
 * settings and the frame's error. The tests then build targets from the same bit estimate tables,
 * so the index that produced a target is the one ChooseIndex has to find again.
 */
#include "codecs/vp6/RateQuantizerControl.h"

#include <gtest/gtest.h>

#include "codecs/vp6/QuantizerChoice.h"
#include "codecs/vp6/StreamContext.h"

namespace vp6 {
namespace {

class RateQuantizerControlTest : public ::testing::Test {
 protected:
  void Begin(bool keyFrame) { control_.BeginFrame(stream_, state_, settings_, keyFrame, kError, kMacroblocks); }
  // EstimatedMacroblockBits works per macroblock, so the result is multiplied back to a whole
  // frame, the unit ChooseIndex takes its target in.
  double Bits(int index, bool keyFrame, double factor) const {
    const BitEstimateTable& table = keyFrame ? KeyBitEstimates() : InterBitEstimates();
    return EstimatedMacroblockBits(table[index], kError, kMacroblocks, factor) * kMacroblocks;
  }

  static constexpr double kError = 60000;
  static constexpr int kMacroblocks = 300;
  StreamState stream_;
  RateControlState state_;
  RateSettings settings_;
  RateQuantizerControl control_;
};

TEST_F(RateQuantizerControlTest, ChoosesWithTheFrameTypesCorrection) {
  Begin(false);
  // The cast drops the fraction, so the target can lie slightly under the estimate of index 30,
  // and 30 must still win.
  EXPECT_EQ(control_.ChooseIndex(stream_, static_cast<int>(Bits(30, false, 1.0))), 30);
  // Set after Begin yet expected to count: the control reads the correction from state_ when it
  // chooses, not when the frame begins.
  state_.interCorrection = 1.5;
  EXPECT_EQ(control_.ChooseIndex(stream_, static_cast<int>(Bits(30, false, 1.5))), 30);
  Begin(true);
  EXPECT_EQ(control_.ChooseIndex(stream_, static_cast<int>(Bits(25, true, 0.4))), 25);
  state_.goldenRefresh = true;
  state_.goldenCorrection = 2.0;
  Begin(false);
  // On a golden refresh the two corrections multiply: 1.5 x 2.0 = 3.0.
  EXPECT_EQ(control_.ChooseIndex(stream_, static_cast<int>(Bits(25, false, 3.0))), 25);
}

TEST_F(RateQuantizerControlTest, RecordedSizeScalesTheNextChoiceOfTheFrame) {
  Begin(false);
  // Index 30 came out at twice its estimate: the target of the old estimate now needs a coarser index.
  control_.RecordSize(stream_, 30, static_cast<int>(2 * Bits(30, false, 1.0)));
  EXPECT_LT(control_.ChooseIndex(stream_, static_cast<int>(Bits(30, false, 1.0))), 30);
  EXPECT_EQ(control_.ChooseIndex(stream_, static_cast<int>(Bits(30, false, 2.0))), 30);
  Begin(false);  // a new frame forgets it
  EXPECT_EQ(control_.ChooseIndex(stream_, static_cast<int>(Bits(30, false, 1.0))), 30);
}

TEST_F(RateQuantizerControlTest, SetIndexIsHeldByTheFloorAndTheHighestIndex) {
  Begin(false);
  stream_.rate.currentFloor = 10;
  stream_.rate.highestIndex = 50;
  // A request outside the range is clamped, not refused: 63 becomes 50 and 2 becomes 10. The
  // header and the rate state must receive the same clamped value.
  control_.SetIndex(stream_, 63);
  EXPECT_EQ(stream_.bitstream.header.quantizerIndex, 50);
  EXPECT_EQ(state_.frameQuantizer, 50);
  control_.SetIndex(stream_, 2);
  EXPECT_EQ(stream_.bitstream.header.quantizerIndex, 10);
}

}  // namespace
}  // namespace vp6

namespace vp6 {
namespace {

TEST(RateQuantizerControlFixed, FixedQuantizerIsNeverMoved) {
  StreamState stream;
  RateControlState state;
  RateSettings settings;
  settings.fixedQuantizer = 30;
  RateQuantizerControl control;
  control.BeginFrame(stream, state, settings, false, 50000, 300);
  stream.bitstream.header.quantizerIndex = 30;
  // A target of one bit would otherwise push the choice to the coarse end.
  EXPECT_EQ(control.ChooseIndex(stream, 1), 30);
  control.SetIndex(stream, 10);
  EXPECT_EQ(stream.bitstream.header.quantizerIndex, 30);
}

}  // namespace
}  // namespace vp6
