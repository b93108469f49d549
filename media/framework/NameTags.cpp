/*
 * Expands the percent tags of a name template by replacing them one letter at a time over the
 * whole text. Later tags therefore also apply to text that earlier values inserted.
 */
#include "media/framework/NameTags.h"

#include "media/framework/StringFormat.h"
#include "media/framework/TextFunctions.h"
#include "platform/win32/WideFormat.h"

namespace {

void ReplaceTag(std::u16string& text, char16_t letter, const std::u16string& value) {
  ReplaceAll(text, std::u16string{u'%', letter}, value);
  // Lower-cases by offset: 'V' is 86, and 86 - 65 + 97 = 118, 'v'.
  ReplaceAll(text, std::u16string{u'%', char16_t(letter - u'A' + u'a')}, value);
}

}  // namespace

std::u16string ExpandNameTags(const std::u16string& nameTemplate, const NameTagValues& values, int index) {
  std::u16string text = nameTemplate;
  if (values.videoEnabled) {
    ReplaceTag(text, u'V', values.videoBitrate);
    ReplaceTag(text, u'F', values.frameSize);
  }
  if (values.audioEnabled) {
    ReplaceTag(text, u'A', values.audioBitrate);
    ReplaceTag(text, u'S', values.sampleRate);
  }
  if (values.videoEnabled && values.audioEnabled) {
    // With 2500 and 128 the tag becomes 2628; the 64-bit sum cannot overflow.
    const long long sum = static_cast<long long>(ryxcommon::WideToInt(values.videoBitrate.c_str())) +
                          ryxcommon::WideToInt(values.audioBitrate.c_str());
    ReplaceTag(text, u'B', FormatUtf16(u"%lld", sum));
  } else if (values.videoEnabled || values.audioEnabled) {
    ReplaceTag(text, u'B', values.videoEnabled ? values.videoBitrate : values.audioBitrate);
  }
  // Widened before adding, so even the largest int index is safe to increment; index 0 gives 1.
  ReplaceTag(text, u'I', FormatUtf16(u"%lld", static_cast<long long>(index) + 1));
  return text;
}
