/*
 * Appends text, hex and decimal numbers to a fixed buffer, keeping m_length at or below m_limit -
 * 1 so that the terminator has a place.
 */
#include "vendarodlg/CrashText.h"

CrashText::CrashText(char* buffer, int limit) : m_buffer(limit > 0 ? buffer : nullptr), m_limit(limit) {
  if (m_buffer != nullptr) m_buffer[0] = '\0';
}

CrashText& CrashText::Add(const char* text) {
  if (m_buffer == nullptr || text == nullptr) return *this;
  while (*text != '\0' && Left() > 0) m_buffer[m_length++] = *text++;
  m_buffer[m_length] = '\0';
  return *this;
}

CrashText& CrashText::Advance(int written) {
  if (m_buffer != nullptr && written > 0) m_length = written < Left() ? m_length + written : m_limit - 1;
  return *this;
}

// digits is a minimum: 0x1F with 4 gives 001f, while a longer value keeps all its digits.
CrashText& CrashText::Hex(std::uint64_t value, int digits) {
  char text[17];
  int n = 0;
  do {
    text[16 - ++n] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while ((value != 0 || n < digits) && n < 16);
  text[16] = '\0';
  return Add(text + 16 - n);
}

CrashText& CrashText::Decimal(std::int64_t value) {
  char text[21];
  int n = 0;
  const bool negative = value < 0;
  // Unsigned negation also covers the lowest value, whose magnitude does not fit the signed type.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    text[20 - ++n] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) text[20 - ++n] = '-';
  text[20] = '\0';
  return Add(text + 20 - n);
}
