/*
 * Turns a frame's token records into Huffman codes. The token and run probabilities become leaf
 * weights, the weights become trees, and the trees become code tables that serve the whole frame.
 * A walk over the coded macroblocks then writes each block's records, choosing the table by plane,
 * preceding token and scan position. The position is shared between the block loop and the token
 * writer, which advances it over zero runs.
 */
#include "codecs/vp6/HuffmanTokenWriter.h"

#include <algorithm>

#include "codecs/vp6/CoefficientModelUpdate.h"
#include "codecs/vp6/MacroblockWalk.h"
#include "codecs/vp6/TokenWriter.h"

namespace vp6 {
namespace {

constexpr int kRunEscape = 8;
constexpr int kMaxBlockRun = 74;

void BuildCodes(const std::uint32_t* weights, int leafCount, HuffmanCodes& out) {
  // Sized for the token alphabet; the run alphabet has nine leaves and fills only eight of these
  // nodes.
  HuffmanNode tree[kTokenCount - 1];
  BuildHuffmanTree(tree, weights, leafCount);
  AssignHuffmanCodes(tree, 0, out.code, out.length, 0, 0);
}

void BuildTokenCodes(const std::uint8_t* nodes, HuffmanCodes& out) {
  std::uint32_t weights[kTokenCount];
  TokenLeafProbabilities(nodes, weights);
  BuildCodes(weights, kTokenCount, out);
}

// Length of a run of blocks: 1..74.
void WriteBlockRun(BitWriter& writer, int n) {
  // A prefix selects the range and the remaining bits give the offset in it: 1 and 2 are 00 and
  // 01, 3..6 follow 10, 7..10 follow 110, and 11..74 follow 111 with six bits. A run of 9 is
  // written as 110, then 10.
  if (n <= 2) {
    BitWriterPut(writer, static_cast<std::uint32_t>(n - 1), 2);
  } else if (n <= 6) {
    BitWriterPut(writer, 2, 2);
    BitWriterPut(writer, static_cast<std::uint32_t>(n - 3), 2);
  } else if (n <= 10) {
    BitWriterPut(writer, 6, 3);
    BitWriterPut(writer, static_cast<std::uint32_t>(n - 7), 2);
  } else {
    BitWriterPut(writer, 7, 3);
    BitWriterPut(writer, static_cast<std::uint32_t>(std::min(n, kMaxBlockRun) - 11), 6);
  }
}

// Bands above 3 use the codes of band 3, so the tables built for them are not consulted here.
int HuffmanBand(int scanIndex) { return std::min(CoefficientBand(scanIndex), 3); }

}  // namespace

void AssignHuffmanCodes(const HuffmanNode* tree, int node, std::uint32_t* codes, std::uint8_t* lengths,
                        std::uint32_t code, int depth) {
  for (int bit = 0; bit < 2; ++bit) {
    const int child = tree[node].child[bit];
    const std::uint32_t childCode = (code << 1) | static_cast<std::uint32_t>(bit);
    // An odd child is a leaf and an even one is a node; in both cases the upper bits are the
    // index.
    if (child & 1) {
      codes[child >> 1] = childCode;
      lengths[child >> 1] = static_cast<std::uint8_t>(depth + 1);
    } else {
      AssignHuffmanCodes(tree, child >> 1, codes, lengths, childCode, depth + 1);
    }
  }
}

void BuildHuffmanTables(const CoefficientModel& model, HuffmanTables& tables) {
  for (int set = 0; set < 2; ++set) {
    std::uint32_t weights[kRunEscape + 1];
    RunLeafProbabilities(model.run[set], weights);
    BuildCodes(weights, kRunEscape + 1, tables.run[set]);
  }
  for (int plane = 0; plane < kPlaneTypes; ++plane) {
    BuildTokenCodes(model.dc[plane], tables.dc[plane]);
    for (int c = 0; c < kTokenContexts; ++c)
      for (int band = 0; band < kCoefficientBands; ++band)
        BuildTokenCodes(model.ac[plane][c][band], tables.ac[plane][c][band]);
  }
}

void WriteHuffmanToken(BitstreamEncoder& encoder, const TokenRecord& record, const std::uint32_t* codes,
                       const std::uint8_t* lengths, const std::uint32_t* runCodes, const std::uint8_t* runLengths,
                       int& position) {
  BitWriter& writer = encoder.huffman;
  const int token = record.token;
  // A zero DC, or an end of block straight after the DC, is coded as a run over blocks. For these
  // records extra is the number of blocks in the run, not a count of coefficients.
  const bool blockRun = (token == kZeroToken && position == 0) || (token == kEndOfBlockToken && position == 1);
  if (blockRun) {
    if (record.extra == 0) return;  // inside a run announced by an earlier block
    BitWriterPut(writer, codes[token], lengths[token]);
    WriteBlockRun(writer, record.extra);
    return;
  }
  BitWriterPut(writer, codes[token], lengths[token]);
  if (token == kEndOfBlockToken) return;
  if (token == kZeroToken) {
    const int run = record.extra;
    if (run < kRunEscape) {
      BitWriterPut(writer, runCodes[run], runLengths[run]);
    } else {
      // Runs of 8 or more use the escape: a run of 20 is the escape code followed by 12 in six
      // bits.
      BitWriterPut(writer, runCodes[kRunEscape], runLengths[kRunEscape]);
      BitWriterPut(writer, static_cast<std::uint32_t>(run - kRunEscape), 6);
    }
    // Adds only the zeros after the first, since the caller's loop steps over the token itself. A
    // run of 3 at position 5 gives 8 here, and the next token is at 9.
    position += run;
    return;
  }
  // extra already holds the complete value field: one bit for the small tokens, and one bit more
  // than the category's count for the others.
  const int valueBits = token < kCategory1Token ? 1 : kCategoryBits[token - kCategory1Token].count + 1;
  BitWriterPut(writer, static_cast<std::uint32_t>(record.extra), valueBits);
}

bool WriteHuffmanCoefficients(BitstreamEncoder& encoder) {
  WriteCoefficientModels(encoder);
  ComputeDcContextProbabilities(encoder.coefficients);
  HuffmanTables tables;
  BuildHuffmanTables(encoder.coefficients, tables);
  return WriteCodedMacroblocks(encoder, [&](int plane, TokenCursor& cursor) {
    const TokenRecord* dc = cursor.Take();
    if (!dc) return false;
    int position = 0;
    // The run tables can be null because a zero token at position 0 takes the block-run path,
    // which returns before they are read.
    WriteHuffmanToken(encoder, *dc, tables.dc[plane].code, tables.dc[plane].length, nullptr, nullptr, position);
    int context = ContextAfterToken(dc->token);
    for (position = 1; position < 64;) {
      const TokenRecord* record = cursor.Take();
      if (!record) return false;
      const HuffmanCodes& codes = tables.ac[plane][context][HuffmanBand(position)];
      const HuffmanCodes& runs = tables.run[RunSet(position)];
      WriteHuffmanToken(encoder, *record, codes.code, codes.length, runs.code, runs.length, position);
      context = ContextAfterToken(record->token);
      if (record->token == kEndOfBlockToken) break;
      ++position;
    }
    return true;
  });
}

}  // namespace vp6
