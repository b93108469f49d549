/*
 * Wraps the CRT's bounded formatters and adds an integer reader that clamps instead of
 * overflowing.
 */
#include "media/framework/StringFormat.h"

#include <climits>
#include <cmath>

#include "platform/win32/WideFormat.h"

namespace ryxcommon {

int FormatString(char* buffer, std::size_t size, const char* format, va_list arguments) {
  // With _TRUNCATE the CRT cuts long output and returns -1 instead of treating it as an invalid
  // parameter.
  return _vsnprintf_s(buffer, size, _TRUNCATE, format, arguments);
}

int FormatWideString(char16_t* buffer, std::size_t size, const char16_t* format, va_list arguments) {
  return _vsnwprintf_s(buffer, size, _TRUNCATE, format, arguments);
}

int WideToInt(const char16_t* text) {
  if (!text) return 0;
  while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
  const bool negative = *text == u'-';
  if (*text == u'-' || *text == u'+') ++text;
  long long value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = value * 10 + (*text - u'0');
    // The limit is one above INT_MAX so that -2147483648 still reads exactly; stopping early keeps
    // a long run of digits from overflowing value.
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // clamped below
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double Fabs(double x) { return std::fabs(x); }

}  // namespace ryxcommon
