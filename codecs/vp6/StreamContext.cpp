/*
 * Allocates the frame state of each output stream, divides its macroblock rows among slice
 * contexts and supplies the source picture. The first slice context of a stream owns the state and
 * the others point to it. All streams read one shared source buffer, so a picture is handed over
 * once, after the contexts have been created or resized.
 */
#include "codecs/vp6/StreamContext.h"

#include <algorithm>
#include <cstring>

#include "media/framework/ParallelRegion.h"

namespace vp6 {

// Read from the header at the time of the call, so the profile, filter fields and quantizer index
// must already be set for the frame. Any nonzero profile counts as advanced.
PredictionFilterSettings StreamState::PredictionSettings() const {
  const FrameHeaderFields& header = bitstream.header;
  PredictionFilterSettings options;
  options.advancedProfile = header.profile != 0;
  options.filterMode = header.filter.mode;
  options.maxVectorLength = header.filter.maxVectorLengthCode;
  options.varianceThreshold = static_cast<std::uint32_t>(header.filter.varianceThreshold);
  options.filterSelection = header.filter.selection;
  options.quantizerIndex = header.quantizerIndex;
  return options;
}

namespace {

void BuildStreamState(StreamState& state, const StreamSize& size) {
  const int rows = size.height / 16;
  const int columns = size.width / 16;
  state.bitstream.header.width = size.width;
  state.bitstream.header.height = size.height;
  state.bitstream.grid.Resize(rows, columns);
  for (BorderedFrame* frame : {&state.current, &state.last, &state.golden}) frame->Allocate(size.width, size.height);
  state.dc.Resize(columns);
  // Counted from the resized grid rather than from rows * columns, so the arrays below also cover
  // the border macroblocks.
  const std::size_t macroblocks = state.bitstream.grid.records.size() / kRecordWords;
  state.coefficients.assign(macroblocks * kBlocksPerMacroblock * 64, 0);
  state.quantized.assign(macroblocks * kBlocksPerMacroblock * 64, 0);
  state.countIndexes.assign(macroblocks * kBlocksPerMacroblock, 0);
  // At most 64 records a block.
  state.bitstream.tokens.reserve(macroblocks * kBlocksPerMacroblock * 64);
  // Luma plus two quarter-size chroma planes: 320x240 gives 115200 bytes, so the output holds
  // 234496 and the second partition 119296.
  const std::size_t frameBytes = static_cast<std::size_t>(size.width) * size.height * 3 / 2;
  state.output.assign(frameBytes * 2 + 4096, 0);
  state.bitstream.secondPartition.assign(frameBytes + 4096, 0);
}

void CutSliceBands(StreamContexts& contexts, int stream, int rows) {
  const int slices = contexts.slicesPerStream;
  // 15 rows in 4 slices make bands of 3, 3, 3 and 6 rows. With more slices than rows the band is 1
  // and the surplus slices get an empty range, firstRow equal to endRow.
  const int band = std::max(1, rows / slices);
  for (int k = 0; k < slices; ++k) {
    StreamContext& context = contexts.contexts[static_cast<std::size_t>(stream) * slices + k];
    context.firstRow = kGridBorder + std::min(rows, k * band);
    context.endRow = kGridBorder + (k == slices - 1 ? rows : std::min(rows, (k + 1) * band));
  }
}

}  // namespace

int CreateStreamContexts(StreamContexts& contexts, const std::vector<StreamSize>& sizes, int slicesPerStream,
                         bool threaded) {
  // Every check comes before the first change, so a refused call leaves the existing contexts
  // intact.
  if (sizes.empty() || sizes.size() > kMaxStreams || slicesPerStream < 1) return kCodecBadParameter;
  for (const StreamSize& size : sizes)
    if (size.width <= 0 || size.height <= 0 || size.width % 16 || size.height % 16) return kCodecBadSize;
  contexts.streamCount = static_cast<int>(sizes.size());
  // Set before the loop because First uses it to find a stream's first slice.
  contexts.slicesPerStream = slicesPerStream;
  contexts.threaded = threaded;
  // Destroys the old states, so pointers to them held elsewhere must be renewed by the caller.
  contexts.contexts.clear();
  contexts.contexts.resize(sizes.size() * slicesPerStream);
  const CodecClock clock = ProcessorClock();
  for (int s = 0; s < contexts.streamCount; ++s) {
    const StreamSize& size = sizes[s];
    StreamContext& first = contexts.First(s);
    first.owned = std::make_unique<StreamState>();
    BuildStreamState(*first.owned, size);
    for (int k = 0; k < slicesPerStream; ++k) {
      StreamContext& context = contexts.contexts[static_cast<std::size_t>(s) * slicesPerStream + k];
      context.index = s * slicesPerStream + k;
      context.stream = s;
      context.slice = k;
      context.state = first.owned.get();
      context.clock = clock;
    }
    CutSliceBands(contexts, s, size.height / 16);
  }
  return kCodecOk;
}

int ResizeStreams(StreamContexts& contexts, const StreamSize& size) {
  if (size.width <= 0 || size.height <= 0 || size.width % 16 || size.height % 16) return kCodecBadSize;
  for (int s = 0; s < contexts.streamCount; ++s) {
    // Rebuilds in place: the state objects keep their addresses, so pointers to them stay valid.
    // The source buffer keeps its old size until SizeSourceBuffer runs.
    BuildStreamState(*contexts.First(s).state, size);
    CutSliceBands(contexts, s, size.height / 16);
  }
  return kCodecOk;
}

int HandOverPicture(StreamContexts& contexts, const PlanarPicture& picture) {
  StreamState& first = *contexts.First(0).state;
  const int w = first.bitstream.header.width;
  const int h = first.bitstream.header.height;
  // All streams are compared before any byte is copied.
  for (int s = 0; s < contexts.streamCount; ++s) {
    const FrameHeaderFields& header = contexts.First(s).state->bitstream.header;
    if (header.width != w || header.height != h) return kCodecBadSize;
  }
  // Must come before the plane pointers are taken, since resizing can move the buffer.
  SizeSourceBuffer(contexts);
  // For 320x240, U starts at byte 76800 and V at 96000.
  std::uint8_t* planes[3] = {contexts.sourceBuffer.data(), contexts.sourceBuffer.data() + w * h,
                             contexts.sourceBuffer.data() + w * h * 5 / 4};
  for (int p = 0; p < 3; ++p) {
    const int pw = p == 0 ? w : w / 2;
    const int ph = p == 0 ? h : h / 2;
    // Copied row by row because the input has its own stride while the buffer is packed.
    for (int row = 0; row < ph; ++row)
      std::memcpy(planes[p] + static_cast<std::ptrdiff_t>(row) * pw,
                  picture.plane[p] + static_cast<std::ptrdiff_t>(row) * picture.stride[p], pw);
  }
  return kCodecOk;
}

void SizeSourceBuffer(StreamContexts& contexts) {
  const FrameHeaderFields& header = contexts.First(0).state->bitstream.header;
  const int w = header.width;
  const int h = header.height;
  // Resizing may invalidate earlier source pointers, which is why every stream is pointed at the
  // buffer again below.
  contexts.sourceBuffer.resize(static_cast<std::size_t>(w) * h * 3 / 2);
  const std::uint8_t* planes[3] = {contexts.sourceBuffer.data(), contexts.sourceBuffer.data() + w * h,
                                   contexts.sourceBuffer.data() + w * h * 5 / 4};
  PlanarPicture source;
  for (int p = 0; p < 3; ++p) {
    source.plane[p] = planes[p];
    source.stride[p] = p == 0 ? w : w / 2;
  }
  for (int s = 0; s < contexts.streamCount; ++s) contexts.First(s).state->source = source;
}

void StreamContexts::ForEach(int count, const std::function<void(int)>& work) const {
  // Callers cannot rely on the order of the calls here, so the work items must not depend on one
  // another.
  if (threaded) {
    RunParallel(count, work);
    return;
  }
  for (int i = 0; i < count; ++i) work(i);
}

}  // namespace vp6
