#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Byte-order helpers for the big-endian AMF0 and FLV fields; they hold on hosts of either order.

inline uint32_t SwapBytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

inline uint16_t SwapBytes16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// Exchanges the lowest and the third byte of a 24-bit value; the top byte is cleared.
inline uint32_t SwapBytes24(uint32_t v) { return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu); }

inline double ReadDoubleBE(const uint8_t* bytes) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | bytes[i];
  return std::bit_cast<double>(bits);
}

inline size_t WriteUInt16BE(uint16_t value, uint8_t* buffer, size_t position) {
  buffer[position] = uint8_t(value >> 8);
  buffer[position + 1] = uint8_t(value);
  return position + 2;
}

inline size_t WriteUInt32BE(uint32_t value, uint8_t* buffer, size_t position) {
  for (int i = 0; i < 4; ++i) buffer[position + i] = uint8_t(value >> (24 - 8 * i));
  return position + 4;
}

inline size_t WriteDoubleBE(double value, uint8_t* buffer, size_t position) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) buffer[position + i] = uint8_t(bits >> (56 - 8 * i));
  return position + 8;
}
