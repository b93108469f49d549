/*
 * Holds independent text and number helpers that keep no state between calls. Keyword, prefix and
 * metadata key checks all go through StringEqualsNoCase, so a change to its rules reaches each of
 * them. Number texts are filtered here and then read by WideToInt.
 */
#include "media/framework/TextFunctions.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "media/framework/StringFormat.h"
#include "platform/win32/WideString.h"

void ReplaceAll(std::u16string& text, const std::u16string& pattern, const std::u16string& replacement) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (pattern.empty()) return;
  for (std::size_t at = text.find(pattern); at != std::u16string::npos;
       at = text.find(pattern, at + replacement.size())) {
    text.replace(at, pattern.size(), replacement);
  }
}

bool SplitString(const std::u16string& text, const std::u16string& separator, std::vector<std::u16string>& list) {
  if (separator.empty() || text.find(separator[0]) == std::u16string::npos) return false;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator[0]); at != std::u16string::npos; at = text.find(separator[0], start)) {
    list.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  // When the text ends in a separator, start equals its size and no piece is added: "a,,b," gives
  // "a", "" and "b".
  if (start < text.size()) list.push_back(text.substr(start));
  return true;
}

bool TextBeforeSeparator(std::u16string& out, const std::u16string& text, const std::u16string& separator) {
  // The whole separator must match here, unlike in SplitString. An empty one would be found at 0,
  // so it is treated as absent.
  const std::size_t at = separator.empty() ? std::u16string::npos : text.find(separator);
  out = at == std::u16string::npos ? std::u16string() : text.substr(0, at);
  return at != std::u16string::npos;
}

bool StringEqualsNoCase(const std::u16string& first, const std::u16string& second) {
  // _wcsicmp stops at a null character, so the size test catches texts of different length that
  // agree up to an embedded one.
  return first.size() == second.size() && _wcsicmp(first.c_str(), second.c_str()) == 0;
}

void ToLowerInPlace(std::u16string& text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
}

bool StringToInt(const std::u16string& text, int& value) {
  // Only the set of characters is checked, not their order: "3.9" reads as 3, "1-2" as 1 and "-"
  // as 0.
  if (text.find_first_not_of(u"-.0123456789") != std::u16string::npos) return false;
  value = ryxcommon::WideToInt(text.c_str());
  return true;
}

std::string StringToNarrow(const std::u16string& text) { return Utf16ToUtf8(text); }

int SquaredDistance(int x1, int y1, int x2, int y2) {
  // Each square fits in 64 unsigned bits; the sum is held back before it could wrap.
  const std::uint64_t dx = std::uint64_t(std::llabs(std::int64_t(x2) - x1));
  const std::uint64_t dy = std::uint64_t(std::llabs(std::int64_t(y2) - y1));
  const std::uint64_t sx = dx * dx, sy = dy * dy;
  // sy is compared with the room sx leaves, so the sum is formed only when it fits. A dx of 46341
  // squares to 2147488281, already above INT_MAX, and returns INT_MAX.
  if (sx > std::uint64_t(INT_MAX) || sy > std::uint64_t(INT_MAX) - sx) return INT_MAX;
  return int(sx + sy);
}

double SquaredDistanceF(double x1, double y1, double x2, double y2) {
  return (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
}

bool IsValidStreamName(const std::u16string& name, const std::vector<std::u16string>& allowedPrefixes) {
  if (name.find_first_of(u"\\*<>|\"") != std::u16string::npos) return false;
  const std::size_t colon = name.find(u':');
  if (colon == std::u16string::npos) return true;
  // Rejects "flv:" for having nothing after the colon and "a:b:c" for having two.
  if (colon + 1 == name.size() || name.find(u':', colon + 1) != std::u16string::npos) return false;
  const std::u16string prefix = name.substr(0, colon);
  return std::any_of(allowedPrefixes.begin(), allowedPrefixes.end(),
                     [&](const std::u16string& allowed) { return StringEqualsNoCase(prefix, allowed); });
}

bool StandardMetadataKeys(const std::u16string& key) {
  static const char16_t* const kKeys[] = {
      u"creationdate",  u"duration",      u"lastkeyframetimestamp", u"lasttimestamp",   u"presetname",
      u"videodevice",   u"framerate",     u"width",                 u"height",          u"videocodecid",
      u"videodatarate", u"videokeyframe_frequency", u"audiodevice", u"audiosamplerate", u"audiochannels",
      u"audioinputvolume", u"audiocodecid", u"audiodatarate"};
  return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char16_t* k) { return StringEqualsNoCase(key, k); });
}
