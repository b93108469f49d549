#pragma once
// Bounded printf-style formatting and the CRT's number readers, for 8-bit and UTF-16 text.
#include <cstdarg>
#include <cstddef>

namespace ryxcommon {

// Formats into buffer, cutting the output so that it and its terminator fit in `size`
// characters. Returns the length, or -1 when the output was cut (or nothing could be written).
int FormatString(char* buffer, std::size_t size, const char* format, va_list arguments);
int FormatWideString(char16_t* buffer, std::size_t size, const char16_t* format, va_list arguments);

// The decimal value as _wtoi reads it: leading blanks, a sign, digits up to the first other
// character; 0 when there are none; clamped to the int range.
int WideToInt(const char16_t* text);

double Fabs(double x);

}  // namespace ryxcommon
