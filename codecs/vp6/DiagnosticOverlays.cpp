/*
 * Prints decoder values into a frame's luma plane for debugging, leaving glyph drawing and
 * clipping to DrawDiagnosticText. The decoder state is only read.
 */
#include "codecs/vp6/DiagnosticOverlays.h"

#include "codecs/vp6/DiagnosticText.h"

namespace vp6 {

void DrawFrameStatistics(const DecoderState& d, BorderedFrame& frame) {
  const FrameHeaderState& h = d.models.header;
  // Widened before multiplying; a stride of 256 gives 48 x 256 + 48 = 12336.
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(48) * frame.stride[0] + 48;
  DrawDiagnosticText(frame, offset, "F:%d G:%d Q:%d S:%d B: %d W:%d H:%d V:%d Decode:%8d, Blit:%8d, PP:%8d, P:%d",
                     h.interFrame ? 1 : 0, h.goldenRefresh ? 1 : 0, h.quantizerIndex, -1,
                     static_cast<int>(d.first.position), h.codedWidth / 8, h.codedHeight / 8, h.version,
                     static_cast<int>(d.decodeTimeAverage), static_cast<int>(d.conversionTimeAverage),
                     static_cast<int>(d.postTimeAverage[d.postLevel % 10]), d.postLevel);
}

void DrawMacroblockModes(const DecoderState& d, BorderedFrame& frame) {
  // Texts start 16 samples apart and glyphs are 8 wide, so two digits fit before the next
  // macroblock's text.
  for (int r = 0; r < d.grid.rows; ++r)
    for (int c = 0; c < d.grid.columns; ++c)
      DrawDiagnosticText(frame, static_cast<std::ptrdiff_t>(16 * r + 5) * frame.stride[0] + 16 * c + 5, "%d",
                         static_cast<int>(d.grid.modeMap[d.grid.Index(r, c)]));
}

}  // namespace vp6
