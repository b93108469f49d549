/*
 * Supplies helpers for zero-terminated text: copying, comparing without regard to ASCII case,
 * reading and writing numbers, and classifying bytes and addresses. The functions keep no state
 * between calls except constant tables, built once and then only read.
 */
#include "publish/rtmpclient/TextFunctions.h"

#include <array>
#include <cstring>

namespace rtmpclient {

namespace {

unsigned char upperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

const std::array<unsigned char, 256>& lowerTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = (i >= 'A' && i <= 'Z') ? i + ('a' - 'A') : i;
    return t;
  }();
  return table;
}

}  // namespace

char* dupString(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

const char* skipPrefixNoCase(const char* text, const char* prefix) {
  if (!text || !prefix) return nullptr;
  for (; *prefix; ++prefix, ++text) {
    // The test for the end of text keeps a text shorter than the prefix from being read past its
    // end. An empty prefix matches and returns text itself.
    if (*text == '\0' || upperAscii(*text) != upperAscii(*prefix)) return nullptr;
  }
  return text;
}

bool equalsNoCase(const char* a, const char* b) {
  if (!a || !b) return false;
  const auto& lower = lowerTable();
  for (;; ++a, ++b) {
    const unsigned char x = lower[static_cast<unsigned char>(*a)];
    if (x != lower[static_cast<unsigned char>(*b)]) return false;
    // The two bytes are equal at this point, so a zero means both texts ended together.
    if (x == '\0') return true;
  }
}

int32_t parseInt(const char* text) {
  if (!text) return 0;
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  }
  // Unsigned arithmetic: an overlong number wraps instead of overflowing.
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + uint32_t(*text - '0');
  // Negating while still unsigned also covers the lowest value: "-2147483648" reads as 2147483648,
  // whose negation has the same bits.
  return int32_t(negative ? 0u - value : value);
}

int hexDigitValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

bool isAsciiLetter(unsigned char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

bool isLeadByte(unsigned char byte) {
  // The ANSI code page is UTF-8 here, which has no double-byte lead bytes.
  static const std::array<bool, 256> table{};
  return table[byte];
}

bool isPrivateIPv4(const char* text) {
  if (!text) return false;
  int fields[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (*text != '.') return false;
      ++text;
    }
    if (*text < '0' || *text > '9') return false;
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
      value = value * 10 + (*text - '0');
      // Tested after every digit, so a long run of digits is refused before value can overflow.
      if (value > 255) return false;
    }
    fields[i] = value;
  }
  if (*text != '\0') return false;
  return fields[0] == 10 || (fields[0] == 172 && fields[1] >= 16 && fields[1] <= 31) ||
         (fields[0] == 192 && fields[1] == 168);
}

}  // namespace rtmpclient

namespace rtmpclient {

std::string IntToText(int64_t value, int base) {
  if (base < 2 || base > 36) return "";
  const bool negative = value < 0;
  // The lowest int64_t has no positive counterpart, so the sign is removed in unsigned arithmetic.
  uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
  std::string digits;
  // The body runs at least once, so 0 gives "0". In base 16, 255 leaves 15 twice and gives "ff".
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % uint64_t(base)]);
    magnitude /= uint64_t(base);
  } while (magnitude != 0);
  return negative ? "-" + digits : digits;
}

}  // namespace rtmpclient
