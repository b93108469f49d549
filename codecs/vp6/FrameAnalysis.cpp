#include "codecs/vp6/FrameAnalysis.h"

#include <algorithm>

#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/ModeCostTables.h"
#include "codecs/vp6/VectorCandidates.h"

namespace vp6 {
namespace {

constexpr int kCentreBandError = 20481;
constexpr std::uint32_t kUnknownError = 0xFFFFFFFFu;

// Where the macroblock's luma lies in the source and in a reference frame.
struct MacroblockPlace {
  const std::uint8_t* source;
  int sourceStride;
  const BorderedFrame* frames[3];  // by reference type 1 last, 2 golden
  int y, x;

  SearchBlock Block(int reference, MotionVector predictor, int block = -1) const {
    const int by = block < 0 ? 0 : 8 * (block >> 1), bx = block < 0 ? 0 : 8 * (block & 1);
    const BorderedFrame& frame = *frames[reference];
    return {source + static_cast<std::ptrdiff_t>(by) * sourceStride + bx, sourceStride, frame.At(0, y + by, x + bx),
            frame.stride[0], predictor};
  }
};

struct Candidate {
  int mode = kIntra;
  MotionVector vector;
  std::uint32_t cost = 0;
};

std::uint32_t VectorBits(const MotionSearch& search, MotionVector v, MotionVector predictor) {
  return static_cast<std::uint32_t>(search.costX[v.x - predictor.x] + search.costY[v.y - predictor.y]);
}

// error + vector bits x (v + error / 8192)
std::uint32_t NewVectorCost(const FrameAnalysis& a, std::uint32_t error, std::uint32_t vectorBits) {
  return error + vectorBits * (static_cast<std::uint32_t>(a.weights.vectorWeight) + error / 8192);
}

void AddMotion(MotionStatistics& m, MotionVector v) {
  ++m.count;
  m.sumAbsX += std::abs(v.x);
  m.sumAbsY += std::abs(v.y);
  m.sumX += v.x;
  m.sumY += v.y;
  m.sumX2 += v.x * v.x;
  m.sumY2 += v.y * v.y;
}

void CountNewVector(StreamState& state, FrameAnalysis& a, MotionVector v, MotionVector predictor) {
  ModeStatistics& modes = state.bitstream.modeStatistics;
  ++modes.vectorHistogram[0][v.x - predictor.x + kVectorRange];
  ++modes.vectorHistogram[1][v.y - predictor.y + kVectorRange];
  a.statistics.modeVectorBits += VectorBits(a.search, v, predictor);
}

void StoreMode(MacroblockGrid& grid, int index, int mode, MotionVector vector) {
  std::uint32_t& word = grid.records[static_cast<std::size_t>(index) * kRecordWords];
  word = WithMacroblockMode(word, mode, vector);
  grid.modeMap[index] = static_cast<std::uint8_t>(mode);
  grid.vectorMap[index] = vector;
}

}  // namespace

void SetUpFrameAnalysis(StreamContext& context, FrameAnalysis& a, const AnalysisSettings& settings) {
  StreamState& state = *context.state;
  BitstreamEncoder& bitstream = state.bitstream;
  const FrameHeaderFields& header = bitstream.header;
  a.share = NewVectorShare(a.statistics.newVectors, a.statistics.vectorSlots);
  a.weights = WeightsFor(header.quantizerIndex, RateMultiplier(a.share));
  a.statistics = AnalysisStatistics{};
  bitstream.modeStatistics = ModeStatistics{};
  a.goldenOnly = settings.goldenOnly;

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
    const std::uint32_t budget =
        static_cast<std::uint32_t>(1000000 / std::max(1, settings.frameRate) * (16 - settings.speed) / 16);
    const std::uint32_t used = context.codingTimeAverage + context.packingTimeAverage;
    a.speedLevel = FrameSpeedLevel(a.speedLevel, budget, used, a.analysisTimeAverage);
    a.histogramIndex = HistogramIndex(a.histogram, bitstream.grid.columns, bitstream.grid.rows, a.speedLevel);
    ApplySpeedLevel(a.speedLevel, a.histogramIndex, a.thresholds, a.search.routines);
  }
  std::fill(std::begin(a.histogram), std::end(a.histogram), 0u);

  const int rows = bitstream.grid.rows - 2 * kGridBorder;
  a.centreFirst = rows / 6 + 2;
  a.centreEnd = 5 * rows / 6 + 2;
  const bool edgeFilter = header.profile != 0 && header.loopFilter;
  SelectMotionSearchRoutines(state.routines, edgeFilter, a.speedLevel);
  SelectBlockPredictors(state.routines, edgeFilter);
  a.search.PredictMacroblockError = state.routines.PredictMacroblockError;
  a.search.quantizerIndex = header.quantizerIndex;
  a.search.sourceLineLength = std::abs(state.source.stride[0]);
  BuildModeCostTable(bitstream);
  BuildVectorCostTables(bitstream);
  a.search.costX = bitstream.vectorCost[0] + kVectorRange;
  a.search.costY = bitstream.vectorCost[1] + kVectorRange;
  bitstream.previousMode = 0;
}

void FastChooseMacroblockMode(StreamContext& context, FrameAnalysis& a, int row, int column,
                              std::uint64_t& bestErrorSum, std::uint64_t& intraErrorSum) {
  StreamState& state = *context.state;
  BitstreamEncoder& bitstream = state.bitstream;
  MacroblockGrid& grid = bitstream.grid;
  const MotionSearch& search = a.search;
  const std::uint32_t w = static_cast<std::uint32_t>(a.weights.modeWeight);

  const int modeContext = FindVectorCandidates(bitstream, row, column, 1);
  FindVectorCandidates(bitstream, row, column, 2);
  const VectorCandidates last = bitstream.candidates[1];
  const VectorCandidates golden = bitstream.candidates[2];
  auto bits = [&](int mode) { return static_cast<std::uint32_t>(ModeBitCost(bitstream, row, column, mode)); };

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
  Candidate best{kIntra, {},
                 (intraCost >> 7) * static_cast<std::uint32_t>(a.weights.intraScale) +
                     static_cast<std::uint32_t>(bitstream.previousMode == kIntra ? a.weights.intraBias / 2
                                                                                 : a.weights.intraBias)};

  // Sub-block errors of the fixed last-frame vectors, for the four-vector choice.
  std::uint32_t fixedErrors[3][4];
  for (auto& errors : fixedErrors) std::fill(std::begin(errors), std::end(errors), kUnknownError);
  const MotionVector fixedVectors[3] = {{}, last.nearest, last.near};
  auto tryFixed = [&](int mode, MotionVector v, int reference, std::uint32_t* errors) {
    const std::uint32_t modeBits = bits(mode) * w;
    if (modeBits > best.cost) return;
    std::uint32_t scratch[4];
    const SearchBlock block = place.Block(reference, {});
    const ErrorBlock error{block.source, block.sourceStride, block.reference, block.referenceStride};
    const std::uint32_t cost =
        modeBits + search.PredictMacroblockError(error, v.x, v.y, search.quantizerIndex, errors ? errors : scratch);
    if (cost < best.cost) best = {mode, v, cost};
  };
  if (!a.goldenOnly) {
    tryFixed(kInterNoVector, {}, 1, fixedErrors[0]);
    if (!(last.nearest == MotionVector{})) tryFixed(kInterNearest, last.nearest, 1, fixedErrors[1]);
    if (!(last.near == MotionVector{})) tryFixed(kInterNear, last.near, 1, fixedErrors[2]);
  }
  tryFixed(kGoldenNoVector, {}, 2, nullptr);
  if (!(golden.nearest == MotionVector{})) tryFixed(kGoldenNearest, golden.nearest, 2, nullptr);
  if (!(golden.near == MotionVector{})) tryFixed(kGoldenNear, golden.near, 2, nullptr);

  ++a.histogram[std::min<std::uint32_t>(best.cost >> 17, kErrorHistogramBins - 1)];

  auto tryNew = [&](int mode, int reference, bool wide) {
    const std::uint32_t modeBits = bits(mode) * w;
    if (modeBits > best.cost) return;
    const MotionVector predictor = SearchPredictor(bitstream, reference);
    const SearchBlock block = place.Block(reference, predictor);
    std::uint32_t blockErrors[4];
    MotionVector v;
    std::uint32_t error = SearchMacroblockStep(search, block, v, blockErrors);
    if (wide && a.thresholds.wideSearch < error && a.thresholds.wideSearch < best.cost) {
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
  if (!a.goldenOnly && best.cost > a.thresholds.newVector) tryNew(kInterNewVector, 1, true);
  if (best.cost > a.thresholds.goldenNewVector) tryNew(kGoldenNewVector, 2, false);

  int subModes[4];
  MotionVector subVectors[4];
  const std::uint32_t fourBits = bits(kInterFourVector) * w;
  const std::uint32_t penalty = static_cast<std::uint32_t>(a.weights.fourVectorPenalty);
  if (!a.goldenOnly && penalty + fourBits < best.cost) {
    const MotionVector predictor = SearchPredictor(bitstream, 1);
    std::uint32_t sum = fourBits;
    for (int b = 0; b < 4; ++b) {
      static constexpr int kFixedModes[3] = {kInterNoVector, kInterNearest, kInterNear};
      std::uint32_t blockBest = kUnknownError;
      for (int k = 0; k < 3; ++k) {
        if (fixedErrors[k][b] == kUnknownError) continue;
        const std::uint32_t cost = fixedErrors[k][b] + 128 * w;
        if (cost < blockBest) {
          blockBest = cost;
          subModes[b] = kFixedModes[k];
          subVectors[b] = fixedVectors[k];
        }
      }
      if (blockBest > a.thresholds.subblockSearch) {
        const SearchBlock block = place.Block(1, predictor, b);
        MotionVector v;
        const std::uint32_t error = blockBest > a.thresholds.subblockWide ? SearchSubblockExhaustive(search, block, v)
                                                                          : SearchSubblockStep(search, block, v);
        const std::uint32_t cost = 128 * w + NewVectorCost(a, error, VectorBits(search, v, predictor));
        if (cost < blockBest) {
          blockBest = cost;
          subModes[b] = kInterNewVector;
          subVectors[b] = v;
        }
      }
      sum = blockBest == kUnknownError ? kUnknownError : std::min<std::uint64_t>(kUnknownError, 0ull + sum + blockBest);
      if (sum == kUnknownError) break;
    }
    if (sum != kUnknownError && penalty + sum < best.cost) best = {kInterFourVector, subVectors[3], sum};
  }

  const std::uint32_t chosenBits = bits(best.mode);
  const std::uint32_t chosenError = best.mode == kIntra ? intraCost - chosenBits * w : best.cost - chosenBits * w;
  const std::uint32_t bestValue = ClampedMacroblockError(chosenError);
  bestErrorSum += bestValue;
  AnalysisStatistics& stats = a.statistics;
  if (best.mode != kIntra && best.mode != kInterNoVector && best.mode != kGoldenNoVector) {
    stats.motionIntraError += intraValue;
    stats.motionInterError += bestValue;
  }

  stats.modeVectorBits += chosenBits;
  ModeStatistics& modes = bitstream.modeStatistics;
  (bitstream.previousMode == best.mode ? modes.same : modes.different)[modeContext][best.mode] += 1;
  const int index = grid.Index(row, column);
  switch (best.mode) {
    case kInterNewVector:
    case kGoldenNewVector: {
      const int reference = best.mode == kInterNewVector ? 1 : 2;
      CountNewVector(state, a, best.vector, SearchPredictor(bitstream, reference));
      if (best.mode == kInterNewVector) AddMotion(stats.motion, best.vector);
      ++stats.newVectors;
      ++stats.vectorSlots;
      break;
    }
    case kInterFourVector: {
      stats.modeVectorBits += 512;
      const MotionVector predictor = SearchPredictor(bitstream, 1);
      for (int b = 0; b < 4; ++b)
        if (subModes[b] == kInterNewVector) {
          CountNewVector(state, a, subVectors[b], predictor);
          AddMotion(stats.motion, subVectors[b]);
        }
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
  if (best.mode == kInterFourVector)
    for (int b = 0; b < 4; ++b)
      grid.records[static_cast<std::size_t>(index) * kRecordWords + 1 + b] = SubblockWord(subModes[b], subVectors[b]);
  ++stats.modeCounts[best.mode];
  if (row >= a.centreFirst && row < a.centreEnd &&
      (best.mode == kIntra || (best.cost >= kCentreBandError && 2ull * intraCost < 5ull * best.cost)))
    ++stats.centreBandCount;
  bitstream.previousMode = best.mode;
}

void AnalyzeFrameMacroblocks(StreamContext& context, FrameAnalysis& analysis, std::uint64_t& bestErrorSum,
                             std::uint64_t& intraErrorSum) {
  const MacroblockGrid& grid = context.state->bitstream.grid;
  for (int row = kGridBorder; row < grid.rows - kGridBorder; ++row)
    for (int column = kGridBorder; column < grid.columns - kGridBorder; ++column)
      FastChooseMacroblockMode(context, analysis, row, column, bestErrorSum, intraErrorSum);
  context.state->modeVectorBits = analysis.statistics.modeVectorBits;
}

void AnalyzeFrames(StreamContexts& contexts, std::vector<FrameAnalysis>& analyses, const AnalysisSettings& settings,
                   std::vector<std::uint64_t>& intraErrorSums, std::vector<std::uint64_t>& bestErrorSums) {
  analyses.resize(static_cast<std::size_t>(contexts.streamCount));
  intraErrorSums.assign(analyses.size(), 0);
  bestErrorSums.assign(analyses.size(), 0);
  for (int s = 0; s < contexts.streamCount; ++s) {
    StreamContext& context = contexts.First(s);
    FrameAnalysis& analysis = analyses[static_cast<std::size_t>(s)];
    const std::uint32_t start = context.clock.Now();
    SetUpFrameAnalysis(context, analysis, settings);
    AnalyzeFrameMacroblocks(context, analysis, bestErrorSums[s], intraErrorSums[s]);
    PredictionFilters().EndSimdSection();
    analysis.analysisTimeAverage =
        UpdateTimeAverage(analysis.analysisTimeAverage, context.clock.MicrosecondsSince(start), !analysis.timed);
    analysis.timed = true;
  }
}

}  // namespace vp6
