#pragma once
// Text burnt into a picture's luma plane as white pixels, for the decoder's diagnostic levels.

#include <cstddef>

#include "codecs/vp6/BorderedFrame.h"

namespace vp6 {

inline constexpr int kDiagnosticTextMax = 255;

// Formats printf-style (at most 255 characters) and sets the luma bytes of the glyphs' pixels to
// 255 in 8 rows from `offset`, a byte offset from the start of the frame's bordered luma buffer.
// The text is clipped to the rest of its row and to the buffer's last row. Returns the number of
// characters drawn (0 for an empty text or an offset outside the buffer).
int DrawDiagnosticText(BorderedFrame& frame, std::ptrdiff_t offset, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace vp6
