/*
 * Turns the frame's histogram of vector differences into branch counts, the counts into candidate
 * probabilities, and writes the changes to the first partition's coder. Both writers compute the
 * candidates first and then send their flags in the same order: long form and sign of both
 * components, then the short trees, then the long bits. A reader of the stream depends on that
 * order, so the separate loops must not be merged.
 */
#include "codecs/vp6/VectorModelUpdate.h"

#include "codecs/vp6/ModelUpdateRule.h"

namespace vp6 {
namespace {

void Derive(VectorModelCandidates& out, int component, int index, std::uint32_t zeros, std::uint32_t ones) {
  // Returning here also avoids a probability from a total of zero.
  if (zeros + ones == 0) return;  // keeps the last derived values
  out.candidate[component][index] = DerivedProbability(zeros, zeros + ones);
  out.zeros[component][index] = zeros;
  out.ones[component][index] = ones;
}

void Update(BitstreamEncoder& encoder, int component, int index) {
  const VectorModelCandidates& c = encoder.vectorCandidates;
  const int u = kVectorUpdateProbs[component][index];
  WriteConditionalUpdate(encoder.first, encoder.vectors.probabilities[component][index], c.candidate[component][index],
                         c.zeros[component][index], c.ones[component][index], u, VectorUpdateThreshold(u));
}

}  // namespace

void ComputeVectorModelProbabilities(BitstreamEncoder& encoder) {
  for (int component = 0; component < 2; ++component) {
    const std::uint32_t* histogram = encoder.modeStatistics.vectorHistogram[component];
    std::uint32_t positive = 0, negative = 0, longCount = 0;
    std::uint32_t shortCount[8] = {};
    std::uint32_t bitZeros[8] = {}, bitOnes[8] = {};
    // The histogram is centred: difference d is counted at d + kVectorRange, so index 0 holds the
    // most negative one.
    for (int d = -kVectorRange; d <= kVectorRange; ++d) {
      const std::uint32_t count = histogram[d + kVectorRange];
      // A zero difference counts for neither sign, but still enters shortCount[0] below.
      if (d > 0) positive += count;
      if (d < 0) negative += count;
      const int magnitude = d < 0 ? -d : d;
      if (magnitude <= 7) {
        shortCount[magnitude] += count;
        continue;
      }
      longCount += count;
      // Each long magnitude is counted once per bit: 9 is binary 1001, so it adds to bitOnes for
      // bits 0 and 3 and to bitZeros for the other six.
      for (int bit = 0; bit < 8; ++bit) ((magnitude >> bit) & 1 ? bitOnes : bitZeros)[bit] += count;
    }
    const std::uint32_t* s = shortCount;
    std::uint32_t allShort = 0;
    for (int v = 0; v < 8; ++v) allShort += s[v];
    VectorModelCandidates& out = encoder.vectorCandidates;
    Derive(out, component, kVectorLongForm, allShort, longCount);
    Derive(out, component, kVectorSign, positive, negative);
    const int t = kVectorShortTree;
    // Seven nodes of a binary tree over the magnitudes 0 to 7, each splitting its range in halves.
    // Magnitude 5 counts as a one at t + 0, a zero at t + 4 and a one at t + 5.
    Derive(out, component, t + 0, s[0] + s[1] + s[2] + s[3], s[4] + s[5] + s[6] + s[7]);
    Derive(out, component, t + 1, s[0] + s[1], s[2] + s[3]);
    Derive(out, component, t + 2, s[0], s[1]);
    Derive(out, component, t + 3, s[2], s[3]);
    Derive(out, component, t + 4, s[4] + s[5], s[6] + s[7]);
    Derive(out, component, t + 5, s[4], s[5]);
    Derive(out, component, t + 6, s[6], s[7]);
    for (int bit = 0; bit < 8; ++bit) Derive(out, component, kVectorLongBits + bit, bitZeros[bit], bitOnes[bit]);
  }
}

void WriteVectorModelUpdates(BitstreamEncoder& encoder) {
  ComputeVectorModelProbabilities(encoder);
  for (int component = 0; component < 2; ++component) {
    Update(encoder, component, kVectorLongForm);
    Update(encoder, component, kVectorSign);
  }
  for (int component = 0; component < 2; ++component)
    for (int i = 0; i < 7; ++i) Update(encoder, component, kVectorShortTree + i);
  for (int component = 0; component < 2; ++component)
    for (int i = 0; i < 8; ++i) Update(encoder, component, kVectorLongBits + i);
}

void WriteVectorModelRefresh(BitstreamEncoder& encoder) {
  ComputeVectorModelProbabilities(encoder);
  for (int component = 0; component < 2; ++component)
    for (const int index : {int{kVectorLongForm}, int{kVectorSign}})
      WriteProbabilityUpdate(encoder.first, encoder.vectors.probabilities[component][index],
                             encoder.vectorCandidates.candidate[component][index],
                             kVectorUpdateProbs[component][index]);
  // The zero flags are coded with the same probabilities that Update passes on, so the flags keep
  // their places and the reader stays in step.
  for (int component = 0; component < 2; ++component)
    for (int i = 0; i < 7; ++i) BoolEncodeBit(encoder.first, 0, kVectorUpdateProbs[component][kVectorShortTree + i]);
  for (int component = 0; component < 2; ++component)
    for (int i = 0; i < 8; ++i) BoolEncodeBit(encoder.first, 0, kVectorUpdateProbs[component][kVectorLongBits + i]);
}

}  // namespace vp6
