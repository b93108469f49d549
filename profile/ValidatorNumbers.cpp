/*
 * Turns profile number text into values and picks the list entry nearest to a number.
 */
#include "profile/ValidatorNumbers.h"

#include <climits>
#include <cstdlib>

#include "media/framework/StringFormat.h"
#include "media/framework/TextFunctions.h"
#include "platform/win32/WideString.h"

bool IntegerValue(const std::u16string& text, int& value) {
  value = ryxcommon::WideToInt(text.c_str());
  // Any value strictly between the limits was read in full, so only a result at INT_MAX or INT_MIN
  // needs its digits counted again.
  if (value != INT_MAX && value != INT_MIN) return true;
  // At a limit: the text may hold exactly that value, or more digits than an int takes.
  std::size_t i = text.find_first_not_of(u" \t\n\v\f\r");
  if (i == std::u16string::npos) return true;
  const bool negative = text[i] == u'-';
  if (text[i] == u'-' || text[i] == u'+') ++i;
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - u'0');
    // Stopping past 2^32 keeps a long digit string from overflowing the long long; the range test
    // below already fails by then.
    if (magnitude > 1LL << 32) break;
  }
  return negative ? -magnitude >= INT_MIN : magnitude <= INT_MAX;
}

double DoubleValue(const std::u16string& text) { return std::strtod(Utf16ToUtf8(text).c_str(), nullptr); }

int NearestInList(std::span<const int> list, int value, int fallback) {
  if (list.empty()) return fallback;
  int nearest = list.front();
  int distance = SquaredDistance(nearest, 0, value, 0);
  for (int entry : list) {
    const int d = SquaredDistance(entry, 0, value, 0);
    // Strictly less keeps the earlier entry on a tie: for 15, the list {10, 20} gives 10.
    if (d < distance) {
      nearest = entry;
      distance = d;
    }
  }
  return nearest;
}
