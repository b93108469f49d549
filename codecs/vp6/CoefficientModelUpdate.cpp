/*
 * Turns the token statistics of a coding into node probabilities and writes them with the bool
 * coder, changing encoder.coefficients in step so that it matches what a decoder will hold. Each
 * of the three writers emits the same sequence of flags: DC, scan order, zero runs, then AC. A
 * flag may say "unchanged" but can never be left out, or the decoder would misread everything
 * after it. Error-resilient streams also keep saved copies of the DC and AC models, which a later
 * key frame can send again.
 */
#include "codecs/vp6/CoefficientModelUpdate.h"

#include <cstring>

#include "codecs/vp6/ModelUpdateRule.h"

namespace vp6 {
namespace {

constexpr int kScanFlagProbability = 128;

// Last value sent per node index in this key frame: what a decoder gives an unsent node.
struct RunningDefaults {
  std::uint8_t value[kDctNodeCount];
  RunningDefaults() { std::memset(value, 128, sizeof value); }
};

struct NodeCounts {
  std::uint8_t candidate[kDctNodeCount];
  std::uint32_t zeros[kDctNodeCount];
  std::uint32_t ones[kDctNodeCount];
};

// The comparison must start from the value the decoder would use if nothing were sent. On a key
// frame that is the running default, so it is stored first; on an inter frame it is the
// probability already there. When a value is sent, it becomes the default for the same node in all
// later sets.
void UpdateTokenSet(BitstreamEncoder& encoder, std::uint8_t* probabilities, const std::uint32_t* counts,
                    const std::uint8_t* flagProbabilities, RunningDefaults& defaults) {
  NodeCounts n;
  ComputeTokenProbabilities(counts, n.candidate, n.zeros, n.ones);
  for (int node = 0; node < kDctNodeCount; ++node) {
    if (encoder.header.keyFrame) probabilities[node] = defaults.value[node];
    const int u = flagProbabilities[node];
    if (WriteConditionalUpdate(encoder.first, probabilities[node], n.candidate[node], n.zeros[node], n.ones[node], u,
                               TokenUpdateThreshold(u)))
      defaults.value[node] = probabilities[node];
  }
}

// Compares the wanted bands with those the decoder is known to hold and sends 4 bits for each
// position that differs. With updates off, a single zero flag stands for the whole section.
void WriteScanOrder(BitstreamEncoder& encoder) {
  CoefficientModel& model = encoder.coefficients;
  if (!encoder.header.scanOrderUpdates || encoder.header.errorResilient) {
    BoolEncodeBit(encoder.first, 0, kScanFlagProbability);
    return;
  }
  BoolEncodeBit(encoder.first, 1, kScanFlagProbability);
  for (int i = 1; i < 64; ++i) {
    const bool changed = model.scanBands[i] != model.decoderScanBands[i];
    BoolEncodeBit(encoder.first, changed, kScanUpdateProbs[i]);
    if (changed) WriteLiteral(encoder.first, model.scanBands[i], 4);
  }
  // Recorded only after the loop, which needs the old bands for its comparisons. Without it the
  // next frame would compare with bands the decoder no longer has.
  std::memcpy(model.decoderScanBands, model.scanBands, sizeof model.scanBands);
}

void KeepAllRunProbabilities(BitstreamEncoder& encoder) {
  for (int set = 0; set < 2; ++set)
    for (int i = 0; i < kRunNodeCount; ++i) BoolEncodeBit(encoder.first, 0, kRunUpdateProbs[set][i]);
}

bool SavesModels(const FrameHeaderFields& h) { return h.errorResilient && (h.keyFrame || h.goldenRefresh); }

// Sends probability when it differs from the running default of its node.
void WriteSavedNode(BitstreamEncoder& encoder, std::uint8_t& probability, std::uint8_t saved, int node,
                    int flagProbability, RunningDefaults& defaults) {
  if (saved == defaults.value[node]) {
    BoolEncodeBit(encoder.first, 0, flagProbability);
    probability = saved;
    return;
  }
  WriteProbabilityUpdate(encoder.first, probability, saved, flagProbability);
  defaults.value[node] = probability;
}

}  // namespace

// Counts, for each node of the token tree, the tokens that take its zero branch and its one
// branch, and derives the chance of zero on a scale of 255. Results are 1 or an even number from 2
// to 254, and a node no token reached gets 128.
void ComputeTokenProbabilities(const std::uint32_t* c, std::uint8_t* probabilities, std::uint32_t* zeros,
                               std::uint32_t* ones) {
  const std::uint32_t categories12 = c[5] + c[6], categories34 = c[7] + c[8], categories56 = c[9] + c[10];
  const std::uint32_t categories = categories12 + categories34 + categories56;
  const std::uint32_t twoToFour = c[2] + c[3] + c[4];
  const std::uint32_t larger = twoToFour + categories;
  // Both arrays are indexed by node. Node 0, for example, parts tokens 0 and 11 from all others,
  // and node 1 then parts 11 from 0.
  const std::uint32_t left[kDctNodeCount] = {
      c[0] + c[11], c[11], c[1], twoToFour, c[2], c[3], categories12, c[5], categories34, c[7], c[9]};
  const std::uint32_t right[kDctNodeCount] = {
      c[1] + larger, c[0], larger, categories, c[3] + c[4], c[4], categories34 + categories56, c[6], categories56,
      c[8], c[10]};
  for (int node = 0; node < kDctNodeCount; ++node) {
    zeros[node] = left[node];
    ones[node] = right[node];
    // 64 bits because 255 times a count above about 16.8 million would not fit in 32.
    const std::uint64_t total = std::uint64_t{left[node]} + right[node];
    int p = 128;
    if (total > 0) {
      // Node 3 rounds to nearest and the others truncate. With counts 1 and 3, node 3 gets (255 +
      // 2) / 4 = 64, while another node gets 255 / 4 = 63, which becomes 62 once the low bit is
      // cleared.
      p = node == 3 ? static_cast<int>((255 * std::uint64_t{left[node]} + total / 2) / total)
                    : static_cast<int>(255 * std::uint64_t{left[node]} / total);
      if (node == 0 || node == 3) p = p < 1 ? 1 : p > 254 ? 254 : p;
    }
    // Clearing the low bit can give 0, which is raised to 1 so that no branch has probability
    // zero.
    p &= ~1;
    probabilities[node] = static_cast<std::uint8_t>(p < 2 ? 1 : p);
  }
}

void ComputeRunProbabilities(const BitstreamEncoder& encoder, std::uint8_t probabilities[2][14],
                             std::uint32_t zeros[2][14], std::uint32_t ones[2][14]) {
  for (int set = 0; set < 2; ++set) {
    // r = run length - 1, as the zero-run tree codes it.
    std::uint32_t r[63] = {};
    for (int length = 1; length < 64; ++length) r[length - 1] = encoder.tokenStatistics.runLengths[set][length];
    // Runs longer than 8 share one leaf and are then coded as six separate bits of v - 8, each
    // with its own node. For v = 13 the rest is 5, binary 000101, so bits 0 and 2 count as ones
    // and the other four as zeros.
    std::uint32_t longZeros[6] = {}, longOnes[6] = {}, longRuns = 0;
    for (int v = 8; v < 63; ++v) {
      longRuns += r[v];
      for (int bit = 0; bit < 6; ++bit) (((v - 8) >> bit) & 1 ? longOnes : longZeros)[bit] += r[v];
    }
    // Nodes 0 to 7 form a tree over r = 0 to 7 and the long-run leaf; node 0 parts r below 4 from
    // everything else.
    const std::uint32_t left[8] = {r[0] + r[1] + r[2] + r[3], r[0] + r[1], r[0], r[2], r[4] + r[5] + r[6] + r[7],
                                   r[4] + r[5], r[4], r[6]};
    const std::uint32_t right[8] = {r[4] + r[5] + r[6] + r[7] + longRuns, r[2] + r[3], r[1], r[3], longRuns,
                                    r[6] + r[7], r[5], r[7]};
    for (int node = 0; node < kRunNodeCount; ++node) {
      const std::uint32_t z = node < 8 ? left[node] : longZeros[node - 8];
      const std::uint32_t o = node < 8 ? right[node] : longOnes[node - 8];
      zeros[set][node] = z;
      ones[set][node] = o;
      // A node that was never reached has no counts to divide by and gets the even chance, 128.
      probabilities[set][node] = z + o ? DerivedProbability(z, std::uint64_t{z} + o) : 128;
    }
  }
}

void WriteCoefficientModelUpdates(BitstreamEncoder& encoder) {
  CoefficientModel& model = encoder.coefficients;
  const TokenStatistics& counts = encoder.tokenStatistics;
  const FrameHeaderFields& h = encoder.header;
  // One object serves the DC and the AC sets, as the decoder carries its values from one to the
  // other within the frame.
  RunningDefaults defaults;
  for (int plane = 0; plane < kPlaneTypes; ++plane)
    UpdateTokenSet(encoder, model.dc[plane], counts.dc[plane], kDcUpdateProbs[plane], defaults);
  // Copied after the DC updates, so the saved model holds the probabilities as sent and not the
  // raw candidates.
  if (SavesModels(h)) std::memcpy(encoder.savedDc, model.dc, sizeof model.dc);

  WriteScanOrder(encoder);

  // A decoder loads the same defaults on a key frame, so the comparisons below have to start from
  // them.
  if (h.keyFrame) std::memcpy(model.run, kDefaultRunProbs, sizeof model.run);
  std::uint8_t candidates[2][14];
  std::uint32_t zeros[2][14] = {}, ones[2][14] = {};
  // In error-resilient streams the candidates equal the current values and all counts are zero, so
  // the run statistics have no influence.
  if (!h.errorResilient) ComputeRunProbabilities(encoder, candidates, zeros, ones);
  else std::memcpy(candidates, model.run, sizeof candidates);
  for (int set = 0; set < 2; ++set)
    for (int i = 0; i < kRunNodeCount; ++i) {
      const int u = kRunUpdateProbs[set][i];
      WriteConditionalUpdate(encoder.first, model.run[set][i], candidates[set][i], zeros[set][i], ones[set][i], u,
                             RunUpdateThreshold(u));
    }

  for (int c = 0; c < kTokenContexts; ++c)
    for (int plane = 0; plane < kPlaneTypes; ++plane)
      for (int band = 0; band < kCoefficientBands; ++band)
        UpdateTokenSet(encoder, model.ac[plane][c][band], counts.ac[plane][c][band], kAcUpdateProbs[c][plane][band],
                       defaults);
  if (SavesModels(h)) std::memcpy(encoder.savedAc, model.ac, sizeof model.ac);
}

// The chosen nodes are sent even when their value has not changed, so the decoder gets them right
// whatever it held before. The remaining nodes get a zero flag and keep their probability on both
// sides.
void WriteCoefficientModelRefresh(BitstreamEncoder& encoder) {
  CoefficientModel& model = encoder.coefficients;
  const TokenStatistics& counts = encoder.tokenStatistics;
  const auto refresh = [&](std::uint8_t* probabilities, const std::uint32_t* tokenCounts,
                           const std::uint8_t* flagProbabilities, int sentNodes) {
    NodeCounts n;
    ComputeTokenProbabilities(tokenCounts, n.candidate, n.zeros, n.ones);
    for (int node = 0; node < kDctNodeCount; ++node) {
      if (node < sentNodes)
        WriteProbabilityUpdate(encoder.first, probabilities[node], n.candidate[node], flagProbabilities[node]);
      else
        BoolEncodeBit(encoder.first, 0, flagProbabilities[node]);
    }
  };
  // Nodes 0 to 2 for plane 0, nodes 0 and 1 for plane 1.
  constexpr int kDcSentNodes[kPlaneTypes] = {3, 2};
  for (int plane = 0; plane < kPlaneTypes; ++plane)
    refresh(model.dc[plane], counts.dc[plane], kDcUpdateProbs[plane], kDcSentNodes[plane]);
  BoolEncodeBit(encoder.first, 0, kScanFlagProbability);
  KeepAllRunProbabilities(encoder);
  // Leading bands and leading nodes per band always sent, by (context, plane).
  constexpr int kSentBands[kTokenContexts][kPlaneTypes] = {{1, 1}, {1, 0}, {1, 0}};
  // Read together with kSentBands: only band 0 is ever sent, with one node for each plane in
  // context 0, two for plane 0 in context 1 and one for plane 0 in context 2. That makes five AC
  // nodes per frame.
  constexpr int kSentNodes[kTokenContexts][kPlaneTypes] = {{1, 1}, {2, 0}, {1, 0}};
  for (int c = 0; c < kTokenContexts; ++c)
    for (int plane = 0; plane < kPlaneTypes; ++plane)
      for (int band = 0; band < kCoefficientBands; ++band)
        refresh(model.ac[plane][c][band], counts.ac[plane][c][band], kAcUpdateProbs[c][plane][band],
                band < kSentBands[c][plane] ? kSentNodes[c][plane] : 0);
}

// Ignores the current statistics and restores the model from savedDc and savedAc, so an earlier
// call of WriteCoefficientModelUpdates must have filled them. The defaults start afresh at 128, as
// they do in the decoder on a key frame.
void WriteSavedCoefficientModels(BitstreamEncoder& encoder) {
  CoefficientModel& model = encoder.coefficients;
  RunningDefaults defaults;
  for (int plane = 0; plane < kPlaneTypes; ++plane)
    for (int node = 0; node < kDctNodeCount; ++node)
      WriteSavedNode(encoder, model.dc[plane][node], encoder.savedDc[plane][node], node, kDcUpdateProbs[plane][node],
                     defaults);
  BoolEncodeBit(encoder.first, 0, kScanFlagProbability);
  // No run node is sent here, so the model has to take the defaults the decoder falls back on.
  std::memcpy(model.run, kDefaultRunProbs, sizeof model.run);
  KeepAllRunProbabilities(encoder);
  for (int c = 0; c < kTokenContexts; ++c)
    for (int plane = 0; plane < kPlaneTypes; ++plane)
      for (int band = 0; band < kCoefficientBands; ++band)
        for (int node = 0; node < kDctNodeCount; ++node)
          WriteSavedNode(encoder, model.ac[plane][c][band][node], encoder.savedAc[plane][c][band][node], node,
                         kAcUpdateProbs[c][plane][band][node], defaults);
}

// Of the error-resilient key frames, those with savesCoefficientModels set send and store new
// models; the others repeat the stored ones.
void WriteCoefficientModels(BitstreamEncoder& encoder) {
  const FrameHeaderFields& h = encoder.header;
  if (!h.errorResilient)
    WriteCoefficientModelUpdates(encoder);
  else if (!h.keyFrame)
    WriteCoefficientModelRefresh(encoder);
  else if (h.savesCoefficientModels)
    WriteCoefficientModelUpdates(encoder);
  else
    WriteSavedCoefficientModels(encoder);
}

}  // namespace vp6
