#pragma once
// Byte-vector helpers for the AMF and chunk tests.
#include <cstdint>
#include <string>
#include <vector>

namespace rtmpclient {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The text's bytes, without a terminator.
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A u16 length, then the text (an AMF0 property name or string body).
inline Bytes u16text(const std::string& s) { return Bytes{uint8_t(s.size() >> 8), uint8_t(s.size())} + text(s); }

inline Bytes amfString(const std::string& s) { return Bytes{2} + u16text(s); }
inline Bytes amfNumber(double v) {
  uint64_t bits;
  __builtin_memcpy(&bits, &v, sizeof bits);
  Bytes b{0};
  for (int i = 7; i >= 0; --i) b.push_back(uint8_t(bits >> (8 * i)));
  return b;
}
inline const Bytes kObjectEnd{0, 0, 9};

}  // namespace rtmpclient
