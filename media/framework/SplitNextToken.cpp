/*
 * Cuts one token per call, with position as the only state carried between calls.
 */
#include "media/framework/SplitNextToken.h"

std::u16string SplitNextToken(const std::u16string& text, char16_t separator, int& position) {
  if (position < 0) {
    position = -1;
    return {};
  }
  std::size_t start = static_cast<std::size_t>(position);
  while (start < text.size() && text[start] == separator) ++start;
  // For "a," the first call returns "a" and sets position to 2; the second ends here.
  if (start >= text.size()) {
    position = -1;
    return {};
  }
  const std::size_t next = text.find(separator, start);
  if (next == std::u16string::npos) {
    position = -1;
    return text.substr(start);
  }
  position = static_cast<int>(next + 1);
  return text.substr(start, next - start);
}
