/*
 * Writes the boolean-coded header fields into the first partition's coder, in the order in which
 * DecodeFrameHeader reads them back; a change here needs the same change there. Key frames carry
 * sizes and scaling, inter frames carry refresh and filter flags, and the Huffman flag closes
 * both. The filter fields last sent are kept in the encoder, so that a later inter frame can tell
 * whether to send them again.
 */
#include "codecs/vp6/FrameHeaderWriter.h"

namespace vp6 {
namespace {

bool ResamplingActive(const FrameHeaderFields& h) {
  return (h.hScale > 1 || h.vScale > 1) && !h.resamplingOverridden && !h.errorResilient;
}

// The division truncates to whole macroblocks: 480 at 5/4 becomes 600, then 37. With resampling
// inactive the size is used as it is.
int Displayed(int size, int scale, int ratio, bool resampling) {
  if (resampling && ratio > 0) size = size * scale / ratio;
  return size / 16;
}

void WriteFilterInfo(BitstreamEncoder& encoder) {
  const FrameHeaderFields& h = encoder.header;
  BoolEncoder& coder = encoder.first;
  if (h.filter.mode == 2) {
    WriteLiteral(coder, 1, 1);
    // Undoes the decoder's shift for key frames below version 8: 64 is sent as 2, as it would not
    // fit 5 bits undivided.
    const int threshold = h.keyFrame && h.version < 8 ? h.filter.varianceThreshold >> 5 : h.filter.varianceThreshold;
    WriteLiteral(coder, static_cast<std::uint32_t>(threshold), 5);
    WriteLiteral(coder, static_cast<std::uint32_t>(h.filter.maxVectorLengthCode), 3);
  } else {
    WriteLiteral(coder, 0, 1);
    WriteLiteral(coder, h.filter.mode == 1, 1);
  }
  if (h.version > 7) WriteLiteral(coder, static_cast<std::uint32_t>(h.filter.selection), 4);
  // Recorded at the point of writing, so key and inter frames both update what the next comparison
  // sees.
  encoder.lastFilter = h.filter;
}

}  // namespace

int DisplayedMacroblockRows(const FrameHeaderFields& h) {
  return Displayed(h.height, h.vScale, h.vRatio, ResamplingActive(h));
}

int DisplayedMacroblockColumns(const FrameHeaderFields& h) {
  return Displayed(h.width, h.hScale, h.hRatio, ResamplingActive(h));
}

void WriteFrameHeader(BitstreamEncoder& encoder) {
  const FrameHeaderFields& h = encoder.header;
  BoolEncoder& coder = encoder.first;
  if (h.keyFrame) {
    // From the coder's fresh state these come out as four plain bytes (values below 128).
    WriteLiteral(coder, static_cast<std::uint32_t>(encoder.grid.CodedRows()), 8);
    WriteLiteral(coder, static_cast<std::uint32_t>(encoder.grid.CodedColumns()), 8);
    WriteLiteral(coder, static_cast<std::uint32_t>(DisplayedMacroblockRows(h)), 8);
    WriteLiteral(coder, static_cast<std::uint32_t>(DisplayedMacroblockColumns(h)), 8);
    WriteLiteral(coder, static_cast<std::uint32_t>(h.scalingMode), 2);
    if (h.profile != 0) WriteFilterInfo(encoder);
  } else {
    WriteLiteral(coder, h.goldenRefresh, 1);
    if (h.profile != 0) {
      WriteLiteral(coder, h.loopFilter, 1);
      // Kind 2 is sent as 0 and other kinds as 1; the decoder adds 2 to the flag, giving 2 or 3.
      if (h.loopFilter) WriteLiteral(coder, h.loopFilterKind != 2, 1);
      if (h.version > 7) {
        const bool changed = !(h.filter == encoder.lastFilter);
        WriteLiteral(coder, changed, 1);
        if (changed) WriteFilterInfo(encoder);
      }
    }
  }
  WriteLiteral(coder, h.huffmanTokens, 1);
}

}  // namespace vp6
