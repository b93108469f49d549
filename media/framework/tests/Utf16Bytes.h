#pragma once
// UTF-16 text as the bytes of a file, in either byte order, for the XML tests.
#include <string>

inline std::string Utf16Bytes(const std::u16string& text, bool bigEndian = false) {
  std::string bytes;
  for (char16_t c : text) {
    const char low = char(c & 0xFF), high = char(c >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}
