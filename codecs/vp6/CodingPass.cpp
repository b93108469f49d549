/*
 * Codes one picture for every stream, again and again while a stream asks for another quantiser
 * index, and then packs the result. The slices of a stream share one StreamState, so what is
 * prepared, cleared or tokenised per stream is done once, through its first slice. Counts add up
 * during a coding, so they are cleared before each one. Between codings the header carries the
 * quantiser index and the coefficient model carries the scan bands into PrepareFrameCoding.
 * Packing comes last because it swaps the reference frames that the codings predict from.
 */
#include "codecs/vp6/CodingPass.h"

#include <algorithm>
#include <cstring>

#include "codecs/vp6/FrameAssembler.h"
#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/RecodeLoop.h"
#include "codecs/vp6/ScanBandFitting.h"
#include "codecs/vp6/TokenBitEstimate.h"

namespace vp6 {
namespace {

// The filter set may have no such hook, so it is tested before the call.
void EndSimdSection() {
  if (auto end = PredictionFilters().EndSimdSection) end();
}

bool IsFirstSlice(const StreamContext& context) { return context.slice == 0; }

// Models, scan order, quantiser, predictors and DC contexts for a coding of the frame.
void PrepareFrameCoding(StreamState& stream) {
  BitstreamEncoder& bitstream = stream.bitstream;
  FrameHeaderFields& header = bitstream.header;
  if (header.keyFrame) {
    // The band assignment is the frame's (default, or fitted by this pass); the reset keeps it.
    std::uint8_t bands[64];
    std::memcpy(bands, bitstream.coefficients.scanBands, sizeof bands);
    ResetKeyFrameModels(bitstream.coefficients, bitstream.modes, bitstream.vectors);
    std::memcpy(bitstream.coefficients.scanBands, bands, sizeof bands);
    std::fill(bitstream.grid.modeMap.begin(), bitstream.grid.modeMap.end(), 1);
  } else {
    bitstream.previousMode = 0;
  }
  // Has to follow the key frame branch: only there do the bands get their kept values back after
  // the reset.
  BuildScanTables(bitstream.coefficients.scanBands, header.version, stream.scan);
  // Read from the header at every coding, so a retry works with the index the header holds by
  // then.
  stream.quantizer.quantizerIndex = header.quantizerIndex;
  UpdateQuantizer(stream.quantizer);
  // Without the prediction filter the encoder predicts with bilinear taps only, while a decoder
  // follows the header's filter mode: the header must then say bilinear, or the two drift apart.
  if (header.profile != 0 && !header.loopFilter) header.filter.mode = 0;
  SelectBlockPredictors(stream.routines, header.profile != 0 && header.loopFilter);
  ResetAboveBlockContexts(stream.dc, header.version);
}

// Until a first time is recorded the value is taken whole; later ones are blended in. An average
// of 800 and a time of 1600 give (7 x 800 + 1600) / 8 = 900.
void UpdateCodingTime(StreamContext& context, std::uint32_t start) {
  context.codingTimeAverage =
      UpdateTimeAverage(context.codingTimeAverage, context.clock.MicrosecondsSince(start), !context.timed);
  context.timed = true;
}

// Rows are grid indices that already include the border, while columns is a plain count. Set
// resetLeft only where one thread walks the whole stream: slices running at once share the same
// DcContexts and would overwrite each other's left entries.
template <typename Work>
void ForEachMacroblock(int firstRow, int endRow, int columns, bool resetLeft, DcContexts& dc, Work work) {
  for (int row = firstRow; row < endRow; ++row) {
    if (resetLeft) ResetLeftBlockContexts(dc);
    for (int column = kGridBorder; column < kGridBorder + columns; ++column) work(row, column);
  }
}

void CodeAllContexts(StreamContexts& contexts) {
  if (contexts.threaded) {
    CodeFramesThreaded(contexts);
    return;
  }
  // The slices of a stream share its state: its first slice codes the whole frame.
  for (int s = 0; s < contexts.streamCount; ++s) CodeFrameMacroblocks(contexts.First(s));
}

void ClearAllStatistics(StreamContexts& contexts) {
  for (int s = 0; s < contexts.streamCount; ++s) ClearTokenStatistics(*contexts.First(s).state);
  // The slices keep zero counts of their own besides the stream's, and both must start a coding at
  // zero.
  for (auto& context : contexts.contexts) std::memset(context.zeroCounts, 0, sizeof context.zeroCounts);
}

}  // namespace

void ClearTokenStatistics(StreamState& stream) {
  stream.bitstream.tokenStatistics = TokenStatistics{};
  stream.bitstream.tokens.clear();
  std::memset(stream.zeroCounts, 0, sizeof stream.zeroCounts);
  stream.runs.Clear();
}

// Does all the work on a macroblock in one visit, in raster order, so no phases are needed. The
// runs are closed after the last macroblock, when no further token can extend them.
void CodeFrameMacroblocks(StreamContext& context) {
  const std::uint32_t start = context.clock.Now();
  StreamState& stream = *context.state;
  stream.runs.Clear();
  PrepareFrameCoding(stream);
  ForEachMacroblock(kGridBorder, kGridBorder + stream.CodedRows(), stream.CodedColumns(), true, stream.dc,
                    [&](int row, int column) { CodeMacroblock(context, row, column); });
  stream.runs.Close(stream.bitstream.tokens);
  UpdateCodingTime(context, start);
}

void CodeFramesThreaded(StreamContexts& contexts) {
  const int count = static_cast<int>(contexts.contexts.size());
  std::vector<std::uint32_t> starts(count);
  // Preparation stays on one thread and ahead of the parallel work, because every slice of a
  // stream reads the models, scan tables and quantiser that its first slice sets up here.
  for (int i = 0; i < count; ++i) {
    StreamContext& context = contexts.contexts[i];
    if (IsFirstSlice(context)) {
      context.state->runs.Clear();
      PrepareFrameCoding(*context.state);
    }
    starts[i] = context.clock.Now();
  }

  // First phase, split by slice: each context predicts, transforms and quantises its own rows and
  // leaves the DC contexts alone, so slices do not wait for each other.
  contexts.ForEach(count, [&](int i) {
    StreamContext& context = contexts.contexts[i];
    ForEachMacroblock(context.firstRow, context.endRow, context.state->CodedColumns(), false, context.state->dc,
                      [&](int row, int column) {
                        PredictTransformMacroblockRow(context, row, column);
                        QuantizeMacroblockRow(context, row, column);
                      });
  });

  // Done between the parallel regions, since several slices add to the same stream array. Clearing
  // the slice counts afterwards keeps them from being added twice.
  for (auto& context : contexts.contexts) {
    for (int p = 0; p < 64; ++p) context.state->zeroCounts[p] += context.zeroCounts[p];
    std::memset(context.zeroCounts, 0, sizeof context.zeroCounts);
  }

  const int streams = contexts.streamCount;
  // Second phase, split by stream only: DC prediction looks at the left and above neighbours, and
  // tokens go into one list in coding order, so the rows of a stream cannot be shared out.
  contexts.ForEach(streams, [&](int s) {
    StreamContext& first = contexts.First(s);
    StreamState& stream = *first.state;
    ForEachMacroblock(kGridBorder, kGridBorder + stream.CodedRows(), stream.CodedColumns(), true, stream.dc,
                      [&](int row, int column) {
                        PredictDcMacroblock(first, row, column);
                        TokenizeMacroblock(first, row, column);
                      });
  });

  // Third phase, split by slice again. It waits for the second phase to finish for all streams, so
  // DC prediction of the whole frame is complete before any slice reconstructs.
  contexts.ForEach(count, [&](int i) {
    StreamContext& context = contexts.contexts[i];
    ForEachMacroblock(context.firstRow, context.endRow, context.state->CodedColumns(), false, context.state->dc,
                      [&](int row, int column) { ReconstructMacroblockRow(context, row, column); });
  });

  // Each time runs from the slice's start in the first phase to this point, so it includes waiting
  // for the other contexts.
  for (int i = 0; i < count; ++i) {
    StreamContext& context = contexts.contexts[i];
    if (IsFirstSlice(context)) context.state->runs.Close(context.state->bitstream.tokens);
    UpdateCodingTime(context, starts[i]);
  }
}

void PackStreams(StreamContexts& contexts) {
  const int streams = contexts.streamCount;
  contexts.ForEach(streams, [&](int s) {
    StreamContext& first = contexts.First(s);
    const std::uint32_t start = first.clock.Now();
    StreamState& stream = *first.state;
    BitstreamEncoder& bitstream = stream.bitstream;
    bitstream.output = stream.output.data();
    bitstream.outputCapacity = stream.output.size();
    if (!AssembleFrameBitstream(bitstream)) {
      // No frame reaches a decoder: the references stay where the decoder's are.
      stream.goldenUpdated = false;
      return;
    }
    // The picture just coded becomes the last frame, and the old last frame's buffers are reused
    // for the next picture. The golden copy is taken from stream.last, so it must come after both
    // the swap and the border extension.
    std::swap(stream.current, stream.last);
    ExtendBorders(stream.last);
    stream.goldenUpdated = bitstream.header.keyFrame || bitstream.header.goldenRefresh;
    if (stream.goldenUpdated) CopyFrame(stream.last, stream.golden);
    EndSimdSection();
    const std::uint32_t elapsed = first.clock.MicrosecondsSince(start);
    // Every slice of the stream is given the same packing time. Contexts lie stream by stream:
    // with 4 slices each, slice 1 of stream 2 is at index 2 x 4 + 1 = 9.
    for (int k = 0; k < contexts.slicesPerStream; ++k) {
      StreamContext& context = contexts.contexts[static_cast<std::size_t>(s) * contexts.slicesPerStream + k];
      context.packingTimeAverage = UpdateTimeAverage(context.packingTimeAverage, elapsed, !context.packTimed);
      context.packTimed = true;
    }
  });
}

int EncodeFrames(StreamContexts& contexts, QuantizerControl& control) {
  for (int s = 0; s < contexts.streamCount; ++s) {
    StreamState& stream = *contexts.First(s).state;
    // Reset before the bounds are computed, because ComputeSizeBounds writes into this same
    // object.
    stream.work = StreamPassWork{};
    ComputeSizeBounds(stream.rate, stream.bitstream.header.keyFrame, stream.work);
  }

  bool retry = true;
  // One stream with a changed index is enough to code all streams again, so every stream's
  // statistics always come from the same round. The loop ends with the first round in which no
  // index changed.
  while (retry) {
    ClearAllStatistics(contexts);
    CodeAllContexts(contexts);
    retry = false;
    for (int s = 0; s < contexts.streamCount; ++s) {
      StreamState& stream = *contexts.First(s).state;
      StreamPassWork& work = stream.work;
      ++work.codings;
      EndSimdSection();
      if (stream.rate.quickCompress == 2 && stream.rate.bufferModelOn) break;
      work.estimate = static_cast<int>(EstimateTokenBits(stream) + stream.modeVectorBits / 64);
      const bool key = stream.bitstream.header.keyFrame;
      LowerFloorForOvershoot(stream.rate, work, key, stream.bitstream.header.quantizerIndex, work.estimate);
      work.indexChanged = AdjustQuantizerForSize(stream, control);
    }
    for (int s = 0; s < contexts.streamCount; ++s) retry = retry || contexts.First(s).state->work.indexChanged;
  }

  bool fitted = false;
  for (int s = 0; s < contexts.streamCount; ++s) {
    StreamState& stream = *contexts.First(s).state;
    const RateInputs& rate = stream.rate;
    // Band fitting needs a wide picture and is left out for error-resilient streams and for
    // quickCompress 2.
    if (!rate.widePicture || rate.errorResilience != 0 || rate.quickCompress == 2) continue;
    // Uses the zero counts of the last coding; the second argument is the number of blocks they
    // were gathered over.
    FitScanBands(stream.zeroCounts, stream.CodedRows() * stream.CodedColumns() * kBlocksPerMacroblock,
                 stream.bitstream.coefficients.scanBands);
    stream.bitstream.header.scanOrderUpdates = true;
    fitted = true;
  }
  // New bands change the scan order, so the tokens already recorded no longer fit the model. All
  // streams are coded once more, without another size check, so the quantiser index stays as the
  // loop left it.
  if (fitted) {
    ClearAllStatistics(contexts);
    CodeAllContexts(contexts);
  }

  for (int s = 0; s < contexts.streamCount; ++s) {
    StreamState& stream = *contexts.First(s).state;
    // The comparison is strict: an estimate of 72000 bits keeps the bool coder and 72001 switches
    // to Huffman. Other profiles keep what the header already says.
    if (stream.bitstream.header.profile == 0) stream.bitstream.header.huffmanTokens = stream.work.estimate > kHuffmanThresholdBits;
  }
  PackStreams(contexts);
  return 0;
}

}  // namespace vp6
