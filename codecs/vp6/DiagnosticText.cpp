/*
 * Formats a message into a fixed local buffer, then walks its glyph bitmaps and whitens the luma
 * samples under set bits. Samples under clear bits keep their value, so the picture shows between
 * the strokes.
 */
#include "codecs/vp6/DiagnosticText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "codecs/vp6/DiagnosticFont.h"

namespace vp6 {

int DrawDiagnosticText(BorderedFrame& frame, std::ptrdiff_t offset, const char* format, ...) {
  char text[kDiagnosticTextMax + 1] = {};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  // Measured from the buffer because vsnprintf returns the untruncated length.
  const int n = static_cast<int>(std::strlen(text));
  const std::ptrdiff_t stride = frame.stride[0];
  const std::ptrdiff_t rows = frame.height + 2 * frame.border;
  if (n == 0 || stride <= 0 || offset < 0 || offset >= stride * rows) return 0;
  // Unlike a plain run of bytes, the text stops at its row's end instead of going on below.
  const std::ptrdiff_t row0 = offset / stride, column0 = offset % stride;
  // At column 90 of a 100-byte row, two characters get 10 of their 16 columns.
  const int columns = static_cast<int>(std::min<std::ptrdiff_t>(8 * n, stride - column0));
  const int height = static_cast<int>(std::min<std::ptrdiff_t>(8, rows - row0));
  std::uint8_t* luma = frame.origin[0] + offset;
  for (int i = 0; i < height; ++i)
    for (int x = 0; x < columns; ++x)
      if (DiagnosticGlyph(text[x / 8])[i] & (1u << (x % 8))) luma[i * stride + x] = 255;
  return n;
}

}  // namespace vp6
