#pragma once
// printf-style formatting of UTF-16 text, and the CRT's bounded formatters.
//
// Conversions follow the Windows wide printf: %s takes a char16_t string and %hs an 8-bit
// (UTF-8) one, %S the reverse; %c takes a UTF-16 unit and %hc an 8-bit char; %ls and %lc
// are UTF-16. Integer sizes are Windows sizes: no prefix and l are 32 bits, ll and I64 are
// 64 bits, I and z are pointer-sized. %p prints 16 upper-case hex digits. A null string prints
// "(null)". %n is not supported and prints nothing.
#include <cstdarg>
#include <cstddef>
#include <string>

constexpr std::size_t _TRUNCATE = static_cast<std::size_t>(-1);

std::u16string FormatUtf16(const char16_t* format, ...);
std::u16string FormatUtf16V(const char16_t* format, va_list arguments);

// Write at most `count` characters (with _TRUNCATE: as many as fit) and a terminator into a
// buffer of `size` characters. Return the length written, or -1 when the output was cut (with
// count _TRUNCATE the cut text stays; otherwise an output that does not fit leaves "").
int _vsnwprintf_s(char16_t* buffer, std::size_t size, std::size_t count, const char16_t* format,
                  va_list arguments);
int _snwprintf_s(char16_t* buffer, std::size_t size, std::size_t count, const char16_t* format, ...);
int _vsnprintf_s(char* buffer, std::size_t size, std::size_t count, const char* format, va_list arguments);
