/*
 * Applies the coefficient updates of a frame header to the model and derives Huffman trees and
 * lookup tables from the result. The reads mirror the writer's order exactly, since each
 * bool-coded flag depends on the decoder state left by the one before. The tables are built from
 * the model's probabilities, so they must be built after the updates are read.
 */
#include "codecs/vp6/CoefficientModelReader.h"

#include <algorithm>
#include <cstring>

#include "codecs/vp6/ModeVectorReader.h"

namespace vp6 {
namespace {

// One leaf for each run length from 1 to 8 and one shared by all longer runs.
constexpr int kRunLeaves = 9;

// The lookup is made from the finished tree, so the order of the two calls matters.
void BuildSet(const std::uint32_t* weights, int leaves, HuffmanNode* tree, std::uint16_t* lookup) {
  BuildHuffmanTree(tree, weights, leaves);
  BuildHuffmanLookup(tree, lookup);
}

void BuildTokenSet(const std::uint8_t* nodes, HuffmanNode* tree, std::uint16_t* lookup) {
  std::uint32_t weights[kTokenCount];
  TokenLeafProbabilities(nodes, weights);
  BuildSet(weights, kTokenCount, tree, lookup);
}

}  // namespace

void ReadCoefficientModelUpdates(BoolDecoder& d, CoefficientModel& model, bool keyFrame) {
  // Shared by the DC and AC sets, so a DC value can reach an AC set. If a key frame sends 90 for
  // node 4 of the first DC set and nothing for the second, both get 90. On inter frames an unsent
  // node keeps its old value.
  std::uint8_t carry[11];
  std::fill(std::begin(carry), std::end(carry), 128);
  const auto readSet = [&](std::uint8_t* probabilities, const std::uint8_t* flags) {
    for (int node = 0; node < 11; ++node) {
      if (BoolDecoderReadLooped(d, flags[node]))
        probabilities[node] = carry[node] = ReadProbabilityUpdate(d);
      else if (keyFrame)
        probabilities[node] = carry[node];
    }
  };
  for (int plane = 0; plane < kPlaneTypes; ++plane) readSet(model.dc[plane], kDcUpdateProbs[plane]);
  // Defaults go in before the run updates below, which overwrite only the flagged nodes.
  if (keyFrame) std::memcpy(model.run, kDefaultRunProbs, sizeof model.run);
  // One flag guards the 63 position flags. Position 0 is never sent, and a band takes 4 bits, so 0
  // to 15.
  if (BoolDecoderReadLooped(d, 128))
    for (int i = 1; i < 64; ++i)
      if (BoolDecoderReadLooped(d, kScanUpdateProbs[i]))
        model.scanBands[i] = static_cast<std::uint8_t>(BoolDecoderReadLiteral(d, 4));
  for (int set = 0; set < 2; ++set)
    for (int i = 0; i < kRunNodeCount; ++i)
      if (BoolDecoderReadLooped(d, kRunUpdateProbs[set][i])) model.run[set][i] = ReadProbabilityUpdate(d);
  // Context is the outer loop here although the model is indexed by plane first: this is the order
  // of the bitstream.
  for (int c = 0; c < kTokenContexts; ++c)
    for (int plane = 0; plane < kPlaneTypes; ++plane)
      for (int band = 0; band < kCoefficientBands; ++band)
        readSet(model.ac[plane][c][band], kAcUpdateProbs[c][plane][band]);
  // Comes last because it derives its values from the probabilities just read.
  ComputeDcContextProbabilities(model);
}

void BuildTokenHuffmanTables(const CoefficientModel& model, TokenHuffmanTables& t) {
  for (int plane = 0; plane < kPlaneTypes; ++plane) {
    BuildTokenSet(model.dc[plane], t.dcTree[plane], t.dcLookup[plane]);
    for (int c = 0; c < kTokenContexts; ++c)
      for (int band = 0; band < kCoefficientBands; ++band)
        BuildTokenSet(model.ac[plane][c][band], t.acTree[c][plane][band], t.acLookup[c][plane][band]);
  }
  for (int set = 0; set < 2; ++set) {
    std::uint32_t weights[kRunLeaves];
    RunLeafProbabilities(model.run[set], weights);
    BuildSet(weights, kRunLeaves, t.runTree[set], t.runLookup[set]);
  }
}

}  // namespace vp6
