/*
 * Writes made-up first-pass statistics, opens them for the second pass and checks where the
 * planner starts sections, which rate they get and where it leaves the file. Each planning call
 * uses up one row, so the tests walk through a clip by calling it again and again. The inputs are
 * set before the first planning call and carried by the fixture.
 */
#include "codecs/vp6/SecondPassPlanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace vp6 {
namespace {

class SecondPassPlannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable
    // array.
    char pattern[] = "/tmp/vp6planXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    file1_ = folder_ + "/pass.fpf";
    inputs_.macroblocks = 100;
    inputs_.bitRate = 300000;
    inputs_.twoPassVbr = true;
  }
  void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }

  // A row for a single frame. Row(3000, 9000) serves as the steady case: inter prediction is far
  // better than intra and the key flag is clear.
  static StatisticsRow Row(double inter, double intra, int key = 0) {
    StatisticsRow row;
    row.count = 1;
    row.key = key;
    row.bitsPerMacroblock = 20;
    row.interError = inter;
    row.intraError = intra;
    return row;
  }

  // Writes both files from `rows` and opens them for the second pass.
  void Open(const std::vector<StatisticsRow>& rows) {
    // The second file gets a header and a single row, the average of all rows. Both files are
    // closed before they are opened for reading, so that no row is left in a write buffer.
    std::FILE* file1 = std::fopen(file1_.c_str(), "w");
    std::FILE* file2 = std::fopen(TotalsPath(file1_).c_str(), "w");
    WriteStatisticsHeader(file1);
    WriteStatisticsHeader(file2);
    StatisticsRow totals;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      StatisticsRow row = rows[i];
      row.frameNumber = static_cast<int>(i);
      WriteStatisticsRow(file1, row);
      AddRow(totals, row);
    }
    AverageRow(totals);
    WriteStatisticsRow(file2, totals);
    std::fclose(file1);
    std::fclose(file2);
    int floor = 0;
    ASSERT_EQ(statistics_.OpenForReading(file1_, TotalsPath(file1_), {100, 30, inputs_.bitRate, 0, 63}, floor), 0);
  }

  // The frames of the clip that start a section.
  std::vector<int> KeyFrames(int frames) {
    // Numbers count from the current position, not from the start of the clip: once frame 0 has
    // been planned, 359 means clip frame 360.
    std::vector<int> keys;
    for (int frame = 0; frame < frames; ++frame)
      if (PlanSecondPassFrame(statistics_, inputs_).keyRequest) keys.push_back(frame);
    return keys;
  }

  std::string folder_, file1_;
  SecondPassInputs inputs_;
  TwoPassStatistics statistics_;
};

TEST_F(SecondPassPlannerTest, NoKeyFramesGiveSectionsOfForceKeyFrameEvery) {
  Open(std::vector<StatisticsRow>(1000, Row(3000, 9000)));
  ASSERT_TRUE(PlanSecondPassFrame(statistics_, inputs_).keyRequest);
  EXPECT_TRUE(statistics_.cutAtMaximum);  // grew to 721, set to 360
  EXPECT_EQ(statistics_.sectionFramesLeft, 359);
  // The rest: 640 frames to the end are halved into 320.
  EXPECT_EQ(KeyFrames(999), (std::vector<int>{359, 679}));
  // All 1000 rows are used up, so the call reports that it read none.
  EXPECT_FALSE(PlanSecondPassFrame(statistics_, inputs_).rowRead);
}

TEST_F(SecondPassPlannerTest, CandidateKeyRows) {
  struct Case {
    const char* name;
    int minimumDistance;
    StatisticsRow candidate, next;
    bool cut;
  };
  // The candidate becomes row 5, so a minimum distance of 8 makes it close and 2 makes it far.
  // When close, the next row decides: with inter error 3000, an intra error of 4000 gives no cut
  // and 5001 does. When far, a jump from the steady errors is enough, or an inter error near the
  // intra error. Without the key flag there is no cut.
  const Case cases[] = {
      {"close, errors change", 8, Row(9000, 9500, 1), Row(3000, 4000), false},
      {"close, next row much better inter", 8, Row(9000, 9500, 1), Row(3000, 5001), true},
      {"far, errors change", 2, Row(9000, 9500, 1), Row(3000, 4000), true},
      {"far, errors steady", 2, Row(3100, 9100, 1), Row(3000, 4000), false},
      {"far, inter near intra", 2, Row(3000, 3500, 1), Row(3000, 4000), true},
      {"not flagged", 2, Row(9000, 9500, 0), Row(3000, 9000), false},
  };
  for (const Case& c : cases) {
    std::vector<StatisticsRow> rows(20, Row(3000, 9000));
    rows[5] = c.candidate;
    rows[6] = c.next;
    inputs_.minimumDistanceToKeyFrame = c.minimumDistance;
    // Longer than the 20 frames of the clip, so a second section can only come from the candidate
    // row.
    inputs_.forceKeyFrameEvery = 100;
    Open(rows);
    const std::vector<int> keys = KeyFrames(20);
    EXPECT_EQ(keys, c.cut ? std::vector<int>({0, 5}) : std::vector<int>({0})) << c.name;
  }
}

TEST_F(SecondPassPlannerTest, ThresholdAbove100IgnoresKeyRows) {
  std::vector<StatisticsRow> rows(20, Row(3000, 9000));
  // The same row starts a section in the candidate test when it is far enough away, so with a
  // minimum distance of 0 only the threshold can hold it back.
  rows[5] = Row(9000, 9500, 1);
  inputs_.autoKeyFrameThreshold = 101;
  inputs_.minimumDistanceToKeyFrame = 0;
  Open(rows);
  EXPECT_EQ(KeyFrames(20), std::vector<int>{0});
}

TEST_F(SecondPassPlannerTest, SectionRateWithBiasAndLimits) {
  // 30 fps x (2 x 1 / 1 x 20000) / 2 = 600 kbit/s against a bit rate of 300 kbit/s.
  inputs_.twoPassVbrMaxSection = 1000;
  // The bias is the percentage of the gap to the bit rate that is kept: 300000 + 0.7 x 300000 =
  // 510000. A bias of 0 does not pin the section to the bit rate; the full 600000 comes through.
  inputs_.twoPassVbrBias = 70;
  EXPECT_NEAR(SectionRate(inputs_, 2, 1, 1 - 0.00001, 20000), 510000, 1e-3);
  inputs_.twoPassVbrBias = 0;
  EXPECT_NEAR(SectionRate(inputs_, 2, 1, 1 - 0.00001, 20000), 600000, 1e-3);
  // The limits are percentages of the bit rate: 150 caps 600000 at 450000, and 50 below lifts 30 x
  // 1000 = 30000 to 150000.
  inputs_.twoPassVbrMaxSection = 150;
  EXPECT_NEAR(SectionRate(inputs_, 2, 1, 1 - 0.00001, 20000), 450000, 1e-3);
  inputs_.twoPassVbrMinSection = 50;
  EXPECT_NEAR(SectionRate(inputs_, 2, 1, 1 - 0.00001, 1000), 150000, 1e-3);
  EXPECT_DOUBLE_EQ(SectionRate(inputs_, 1, 1, 1, 1000), 300000);  // too few frames: the bit rate
}

TEST_F(SecondPassPlannerTest, EvenClipPlansTheBitRateAndAFloorFromTheFirstPass) {
  inputs_.twoPassVbr = false;
  inputs_.bufferLevel = 0;
  inputs_.optimalBuffer = 0;
  inputs_.maximumBuffer = 1e9;
  Open(std::vector<StatisticsRow>(50, Row(3000, 9000)));
  const SecondPassPlan plan = PlanSecondPassFrame(statistics_, inputs_);
  ASSERT_TRUE(plan.newSection);
  // The key boost of rows with intra 3 x inter is 9630 / 180 = 53, so the buffer limit spreads 49
  // frames at the nominal rate over 49 + 53 / 16 frames: 30 x 490000 / 52.
  EXPECT_EQ(statistics_.keyBoost, 53);
  // 49 frames of 300000 / 30 = 10000 bits make the 490000, and 53 / 16 is an integer division
  // giving 3, hence 49 + 3 = 52.
  EXPECT_NEAR(plan.sectionTarget, 30.0 * 490000 / 52, 0.1);
  // First-pass rate 100 x 20 x 30 = 60000 against 300000: R = 32 - (ln 0.2 / ln 1.04 + 0.5) = 72.5,
  // not below the initial estimate 50.
  ASSERT_TRUE(plan.floorSet);
  EXPECT_EQ(plan.floor, statistics_.initialEstimate);
}

// Damaged files: the planning stops at a bad row or does nothing, ends, and leaves file 1 just past
// the row of the frame it planned.
TEST_F(SecondPassPlannerTest, DamagedFilesEndThePlanningAndKeepThePosition) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<StatisticsRow> rows(40, Row(3000, 9000));
    for (auto& row : rows) row = Row(rng() % 20000, rng() % 20000, rng() % 2);
    // May be 0, as may the minimum distance, so the planner also meets these edge values.
    inputs_.forceKeyFrameEvery = static_cast<int>(rng() % 12);
    inputs_.minimumDistanceToKeyFrame = static_cast<int>(rng() % 6);
    inputs_.twoPassVbr = trial % 2 == 0;
    Open(rows);
    // Damage bytes of file 1 after the first row.
    std::FILE* file = std::fopen(file1_.c_str(), "r+");
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    for (int i = 0; i < 1 + trial % 8; ++i) {
      std::fseek(file, 300 + static_cast<long>(rng() % static_cast<unsigned>(size - 300)), SEEK_SET);
      // Each write replaces one byte and keeps the file size. The characters can make a number
      // negative, huge or unreadable, and a space or newline shifts the fields.
      const char garbage[] = {'x', '-', '.', 'e', '\n', ' ', '9', 'n', 'a', 'i'};
      std::fputc(garbage[rng() % sizeof garbage], file);
    }
    std::fclose(file);

    int frames = 0;
    // The limit lies well above the 40 rows, so planning that never ends fails the check after the
    // loop.
    for (; frames < 100; ++frames) {
      std::FILE* reader = statistics_.File1();
      const long before = std::ftell(reader);
      StatisticsRow row;
      // Reads the row first to learn whether it is readable and where it ends, then seeks back so
      // that the planner starts from the same place.
      const bool readable = ReadStatisticsRow(reader, row);
      const long after = std::ftell(reader);
      std::fseek(reader, before, SEEK_SET);
      const SecondPassPlan plan = PlanSecondPassFrame(statistics_, inputs_);
      ASSERT_EQ(plan.rowRead, readable);
      if (!readable) break;
      // The planner looks ahead for the end of a section and must undo that, or the next frame
      // would get the wrong row.
      ASSERT_EQ(std::ftell(reader), after) << "trial " << trial << " frame " << frames;
    }
    EXPECT_LE(frames, 40);
  }
}

}  // namespace
}  // namespace vp6
