/*
 * Chooses macroblock modes and vectors by coding the candidates up to quantisation and comparing
 * rate, distortion and search error. DecideFrameModes walks the grid in raster order with a fresh
 * MacroblockTrials per macroblock, whose Decide starts from intra, then tries fixed vectors,
 * searched vectors and four vectors. A trial works on the mode written in the grid record and puts
 * the DC state back afterwards. The winner's mode and DC state are stored last, because following
 * macroblocks build their candidates, mode costs and DC prediction on them. Statistics gather in
 * one slice, merged after the walk.
 */
#include "codecs/vp6/ModeDecision.h"

#include <algorithm>

#include "codecs/vp6/AnalysisRecords.h"
#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/ModeCostTables.h"
#include "codecs/vp6/TrialCoding.h"
#include "codecs/vp6/VectorCandidates.h"

namespace vp6 {
namespace {

// Starting value of an undecided sub-block: the first trial replaces it with a cost below 2^28 or
// a score below 2^27.
constexpr std::uint32_t kNoBest = 1u << 28;
constexpr std::uint32_t kBandScore = 20480;

// The DC prediction state a trial changes: the four left entries, the column's four above entries
// and the last DC values.
struct DcState {
  DcContextEntry left[4];
  DcContextEntry above[4];
  std::int16_t lastDc[3][3];
};

// Score is the search error plus weighted bits. It is kept beside rd because the thresholds that
// open further searches are compared with score, not with rd.
struct Best {
  std::uint32_t rd = 0;
  std::uint32_t score = 0;
  std::uint32_t distortion = 0;
  std::uint32_t rate = 0;
  int mode = kIntra;
  MotionVector vector;
};

// reference holds the distortion of the kept trial. Half of it is the bound for a later
// candidate's score, and the four values are summed into the four-vector score.
struct SubBest {
  std::uint32_t rd = kNoBest;
  std::uint32_t reference = kNoBest;
  int mode = kInterNoVector;
  MotionVector vector;
};

class MacroblockTrials {
 public:
  MacroblockTrials(StreamContext& context, const FrameAnalysis& analysis, AnalysisSlice& slice,
                   const TrialTokenCosts& costs, int row, int column)
      : context_(context),
        state_(*context.state),
        a_(analysis),
        slice_(slice),
        costs_(costs),
        row_(row),
        column_(column),
        codedColumn_(column - kGridBorder),
        index_(state_.bitstream.grid.Index(row, column)),
        r_(static_cast<std::uint32_t>(analysis.weights.modeWeight)) {}

  void Decide(std::uint64_t& interErrorSum, std::uint64_t& intraErrorSum);

 private:
  DcState SaveDc() const {
    DcState s;
    const DcContexts& dc = state_.dc;
    std::copy(std::begin(dc.left), std::end(dc.left), s.left);
    for (int k = 0; k < 4; ++k) s.above[k] = *AboveEntry(k);
    std::copy(&dc.lastDc[0][0], &dc.lastDc[0][0] + 9, &s.lastDc[0][0]);
    return s;
  }
  // Must run on the macroblock that will use the state, since the above entries are found through
  // its column.
  void RestoreDc(const DcState& s) {
    DcContexts& dc = state_.dc;
    std::copy(std::begin(s.left), std::end(s.left), dc.left);
    for (int k = 0; k < 4; ++k) *AboveEntry(k) = s.above[k];
    std::copy(&s.lastDc[0][0], &s.lastDc[0][0] + 9, &dc.lastDc[0][0]);
  }
  // 0, 1 luma, 2 U, 3 V.
  DcContextEntry* AboveEntry(int k) const {
    DcContexts& dc = state_.dc;
    // Luma uses above entries 0 and 1; k + 2 moves on to 4 and 5 for U and V.
    return k < 2 ? dc.Above(k, codedColumn_) : dc.Above(k + 2, codedColumn_);
  }

  std::uint32_t Bits(int mode) const {
    return static_cast<std::uint32_t>(ModeBitCost(state_.bitstream, previousCoded_, mode));
  }
  std::uint32_t Rd(std::uint32_t rate, std::uint32_t distortion) const {
    return RateDistortionCost(state_.bitstream.header.quantizerIndex, a_.share, rate, distortion);
  }
  // Source and reference positions of the macroblock, or of one 8x8 luma block when block is 0 to
  // 3. Block 3 in the second coded row and third coded column lies at y = 16 + 8 = 24, x = 32 + 8
  // = 40. The slice's candidates for this reference must have been found before, as the search
  // predictor comes from them.
  SearchBlock Block(int reference, int block = -1) const {
    const int y = 16 * (row_ - kGridBorder) + (block < 0 ? 0 : 8 * (block >> 1));
    const int x = 16 * codedColumn_ + (block < 0 ? 0 : 8 * (block & 1));
    const BorderedFrame& frame = reference == 2 ? state_.golden : state_.last;
    return {state_.source.plane[0] + static_cast<std::ptrdiff_t>(y) * state_.source.stride[0] + x,
            state_.source.stride[0], frame.At(0, y, x), frame.stride[0], SearchPredictor(slice_.candidates[reference])};
  }

  // Prediction through quantisation of one block; adds its rate and distortion and updates its DC contexts.
  void TrialCodeBlock(int b, std::int16_t* coefficients, int type, std::uint32_t& rate, std::uint32_t& distortion) {
    const BlockRecord& block = context_.blocks[b];
    SubtractDcPrediction(context_, coefficients, b, type);
    std::int16_t quantized[64];
    TrialQuantizeBlock(state_.quantizer, coefficients, quantized, b);
    EstimateBlockTokenBits(costs_, quantized, b < 4 ? 0 : 1, rate);
    distortion += TrialDistortion(coefficients, quantized, state_.quantizer.dequantFactors);
    // The contexts still hold the neighbours' values here, so this is the prediction the block was
    // coded with. quantized[0] is just the difference from it; adding the prediction gives the
    // level that later blocks predict from, so the update has to come last.
    const int prediction = PredictDcLevel(*block.left, *block.above, state_.dc.lastDc[block.plane], type);
    UpdateDcContexts(*block.left, *block.above, state_.dc.lastDc[block.plane], type, quantized[0],
                     quantized[0] + prediction);
  }

  // The mode in the record, coded whole; its DC writes are kept for the mode.
  void TrialCodeMacroblock(int mode, std::uint32_t& rate, std::uint32_t& distortion) {
    // Each trial starts from the DC state the macroblock was entered with; the state after coding
    // goes to modeDc_, from which Decide installs the winner's. The record must already hold the
    // mode and vector.
    const DcState saved = SaveDc();
    rate = distortion = 0;
    SetUpMacroblock(context_, row_, column_);
    MacroblockBlocks coefficients;
    CodeBlocksByMode[mode](context_, mode, coefficients);
    for (int b = 0; b < kBlocksPerMacroblock; ++b) TrialCodeBlock(b, coefficients[b], kModeReference[mode], rate, distortion);
    modeDc_[mode] = SaveDc();
    RestoreDc(saved);
  }

  void Write(int mode, MotionVector v) {
    std::uint32_t& word = state_.bitstream.grid.records[static_cast<std::size_t>(index_) * kRecordWords];
    word = WithMacroblockMode(word, mode, v);
  }

  void Accept(int mode, MotionVector v, std::uint32_t score, std::uint32_t rate, std::uint32_t distortion,
              std::uint32_t rd) {
    if (WinsTrial({rd, score, distortion}, {best_.rd, best_.score, best_.distortion}))
      best_ = {rd, score, distortion, rate, mode, v};
  }

  // subErrors, when given, receives the errors of the four luma blocks, which the four-vector
  // trial reuses instead of measuring them again.
  void TryFixedVectorMode(int mode, MotionVector v, int reference, std::uint32_t* subErrors) {
    const std::uint32_t b = Bits(mode);
    const SearchBlock block = Block(reference);
    const ErrorBlock error{block.source, block.sourceStride, block.reference, block.referenceStride};
    const std::uint32_t err =
        a_.search.PredictMacroblockError(error, v.x, v.y, a_.search.quantizerIndex, subErrors ? subErrors : scratch_);
    Write(mode, v);
    std::uint32_t rate, distortion;
    TrialCodeMacroblock(mode, rate, distortion);
    Accept(mode, v, b * r_ + err, rate + b, distortion, Rd(rate + b, distortion));
  }

  void TryNewVectorMode(int mode, int reference, bool exhaustive) {
    const std::uint32_t b = Bits(mode);
    const SearchBlock block = Block(reference);
    MotionVector v;
    std::uint32_t err = SearchMacroblockStep(slice_.search, block, v, scratch_);
    const std::uint32_t te = slice_.thresholds.wideSearch;
    // The exhaustive search runs only when neither the step search nor the best mode so far gets
    // down to the threshold, and its vector is taken only for a strictly smaller error.
    if (exhaustive && err > te && best_.score > te) {
      MotionVector wide;
      const std::uint32_t wideErr = SearchMacroblockExhaustive(slice_.search, block, wide, scratch_);
      if (wideErr < err) {
        err = wideErr;
        v = wide;
      }
    }
    const std::uint32_t vbits = VectorBits(slice_.search, v, block.predictor);
    // Vector bits weigh more as the error grows: an error of 16384 adds 16384 >> 13 = 2 to the
    // weight.
    const std::uint32_t score = err + b * r_ + vbits * (static_cast<std::uint32_t>(a_.weights.vectorWeight) + (err >> 13));
    Write(mode, v);
    std::uint32_t rate, distortion;
    TrialCodeMacroblock(mode, rate, distortion);
    // The bonus lowers the rate inside the rate-distortion cost alone. The sum is signed and held
    // at zero, since a bonus larger than the rate would otherwise wrap to a huge unsigned value.
    const std::int64_t coded = std::max<std::int64_t>(0, std::int64_t{rate} + b + vbits - NewVectorBonus(a_.share));
    Accept(mode, v, score, rate + b + vbits, distortion, Rd(static_cast<std::uint32_t>(coded), distortion));
  }

  // One luma block of a four-vector macroblock with a sub-block mode and vector.
  void TrySubblock(int b, int mode, MotionVector v, std::uint32_t score, std::uint32_t extraRate, SubBest& sub) {
    // The DC state is put back after the trial, so the four sub-blocks are compared from the same
    // entry state. The later trial of the whole macroblock carries the DC values from block to
    // block.
    const DcState saved = SaveDc();
    context_.blocks[b].vector = v;
    MacroblockBlocks coefficients;
    // Sub-blocks with a nearest or near vector are predicted through the new-vector path, which
    // can work from the explicit vector set just above.
    CodeBlocksByMode[mode == kInterNoVector ? kInterNoVector : kInterNewVector](context_, mode, coefficients);
    std::uint32_t rate = 0, distortion = 0;
    TrialCodeBlock(b, coefficients[b], 1, rate, distortion);
    RestoreDc(saved);
    const std::uint32_t rd = Rd(rate + extraRate, distortion);
    if (rd < sub.rd || score < sub.reference >> 1) sub = {rd, distortion, mode, v};
  }

  SubBest DecideSubblockMode(int b, const std::uint32_t (*fixedErrors)[4], const MotionVector* fixedVectors) {
    SubBest sub;
    static constexpr int kFixedModes[3] = {kInterNoVector, kInterNearest, kInterNear};
    // The zero vector is tried first and unconditionally; a nearest or near vector equal to zero
    // would repeat that trial and is left out. The 128 is the sub-block mode's two bits in 1/64
    // bit.
    for (int k = 0; k < 3; ++k)
      if (k == 0 || !(fixedVectors[k] == MotionVector{}))
        TrySubblock(b, kFixedModes[k], fixedVectors[k], fixedErrors[k][b] + 128 * r_, 128, sub);
    const SearchBlock block = Block(1, b);
    MotionVector v;
    // The wide search is spent only on a sub-block whose best fixed vector still leaves a
    // distortion above the threshold.
    const std::uint32_t err = sub.reference > slice_.thresholds.subblockWide
                                  ? SearchSubblockExhaustive(slice_.search, block, v)
                                  : SearchSubblockStep(slice_.search, block, v);
    const std::uint32_t s = err + 128 * r_;
    const std::uint32_t vbits = VectorBits(slice_.search, v, block.predictor);
    TrySubblock(b, kInterNewVector, v, s + vbits * (static_cast<std::uint32_t>(a_.weights.vectorWeight) + (s >> 13)),
                vbits + 128, sub);
    return sub;
  }

  StreamContext& context_;
  StreamState& state_;
  const FrameAnalysis& a_;
  AnalysisSlice& slice_;
  const TrialTokenCosts& costs_;
  int row_, column_, codedColumn_, index_;
  std::uint32_t r_;
  int previousCoded_ = 0;
  Best best_;
  DcState modeDc_[kModeCount] = {};
  std::uint32_t scratch_[4] = {};
};

void MacroblockTrials::Decide(std::uint64_t& interErrorSum, std::uint64_t& intraErrorSum) {
  MacroblockGrid& grid = state_.bitstream.grid;
  const FrameHeaderFields& header = state_.bitstream.header;
  VectorCandidates* candidates = slice_.candidates;
  // Candidates for both references must be ready before the first trial, as Block takes its
  // predictor from them. The mode context comes from the last-frame search.
  const int modeContext = FindVectorCandidates(grid, row_, column_, 1, candidates[1]);
  FindVectorCandidates(grid, row_, column_, 2, candidates[2]);
  const VectorCandidates& last = candidates[1];
  const VectorCandidates& golden = candidates[2];
  previousCoded_ = PreviousCodedMode(grid, row_, column_, kGridBorder);

  const SearchBlock own = Block(1);
  const std::uint32_t var = EncoderKernels().MacroblockVariance(own.source, own.sourceStride);
  const std::uint32_t intraError = ClampedMacroblockError(var);
  intraErrorSum += intraError;
  const std::uint32_t b1 = Bits(kIntra);
  const std::uint32_t intraCost = var + b1 * r_;
  const std::uint32_t bias = static_cast<std::uint32_t>(a_.weights.intraBias);
  Write(kIntra, {});
  std::uint32_t rate, distortion;
  TrialCodeMacroblock(kIntra, rate, distortion);
  // Intra sets the mark that the inter modes have to beat. Its score is scaled in 1/128 steps: a
  // cost of 12800 with scale 128 gives 100 * 128 = 12800. The bias on top is halved after an intra
  // macroblock, which makes runs of intra easier to keep.
  best_ = {Rd(rate + b1, distortion),
           (intraCost >> 7) * static_cast<std::uint32_t>(IntraScoreScale(header.quantizerIndex)) +
               (slice_.previousMode == kIntra ? bias / 2 : bias),
           distortion, rate + b1, kIntra, {}};

  std::uint32_t fixedErrors[3][4] = {};
  const MotionVector fixedVectors[3] = {{}, last.nearest, last.near};
  ForFixedVectorModes(a_.goldenOnly, last, golden, fixedErrors,
                      [&](int mode, MotionVector v, int reference, std::uint32_t* subErrors) {
                        TryFixedVectorMode(mode, v, reference, subErrors);
                      });

  // Counted before the vector searches, so the bins describe what the fixed modes reach. A bin
  // spans 2^17: a score of 300000 falls in bin 2, and scores past the end share the last bin.
  ++slice_.histogram[std::min<std::uint32_t>(best_.score >> 17, kErrorHistogramBins - 1)];
  if (!a_.goldenOnly && best_.score > slice_.thresholds.newVector) TryNewVectorMode(kInterNewVector, 1, true);
  // The threshold sees the score left by the last-frame search, so a good vector found there can
  // spare the golden search.
  if (best_.score > slice_.thresholds.goldenNewVector) TryNewVectorMode(kGoldenNewVector, 2, false);

  int subModes[4] = {};
  MotionVector subVectors[4];
  const std::uint32_t b7 = Bits(kInterFourVector);
  // Four vectors are tried only if their mode bits and penalty alone stay below the best score.
  if (!a_.goldenOnly && b7 * r_ + static_cast<std::uint32_t>(a_.weights.fourVectorPenalty) < best_.score) {
    SetUpMacroblock(context_, row_, column_);
    std::uint32_t fourScore = b7 * r_;
    for (int b = 0; b < 4; ++b) {
      const SubBest sub = DecideSubblockMode(b, fixedErrors, fixedVectors);
      subModes[b] = sub.mode;
      subVectors[b] = sub.vector;
      fourScore += sub.reference;
    }
    // The macroblock's own vector is that of its last sub-block. Record and sub-block data must
    // both be stored before the macroblock is coded as a whole.
    Write(kInterFourVector, subVectors[3]);
    StoreSubblocks(grid, index_, subModes, subVectors);
    TrialCodeMacroblock(kInterFourVector, rate, distortion);
    // Full rate: tokens, mode bits, four times two bits for the sub-block modes, then the vector
    // bits of those sub-blocks that carry a new vector.
    std::uint32_t fourRate = rate + b7 + 128 * 4;
    const MotionVector predictor = SearchPredictor(last);
    for (int b = 0; b < 4; ++b)
      if (subModes[b] == kInterNewVector) fourRate += VectorBits(slice_.search, subVectors[b], predictor);
    // Here the rate-distortion cost decides alone, without the half-score rule of WinsTrial. Mode,
    // score and vector are the fields still read after this point, so just these are replaced.
    if (Rd(fourRate, distortion) < best_.rd) {
      best_.mode = kInterFourVector;
      best_.score = fourScore;
      best_.vector = subVectors[3];
    }
  }

  const std::uint32_t chosenBits = Bits(best_.mode);
  // Takes the weighted mode bits out again to leave an error for the frame sum. Intra starts from
  // intraCost, because its score has been scaled and biased.
  const std::uint32_t chosenValue =
      ClampedMacroblockError((best_.mode == kIntra ? intraCost : best_.score) - chosenBits * r_);
  interErrorSum += chosenValue;

  AnalysisStatistics& stats = slice_.statistics;
  const int mode = best_.mode;
  if (mode != kIntra && mode != kInterNoVector && mode != kGoldenNoVector) {
    stats.motionIntraError += intraError;
    stats.motionInterError += chosenValue;
  }
  stats.modeVectorBits += chosenBits;
  (slice_.previousMode == mode ? slice_.modes.same : slice_.modes.different)[modeContext][mode] += 1;
  slice_.previousMode = mode;
  const bool inBand = row_ >= a_.centreFirst && row_ < a_.centreEnd;
  // True in the centre rows when the score is high and the intra cost is under 2.5 times the
  // score. With a score of 24000 and an intra cost of 50000, 100000 < 120000 holds. The 64-bit
  // products cannot overflow.
  const bool bandTest =
      inBand && best_.score > kBandScore && 2ull * intraCost < 5ull * static_cast<std::uint64_t>(best_.score);
  // A macroblock fills one vector slot, or four with four vectors. Motion is gathered from
  // last-frame vectors alone; golden vectors are left out of it.
  switch (mode) {
    case kIntra:
      if (inBand) ++stats.centreBandCount;
      ++stats.vectorSlots;
      break;
    case kInterNewVector:
    case kGoldenNewVector:
      CountNewVector(slice_, best_.vector, SearchPredictor(candidates[kModeReference[mode]]));
      if (mode == kInterNewVector) AddMotion(stats.motion, best_.vector);
      ++stats.newVectors;
      ++stats.vectorSlots;
      if (bandTest) ++stats.centreBandCount;
      break;
    case kInterFourVector:
      // Four sub-block modes at 128 each.
      stats.modeVectorBits += 512;
      for (int b = 0; b < 4; ++b)
        if (subModes[b] == kInterNewVector) {
          CountNewVector(slice_, subVectors[b], SearchPredictor(last));
          AddMotion(stats.motion, subVectors[b]);
        }
      stats.newVectors += 4;
      stats.vectorSlots += 4;
      if (bandTest) ++stats.centreBandCount;
      break;
    default:
      ++stats.vectorSlots;
      if (bandTest) ++stats.centreBandCount;
      if (mode == kInterNearest || mode == kInterNear) AddMotion(stats.motion, best_.vector);
  }
  ++stats.modeCounts[mode];
  // The record still holds the last mode tried, which need not be the winner, so the choice is
  // written again. Intra stores a zero vector.
  StoreMode(grid, index_, mode, mode == kIntra ? MotionVector{} : best_.vector);
  if (mode == kInterFourVector) StoreSubblocks(grid, index_, subModes, subVectors);
  // The next macroblock must predict its DC from the chosen mode's levels, so the state saved by
  // that mode's trial is installed.
  RestoreDc(modeDc_[mode]);
}

}  // namespace

bool WinsTrial(const TrialResult& c, const TrialResult& best) {
  // With a best of rd 1000, score 800 and distortion 600, a candidate of rd 1200 still wins with
  // score 390 and distortion 290, being below 400 and 300.
  return c.rd < best.rd || (c.score < best.score >> 1 && c.distortion < best.distortion >> 1);
}

int IntraScoreScale(int quantizerIndex) { return WeightsFor(quantizerIndex, 650).intraScale; }

void DecideFrameModes(StreamContext& context, FrameAnalysis& analysis, std::uint64_t& interErrorSum,
                      std::uint64_t& intraErrorSum) {
  StreamState& state = *context.state;
  state.quantizer.quantizerIndex = state.bitstream.header.quantizerIndex;
  // The quantizer has to match the header's index before the first trial, since trials quantise
  // and measure distortion with its factors.
  UpdateQuantizer(state.quantizer);
  TrialTokenCosts costs;
  costs.dc = state.dcCost;
  costs.ac = state.acCost;
  costs.runs = state.runCost;
  for (int i = 0; i < 64; ++i) costs.rasterOfScan[i] = ZigzagToRaster[state.scan.scanOrder[i]];
  const MacroblockGrid& grid = state.bitstream.grid;
  AnalysisSlice slice = StartSlice(analysis, kGridBorder, grid.rows - kGridBorder, false);
  // Above contexts are reset once per frame and left contexts at each row, so the rows must be
  // walked top to bottom. The slice also carries the previous macroblock's mode across row ends.
  ResetAboveBlockContexts(state.dc, state.bitstream.header.version);
  for (int row = kGridBorder; row < grid.rows - kGridBorder; ++row) {
    ResetLeftBlockContexts(state.dc);
    for (int column = kGridBorder; column < grid.columns - kGridBorder; ++column)
      MacroblockTrials(context, analysis, slice, costs, row, column).Decide(interErrorSum, intraErrorSum);
  }
  MergeSlice(state, analysis, slice);
}

}  // namespace vp6
