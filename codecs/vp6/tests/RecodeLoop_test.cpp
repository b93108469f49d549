#include "codecs/vp6/RecodeLoop.h"

#include <gtest/gtest.h>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6 {
namespace {

struct BoundsCase {
  const char* name;
  bool key, bufferModelOn;
  std::int64_t level;
  int endUsage, maxAllowedDatarate, pass;
  int upper, lower;
};

// A level equal to the optimal buffer counts as full, and one bit less as low. A non-zero
// maxAllowedDatarate replaces the usual upper bound with a percentage of the target: 175 gives 800
// x 175 / 100 = 1400.
TEST(RecodeLoop, SizeBoundsFollowFrameTypeAndBufferState) {
  // Target 800 bits, 1000 bits a frame at the nominal rate, optimal buffer 5000.
  const BoundsCase cases[] = {
      {"key, buffer full", true, true, 5000, 0, 0, 0, 1400, 0},
      {"key, buffer low", true, true, 4999, 0, 0, 0, 1000, 0},
      {"key, no buffer model", true, false, 9000, 0, 0, 0, 1000, 0},
      {"inter, no buffer model", false, false, 0, 0, 0, 0, 1400, 0},
      {"inter, second pass", false, true, 0, 0, 0, 2, 1400, 0},
      {"inter, low, file playback", false, true, 4999, 1, 0, 0, 2000, 300},
      {"inter, low", false, true, 4999, 0, 0, 0, 1000, 300},
      {"inter, low, large datarate", false, true, 4999, 0, 200, 0, 1600, 300},
      {"inter, full, file playback", false, true, 5000, 1, 0, 0, 2000, 400},
      {"inter, full", false, true, 5000, 0, 0, 0, 1200, 500},
      {"inter, full, large datarate", false, true, 5000, 0, 175, 0, 1400, 500},
  };
  for (const auto& c : cases) {
    RateInputs rate;
    rate.target = 800;
    rate.averageFrameBits = 1000;
    rate.bufferModelOn = c.bufferModelOn;
    rate.bufferLevel = c.level;
    rate.optimalBuffer = 5000;
    rate.endUsage = c.endUsage;
    rate.maxAllowedDatarate = c.maxAllowedDatarate;
    rate.pass = c.pass;
    rate.currentFloor = 10;
    rate.highestIndex = 63;
    StreamPassWork work;
    ComputeSizeBounds(rate, c.key, work);
    EXPECT_EQ(work.upper, c.upper) << c.name;
    EXPECT_EQ(work.lower, c.lower) << c.name;
    // Key frames raise the floor of 10 to 20, and the ceiling stays at 60 although the highest
    // index is 63.
    EXPECT_EQ(work.workingFloor, c.key ? 20 : 10) << c.name;
    EXPECT_EQ(work.workingCeiling, 60) << c.name;
  }
}

// The overshoot is first cut to whole percent, so 1009 is still 0% and 1010 is the first to cost a
// step. 1060 is 6%, one step; 1070 is 7%, which starts a second; 1130 is 13%, which starts a
// third. 3000 is 200%, or 34 steps, and stops at the configured floor 30.
TEST(RecodeLoop, FloorDropsOneStepPerStartedSixPercentDownToTheConfiguredFloor) {
  struct Case {
    int estimate, floor;
  };
  // Upper bound 1000, current floor 40, configured floor 30.
  const Case cases[] = {{1000, 40}, {1009, 40}, {1010, 39}, {1060, 39}, {1070, 38}, {1130, 37}, {3000, 30}};
  for (const auto& c : cases) {
    RateInputs rate;
    rate.currentFloor = 40;
    rate.configuredFloor = 30;
    StreamPassWork work;
    work.upper = 1000;
    work.workingFloor = 40;
    LowerFloorForOvershoot(rate, work, false, 40, c.estimate);
    EXPECT_EQ(rate.currentFloor, c.floor) << c.estimate;
    EXPECT_EQ(work.workingFloor, c.floor) << c.estimate;
  }
  // Index 45 can still go coarser within the present floor, so even a fivefold overshoot must
  // leave the floor alone.
  RateInputs above;
  above.currentFloor = 40;
  above.configuredFloor = 30;
  StreamPassWork work;
  work.upper = 1000;
  LowerFloorForOvershoot(above, work, false, 45, 5000);  // not at the floor
  EXPECT_EQ(above.currentFloor, 40);
}

class AdjustQuantizer : public testing::Test {
 protected:
  void SetUp() override {
    stream_.work.upper = 1000;
    stream_.work.lower = 300;
    stream_.work.workingFloor = 10;
    stream_.work.workingCeiling = 60;
    stream_.rate.target = 800;
    stream_.bitstream.header.keyFrame = false;
    stream_.bitstream.header.quantizerIndex = 40;
  }
  // Returns true when the frame has to be coded again with the new index in the header. The stream
  // keeps its narrowed range between calls, so successive calls act as successive attempts.
  bool Adjust(int estimate) {
    stream_.work.estimate = estimate;
    return AdjustQuantizerForSize(stream_, control_);
  }

  StreamState stream_;
  test::StandInQuantizerControl control_;
};

// Both bounds are inclusive, and an accepted size is not recorded with the control.
TEST_F(AdjustQuantizer, EstimatesOnTheBoundsAreAccepted) {
  EXPECT_FALSE(Adjust(1000));
  EXPECT_FALSE(Adjust(300));
  EXPECT_TRUE(control_.recorded.empty());
  EXPECT_EQ(stream_.bitstream.header.quantizerIndex, 40);
}

// Index 40 proved too big, so it and everything finer leave the range and the ceiling becomes 39.
// The midpoint limit keeps one bad proposal from jumping straight to the floor.
TEST_F(AdjustQuantizer, OvershootStepsDownNoFurtherThanTheMidpoint) {
  control_.choice = 0;
  EXPECT_TRUE(Adjust(1001));
  EXPECT_EQ(stream_.bitstream.header.quantizerIndex, 25);  // (10 + 40) / 2
  EXPECT_EQ(stream_.work.workingCeiling, 39);
  EXPECT_EQ(stream_.work.previousIndex, 40);
  ASSERT_EQ(control_.recorded.size(), 1u);
  EXPECT_EQ(control_.recorded[0].index, 40);
  EXPECT_EQ(control_.recorded[0].bits, 1001);
  EXPECT_EQ(control_.targets.back(), 800);
  // The proposal now points the wrong way. Index 25 has just failed, so the ceiling of 24 wins
  // over 50.
  control_.choice = 50;
  EXPECT_TRUE(Adjust(2000));
  EXPECT_EQ(stream_.bitstream.header.quantizerIndex, 24);  // the working ceiling
}

// The mirror case: the midpoint rounds up, and the failed index leaves the range from below, so 40
// moves the floor to 41 and 50 moves it to 51.
TEST_F(AdjustQuantizer, UndershootStepsUpNoFurtherThanTheMidpoint) {
  control_.choice = 63;
  EXPECT_TRUE(Adjust(299));
  EXPECT_EQ(stream_.bitstream.header.quantizerIndex, 50);  // (60 + 40 + 1) / 2
  EXPECT_EQ(stream_.work.workingFloor, 41);
  control_.choice = 0;
  EXPECT_TRUE(Adjust(10));
  EXPECT_EQ(stream_.bitstream.header.quantizerIndex, 51);  // the working floor
}

TEST_F(AdjustQuantizer, KeyFramesNeverGoBelowTwenty) {
  stream_.bitstream.header.keyFrame = true;
  RateInputs rate;
  rate.target = 800;
  rate.currentFloor = 3;
  // Replaces the bounds and index range from SetUp with those of a key frame.
  ComputeSizeBounds(rate, true, stream_.work);
  ASSERT_EQ(stream_.work.workingFloor, 20);
  control_.choice = 0;
  stream_.bitstream.header.quantizerIndex = 22;
  EXPECT_TRUE(Adjust(5000));
  EXPECT_EQ(stream_.bitstream.header.quantizerIndex, 21);
  EXPECT_EQ(control_.targets.back(), stream_.work.upper);  // key frames aim at the upper bound
  EXPECT_TRUE(Adjust(5000));
  EXPECT_EQ(stream_.bitstream.header.quantizerIndex, 20);
  // At the floor no coarser index remains, so the frame is accepted although 5000 is over the
  // bound. This is what ends the recoding.
  EXPECT_FALSE(Adjust(5000));
  EXPECT_EQ(stream_.bitstream.header.quantizerIndex, 20);
}

}  // namespace
}  // namespace vp6
