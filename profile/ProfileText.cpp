/*
 * Converts the profile's codes to text and back, and cuts up lists and size tokens. Unrecognised
 * text becomes the "unknown" code of its kind instead of an error. That code does not survive a
 * round trip: channels and audio formats write it as empty text, video formats as "H.264".
 */
#include "profile/ProfileText.h"

#include "media/framework/SplitNextToken.h"
#include "media/framework/TextFunctions.h"
#include "profile/ProfileCodes.h"

namespace {

const char16_t* const kAudioFormatTexts[] = {u"MP3", u"NellyMoser", u"AAC", u"HE-AAC"};

}  // namespace

std::u16string BoolText(bool flag) { return flag ? u"true" : u"false"; }

bool ParseBoolText(const std::u16string& text) { return StringEqualsNoCase(text, u"true"); }

std::u16string ChannelsText(int channels) {
  switch (channels) {
    case kChannelsMono: return u"1";
    case kChannelsStereo: return u"2";
    case kChannelsParametricStereo: return u"PS";
    default: return std::u16string();
  }
}

int ParseChannelsText(const std::u16string& text) {
  if (text == u"1") return kChannelsMono;
  if (text == u"2") return kChannelsStereo;
  if (text == u"PS") return kChannelsParametricStereo;
  return kChannelsUnknown;
}

std::u16string AudioFormatText(int format) {
  // The range test keeps format - 1 inside the array: code 4 reads entry 3, "HE-AAC", and code 5
  // gives the empty text.
  return format >= kAudioFormatMp3 && format <= kAudioFormatHeAac ? kAudioFormatTexts[format - 1] : std::u16string();
}

int ParseAudioFormatText(const std::u16string& text) {
  for (int format = kAudioFormatMp3; format <= kAudioFormatHeAac; ++format)
    if (StringEqualsNoCase(text, kAudioFormatTexts[format - 1])) return format;
  return kAudioFormatUnknown;
}

std::u16string VideoFormatText(int format) { return format == kVideoFormatVP6 ? u"VP6" : u"H.264"; }

int ParseVideoFormatText(const std::u16string& text) {
  if (StringEqualsNoCase(text, u"VP6")) return kVideoFormatVP6;
  if (StringEqualsNoCase(text, u"H.264")) return kVideoFormatH264;
  return kVideoFormatUnknown;
}

std::vector<std::u16string> SplitSemicolonList(const std::u16string& text) {
  std::vector<std::u16string> tokens;
  // Carries the reading place from one call to the next, so both calls must use the same variable;
  // the first empty token ends the loop.
  int position = 0;
  for (std::u16string token = SplitNextToken(text, u';', position); !token.empty();
       token = SplitNextToken(text, u';', position))
    tokens.push_back(token);
  return tokens;
}

OutputSize SplitOutputSize(const std::u16string& token) {
  // Only the first "x" cuts: "640x480x2" gives "640" and "480x2".
  const std::size_t x = token.find(u'x');
  if (x == std::u16string::npos) return {token, std::u16string()};
  return {token.substr(0, x), token.substr(x + 1)};
}

void TrimCharRight(std::u16string& text, char16_t c) {
  const std::size_t last = text.find_last_not_of(c);
  // When the text holds nothing but c, or is empty, there is no last character to keep and all of
  // it is erased.
  text.erase(last == std::u16string::npos ? 0 : last + 1);
}

void TrimChar(std::u16string& text, char16_t c) {
  TrimCharRight(text, c);
  text.erase(0, text.find_first_not_of(c));
}
