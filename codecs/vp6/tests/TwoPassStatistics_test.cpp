/*
 * Runs the first pass's statistics through real files in a temporary folder: made-up frames become
 * rows, and finishing the pass writes their totals to a second file. The reading tests open such a
 * pair to get the starting quantizer and the remaining budgets, or open incomplete pairs to see
 * which result comes back. The last test follows the list of files that were read as statistics
 * through to their deletion.
 */
#include "codecs/vp6/TwoPassStatistics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vp6 {
namespace {

class TwoPassStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/vp6statsXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // A missing file gives an empty list, so a size of 1 means that the file exists and holds just
  // its header.
  static std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // With 100 macroblocks a frame, the per-macroblock columns are easy to predict: 1000 bits are
  // written as 10 and an inter error of 5000 as 50. Only frame 0 is a key frame.
  static StatisticsRow Frame(int number, double bits) {
    FirstPassFrame frame;
    frame.frameNumber = number;
    frame.key = number == 0;
    frame.bits = bits;
    frame.macroblocks = 100;
    frame.interError = 5000 + number;
    frame.intraError = 9000;
    frame.percentGolden = 12.5;
    return FirstPassRow(frame);
  }

  // Frame i takes 10 + i bits per macroblock, so the averages depend on how many frames are
  // written. Finish has to run before the totals are read.
  void WriteFirstPass(const std::string& file1, int frames) {
    TwoPassStatistics statistics;
    ASSERT_EQ(statistics.OpenForWriting(file1, TotalsPath(file1)), kStatisticsOk);
    for (int i = 0; i < frames; ++i) statistics.RecordFrame(Frame(i, 1000 + 100 * i));
    statistics.Finish();
  }

  static bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

  std::string folder_;
};

TEST_F(TwoPassStatisticsTest, FirstPassWritesHeaderAndOneRowPerFrameAndTotals) {
  const std::string file1 = Path("pass.fpf");
  WriteFirstPass(file1, 10);

  const auto rows = Lines(file1);
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[0],
            "                #      key   golden      bits/mb   sq bits/mb        Inter        Intra       Motion  "
            "       VarX         VarY      %Motion   %NewMotion      %Golden ");
  EXPECT_EQ(rows[1],
            "       0        1        1        1      10.0000     100.0000      50.0000      90.0000       0.0000  "
            "     0.0000       0.0000       0.0000       0.0000      12.5000 ");

  const auto totals = Lines(TotalsPath(file1));
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[0], rows[0]);
  int number, count, key, golden;
  double values[10];
  ASSERT_EQ(std::sscanf(totals[1].c_str(), "%d %d %d %d %lg %lg %lg %lg %lg %lg %lg %lg %lg %lg \n", &number, &count,
                        &key, &golden, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5],
                        &values[6], &values[7], &values[8], &values[9]),
            14);
  // The count and key columns are summed over the frames, while the measured columns are averaged.
  EXPECT_EQ(count, 10);
  EXPECT_EQ(key, 1);
  EXPECT_EQ(golden, 1);
  EXPECT_DOUBLE_EQ(values[0], 14.5);  // bits per macroblock 10 .. 19 averaged
  // Inter errors of 5000 to 5009 average 5004.5, which is 50.045 per macroblock.
  EXPECT_NEAR(values[2], 50.045, 1e-9);
}

TEST_F(TwoPassStatisticsTest, NoFramesWriteNoTotalsRow) {
  const std::string file1 = Path("empty.fpf");
  WriteFirstPass(file1, 0);
  EXPECT_EQ(Lines(TotalsPath(file1)).size(), 1u);
}

TEST_F(TwoPassStatisticsTest, ContextsAfterTheFirstGetTheirOwnFiles) {
  const std::string configured = Path("clip.fpf");
  EXPECT_EQ(StatisticsPath(configured, 0), configured);
  EXPECT_EQ(StatisticsPath(configured, 2), configured + "-2");
  EXPECT_EQ(TotalsPath(StatisticsPath(configured, 1)), configured + "-1.sst");

  TwoPassStatistics first, second;
  ASSERT_EQ(first.OpenForWriting(StatisticsPath(configured, 0), TotalsPath(StatisticsPath(configured, 0))), 0);
  ASSERT_EQ(second.OpenForWriting(StatisticsPath(configured, 1), TotalsPath(StatisticsPath(configured, 1))), 0);
  // The two writers take turns while both are open, so state shared between them would mix their
  // rows.
  for (int i = 0; i < 3; ++i) {
    first.RecordFrame(Frame(i, 1000));
    second.RecordFrame(Frame(i, 2000));
  }
  first.Finish();
  second.Finish();
  EXPECT_EQ(Lines(configured).size(), 4u);
  EXPECT_EQ(Lines(configured + "-1").size(), 4u);
  // The first rows differ because the bits per macroblock are 10 in one file and 20 in the other.
  EXPECT_NE(Lines(configured)[1], Lines(configured + "-1")[1]);
}

// Each step supplies what the step before lacked, so the result moves on by one: no first file, no
// totals file, then a totals file with a header but no row.
TEST_F(TwoPassStatisticsTest, OpeningResults) {
  const std::string file1 = Path("pass.fpf");
  TwoPassStatistics statistics;
  int floor = 7;
  // In order: macroblocks per frame, frames per second, bits per second, lowest and highest
  // quantizer.
  const ClipRate rate{100, 30, 300000, 7, 63};
  EXPECT_EQ(statistics.OpenForReading(file1, TotalsPath(file1), rate, floor), kStatisticsNoFile1);
  std::ofstream(file1) << "x\n";
  EXPECT_EQ(statistics.OpenForReading(file1, TotalsPath(file1), rate, floor), kStatisticsNoFile2);
  std::ofstream(TotalsPath(file1)) << "header\n";
  EXPECT_EQ(statistics.OpenForReading(file1, TotalsPath(file1), rate, floor), kStatisticsNoTotals);
  // A failed open leaves the caller's floor as it was.
  EXPECT_EQ(floor, 7);
  EXPECT_EQ(statistics.OpenForWriting(Path("missing/pass.fpf"), Path("pass.sst")), kStatisticsNoWrite1);
  EXPECT_EQ(statistics.OpenForWriting(Path("pass2.fpf"), Path("missing/pass.sst")), kStatisticsNoWrite2);
}

TEST_F(TwoPassStatisticsTest, SymbolicLinksAreNotFollowed) {
  const std::string target = Path("target");
  std::ofstream(target) << "keep\n";
  ASSERT_EQ(::symlink(target.c_str(), Path("link.fpf").c_str()), 0);
  TwoPassStatistics statistics;
  EXPECT_EQ(statistics.OpenForWriting(Path("link.fpf"), Path("link.sst")), kStatisticsNoWrite1);
  // Had the open gone through the link, writing would have replaced the target's text.
  EXPECT_EQ(Lines(target), std::vector<std::string>{"keep"});
}

TEST_F(TwoPassStatisticsTest, InitialEstimateFromTheTotals) {
  // 10 frames of 100 macroblocks at 14.5 bits each, 30 fps: 43500 bits/s against 300000 gives
  // x = 0.145, q = 32 - (ln 0.145 / ln 1.04 + 1.5) = 79.7, held by 50.
  struct Case {
    double bitsPerSecond;
    int floor, highest, expected;
  };
  // The other rows: a highest of 40 caps the result below 50. At 43500 bits/s x is 1 and its
  // logarithm 0, so q = 32 - 1.5 = 30.5 becomes 30, unless a floor of 40 lifts it. At 4350 x is 10
  // and q about -28, so the floor of 7 holds.
  const Case cases[] = {{300000, 7, 63, 50}, {300000, 7, 40, 40}, {43500, 7, 63, 30}, {43500, 40, 63, 40},
                        {4350, 7, 63, 7}};
  const std::string file1 = Path("pass.fpf");
  WriteFirstPass(file1, 10);
  for (const Case& c : cases) {
    TwoPassStatistics statistics;
    // floor goes in as the configured minimum and comes back as the estimate; the object keeps the
    // configured value in configuredFloor.
    int floor = c.floor;
    ASSERT_EQ(statistics.OpenForReading(file1, TotalsPath(file1), {100, 30, c.bitsPerSecond, c.floor, c.highest}, floor),
              kStatisticsOk);
    EXPECT_EQ(floor, c.expected) << c.bitsPerSecond;
    EXPECT_EQ(statistics.initialEstimate, c.expected);
    EXPECT_EQ(statistics.configuredFloor, c.floor);
    EXPECT_DOUBLE_EQ(statistics.framesLeft, 10);
    EXPECT_DOUBLE_EQ(statistics.totalBitsLeft, 10 * c.bitsPerSecond / 30);
    // The budgets are the averages times the 10 frames: 10 * 50.045 = 500.45 for the inter error,
    // and at 300000 bits/s 10 * 10000 = 100000 bits.
    EXPECT_NEAR(statistics.remainingInterError, 500.45, 1e-9);
  }
}

TEST_F(TwoPassStatisticsTest, DeletesOnlyFilesReadAsStatistics) {
  const std::string file1 = Path("pass.fpf");
  WriteFirstPass(file1, 3);
  const std::string profile = Path("profile.txt");
  // These lines hold 14 numbers like a totals row, but no statistics header stands before them,
  // and neither file may end up in the list.
  std::ofstream(profile) << "0 1 0 0 1 2 3 4 5 6 7 8 9 10\n";
  std::ofstream(TotalsPath(profile)) << "0 1 0 0 1 2 3 4 5 6 7 8 9 10\n";

  std::vector<std::string> owned;
  for (const std::string& path : {file1, profile}) {
    TwoPassStatistics statistics;
    int floor = 0;
    statistics.OpenForReading(path, TotalsPath(path), {100, 30, 300000, 0, 63}, floor);
    // The begin and end iterators come from separate calls, so ReadStatisticsFiles has to return a
    // reference to one stored list; a fresh copy from each call would give iterators that do not
    // belong together.
    owned.insert(owned.end(), statistics.ReadStatisticsFiles().begin(), statistics.ReadStatisticsFiles().end());
  }
  EXPECT_EQ(owned, (std::vector<std::string>{TotalsPath(file1), file1}));
  DeleteStatisticsFiles(owned);
  EXPECT_FALSE(Exists(file1));
  EXPECT_FALSE(Exists(TotalsPath(file1)));
  EXPECT_TRUE(Exists(profile));
  EXPECT_TRUE(Exists(TotalsPath(profile)));
}

}  // namespace
}  // namespace vp6
