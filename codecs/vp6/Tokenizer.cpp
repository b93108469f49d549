/*
 * Turns quantised blocks into token records and counts the statistics in the same pass. Each block
 * yields a DC record, then a zero-run record before each gap and a record per non-zero AC value,
 * then usually an end of block. Runs of zero DCs and of blocks without AC values stay open across
 * calls, one tracker per plane type. ZeroRunTrackers::Close must follow the last block, or runs
 * still open leave their first record with a length of 0.
 */
#include "codecs/vp6/Tokenizer.h"

#include <algorithm>

#include "codecs/vp6/TokenTable.h"

namespace vp6 {
namespace {

// The tracker keeps an index and not a pointer because the record vector may reallocate while the
// run is open.
void CloseRun(ZeroRunTracker& run, std::vector<TokenRecord>& tokens) {
  if (run.record >= 0 && run.count > 0) tokens[run.record].extra = run.count;
  run = ZeroRunTracker{};
}

// Joins the run with the record just written, opening it there when none is open; true when this
// opened it.
bool ExtendRun(ZeroRunTracker& run, std::vector<TokenRecord>& tokens) {
  const bool opened = run.record < 0;
  if (opened) run.record = static_cast<std::int32_t>(tokens.size() - 1);
  // 74 is the longest length ReadBlockRunLength can return, so the run is written out here and the
  // next zero block opens a new one.
  if (++run.count == kLongestZeroRun) {
    tokens[run.record].extra = run.count;
    run = ZeroRunTracker{};
  }
  return opened;
}

// table: the token table's first entry (value kTokenTableMin), looked up once a block.
const TokenEntry& TokenOf(const TokenEntry* table, int value) {
  // The upper limit is one below kTokenTableMax because that last entry is not filled: a value of
  // 5000 is coded as 2046.
  return table[std::clamp(value, kTokenTableMin, kTokenTableMax - 1) - kTokenTableMin];
}

// The mask of the non-zero values by scan index.
std::uint64_t ByScanIndex(const ScanTables& scan, std::uint64_t zigzagMask) {
  if (scan.zigzag) return zigzagMask;
  std::uint64_t mask = 0;
  // Each turn clears the lowest set bit, so the loop runs once per non-zero value.
  for (; zigzagMask != 0; zigzagMask &= zigzagMask - 1)
    mask |= std::uint64_t{1} << scan.scanIndexOf[__builtin_ctzll(zigzagMask)];
  return mask;
}

}  // namespace

void ZeroRunTrackers::Close(std::vector<TokenRecord>& tokens) {
  for (auto& run : dc) CloseRun(run, tokens);
  for (auto& run : firstAcEob) CloseRun(run, tokens);
}

int TokenizeBlock(const TokenizerState& state, const std::int16_t* quantized, int plane, int aboveFlag,
                  int leftFlag) {
  auto& tokens = *state.tokens;
  auto& stats = *state.statistics;
  const auto* scan = state.scan->scanOrder;
  const std::size_t first = tokens.size();
  const TokenEntry* table = &ValueToToken(kTokenTableMin);

  int context;
  const int dc = quantized[0];
  if (dc != 0) {
    CloseRun(state.runs->dc[plane], tokens);
    const TokenEntry& entry = TokenOf(table, dc);
    tokens.push_back({entry.token, entry.extra, 0, 0});
    // dcRunStarts counts a zero DC only where it opens a run, as Huffman coding sends it; dc
    // counts the token of every block.
    ++stats.dcRunStarts[plane][entry.token];
    ++stats.dc[plane][entry.token];
    context = ContextAfterToken(entry.token);
  } else {
    tokens.push_back({kZeroToken, 0, 0, 0});
    if (ExtendRun(state.runs->dc[plane], tokens)) ++stats.dcRunStarts[plane][kZeroToken];
    ++stats.dc[plane][kZeroToken];
    context = 0;
  }
  tokens[first].aboveFlag = aboveFlag;
  tokens[first].leftFlag = leftFlag;

  // The AC values are visited by their non-zero positions: a zero run is the gap before one.
  const std::uint64_t ac = ByScanIndex(*state.scan, state.nonZeroMask(quantized)) & ~std::uint64_t{1};
  const int last = ac != 0 ? 63 - __builtin_clzll(ac) : 0;
  if (ac != 0) {
    CloseRun(state.runs->firstAcEob[plane], tokens);
    int i = 1;
    for (std::uint64_t pending = ac; pending != 0; pending &= pending - 1) {
      const int at = __builtin_ctzll(pending);
      // i is the first position not yet coded. With values at 1 and 4, i is 2 at the second turn,
      // so a run of 2 is recorded as extra 1.
      const int run = at - i;
      if (run > 0) {
        // The run is counted in the band where it starts, the value after it in the band of its
        // own position with context 0.
        const int band = CoefficientBand(i);
        tokens.push_back({kZeroToken, run - 1, 0, 0});
        ++stats.ac[plane][context][band][kZeroToken];
        ++stats.acRunStarts[plane][context][band][kZeroToken];
        ++stats.runLengths[RunSet(i)][run];
        context = 0;
      }
      const TokenEntry& entry = TokenOf(table, quantized[scan[at]]);
      const int band = CoefficientBand(at);
      tokens.push_back({entry.token, entry.extra, 0, 0});
      ++stats.ac[plane][context][band][entry.token];
      ++stats.acRunStarts[plane][context][band][entry.token];
      context = ContextAfterToken(entry.token);
      i = at + 1;
    }
  }

  const int end = last + 1;
  // A value at position 63 fills the block, so no end of block is recorded or counted.
  if (end > 63) return state.scan->countIndex[63];
  const int band = CoefficientBand(end);
  tokens.push_back({kEndOfBlockToken, 0, 0, 0});
  ++stats.ac[plane][context][band][kEndOfBlockToken];
  // With AC values present the first test is true and the tracker is left alone; otherwise only
  // the block opening a run is counted. ExtendRun needs the record already pushed, as it takes the
  // last one.
  if (end > 1 || ExtendRun(state.runs->firstAcEob[plane], tokens))
    ++stats.acRunStarts[plane][context][band][kEndOfBlockToken];
  return state.scan->countIndex[end];
}

}  // namespace vp6
