#pragma once
// Text into a caller's fixed buffer with the calls a crash handler may make: no allocation, no
// locale, no stdio. The text is cut at the buffer's end and always terminated.
#include <cstdint>

class CrashText {
 public:
  // limit counts the terminator; a null buffer takes nothing.
  CrashText(char* buffer, int limit);

  // Characters that still fit before the terminator.
  int Left() const { return m_buffer == nullptr ? 0 : m_limit - 1 - m_length; }
  int Length() const { return m_length; }
  // Where a builder of its own writes next, with the room it may use (terminator included); then
  // Advance by what it wrote.
  char* End() const { return m_buffer == nullptr ? nullptr : m_buffer + m_length; }
  int Room() const { return Left() + 1; }
  CrashText& Advance(int written);

  CrashText& Add(const char* text);
  // "%0*x" with lower-case digits, as the report's "0x%08x" items.
  CrashText& Hex(std::uint64_t value, int digits);
  CrashText& Decimal(std::int64_t value);

 private:
  char* m_buffer;
  int m_limit;
  int m_length = 0;
};
