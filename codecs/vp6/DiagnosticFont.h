#pragma once
// An 8x8 bitmap font of the printable ASCII characters for the decoder's diagnostic text: eight
// rows per glyph from the top, bit 0 the leftmost pixel.

#include <cstdint>

namespace vp6 {

// The glyph of a character; characters outside ' '..'~' are blank.
const std::uint8_t* DiagnosticGlyph(char c);

}  // namespace vp6
