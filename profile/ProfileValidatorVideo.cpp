// The checks of the video encoding settings: format, crop, advanced settings, bit rates and
// output sizes.
#include <algorithm>

#include "media/framework/ProgramConfigFile.h"
#include "platform/win32/WideFormat.h"
#include "profile/OptionTables.h"
#include "profile/ProfileCodes.h"
#include "profile/ProfileValidator.h"
#include "profile/ValidatorNumbers.h"

namespace {

// Used when the configured stream limit cannot be read.
constexpr unsigned kDefaultMaxStreams = 3;
// Upper bound for the configured limit: a setting of 25 counts as 10, while 7 stays 7.
constexpr unsigned kMostStreams = 10;

// One crop side: its value, the dimension it is cut from, and its texts.
struct CropSide {
  // Points at the text inside the profile, so a write through it repairs the profile directly.
  std::u16string* value;
  int dimension;
  const char16_t* name;       // "CropLeft"
  const char16_t* dimensionName;  // "width"
  // Written out for each side because the wording differs: the text for CropTop lacks the word
  // "tag", so it cannot be built from name.
  const char16_t* decimalShort;
  // Set once the side has been replaced by 0. The later limit and window tests then leave it out.
  bool repaired = false;
  bool isDecimal = false;
};

// An index that names nothing: the reader's -1, or one set outside the table.
bool Outside(int index, NameTable table) { return index < 0 || std::size_t(index) >= table.size(); }

}  // namespace

// Has to run before CheckAdvancedSettings and CheckVideoBitrates. Both branch on the format and
// take whatever is not H.264 as VP6, so an unknown value would be judged by the VP6 rules.
HRESULT ProfileValidator::CheckVideoFormat() {
  EncodingProfile& p = *m_profile;
  if (p.videoFormat == kVideoFormatVP6 || p.videoFormat == kVideoFormatH264) return S_OK;
  if (!Repairing()) return Fail(u"The specified video format is not valid.");
  p.videoFormat = kVideoFormatVP6;
  AddMessage(u"The specified video format is not valid. Using the video format VP6.");
  return S_OK;
}

// Works in passes over the four sides: form of the text, decimals, limit against the video
// dimension, and finally the window each pair leaves. Without repair the first failure ends the
// check, so the order of the passes decides which message is reported.
HRESULT ProfileValidator::CheckCrop() {
  EncodingProfile& p = *m_profile;
  int width = 0, height = 0;
  // The results are not tested, so the video width and height must already be usable numbers when
  // this check runs.
  IntegerValue(p.videoWidth, width);
  IntegerValue(p.videoHeight, height);
  // The order matters: the windows below address a pair by the index of its first side and take
  // the next entry as its partner, 0 and 1 for the width, 2 and 3 for the height.
  CropSide sides[] = {
      {&p.cropLeft, width, u"CropLeft", u"width", u"Decimal value provided for CropLeft tag. Expected Integer type."},
      {&p.cropRight, width, u"CropRight", u"width", u"Decimal value provided for CropRight tag. Expected Integer type."},
      {&p.cropTop, height, u"CropTop", u"height", u"Decimal value provided for CropTop. Expected Integer type."},
      {&p.cropBottom, height, u"CropBottom", u"height",
       u"Decimal value provided for CropBottom tag. Expected Integer type."},
  };
  for (CropSide& side : sides) {
    const std::u16string text = FormatUtf16(u"Value provided for %s tag is either empty or incorrect", side.name);
    const TextResult result =
        TextStep(*side.value, side.isDecimal, text, text + u". Setting it to default value of 0", u"0");
    if (result == TextResult::kFailed) return E_FAIL;
    side.repaired = result == TextResult::kRepaired;
  }
  // A separate loop, so that an incorrect text on any side is reported before a decimal on
  // another.
  for (CropSide& side : sides) {
    const std::u16string repair = FormatUtf16(u"Decimal value provided for %s tag. Truncating to its integer value i.e. ",
                                              side.name);
    if (FAILED(DecimalStep(*side.value, side.isDecimal, side.decimalShort, repair))) return E_FAIL;
  }
  // Held in 64 bits, like the window's dimension, so that subtracting two int values from a third
  // cannot overflow.
  long long values[4];
  for (int i = 0; i < 4; ++i) {
    CropSide& side = sides[i];
    int value = 0;
    const bool fits = IntegerValue(*side.value, value);
    values[i] = value;
    // A number that does not fit an int is handled like one that is too large. A crop equal to the
    // whole dimension still passes here and is left to the window test.
    if (side.repaired || (fits && value <= side.dimension)) continue;
    const std::u16string text =
        FormatUtf16(u"Value of %s tag cannot be greater than the %s of video.", side.name, side.dimensionName);
    if (!Repairing()) return Fail(text);
    *side.value = u"0";
    // Keeps the number in step with the text just written.
    values[i] = 0;
    side.repaired = true;
    AddMessage(text + u" Setting it to default value of 0");
  }
  // The window left between each pair of sides, when neither side was repaired.
  const struct {
    int first;
    long long dimension, smallest;
    const char16_t* text;
    const char16_t* repair;
  } windows[] = {
      {0, width, 80,
       u"Values provided for CropLeft and CropRight tags are invalid. The width of the crop window must be at least 80 "
       u"pixels.",
       u" Setting CropLeft and CropRight tags to 0"},
      {2, height, 60,
       u"Values provided for CropTop and CropBottom tag are invalid. The height of the crop window must be at least 60 "
       u"pixels.",
       u" Setting CropTop and CropBottom tags to 0"},
  };
  for (const auto& window : windows) {
    CropSide& a = sides[window.first];
    CropSide& b = sides[window.first + 1];
    // With a width of 320, crops of 200 and 40 leave exactly 80 and pass; 200 and 60 leave only
    // 60, so both sides are set to 0.
    if (a.repaired || b.repaired || window.dimension - values[window.first] - values[window.first + 1] >= window.smallest)
      continue;
    if (!Repairing()) return Fail(window.text);
    *a.value = *b.value = u"0";
    AddMessage(std::u16string(window.text) + window.repair);
  }
  return S_OK;
}

// Looks only at the settings of the selected format; those of the other format stay untouched even
// if they are unknown.
HRESULT ProfileValidator::CheckAdvancedSettings() {
  EncodingProfile& p = *m_profile;
  // Each setting: whether it is unknown, its short text, what repair says, and the repair itself.
  struct Setting {
    bool unknown;
    const char16_t* text;
    const char16_t* repair;
    // A plain function pointer, so the repair lambdas must not capture anything; they get the
    // profile as an argument. The unknown flags are computed while the list is built, which is
    // sound because each repair writes only its own setting.
    void (*apply)(EncodingProfile&);
  };
  std::vector<Setting> settings;
  if (p.videoFormat == kVideoFormatH264) {
    const H264AdvancedSettings& h = p.h264Advanced;
    settings = {
        {h.GetProfile() != 0 && h.GetProfile() != 1, u"The specified H.264 Encoder profile is not valid.",
         u" Lumivex will use the Baseline profile.", [](EncodingProfile& e) { e.h264Advanced.SetProfile(0); }},
        {h.GetLevel() == -1.0f, u"The specified H.264 Encoder level is not valid.", u" Lumivex will use level 3.1",
         [](EncodingProfile& e) { e.h264Advanced.SetLevel(3.1f); }},
        {Outside(h.GetKeyframeFrequency(), KeyframeFrequencyNames), u"The specified H.264 Encoder key frame frequency is not valid.",
         u" Lumivex will use the default key frame frequency of 5 seconds.",
         [](EncodingProfile& e) { e.h264Advanced.SetKeyframeFrequency(4); }},
    };
  } else {
    const VP6AdvancedSettings& v = p.vp6Advanced;
    // The repair values 4, 2, 0, 2 and 3 are the indices that VP6AdvancedSettings::Reset writes. A
    // reordered name table needs changes in both places and in the texts here.
    settings = {
        {Outside(v.GetKeyframeFrequency(), KeyframeFrequencyNames), u"The specified VP6 Encoder key frame frequency is not valid.",
         u" Lumivex will use the default key frame frequency of 5 seconds.",
         [](EncodingProfile& e) { e.vp6Advanced.SetKeyframeFrequency(4); }},
        {Outside(v.GetQuality(), Vp6QualityNames), u"The specified VP6 Encoder quality is not valid.",
         u" Lumivex will use the default quality setting, Good Quality - Good Framerate.",
         [](EncodingProfile& e) { e.vp6Advanced.SetQuality(2); }},
        {Outside(v.GetNoiseReduction(), Vp6NoiseReductionNames), u"The specified VP6 Encoder noise reduction is not valid.",
         u" Lumivex will use the default noise reduction setting, None.",
         [](EncodingProfile& e) { e.vp6Advanced.SetNoiseReduction(0); }},
        {Outside(v.GetDatarateWindow(), Vp6DatarateWindowNames), u"The specified VP6 Encoder data rate window is not valid.",
         u" Lumivex will use the default data rate window setting, Medium",
         [](EncodingProfile& e) { e.vp6Advanced.SetDatarateWindow(2); }},
        {Outside(v.GetCpuUsage(), Vp6CpuUsageNames), u"The specified VP6 Encoder CPU usages is not valid.",
         u" Lumivex will use the default CPU usage setting, Dedicated.",
         [](EncodingProfile& e) { e.vp6Advanced.SetCpuUsage(3); }},
    };
  }
  // With repair, every unknown setting gets its own message; without it, the first one in list
  // order ends the check.
  for (const Setting& setting : settings) {
    if (!setting.unknown) continue;
    if (!Repairing()) return Fail(setting.text);
    setting.apply(p);
    AddMessage(std::u16string(setting.text) + setting.repair);
  }
  return S_OK;
}

HRESULT ProfileValidator::CheckVideoBitrates() {
  EncodingProfile& p = *m_profile;
  unsigned most = kDefaultMaxStreams;
  // The default is assigned again because a failed read may have changed the variable.
  if (!ReadMaxStreamsSetting(most)) most = kDefaultMaxStreams;
  most = std::min(most, kMostStreams);
  std::vector<std::u16string>& rates = p.videoDataRates;
  if (rates.empty()) {
    const std::u16string text = FormatUtf16(
        u"No value provided for video bitrates in profile. Please provide upto %u video bitrates separated by a "
        u"semicolon in the profile",
        most);
    if (!Repairing()) return Fail(text);
    // The new entry still goes through the checks below, like one from the profile.
    rates = {u"500"};
    AddMessage(text + u". Selecting one video bitrate as 500 Kbps");
  }
  if (rates.size() > most) {
    const std::u16string text = FormatUtf16(
        u"LVQE supports upto %u bitrates. Please provide upto %u video bitrates separated by a semicolon in the "
        u"profile",
        most, most);
    if (!Repairing()) return Fail(text);
    // Keeps the leading entries: with a limit of 3, five rates lose the last two. They are dropped
    // before the loop, so their texts are never examined.
    rates.resize(most);
    AddMessage(text + u". Removing remaining bitrates");
  }
  // The limit depends on the format: 25000 Kbps is accepted for H.264, but under VP6 it is
  // replaced by 500.
  const int maximum = p.videoFormat == kVideoFormatH264 ? 240000 : 20000;
  for (std::size_t n = 0; n < rates.size(); ++n) {
    // Messages count from 1, the vector from 0.
    const int index = int(n) + 1;
    bool isDecimal = false;
    const std::u16string text = FormatUtf16(
        u"Value provided for video bit rate at index %d is either empty or incorrect. Please provide bitrates "
        u"separated by a semicolon in the profile.",
        index);
    const TextResult result =
        TextStep(rates[n], isDecimal, text, text + u" Setting it to default value of 500 Kbps", u"500");
    if (result == TextResult::kFailed) return E_FAIL;
    // The 500 just written needs no decimal or range test.
    if (result == TextResult::kRepaired) continue;
    if (FAILED(DecimalStep(rates[n], isDecimal,
                           FormatUtf16(u"Decimal value provided for video bit rate at index %d. Expected Integer type.",
                                       index),
                           FormatUtf16(u"Decimal value provided for video bit rate at index %d. Truncating to its "
                                       u"integer value i.e. ",
                                       index))))
      return E_FAIL;
    int value = 0;
    if (IntegerValue(rates[n], value) && value >= 1 && value <= maximum) continue;
    const std::u16string range = FormatUtf16(u"The video bit rate %d Kbps at index %d is not supported.", value, index);
    if (!Repairing()) return Fail(range);
    rates[n] = u"500";
    AddMessage(range + FormatUtf16(u" Using default bit rate %d Kbps.", 500));
  }
  return S_OK;
}

// Must follow CheckVideoBitrates, which can shorten or refill the rate list whose length is the
// target here. The work is done in two stages: first the text of each size, then parity and range
// over the whole list, with one message for each kind of problem.
HRESULT ProfileValidator::CheckOutputSizes() {
  EncodingProfile& p = *m_profile;
  std::vector<OutputSize>& sizes = p.outputSizes;
  const std::u16string count =
      u"The number of Output sizes provided must be equal to number of bit rates at which stream is encoded.";
  if (sizes.size() > p.videoDataRates.size()) {
    if (!Repairing()) return Fail(count);
    sizes.resize(p.videoDataRates.size());
    AddMessage(count + u" Removing extra entries for output sizes.");
  } else if (sizes.size() < p.videoDataRates.size()) {
    if (!Repairing()) return Fail(count);
    // Only the added entries take the input size. With one size and three rates, the given size
    // stays first and two copies of the input size follow.
    sizes.resize(p.videoDataRates.size(), OutputSize{p.videoWidth, p.videoHeight});
    AddMessage(count + u" For remaining streams, output video size is set equal to input video size");
  }

  for (std::size_t n = 0; n < sizes.size(); ++n) {
    const int index = int(n) + 1;
    OutputSize& size = sizes[n];
    bool widthDecimal = false, heightDecimal = false;
    const bool bad = IsNumberText(size.width, widthDecimal, true) || IsNumberText(size.height, heightDecimal, true);
    if (bad) {
      const std::u16string text = FormatUtf16(
          u"Value provided for output video size at index %d is either empty or incorrect. Please provide output "
          u"video size/sizes list separated by a semicolon in the profile.",
          index);
      if (!Repairing()) return Fail(text);
      // Both values are replaced even if only one is bad, so a size never mixes a given width with
      // the input height.
      size = {p.videoWidth, p.videoHeight};
      AddMessage(text + u" Setting output video size same as input video size.");
    }
    if (widthDecimal || heightDecimal) {
      if (!Repairing())
        return Fail(FormatUtf16(u"Decimal value provided for output video size at index %d. Expected Integer type.",
                                index));
      size.width = TruncateDecimal(size.width);
      size.height = TruncateDecimal(size.height);
      AddMessage(FormatUtf16(u"Decimal value provided for output video size at index %d. Truncating it to integer value.",
                             index));
    }
  }

  bool anyOdd = false, anyOutOfRange = false;
  for (const OutputSize& size : sizes) {
    int width = 0, height = 0;
    // The single & is deliberate in effect: unlike &&, it evaluates both calls, so the height is
    // read even when the width fails.
    const bool fits = IntegerValue(size.width, width) & IntegerValue(size.height, height);
    anyOdd |= width % 2 != 0 || height % 2 != 0;
    // Judged on the values before any rounding. The limits themselves are accepted, so 80x60 and
    // 1920x1080 pass.
    anyOutOfRange |= !fits || width < 80 || width > 1920 || height < 60 || height > 1080;
  }
  if (anyOdd) {
    const std::u16string text = u"Invalid output video size. Odd values of video height and width are not supported.";
    if (!Repairing()) return Fail(text);
    for (OutputSize& size : sizes) {
      int width = 0, height = 0;
      IntegerValue(size.width, width);
      IntegerValue(size.height, height);
      // Subtracting the remainder rounds towards zero: 321 becomes 320. As the lower limits 80 and
      // 60 are even, rounding cannot push a value that was in range out of it.
      if (width % 2 != 0) size.width = FormatUtf16(u"%d", width - width % 2);
      if (height % 2 != 0) size.height = FormatUtf16(u"%d", height - height % 2);
    }
    AddMessage(text + u" Taking nearest even values.");
  }
  if (anyOutOfRange) {
    const std::u16string text =
        u"Out of range output video size. One or more output video width and height are out of range. Please "
        u"provide video size in range 80x60 to 1920x1080.";
    if (!Repairing()) return Fail(text);
    for (OutputSize& size : sizes) {
      int width = 0, height = 0;
      IntegerValue(size.width, width);
      IntegerValue(size.height, height);
      // Each value moves to its nearest limit on its own: 2000x50 becomes 1920x60. All four limits
      // are even, so clamping does not bring back an odd value. Sizes already in range keep their
      // numbers.
      size.width = FormatUtf16(u"%d", std::clamp(width, 80, 1920));
      size.height = FormatUtf16(u"%d", std::clamp(height, 60, 1080));
    }
    AddMessage(
        u"Out of range output video size. One or more output video width and height are out of range. Taking "
        u"default values of width and height.");
  }
  return S_OK;
}
