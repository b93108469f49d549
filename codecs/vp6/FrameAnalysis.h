#pragma once
// The analysis pass before an inter frame: for every coded macroblock of a stream its mode and
// vectors by the fast decision (prediction errors plus weighted bit costs, nothing coded), with
// the statistics the rate control and the model updates read.

#include <cstdint>
#include <vector>

#include "codecs/vp6/MotionSearch.h"
#include "codecs/vp6/SpeedControl.h"
#include "codecs/vp6/StreamContext.h"

namespace vp6 {

struct MotionStatistics {
  std::uint32_t count = 0;
  std::int64_t sumAbsX = 0, sumAbsY = 0, sumX = 0, sumY = 0, sumX2 = 0, sumY2 = 0;
};

// Cleared at each frame set-up.
struct AnalysisStatistics {
  std::uint32_t newVectors = 0;
  std::uint32_t vectorSlots = 0;
  std::uint32_t modeCounts[kModeCount] = {};
  MotionStatistics motion;
  std::int64_t modeVectorBits = 0;  // 1/64 bit
  std::uint32_t centreBandCount = 0;
  std::uint64_t motionIntraError = 0;  // the motion-error pair: macroblocks with a vector
  std::uint64_t motionInterError = 0;
};

struct AnalysisSettings {
  int quickCompress = 1;  // 0 and 3: trial coding; 1 and 2: the fast decision, 2 with the speed control
  int speed = 0;          // sixteenths of the frame time left to other work
  int frameRate = 25;
  bool goldenOnly = false;
};

// What one band of macroblock rows decides with: candidates, previous mode, statistics and speed
// state of its own, so that the bands of a threaded analysis share nothing they write.
struct AnalysisSlice {
  MotionSearch search;
  SearchThresholds thresholds;
  int speedLevel = 0;
  int firstRow = kGridBorder;  // bordered rows [firstRow, endRow)
  int endRow = kGridBorder;
  bool threaded = false;  // no candidates in the band's first four rows, per-macroblock speed control
  VectorCandidates candidates[3];
  int previousMode = 0;
  AnalysisStatistics statistics;
  ModeStatistics modes;
  std::uint32_t histogram[kErrorHistogramBins] = {};
};

// One stream's analysis state; the speed level, histogram and time average carry across frames.
struct FrameAnalysis {
  MotionSearch search;
  AnalysisWeights weights;
  SearchThresholds thresholds;
  AnalysisStatistics statistics;  // the frame's, merged over its slices
  int share = 0;
  int speedLevel = 0;
  int histogramIndex = 0;
  std::uint32_t histogram[kErrorHistogramBins] = {};
  int centreFirst = 0;  // bordered rows [first, end)
  int centreEnd = 0;
  bool goldenOnly = false;
  int frameRate = 25;
  std::uint32_t analysisTimeAverage = 0;
  bool timed = false;
};

// Frame set-up: weights from the frame's quantizer and last frame's share, thresholds by the
// QuickCompress level (the speed control at level 2), search routines, cost tables.
void SetUpFrameAnalysis(StreamContext& context, FrameAnalysis& analysis, const AnalysisSettings& settings);
// A band of the frame as set up.
AnalysisSlice StartSlice(const FrameAnalysis& analysis, int firstRow, int endRow, bool threaded);
// Adds a band's statistics, mode counts and histogram to the frame's.
void MergeSlice(StreamState& stream, FrameAnalysis& analysis, const AnalysisSlice& slice);

// Decides the macroblock at bordered (row, column) of the slice's band; adds to both error sums.
void FastChooseMacroblockMode(StreamContext& context, const FrameAnalysis& analysis, AnalysisSlice& slice, int row,
                              int column, std::uint64_t& bestErrorSum, std::uint64_t& intraErrorSum);
// Serial analysis of a whole stream.
void AnalyzeFrameMacroblocks(StreamContext& context, FrameAnalysis& analysis, std::uint64_t& bestErrorSum,
                             std::uint64_t& intraErrorSum);
// One band, with the speed level adjusted after every macroblock from the time the band has taken.
void AnalyzeSliceMacroblocks(StreamContext& context, const FrameAnalysis& analysis, AnalysisSlice& slice,
                             std::uint64_t& bestErrorSum, std::uint64_t& intraErrorSum);

// Key frames: marks every coded macroblock intra, fills every histogram bin with the macroblock
// count and returns the sum of the clamped intra errors.
std::uint64_t SumIntraErrors(StreamContext& context, FrameAnalysis& analysis);

// Every stream (one analysis each): set-up, the trial-coding decision, the serial or the slice
// analysis (fork-join over all slice contexts when contexts.threaded, else one after another), the
// analysis-time average.
// The sums get one entry per stream.
void AnalyzeFrames(StreamContexts& contexts, std::vector<FrameAnalysis>& analyses, const AnalysisSettings& settings,
                   bool slices, std::vector<std::uint64_t>& intraErrorSums, std::vector<std::uint64_t>& bestErrorSums);

}  // namespace vp6
