/*
 * Picks a coding mode and motion vectors for the macroblocks of each stream's frame and gathers
 * the statistics that steer the next frame. AnalyzeFrames runs SetUpFrameAnalysis for each stream,
 * then takes one of three paths: DecideFrameModes, one pass per stream, or parallel slices that
 * follow a time budget. The last two call FastChooseMacroblockMode, which writes modes to the
 * shared grid but counts into its own AnalysisSlice, and MergeSlice adds those counts to the
 * frame. The FrameAnalysis objects must live on between frames, because set-up reads the previous
 * frame's counts before clearing them.
 */
#include "codecs/vp6/FrameAnalysis.h"

#include <algorithm>

#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/ModeCostTables.h"
#include "codecs/vp6/ModeDecision.h"
#include "codecs/vp6/VectorCandidates.h"
#include "codecs/vp6/AnalysisRecords.h"

namespace vp6 {
namespace {

constexpr int kCentreBandError = 20481;
// Marks a sub-block error that was not measured. The four-vector sum also saturates at this value,
// so it never counts as a usable cost.
constexpr std::uint32_t kUnknownError = 0xFFFFFFFFu;

struct Candidate {
  int mode = kIntra;
  MotionVector vector;
  std::uint32_t cost = 0;
};

// Where the macroblock's luma lies in the source and in a reference frame.
struct MacroblockPlace {
  const std::uint8_t* source;
  int sourceStride;
  // Entry 0 is null, so Block may only be asked for reference 1 or 2.
  const BorderedFrame* frames[3];  // by reference type 1 last, 2 golden
  int y, x;

  // A negative block means the whole macroblock; 0 to 3 pick an 8x8 quarter in raster order, so
  // block 2 starts 8 lines down and 0 pixels across. Source and reference move by the same offset.
  SearchBlock Block(int reference, MotionVector predictor, int block = -1) const {
    const int by = block < 0 ? 0 : 8 * (block >> 1), bx = block < 0 ? 0 : 8 * (block & 1);
    const BorderedFrame& frame = *frames[reference];
    return {source + static_cast<std::ptrdiff_t>(by) * sourceStride + bx, sourceStride, frame.At(0, y + by, x + bx),
            frame.stride[0], predictor};
  }
};

// Treats T as a flat run of 32-bit counters. T must hold nothing else: a pointer, a wider field or
// padding would be summed as if it were counters.
template <typename T>
void AddArray(T& into, const T& from) {
  auto* a = reinterpret_cast<std::uint32_t*>(&into);
  const auto* b = reinterpret_cast<const std::uint32_t*>(&from);
  for (std::size_t i = 0; i < sizeof(T) / sizeof(std::uint32_t); ++i) a[i] += b[i];
}

// Adds field by field because the counters differ in kind; a counter without a line here would not
// reach the frame's totals.
void AddStatistics(AnalysisStatistics& into, const AnalysisStatistics& from) {
  into.newVectors += from.newVectors;
  into.vectorSlots += from.vectorSlots;
  for (int m = 0; m < kModeCount; ++m) into.modeCounts[m] += from.modeCounts[m];
  MotionStatistics& m = into.motion;
  m.count += from.motion.count;
  m.sumAbsX += from.motion.sumAbsX;
  m.sumAbsY += from.motion.sumAbsY;
  m.sumX += from.motion.sumX;
  m.sumY += from.motion.sumY;
  m.sumX2 += from.motion.sumX2;
  m.sumY2 += from.motion.sumY2;
  into.modeVectorBits += from.modeVectorBits;
  into.centreBandCount += from.centreBandCount;
  into.motionIntraError += from.motionIntraError;
  into.motionInterError += from.motionInterError;
}


}  // namespace

void SetUpFrameAnalysis(StreamContext& context, FrameAnalysis& a, const AnalysisSettings& settings) {
  StreamState& state = *context.state;
  BitstreamEncoder& bitstream = state.bitstream;
  const FrameHeaderFields& header = bitstream.header;
  // Uses the previous frame's vector counts, so it has to run before the statistics are cleared
  // below. The share then sets the rate multiplier behind this frame's weights.
  a.share = NewVectorShare(a.statistics.newVectors, a.statistics.vectorSlots);
  a.weights = WeightsFor(header.quantizerIndex, RateMultiplier(a.share));
  a.statistics = AnalysisStatistics{};
  bitstream.modeStatistics = ModeStatistics{};
  a.goldenOnly = settings.goldenOnly;
  a.frameRate = settings.frameRate;

  a.search.Build(state.last.stride[0]);
  a.thresholds = SearchThresholds{};
  a.thresholds.goldenNewVector = a.thresholds.newVector;
  if (settings.quickCompress == 0) {
    a.thresholds.wideSearch = 1228800;
    a.thresholds.subblockWide = 163840;
    a.thresholds.subblockSearch = 81920;
  }
  if (settings.quickCompress != 2) a.speedLevel = 0;
  if (settings.quickCompress == 2) {
    // Microseconds per frame, reduced by the speed setting in sixteenths: frame rate 30 and speed
    // 4 give 33333 x 12 / 16 = 24999.
    const std::uint32_t budget =
        static_cast<std::uint32_t>(1000000 / std::max(1, settings.frameRate) * (16 - settings.speed) / 16);
    const std::uint32_t used = context.codingTimeAverage + context.packingTimeAverage;
    a.speedLevel = FrameSpeedLevel(a.speedLevel, budget, used, a.analysisTimeAverage);
    // Reads the histogram the previous analysis left behind, which is why the bins are cleared
    // only after this block.
    a.histogramIndex = HistogramIndex(a.histogram, bitstream.grid.columns, bitstream.grid.rows, a.speedLevel);
    ApplySpeedLevel(a.speedLevel, a.histogramIndex, a.thresholds, a.search.routines);
  }
  std::fill(std::begin(a.histogram), std::end(a.histogram), 0u);

  const int rows = bitstream.grid.rows - 2 * kGridBorder;
  // Grid rows of the middle two thirds of the picture, the end being exclusive: 30 coded rows give
  // 7 and 27, so rows 7 to 26 count as centre.
  a.centreFirst = rows / 6 + 2;
  a.centreEnd = 5 * rows / 6 + 2;
  const bool edgeFilter = header.profile != 0 && header.loopFilter;
  // The choice depends on the speed level, so it must follow the level's update above.
  SelectMotionSearchRoutines(state.routines, edgeFilter, a.speedLevel);
  SelectBlockPredictors(state.routines, edgeFilter);
  a.search.PredictMacroblockError = state.routines.PredictMacroblockError;
  a.search.quantizerIndex = header.quantizerIndex;
  // The stride's sign only tells the direction of the lines in memory; the search needs the
  // length.
  a.search.sourceLineLength = std::abs(state.source.stride[0]);
  BuildModeCostTable(bitstream);
  BuildVectorCostTables(bitstream);
  // Points kVectorRange entries into the table, so that indices down to -kVectorRange stay inside
  // it. Slices copy these pointers and share the tables, which must not be rebuilt while slices
  // run.
  a.search.costX = bitstream.vectorCost[0] + kVectorRange;
  a.search.costY = bitstream.vectorCost[1] + kVectorRange;
}

// Tries intra, the fixed vectors, new vectors and four vectors in that order, and a later choice
// wins only with a strictly lower cost. A cost is the prediction error plus the mode's bits times
// modeWeight. Row and column are grid positions, border included. Macroblocks of a slice must come
// in raster order, since neighbours' stored modes and slice.previousMode feed the next choice.
void FastChooseMacroblockMode(StreamContext& context, const FrameAnalysis& a, AnalysisSlice& slice, int row,
                              int column, std::uint64_t& bestErrorSum, std::uint64_t& intraErrorSum) {
  StreamState& state = *context.state;
  const BitstreamEncoder& bitstream = state.bitstream;
  MacroblockGrid& grid = state.bitstream.grid;
  const MotionSearch& search = slice.search;
  const std::uint32_t w = static_cast<std::uint32_t>(a.weights.modeWeight);

  int modeContext = 1;
  VectorCandidates* candidates = slice.candidates;
  // Near the top of a threaded slice the candidates stay empty and the context stays 1, so the
  // lookups do not reach into rows another thread may be writing.
  if (slice.threaded && row < slice.firstRow + 4) {
    candidates[1] = candidates[2] = VectorCandidates{};
  } else {
    modeContext = FindVectorCandidates(grid, row, column, 1, candidates[1]);
    FindVectorCandidates(grid, row, column, 2, candidates[2]);
  }
  const VectorCandidates& last = candidates[1];
  const VectorCandidates& golden = candidates[2];
  const int previousCoded = PreviousCodedMode(grid, row, column, slice.firstRow);
  auto bits = [&](int mode) { return static_cast<std::uint32_t>(ModeBitCost(bitstream, previousCoded, mode)); };

  const int y = 16 * (row - kGridBorder), x = 16 * (column - kGridBorder);
  const MacroblockPlace place{state.source.plane[0] + static_cast<std::ptrdiff_t>(y) * state.source.stride[0] + x,
                              state.source.stride[0],
                              {nullptr, &state.last, &state.golden},
                              y,
                              x};

  const std::uint32_t intra = EncoderKernels().MacroblockVariance(place.source, place.sourceStride);
  const std::uint32_t intraValue = ClampedMacroblockError(intra);
  intraErrorSum += intraValue;
  const std::uint32_t intraCost = intra + bits(kIntra) * w;
  // The scale counts in 128ths: an intraCost of 12800 with a scale of 140 becomes 100 x 140 =
  // 14000 before the bias. The bias is halved after an intra macroblock, which favours runs of
  // intra. intraCost itself stays unscaled for the statistics below.
  Candidate best{kIntra, {},
                 (intraCost >> 7) * static_cast<std::uint32_t>(a.weights.intraScale) +
                     static_cast<std::uint32_t>(slice.previousMode == kIntra ? a.weights.intraBias / 2
                                                                             : a.weights.intraBias)};

  // Sub-block errors of the fixed last-frame vectors, for the four-vector choice.
  std::uint32_t fixedErrors[3][4];
  // A mode that tryFixed drops early leaves its row at this mark, and the four-vector choice then
  // skips it.
  for (auto& errors : fixedErrors) std::fill(std::begin(errors), std::end(errors), kUnknownError);
  const MotionVector fixedVectors[3] = {{}, last.nearest, last.near};
  auto tryFixed = [&](int mode, MotionVector v, int reference, std::uint32_t* errors) {
    const std::uint32_t modeBits = bits(mode) * w;
    // The error can only add to the mode's bits, so a mode whose bits alone exceed the best cost
    // cannot win and its prediction is saved.
    if (modeBits > best.cost) return;
    std::uint32_t scratch[4];
    const SearchBlock block = place.Block(reference, {});
    const ErrorBlock error{block.source, block.sourceStride, block.reference, block.referenceStride};
    const std::uint32_t cost =
        modeBits + search.PredictMacroblockError(error, v.x, v.y, search.quantizerIndex, errors ? errors : scratch);
    if (cost < best.cost) best = {mode, v, cost};
  };
  ForFixedVectorModes(a.goldenOnly, last, golden, fixedErrors, tryFixed);

  // Counts the best cost before any new-vector search, in bins 131072 wide: a cost of 300000 falls
  // in bin 2, and large costs share the last bin.
  ++slice.histogram[std::min<std::uint32_t>(best.cost >> 17, kErrorHistogramBins - 1)];

  auto tryNew = [&](int mode, int reference, bool wide) {
    const std::uint32_t modeBits = bits(mode) * w;
    if (modeBits > best.cost) return;
    const MotionVector predictor = SearchPredictor(candidates[reference]);
    const SearchBlock block = place.Block(reference, predictor);
    std::uint32_t blockErrors[4];
    MotionVector v;
    std::uint32_t error = SearchMacroblockStep(search, block, v, blockErrors);
    // The exhaustive search runs only when both the step search's error and the best cost so far
    // lie above the threshold. Its vector replaces the step search's only when its error is lower.
    if (wide && slice.thresholds.wideSearch < error && slice.thresholds.wideSearch < best.cost) {
      MotionVector wideVector;
      const std::uint32_t wideError = SearchMacroblockExhaustive(search, block, wideVector, blockErrors);
      if (wideError < error) {
        error = wideError;
        v = wideVector;
      }
    }
    const std::uint32_t cost = modeBits + NewVectorCost(a, error, VectorBits(search, v, predictor));
    if (cost < best.cost) best = {mode, v, cost};
  };
  if (!a.goldenOnly && best.cost > slice.thresholds.newVector) tryNew(kInterNewVector, 1, true);
  // Tests the best cost again after the last-frame search, so a good vector found there can spare
  // the golden search.
  if (best.cost > slice.thresholds.goldenNewVector) tryNew(kGoldenNewVector, 2, false);

  int subModes[4];
  MotionVector subVectors[4];
  const std::uint32_t fourBits = bits(kInterFourVector) * w;
  const std::uint32_t penalty = static_cast<std::uint32_t>(a.weights.fourVectorPenalty);
  // The penalty and mode bits are the least this mode can cost, so the sub-block work is skipped
  // when they already reach the best cost.
  if (!a.goldenOnly && penalty + fourBits < best.cost) {
    const MotionVector predictor = SearchPredictor(last);
    std::uint32_t sum = fourBits;
    for (int b = 0; b < 4; ++b) {
      // The order must match fixedVectors and the rows of fixedErrors, since k indexes all three.
      static constexpr int kFixedModes[3] = {kInterNoVector, kInterNearest, kInterNear};
      std::uint32_t blockBest = kUnknownError;
      for (int k = 0; k < 3; ++k) {
        if (fixedErrors[k][b] == kUnknownError) continue;
        // Each sub-block pays a flat 128 for its mode instead of a table lookup; four of them make
        // the 512 added to modeVectorBits below.
        const std::uint32_t cost = fixedErrors[k][b] + 128 * w;
        if (cost < blockBest) {
          blockBest = cost;
          subModes[b] = kFixedModes[k];
          subVectors[b] = fixedVectors[k];
        }
      }
      // A sub-block without a measured fixed vector still holds kUnknownError here, so it is
      // searched under any lower threshold.
      if (blockBest > slice.thresholds.subblockSearch) {
        const SearchBlock block = place.Block(1, predictor, b);
        MotionVector v;
        const std::uint32_t error = blockBest > slice.thresholds.subblockWide ? SearchSubblockExhaustive(search, block, v)
                                                                          : SearchSubblockStep(search, block, v);
        const std::uint32_t cost = 128 * w + NewVectorCost(a, error, VectorBits(search, v, predictor));
        if (cost < blockBest) {
          blockBest = cost;
          subModes[b] = kInterNewVector;
          subVectors[b] = v;
        }
      }
      // Adds in 64 bits and caps the result: 4000000000 + 500000000 would wrap in 32 bits but
      // becomes kUnknownError. The break can leave later sub-blocks unset, so a sum at the cap
      // must never be accepted.
      sum = blockBest == kUnknownError ? kUnknownError : std::min<std::uint64_t>(kUnknownError, 0ull + sum + blockBest);
      if (sum == kUnknownError) break;
    }
    // The penalty takes part in the comparison but is not kept in the cost. The macroblock's own
    // vector becomes that of the last sub-block.
    if (sum != kUnknownError && penalty + sum < best.cost) best = {kInterFourVector, subVectors[3], sum};
  }

  const std::uint32_t chosenBits = bits(best.mode);
  // Takes the mode's bits out again to leave the error. Intra starts from intraCost because
  // best.cost holds the scaled and biased value; for new vectors the vector's cost stays in.
  const std::uint32_t chosenError = best.mode == kIntra ? intraCost - chosenBits * w : best.cost - chosenBits * w;
  const std::uint32_t bestValue = ClampedMacroblockError(chosenError);
  bestErrorSum += bestValue;
  AnalysisStatistics& stats = slice.statistics;
  // Compares intra and inter error only where a vector was used, so still areas do not enter the
  // two sums.
  if (best.mode != kIntra && best.mode != kInterNoVector && best.mode != kGoldenNoVector) {
    stats.motionIntraError += intraValue;
    stats.motionInterError += bestValue;
  }

  stats.modeVectorBits += chosenBits;
  (slice.previousMode == best.mode ? slice.modes.same : slice.modes.different)[modeContext][best.mode] += 1;
  const int index = grid.Index(row, column);
  switch (best.mode) {
    case kInterNewVector:
    case kGoldenNewVector: {
      const int reference = best.mode == kInterNewVector ? 1 : 2;
      CountNewVector(slice, best.vector, SearchPredictor(candidates[reference]));
      // Motion statistics describe movement against the last frame, so golden vectors are left out
      // here and in the default case.
      if (best.mode == kInterNewVector) AddMotion(stats.motion, best.vector);
      ++stats.newVectors;
      ++stats.vectorSlots;
      break;
    }
    case kInterFourVector: {
      stats.modeVectorBits += 512;
      const MotionVector predictor = SearchPredictor(last);
      for (int b = 0; b < 4; ++b)
        if (subModes[b] == kInterNewVector) {
          CountNewVector(slice, subVectors[b], predictor);
          AddMotion(stats.motion, subVectors[b]);
        }
      // The whole macroblock counts as four new vectors, even where a sub-block took a fixed one;
      // vector bits and motion above cover just the new ones.
      stats.newVectors += 4;
      stats.vectorSlots += 4;
      break;
    }
    case kInterNearest:
    case kInterNear:
      AddMotion(stats.motion, best.vector);
      ++stats.vectorSlots;
      break;
    default:
      ++stats.vectorSlots;
  }
  StoreMode(grid, index, best.mode, best.mode == kIntra ? MotionVector{} : best.vector);
  if (best.mode == kInterFourVector) StoreSubblocks(grid, index, subModes, subVectors);
  ++stats.modeCounts[best.mode];
  // Counts centre macroblocks that predict poorly: intra ones, or those with a high cost whose
  // intra cost is under 2.5 times it. At a cost of 30000 the intra cost must be below 75000. The
  // products are 64-bit so that they cannot wrap.
  if (row >= a.centreFirst && row < a.centreEnd &&
      (best.mode == kIntra || (best.cost >= kCentreBandError && 2ull * intraCost < 5ull * best.cost)))
    ++stats.centreBandCount;
  // Set last, because the mode statistics above still need the mode of the macroblock before this
  // one.
  slice.previousMode = best.mode;
}

// Copies the search and thresholds rather than pointing at them, so that a slice can change its
// speed level without touching the others.
AnalysisSlice StartSlice(const FrameAnalysis& analysis, int firstRow, int endRow, bool threaded) {
  AnalysisSlice slice;
  slice.search = analysis.search;
  slice.thresholds = analysis.thresholds;
  slice.speedLevel = analysis.speedLevel;
  slice.firstRow = firstRow;
  slice.endRow = endRow;
  slice.threaded = threaded;
  return slice;
}

// Changes the frame's totals without a lock, so it must run on one thread once the slice is
// finished. modeVectorBits is set to the running total and is complete only after the stream's
// last slice.
void MergeSlice(StreamState& stream, FrameAnalysis& analysis, const AnalysisSlice& slice) {
  AddStatistics(analysis.statistics, slice.statistics);
  AddArray(stream.bitstream.modeStatistics, slice.modes);
  for (int j = 0; j < kErrorHistogramBins; ++j) analysis.histogram[j] += slice.histogram[j];
  stream.modeVectorBits = analysis.statistics.modeVectorBits;
}

void AnalyzeFrameMacroblocks(StreamContext& context, FrameAnalysis& analysis, std::uint64_t& bestErrorSum,
                             std::uint64_t& intraErrorSum) {
  const MacroblockGrid& grid = context.state->bitstream.grid;
  AnalysisSlice slice = StartSlice(analysis, kGridBorder, grid.rows - kGridBorder, false);
  for (int row = slice.firstRow; row < slice.endRow; ++row)
    for (int column = kGridBorder; column < grid.columns - kGridBorder; ++column)
      FastChooseMacroblockMode(context, analysis, slice, row, column, bestErrorSum, intraErrorSum);
  MergeSlice(*context.state, analysis, slice);
}

void AnalyzeSliceMacroblocks(StreamContext& context, const FrameAnalysis& analysis, AnalysisSlice& slice,
                             std::uint64_t& bestErrorSum, std::uint64_t& intraErrorSum) {
  const MacroblockGrid& grid = context.state->bitstream.grid;
  const int columns = grid.columns - 2 * kGridBorder;
  const std::int64_t total = static_cast<std::int64_t>(slice.endRow - slice.firstRow) * columns;
  // Microseconds left for analysis: frame rate 30 with averages of 3000 and 8000 gives 31250 -
  // 3000 - 8000 - 1500 = 18750.
  const std::int64_t frameBudget =
      std::max<std::int64_t>(0, 1000000 / (analysis.frameRate + 2) - context.packingTimeAverage -
                                    context.codingTimeAverage - 1500);
  const std::uint32_t start = context.clock.Now();
  std::int64_t done = 0;
  for (int row = slice.firstRow; row < slice.endRow; ++row)
    for (int column = kGridBorder; column < grid.columns - kGridBorder; ++column) {
      FastChooseMacroblockMode(context, analysis, slice, row, column, bestErrorSum, intraErrorSum);
      // The share of the budget due for the macroblocks finished before this one: 150 of 300 with
      // 18750 gives 9375. The widened product keeps the multiplication from overflowing 32 bits.
      const std::uint32_t budget = static_cast<std::uint32_t>(frameBudget * done / std::max<std::int64_t>(1, total));
      ++done;
      const std::uint32_t elapsed = std::max(1u, context.clock.MicrosecondsSince(start));
      slice.speedLevel = SliceSpeedLevel(slice.speedLevel, elapsed, budget);
      // Acts on the slice's own copies, so the new level applies from its next macroblock on and
      // other slices keep theirs.
      ApplySpeedLevel(slice.speedLevel, analysis.histogramIndex, slice.thresholds, slice.search.routines);
    }
}

// Handles a frame whose macroblocks are all intra: no search, just the summed clamped variances
// and an intra mode with a zero vector in each coded grid cell.
std::uint64_t SumIntraErrors(StreamContext& context, FrameAnalysis& analysis) {
  StreamState& state = *context.state;
  MacroblockGrid& grid = state.bitstream.grid;
  // Puts the full macroblock count in every bin, which the next SetUpFrameAnalysis finds as the
  // previous frame's histogram.
  std::fill(std::begin(analysis.histogram), std::end(analysis.histogram),
            static_cast<std::uint32_t>(grid.CodedRows() * grid.CodedColumns()));
  std::uint64_t sum = 0;
  for (int row = kGridBorder; row < grid.rows - kGridBorder; ++row)
    for (int column = kGridBorder; column < grid.columns - kGridBorder; ++column) {
      const int y = 16 * (row - kGridBorder), x = 16 * (column - kGridBorder);
      const std::uint8_t* source = state.source.plane[0] + static_cast<std::ptrdiff_t>(y) * state.source.stride[0] + x;
      sum += ClampedMacroblockError(EncoderKernels().MacroblockVariance(source, state.source.stride[0]));
      StoreMode(grid, grid.Index(row, column), kIntra, {});
    }
  return sum;
}

void AnalyzeFrames(StreamContexts& contexts, std::vector<FrameAnalysis>& analyses, const AnalysisSettings& settings,
                   bool slices, std::vector<std::uint64_t>& intraErrorSums, std::vector<std::uint64_t>& bestErrorSums) {
  const std::size_t streams = static_cast<std::size_t>(contexts.streamCount);
  // Resizing keeps existing elements, so averages, speed level and histogram carry over when the
  // caller passes the same vector for each frame.
  analyses.resize(streams);
  intraErrorSums.assign(streams, 0);
  bestErrorSums.assign(streams, 0);
  std::vector<std::uint32_t> starts(streams);
  for (std::size_t s = 0; s < streams; ++s) {
    StreamContext& first = contexts.First(static_cast<int>(s));
    // Read before the set-up, so that its time counts as analysis time too.
    starts[s] = first.clock.Now();
    SetUpFrameAnalysis(first, analyses[s], settings);
  }
  if (settings.quickCompress == 0 || settings.quickCompress == 3) {
    for (std::size_t s = 0; s < streams; ++s)
      DecideFrameModes(contexts.First(static_cast<int>(s)), analyses[s], bestErrorSums[s], intraErrorSums[s]);
  } else if (slices) {
    const int count = static_cast<int>(contexts.contexts.size());
    std::vector<AnalysisSlice> bands(contexts.contexts.size());
    // One element per context, so each thread writes its own sums and needs no lock.
    std::vector<std::uint64_t> intra(bands.size(), 0), best(bands.size(), 0);
    for (int i = 0; i < count; ++i) {
      const StreamContext& context = contexts.contexts[static_cast<std::size_t>(i)];
      bands[static_cast<std::size_t>(i)] = StartSlice(analyses[static_cast<std::size_t>(context.stream)],
                                                      context.firstRow, context.endRow, true);
    }
    contexts.ForEach(count, [&](int i) {
      StreamContext& context = contexts.contexts[static_cast<std::size_t>(i)];
      const std::size_t k = static_cast<std::size_t>(i);
      AnalyzeSliceMacroblocks(context, analyses[static_cast<std::size_t>(context.stream)], bands[k], best[k], intra[k]);
    });
    // Merges on the calling thread after ForEach, adding the slices of one stream to the same
    // analysis by way of context.stream.
    for (int i = 0; i < count; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const std::size_t s = static_cast<std::size_t>(contexts.contexts[k].stream);
      MergeSlice(*contexts.contexts[k].state, analyses[s], bands[k]);
      intraErrorSums[s] += intra[k];
      bestErrorSums[s] += best[k];
    }
  } else {
    for (std::size_t s = 0; s < streams; ++s)
      AnalyzeFrameMacroblocks(contexts.First(static_cast<int>(s)), analyses[s], bestErrorSums[s], intraErrorSums[s]);
  }
  PredictionFilters().EndSimdSection();
  for (std::size_t s = 0; s < streams; ++s) {
    FrameAnalysis& analysis = analyses[s];
    const std::uint32_t elapsed = contexts.First(static_cast<int>(s)).clock.MicrosecondsSince(starts[s]);
    // The last argument is true for the first measurement, when there is no earlier average to
    // blend with. With several streams the elapsed time spans the work on all of them.
    analysis.analysisTimeAverage = UpdateTimeAverage(analysis.analysisTimeAverage, elapsed, !analysis.timed);
    analysis.timed = true;
  }
}

}  // namespace vp6
