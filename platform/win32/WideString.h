#pragma once
// UTF-16 text (char16_t, std::u16string): conversion to and from UTF-8, and the CRT's
// case-blind comparisons.
#include <cstddef>
#include <string>
#include <string_view>

// Malformed input never stops a conversion: each bad sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// As the CRT in the "C" locale: A-Z compare equal to a-z, everything else by code unit.
// Negative, 0 or positive like wcscmp.
int _wcsicmp(const char16_t* first, const char16_t* second);
int _wcsnicmp(const char16_t* first, const char16_t* second, std::size_t count);
