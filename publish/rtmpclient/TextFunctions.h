#pragma once
// The library's 8-bit text functions. Case folding touches only the ASCII letters: bytes above
// 0x7F always compare as they are.
#include <cstdint>
#include <string>

namespace rtmpclient {

// A new[] copy of the text; null for null.
char* dupString(const char* text);
// The position just after prefix when text starts with it (letters a-z folded to upper case);
// null otherwise or for null arguments.
const char* skipPrefixNoCase(const char* text, const char* prefix);
// Equal with only A-Z folded to lower case; false for null arguments.
bool equalsNoCase(const char* a, const char* b);
// Optional "-", then decimal digits up to the first non-digit; 0 without digits.
int32_t parseInt(const char* text);
// 0-15 for a hexadecimal digit, else -1.
int hexDigitValue(unsigned char byte);
bool isAsciiLetter(unsigned char byte);
// Whether the byte starts a double-byte character of the ANSI code page.
bool isLeadByte(unsigned char byte);
// Exactly four decimal fields of at most 255, in 10/8, 172.16/12 or 192.168/16.
bool isPrivateIPv4(const char* text);

}  // namespace rtmpclient

namespace rtmpclient {

// value as text in base 2 to 36 (lower-case digits, "-" for negatives); empty for other bases.
std::string IntToText(int64_t value, int base);

}  // namespace rtmpclient
